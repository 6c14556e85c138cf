"""The real window opening on the screens of laptops and desktops at the
text sizes people set: in an X server of 1366 x 768 and of 1920 x 1080 with
a window manager (evilwm), the program started with QT_FONT_DPI 96, 120,
144 and 192 (which Qt takes for scales of 100 to 200 %); the window, as
the X server has it, and every button in it, read through the
accessibility bus, lie whole on the screen. 1366 x 768 at 200 % leaves 384
pixels of Qt's, less than the window can show all its controls in.

Run inside a session bus of its own:
    dbus-run-session -- /usr/bin/python3 window_fit_real.py PROGRAM
"""

import os
import subprocess
import sys
import tempfile

from a11y_session import (Atspi, RUN_BUTTON, QUIT_BUTTON, descendants, ends_with_this_test, main_window, start_program,
                          start_x_server, turn_on_accessibility, wait_until)

PROGRAM = sys.argv[1]
failures = []

CASES = {"1366x768": (96, 120, 144), "1920x1080": (96, 120, 144, 192)}


def x_geometry(title):
    """The largest X window of that title: where it lies, in the server's pixels."""
    found = subprocess.run(["xdotool", "search", "--name", title], capture_output=True, text=True).stdout.split()
    best = None
    for window in found:
        shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
                               text=True).stdout
        values = dict(line.split("=", 1) for line in shell.split())
        box = tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        if best is None or box[2] * box[3] > best[2] * best[3]:
            best = box
    return best


for size, dpis in CASES.items():
    width, height = (int(n) for n in size.split("x"))
    x_server = start_x_server(size)
    window_manager = subprocess.Popen(["evilwm", "-fn", "fixed"], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, preexec_fn=ends_with_this_test)
    turn_on_accessibility()
    for dpi in dpis:
        work = tempfile.mkdtemp()
        program = start_program(PROGRAM, work, dict(os.environ, QT_FONT_DPI=str(dpi)))
        try:
            window = wait_until(main_window, 30, "the window on the bus")
            # The window manager frames the window once it is shown; it may move it.
            wait_until(lambda: all(n.get_name() for n in descendants(window)
                                   if n.get_role_name() == "push button"), 10, "the buttons on the bus")
            # The bus speaks in Qt's pixels, the server in its own.
            logical = window.get_extents(Atspi.CoordType.SCREEN)
            x, y, w, h = wait_until(lambda: x_geometry("Orvanta"), 10, "the window in the X server")
            scale = w / logical.width
            placed = {"window": (x, y, w, h)}
            for node in descendants(window):
                if node.get_role_name() == "push button":
                    box = node.get_extents(Atspi.CoordType.SCREEN)
                    placed[node.get_name()] = (x + (box.x - logical.x) * scale, y + (box.y - logical.y) * scale,
                                               box.width * scale, box.height * scale)
            for what in ("window", RUN_BUTTON, QUIT_BUTTON):
                if what not in placed:
                    failures.append(f"{size} at {dpi} dpi: no {what}")
            for what, (bx, by, bw, bh) in placed.items():
                if bx < 0 or by < 0 or bx + bw > width or by + bh > height or bw <= 0 or bh <= 0:
                    failures.append(f"{size} at {dpi} dpi: {what} at {bx:.0f},{by:.0f} {bw:.0f}x{bh:.0f}")
            print(f"window fit: {size} at {dpi} dpi: the window {w} x {h} at {x},{y}")
        except AssertionError as error:
            failures.append(f"{size} at {dpi} dpi: {error}")
        finally:
            program.kill()
            program.wait()
            subprocess.run(["rm", "-rf", work])
    window_manager.kill()
    x_server.kill()
    window_manager.wait()
    x_server.wait()

for failure in failures:
    print(f"window fit: FAILED: {failure}", file=sys.stderr)
if failures:
    sys.exit(f"window fit: {len(failures)} failed")
print("window fit: passed")
