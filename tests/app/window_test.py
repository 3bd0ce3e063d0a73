#!/usr/bin/env python3
"""The real program in a virtual X server with Mesa's software OpenGL.

Checks that the window opens with its title, size and minimum-size hint, that
its first frame shows the background picture under the overlay (pixels
compared with colours worked out from the embedded background), that the
header shows the logo once the notice was accepted, that a window-close event
ends the program with exit code 0 without writing anything, and that without a
display the program exits with 1 and "Error: ".

    window_test.py <launcher> <background.png> <artefacts>

The programs' output and Xvfb's go to logs in the artefacts folder.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from window_driver import (HANG_DEADLINE, POLL, Xvfb, expect, find_drawn_window, screenshot, show_logs,
                           unmet_expectations)

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT = 1150, 900
MARGIN_X, MARGIN_Y = 16, 12
PANEL_FILL = (10, 12, 18)
OVERLAY = (8, 10, 16)
OVERLAY_ALPHA = 225 / 255

def read_png(path):
    """Width, height, channels and rows (bytes) of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(channels, stride):
                row[i] = (row[i] + row[i - channels]) & 255
        elif kind == 2:
            for i in range(stride):
                row[i] = (row[i] + previous[i]) & 255
        elif kind == 3:
            for i in range(stride):
                left = row[i - channels] if i >= channels else 0
                row[i] = (row[i] + (left + previous[i]) // 2) & 255
        elif kind == 4:
            for i in range(stride):
                a = row[i - channels] if i >= channels else 0
                b = previous[i]
                c = previous[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(row)
        previous = row
    return width, height, channels, rows


def bilinear(picture, x, y):
    width, height, channels, rows = picture
    x = min(max(x, 0.0), width - 1.0)
    y = min(max(y, 0.0), height - 1.0)
    x0, y0 = int(x), int(y)
    x1, y1 = min(x0 + 1, width - 1), min(y0 + 1, height - 1)
    fx, fy = x - x0, y - y0
    out = []
    for c in range(3):
        top = rows[y0][x0 * channels + c] * (1 - fx) + rows[y0][x1 * channels + c] * fx
        bottom = rows[y1][x0 * channels + c] * (1 - fx) + rows[y1][x1 * channels + c] * fx
        out.append(top * (1 - fy) + bottom * fy)
    return out


def expected_background(picture, px, py):
    """The colour of window pixel (px, py): the picture covering the panel's
    content area, centred, under the overlay."""
    pw, ph = picture[0], picture[1]
    area_w, area_h = WIDTH - 2 * MARGIN_X, HEIGHT - 2 * MARGIN_Y
    scale = max(area_w / pw, area_h / ph)
    draw_w, draw_h = pw * scale, ph * scale
    x0 = MARGIN_X + (area_w - draw_w) / 2
    y0 = MARGIN_Y + (area_h - draw_h) / 2
    u = (px + 0.5 - x0) / draw_w
    v = (py + 0.5 - y0) / draw_h
    src = bilinear(picture, u * pw - 0.5, v * ph - 0.5)
    return [s * (1 - OVERLAY_ALPHA) + o * OVERLAY_ALPHA for s, o in zip(src, OVERLAY)]


def x_env(display):
    env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1")
    env.pop("WAYLAND_DISPLAY", None)
    return env


def close_and_wait(env, window, launched):
    """The exit code once the close event has ended the program; None when it
    still runs at the hang deadline."""
    subprocess.run([sys.executable, os.path.join(HERE, "x11_close_window.py"), window], env=env, check=True)
    try:
        return launched.wait(HANG_DEADLINE)
    except subprocess.TimeoutExpired:
        launched.kill()
        launched.wait()
        return None


def wait_for_screen(env, window, faults_of):
    """The window's first screenshot that shows what is expected (no faults),
    with the faults of the last one when the hang deadline passes first."""
    deadline = time.time() + HANG_DEADLINE
    while True:
        screen = screenshot(env, window)
        faults = faults_of(screen)
        if not faults or time.time() > deadline:
            return faults
        time.sleep(POLL)


def run_window(xvfb, folder, launcher, log_path, faults_of):
    env = x_env(xvfb.display)
    with open(log_path, "w") as log:
        launched = subprocess.Popen([launcher], cwd=folder, env=env, stdout=log, stderr=log)
    try:
        window = find_drawn_window(env, launched, log_path, xvfb)
    except RuntimeError as error:
        expect(False, str(error))
        launched.kill()
        launched.wait()
        return
    hints = subprocess.run(["xprop", "-id", window, "WM_NORMAL_HINTS"], env=env, capture_output=True, text=True).stdout
    expect("program specified minimum size: 980 by 700" in hints, "minimum size hint: " + hints)
    geometry = subprocess.run(["xdotool", "getwindowgeometry", window], env=env, capture_output=True, text=True).stdout
    expect("Geometry: %dx%d" % (WIDTH, HEIGHT) in geometry, "window size: " + geometry)
    for fault in wait_for_screen(env, window, faults_of):
        expect(False, fault)
    code = close_and_wait(env, window, launched)
    if not expect(code == 0, "exit code after the close event: %s (None: still running after %d s)"
                  % (code, HANG_DEADLINE)):
        show_logs(("the launcher", log_path))


def background_checks(picture):
    def faults_of(screen):
        faults = []
        pixel = screen.at
        if (screen.width, screen.height) != (WIDTH, HEIGHT):
            return ["screenshot size %dx%d" % (screen.width, screen.height)]
        if pixel(4, 4) != PANEL_FILL or pixel(WIDTH - 5, HEIGHT - 5) != PANEL_FILL:
            faults.append("panel margin %s %s" % (pixel(4, 4), pixel(WIDTH - 5, HEIGHT - 5)))
        # Left and right of where the notice window stands in the middle.
        points = [(x, y) for x in list(range(30, 231, 40)) + list(range(930, 1121, 40)) for y in range(30, 871, 40)]
        worst, total, shades = 0.0, 0.0, []
        for x, y in points:
            got = pixel(x, y)
            want = expected_background(picture, x, y)
            error = max(abs(g - w) for g, w in zip(got, want))
            worst = max(worst, error)
            total += error
            shades.append(sum(got))
        if worst > 6 or total / len(points) > 2.0:
            faults.append("background differs: worst %.1f, mean %.2f over %d points"
                          % (worst, total / len(points), len(points)))
        if max(shades) - min(shades) < 30:
            faults.append("the frame is flat: shades from %d to %d" % (min(shades), max(shades)))
        return faults
    return faults_of


def logo_checks(screen):
    # The logo's golden ring in the header's left corner, 64 points high.
    gold = [(x, y) for x in range(MARGIN_X, MARGIN_X + 113) for y in range(MARGIN_Y + 6, MARGIN_Y + 70)
            if screen.at(x, y)[0] > 150 and screen.at(x, y)[1] > 110 and screen.at(x, y)[2] < 140]
    return [] if len(gold) > 50 else ["no logo in the header (%d golden pixels)" % len(gold)]


def no_display_checks(launcher):
    """Without a display to reach (none named, one naming no X server, a
    Wayland socket that does not exist) the program ends with 1 and "Error: ",
    rather than running on without a window. The four run side by side, so
    that a program that runs on costs one hang deadline, not four."""
    number = next(n for n in range(90, 1000) if not os.path.exists("/tmp/.X11-unix/X%d" % n)
                  and not os.path.exists("/tmp/.X%d-lock" % n))
    no_server = ":%d" % number
    no_compositor = "gf-no-such-compositor"
    with tempfile.TemporaryDirectory() as runtime:  # a session's runtime folder, without a compositor in it
        runs = []
        for names in ({}, {"DISPLAY": no_server}, {"WAYLAND_DISPLAY": no_compositor},
                      {"DISPLAY": no_server, "WAYLAND_DISPLAY": no_compositor}):
            env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
            env.pop("DISPLAY", None)
            env.pop("WAYLAND_DISPLAY", None)
            env.update(names)
            runs.append((names, subprocess.Popen([launcher], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                                 text=True)))
        deadline = time.time() + HANG_DEADLINE
        for names, run in runs:
            try:
                out, err = run.communicate(timeout=max(0, deadline - time.time()))
            except subprocess.TimeoutExpired:
                run.kill()
                run.communicate()
                expect(False, "with %s the program still ran without a window after %d s" % (names, HANG_DEADLINE))
                continue
            expect(run.returncode == 1 and err.startswith("Error: ") and out == "",
                   "with %s: exit %d, stderr %r" % (names, run.returncode, err))


def main():
    launcher, background_png, artefacts = sys.argv[1:4]
    picture = read_png(background_png)
    os.makedirs(artefacts, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp, Xvfb(os.path.join(artefacts, "xvfb.log")) as xvfb:
        # First start: no settings, so only the background and the notice.
        first = os.path.join(tmp, "first")
        os.mkdir(first)
        shutil.copy2(launcher, first)
        copy = os.path.join(first, os.path.basename(launcher))
        run_window(xvfb, first, copy, os.path.join(artefacts, "first-start.log"), background_checks(picture))
        expect(sorted(os.listdir(first)) == [os.path.basename(launcher)],
               "files written by the first start: %s" % os.listdir(first))

        # The notice accepted: the main view with the logo in the header.
        second = os.path.join(tmp, "second")
        os.mkdir(second)
        shutil.copy2(launcher, second)
        settings = os.path.join(second, "glimmerfen.toml")
        with open(settings, "w") as f:
            f.write("language = \"en\"\ndisclaimer_accepted = true\n")
        run_window(xvfb, second, os.path.join(second, os.path.basename(launcher)),
                   os.path.join(artefacts, "accepted-start.log"), logo_checks)
        expect(open(settings).read() == "language = \"en\"\ndisclaimer_accepted = true\n", "settings written at exit")
        expect(not os.path.exists(os.path.join(second, "imgui.ini")), "imgui.ini written")

    no_display_checks(launcher)

    if unmet_expectations():
        print("%d check(s) failed" % len(unmet_expectations()))
        return 1
    print("window checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
