# Shared by the end-to-end test and the screenshot script: the program in
# its own Xvfb server, and the moves a user makes in its window.
# Source it, then call start_session PROGRAM LOG; stop_session ends both.

# Positions inside the 670 x 730 window as the program lays it out.
SRC_BUTTON=(588 43)
SRC_ENTRY=(300 43)
NAMES_FIELD=(313 261)
DEST_BUTTON=(588 505)
RESIZE_CHECK=(29 573)
RUN_BUTTON=(204 695)
QUIT_BUTTON=(538 695)

# An X server of its own, for DISPLAY; LOG names the file it reports to.
# SCREEN_SIZE, when set, is its size (1280x1024 otherwise). It never
# resets, which it would do as its last client leaves, refusing the next
# program's connection meanwhile.
start_x_server() {
  local log=$1
  Xvfb ":$((90 + RANDOM % 400))" -screen 0 "${SCREEN_SIZE:-1280x1024}x24" -nolisten tcp -noreset -displayfd 3 \
    3>"$log.display" >/dev/null 2>&1 &
  x_pid=$!
  for _ in $(seq 50); do [[ -s $log.display ]] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$log.display")"
}

start_session() {
  local program=$1 log=$2
  start_x_server "$log"
  "$program" >"$log" 2>&1 &
  app_pid=$!
  window=$(window_named 'Orvanta') || exit 1
  xdotool windowfocus --sync "$window"
  sleep 0.5
}

stop_session() {
  [[ -n ${app_pid:-} ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n ${x_pid:-} ]] && kill "$x_pid" 2>/dev/null || true
}

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.4; }

# Says what failed and which windows were shown then, and ends the script.
session_failed() {
  echo "session: $*" >&2
  local shown
  shown=$(xdotool search --onlyvisible --name . 2>/dev/null | while read -r id; do xdotool getwindowname "$id"; done)
  echo "session: windows shown: ${shown//$'\n'/ | }" >&2
  exit 1
}

# The window titled so, once it is shown: its id. Fails after a minute.
# Searched for again and again: a search that meets a window going away
# (Wine makes and drops windows as a program starts) ends on X's
# "BadWindow", which says nothing of the window sought.
window_named() {
  local found
  for _ in $(seq 600); do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [[ -n $found ]] && break
    sleep 0.1
  done
  [[ -n $found ]] || session_failed "no window titled $1 within a minute"
  echo "$found"
}

# gone_within TITLE SECONDS: whether no window titled so is shown by then.
gone_within() {
  for _ in $(seq $(($2 * 10))); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

# Until no window titled so is shown; fails after a minute.
wait_gone() {
  gone_within "$1" 60 || session_failed "the window titled $1 is still there after a minute"
}

# With no window manager, keyboard focus goes where it is put.
focus() {
  local id
  id=$(window_named "$1") || exit 1
  xdotool windowfocus --sync "$id"
  sleep 0.3
}

# The run button, clicked again while no window of the run (its progress
# dialog, its final box) has come: on a loaded machine a click may come
# before the window takes input, and is lost.
start_run() {
  for _ in 1 2 3; do
    click "${RUN_BUTTON[@]}"
    for _ in $(seq 100); do
      xdotool search --onlyvisible --name "$1|処理中" >/dev/null 2>&1 && return 0
      sleep 0.1
    done
  done
  session_failed "the run button started no run"
}

# Return on the window titled so until it is gone, since a key sent before
# Qt has made it the focus window is dropped.
dismiss() {
  for _ in 1 2 3 4 5; do
    focus "$1"
    xdotool key Return
    gone_within "$1" 5 && return 0
  done
  session_failed "Return did not dismiss the window titled $1"
}

# The text of the focused field, as copying it all gives it. Bounded: a
# clipboard whose owner does not answer would hold xclip for good.
field_text() {
  xdotool key ctrl+a ctrl+c
  sleep 0.3
  timeout 5 xclip -o -selection clipboard 2>/dev/null || true
}

# type_path CHOOSER_TITLE PATH: in the chooser shown with its path field
# focused, the path typed and Return choose it, and it closes. Keys that
# come before Qt has made the chooser its focus window, which a loaded
# machine delays, go to the blocked main window and are dropped: an empty
# or partial path field would choose another place. So the field is read
# back, and the path typed again over it until it holds it.
type_path() {
  focus "$1"
  local typed
  for _ in 1 2 3 4 5; do
    xdotool key ctrl+a
    xdotool type --delay 2 "$2"
    typed=$(field_text)
    [[ $typed == "$2" ]] && break
    echo "session: the chooser titled $1 held '$typed'; typing the path again" >&2
    sleep 0.5
  done
  [[ $typed == "$2" ]] || session_failed "the chooser titled $1 holds '$typed', not $2"
  xdotool key Return
  wait_gone "$1"
  xdotool windowfocus --sync "$window"
}

# choose_folder X Y CHOOSER_TITLE PATH: the folder chooser opened by the
# button there, and the path chosen in it.
choose_folder() {
  click "$1" "$2"
  type_path "$3" "$4"
}

# The window says the share does not answer, counting the seconds; Escape
# there ends the wait.
waits_counting() {
  local waiting='共有フォルダーの応答を待っています' box first later
  box=$(window_named "$waiting") || exit 1
  first=$(xdotool getwindowname "$box" | tr -cd '0-9')
  sleep 2.5
  later=$(xdotool getwindowname "$box" | tr -cd '0-9')
  (( later > first )) || session_failed "the window's count stood at $first s, then $later s"
  for _ in 1 2 3 4 5; do
    xdotool windowfocus --sync "$box" 2>/dev/null || true
    xdotool key Escape
    gone_within "$waiting" 5 && break
  done
  wait_gone "$waiting"
}
