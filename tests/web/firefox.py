"""A headless Firefox (Debian's firefox-esr) driven through WebDriver BiDi, its own remote
protocol, over a WebSocket on 127.0.0.1: one tab, real key and touch input, screenshots.

Only the game is under test; everything here is made robust against the machine, never
against the game.
"""
import base64
import json
import os
import queue
import re
import shutil
import subprocess
import threading
import time

import websocket

import fresh
from chromium import Picture

PROTOCOL_SECONDS = 60

# WebDriver's names for the keys the tests press.
KEYS = {
    "ArrowLeft": "\ue012",
    "ArrowUp": "\ue013",
    "ArrowRight": "\ue014",
    "ArrowDown": "\ue015",
    "Tab": "\ue004",
    "F5": "\ue035",
    "Control": "\ue009",
}


def find_firefox():
    for name in (os.environ.get("GANDREL_FIREFOX"), "firefox-esr", "firefox"):
        if name and shutil.which(name):
            return shutil.which(name)
    raise RuntimeError("no firefox-esr on the PATH (scripts/packages.sh installs it)")


class ProtocolError(RuntimeError):
    pass


class Firefox:
    """A headless Firefox with one tab, with a fresh profile and HTTP cache of its own."""

    def __init__(self):
        self.folder = fresh.Folder("firefox")
        self.process = subprocess.Popen(
            [find_firefox(), "--headless", "--no-remote", "--profile", self.folder.profile,
             "--remote-debugging-port=0"],
            env=self.folder.environment(own_tmp=True),
            preexec_fn=fresh.end_with_the_test,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
            text=True,
        )
        # What Firefox says is read as it comes, so that it never fills the pipe, and the wait
        # for its address is bounded whether or not it says anything.
        said = queue.Queue()

        def listen():
            for line in self.process.stderr:
                said.put(line)
            said.put(None)

        threading.Thread(target=listen, daemon=True).start()
        address = None
        deadline = time.monotonic() + PROTOCOL_SECONDS
        while address is None:
            try:
                line = said.get(timeout=max(0, deadline - time.monotonic()))
            except queue.Empty:
                line = None
            if line is None:
                self._end()
                raise ProtocolError("Firefox did not open its remote protocol")
            found = re.search(r"WebDriver BiDi listening on (ws://\S+)", line)
            if found:
                address = found.group(1)
        # Firefox refuses a connection that names an origin; a test is none.
        self.socket = websocket.create_connection(
            address + "/session", suppress_origin=True, timeout=PROTOCOL_SECONDS
        )
        self._next_id = 0
        self._preloads = []
        self.call("session.new", {"capabilities": {}})
        self.context = self.call("browsingContext.getTree", {})["contexts"][0]["context"]

    def call(self, method, params):
        """Sends one command and waits for its answer; events met meanwhile are dropped."""
        self._next_id += 1
        self.socket.send(json.dumps({"id": self._next_id, "method": method, "params": params}))
        deadline = time.monotonic() + PROTOCOL_SECONDS
        while True:
            if time.monotonic() > deadline:
                raise ProtocolError("%s: Firefox did not answer in time" % method)
            answer = json.loads(self.socket.recv())
            if answer.get("id") == self._next_id:
                if answer.get("type") == "error":
                    raise ProtocolError("%s: %s: %s" % (method, answer["error"], answer.get("message")))
                return answer["result"]

    def open(self, url, before_load=None):
        """Loads `url`, running `before_load` (JavaScript) in it before any script of its own."""
        for preload in self._preloads:
            self.call("script.removePreloadScript", {"script": preload})
        self._preloads = []
        if before_load:
            added = self.call("script.addPreloadScript",
                              {"functionDeclaration": "() => {%s}" % before_load})
            self._preloads.append(added["script"])
        self.call("browsingContext.navigate", {"context": self.context, "url": url, "wait": "complete"})

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page (JSON-able), awaited if a promise."""
        result = self.call("script.evaluate", {
            "expression": "(async () => JSON.stringify(await (%s)))()" % expression,
            "target": {"context": self.context},
            "awaitPromise": True,
        })
        if result["type"] == "exception":
            raise ProtocolError("%s: %s" % (expression, result["exceptionDetails"]["text"]))
        value = result["result"].get("value")
        return None if value is None else json.loads(value)

    def wait_for(self, expression, timeout=30, poll=0.05):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.evaluate(expression):
                return True
            time.sleep(poll)
        return False

    def resize(self, width, height, ratio):
        self.call("browsingContext.setViewport", {
            "context": self.context,
            "viewport": {"width": width, "height": height},
            "devicePixelRatio": ratio,
        })

    def keys(self, *presses):
        """Real key events: each press is a key name of KEYS or a character, pressed and
        released, or a tuple of them, pressed together and released in turn."""
        actions = []
        for press in presses:
            names = press if isinstance(press, tuple) else (press,)
            values = [KEYS.get(name, name) for name in names]
            actions += [{"type": "keyDown", "value": value} for value in values]
            actions += [{"type": "keyUp", "value": value} for value in reversed(values)]
        self.call("input.performActions", {
            "context": self.context,
            "actions": [{"type": "key", "id": "keyboard", "actions": actions}],
        })

    def touch(self, finger, x, y, down):
        """A finger put down at (x, y), or lifted."""
        action = {"type": "pointerMove", "x": round(x), "y": round(y)}
        step = [action, {"type": "pointerDown", "button": 0}] if down else [{"type": "pointerUp", "button": 0}]
        self.call("input.performActions", {
            "context": self.context,
            "actions": [{"type": "pointer", "id": "finger%d" % finger,
                         "parameters": {"pointerType": "touch"}, "actions": step}],
        })

    def slide(self, finger, x, y):
        """A finger that is down slid to (x, y), without lifting, in the steps of a real move."""
        self.call("input.performActions", {
            "context": self.context,
            "actions": [{"type": "pointer", "id": "finger%d" % finger,
                         "parameters": {"pointerType": "touch"},
                         "actions": [{"type": "pointerMove", "x": round(x), "y": round(y),
                                      "duration": 150}]}],
        })

    def click(self, x, y):
        """A click of the mouse's left button at (x, y)."""
        self.call("input.performActions", {
            "context": self.context,
            "actions": [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                         "actions": [{"type": "pointerMove", "x": round(x), "y": round(y)},
                                     {"type": "pointerDown", "button": 0},
                                     {"type": "pointerUp", "button": 0}]}],
        })

    def screenshot(self):
        data = self.call("browsingContext.captureScreenshot", {"context": self.context})["data"]
        return Picture.from_png(base64.b64decode(data))

    def close(self):
        try:
            self.call("session.end", {})
        except (ProtocolError, OSError, websocket.WebSocketException):
            pass
        self.socket.close()
        self._end()

    def _end(self):
        self.process.kill()
        self.process.wait()
        self.folder.remove()
