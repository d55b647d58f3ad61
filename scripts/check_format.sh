#!/usr/bin/env bash
# Fails when a file that .clang-format-files names is not formatted as .clang-format says.
#   scripts/check_format.sh [--fix]   --fix formats those files in place instead
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
fix=0
[ "${1:-}" = "--fix" ] && fix=1

formatter="${CLANG_FORMAT:-}"
if [ -z "$formatter" ]; then
  for c in clang-format clang-format-14 clang-format-15 clang-format-16; do
    if command -v "$c" >/dev/null 2>&1; then formatter="$c"; break; fi
  done
fi
if [ -z "$formatter" ]; then
  echo "check_format: no clang-format found (apt install clang-format)" >&2
  exit 1
fi

shopt -s globstar nullglob
files=()
while IFS= read -r pattern; do
  pattern="${pattern%%#*}"
  pattern="$(echo "$pattern" | xargs)"
  [ -z "$pattern" ] && continue
  matched=($pattern)
  if [ ${#matched[@]} -eq 0 ]; then
    echo "check_format: .clang-format-files: '$pattern' names no file" >&2
    exit 1
  fi
  files+=("${matched[@]}")
done < .clang-format-files

if [ "$fix" -eq 1 ]; then
  "$formatter" -i "${files[@]}"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  if ! "$formatter" --dry-run --Werror "$f" >/dev/null 2>&1; then bad+=("$f"); fi
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "Not formatted (run scripts/check_format.sh --fix):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  for f in "${bad[@]}"; do "$formatter" "$f" | diff -u "$f" - | head -20 >&2 || true; done
  exit 1
fi
echo "${#files[@]} files formatted"
