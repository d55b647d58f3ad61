#!/bin/bash
# nocturo-cli on pictures beyond JPEG: a FITS written here with stars at known places (stars finds
# them where they are, extract counts them, the header's shooting data reach exif and the strip,
# --tone changes the picture and refuses a bad mode), a TIFF, and the iPhone's HEIC whose EXIF
# goes into the saved picture; a file named as a picture that holds none fails alone.
# Usage: formats_cli_test.sh <nocturo-cli> <tests/fixtures>
set -u
cli=$1
fixtures=$2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
command -v python3 >/dev/null || { echo "FAIL: python3 is needed for this test" >&2; exit 1; }
command -v jq >/dev/null || { echo "FAIL: jq is needed for this test" >&2; exit 1; }
tmp=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen
heic=$fixtures/formats/iphone_13_pro_max.HEIC
tiff=$fixtures/formats/DudleyLeavittUtah.tiff

# A 16-bit FITS of 240 x 160: a dark background with a little noise and Gaussian stars whose
# centres (x right, y down from the top of the picture as shown) go to truth.csv. FITS rows run
# from the bottom, so row 1 of the data is the picture's last row.
python3 - "$tmp/sky.fits" "$tmp/truth.csv" <<'PY' || { echo "FAIL: writing the FITS failed" >&2; exit 1; }
import math, random, struct, sys
w, h = 240, 160
random.seed(7)
stars = [(40.3, 30.6, 9000), (180.7, 50.2, 7000), (120.4, 120.8, 5000), (60.6, 110.3, 3500), (200.2, 130.7, 2500)]
img = [[1000 + random.gauss(0, 6) for _ in range(w)] for _ in range(h)]
for sx, sy, amp in stars:
    for y in range(h):
        for x in range(w):
            d2 = (x - sx) ** 2 + (y - sy) ** 2
            if d2 < 100:
                img[y][x] += amp * math.exp(-d2 / (2 * 1.6 ** 2))
cards = ["SIMPLE  =                    T", "BITPIX  =                   16", "NAXIS   =                    2",
         "NAXIS1  = %20d" % w, "NAXIS2  = %20d" % h, "DATE-OBS= '2024-08-10T22:48:30'",
         "EXPTIME =                 30.0", "INSTRUME= 'Test Camera'", "END"]
header = b"".join(c.ljust(80).encode() for c in cards)
header += b" " * (-len(header) % 2880)
data = b"".join(struct.pack(">h", max(-32768, min(32767, int(round(v))))) for row in reversed(img) for v in row)
data += b"\0" * (-len(data) % 2880)
open(sys.argv[1], "wb").write(header + data)
with open(sys.argv[2], "w") as f:
    f.write("x,y\n" + "".join("%g,%g\n" % (x, y) for x, y, _ in stars))
PY

# ---- stars: on the linear scale every true star is found within a tenth of a pixel, brightest
# first; the stretch (the default) lists only stars at true places.
"$cli" stars --tone linear -o "$tmp/sky.csv" "$tmp/sky.fits" >"$tmp/out" 2>"$tmp/err" ||
    fail "stars on the FITS: exit $? $(cat "$tmp/err")"
"$cli" stars -o "$tmp/sky-auto.csv" "$tmp/sky.fits" >/dev/null 2>&1 || fail "stars on the stretched FITS: exit $?"
python3 - "$tmp/sky.csv" "$tmp/sky-auto.csv" "$tmp/truth.csv" <<'PY' || fail "the FITS's stars against the truth"
import csv, sys
found = [(float(r['x']), float(r['y'])) for r in csv.DictReader(open(sys.argv[1]))]
stretched = [(float(r['x']), float(r['y'])) for r in csv.DictReader(open(sys.argv[2]))]
truth = [(float(r['x']), float(r['y'])) for r in csv.DictReader(open(sys.argv[3]))]
assert len(found) == len(truth), found
for (fx, fy), (tx, ty) in zip(found, truth):
    assert abs(fx - tx) < 0.1 and abs(fy - ty) < 0.1, ((fx, fy), (tx, ty))
assert len(stretched) >= len(truth) - 1, stretched
for sx, sy in stretched:
    assert any(abs(sx - tx) < 0.5 and abs(sy - ty) < 0.5 for tx, ty in truth), (sx, sy)
PY

# ---- exif: the header's keys as shooting data.
"$cli" exif --json "$tmp/sky.fits" >"$tmp/fits.json" || fail "exif on the FITS: exit $?"
jq -e '.format == "FITS" and .shot.ShotDateText == "2024/08/10 22:48:30" and .shot.ShotModel == "Test Camera"
       and .shot.ShotShutterShort == "ｼｬｯﾀｰ:30/1" and .shot.ShotPixelWidth == "240"' "$tmp/fits.json" >/dev/null ||
    fail "exif --json of the FITS: $(jq -c '{format, shot}' "$tmp/fits.json")"

# ---- extract: the stars counted, the picture with the dated strip; the linear scale is darker.
png_size() {
    python3 - "$1" <<'PY'
import struct, sys
print("%dx%d" % struct.unpack(">II", open(sys.argv[1], "rb").read(24)[16:24]))
PY
}
mean_of() { python3 -c '
import sys, zlib, struct
d = open(sys.argv[1], "rb").read(); at = 8; idat = b""; w = h = 0
while at < len(d):
    n, t = struct.unpack(">I4s", d[at:at + 8]); body = d[at + 8:at + 8 + n]; at += 12 + n
    if t == b"IHDR": w, h, depth, ctype = struct.unpack(">IIBB", body[:10]); assert depth == 8 and ctype == 2
    if t == b"IDAT": idat += body
raw = zlib.decompress(idat); stride = 3 * w; rows = []; prev = bytearray(stride)
for y in range(h):
    f = raw[y * (stride + 1)]; line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - 3] if i >= 3 else 0; b = prev[i]; c = prev[i - 3] if i >= 3 else 0
        p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
        pred = [0, a, b, (a + b) // 2, a if pa <= pb and pa <= pc else (b if pb <= pc else c)][f]
        line[i] = (line[i] + pred) & 255
    rows.append(line); prev = line
rows = rows[:int(sys.argv[2])]
print(sum(sum(r) for r in rows) / (len(rows) * stride))' "$1" "$2"; }
"$cli" extract -o "$tmp/auto.png" "$tmp/sky.fits" >"$tmp/out" 2>"$tmp/err" ||
    fail "extract on the FITS: exit $? $(cat "$tmp/err")"
tail -n 1 "$tmp/out" | grep -Eq '^stars: [1-9][0-9]*$' || fail "extract on the FITS printed $(cat "$tmp/out")"
[ "$(png_size "$tmp/auto.png")" = 240x175 ] ||
    fail "the FITS's picture is $(png_size "$tmp/auto.png"), not 240 x 160 + the strip"
"$cli" extract --no-strip --no-exif --tone linear -o "$tmp/linear.png" "$tmp/sky.fits" >/dev/null 2>&1 ||
    fail "extract --tone linear: exit $?"
"$cli" extract --no-strip --no-exif --linear -o "$tmp/linear2.png" "$tmp/sky.fits" >/dev/null 2>&1 ||
    fail "extract --linear: exit $?"
"$cli" extract --no-strip -o "$tmp/auto2.png" "$tmp/sky.fits" >/dev/null 2>&1 || fail "extract --no-strip: exit $?"
cmp -s "$tmp/linear.png" "$tmp/linear2.png" || fail "--linear and --tone linear differ"
auto=$(mean_of "$tmp/auto2.png" 160) linear=$(mean_of "$tmp/linear.png" 160)
python3 -c "import sys; a, l = float(sys.argv[1]), float(sys.argv[2]); assert a > 20 and l < 5 and a > 5 * l" \
    "$auto" "$linear" ||
    fail "the stretched background ($auto) is not clearly brighter than the linear one ($linear)"
for bad in "--tone bogus" "--linear --tone stretch"; do
    # shellcheck disable=SC2086
    "$cli" extract $bad -o "$tmp/bad.png" "$tmp/sky.fits" >/dev/null 2>"$tmp/err"
    [ $? -eq 2 ] || fail "extract $bad: not a usage error"
    [ ! -e "$tmp/bad.png" ] || fail "extract $bad wrote a picture"
done
"$cli" stars --tone bogus -o "$tmp/bad.csv" "$tmp/sky.fits" >/dev/null 2>&1
[ $? -eq 2 ] || fail "stars --tone bogus: not a usage error"

# ---- TIFF: extract to JPEG at its size; exif names the format.
"$cli" extract --no-strip -o "$tmp/tiff.jpg" "$tiff" >/dev/null 2>"$tmp/err" ||
    fail "extract on the TIFF: exit $? $(cat "$tmp/err")"
"$cli" exif --json "$tmp/tiff.jpg" >"$tmp/tiffout.json" 2>/dev/null
jq -e '.jpeg_width == 196 and .jpeg_height == 257' "$tmp/tiffout.json" >/dev/null ||
    fail "the TIFF's extract is not 196 x 257: $(jq -c '{jpeg_width, jpeg_height}' "$tmp/tiffout.json")"
"$cli" exif "$tiff" >"$tmp/tiff.txt" || fail "exif on the TIFF: exit $?"
grep -q '^TIFF 画像、バイト順 MM$' "$tmp/tiff.txt" || fail "exif on the TIFF: $(head -n 3 "$tmp/tiff.txt")"
"$cli" stars -o "$tmp/tiff.csv" "$tiff" >/dev/null 2>&1 || fail "stars on the TIFF: exit $?"

# ---- HEIC: exif --json gives its facts; extract keeps its EXIF in JPEG and PNG alike (with the
# saved picture's size: upright, the long side 640, the strip under it).
"$cli" exif --json "$heic" >"$tmp/heic.json" || fail "exif on the HEIC: exit $?"
jq -e '.format == "HEIF" and .shot.ShotModel == "iPhone 13 Pro Max" and .shot.ShotDateText == "2022/02/16 12:55:41"
       and .shot.ShotShutterShort == "ｼｬｯﾀｰ:1/60" and .shot.HasShotDate == 1' "$tmp/heic.json" >/dev/null ||
    fail "exif --json of the HEIC: $(jq -c '{format, shot}' "$tmp/heic.json")"
for out in heic.jpg heic.png; do
    "$cli" extract --long-side 640 -o "$tmp/$out" "$heic" >/dev/null 2>"$tmp/err" ||
        fail "extract the HEIC to $out: exit $?"
    grep -q . "$tmp/err" && fail "extract the HEIC to $out warned: $(cat "$tmp/err")"
    "$cli" exif --json "$tmp/$out" >"$tmp/$out.json" 2>/dev/null
    jq -e '.shot.ShotModel == "iPhone 13 Pro Max" and .shot.ShotDateText == "2022/02/16 12:55:41"
           and .shot.ShotPixelWidth == "480" and .shot.ShotPixelHeight == "655"' "$tmp/$out.json" >/dev/null ||
        fail "the EXIF of $out: $(jq -c '.shot' "$tmp/$out.json")"
done
jq -e '.jpeg_width == 480 and .jpeg_height == 655' "$tmp/heic.jpg.json" >/dev/null ||
    fail "heic.jpg is not 480 x (640 + strip)"
"$cli" extract --no-exif --long-side 640 -o "$tmp/bare.jpg" "$heic" >/dev/null 2>&1 || fail "extract --no-exif: exit $?"
"$cli" exif --json "$tmp/bare.jpg" | jq -e '.main | length == 0' >/dev/null || fail "--no-exif kept the HEIC's EXIF"

# ---- A text named .png among good inputs fails alone, with the decoder's reason.
echo "not a picture" >"$tmp/notes.png"
mkdir "$tmp/many"
"$cli" extract -o "$tmp/many" "$tmp/notes.png" "$tmp/sky.fits" >"$tmp/out" 2>"$tmp/err"
[ $? -eq 1 ] || fail "a bad input among good ones: exit is not 1"
grep -q "notes.png" "$tmp/err" || fail "no message names the bad input: $(cat "$tmp/err")"
[ -s "$tmp/many/sky.png" ] || fail "the good input was not written beside the bad one"
[ ! -e "$tmp/many/notes.png" ] || fail "the bad input left a picture"

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
