"""Drives the real window under a private Xvfb with real input events
(xdotool) and takes screenshots (ImageMagick's import)."""
import os
import shutil
import subprocess
import tempfile
import time


class WindowDriver:
    def __init__(self, launcher, workdir, artefacts, env_extra=None):
        self.workdir = workdir
        self.artefacts = artefacts
        os.makedirs(artefacts, exist_ok=True)
        # The settings file lies beside the executable: a copy of its own
        # gives every run a fresh one.
        self.exe = os.path.join(workdir, "glimmerfen-launcher")
        shutil.copy2(launcher, self.exe)
        self.settings = os.path.join(workdir, "glimmerfen.toml")
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as display:
            number = display.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env = dict(os.environ)
        self.env["DISPLAY"] = ":" + number
        self.env["GSETTINGS_BACKEND"] = "memory"
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        runtime = os.path.join(workdir, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env["XDG_RUNTIME_DIR"] = runtime  # no session bus in it: the picker uses zenity
        self.env.update(env_extra or {})
        self.log = open(os.path.join(artefacts, "launcher.log"), "w")
        self.proc = subprocess.Popen([self.exe], cwd=workdir, env=self.env, stdout=self.log, stderr=self.log)
        self.window = self._find_window()

    def _xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, check=False)

    def _drawn(self, window):
        """True once the window shows its first frame (a fresh one is black)."""
        shot = subprocess.run(["import", "-window", window, "-crop", "40x40+0+0", "-depth", "8", "rgb:-"],
                              env=self.env, capture_output=True, check=False).stdout
        return any(shot)

    def _find_window(self):
        deadline = time.time() + 60
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError("the launcher ended early with %d" % self.proc.returncode)
            found = self._xdotool("search", "--name", "^Glimmerfen Launcher$")
            ids = found.stdout.split()
            if ids and self._drawn(ids[0]):
                time.sleep(0.5)
                return ids[0]
            time.sleep(0.2)
        raise RuntimeError("no window appeared")

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.xvfb.terminate()
        self.xvfb.wait()
        self.log.close()

    # Input. Positions are in the window's own coordinates.
    def move(self, x, y):
        self._xdotool("mousemove", "--window", self.window, str(x), str(y))
        time.sleep(0.15)

    def click(self, x, y):
        self.move(x, y)
        self._xdotool("mousedown", "1")
        time.sleep(0.1)
        self._xdotool("mouseup", "1")
        time.sleep(0.4)

    def key(self, name):
        """Holds the key long enough for a frame to see it, also on a busy machine."""
        self._xdotool("keydown", name)
        time.sleep(0.25)
        self._xdotool("keyup", name)
        time.sleep(0.25)

    def type(self, text):
        assert text.isascii(), "xdotool types only ASCII reliably"
        self._xdotool("type", "--delay", "60", text)
        time.sleep(0.4)

    def replace_field(self, x, y, text):
        """Clicks into a text field, selects what it holds and types `text`."""
        self.click(x, y)
        self._xdotool("keydown", "ctrl")
        self.key("a")
        self._xdotool("keyup", "ctrl")
        self.key("BackSpace")
        self.type(text)
        self.key("Return")

    # Screen.
    def shot(self, name):
        path = os.path.join(self.artefacts, name + ".png")
        subprocess.run(["import", "-window", self.window, path], env=self.env, check=True)
        return path

    def pixels(self, name):
        """A screenshot as rows of (r, g, b)."""
        path = self.shot(name)
        out = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
        size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True,
                              check=True).stdout.split()
        width, height = int(size[0]), int(size[1])
        return Screen(width, height, out)

    def screen_when(self, name, predicate, timeout=20):
        """Screenshots until `predicate(screen)` holds (the window may take a
        few frames to answer an event); the last one is kept as `name`."""
        deadline = time.time() + timeout
        while True:
            screen = self.pixels(name)
            if predicate(screen) or time.time() > deadline:
                return screen
            time.sleep(0.3)

    def settings_text(self):
        try:
            with open(self.settings, encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return None


class Screen:
    def __init__(self, width, height, data):
        self.width = width
        self.height = height
        self.data = data

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def count(self, colour, box, tolerance=3):
        """How many pixels inside box (x0, y0, x1, y1) have `colour`."""
        x0, y0, x1, y1 = box
        n = 0
        for y in range(y0, y1):
            for x in range(x0, x1):
                p = self.at(x, y)
                if all(abs(p[i] - colour[i]) <= tolerance for i in range(3)):
                    n += 1
        return n

    def count_text(self, colour, box):
        """How many pixels inside box are text of `colour` drawn with at least
        half coverage over the box's most common (background) colour."""
        x0, y0, x1, y1 = box
        pixels = [self.at(x, y) for y in range(y0, y1) for x in range(x0, x1)]
        background = max(set(pixels), key=pixels.count)
        channels = [i for i in range(3) if abs(colour[i] - background[i]) > 50]
        n = 0
        for p in pixels:
            cover = [(p[i] - background[i]) / (colour[i] - background[i]) for i in channels]
            if min(cover) >= 0.5 and max(cover) - min(cover) <= 0.15:
                n += 1
        return n

    def crop(self, box):
        x0, y0, x1, y1 = box
        return b"".join(self.data[(y * self.width + x0) * 3:(y * self.width + x1) * 3] for y in range(y0, y1))


def wait_until(predicate, timeout=60, step=0.25):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if predicate():
            return True
        time.sleep(step)
    return predicate()
