#!/usr/bin/env bash
# Fails when a text in the code has no finished translation: refreshes the named catalogues from
# the sources into a temporary folder (scripts/update_translations.sh, the files in translations/
# stay as they are) and looks for unfinished or empty entries, and for translations whose
# placeholders (%1, %2 ...) differ from their source's, and for a committed catalogue that is not what
# lupdate makes of the sources (texts gone or moved). Prints the counts of each catalogue.
#
#   scripts/check_translations.sh engine app cli     the catalogues translations/<name>_<language>.ts
#                                                    (engine_en.ts, app_en.ts, cli_ja.ts)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -gt 0 ] || { echo "usage: $0 CATALOGUE..." >&2; exit 2; }
command -v python3 >/dev/null || { echo "check_translations: python3 is needed" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$root/scripts/update_translations.sh" "$tmp" >"$tmp/lupdate.log" 2>&1 || {
    cat "$tmp/lupdate.log" >&2
    echo "check_translations: lupdate failed (Debian: qt6-l10n-tools)" >&2
    exit 1
}
files=()
stale=0
for name in "$@"; do
  # The one catalogue of that name, whichever language it translates into.
  found=("$root"/translations/"${name}"_??.ts)
  [ ${#found[@]} -eq 1 ] && [ -e "${found[0]}" ] || {
    echo "check_translations: no single catalogue translations/${name}_<language>.ts" >&2
    exit 1
  }
  file=$(basename "${found[0]}")
  files+=("$tmp/$file")
  if ! diff -u "$root/translations/$file" "$tmp/$file" >&2; then
    echo "translations/$file is not what lupdate makes of the sources (run scripts/update_translations.sh)" >&2
    stale=1
  fi
done
python3 - "${files[@]}" <<'PY'
import re, sys
import xml.etree.ElementTree as ET

bad = 0
for path in sys.argv[1:]:
    name = path.rsplit("/", 1)[1]
    language = ET.parse(path).getroot().get("language") or "?"
    texts = translated = unfinished = 0
    for context in ET.parse(path).getroot().iter("context"):
        where = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source") or ""
            translation = message.find("translation")
            texts += 1
            text = translation.text if translation is not None else None
            if translation is None or translation.get("type") in ("unfinished", "vanished", "obsolete") or not text:
                unfinished += 1
                print(f"{name}: [{where}] no finished translation ({language}) for: {source!r}")
                continue
            translated += 1
            if sorted(set(re.findall(r"%\d", source))) != sorted(set(re.findall(r"%\d", text))):
                bad += 1
                print(f"{name}: [{where}] placeholders differ: {source!r} -> {text!r}")
    print(f"{name}: {texts} texts, {translated} translated, {unfinished} unfinished")
    bad += unfinished
sys.exit(1 if bad else 0)
PY
[ "$stale" -eq 0 ]
