"""A fresh folder for each browser the tests start: its profile, its HTTP cache and a home of
its own (browsers write caches and settings there too), removed when the browser is closed;
and the browser tied to the test, so that it ends if the test ends without closing it."""
import ctypes
import os
import shutil
import signal
import tempfile

_PR_SET_PDEATHSIG = 1


class Folder:
    """A browser's folder: `profile`, `cache` and `home` inside one temporary folder."""

    def __init__(self, name):
        self.root = tempfile.mkdtemp(prefix="gandrel-%s-" % name)
        self.profile = os.path.join(self.root, "profile")
        self.cache = os.path.join(self.root, "cache")
        self.home = os.path.join(self.root, "home")
        for folder in (self.profile, self.cache, self.home):
            os.mkdir(folder)

    def environment(self, own_tmp=False):
        """The browser's environment: the test's own, with the home and its folders here, and
        with `own_tmp` a temporary folder here too (Firefox leaves scratch files in it; Chromium
        makes its sockets there, whose paths must stay short, so it keeps the test's)."""
        env = dict(os.environ)
        if own_tmp:
            env["TMPDIR"] = os.path.join(self.root, "tmp")
            os.makedirs(env["TMPDIR"], exist_ok=True)
        # A sound library's runtime files (Chromium's Web Audio opens PulseAudio's) go here
        # too, where it would otherwise make folders of its own in the temporary folder.
        runtime = os.path.join(self.root, "run")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env.update({
            "XDG_RUNTIME_DIR": runtime,
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
        })
        return env

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def end_with_the_test():
    """For a browser's preexec_fn: the kernel kills it if the test's process dies first (a
    test killed at its timeout never reaches its own clean-up)."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
