#!/usr/bin/env bash
# Plate solving, run by hand (not by ctest). Two parts of build/bench/solve_bench:
#  - synthetic 1200 x 800 skies of real Tycho-2 stars of 3 to 60 degrees with a known centre,
#    scale and rotation: solved or not, the centre's error as a fraction of the field, the scale's
#    error in per cent, the rotation's error in degrees, seconds (targets: < 0.05, < 1 %, < 0.5);
#  - night-sky photographs: ours (our catalogue's brightest stars fed to solve-field as an xy list)
#    against a bare `solve-field` on the JPEG (its own source extraction), interleaved round by
#    round in the same run with the same limit: successes and median seconds of each; the same on
#    3000 x 2000 JPEGs of synthetic Tycho-2 skies (8, 30, 60 degrees) with faint stars the index lacks.
#
#   bench/solve_bench.sh [BUILD_DIR] [PHOTO.jpg ...]   photos default to resources/sample.jpg
#   LIMIT=60 ROUNDS=3 bench/solve_bench.sh             the time limit of each solve (default 30 s)
#                                                      and the rounds of each photo (default 1)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
if [ $# -gt 0 ] && [ -d "$1" ]; then
  build="$(cd "$1" && pwd)"
  shift
fi
bench="$build/bench/solve_bench"
[ -x "$bench" ] || { echo "missing $bench: cmake --build $build --target solve_bench" >&2; exit 1; }
command -v solve-field >/dev/null || {
  echo "solve-field is missing: sudo apt install astrometry.net astrometry-data-tycho2-10-19" >&2
  exit 1
}
photos=()
for p in "$@"; do photos+=("$(cd "$(dirname "$p")" && pwd)/$(basename "$p")"); done
[ ${#photos[@]} -le 8 ] || { echo "at most 8 photographs a run" >&2; exit 1; }
last=$(( ${#photos[@]} > 0 ? ${#photos[@]} - 1 : 0 ))

export NOCTURO_SOLVE_LIMIT="${LIMIT:-30}" NOCTURO_SOLVE_ROUNDS="${ROUNDS:-1}"
export NOCTURO_SOLVE_PHOTOS="$(IFS=:; echo "${photos[*]:-}")"
echo "limit ${NOCTURO_SOLVE_LIMIT} s per solve, ${NOCTURO_SOLVE_ROUNDS} round(s) per photograph, load $(cut -d' ' -f1-3 /proc/loadavg)"
"$bench" --benchmark_filter="SyntheticField|SyntheticJpeg|Photo/[0-$last]/" --benchmark_counters_tabular=true 2>/dev/null |
  grep -v '^\*\*\*WARNING'
