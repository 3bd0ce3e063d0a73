#!/usr/bin/env python3
"""The window's own conduct under Xvfb, apart from what it shows: where it
asks to be placed, that it draws nothing while nothing happens or while it is
minimised, and how it ends while a job runs: closed by the user, or cut off
from its display.

    window_shell_test.py <scenario> <launcher> <write_client_pe> <artefacts>

The jobs fetch from the test web server's gated path: a transfer runs, above
the client's floor, until the test lets it through, so it is still running when
the window is closed, minimised or cut off from its display, however slowly a
loaded machine gets there."""
import contextlib
import ctypes
import os
import subprocess
import sys
import tempfile

from window_driver import (FRAME_MS, FrameCounter, Screen, WindowDriver, XConnection, check, expect, fail,
                           process_state, unmet_expectations, wait_for, x_library)

HERE = os.path.dirname(os.path.abspath(__file__))
HTTP_SERVER = os.path.join(HERE, "..", "support", "http_server.py")
START = (60, 688)
STATUS_LINE = (16, 708, 700, 727)
STATUS_BLUE = (56, 182, 242)
# The server sends the plug-in at 4 KiB/s until the file GATE appears in its
# folder: at that pace the plug-in would take longer than any test may run, so
# the job ends only once the test lets the transfer through (or cancels it).
# The worker looks at the cancel flag with each chunk of the body and at the
# client's ticks.
GATE = "let-through"
PLUG_IN_BYTES = 8 * 1024 * 1024
# The times the resting window loop wakes by itself (twice a second) over
# which it must draw nothing.
IDLE_WAKES = 8


class XImage(ctypes.Structure):
    """The leading fields of Xlib's XImage."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class LastFrame(XConnection):
    """Keeps what a window showed last, also once it is gone: the window is
    drawn off screen (X Composite; the screen shows it as before) into a
    pixmap that is named here, and so outlives the window."""

    def __init__(self, display, window):
        super().__init__(display)
        self.x11.XGetImage.restype = ctypes.POINTER(XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        composite = x_library("Xcomposite", "libXcomposite.so.1")
        composite.XCompositeRedirectWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        composite.XCompositeNameWindowPixmap.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        composite.XCompositeNameWindowPixmap.restype = ctypes.c_ulong
        composite.XCompositeRedirectWindow(self.display, int(window, 0), 0)  # CompositeRedirectAutomatic
        self.pixmap = composite.XCompositeNameWindowPixmap(self.display, int(window, 0))
        self.x11.XSync(self.display, 0)

    def screen(self, box):
        """The box (x0, y0, x1, y1) of the last frame, as a Screen."""
        x0, y0, x1, y1 = box
        image = self.x11.XGetImage(self.display, self.pixmap, x0, y0, x1 - x0, y1 - y0, 0xFFFFFFFF, 2)  # ZPixmap
        check(image, "the window's pixmap cannot be read")
        im = image.contents
        check(im.bits_per_pixel == 32 and im.byte_order == 0, "pixmap of %d bits per pixel" % im.bits_per_pixel)
        raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
        rgb = bytearray()
        for y in range(im.height):
            row = raw[y * im.bytes_per_line:y * im.bytes_per_line + im.width * 4]
            for x in range(im.width):
                b, g, r = row[4 * x:4 * x + 3]
                rgb += bytes((r, g, b))
        return Screen(im.width, im.height, bytes(rgb))

    def text_pixels(self, colour, box):
        """Pixels of text in `colour` within the box of the last frame."""
        screen = self.screen(box)
        return screen.count_text(colour, (0, 0, screen.width, screen.height))


def write_settings(exe_dir, lines):
    with open(os.path.join(exe_dir, "glimmerfen.toml"), "w", encoding="utf-8") as f:
        f.write('language = "en"\ndisclaimer_accepted = true\n' + "".join(line + "\n" for line in lines))


def at_rest(work, launcher, write_pe, artefacts):
    exe_dir = os.path.join(work, "exe")
    os.makedirs(exe_dir)
    write_settings(exe_dir, [])
    d = WindowDriver(launcher, exe_dir, artefacts)
    try:
        hints = subprocess.run(["xprop", "-id", d.window, "WM_NORMAL_HINTS"], env=d.env, capture_output=True,
                               text=True).stdout
        expect("program specified minimum size: 980 by 700" in hints, "minimum size hint: " + hints)
        expect("location" not in hints, "the window asks for a position of its own: " + hints)

        frames = FrameCounter(d.env["DISPLAY"], d.window)
        idle = d.frames_while_resting(frames, IDLE_WAKES)
        expect(idle == 0, "%d frames drawn while the resting window woke %d times" % (idle, IDLE_WAKES))
        d.move(300, 300)
        d.move(310, 320)
        expect(frames.wait_drawn(), "no frame drawn for mouse movements (the count sees nothing)")
        idle = d.frames_while_resting(frames, IDLE_WAKES)
        expect(idle == 0, "%d frames drawn while the window, at rest after input, woke %d times" % (idle, IDLE_WAKES))
        frames.close()
        d.shot("at-rest")
    finally:
        d.close()


class SlowServer:
    """tests/support/http_server.py over `root` on a free port."""

    def __init__(self, root, work):
        port_file = os.path.join(work, "server-port")
        self.proc = subprocess.Popen([sys.executable, HTTP_SERVER, "--root", root, "--port-file", port_file,
                                      "--log", os.path.join(work, "server-log")])
        wait_for(lambda: os.path.exists(port_file) or self.proc.poll() is not None, "the web server wrote no port")
        check(os.path.exists(port_file), "the web server %s without a port" % process_state(self.proc))
        with open(port_file) as f:
            self.url = "http://127.0.0.1:%s/" % f.read().strip()

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


@contextlib.contextmanager
def window_with_a_running_job(work, launcher, write_pe, artefacts):
    """The window after Start, with the plug-in's transfer from the web server
    under way, and what lets the transfer through; the window and the server
    end with the block."""
    source = write_source(work)
    server = SlowServer(source, work)
    d = None
    try:
        game = os.path.join(work, "game")
        os.makedirs(os.path.join(game, "Data"))
        subprocess.run([write_pe, os.path.join(game, "WoW.exe")], check=True)
        exe_dir = os.path.join(work, "exe")
        os.makedirs(exe_dir)
        write_settings(exe_dir, [
            'source_mode = "Remote"',
            'remote_base_url = "%sgate/%s"' % (server.url, GATE),
            'game_path = "%s"' % game,
            'selected_files = ["VanillaHelpers.dll", "realmlist.wtf"]',
            "[vanilla_tweaks]", "enabled = false",
            "[server_patch]", "enabled = false",
        ])
        d = WindowDriver(launcher, exe_dir, artefacts)
        d.click(*START)
        part = os.path.join(game, "VanillaHelpers.dll.part")
        wait_for(lambda: os.path.exists(part) and os.path.getsize(part) > 0, "the transfer did not begin")
        yield d, game, lambda: open(os.path.join(source, GATE), "w").close()
    finally:
        if d:
            d.close()
        server.stop()


def write_source(work):
    source = os.path.join(work, "source")
    os.makedirs(os.path.join(source, "1172"))
    with open(os.path.join(source, "VanillaHelpers.dll"), "wb") as f:
        f.write(os.urandom(PLUG_IN_BYTES))
    with open(os.path.join(source, "1172", "realmlist.wtf"), "w") as f:
        f.write("set realmlist logon.glimmerfen.net\n")
    return source


def check_nothing_half_written(game):
    left = sorted(os.listdir(game))
    check(left == ["Data", "WoW.exe"], "the game folder holds %s" % left)


def launcher_log(artefacts):
    with open(os.path.join(artefacts, "launcher.log"), errors="replace") as f:
        return f.read()


def close_during_job(work, launcher, write_pe, artefacts):
    with window_with_a_running_job(work, launcher, write_pe, artefacts) as (d, game, _):
        d.shot("01-busy")
        last = LastFrame(d.env["DISPLAY"], d.window)
        wait_for(lambda: last.text_pixels(STATUS_BLUE, STATUS_LINE) > 100, "no busy status line")
        busy = last.text_pixels(STATUS_BLUE, STATUS_LINE)
        subprocess.run([sys.executable, os.path.join(HERE, "x11_close_window.py"), d.window], env=d.env,
                       check=True)
        wait_for(lambda: d.proc.poll() is not None, "the window did not end after the close")
        check(d.proc.returncode == 0, "exit code %d after the close" % d.proc.returncode)
        # The window stayed until the worker had seen the cancel, and its last
        # frame says so: the short cancelled status instead of the busy one.
        cancelled = last.text_pixels(STATUS_BLUE, STATUS_LINE)
        check(20 < cancelled < busy * 0.7,
              "the last frame's status line is not the cancelled one (%d text pixels, busy %d)" % (cancelled, busy))
        last.close()
        check_nothing_half_written(game)
        log = launcher_log(artefacts)
        check(log == "", "the launcher wrote %r" % log)


def set_minimised(d, minimised):
    """Plays a window manager that minimises the window and keeps it mapped, as
    a compositing one does for its thumbnails: _NET_WM_STATE says hidden. As
    the window stays mapped, a frame that it draws still damages it."""
    if minimised:
        args = ["-f", "_NET_WM_STATE", "32a", "-set", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"]
    else:
        args = ["-remove", "_NET_WM_STATE"]
    subprocess.run(["xprop", "-id", d.window, *args], env=d.env, check=True)


def minimised_during_job(work, launcher, write_pe, artefacts):
    """Between the window loop taking in that the window is minimised and its
    seeing the job's end, the window draws nothing, while the job runs on to
    its end. Both points are seen in the loop's wait for events: it sleeps at
    most FRAME_MS while a minimised window's job runs, and longer once there
    is no job."""
    with window_with_a_running_job(work, launcher, write_pe, artefacts) as (d, game, let_through):
        screen = d.screen_when("01-busy", lambda s: s.count_text(STATUS_BLUE, STATUS_LINE) > 100)
        busy = screen.count_text(STATUS_BLUE, STATUS_LINE)
        check(busy > 100, "no busy status line")
        frames = FrameCounter(d.env["DISPLAY"], d.window)
        check(frames.wait_drawn(), "no frames drawn while the job runs (the count sees nothing)")

        set_minimised(d, True)
        d.wait_loop("the window loop to take in the minimised window while its job runs",
                    lambda limit: limit <= FRAME_MS)
        frames.drain()  # drawn before the window manager's word was taken in
        part = os.path.join(game, "VanillaHelpers.dll.part")
        check(os.path.exists(part), "the job ended before the window was minimised")

        def installed():
            names = set(os.listdir(game))
            return {"VanillaHelpers.dll", "realmlist.wtf", "dlls.txt"} <= names and not os.path.exists(part)

        let_through()
        d.wait_loop("the minimised window loop to see the job's end", lambda limit: limit > FRAME_MS)
        check(installed(), "the job ended without installing, while the window was minimised: %s"
              % sorted(os.listdir(game)))
        drawn = frames.drain()
        expect(drawn == 0, "%d frames drawn while the window was minimised" % drawn)

        set_minimised(d, False)
        expect(frames.wait_drawn(), "no frame drawn after the window came back")
        frames.close()
        screen = d.screen_when("02-restored", lambda s: 20 < s.count_text(STATUS_BLUE, STATUS_LINE) < busy * 0.8)
        done = screen.count_text(STATUS_BLUE, STATUS_LINE)
        expect(20 < done < busy * 0.8,
               "the status line after the return is not the finished one (%d text pixels, busy %d)" % (done, busy))
        log = launcher_log(artefacts)
        check(log == "", "the launcher wrote %r" % log)


def display_lost(work, launcher, write_pe, artefacts):
    with window_with_a_running_job(work, launcher, write_pe, artefacts) as (d, game, _):
        # The driver's own connection goes first: Xlib would end this process too.
        d.frames.close()
        d.frames = None
        d.xvfb.proc.kill()
        wait_for(lambda: d.proc.poll() is not None, "the window did not end without its display")
        log = launcher_log(artefacts)
        expect(d.proc.returncode == 1, "exit code %d without the display" % d.proc.returncode)
        expect(log.startswith("Error: ") and log.endswith("\n") and log.count("\n") == 1,
               "the message without the display: %r" % log)
        left = sorted(os.listdir(game))
        expect(left == ["Data", "WoW.exe"], "the game folder holds %s" % left)


SCENARIOS = {"at_rest": at_rest, "close_during_job": close_during_job, "minimised_during_job": minimised_during_job,
             "display_lost": display_lost}


def main():
    scenario, launcher, write_pe, artefacts = sys.argv[1:5]
    with tempfile.TemporaryDirectory(prefix="gf-shell-") as work:
        SCENARIOS[scenario](work, launcher, write_pe, artefacts)
    if unmet_expectations():
        fail("%d check(s) failed" % len(unmet_expectations()))
    print("window shell scenario %s: passed" % scenario)


if __name__ == "__main__":
    main()
