"""The real window under a private Xvfb: the X server, the search for the
window, screenshots (one ImageMagick `import` a shot), a count of the frames
the window draws, and a driver that sends real input events (xdotool) and
waits for the frames that answer them."""
import collections
import ctypes
import ctypes.util
import os
import select
import shutil
import struct
import subprocess
import time
import zlib

TITLE = "Glimmerfen Launcher"
TIMEOUT = 60  # seconds for anything to happen; the sanitizer build starts slowly


class Xvfb:
    """A private X server on a free display number, without key repeat: a
    key stays one press however long a busy machine holds it; and without
    the reset an X server makes when its last client leaves: with many
    servers starting side by side, a server in that reset hung up on the
    program as it connected ("x11 not available")."""

    def __init__(self, log_path=None):
        """`log_path` keeps what the server writes, for a failure to explain."""
        read_fd, write_fd = os.pipe()
        log = open(log_path, "wb") if log_path else subprocess.DEVNULL
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-r", "-noreset"],
            pass_fds=[write_fd], stdout=log, stderr=log)
        if log_path:
            log.close()
        os.close(write_fd)
        number = b""
        deadline = time.time() + TIMEOUT
        while not number.endswith(b"\n") and time.time() < deadline:
            ready, _, _ = select.select([read_fd], [], [], 1)
            if ready:
                chunk = os.read(read_fd, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_fd)
        if not number.strip():
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def close(self):
        self.proc.terminate()
        self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def find_window(env, launched, timeout=TIMEOUT):
    """The id of the program's window once it exists, or None when the
    program ends first or the time runs out."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if launched.poll() is not None:
            return None
        found = subprocess.run(["xdotool", "search", "--name", "^" + TITLE + "$"], env=env,
                               capture_output=True, text=True).stdout.split()
        if found:
            return found[0]
        time.sleep(0.05)
    return None


def screenshot(env, window):
    """The window's pixels now, as a Screen."""
    shot = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], env=env, capture_output=True,
                          check=True).stdout
    return Screen.from_ppm(shot)


class Screen:
    """RGB pixels of a screenshot, row by row."""

    def __init__(self, width, height, data):
        self.width = width
        self.height = height
        self.data = data

    @classmethod
    def from_ppm(cls, data):
        """A binary PPM (P6, 8 bits a channel)."""
        fields, at = [], 0
        while len(fields) < 4:
            while data[at:at + 1].isspace():
                at += 1
            if data[at:at + 1] == b"#":
                at = data.index(b"\n", at)
                continue
            end = at
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[at:end])
            at = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("not an 8-bit binary PPM: %r" % fields)
        return cls(int(fields[1]), int(fields[2]), data[at + 1:])

    def save_png(self, path):
        stride = self.width * 3
        raw = b"".join(b"\0" + self.data[y * stride:(y + 1) * stride] for y in range(self.height))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(raw, 3)) + chunk(b"IEND", b""))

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
        background = collections.Counter(pixels).most_common(1)[0][0]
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


def x_library(name, soname):
    return ctypes.CDLL(ctypes.util.find_library(name) or soname)


class XConnection:
    """A connection of the test's own to the X server, through Xlib."""

    def __init__(self, display):
        self.x11 = x_library("X11", "libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        for name in ("XConnectionNumber", "XPending", "XFlush", "XCloseDisplay"):
            getattr(self.x11, name).argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError("cannot open the X display " + display)

    def close(self):
        self.x11.XCloseDisplay(self.display)


class FrameCounter(XConnection):
    """Counts the frames one window draws: each frame it swaps onto the screen
    damages the window once (X DAMAGE events, read on a connection of its
    own)."""

    def __init__(self, display, window):
        super().__init__(display)
        damage = x_library("Xdamage", "libXdamage.so.1")
        damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                 ctypes.POINTER(ctypes.c_int)]
        damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        damage.XDamageCreate.restype = ctypes.c_ulong
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not damage.XDamageQueryExtension(self.display, ctypes.byref(event_base), ctypes.byref(error_base)):
            raise RuntimeError("the X server has no DAMAGE extension")
        self.notify = event_base.value  # XDamageNotify is the extension's first event
        damage.XDamageCreate(self.display, int(window, 0), 0)  # one event per damaged rectangle
        self.x11.XSync(self.display, 0)
        self.event = (ctypes.c_long * 24)()

    def take(self):
        """The frames that arrived since the last call."""
        n = 0
        while self.x11.XPending(self.display):
            self.x11.XNextEvent(self.display, self.event)
            n += ctypes.c_int.from_buffer(self.event).value == self.notify
        return n

    def drain(self):
        """Forgets every frame drawn before now."""
        self.x11.XSync(self.display, 0)
        self.take()

    def wait(self, frames, quiet, deadline, give_up):
        """Waits for `frames` frames, or for one fewer followed by `quiet`
        seconds without a frame; False when `deadline` passes or `give_up()`
        holds first."""
        seen, last = 0, time.time()
        fd = self.x11.XConnectionNumber(self.display)
        while True:
            now = time.time()
            if seen >= frames or (seen >= frames - 1 and now - last >= quiet):
                return True
            if now >= deadline or give_up():
                return False
            select.select([fd], [], [], min(quiet, deadline - now))
            got = self.take()
            if got:
                seen += got
                last = time.time()

    def count(self, seconds):
        """The frames that arrive in the next `seconds`."""
        n = 0
        end = time.time() + seconds
        fd = self.x11.XConnectionNumber(self.display)
        while True:
            n += self.take()
            left = end - time.time()
            if left <= 0:
                return n
            select.select([fd], [], [], left)

    def wait_drawn(self, deadline):
        """True once a frame arrives, before `deadline` seconds."""
        give_up = time.time() + deadline
        while time.time() < give_up:
            if self.count(0.2):
                return True
        return False

    def wait_quiet(self, seconds, deadline):
        """True once `seconds` pass without a frame, before `deadline` seconds."""
        give_up = time.time() + deadline
        while time.time() < give_up:
            if self.count(seconds) == 0:
                return True
        return False


class WindowDriver:
    # Frames to wait for after an input: the frame in progress when the input
    # came, the one that sees it, and the next; a press and a release that
    # come together take two frames to make a click.
    FRAMES_AFTER_INPUT = 3

    def __init__(self, launcher, workdir, artefacts, env_extra=None):
        self.workdir = workdir
        self.artefacts = artefacts
        os.makedirs(artefacts, exist_ok=True)
        # The settings file lies beside the executable: a copy of its own
        # gives every run a fresh one.
        self.exe = os.path.join(workdir, "glimmerfen-launcher")
        shutil.copy2(launcher, self.exe)
        self.settings = os.path.join(workdir, "glimmerfen.toml")
        self.frames = None
        self.pointer = None
        self.proc = None
        self.log = None
        self.xvfb = Xvfb(os.path.join(artefacts, "xvfb.log"))
        try:
            self._start(env_extra)
        except BaseException:
            self.close()  # no server or program outlives a start that failed
            raise

    def _start(self, env_extra):
        self.env = dict(os.environ)
        self.env["DISPLAY"] = self.xvfb.display
        self.env["GSETTINGS_BACKEND"] = "memory"
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        runtime = os.path.join(self.workdir, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env["XDG_RUNTIME_DIR"] = runtime  # no session bus in it: the picker uses zenity
        self.env.update(env_extra or {})
        self.log = open(os.path.join(self.artefacts, "launcher.log"), "w")
        self.proc = subprocess.Popen([self.exe], cwd=self.workdir, env=self.env, stdout=self.log, stderr=self.log)
        self.window = self._find_window()
        self.frames = FrameCounter(self.env["DISPLAY"], self.window)

    def _xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, check=False)

    def _find_window(self):
        """The window once it shows its first frame (a fresh one is black)."""
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            window = find_window(self.env, self.proc, deadline - time.time())
            if window is None:
                break
            if any(self.screen_of(window).crop((0, 0, 40, 40))):
                return window
            time.sleep(0.05)
        if self.proc.poll() is not None:
            self.log.flush()
            with open(os.path.join(self.artefacts, "launcher.log"), errors="replace") as f:
                said = f.read().strip()
            server = "running" if self.xvfb.proc.poll() is None else "ended with %d" % self.xvfb.proc.returncode
            raise RuntimeError("the launcher ended early with %d (%r); Xvfb %s is %s, its log in %s" % (
                self.proc.returncode, said, self.xvfb.display, server, self.artefacts))
        raise RuntimeError("no window appeared")

    def _input(self, *xdotool_args):
        """Sends input events and waits for the frames that take them in; a
        window that ends on them draws no more."""
        self.frames.drain()
        self._xdotool(*xdotool_args)
        ended = lambda: self.proc.poll() is not None
        if not self.frames.wait(self.FRAMES_AFTER_INPUT, 0.25, time.time() + TIMEOUT, ended) and not ended():
            raise AssertionError("the window drew no frame for xdotool %s" % " ".join(xdotool_args))

    def close(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.frames:
            self.frames.close()
        self.xvfb.close()
        if self.log:
            self.log.close()

    # Input. Positions are in the window's own coordinates.
    def move(self, x, y):
        # A move to where the pointer is makes no event, so no frame.
        if self.pointer != (x, y):
            self._input("mousemove", "--window", self.window, str(x), str(y))
            self.pointer = (x, y)

    def click(self, x, y):
        self.move(x, y)
        self._input("mousedown", "1", "mouseup", "1")

    def key(self, name):
        """Presses and releases a key (or a chord such as "ctrl+a"); a frame
        sees it held."""
        self._input("keydown", name)
        self._input("keyup", name)

    def type(self, text):
        assert text.isascii(), "xdotool types only ASCII reliably"
        self._input("type", text)

    def replace_field(self, x, y, text):
        """Clicks into a text field, selects what it holds and types `text`."""
        self.click(x, y)
        self.key("ctrl+a")
        self.key("BackSpace")
        self.type(text)
        self.key("Return")

    # Screen.
    def screen_of(self, window):
        return screenshot(self.env, window)

    def screen(self):
        return self.screen_of(self.window)

    def pixels(self, name):
        """A screenshot, kept in the artefacts as `name`.png."""
        screen = self.screen()
        screen.save_png(os.path.join(self.artefacts, name + ".png"))
        return screen

    def shot(self, name):
        path = os.path.join(self.artefacts, name + ".png")
        self.screen().save_png(path)
        return path

    def screen_when(self, name, predicate, timeout=20):
        """Screenshots until `predicate(screen)` holds (the window may take a
        few frames to answer an event); the last one is kept as `name`."""
        deadline = time.time() + timeout
        while True:
            screen = self.screen()
            if predicate(screen) or time.time() > deadline:
                screen.save_png(os.path.join(self.artefacts, name + ".png"))
                return screen
            time.sleep(0.1)

    def settings_text(self):
        try:
            with open(self.settings, encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return None


def wait_until(predicate, timeout=60, step=0.05):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if predicate():
            return True
        time.sleep(step)
    return predicate()
