#!/bin/bash
# The cost of `extract --summary --frame-quality` (the star catalogue of each picture as loaded)
# against the same extract with the plain summary, on one picture: runs interleaved, medians of
# the wall times, the ratio. Run by hand:
#   bench/extract_frame_quality_bench.sh build/cli/nocturo-cli PICTURE.jpg [ROUNDS]
# (a 24 MP night sky: build/bench/extract_bench writes one under /tmp/nocturo-bench).
set -eu
cli=$1
picture=$2
rounds=${3:-7}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen
ms() { local t0 t1; t0=$(date +%s%N); "$@" >/dev/null; t1=$(date +%s%N); echo $(((t1 - t0) / 1000000)); }
plain=() quality=()
for _ in $(seq "$rounds"); do
    plain+=("$(ms "$cli" extract -j 1 --no-strip -o "$tmp/out.jpg" --summary "$tmp/s.csv" "$picture")")
    quality+=("$(ms "$cli" extract -j 1 --no-strip -o "$tmp/out.jpg" --summary "$tmp/s.csv" --frame-quality "$picture")")
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
p=$(median "${plain[@]}")
q=$(median "${quality[@]}")
echo "extract --summary: median ${p} ms; with --frame-quality: median ${q} ms; ratio $(awk "BEGIN { printf \"%.2f\", $q / $p }")" \
    "(+$((q - p)) ms, ${rounds} rounds interleaved)"
