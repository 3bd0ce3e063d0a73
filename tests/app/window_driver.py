"""The real window under a private Xvfb: the X server, the search for the
window, screenshots (one ImageMagick `import` a shot), a count of the frames
the window draws, a look at whether the program's window loop rests, and a
driver that sends real input events (xdotool) and waits for the frames that
answer them."""
import collections
import ctypes
import ctypes.util
import os
import platform
import select
import shutil
import struct
import subprocess
import time
import zlib

TITLE = "Glimmerfen Launcher"
# How long a window test waits for something that must happen (the first
# frame, the frames that answer an input, a file the job writes) before it
# calls the wait a hang and fails, saying what it waited for. Only a hang gets
# there: the sanitizer build needs 6 to 7.5 CPU-seconds for its first frame,
# and eight of them start at once beside compile jobs.
HANG_DEADLINE = 600
POLL = 0.05  # seconds between looks at something waited for


# Two kinds of check, one name each, for every window test. `check` stops the test at
# its first fault, where what follows would only fail because of it; `expect` reports a
# fault and lets the test go on to look at the rest, and the test ends failed when
# unmet_expectations() holds any.
_unmet = []


def fail(message):
    raise AssertionError(message)


def check(condition, message):
    if not condition:
        fail(message)


def expect(condition, message):
    """Records and prints a fault; gives `condition`."""
    if not condition:
        _unmet.append(message)
        print("FAIL:", message, flush=True)
    return condition


def unmet_expectations():
    """The faults that expect() reported so far."""
    return list(_unmet)


def wait_until(predicate, deadline=HANG_DEADLINE):
    """True once `predicate()` holds; False when `deadline` seconds pass first."""
    give_up = time.time() + deadline
    while time.time() < give_up:
        if predicate():
            return True
        time.sleep(POLL)
    return predicate()


def wait_for(predicate, failure):
    """Waits until `predicate()` holds; past the hang deadline fails with
    `failure` (what did not happen) and how long it waited."""
    if not wait_until(predicate):
        raise AssertionError("%s (waited %d s)" % (failure, HANG_DEADLINE))


def tail(path, lines=40):
    """The last lines of a log, for a failure to show."""
    try:
        with open(path, errors="replace") as f:
            return "".join(collections.deque(f, lines)).rstrip("\n") or "(empty)"
    except OSError as error:
        return "(unreadable: %s)" % error


def show_logs(*logs):
    """Prints the end of each (name, path) log, so that CTest's output says
    what the programs wrote before a failure."""
    for name, path in logs:
        print("--- the end of %s's log %s ---\n%s\n--- end ---" % (name, path, tail(path)), flush=True)


def process_state(proc):
    return "still runs" if proc.poll() is None else "ended with exit code %d" % proc.returncode


class Xvfb:
    """A private X server on a free display number, without key repeat: a
    key stays one press however long a busy machine holds it; and without
    the reset an X server makes when its last client leaves: with many
    servers starting side by side, a server in that reset hung up on the
    program as it connected ("x11 not available")."""

    def __init__(self, log_path):
        """`log_path` keeps what the server writes, for a failure to explain."""
        self.log_path = log_path
        read_fd, write_fd = os.pipe()
        with open(log_path, "wb") as log:
            self.proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-r",
                 "-noreset"], pass_fds=[write_fd], stdout=log, stderr=log)
        os.close(write_fd)
        # The server writes its display number once it accepts clients; the
        # pipe ends when it fails to start.
        number, started = b"", time.time()
        while not number.endswith(b"\n") and time.time() < started + HANG_DEADLINE:
            ready, _, _ = select.select([read_fd], [], [], 1)
            if ready:
                chunk = os.read(read_fd, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_fd)
        if not number.endswith(b"\n"):
            waited = time.time() - started
            state = process_state(self.proc)
            self.close()
            show_logs(("Xvfb", log_path))
            raise RuntimeError("Xvfb gave no display number in %.0f s (it %s); its log is %s"
                               % (waited, state, log_path))
        self.display = ":" + number.decode().strip()

    def close(self):
        self.proc.terminate()
        self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def screenshot(env, window):
    """The window's pixels now, as a Screen."""
    shot = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], env=env, capture_output=True,
                          check=True).stdout
    return Screen.from_ppm(shot)


def find_drawn_window(env, launched, program_log, xvfb):
    """The id of the program's window once it shows its first frame (a fresh
    window is black). Fails at once when the program ends first, and at the
    hang deadline otherwise; either failure says how long it waited, how the
    program and Xvfb stand and where their logs are, and prints their ends."""
    started = time.time()
    while launched.poll() is None and time.time() < started + HANG_DEADLINE:
        found = subprocess.run(["xdotool", "search", "--name", "^" + TITLE + "$"], env=env,
                               capture_output=True, text=True).stdout.split()
        if found:
            try:
                if any(screenshot(env, found[0]).crop((0, 0, 40, 40))):
                    return found[0]
            except subprocess.CalledProcessError:
                pass  # the window went between the search and the shot
        time.sleep(POLL)
    waited = time.time() - started
    show_logs(("the launcher", program_log), ("Xvfb", xvfb.log_path))
    if launched.poll() is not None:
        what = "the launcher ended with exit code %d after %.0f s, before its window showed a frame" % (
            launched.returncode, waited)
    else:
        what = "no window of the launcher showed a frame in %.0f s; the launcher still runs" % waited
    raise RuntimeError("%s; Xvfb %s %s; logs: the launcher's %s, Xvfb's %s" % (
        what, xvfb.display, process_state(xvfb.proc), program_log, xvfb.log_path))


# The x86-64 number of poll(), the call in which SDL waits for the window
# system's events.
POLL_SYSCALL = 7
# The longest wait for events of a minimised window while its job runs: a
# frame's time (kFrameMs in src/app/platform/window_shell.cpp). Every other
# wait of the loop may be longer.
FRAME_MS = 16


def event_wait_limit(pid):
    """The time limit (ms) of the wait for events in which the program's main
    thread, where the window loop runs, sleeps now; None when it does not
    sleep in such a wait. Idle, the loop sleeps in a poll() with a limit (see
    src/app/platform/window_shell.cpp); drawing, it never does: it sleeps
    between frames in a nanosleep, and waits for the X server's answers in a
    poll() without a limit. So a limit says that the loop rests, and its size
    which rest: at most FRAME_MS for a minimised window whose job runs, up to
    half a second otherwise."""
    if platform.machine() != "x86_64":
        raise RuntimeError("the look at the window loop knows only x86-64's poll()")
    try:
        with open("/proc/%d/syscall" % pid) as f:
            call = f.read().split()
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None  # the program has ended
    if state != "S" or len(call) < 4 or call[0] != str(POLL_SYSCALL):
        return None
    limit = int(call[3], 16) & 0xFFFFFFFF
    return limit if 0 < limit < 1 << 31 else None


def main_thread_sleeps(pid):
    """How often the program's main thread has gone to sleep so far: the
    window loop does so each time it goes back to its wait for events."""
    with open("/proc/%d/task/%d/status" % (pid, pid)) as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    raise RuntimeError("no voluntary_ctxt_switches in /proc/%d/task/%d/status" % (pid, pid))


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
    own). The swap waits for the X server to take the picture (Mesa's software
    path puts it through shared memory and waits for a round trip), so once
    the window loop is seen at rest, the server has reported the damage of
    every frame before, and a drain then (a round trip of its own) leaves none
    of them to be counted later."""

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
        """Forgets every frame that the X server has reported up to now, and
        gives how many they were."""
        self.x11.XSync(self.display, 0)
        return self.take()

    def wait(self, frames, give_up):
        """Waits for `frames` frames; False when `give_up()` holds first or
        the hang deadline passes."""
        seen, deadline = 0, time.time() + HANG_DEADLINE
        fd = self.x11.XConnectionNumber(self.display)
        while seen < frames:
            if time.time() >= deadline or give_up():
                return False
            select.select([fd], [], [], POLL)
            seen += self.take()
        return True

    def wait_drawn(self):
        """True once a frame arrives, False at the hang deadline."""
        return self.wait(1, lambda: False)


class WindowDriver:
    # Frames to wait for after an input: the frame in progress when the input
    # came, the one that sees it, and the next; a press and a release that
    # come together take two frames to make a click.
    FRAMES_AFTER_INPUT = 3

    def __init__(self, launcher, workdir, artefacts, env_extra=None):
        """The program writes to launcher.log in `artefacts`, Xvfb to
        xvfb.log there."""
        self.workdir = workdir
        self.artefacts = artefacts
        self.log_path = os.path.join(artefacts, "launcher.log")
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
        self.log = open(self.log_path, "w")
        self.proc = subprocess.Popen([self.exe], cwd=self.workdir, env=self.env, stdout=self.log, stderr=self.log)
        self.window = find_drawn_window(self.env, self.proc, self.log_path, self.xvfb)
        self.frames = FrameCounter(self.env["DISPLAY"], self.window)

    def _xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, check=False)

    def _input(self, *xdotool_args, frames=FRAMES_AFTER_INPUT):
        """Sends input events and waits for the frames that take them in; a
        window that ends on them draws no more. The loop draws at least
        FRAMES_AFTER_INPUT frames after any batch of events, so the count
        comes however slowly the frames do."""
        self.frames.drain()
        self._xdotool(*xdotool_args)
        ended = lambda: self.proc.poll() is not None
        if not self.frames.wait(frames, ended) and not ended():
            raise AssertionError("the window drew no %d frames in %d s for xdotool %s" % (
                frames, HANG_DEADLINE, " ".join(xdotool_args)))

    def wait_loop(self, what, holds):
        """Waits until `holds(limit)` for the time limit of the wait for events
        that the window loop sleeps in (see event_wait_limit); fails, naming
        `what`, when the program ends first or the hang deadline passes."""
        started = time.time()
        while True:
            limit = event_wait_limit(self.proc.pid)
            if limit is not None and holds(limit):
                return
            if self.proc.poll() is not None or time.time() > started + HANG_DEADLINE:
                show_logs(("the launcher", self.log_path))
                raise AssertionError("waited %.0f s for %s; the launcher %s" % (
                    time.time() - started, what, process_state(self.proc)))
            time.sleep(POLL / 5)

    def wait_rest(self, what):
        """Waits until the window loop rests in its wait for events: it has
        drawn every frame that the events so far gave it reason to draw."""
        self.wait_loop(what, lambda limit: True)

    def frames_while_resting(self, frames, wakes):
        """The frames that `frames` sees while the resting window loop wakes
        `wakes` times by itself (twice a second) and goes back to its wait: a
        stretch of rest measured by the program's own wake-ups rather than by
        the clock, however long a loaded machine makes it. It starts at a
        rest, so a frame counted is one drawn without a reason. A wake-up is
        a return to the wait for events after the main thread slept (a loop
        that draws sleeps many times a frame, so its sleeps are no measure)."""
        self.wait_rest("the window loop to rest before the count of idle frames")
        frames.drain()  # drawn before the rest
        started, drawn, seen, last = time.time(), 0, 0, main_thread_sleeps(self.proc.pid)
        while seen < wakes:
            if self.proc.poll() is not None or time.time() > started + HANG_DEADLINE:
                raise AssertionError("waited %d s for the window loop to wake %d times; it woke %d times, the "
                                     "launcher %s" % (HANG_DEADLINE, wakes, seen, process_state(self.proc)))
            time.sleep(POLL)
            drawn += frames.take()
            sleeps = main_thread_sleeps(self.proc.pid)
            if sleeps != last and event_wait_limit(self.proc.pid) is not None:
                seen, last = seen + 1, sleeps
        return drawn + frames.drain()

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

    def tap(self, name):
        """Presses and releases a key that the window repeats while it is held
        (Tab): released once a frame has seen it (the frame in progress when it
        came, then the one that sees it), so that slow frames do not hold it
        down for as long as the toolkit waits before it repeats a key."""
        self._input("keydown", name, frames=2)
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

    def screen_when(self, name, predicate):
        """Screenshots until `predicate(screen)` holds (the window may take a
        few frames to answer an event), or the hang deadline passes; the last
        one is kept as `name`."""
        deadline = time.time() + HANG_DEADLINE
        while True:
            screen = self.screen()
            if predicate(screen) or time.time() > deadline:
                screen.save_png(os.path.join(self.artefacts, name + ".png"))
                return screen
            time.sleep(POLL)

    def settings_text(self):
        try:
            with open(self.settings, encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return None
