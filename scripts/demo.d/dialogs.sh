#!/usr/bin/env bash
# The dialog server's part of the main job: ktvhost serves a private pipe on
# a display of its own (Xvfb, else offscreen), ktvsend asks it for two message
# boxes, their buttons are pressed from the keyboard as a user would, and the
# answers are shown.
# Expects top, build and work in the environment; stops what it started.
set -euo pipefail
: "${top:?}" "${build:?}" "${work:?}"
demo_dir="$work/dialogs"
mkdir -p -m 700 "$demo_dir/run"
export XDG_RUNTIME_DIR="$demo_dir/run" KTV_LOG_FILE="$demo_dir/ktvmain.log"
xvfb_pid="" host_pid="" send_pid=""
stop() {
  for pid in "$send_pid" "$host_pid" "$xvfb_pid"; do
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  done
}
trap stop EXIT

echo "== dialog server"
if command -v Xvfb >/dev/null 2>&1; then
  # Xvfb picks a free display and writes its number to the pipe.
  exec {display_fd}<> <(:)
  Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  n=""
  read -r -t 10 n <&"$display_fd" || true
  exec {display_fd}>&-
  [ -n "$n" ] || { echo "demo: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$n"
  unset QT_QPA_PLATFORM
  echo "  display $DISPLAY (Xvfb)"
else
  export QT_QPA_PLATFORM=offscreen
  echo "  offscreen"
fi

"$build/bin/ktvhost" demo >"$demo_dir/host.out" 2>&1 &
host_pid=$!
for _ in $(seq 100); do
  "$build/bin/ktvsend" --timeout 1 demo ktv.Ping >/dev/null 2>&1 && break
  sleep 0.1
done
echo "  ktvhost pid $host_pid serves $XDG_RUNTIME_DIR/ktvpipe/pipe-demo"

# Asks for a message box (or the dialog named by $request) and answers it as a
# user would: the keys go to the window titled CAPTION once it shows
# (xdotool), then the answer is printed.
ask() {
  local caption=$1 keys=$2 request=${request:-ktv.MessageBox}
  shift 2
  echo "  \$ ktvsend demo $request $*"
  "$build/bin/ktvsend" --timeout 20 demo "$request" "caption=$caption" "$@" >"$demo_dir/answer" 2>&1 &
  send_pid=$!
  if [ -n "$xvfb_pid" ] && command -v xdotool >/dev/null 2>&1; then
    for _ in $(seq 50); do
      kill -0 "$send_pid" 2>/dev/null || break
      window=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -1 || true)
      if [ -n "$window" ]; then
        sleep 0.3
        echo "    (keys: $keys)"
        # shellcheck disable=SC2086
        xdotool windowfocus --sync "$window" key $keys 2>/dev/null || true
        break
      fi
      sleep 0.1
    done
  fi
  local status=0
  wait "$send_pid" || status=$?
  send_pid=""
  sed 's/^/    /' "$demo_dir/answer"
  echo "    ktvsend exit code $status"
}
ask "Demo" "space" "title=Your files are saved."
ask "Unsaved changes" "Tab space" "title=Save the changes to Report.txt before closing?" \
  button_0=Save button_0_result=selectionYes "button_1=Don't Save" button_1_result=selectionNo \
  button_2=Cancel button_2_result=selectionClose icon:=4
request=vorq.ChoiceDialog ask "Acme Writer trial" "space" selector=ChoiceDialogBase \
  "title=Your trial of Acme Writer ends in 5 days." "button1_title=Buy now" button1_result=selectionYes \
  "button1_description=Keep your documents and settings." "button2_title=Continue the trial" button2_result=selectionNo
# The privacy statement: space checks the agree box, which hands the focus to
# "I Agree"; the second space presses it (answer 3).
request=vorq.PrivacyPolicyDialog ask "Acme Writer" "space space" "license_name=Acme Writer" locale=en_US

kill "$host_pid"
wait "$host_pid" || true
host_pid=""
echo "  ktvhost stopped; log: $(grep -c '' "$KTV_LOG_FILE") lines in the dialog server's log"
