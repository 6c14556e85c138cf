"""Asks the program questions over the accessibility bus, one after another,
as a screen reader does of each event it hears, for as long as a run goes
on, and says how long each answer took: the median and the slowest.
Started by a11y_real_window.py as the run starts; ends once the run's
final box is there (or after SECONDS), printing its figures. Fails only on
what a user would call broken: a question left a second without answer.

    python3 a11y_query_loop.py SECONDS
"""

import statistics
import sys
import time

from a11y_session import Atspi, GLib, program_windows

SECONDS = float(sys.argv[1])


def ask(window):
    """One question that the program answers itself, never a cache: where
    the window lies on the screen."""
    window.get_extents(Atspi.CoordType.SCREEN)


replies = []
seen_dialog = False
end = time.monotonic() + SECONDS
while time.monotonic() < end:
    try:
        windows = list(program_windows())
        titles = [w.get_name() for w in windows]
        if "処理完了" in titles or "処理中断" in titles:
            break
        seen_dialog = seen_dialog or "処理中..." in titles
        for window in windows:
            asked = time.monotonic()
            ask(window)
            replies.append(time.monotonic() - asked)
    except GLib.Error:
        pass  # a window that closed as it was asked
    time.sleep(0.005)

if not replies:
    sys.exit("a11y query loop: no question was answered")
replies_ms = sorted(r * 1000 for r in replies)
print(f"figure: during the run, {len(replies_ms)} questions over the bus answered in "
      f"{statistics.median(replies_ms):.1f} ms (median), {replies_ms[int(len(replies_ms) * 0.95)]:.1f} ms (95th), "
      f"{replies_ms[-1]:.1f} ms (slowest); the progress dialog {'seen' if seen_dialog else 'not seen'}")
if replies_ms[-1] >= 1000:
    sys.exit(f"a11y query loop: a question waited {replies_ms[-1]:.0f} ms for its answer")
