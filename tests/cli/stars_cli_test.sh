#!/bin/bash
# nocturo-cli stars: the list against a synthetic sky with known stars (positions, order, columns),
# CSV and JSON alike, --limit and --min-snr, one input and several with bad ones among them, the
# summary, refused options, Ctrl+C; and the frame-quality columns of extract --summary.
# Usage: stars_cli_test.sh <nocturo-cli> <tests/fixtures>   (NOCTURO_SKY_WRITER: the sky writer)
set -u
cli=$1
fixtures=$2
writer=${NOCTURO_SKY_WRITER:?the sky writer (cli_sky_writer) is needed}
dated=$fixtures/extract/sky_dated.jpg
plain=$fixtures/extract/sky_plain.jpg
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
command -v python3 >/dev/null || { echo "FAIL: python3 is needed for this test" >&2; exit 1; }
tmp=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen

"$writer" "$tmp/sky.jpg" 640 480 40 7 >"$tmp/truth.csv" || { echo "FAIL: the sky writer failed" >&2; exit 1; }

# ---- One input: every true star found where it is, brightest first, the same rows in CSV and JSON.
"$cli" stars -o "$tmp/sky.csv" "$tmp/sky.jpg" >"$tmp/out1" 2>"$tmp/err1" || fail "stars csv: exit $?"
"$cli" stars -o "$tmp/sky.json" "$tmp/sky.jpg" >/dev/null 2>&1 || fail "stars json: exit $?"
[ ! -s "$tmp/err1" ] || fail "stderr of a good run: $(cat "$tmp/err1")"
jq -e 'type == "array" and length > 0' "$tmp/sky.json" >/dev/null || fail "the JSON list is no array of stars"
python3 - "$tmp/sky.csv" "$tmp/sky.json" "$tmp/truth.csv" "$tmp/out1" "$tmp/sky.jpg" <<'PY' || fail "list against the truth"
import csv, json, math, sys
rows = list(csv.DictReader(open(sys.argv[1])))
objs = json.load(open(sys.argv[2]))
truth = list(csv.DictReader(open(sys.argv[3])))
printed = open(sys.argv[4]).read()
head = ['x', 'y', 'flux', 'peak', 'fwhm', 'roundness', 'angle', 'snr', 'background', 'pixels', 'flags']
assert list(rows[0].keys()) == head, list(rows[0].keys())
assert printed == '%s: stars: %d\n' % (sys.argv[5], len(rows)), printed
assert len(objs) == len(rows) and all(sorted(o.keys()) == sorted(head) for o in objs)
for r, o in zip(rows, objs):
    for k in head[:-2]:
        assert abs(float(r[k]) - o[k]) < 1e-9, (k, r[k], o[k])
    assert int(r['pixels']) == o['pixels'] and r['flags'] == o['flags'] and set(r['flags']) <= set('SEB')
flux = [float(r['flux']) for r in rows]
assert flux == sorted(flux, reverse=True), 'not brightest first'
# Each true star has a listed star within 0.25 px, and no listed star is far from a true one.
pos = [(float(r['x']), float(r['y'])) for r in rows]
worst = 0
for t in truth:
    tx, ty = float(t['x']), float(t['y'])
    d = min(math.hypot(x - tx, y - ty) for x, y in pos)
    worst = max(worst, d)
assert worst < 0.25, 'a true star is %.3f px from the nearest listed one' % worst
for x, y in pos:
    assert min(math.hypot(x - float(t['x']), y - float(t['y'])) for t in truth) < 1.0, ('a star where none is', x, y)
assert len(rows) == len(truth), (len(rows), len(truth))
for r in rows:
    assert 2.0 < float(r['fwhm']) < 4.0 and 0.7 < float(r['roundness']) <= 1.0 and float(r['snr']) > 5, r
PY

# --limit keeps the brightest N, --min-snr the stars above the ratio; the printed count stays.
"$cli" stars --limit 5 -o "$tmp/top.csv" "$tmp/sky.jpg" >"$tmp/out2" 2>&1 || fail "--limit: exit $?"
[ "$(tail -n +2 "$tmp/top.csv")" = "$(sed -n 2,6p "$tmp/sky.csv")" ] || fail "--limit 5 is not the first five rows"
cmp -s "$tmp/out1" "$tmp/out2" || fail "--limit changed the printed count"
"$cli" stars --min-snr 30 -o "$tmp/snr.csv" "$tmp/sky.jpg" >/dev/null 2>&1 || fail "--min-snr: exit $?"
python3 - "$tmp/sky.csv" "$tmp/snr.csv" <<'PY' || fail "--min-snr rows"
import csv, sys
everything = list(csv.DictReader(open(sys.argv[1])))
kept = list(csv.DictReader(open(sys.argv[2])))
assert kept == [r for r in everything if float(r["snr"]) >= 30] and 0 < len(kept) < len(everything)
PY
# A stricter threshold and a larger least area find fewer stars, never more.
"$cli" stars --sigma 40 --min-area 12 -o "$tmp/strict.csv" "$tmp/sky.jpg" >/dev/null 2>&1 || fail "--sigma: exit $?"
[ "$(wc -l <"$tmp/strict.csv")" -lt "$(wc -l <"$tmp/sky.csv")" ] || fail "--sigma 40 --min-area 12 found as many"

# ---- Several inputs, a missing one and one that is no JPEG among them: the others are listed.
mkdir "$tmp/lists"
printf 'not a picture' >"$tmp/text.jpg"
"$cli" stars -o "$tmp/lists" --summary "$tmp/sum.csv" "$tmp/sky.jpg" "$tmp/missing.jpg" "$tmp/text.jpg" "$dated" \
    "$plain" >"$tmp/out3" 2>"$tmp/err3"
rc=$?
[ $rc -eq 1 ] || fail "a batch with bad inputs: exit $rc, want 1"
grep -q "missing.jpg" "$tmp/err3" && grep -q "text.jpg" "$tmp/err3" || fail "bad inputs not reported: $(cat "$tmp/err3")"
cmp -s "$tmp/lists/sky.csv" "$tmp/sky.csv" || fail "the batch list of sky.jpg differs from the single run's"
[ -s "$tmp/lists/sky_dated.csv" ] && [ -s "$tmp/lists/sky_plain.csv" ] || fail "lists missing: $(ls "$tmp/lists")"
[ ! -e "$tmp/lists/missing.csv" ] && [ ! -e "$tmp/lists/text.csv" ] || fail "a list for a bad input"
python3 - "$tmp/sum.csv" "$tmp/out3" "$tmp/truth.csv" <<'PY' || fail "stars summary"
import csv, re, sys, statistics
rows = list(csv.DictReader(open(sys.argv[1], encoding='utf-8')))
counts = dict(re.findall(r'^(.*): stars: (\d+)$', open(sys.argv[2]).read(), re.M))
truth = list(csv.DictReader(open(sys.argv[3])))
head = ['file', 'date', 'exposure', 'f_number', 'iso', 'focal_length_mm', 'camera', 'width', 'height',
        'catalogue_stars', 'median_fwhm', 'median_roundness', 'sky_background', 'sky_noise', 'gps_lat', 'gps_lon',
        'ms', 'error']
assert list(rows[0].keys()) == head, list(rows[0].keys())
assert len(rows) == 5
for r in rows:
    if r['file'].endswith(('missing.jpg', 'text.jpg')):
        assert r['error'] and all(r[k] == '' for k in head[1:-1]), r
        continue
    assert r['error'] == '' and r['catalogue_stars'] == counts[r['file']], r
sky = rows[0]
assert (sky['width'], sky['height']) == ('640', '480'), sky
assert abs(float(sky['median_fwhm']) - statistics.median(float(t['fwhm']) for t in truth)) < 0.3, sky
assert float(sky['median_roundness']) > 0.85 and float(sky['sky_noise']) > 0, sky
# The synthetic sky is 20 to 30 per channel from top to bottom: 60 to 90 in luminance.
assert 55 < float(sky['sky_background']) < 95, sky
assert rows[3]['date'] == '2024-08-10T22:48:30' and rows[3]['camera'] == 'Fixture Cam', rows[3]
PY

# ---- Refused before anything runs: exit 2, nothing written.
for args in "$tmp/sky.jpg" "-o $tmp/list.txt $tmp/sky.jpg" "-o $tmp/nofolder/x.csv $tmp/sky.jpg" \
            "-o $tmp/x.csv $tmp/sky.jpg $plain" "-o $tmp/y.csv --sigma abc $tmp/sky.jpg" \
            "-o $tmp/y.csv --min-area 0 $tmp/sky.jpg" "-o $tmp/y.csv --limit 0 $tmp/sky.jpg" \
            "-o $tmp/y.csv --summary $tmp/s.txt $tmp/sky.jpg" "-o $tmp/sky.jpg $tmp/sky.jpg" "-o $tmp/y.csv"; do
    # shellcheck disable=SC2086
    "$cli" stars $args >/dev/null 2>"$tmp/err4"
    rc=$?
    [ $rc -eq 2 ] || fail "stars $args: exit $rc, want 2"
    grep -q "Usage: nocturo-cli stars" "$tmp/err4" || fail "stars $args: no usage text"
done
[ ! -e "$tmp/list.txt" ] && [ ! -e "$tmp/x.csv" ] && [ ! -e "$tmp/y.csv" ] || fail "a refused option wrote a file"
"$cli" stars --help >"$tmp/help" || fail "--help: exit $?"
for word in --sigma --min-area --limit --min-snr --summary saturated; do
    grep -q -- "$word" "$tmp/help" || fail "--help lacks $word"
done

# ---- extract --summary --frame-quality: the old columns in their places, the catalogue's after the
# error column; the catalogue sees the picture without its shooting-data strip.
"$cli" extract --summary "$tmp/q.csv" --frame-quality "$dated" "$tmp/missing.jpg" "$tmp/sky.jpg" >/dev/null 2>&1
[ $? -eq 1 ] || fail "extract --frame-quality with a missing input: want exit 1"
"$cli" extract --summary "$tmp/p.csv" "$dated" "$tmp/missing.jpg" "$tmp/sky.jpg" >/dev/null 2>&1
python3 - "$tmp/q.csv" "$tmp/p.csv" "$tmp/sum.csv" <<'PY' || fail "extract frame-quality columns"
import csv, sys
quality = list(csv.reader(open(sys.argv[1], encoding='utf-8')))
plain = list(csv.reader(open(sys.argv[2], encoding='utf-8')))
stars = {r['file']: r for r in csv.DictReader(open(sys.argv[3], encoding='utf-8'))}
old = ['file', 'date', 'exposure', 'f_number', 'iso', 'focal_length_mm', 'camera', 'width', 'height', 'stars',
       'star_pixels', 'gps_lat', 'gps_lon', 'ms', 'error']
new = ['catalogue_stars', 'median_fwhm', 'median_roundness', 'sky_background', 'sky_noise']
assert plain[0] == old and quality[0] == old + new, quality[0]
for q, p in zip(quality[1:], plain[1:]):
    assert len(q) == len(old) + len(new)
    assert [v for i, v in enumerate(q[:15]) if i != 13] == [v for i, v in enumerate(p) if i != 13], (q, p)
    if q[14]:
        assert q[15:] == [''] * 5, q
    else:
        s = stars[q[0]]
        assert q[15:] == [s[k] for k in new], (q[15:], s)
PY
"$cli" extract --frame-quality "$plain" >/dev/null 2>&1
[ $? -eq 2 ] || fail "extract --frame-quality without --summary: want exit 2"

# ---- Ctrl+C: the file in progress is finished, the summary holds the inputs printed, exit 130.
source "$(dirname "$0")/interrupt_support.sh"
many=()
for _ in $(seq 1 300); do many+=("$tmp/sky.jpg"); done
interrupt_batch "$tmp/out6" "$cli" stars -j 1 --summary "$tmp/part.csv" "${many[@]}"
rc=$?
[ $rc -eq 130 ] || fail "interrupted batch: exit $rc, want 130"
printed=$(grep -c 'stars:' "$tmp/out6")
rows=$(($(wc -l <"$tmp/part.csv") - 1))
[ "$rows" = "$printed" ] && [ "$rows" -ge 2 ] && [ "$rows" -lt 300 ] || fail "interrupted: $rows rows, $printed printed"

if [ $failures -ne 0 ]; then
    echo "$failures failed" >&2
    exit 1
fi
echo "stars cli: all passed"
