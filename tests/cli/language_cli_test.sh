#!/bin/bash
# nocturo-cli speaks the locale's language: Japanese for a Japanese locale, English for every other,
# NOCTURO_LANGUAGE over the locale. What programs read never changes with it: the JSON of
# exif --json, the CSV of summaries and star lists, exit codes; --help stays English.
# Usage: language_cli_test.sh <nocturo-cli> <tests/fixtures>
set -u
cli=$1
fixtures=$2
dated=$fixtures/extract/sky_dated.jpg
camera=$fixtures/exif/Canon_40D.jpg  # exposure, f-number, ISO and focal length: a strip with labels
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
command -v python3 >/dev/null || { echo "FAIL: python3 is needed for this test" >&2; exit 1; }
tmp=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen

printf 'garbage, not a picture' >"$tmp/broken.jpg"
printf '\x89PNG\r\n\x1a\nno chunks follow' >"$tmp/corrupt.png"

# Runs the CLI with exactly the language variables given (the others unset), e.g.
# speak "LANG=ja_JP.UTF-8" extract FILE.
speak() {
    local vars=$1
    shift
    # shellcheck disable=SC2086  # the variables are words of their own
    env -u NOCTURO_LANGUAGE -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG $vars "$cli" "$@"
}

ja_jpeg='broken.jpg: JPEG として読めません: Not a JPEG file'
en_jpeg='broken.jpg: Cannot read as JPEG: Not a JPEG file'

# ---- A broken file's message in the language each environment chooses (and the same exit code).
while IFS='|' read -r vars language; do
    [ -n "$vars" ] || continue
    out=$(speak "$vars" extract "$tmp/broken.jpg" -o "$tmp/out.jpg" 2>&1)
    status=$?
    [ $status -eq 1 ] || fail "[$vars] exit $status, expected 1"
    if [ "$language" = ja ]; then want=$ja_jpeg; else want=$en_jpeg; fi
    [[ $out == *"$want"* ]] || fail "[$vars] expected $language: '$out'"
done <<'CASES'
NOCTURO_LANGUAGE=ja|ja
NOCTURO_LANGUAGE=en|en
NOCTURO_LANGUAGE=EN LANG=ja_JP.UTF-8|en
NOCTURO_LANGUAGE=ja LANG=en_US.UTF-8|ja
NOCTURO_LANGUAGE=fr LANG=ja_JP.UTF-8|ja
NOCTURO_LANGUAGE=fr LANG=en_US.UTF-8|en
LANG=ja_JP.UTF-8|ja
LC_ALL=ja_JP.UTF-8|ja
LC_MESSAGES=ja_JP.UTF-8 LANG=en_US.UTF-8|ja
LANGUAGE=ja LANG=en_US.UTF-8|ja
LC_ALL=en_US.UTF-8 LANG=ja_JP.UTF-8|en
LANG=en_US.UTF-8|en
LANG=de_DE.UTF-8|en
LC_ALL=C|en
LANG=C|en
LANG=POSIX|en
CASES
# No language variable at all: the C locale, English.
out=$(speak "" extract "$tmp/broken.jpg" -o "$tmp/out.jpg" 2>&1)
[[ $out == *"$en_jpeg"* ]] || fail "[no variables] expected en: '$out'"

# ---- Messages of other parts in both languages: the formats' decoders, a missing file, the EXIF reader.
while IFS='|' read -r language args expected; do
    [ -n "$language" ] || continue
    # shellcheck disable=SC2086
    out=$(speak "NOCTURO_LANGUAGE=$language" $args 2>&1)
    [[ $out == *"$expected"* ]] || fail "[$language] $args: expected '$expected' in '$out'"
done <<CASES
ja|extract $tmp/corrupt.png -o $tmp/out.png|corrupt.png: PNG: ヘッダを読めません (
en|extract $tmp/corrupt.png -o $tmp/out.png|corrupt.png: PNG: Cannot read the header (
ja|extract $tmp/missing.jpg -o $tmp/out.png|missing.jpg: ファイルを開けません: $tmp/missing.jpg (
en|extract $tmp/missing.jpg -o $tmp/out.png|missing.jpg: Cannot open the file: $tmp/missing.jpg (
ja|exif $tmp/broken.jpg|エラー -2: Exif、またはDCF形式ではありません
en|exif $tmp/broken.jpg|error -2: Not in Exif or DCF format
ja|exif $fixtures/exif/Canon_40D.jpg|ExposureProgramText: マニュアル
en|exif $fixtures/exif/Canon_40D.jpg|ExposureProgramText: Manual
CASES

# ---- What programs read: byte for byte the same in both languages.
for language in ja en; do
    d=$tmp/$language
    mkdir -p "$d/pictures" "$d/stars"
    speak "NOCTURO_LANGUAGE=$language" exif --json "$fixtures/exif/Canon_40D.jpg" "$tmp/broken.jpg" \
        "$fixtures/formats/BSG1.tiff" >"$d/exif.json" 2>"$d/exif.err"
    echo $? >"$d/exif.status"
    speak "NOCTURO_LANGUAGE=$language" extract -j 1 --quiet "$dated" "$tmp/broken.jpg" "$tmp/corrupt.png" \
        -o "$d/pictures" --stars "$d/stars" --summary "$d/summary.csv" >"$d/extract.out" 2>"$d/extract.err"
    echo $? >"$d/extract.status"
    speak "NOCTURO_LANGUAGE=$language" stars -j 1 --quiet "$dated" "$tmp/broken.jpg" \
        --summary "$d/stars.csv" >/dev/null 2>&1
    echo $? >"$d/stars.status"
    speak "NOCTURO_LANGUAGE=$language" summary-join "$d/joined.csv" "$d/summary.csv" "$d/summary.csv" 2>/dev/null
    echo $? >"$d/join.status"
    speak "NOCTURO_LANGUAGE=$language" extract --no-exif "$camera" -o "$d/strip.png" >/dev/null 2>&1
    speak "NOCTURO_LANGUAGE=$language" extract --no-exif --no-strip "$camera" -o "$d/bare.png" >/dev/null 2>&1
    speak "NOCTURO_LANGUAGE=$language" --help >"$d/help.txt"
    speak "NOCTURO_LANGUAGE=$language" extract --help >"$d/extract-help.txt"
    speak "NOCTURO_LANGUAGE=$language" exif --help >"$d/exif-help.txt"
    speak "NOCTURO_LANGUAGE=$language" stars --help >"$d/stars-help.txt"
done
for f in exif.json exif.status extract.status stars.status join.status stars/sky_dated-stars.csv \
    extract.out bare.png help.txt extract-help.txt exif-help.txt stars-help.txt; do
    cmp -s "$tmp/ja/$f" "$tmp/en/$f" || fail "$f differs between Japanese and English"
done
[ "$(cat "$tmp/en/extract.status")" = 1 ] || fail "extract with broken inputs: exit $(cat "$tmp/en/extract.status")"
# The JSON keeps the source words: the Japanese labels and failure whatever the language.
grep -q '"ShotShutterLine": "ｼｬｯﾀｰ：　1/160"' "$tmp/en/exif.json" || fail "exif --json under English lost the source labels"
# The summaries: equal but for the time each input took.
python3 - "$tmp" <<'PY' || fail "summaries differ between the languages"
import csv, sys
root = sys.argv[1]
for name in ("summary.csv", "stars.csv", "joined.csv"):
    tables = []
    for language in ("ja", "en"):
        rows = list(csv.DictReader(open(f"{root}/{language}/{name}", encoding="utf-8", newline="")))
        for r in rows:
            r.pop("ms", None)
        tables.append(rows)
    assert tables[0] == tables[1], (name, tables)
    errors = [r["error"] for r in tables[1] if r["error"]]
    assert errors and all("JPEG として読めません" in e or "PNG: ヘッダを読めません" in e for e in errors), (name, errors)
PY
# The messages on stderr do follow the language.
grep -q 'Cannot read as JPEG' "$tmp/en/extract.err" || fail "extract's English message: $(cat "$tmp/en/extract.err")"
grep -q 'JPEG として読めません' "$tmp/ja/extract.err" || fail "extract's Japanese message: $(cat "$tmp/ja/extract.err")"
# The strip drawn into the picture follows the language; without the strip the pictures are the same.
[ -s "$tmp/en/strip.png" ] || fail "no picture with a strip written"
cmp -s "$tmp/ja/strip.png" "$tmp/en/strip.png" && fail "the shooting-data strip is the same in both languages"

((failures == 0)) && echo "language_cli_test: all passed"
exit $((failures > 0))
