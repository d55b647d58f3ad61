#!/bin/bash
# nocturo-cli against inputs that are no pictures to read: a FIFO (which must not block the run), a
# link to a device, a folder named like a picture, and long sides that would make images of
# gigabytes (refused from their size, before anything is allocated).
# Usage: extract_hostile_cli_test.sh <nocturo-cli> <tests/fixtures>
set -u
cli=$1
plain=$2/extract/sky_plain.jpg   # 320 x 200
dated=$2/extract/sky_dated.jpg   # the same with a shooting date: gets the strip
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
command -v jq >/dev/null || { echo "FAIL: jq is needed for this test" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen
mkdir "$tmp/in" "$tmp/out"
mkfifo "$tmp/in/fifo.jpg"
ln -s /dev/zero "$tmp/in/zero.jpg"
mkdir "$tmp/in/x.jpg"

# A run that waits on the FIFO is ended by the timeout (exit 124) and fails here.
run() { timeout 20 "$cli" "$@"; }

# Address space for the runs that must refuse before allocating; a sanitizer build reserves
# terabytes of shadow memory up front and cannot run under a limit.
limit="ulimit -v 2000000"
grep -qa __asan_init "$cli" && limit=":"

# expect_refused <input> <text of the reason>: one input alone, exit 1, the reason on stderr.
expect_refused() {
    local name=$1 reason=$2 code
    run extract -o "$tmp/out/o.png" "$tmp/in/$name" > /dev/null 2> "$tmp/err"
    code=$?
    [ $code -eq 1 ] || fail "extract $name: exit $code, not 1"
    grep -qF "$tmp/in/$name: " "$tmp/err" && grep -qF "($reason)" "$tmp/err" ||
        fail "extract $name: the message lacks the file or '$reason': $(cat "$tmp/err")"
    [ ! -e "$tmp/out/o.png" ] || fail "extract $name: an output was written"
}
expect_refused fifo.jpg "not a regular file: FIFO"
expect_refused zero.jpg "not a regular file: character device"
expect_refused x.jpg "not a regular file: folder"

# In a batch the FIFO fails alone and the pictures on both sides of it are done.
cp "$plain" "$tmp/in/a.jpg"
cp "$plain" "$tmp/in/c.jpg"
run extract -j 1 -o "$tmp/out" "$tmp/in/a.jpg" "$tmp/in/fifo.jpg" "$tmp/in/c.jpg" > "$tmp/batch" 2> "$tmp/err"
code=$?
[ $code -eq 1 ] || fail "batch with a FIFO: exit $code, not 1"
[ -s "$tmp/out/a.png" ] && [ -s "$tmp/out/c.png" ] || fail "batch with a FIFO: the other pictures were not written"
grep -qF "fifo.jpg: " "$tmp/err" || fail "batch with a FIFO: no message for it: $(cat "$tmp/err")"

# exif: a folder, a FIFO or a device is an unreadable input: the reason in the object and exit 1,
# as for any file that cannot be opened; no component error code, since nothing was read.
for case in "x.jpg folder" "fifo.jpg FIFO" "zero.jpg character device"; do
    name=${case%% *}
    kind=${case#* }
    run exif --json "$tmp/in/$name" > "$tmp/exif.json" 2>/dev/null
    code=$?
    [ $code -eq 1 ] || fail "exif $name: exit $code, not 1"
    jq -e --arg want "TExifInfo: ファイルを開けません: $tmp/in/$name (not a regular file: $kind)" \
        '.failure == $want and .errors == []' "$tmp/exif.json" >/dev/null ||
        fail "exif $name: $(jq -c '{failure, errors}' "$tmp/exif.json" 2>&1)"
done
want="読み取り失敗: TExifInfo: ファイルを開けません: $tmp/in/x.jpg (not a regular file: folder)"
run exif "$tmp/in/x.jpg" 2>/dev/null | grep -qF "$want" || fail "exif listing of a folder lacks the failure"

# Long sides whose images would not fit under the pixel limit: refused with the scaled size
# (strip rows included), under an address-space limit far below what they would take.
limited() { (eval "$limit"; exec timeout 20 "$cli" "$@"); }
for case in "65500 $plain 65500 x 40937" "65500 $dated 65500 x 40952" "30000 $plain 30000 x 18750"; do
    read -r side input size <<< "$case"
    limited extract --long-side "$side" -o "$tmp/out/big.png" "$input" > /dev/null 2> "$tmp/err"
    code=$?
    [ $code -eq 1 ] || fail "--long-side $side: exit $code, not 1"
    grep -qF "画像が大きすぎます: $size ピクセル (picture too large)" "$tmp/err" ||
        fail "--long-side $side on $(basename "$input"): $(cat "$tmp/err")"
done
# A long side that fits still loads under the same limit.
limited extract --long-side 640 -o "$tmp/out/fits.png" "$plain" > /dev/null 2> "$tmp/err" ||
    fail "--long-side 640: $(cat "$tmp/err")"

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all hostile-input CLI checks passed"
