#!/bin/bash
# nocturo-cli --solve, for stars and extract: refused options; a sky of real Tycho-2 stars through a
# known projection (the summary's field against the truth, the lists' ra, dec against wcs-xy2rd on the
# written WCS and against the stars' true places); a sky of random stars (empty values, the reason,
# the time limit kept); solve-field missing (the packages to install, at once); Ctrl+C during a solve.
# Usage: solve_cli_test.sh <nocturo-cli> <tests/fixtures>
#   (NOCTURO_SKY_WRITER, NOCTURO_STAR_FIELD_WRITER: the sky writers)
set -u
cli=$1
sky_writer=${NOCTURO_SKY_WRITER:?the sky writer (cli_sky_writer) is needed}
field_writer=${NOCTURO_STAR_FIELD_WRITER:?the star field writer (cli_star_field_writer) is needed}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
for tool in python3 solve-field query-starkd wcs-xy2rd; do
    command -v $tool >/dev/null ||
        { echo "FAIL: $tool is needed (apt install astrometry.net astrometry-data-tycho2-10-19)" >&2; exit 1; }
done
index=$(ls /usr/share/astrometry/index-tycho2-10*.fits 2>/dev/null | head -n 1)
[ -n "$index" ] || { echo "FAIL: no Tycho-2 index (apt install astrometry-data-tycho2-10-19)" >&2; exit 1; }
tmp=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen
sky_columns="ra_center,dec_center,field_width_deg,field_height_deg,rotation_deg,arcsec_per_pixel"

# The Orion field, 1200 x 800 pixels of 30": 10 x 6.7 degrees, turned by 20 degrees.
RA=83.8 DEC=-5.4 SCALE=30 ROT=20
query-starkd -r $RA -d $DEC -R 8 -T "$index" 2>/dev/null |
    "$field_writer" "$tmp/field.jpg" 1200 800 $RA $DEC $SCALE $ROT 5 >"$tmp/truth.csv" ||
    { echo "FAIL: the star field writer failed" >&2; exit 1; }
[ "$(wc -l <"$tmp/truth.csv")" -gt 200 ] || { echo "FAIL: too few Tycho-2 stars in the field" >&2; exit 1; }
"$sky_writer" "$tmp/random.jpg" 1000 700 300 3 >/dev/null || { echo "FAIL: the sky writer failed" >&2; exit 1; }

# ---- Refused options, by both commands, before anything is read or solved.
mkdir -p "$tmp/a" "$tmp/b" "$tmp/folder"
cp "$tmp/random.jpg" "$tmp/a/same.jpg"
cp "$tmp/random.jpg" "$tmp/b/same.jpg"
while IFS='|' read -r name args want; do
    [ -n "$name" ] || continue
    for command in stars extract; do
        # shellcheck disable=SC2086
        "$cli" $command --summary "$tmp/refused.csv" $args >"$tmp/out" 2>"$tmp/err"
        rc=$?
        [ $rc -eq 2 ] || fail "$command $name: exit $rc, not 2"
        grep -qF -- "$want" "$tmp/err" || fail "$command $name: no '$want' in: $(head -n 1 "$tmp/err")"
        [ ! -e "$tmp/refused.csv" ] || fail "$command $name: a summary was written"
    done
done <<EOF
--wcs alone|--wcs $tmp/folder $tmp/random.jpg|--wcs には --solve が必要です
--solve-timeout alone|--solve-timeout 5 $tmp/random.jpg|--solve-timeout には --solve が必要です
timeout zero|--solve --solve-timeout 0 $tmp/random.jpg|--solve-timeout: 0 は範囲外です (1..3600)
timeout too long|--solve --solve-timeout 3601 $tmp/random.jpg|--solve-timeout: 3601 は範囲外です
timeout no number|--solve --solve-timeout soon $tmp/random.jpg|--solve-timeout:
wcs of another ending|--solve --wcs $tmp/field.fits $tmp/random.jpg|--wcs: '$tmp/field.fits' の末尾は .wcs でなければなりません
wcs in no folder|--solve --wcs $tmp/none/x.wcs $tmp/random.jpg|--wcs: '$tmp/none/x.wcs' のフォルダがありません
wcs file for two inputs|--solve --wcs $tmp/x.wcs $tmp/random.jpg $tmp/field.jpg|は既存のフォルダでなければなりません
wcs names clash|--solve --wcs $tmp/folder $tmp/a/same.jpg $tmp/b/same.jpg|に二度書き込むことになります
EOF

# ---- solve-field missing: the packages to install, at once, nothing written.
start=$(date +%s.%N)
timeout 20 env PATH=/nonexistent "$cli" stars --solve -o "$tmp/missing.csv" --summary "$tmp/missing-summary.csv" \
    "$tmp/field.jpg" >"$tmp/out" 2>"$tmp/err"
rc=$?
[ $rc -eq 2 ] || fail "solve-field missing: exit $rc, not 2"
grep -qF "sudo apt install astrometry.net astrometry-data-tycho2-10-19" "$tmp/err" ||
    fail "solve-field missing: no apt hint in: $(cat "$tmp/err")"
[ ! -e "$tmp/missing.csv" ] && [ ! -e "$tmp/missing-summary.csv" ] || fail "solve-field missing: outputs written"
python3 -c "import sys; sys.exit(float(sys.argv[2]) - float(sys.argv[1]) > 5)" "$start" "$(date +%s.%N)" ||
    fail "solve-field missing: took more than 5 s"

# ---- The real sky, by stars: CSV list, WCS into a folder, summary.
mkdir -p "$tmp/lists" "$tmp/wcs"
"$cli" stars --solve --wcs "$tmp/wcs" -o "$tmp/lists" --summary "$tmp/stars.csv" "$tmp/field.jpg" \
    >"$tmp/out" 2>"$tmp/err" || fail "stars --solve: exit $? ($(cat "$tmp/err"))"
[ ! -s "$tmp/err" ] || fail "stars --solve: stderr of a solved picture: $(cat "$tmp/err")"
[ -s "$tmp/wcs/field.wcs" ] || fail "stars --solve: no field.wcs"
# ---- ... and by extract: JSON list of the counted stars, a WCS file.
"$cli" extract --solve --wcs "$tmp/extract.wcs" --stars "$tmp/extract.json" --summary "$tmp/extract.csv" \
    "$tmp/field.jpg" >"$tmp/out" 2>"$tmp/err" || fail "extract --solve: exit $? ($(cat "$tmp/err"))"
[ -s "$tmp/extract.wcs" ] || fail "extract --solve: no WCS written"

# The lists' places as wcs-xy2rd gives them from the WCS written (FITS pixels from 1).
xy2rd() {  # WCS X Y: prints "ra dec"
    wcs-xy2rd -w "$1" -x "$(python3 -c "print($2 + 1)")" -y "$(python3 -c "print($3 + 1)")" |
        sed -n 's/.*RA,Dec (\([^,]*\), \([^)]*\)).*/\1 \2/p'
}
python3 - "$tmp/lists/field.csv" >"$tmp/stars-xy" <<'PY'
import csv, sys
for r in list(csv.DictReader(open(sys.argv[1])))[:12]: print(r['x'], r['y'])
PY
[ -s "$tmp/wcs/field.wcs" ] &&
    while read -r x y; do echo "$x $y $(xy2rd "$tmp/wcs/field.wcs" "$x" "$y")"; done <"$tmp/stars-xy" >"$tmp/stars-rd"
python3 - "$tmp/extract.json" >"$tmp/extract-xy" <<'PY'
import json, sys
for o in json.load(open(sys.argv[1]))[:12]: print(o['x'], o['y'])
PY
[ -s "$tmp/extract.wcs" ] &&
    while read -r x y; do echo "$x $y $(xy2rd "$tmp/extract.wcs" "$x" "$y")"; done <"$tmp/extract-xy" >"$tmp/extract-rd"

python3 - "$tmp" "$RA" "$DEC" "$SCALE" "$ROT" "$sky_columns" <<'PY' || fail "the solved field against the truth"
import csv, json, math, sys
tmp, ra0, dec0, scale, rot = sys.argv[1], *map(float, sys.argv[2:6])
sky = sys.argv[6].split(',')

def sep(a, b):  # degrees between (ra, dec) a and b
    ra1, d1, ra2, d2 = map(math.radians, (*a, *b))
    c = math.sin(d1) * math.sin(d2) + math.cos(d1) * math.cos(d2) * math.cos(ra1 - ra2)
    return math.degrees(math.acos(max(-1.0, min(1.0, c))))

for name, width, height in (('stars.csv', 1200, 800), ('extract.csv', 1200, 800)):
    rows = list(csv.DictReader(open('%s/%s' % (tmp, name))))
    assert len(rows) == 1, (name, rows)
    r = rows[0]
    assert list(r.keys())[-6:] == sky, (name, list(r.keys()))
    assert r['error'] == '', (name, r['error'])
    f = {k: float(r[k]) for k in sky}
    field = width * scale / 3600
    assert sep((f['ra_center'], f['dec_center']), (ra0, dec0)) < 0.01 * field, (name, f)
    assert abs(f['arcsec_per_pixel'] / scale - 1) < 0.01, (name, f)
    assert abs(f['field_width_deg'] / field - 1) < 0.01, (name, f)
    assert abs(f['field_height_deg'] / (height * scale / 3600) - 1) < 0.01, (name, f)
    assert min(abs(abs(f['rotation_deg']) - a) for a in (rot, 180 - rot)) < 0.5, (name, f)

truth = list(csv.DictReader(open(tmp + '/truth.csv')))
places = [(float(t['ra']), float(t['dec'])) for t in truth]
stars = list(csv.DictReader(open(tmp + '/lists/field.csv')))
assert list(stars[0].keys())[-2:] == ['ra', 'dec'] and list(stars[0].keys())[0] == 'x', list(stars[0].keys())
extract = json.load(open(tmp + '/extract.json'))
assert set(extract[0].keys()) == {'x', 'y', 'pixels', 'sum', 'peak', 'left', 'top', 'right', 'bottom', 'ra', 'dec'}
listed = {'stars': [(float(s['x']), float(s['y']), float(s['ra']), float(s['dec'])) for s in stars],
          'extract': [(o['x'], o['y'], o['ra'], o['dec']) for o in extract]}
worst = {}
for kind in ('stars', 'extract'):
    rd = [l.split() for l in open('%s/%s-rd' % (tmp, kind))]
    assert len(rd) == 12 and all(len(l) == 4 for l in rd), rd
    by_xy = {(round(float(l[0]), 2), round(float(l[1]), 2)): (float(l[2]), float(l[3])) for l in rd}
    # ra, dec as astrometry.net reads the WCS written, from the x, y as listed (a thousandth of a pixel,
    # the half of it a 0.015" step) and ra, dec in six decimals: a pixel's shift would be 30".
    for x, y, ra, dec in listed[kind][:12]:
        expect = by_xy[(round(x, 2), round(y, 2))]
        assert sep((ra, dec), expect) < (0.001 * scale + 0.01) / 3600, (kind, x, y, ra, dec, expect)
    # The brightest stars are real stars at their Tycho-2 places: half a pixel off for most (a pixel's
    # shift of the whole list would be one), a saturated or blended one a little more.
    errors = sorted(min(sep((ra, dec), p) for p in places) * 3600 / scale for x, y, ra, dec in listed[kind][:30])
    worst[kind] = (round(errors[len(errors) // 2], 3), round(errors[-1], 3))
    assert errors[len(errors) // 2] < 0.4 and errors[-1] < 3, (kind, errors)
print('the 30 brightest from their Tycho-2 places, median and worst, pixels:', worst)
PY

# ---- Random stars: processed, empty values and the reason, within the time limit.
start=$(date +%s.%N)
"$cli" stars --solve --solve-timeout 3 --wcs "$tmp/wcs" -o "$tmp/random.json" --summary "$tmp/random.csv" \
    "$tmp/random.jpg" >"$tmp/out" 2>"$tmp/err"
rc=$?
seconds=$(python3 -c "import sys; print(float(sys.argv[2]) - float(sys.argv[1]))" "$start" "$(date +%s.%N)")
[ $rc -eq 0 ] || fail "unsolvable: exit $rc, not 0 (a picture not solved is still processed)"
grep -q '^.*random.jpg: stars: [0-9]' "$tmp/out" || fail "unsolvable: no stars line: $(cat "$tmp/out")"
grep -q "random.jpg: ." "$tmp/err" || fail "unsolvable: the reason is not on stderr"
[ ! -e "$tmp/wcs/random.wcs" ] || fail "unsolvable: a WCS was written"
python3 -c "import sys; sys.exit(float(sys.argv[1]) > 3 + 12)" "$seconds" ||
    fail "unsolvable: $seconds s with --solve-timeout 3"
# ... by extract too, its CSV list of counted stars.
"$cli" extract --solve --solve-timeout 2 --stars "$tmp/random-x.csv" --summary "$tmp/random-x-summary.csv" \
    "$tmp/random.jpg" >/dev/null 2>&1 || fail "unsolvable by extract: exit $?"
python3 - "$tmp" "$sky_columns" <<'PY' || fail "unsolvable: the summaries and the lists"
import csv, json, sys
tmp, sky = sys.argv[1], sys.argv[2].split(',')
for name, figure in (('random.csv', 'catalogue_stars'), ('random-x-summary.csv', 'stars')):
    r = list(csv.DictReader(open('%s/%s' % (tmp, name))))[0]
    assert r['error'] != '' and r[figure] != '' and list(r.keys())[-6:] == sky, r
    assert all(r[k] == '' for k in sky), r
stars = json.load(open(tmp + '/random.json'))
assert len(stars) > 100 and all(s['ra'] is None and s['dec'] is None for s in stars), stars[:2]
counted = list(csv.DictReader(open(tmp + '/random-x.csv')))
assert len(counted) > 100 and list(counted[0].keys())[-2:] == ['ra', 'dec'], counted[:1]
assert all(s['ra'] == '' and s['dec'] == '' for s in counted), counted[:2]
PY

# ---- Ctrl+C during a long solve: the solve gives up at once, the summary says why, status 130.
set -m
"$cli" stars --solve --solve-timeout 300 --summary "$tmp/interrupted.csv" "$tmp/random.jpg" \
    >"$tmp/out" 2>"$tmp/err" &
pid=$!
sleep 3
start=$(date +%s.%N)
kill -INT $pid
for _ in $(seq 1 200); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
seconds=$(python3 -c "import sys; print(float(sys.argv[2]) - float(sys.argv[1]))" "$start" "$(date +%s.%N)")
kill -0 $pid 2>/dev/null && { fail "Ctrl+C: still solving after 10 s"; kill -KILL $pid; }
wait $pid
rc=$?
set +m
[ $rc -eq 130 ] || fail "Ctrl+C: exit $rc, not 130"
python3 - "$tmp/interrupted.csv" <<'PY' || fail "Ctrl+C: the summary"
import csv, sys
r = list(csv.DictReader(open(sys.argv[1])))[0]
assert r['error'] != '' and r['ra_center'] == '', r
PY
echo "Ctrl+C ended the solve in $seconds s"

[ $failures -eq 0 ] && echo "solve_cli_test: all passed"
exit $((failures > 0))
