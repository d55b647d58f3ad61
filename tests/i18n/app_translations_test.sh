#!/usr/bin/env bash
# The windows' English catalogue is complete: lupdate over the sources finds every text already in
# translations/app_en.ts, translated (no unfinished entry, none missing, none left over from texts
# that are gone), and the catalogue's translations keep the place markers (%1) of their sources.
#   app_translations_test.sh SOURCE_ROOT
set -euo pipefail
root=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

bash "$root/scripts/update_translations.sh" "$tmp" >"$tmp/lupdate.log" 2>&1 || fail "lupdate: $(cat "$tmp/lupdate.log")"
refreshed="$tmp/app_en.ts"
texts=$(grep -c '<message' "$refreshed" || true)
unfinished=$(grep -c 'type="unfinished"' "$refreshed" || true)
echo "app_en.ts: $texts texts, $((texts - unfinished)) translated, $unfinished unfinished"
[ "$texts" -gt 0 ] || fail "lupdate found no texts in the windows"
if [ "$unfinished" -ne 0 ]; then
    grep -B2 'type="unfinished"' "$refreshed" | grep '<source>' >&2 || true
    fail "$unfinished texts without an English translation (run scripts/update_translations.sh and translate them)"
fi
diff -u "$root/translations/app_en.ts" "$refreshed" >&2 ||
    fail "translations/app_en.ts is not what lupdate makes of the sources (run scripts/update_translations.sh)"

# Every %N of a source is in its translation, and no other.
python3 - "$refreshed" <<'PY' || fail "a translation lost or gained a place marker"
import re, sys, xml.etree.ElementTree as ET
bad = 0
for message in ET.parse(sys.argv[1]).getroot().iter('message'):
    source, translation = message.findtext('source') or '', message.findtext('translation') or ''
    if sorted(re.findall(r'%\d', source)) != sorted(re.findall(r'%\d', translation)):
        print(f'markers differ: {source!r} -> {translation!r}', file=sys.stderr)
        bad += 1
sys.exit(1 if bad else 0)
PY
echo "PASS"
