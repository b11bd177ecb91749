#!/usr/bin/env bash
# Redraws the dialog server's images into ../resources/images: builds the
# drawing program in BUILD (default: the checkout's build/), runs it, and
# joins the wait frames into wait_animation.gif with ImageMagick.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
build=${1:-$top/build}
images=$here/../resources/images
cmake --build "$build" --target ktvmain_draw_images
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
"$build/libraries/ktvmain/tools/ktvmain_draw_images" "$frames"
cp "$frames"/[!w]*.png "$images"/
cp "$frames"/warningIcon.png "$images"/
convert -dispose background -delay 8 -loop 0 "$frames"/wait_frame_*.png "$images/wait_animation.gif"
