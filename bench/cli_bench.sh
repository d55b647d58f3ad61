#!/usr/bin/env bash
# The command line on one 24 MP night sky with EXIF, whole process, against what any tool pays for
# the same file: `djpeg | cjpeg -quality 80`. Runs `nocturo-cli extract -o out.jpg` (EXIF kept) and
# `-o out.png` beside the pipeline, interleaved, and prints the median wall time of each, its ratio
# to the pipeline and its peak resident memory (from /usr/bin/time -v). Run by hand, not by ctest.
#
#   bench/cli_bench.sh [BUILD_DIR]          BUILD_DIR defaults to build/
#   RUNS=9 bench/cli_bench.sh               runs of each (default 7, at least 5)
#   OTHER_CLI=/path/nocturo-cli bench/cli_bench.sh   also times another build (say the one before
#                                           a change) in the same rounds, as "other"
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${RUNS:-7}"
[ "$runs" -ge 5 ] || runs=5
cli="$build/cli/nocturo-cli"
for tool in "$cli" "$build/bench/load_bench"; do
  [ -x "$tool" ] || { echo "missing $tool: build nocturo-cli and load_bench first" >&2; exit 1; }
done
for tool in djpeg cjpeg exiftool /usr/bin/time; do
  command -v "$tool" >/dev/null || {
    echo "missing $tool: apt-get install libjpeg-turbo-progs libimage-exiftool-perl time" >&2
    exit 1
  }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The benchmarks' 6000 x 4000 sky (rendered once by the bench helper, then cached), with the EXIF
# block of a camera fixture.
"$build/bench/load_bench" --benchmark_filter='BM_BareDecode$' --benchmark_min_time=0.01 >/dev/null
plain=/tmp/nocturo-bench/nightsky-v1-6000x4000-q90-s1.jpg
sky="$work/sky.jpg"
exiftool -q -q -TagsFromFile "$root/tests/fixtures/exif/Canon_40D.jpg" -exif:all -o "$sky" "$plain"
[ -n "$(exiftool -q -q -s3 -Model "$sky")" ] || { echo "the sky got no EXIF" >&2; exit 1; }

# One timed run: appends "seconds peak_KiB" to the named list.
timed() {
  local list="$1"
  shift
  local start end
  start=$(date +%s%N)
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" || {
    cat "$work/stderr.txt" >&2
    exit 1
  }
  end=$(date +%s%N)
  local rss
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  echo "$(((end - start) / 1000)) $rss" >>"$work/$list"
}

kinds=(pipeline jpeg png)
[ -n "${OTHER_CLI:-}" ] && kinds+=(other-jpeg other-png)
run_kind() {
  case "$1" in
    pipeline) timed pipeline sh -c "djpeg '$sky' | cjpeg -quality 80 >'$work/ref.jpg'" ;;
    jpeg) timed jpeg "$cli" extract --quiet -o "$work/out.jpg" "$sky" ;;
    png) timed png "$cli" extract --quiet -o "$work/out.png" "$sky" ;;
    other-jpeg) timed other-jpeg "$OTHER_CLI" extract --quiet -o "$work/other.jpg" "$sky" ;;
    other-png) timed other-png "$OTHER_CLI" extract --quiet -o "$work/other.png" "$sky" ;;
  esac
}

# A warm-up round (file cache, libraries), then the rounds, each starting with another kind.
for kind in "${kinds[@]}"; do run_kind "$kind"; done
for kind in "${kinds[@]}"; do rm -f "$work/$kind"; done
for ((r = 0; r < runs; r++)); do
  n=${#kinds[@]}
  for ((i = 0; i < n; i++)); do run_kind "${kinds[$(((r + i) % n))]}"; done
done
[ -n "$(exiftool -q -q -s3 -Model "$work/out.jpg")" ] || { echo "out.jpg lost the EXIF" >&2; exit 1; }

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
base=$(cut -d' ' -f1 "$work/pipeline" | median)
echo "24 MP sky with EXIF, $runs runs each, medians (load average $(cut -d' ' -f1 /proc/loadavg))"
for kind in "${kinds[@]}"; do
  wall=$(cut -d' ' -f1 "$work/$kind" | median)
  peak=$(cut -d' ' -f2 "$work/$kind" | median)
  awk -v k="$kind" -v w="$wall" -v b="$base" -v p="$peak" \
    'BEGIN {printf "%-11s wall %7.3f s  %5.2f x pipeline  peak RSS %6.1f MiB\n", k, w / 1e6, w / b, p / 1024}'
done
