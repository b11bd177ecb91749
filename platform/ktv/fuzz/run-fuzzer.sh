#!/usr/bin/env bash
# Builds the frame reader's fuzzer with clang in its own build folder and
# runs it for SECONDS (default 300) on a corpus seeded with valid frames.
#     platform/ktv/fuzz/run-fuzzer.sh [SECONDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/../../.." && pwd)
seconds=${1:-300}
build=${FUZZ_BUILD_DIR:-$top/build-fuzz}
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DTESSARIN_FUZZ=ON -DTESSARIN_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target ktv_frame_fuzzer
corpus=$build/frame-corpus
mkdir -p "$corpus"
# Seeds: frames that ktvsend would send (piece-size byte first).
/usr/bin/python3 - "$corpus" <<'PY'
import struct, sys, os
def text(s):
    b = s.encode()
    return struct.pack("<I", len(b)) + b
def frame(name, attrs):
    body = text(name) + struct.pack("<I", len(attrs))
    for k, (t, v) in attrs.items():
        body += text(k) + bytes([t, 0])
        if t == 1: body += text(v)
        elif t == 2: body += struct.pack("<q", v)
        else: body += struct.pack("<I", len(v)) + b"".join(text(x) for x in v)
    return struct.pack("<IHHIi", 16 + len(body), 1, 1, 7, 0) + body
seeds = [frame("ktv.MessageBox", {"title": (1, "Saved"), "icon": (2, 3)}),
         frame("vorq.ErrorDialog", {"list": (3, ["a", "b"]), "caption": (1, "")}),
         frame("x.y", {})]
for i, s in enumerate(seeds):
    open(os.path.join(sys.argv[1], "seed%d" % i), "wb").write(bytes([i * 7]) + s + s)
PY
"$build/platform/ktv/fuzz/ktv_frame_fuzzer" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$corpus"
