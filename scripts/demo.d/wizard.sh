#!/usr/bin/env bash
# The wizard toolkit's part of the main job: the sample wizard runs on a
# display of its own (Xvfb) and is clicked through as a user would: Welcome,
# Details (which the sample fills in itself), Finish. Without Xvfb it runs
# offscreen from its last page. Shows the lines the sample printed.
# Expects top, build and work in the environment; stops what it started.
set -euo pipefail
: "${top:?}" "${build:?}" "${work:?}"
demo_dir="$work/wizard"
mkdir -p "$demo_dir"
export PROGRAMDATA="$demo_dir/programdata" TMPDIR="$demo_dir"
mkdir -p "$PROGRAMDATA/Tessarin/Vorq"
xvfb_pid="" wizard_pid=""
stop() {
  for pid in "$wizard_pid" "$xvfb_pid"; do
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  done
}
trap stop EXIT

echo "== wizard toolkit"
sample="$build/bin/wizard-sample"
out="$demo_dir/wizard.out"
if command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1; then
  exec {fd}>"$demo_dir/display"
  Xvfb -displayfd "$fd" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  exec {fd}>&-
  for _ in $(seq 50); do [ -s "$demo_dir/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$demo_dir/display")"
  unset QT_QPA_PLATFORM
  echo "  display $DISPLAY (Xvfb)"
  echo "  \$ wizard-sample"
  "$sample" >"$out" 2>/dev/null &
  wizard_pid=$!
  # Waits for a page object's completed document, then presses Next.
  next_after() {
    for _ in $(seq 100); do grep -q "^complete	$1" "$out" && break; sleep 0.1; done
    sleep 0.5
    local window
    window=$(xdotool search --name 'Tessarin Setup Assistant' 2>/dev/null | head -1 || true)
    [ -n "$window" ] || return 0
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove --window "$window" $((WIDTH - 84)) $((HEIGHT - 28)) click 1
  }
  next_after WelcomePage
  next_after DetailsPage
  status=0
  wait "$wizard_pid" || status=$?
  wizard_pid=""
else
  export QT_QPA_PLATFORM=offscreen
  echo "  offscreen (no Xvfb): the run starts on its last page"
  echo "  \$ wizard-sample --start Finish.html"
  status=0
  "$sample" --start Finish.html >"$out" 2>/dev/null || status=$?
fi
sed 's/^/  /' "$out"
echo "  wizard-sample exit code $status"
