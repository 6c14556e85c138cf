"""The real window as a screen reader and a keyboard user meet it: the
program in its own X server with the accessibility bus (AT-SPI) on, every
control read through the bus, every move made with real key presses.

Checks: each control's role, name and description; Tab walks every control
in the window's order and Shift+Tab walks back, with no tab landing in the
names; a run set up, started and its final box dismissed from the keyboard
alone; a run cancelled by the keyboard; the progress dialog's changes heard
on the bus, at most a few a second.

Run inside a session bus of its own:
    dbus-run-session -- /usr/bin/python3 a11y_real_window.py PROGRAM
(Debian's python3, which has the GObject bindings the bus is read with.)
"""

import os
import subprocess
import sys
import tempfile
import time

from a11y_session import (DEST_GROUP, FOLDER_BUTTON, NAMES_GROUP, PERCENT_MODE, PIXEL_MODE, QUIT_BUTTON,  # noqa: E402
                          REDUCE_CHECK, RUN_BUTTON, SOURCE_GROUP, Atspi, GLib, choose_folder_by_keyboard,
                          described, descendants, ends_with_this_test, focused, give_focus, key, main_window,
                          make_photos, pump, start_program, start_x_server, turn_on_accessibility, type_text,
                          wait_until, window_titled)

PROGRAM = sys.argv[1]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print(f"a11y: FAILED: {what}", file=sys.stderr)
    return condition


def text_of(node):
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))


def names_field():
    return next(n for n in descendants(main_window()) if n.get_role_name() == "text" and n.get_name() == NAMES_GROUP)


def focus_on(expected, what):
    wait_until(lambda: (f := focused()) is not None and described(f)[:2] == expected, 10,
               f"{what}: focus on {expected}, it is on {described(focused()) if focused() else None}")


# --- the checks ---------------------------------------------------------


# In the window's order: what each focusable control is called and what it
# says of itself. The entries take their choice's text and their unit.
CONTROLS = [
    ("text", SOURCE_GROUP, ""),
    ("push button", FOLDER_BUTTON, SOURCE_GROUP),
    ("text", NAMES_GROUP, ""),
    ("text", DEST_GROUP, ""),
    ("push button", FOLDER_BUTTON, DEST_GROUP),
    ("check box", REDUCE_CHECK, ""),
    ("radio button", PERCENT_MODE, ""),
    ("text", PERCENT_MODE, "％ に縮小"),
    ("radio button", PIXEL_MODE, ""),
    ("text", PIXEL_MODE, "px（アスペクト比維持）"),
    ("push button", RUN_BUTTON, ""),
    ("push button", QUIT_BUTTON, ""),
]


def every_control_is_named():
    seen = [described(n) for n in descendants(main_window())
            if n.get_state_set().contains(Atspi.StateType.FOCUSABLE)]
    check(seen == CONTROLS, f"the controls read as {seen}")
    for role, name, _ in seen:
        check(name != "", f"a {role} has no name")


def walk(keys, count):
    order = []
    for _ in range(count):
        key(keys)
        now = focused()
        order.append(described(now)[:2] if now else None)
    return order


def tab_reaches_every_control_and_back():
    """With the reduction on, all twelve controls but the mode not chosen
    (arrows move between the two) take the focus in turn."""
    reachable = [c[:2] for c in CONTROLS if c[1] != PIXEL_MODE]
    # The focus starts on the first control; the reduction goes on by Space.
    focus_on(reachable[0], "at the start")
    key("ctrl+a")  # a read-only field: selects, changes nothing
    forward = walk("Tab", 5)
    check(forward == reachable[1:6], f"Tab went {forward}")
    key("space")
    check(main_window() is not None and any(
        n.get_name() == REDUCE_CHECK and n.get_state_set().contains(Atspi.StateType.CHECKED)
        for n in descendants(main_window())), "Space did not tick the reduction")
    forward = walk("Tab", len(reachable) - 6)
    check(forward == reachable[6:], f"Tab went on {forward}")
    back = walk("shift+Tab", len(reachable) - 1)
    check(back == list(reversed(reachable[:-1])), f"Shift+Tab went {back}")
    # Arrows choose the other mode, and its entry comes into the order.
    for _ in range(6):
        key("Tab")
    focus_on(("radio button", PERCENT_MODE), "Tab to the modes")
    key("Down")
    focus_on(("radio button", PIXEL_MODE), "Down to the pixel mode")
    key("Tab")
    focus_on(("text", PIXEL_MODE), "Tab to the pixel entry")
    key("shift+Tab", "Up")
    focus_on(("radio button", PERCENT_MODE), "Up back to the percent mode")


def back_to_the_names():
    for _ in range(len(CONTROLS)):
        if described(focused())[:2] == ("text", NAMES_GROUP):
            return
        key("shift+Tab")
    focus_on(("text", NAMES_GROUP), "Shift+Tab back to the names")


def tab_leaves_the_names():
    """Tab and Shift+Tab move on from the names; no key types a tab."""
    for leave, reached in (("Tab", ("text", DEST_GROUP)), ("shift+Tab", ("push button", FOLDER_BUTTON))):
        back_to_the_names()
        key("End")
        type_text("a.jpg")
        key("ctrl+Tab", leave)
        now = focused()
        check(described(now)[:2] == reached, f"{leave} from the names went to {described(now)}")
    check(text_of(names_field()) == "a.jpga.jpg", f"the names hold {text_of(names_field())!r}")
    back_to_the_names()
    key("ctrl+a", "BackSpace")


class Recorder:
    """Every change event the bus carries, with when it came: its kind, what
    it carries (a new name, a value, a window's title) and, for the focus,
    whose it is. Nothing else is asked of the program as the events come,
    which would hold the listener until the program answers, between names."""

    def __init__(self):
        self.events = []
        self.listener = Atspi.EventListener.new(self.on_event)
        for kind in ("object:property-change:accessible-name", "object:property-change:accessible-value",
                     "object:state-changed:focused", "window:activate"):
            self.listener.register(kind)

    def on_event(self, event):
        whose = None
        if event.type == "object:state-changed:focused":
            try:
                whose = event.source.get_name()
            except GLib.Error:
                pass
        carried = event.any_data if isinstance(event.any_data, (str, int, float)) else None
        self.events.append((time.monotonic(), event.type, carried, whose, event.detail1, event.source))

    def focus_came_to(self, name):
        return any(e[1] == "object:state-changed:focused" and e[3] == name and e[4] == 1 for e in self.events)


def a_run_from_the_keyboard_alone(photos, recorder):
    dest = os.path.join(work, "dest")
    os.makedirs(dest)
    focus_on(("text", SOURCE_GROUP), "a fresh window")
    key("Tab")
    choose_folder_by_keyboard(os.path.join(work, "src"), "コピー元のフォルダーを選択")
    focus_on(("push button", FOLDER_BUTTON), "back from the source chooser")
    key("Tab")
    for name in photos:
        type_text(name)
        key("Return")
    key("Tab", "Tab")
    choose_folder_by_keyboard(dest, "コピー先のフォルダーを選択")
    key("Tab", "space")  # the reduction on, at 50 %
    for _ in range(3):
        key("Tab")
    focus_on(("push button", RUN_BUTTON), "Tab to the run button")
    start = time.monotonic()
    # A screen reader's questions during the run, from a process of their own.
    questions = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                               "a11y_query_loop.py"), "400"],
                                 preexec_fn=ends_with_this_test)
    key("space")
    # 160 photos of 19 megapixels: seconds as built, minutes with the sanitizers on a loaded machine.
    done = wait_until(lambda: window_titled("処理完了"), 400, "the final box")
    ran = time.monotonic() - start
    check(questions.wait(timeout=60) == 0, "questions over the bus went unanswered during the run")
    give_focus("処理完了")
    box_texts = [n.get_name() for n in descendants(done) if n.get_role_name() == "label"]
    count = len(photos)
    check(any(t.startswith(f"コピー完了: {count} / {count} 件") for t in box_texts), f"the final box reads {box_texts}")
    check(done.get_role_name() in ("alert", "dialog"), f"the final box is a {done.get_role_name()}")
    key("Return")
    wait_until(lambda: window_titled("処理完了") is None, 20, "the final box dismissed by Return")
    give_focus("Orvanta")
    copied = sorted(os.listdir(dest))
    check([n for n in copied if n.endswith(".jpg")] == photos, f"copied {copied}")
    check(any(n.startswith("copy_report_") for n in copied), "no report")
    return ran


def busiest_second(events):
    return max((sum(1 for e in events[i:] if e[0] - first[0] < 1.0) for i, first in enumerate(events)), default=0)


def the_run_is_heard_at_a_pace(recorder, ran):
    """While the progress dialog is open (the main window takes nothing
    then), each of its changing controls is heard at most twice a second:
    three times within a second, as the listener's own turns fall."""
    opened = next((i for i, e in enumerate(recorder.events) if e[1] == "window:activate" and e[2] == "処理中..."), None)
    closed = next((i for i, e in enumerate(recorder.events) if e[1] == "window:activate" and e[2] == "処理完了"), None)
    if not check(opened is not None, "the progress dialog was not announced") or not check(
            closed is not None, "the final box was not announced"):
        return
    changes = [e for e in recorder.events[opened:closed] if e[1].startswith("object:property-change:")]
    by_control = {}
    for change in changes:
        by_control.setdefault((change[5], change[1]), []).append(change)
    heard = sorted(((len(events), busiest_second(events)) for events in by_control.values()), reverse=True)
    print(f"figure: in a {ran:.1f} s run, the dialog's controls heard (times, at most in a second): {heard}")
    check(sum(1 for _, kind in by_control if kind.endswith("accessible-value")) == 1, "the bar was not heard once")
    check(heard and heard[0][0] >= 4, f"the run's line and bar were not heard as it went: {heard}")
    check(all(busiest <= 3 for _, busiest in heard), f"a control heard more than 3 times in a second: {heard}")


def a_cancel_by_the_keyboard(recorder):
    dest = os.path.join(work, "dest")
    for name in os.listdir(dest):
        os.unlink(os.path.join(dest, name))
    focus_on(("push button", RUN_BUTTON), "the run button, as the last run left it")
    key("space")
    give_focus("処理中...")
    # The program answers the bus between names: the focus is read from its events.
    wait_until(lambda: recorder.focus_came_to("処理を中断する"), 20, "the focus on the cancel button")
    key("space")
    wait_until(lambda: window_titled("処理中断"), 120, "the cancelled run's box")
    give_focus("処理中断")
    key("Return")
    wait_until(lambda: window_titled("処理中断") is None, 20, "the cancel box dismissed by Return")
    reports = [n for n in os.listdir(dest) if n.startswith("copy_report_")]
    check(len(reports) == 1, f"reports after the cancel: {reports}")
    if reports:
        with open(os.path.join(dest, reports[0]), encoding="utf-8-sig") as report:
            check("中断" in report.read(), "the report has no cancelled rows")


work = tempfile.mkdtemp()
x_server = start_x_server()
program = None
try:
    turn_on_accessibility()
    # Enough for a run of seconds on two cores as fast as this machine's.
    photos = make_photos(os.path.join(work, "src"), 160)
    program = start_program(PROGRAM, work)
    every_control_is_named()
    tab_reaches_every_control_and_back()
    tab_leaves_the_names()
    program.kill()
    program.wait()

    program = start_program(PROGRAM, work)
    recorder = Recorder()
    ran = a_run_from_the_keyboard_alone(photos, recorder)
    the_run_is_heard_at_a_pace(recorder, ran)
    a_cancel_by_the_keyboard(recorder)
except AssertionError as error:
    check(False, str(error))
finally:
    if failures and os.environ.get("A11Y_FAILURE_SHOT"):
        subprocess.run(["import", "-window", "root", os.environ["A11Y_FAILURE_SHOT"]])
    if program is not None:
        program.kill()
    x_server.kill()
    subprocess.run(["rm", "-rf", work])

if failures:
    sys.exit(f"a11y: {len(failures)} failed")
print("a11y: passed")
