#!/usr/bin/env bash
# Builds and runs the consumer program against an installed Tessarin only.
#
#   run-consumer.sh cmake|pkg-config --build BUILD_DIR [--no-wendmark]
#       installs BUILD_DIR into a fresh prefix first (cmake --install) and
#       checks that no installed file names the build or source tree;
#   run-consumer.sh cmake|pkg-config --prefix PREFIX [--no-wendmark]
#       uses an installation that is already there (such as /usr from the
#       Debian packages).
#
# The consumer is configured with that prefix alone (find_package with
# CMAKE_PREFIX_PATH, or pkg-config with PKG_CONFIG_PATH), then run with its
# data, settings and runtime folders in a temporary folder and no proxy.
# With --build it also runs the installed quillet-session and wizard-sample.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_tree=$(cd "$here/../.." && pwd)
mode=${1:-}
shift || true
build="" prefix="" wendmark=1
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --prefix) prefix=$2; shift 2 ;;
    --no-wendmark) wendmark=0; shift ;;
    *) echo "run-consumer: unknown argument $1" >&2; exit 2 ;;
  esac
done
case $mode in cmake|pkg-config) ;; *) echo "usage: run-consumer.sh cmake|pkg-config --build DIR|--prefix DIR" >&2; exit 2 ;; esac
[ -n "$build$prefix" ] || { echo "run-consumer: --build or --prefix is needed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tessarin-consumer.XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "run-consumer: FAILED: $*" >&2; exit 1; }

if [ -n "$build" ]; then
  prefix=$work/prefix
  cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install"; }
  # Nothing installed may name a path in the build machine's trees: their
  # absolute paths, not a relative "../src/..." of the debug information
  # (nor a bare "/src" that happens to lie in binary data).
  tree_pattern() { printf '(^|[^.[:alnum:]_-])%s/' "$(printf '%s' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g')"; }
  if leaks=$(LC_ALL=C grep -r -l -a -E -e "$(tree_pattern "$build")" -e "$(tree_pattern "$source_tree")" "$prefix"); then
    fail "installed files name the build or source tree: $leaks"
  fi
  echo "run-consumer: installed into a fresh prefix, no build path in $(find "$prefix" -type f | wc -l) files"
fi

libraries=(quillet miravane ktvmain)
packages=(Quillet Miravane ktvmain)
if [ "$wendmark" = 1 ]; then libraries+=(wendmark); packages+=(Wendmark); fi

# The consumer's own folders; nothing of the user's or the machine's.
export HOME=$work/home APPDATA=$work/appdata PROGRAMDATA=$work/programdata XDG_CONFIG_HOME=$work/config \
  XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY no_proxy NO_PROXY all_proxy ALL_PROXY
mkdir -p "$HOME" "$APPDATA" "$PROGRAMDATA" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

consumer=$work/consumer/tessarin-consumer
mkdir -p "$work/consumer"
if [ "$mode" = cmake ]; then
  components=$(IFS=';'; echo "${packages[*]}")
  cmake -S "$here" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DTESSARIN_CONSUMER_COMPONENTS="$components" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; fail "the consumer's configure step"; }
  cmake --build "$work/consumer" -j 4 >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log" >&2; fail "the consumer's build"; }
  sed -n 's/^-- Installed headers/run-consumer: installed headers/p' "$work/configure.log"
else
  pcdir=$(dirname "$(find "$prefix" -name quillet.pc -path '*/pkgconfig/*' | head -n 1)")
  [ -d "$pcdir" ] || fail "no quillet.pc below $prefix"
  export PKG_CONFIG_PATH=$pcdir
  for library in "${libraries[@]}"; do
    version=$(pkg-config --modversion "$library") || fail "pkg-config knows no $library"
    [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "$library.pc has the version \"$version\""
  done
  read -r -a flags <<<"$(pkg-config --cflags --libs "${libraries[@]}")" || fail "pkg-config ${libraries[*]}"
  libdir=$(pkg-config --variable=libdir quillet)
  defines=()
  if [ "$wendmark" = 1 ]; then defines+=(-DCONSUMER_WITH_WENDMARK); fi
  # Qt's headers ask for position-independent code.
  g++ -std=c++17 -fPIC "${defines[@]}" -o "$consumer" "$here/consumer.cpp" "${flags[@]}" "-Wl,-rpath,$libdir" \
    >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "the consumer's build with pkg-config"; }
fi
echo "run-consumer: consumer built with $mode against $prefix"

ktvsend=$prefix/bin/ktvsend
"$consumer" "consumer-$$" "$ktvsend" || fail "the consumer's checks"

if [ -n "$build" ] && [ "$mode" = cmake ]; then
  "$prefix/bin/quillet-session" --product-line INSTALLED --release 1 >"$work/session.log" 2>&1 ||
    { cat "$work/session.log" >&2; fail "the installed quillet-session"; }
  echo "run-consumer: the installed quillet-session ran a session"
  if [ "$wendmark" = 1 ]; then
    status=0
    "$prefix/bin/wizard-sample" --start Finish.html --finish-code 7 >"$work/wizard.log" 2>&1 || status=$?
    grep -q "^complete	.*	file://$prefix/share/tessarin/wizard-sample/Webdepot/Finish.html?p=" "$work/wizard.log" &&
      [ "$status" = 7 ] || { cat "$work/wizard.log" >&2; fail "the installed wizard-sample with its installed pages"; }
    echo "run-consumer: the installed wizard-sample ran on its installed pages"
  fi
fi
echo "run-consumer: passed"
