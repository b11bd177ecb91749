#!/usr/bin/env bash
# The dialog server's part of the main job: ktvhost serves a private pipe on
# a display of its own (Xvfb, else offscreen), ktvsend asks it for a message
# box, the box's button is pressed as a user would, and the answer is shown.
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
  n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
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

echo "  \$ ktvsend demo ktv.MessageBox title=\"Your files are saved.\" caption=\"Demo\""
"$build/bin/ktvsend" --timeout 20 demo ktv.MessageBox "title=Your files are saved." caption=Demo \
  >"$demo_dir/answer" 2>&1 &
send_pid=$!
# When a window opens, press its focused button with the space bar.
if [ -n "$xvfb_pid" ] && command -v xdotool >/dev/null 2>&1; then
  for _ in $(seq 50); do
    kill -0 "$send_pid" 2>/dev/null || break
    window=$(xdotool search --onlyvisible --name '^Demo$' 2>/dev/null | head -1 || true)
    if [ -n "$window" ]; then
      sleep 0.3
      xdotool windowfocus --sync "$window" key space 2>/dev/null || true
      break
    fi
    sleep 0.1
  done
fi
status=0
wait "$send_pid" || status=$?
send_pid=""
sed 's/^/  /' "$demo_dir/answer"
echo "  ktvsend exit code $status"

kill "$host_pid"
wait "$host_pid" || true
host_pid=""
echo "  ktvhost stopped; log: $(grep -c '' "$KTV_LOG_FILE") lines in the dialog server's log"
