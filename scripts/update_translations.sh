#!/usr/bin/env bash
# Refreshes the translation sources from the code: new texts appear as unfinished, texts gone from
# the code are marked vanished. Translate with Qt Linguist (linguist-qt6) or by hand, then build.
# engine_en.ts and app_en.ts: Japanese source, English translation (the engine, the windows);
# cli_ja.ts: the command line's own words, English source, Japanese translation.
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

update() {
  local name=$1 languages=$2
  shift 2
  [ "$out" = "$root/translations" ] || [ ! -e "$root/translations/$name" ] || cp "$root/translations/$name" "$out/$name"
  "$lupdate" -silent -locations none -no-obsolete $languages -I "$root/src" "$@" -ts "$out/$name"
}
update engine_en.ts "-source-language ja -target-language en" "${engine[@]}"
update app_en.ts "-source-language ja -target-language en" "$root/src/app" "$root"/resources/*.ui
update cli_ja.ts "-source-language en -target-language ja" "$root/cli"
