"""What the tests of the real window in an X server of its own share: the
server, the accessibility bus, the program started on two cores, keys
pressed for real, and the program's windows and controls read through the
bus. For Debian's python3, which has the GObject bindings the bus is read
with.
"""

import ctypes
import os
import signal
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

SOURCE_GROUP = "1. コピー元のフォルダーを選択（配下のサブフォルダーも自動検索）"
NAMES_GROUP = "2. コピーしたいファイル名を入力（改行区切り・最大10,000ファイル）"
DEST_GROUP = "3. コピー先のフォルダーを選択"
FOLDER_BUTTON = "フォルダーを選択..."
REDUCE_CHECK = "コピー時にJPEG/JPG画像を縮小する"
PERCENT_MODE = "割合で指定する（％）："
PIXEL_MODE = "長辺の最大ピクセル数を指定する："
RUN_BUTTON = "全階層を検索してコピー（CSVログを出力）"
QUIT_BUTTON = "アプリを終了する"


def pump(seconds=0.0):
    """Lets the bus deliver its events for this long."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.iteration(False):
            pass
        if time.monotonic() >= end:
            return
        time.sleep(0.01)


def wait_until(predicate, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        pump()
        found = predicate()
        if found:
            return found
        time.sleep(0.05)
    raise AssertionError(f"not within {seconds} s: {what}")


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "60", *keys], check=True)
    pump(0.25)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "5", text], check=True)
    pump(0.2)


# --- the session --------------------------------------------------------

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def ends_with_this_test():
    """For a child's preexec_fn: the child is killed as this test's process
    ends, however it ends (a timeout's kill among them), so that no X server,
    program or screen reader of it is left running."""
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def _end(number, _frame):
    raise SystemExit(128 + number)


# Ended by a signal (ctest's timeout, a stopped session), a test still runs
# its finally blocks, which end what it started and remove its files. It is
# told to end as the bus session it runs in (dbus-run-session, which ctest
# kills at its timeout) ends.
for _number in (signal.SIGTERM, signal.SIGHUP):
    signal.signal(_number, _end)
_libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


def start_x_server(size="1280x1024"):
    """An X server of its own; it never resets, which it would do as its last
    client leaves (the program ended between the parts), refusing the next
    program's connection meanwhile."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{size}x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=ends_with_this_test)
    os.close(write_end)
    with os.fdopen(read_end) as display:
        os.environ["DISPLAY"] = ":" + display.readline().strip()
    return server


def turn_on_accessibility():
    """What a screen reader does as it starts: the bus says it is wanted, and
    the reader joins it, which starts the registry programs announce
    themselves to. The program then starts into a session whose bus is up."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))),
                  None, Gio.DBusCallFlags.NONE, 10000, None)
    application()


def applications():
    """The program's processes on the bus: its window's, and its folder
    chooser's, which a process of its own shows."""
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        child = desktop.get_child_at_index(i)
        if child is not None and child.get_name() == "orvanta":
            yield child


def application():
    return next(applications(), None)


def x_window(title):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                           capture_output=True, text=True).stdout.split()
    return found[0] if found else None


def give_focus(title, seconds=30):
    """Xvfb runs no window manager: where one would give the keyboard to a
    window as it is shown, or as the window over it closes, this does."""
    window = wait_until(lambda: x_window(title), seconds, f"the window {title}")
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    # Keys sent before the program has made it its active window are dropped.
    wait_until(lambda: active_window(title), seconds, f"the window {title} active")
    pump(0.3)


def active_window(title):
    return next((w for w in program_windows() if title in (w.get_name() or "")
                 and w.get_state_set().contains(Atspi.StateType.ACTIVE)), None)


def start_program(program_path, work, environment=None):
    log = open(os.path.join(work, "app.log"), "w")
    started = time.monotonic()
    # On two cores, as many as the smallest machine the program suits: it
    # keeps only the cores it may use busy, and on 15 the run of its photos
    # is over in a second, before its progress is heard twice or a cancel
    # can come.
    cores = sorted(os.sched_getaffinity(0))[:2]
    program = subprocess.Popen([program_path], stdout=log, stderr=subprocess.STDOUT, env=environment,
                               preexec_fn=lambda: (os.sched_setaffinity(0, cores), ends_with_this_test()))
    try:
        give_focus("Orvanta", 60)
        wait_until(application, 30, "the program on the accessibility bus")
    except AssertionError:
        tell_how_the_program_stands(program, work)
        raise
    print(f"a11y: the window shown and on the bus {time.monotonic() - started:.2f} s after the start",
          file=sys.stderr)
    pump(0.5)
    return program


def tell_how_the_program_stands(program, work):
    code = program.poll()
    print(f"a11y: the program {'runs' if code is None else f'ended with {code}'}", file=sys.stderr)
    shown = subprocess.run(["xdotool", "search", "--name", "."], capture_output=True, text=True).stdout.split()
    names = [subprocess.run(["xdotool", "getwindowname", w], capture_output=True, text=True).stdout.strip()
             for w in shown]
    print(f"a11y: X windows: {names}", file=sys.stderr)
    with open(os.path.join(work, "app.log"), errors="replace") as log:
        print("a11y: the program said:\n" + log.read(), file=sys.stderr)


# --- reading the tree ---------------------------------------------------


def descendants(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def program_windows():
    for app in applications():
        for i in range(app.get_child_count()):
            window = app.get_child_at_index(i)
            if window is not None:
                yield window


def window_titled(title):
    return next((w for w in program_windows() if w.get_name() == title), None)


def main_window():
    return window_titled("Orvanta（画像縮小機能付き）")


def focused():
    """The control with the keyboard focus, in whichever window has it."""
    for app in applications():
        for node in descendants(app):
            if node.get_state_set().contains(Atspi.StateType.FOCUSED):
                return node
    return None


def described(node):
    return (node.get_role_name(), node.get_name(), node.get_description())


def choose_folder_by_keyboard(path, chooser_title):
    """On a focused folder button: Space opens the chooser, whose path field
    takes the typed folder; Return chooses it and brings the focus back."""
    key("space")
    give_focus(chooser_title)
    type_text(path)
    key("Return")
    wait_until(lambda: x_window(chooser_title) is None, 20, f"the chooser {chooser_title} closed")
    give_focus("Orvanta")


def make_photos(folder, count):
    os.makedirs(folder)
    first = os.path.join(folder, "p001.jpg")
    subprocess.run(["convert", "-size", "5000x3750", "gradient:navy-orange", "-quality", "92", first], check=True)
    for i in range(2, count + 1):
        os.link(first, os.path.join(folder, f"p{i:03d}.jpg"))
    return [f"p{i:03d}.jpg" for i in range(1, count + 1)]
