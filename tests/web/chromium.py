"""Helpers for the browser tests: a static web server on 127.0.0.1 for a site folder, and a
headless Chromium driven through its DevTools protocol, over a pipe of its own.

Only the game is under test; everything here is made robust against the machine, never
against the game.
"""
import base64
import fcntl
import functools
import http.server
import io
import json
import os
import select
import shutil
import socketserver
import subprocess
import sys
import threading
import time

from PIL import Image

import fresh

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import serve  # noqa: E402

PROTOCOL_SECONDS = 60


def find_chromium():
    """Debian's chromium, or the one GANDREL_CHROMIUM names."""
    for name in (os.environ.get("GANDREL_CHROMIUM"), "chromium", "chromium-browser"):
        if name and shutil.which(name):
            return shutil.which(name)
    raise RuntimeError("no chromium on the PATH (scripts/packages.sh installs it)")


class _QuietHandler(serve.Handler):
    """scripts/web.sh --serve's own handler, precompressed files and all, saying nothing."""

    def log_message(self, *args):
        pass


class _StallingHandler(_QuietHandler):
    """Never answers the paths in the server's `stalled`, until the server stops."""

    def do_GET(self):
        if self.path.lstrip("/") in self.server.stalled:
            self.server.stopping.wait()
            return
        super().do_GET()


class _Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


class SiteServer:
    """Serves one folder on 127.0.0.1, on a free port, until stopped. Requests for the files
    named in `stalled` are taken and never answered, as a server that hangs would. `port` 0
    takes a free one; another, that one again, as a server started anew."""

    def __init__(self, folder, stalled=(), port=0):
        handler = functools.partial(_StallingHandler, directory=folder)
        self.httpd = _Server(("127.0.0.1", port), handler)
        self.httpd.stalled = set(stalled)
        self.httpd.stopping = threading.Event()
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.httpd.stopping.set()
        self.httpd.shutdown()
        self.httpd.server_close()


class ProtocolError(RuntimeError):
    pass


def _move_up(fd):
    """The same open file on a descriptor numbered 10 or more."""
    moved = fcntl.fcntl(fd, fcntl.F_DUPFD, 10)
    os.close(fd)
    return moved


class Browser:
    """A headless Chromium with one page, driven through the DevTools protocol on fds 3 and 4,
    with a fresh profile and HTTP cache of its own."""

    def __init__(self, width=1024, height=768, scale=None, host=None):
        """`scale` starts it as on a screen of that many device pixels per CSS pixel; `host`, a
        name it takes for 127.0.0.1, whose pages are then of an origin that is not secure."""
        self.folder = fresh.Folder("chromium")
        command = [
            find_chromium(),
            "--headless=new",
            "--disable-gpu",
            "--disable-quic",
            "--no-first-run",
            "--no-default-browser-check",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--user-data-dir=" + self.folder.profile,
            "--disk-cache-dir=" + self.folder.cache,
            "--window-size=%d,%d" % (width, height),
            "--remote-debugging-pipe",
            "about:blank",
        ]
        if scale:
            command.insert(2, "--force-device-scale-factor=%s" % scale)
        if host:
            command.insert(2, "--host-resolver-rules=MAP %s 127.0.0.1" % host)
        if os.geteuid() == 0:
            # Chromium's sandbox refuses to run as root; the project's users are not root.
            command.insert(2, "--no-sandbox")
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()
        # The child's ends move above 3 and 4 first, so that neither is overwritten by the other.
        to_browser_read = _move_up(to_browser_read)
        from_browser_write = _move_up(from_browser_write)

        def wire_pipes():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)
            fresh.end_with_the_test()

        self.process = subprocess.Popen(
            command,
            env=self.folder.environment(),
            preexec_fn=wire_pipes,
            pass_fds=(3, 4),
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._buffer = b""
        self._next_id = 0
        self.events = []
        self.session = None
        self._before_load = []
        self._attach()

    # --- the protocol ----------------------------------------------------------------------
    def _write(self, message):
        data = json.dumps(message).encode() + b"\0"
        while data:
            written = os.write(self._to_browser, data)
            data = data[written:]

    def _read_message(self, deadline):
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise ProtocolError("Chromium did not answer in time")
            ready, _, _ = select.select([self._from_browser], [], [], min(left, 1.0))
            if ready:
                chunk = os.read(self._from_browser, 1 << 20)
                if not chunk:
                    raise ProtocolError("Chromium closed its pipe")
                self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=True, timeout=PROTOCOL_SECONDS):
        """Sends one command and waits for its answer; events met meanwhile are kept."""
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        self._write(message)
        deadline = time.monotonic() + timeout
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise ProtocolError("%s: %s" % (method, answer["error"]))
                return answer.get("result", {})
            if "method" in answer:
                self.events.append(answer)

    def pump(self, seconds):
        """Collects the events that come in over `seconds`."""
        deadline = time.monotonic() + seconds
        while True:
            try:
                self.events.append(self._read_message(deadline))
            except ProtocolError:
                if time.monotonic() >= deadline and self.process.poll() is None:
                    return
                raise

    def _attach(self):
        deadline = time.monotonic() + PROTOCOL_SECONDS
        while True:
            pages = [
                target
                for target in self.call("Target.getTargets", session=False)["targetInfos"]
                if target["type"] == "page"
            ]
            if pages:
                break
            if time.monotonic() > deadline:
                raise ProtocolError("Chromium opened no page")
            time.sleep(0.2)
        self.session = self.call(
            "Target.attachToTarget",
            {"targetId": pages[0]["targetId"], "flatten": True},
            session=False,
        )["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            self.call(domain + ".enable")

    # --- the page ----------------------------------------------------------------------------
    def open(self, url, before_load=None):
        """Loads `url`, running `before_load` (JavaScript) in it before any script of its own."""
        for identifier in self._before_load:
            self.call("Page.removeScriptToEvaluateOnNewDocument", {"identifier": identifier})
        self._before_load = []
        if before_load:
            added = self.call("Page.addScriptToEvaluateOnNewDocument", {"source": before_load})
            self._before_load.append(added["identifier"])
        self.events = []
        self.call("Page.navigate", {"url": url})
        deadline = time.monotonic() + PROTOCOL_SECONDS
        while not any(event["method"] == "Page.loadEventFired" for event in self.events):
            if time.monotonic() > deadline:
                raise ProtocolError("the page did not load")
            self.pump(0.1)

    def evaluate(self, expression, timeout=PROTOCOL_SECONDS):
        """The value of a JavaScript expression in the page, awaited if it is a promise."""
        result = self.call(
            "Runtime.evaluate",
            {"expression": expression, "returnByValue": True, "awaitPromise": True},
            timeout=timeout,
        )
        if "exceptionDetails" in result:
            raise ProtocolError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def wait_for(self, expression, timeout=30, poll=0.05):
        """Polls a JavaScript expression until it is true; returns whether it became so."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.evaluate(expression):
                return True
            self.pump(poll)
        return False

    def key(self, kind, name, code):
        """A real key event, as the keyboard sends it: kind is keyDown or keyUp."""
        self.call(
            "Input.dispatchKeyEvent",
            {
                "type": kind,
                "key": name,
                "code": name,
                "windowsVirtualKeyCode": code,
                "nativeVirtualKeyCode": code,
            },
        )

    def set_window_state(self, state):
        """Minimizes the page's window ("minimized"), which hides the page, or restores it
        ("normal")."""
        window = self.call("Browser.getWindowForTarget")["windowId"]
        self.call(
            "Browser.setWindowBounds",
            {"windowId": window, "bounds": {"windowState": state}},
            session=False,
        )

    def touch(self, kind, points):
        """A real touch event: kind is touchStart, touchMove or touchEnd, and points lists the
        fingers still down as (x, y, finger)."""
        self.call(
            "Input.dispatchTouchEvent",
            {"type": kind, "touchPoints": [{"x": x, "y": y, "id": finger} for x, y, finger in points]},
        )

    def click(self, x, y):
        """A real click of the left mouse button at (x, y)."""
        for kind in ("mousePressed", "mouseReleased"):
            self.call(
                "Input.dispatchMouseEvent",
                {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1},
            )

    def screenshot(self):
        """The page as shown, as a Picture."""
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        return Picture.from_png(base64.b64decode(data))

    def screenshot_png(self):
        return base64.b64decode(self.call("Page.captureScreenshot", {"format": "png"})["data"])

    def problems(self):
        """Script errors: exceptions, console errors and failed loads, as text."""
        found = []
        for event in self.events:
            method, params = event["method"], event.get("params", {})
            if method == "Runtime.exceptionThrown":
                details = params["exceptionDetails"]
                found.append(details.get("exception", {}).get("description") or details["text"])
            elif method == "Runtime.consoleAPICalled" and params["type"] in ("error", "assert"):
                found.append(" ".join(str(arg.get("value", arg.get("description"))) for arg in params["args"]))
            elif method == "Log.entryAdded" and params["entry"]["level"] == "error":
                found.append(params["entry"]["text"])
        return found

    def console(self):
        """Every console line the page wrote, in order."""
        return [
            " ".join(str(arg.get("value", arg.get("description"))) for arg in event["params"]["args"])
            for event in self.events
            if event["method"] == "Runtime.consoleAPICalled"
        ]

    def close(self):
        try:
            self.call("Browser.close", session=False, timeout=10)
        except (ProtocolError, OSError):
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._to_browser)
        os.close(self._from_browser)
        self.folder.remove()


class Picture:
    """Pixels as rows of (r, g, b): a canvas read back, or a screenshot."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb_bytes = rgb

    @classmethod
    def from_rgba(cls, width, height, rgba):
        rgb = bytearray(width * height * 3)
        rgb[0::3] = rgba[0::4]
        rgb[1::3] = rgba[1::4]
        rgb[2::3] = rgba[2::4]
        return cls(width, height, bytes(rgb))

    @classmethod
    def from_png(cls, data):
        """Decodes a PNG, as Chromium writes its screenshots."""
        with Image.open(io.BytesIO(data)) as image:
            rgb = image.convert("RGB")
            return cls(rgb.width, rgb.height, rgb.tobytes())

    def rgb(self, x, y):
        offset = 3 * (y * self.width + x)
        return tuple(self.rgb_bytes[offset : offset + 3])

    def is_white(self, x, y):
        return self.rgb(x, y) == (255, 255, 255)

    def coloured(self, x0, y0, x1, y1):
        """The pixels of a rectangle that are not white."""
        return [
            (x, y) for y in range(y0, y1) for x in range(x0, x1) if not self.is_white(x, y)
        ]
