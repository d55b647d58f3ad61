#!/usr/bin/env bash
# Refreshes the translation sources from the code: new texts appear as unfinished, texts gone from
# the code are marked vanished. Translate with Qt Linguist (linguist-qt6) or by hand, then build.
#
#   scripts/update_translations.sh            update translations/*.ts in place
#   scripts/update_translations.sh OUTDIR     write the refreshed files to OUTDIR instead (for checks)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/translations}"
mkdir -p "$out"
lupdate=lupdate
[ -x /usr/lib/qt6/bin/lupdate ] && lupdate=/usr/lib/qt6/bin/lupdate

engine=()
for part in "$root"/src/*/; do
  [ "$(basename "$part")" = app ] || engine+=("$part")
done
engine+=("$root/cli")

update() {
  local name=$1
  shift
  [ "$out" = "$root/translations" ] || cp "$root/translations/$name" "$out/$name"
  "$lupdate" -silent -locations none -no-obsolete -I "$root/src" "$@" -ts "$out/$name"
}
update engine_en.ts "${engine[@]}"
update app_en.ts "$root/src/app" "$root"/resources/*.ui
