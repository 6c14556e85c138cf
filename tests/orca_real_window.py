"""The real window as a user of Debian's Orca hears it: Orca, speaking
through speech-dispatcher (to no sound device; Orca's debug log is the
record of what it said), and the program in an X server of their own with
a window manager (evilwm), driven by keys alone. Checks that Orca says each
control as the Tab key reaches it, that it speaks the progress of a run of
photos at least twice while the run goes on, and then the final box.

Run inside a session bus of its own:
    dbus-run-session -- /usr/bin/python3 orca_real_window.py PROGRAM
Orca is started, and ended, by the process this script starts alone
(never with its --replace, which ends every Orca of the user).
"""

import datetime
import json
import os
import re
import subprocess
import sys
import tempfile
import time

from a11y_session import (DEST_GROUP, FOLDER_BUTTON, NAMES_GROUP, PERCENT_MODE, REDUCE_CHECK, RUN_BUTTON,
                          SOURCE_GROUP, choose_folder_by_keyboard, described, ends_with_this_test, focused, key,
                          make_photos, start_program, start_x_server, wait_until, window_titled)

PROGRAM = sys.argv[1]
SPOKEN = re.compile(r"^(\d\d):(\d\d):(\d\d)\.(\d+) - SPEECH OUTPUT: '(.*?)'(\{|$)")
# Orca, its debug log written a line at a time (Orca leaves it to the
# default buffering, and this test reads it as Orca goes).
ORCA = """
import builtins, runpy, sys
log, opened = sys.argv[1], builtins.open
def open_line_buffered(file, mode="r", *rest, **named):
    if file == log and mode == "w":
        return opened(file, mode, buffering=1)
    return opened(file, mode, *rest, **named)
builtins.open = open_line_buffered
sys.argv = ["orca", "--debug-file", log, *sys.argv[2:]]
runpy.run_path("/usr/bin/orca", run_name="__main__")
"""


def set_up_speech(work):
    """speech-dispatcher of this session, its one voice speaking to ALSA's
    null device; Orca's preferences its own, the progress bar spoken every
    second (Orca's default is every ten), and no key echoed: on a loaded
    machine Orca falls seconds behind echoing the folders' paths as they
    are typed, and says the next control only after them."""
    config = os.path.join(work, "config")
    os.makedirs(os.path.join(config, "speech-dispatcher"))
    with open(os.path.join(config, "speech-dispatcher", "speechd.conf"), "w") as conf:
        conf.write('AudioOutputMethod "alsa"\nAudioALSADevice "null"\n'
                   'AddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\n')
    runtime = os.path.join(work, "run")
    os.makedirs(runtime, mode=0o700)
    os.environ["XDG_CONFIG_HOME"] = config
    os.environ["XDG_RUNTIME_DIR"] = runtime
    prefs = os.path.join(work, "orca")
    os.makedirs(prefs)
    settings = {"progressBarUpdateInterval": 1, "speakProgressBarUpdates": True, "enableKeyEcho": False}
    with open(os.path.join(prefs, "user-settings.conf"), "w") as conf:
        json.dump({"general": settings, "profiles": {"default": dict(settings, profile=["Default", "default"])},
                   "pronunciations": {}, "keybindings": {}}, conf)
    return prefs


def spoken(log_path):
    """What Orca said, in order, each with the time of day it said it."""
    said = []
    try:
        with open(log_path, errors="replace") as log:
            for line in log:
                found = SPOKEN.match(line)
                if found:
                    h, m, s, fraction, text, _ = found.groups()
                    said.append((int(h) * 3600 + int(m) * 60 + int(s) + float("0." + fraction), text))
    except FileNotFoundError:
        pass
    return said


def now_of_day():
    now = datetime.datetime.now()
    return now.hour * 3600 + now.minute * 60 + now.second + now.microsecond / 1e6


def hears(log_path, words, since, seconds, what):
    try:
        return wait_until(lambda: next((t for at, t in spoken(log_path) if at >= since and words in t), None),
                          seconds, f"Orca to say {what} ({words!r})")
    except AssertionError as error:
        # Whether the window or the reader fell behind.
        at_focus = focused()
        said = [t for at, t in spoken(log_path) if at >= since][-8:]
        raise AssertionError(f"{error}; the focus on {described(at_focus) if at_focus else None}, "
                             f"Orca said since: {said}") from None


work = tempfile.mkdtemp()
failures = []
x_server = start_x_server()
window_manager = subprocess.Popen(["evilwm", "-fn", "fixed"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  preexec_fn=ends_with_this_test)
orca = program = clipboard = None
orca_log = os.path.join(work, "orca.log")
try:
    prefs = set_up_speech(work)
    photos = make_photos(os.path.join(work, "src"), 160)
    started = now_of_day()
    orca = subprocess.Popen(["/usr/bin/python3", "-c", ORCA, orca_log, "-u", prefs],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=ends_with_this_test)
    hears(orca_log, "Screen reader on", started, 60, "that it started")
    mark = now_of_day()
    program = start_program(PROGRAM, work)
    hears(orca_log, SOURCE_GROUP, mark, 30, "the first field as the window opens")

    # Each control as the Tab key reaches it, the run set up on the way.
    def tab_to(words, what):
        at = now_of_day()
        key("Tab")
        hears(orca_log, words, at, 45, what)

    tab_to(FOLDER_BUTTON, "the source's folder button")
    choose_folder_by_keyboard(os.path.join(work, "src"), "コピー元のフォルダーを選択")
    tab_to(NAMES_GROUP, "the names field")
    # Pasted, as a user with a list at hand does: typed, each key would be
    # echoed, for minutes.
    clipboard = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"], stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=ends_with_this_test)
    clipboard.stdin.write(("\n".join(photos) + "\n").encode())
    clipboard.stdin.close()
    time.sleep(0.5)
    key("ctrl+v")
    tab_to(DEST_GROUP, "the destination's field")
    tab_to(FOLDER_BUTTON, "the destination's folder button")
    dest = os.path.join(work, "dest")
    os.makedirs(dest)
    choose_folder_by_keyboard(dest, "コピー先のフォルダーを選択")
    tab_to(REDUCE_CHECK, "the reduction's check box")
    key("space")
    tab_to(PERCENT_MODE, "the percent mode")
    key("Tab")
    tab_to(RUN_BUTTON, "the run button")

    run_start = now_of_day()
    key("space")
    wait_until(lambda: window_titled("処理完了"), 400, "the final box")
    run_end = now_of_day()
    hears(orca_log, "処理完了", run_start, 30, "the final box")
    during = [(at, text) for at, text in spoken(orca_log) if run_start <= at <= run_end]
    progress = [text for _, text in during if "percent" in text or "処理中 (" in text]
    print(f"orca: during the {run_end - run_start:.1f} s run it said: {[t for _, t in during]}")
    if len(progress) < 2:
        failures.append(f"Orca spoke the progress {len(progress)} times during the run: {progress}")
except AssertionError as error:
    failures.append(str(error))
finally:
    if failures and os.environ.get("ORCA_FAILURE_LOG"):
        subprocess.run(["cp", orca_log, os.environ["ORCA_FAILURE_LOG"]])
    for process in (program, orca, clipboard, window_manager, x_server):
        if process is not None:
            process.kill()
            process.wait()
    subprocess.run(["rm", "-rf", work])

for failure in failures:
    print(f"orca: FAILED: {failure}", file=sys.stderr)
if failures:
    sys.exit(f"orca: {len(failures)} failed")
print("orca: passed")
