#!/bin/bash
# nocturo-cli extract when writing goes wrong: a write that fails (a file-size limit stands in for
# a full disk) keeps the old file, names the cause and fails the run; a link or a linked folder
# cannot make an output overwrite an input, and a link planted at an output is replaced, never
# written through; a killed run's scratch folder is removed by the next run, a live one's is not.
# Usage: extract_output_faults_cli_test.sh <nocturo-cli> <tests/fixtures>
set -u
cli=$1
fixtures=$2
dated=$fixtures/extract/sky_dated.jpg
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
tmp=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen
# Scratch folders of these runs go here, where the test can see every one of them.
export TMPDIR=$tmp/scratch
mkdir -p "$TMPDIR"

# ---- A failed write: `ulimit -f 0` makes every write to a file fail with EFBIG ("File too
# large"), as a full disk fails it with ENOSPC. Each case: the options, the file that must keep
# its old bytes. The outputs go to the case's own folder; stdout and stderr are pipes.
while IFS='|' read -r name options victim; do
    dir=$tmp/full-$name
    mkdir -p "$dir"
    echo "old bytes of $victim" >"$dir/$victim"
    out=$(cd "$dir" && (ulimit -f 0; exec "$cli" extract --quiet $options "$dated") 2>&1)
    rc=$?
    [ $rc -ne 0 ] || fail "$name: exit 0 after a failed write"
    [ $rc -ne 153 ] || fail "$name: killed by SIGXFSZ instead of reporting the failed write"
    grep -q "$victim.*File too large" <<<"$out" || fail "$name: the cause is not named: $out"
    grep -q "Unknown error" <<<"$out" && fail "$name: an unknown error: $out"
    [ "$(cat "$dir/$victim")" = "old bytes of $victim" ] || fail "$name: the old $victim was damaged"
    left=$(ls -A "$dir" | grep -vx "$victim")
    [ -z "$left" ] || fail "$name: files left beside it: $left"
done <<'EOF'
summary|--summary s.csv|s.csv
stars-csv|--stars st.csv|st.csv
stars-json|--stars st.json|st.json
picture-png|-o fx.png|fx.png
picture-jpg|-o fx.jpg|fx.jpg
mark|--mark m.png|m.png
EOF

# ---- Outputs that reach an input through a link: refused before anything is written.
mkdir -p "$tmp/links/sym" "$tmp/links/real"
cp "$dated" "$tmp/links/sym/b.jpg"
ln -s b.jpg "$tmp/links/sym/link.jpg"
cp "$dated" "$tmp/links/real/w.jpg"
ln -s real "$tmp/links/alias"
cp "$dated" "$tmp/links/real/x.jpg"
ln -s "$tmp/links/real/x.jpg" "$tmp/links/stars.csv"
while IFS='|' read -r name options input; do
    before=$(md5sum <"$tmp/links/$input")
    out=$(cd "$tmp/links" && "$cli" extract $options "$input" 2>&1)
    rc=$?
    [ $rc -eq 2 ] || fail "$name: exit $rc, want 2"
    grep -q "は入力を上書きしてしまいます" <<<"$out" || fail "$name: not refused: $out"
    [ "$(md5sum <"$tmp/links/$input")" = "$before" ] || fail "$name: the input was overwritten"
done <<'EOF'
link to the input|-o sym/link.jpg|sym/b.jpg
input through a linked folder|-o real/w.jpg|alias/w.jpg
output folder through a link|-o alias/w.jpg|real/w.jpg
star list linked to the input|--stars stars.csv|real/x.jpg
EOF

# A link planted at an output, pointing outside the output folder: replaced by the output.
mkdir -p "$tmp/planted/out"
echo "not yours" >"$tmp/planted/victim1"
echo "not yours" >"$tmp/planted/victim2"
ln -s ../victim1 "$tmp/planted/out/fx.png"
ln -s ../victim2 "$tmp/planted/out/s.csv"
"$cli" extract --quiet -o "$tmp/planted/out/fx.png" --summary "$tmp/planted/out/s.csv" "$dated" >/dev/null 2>&1 ||
    fail "planted link: exit $?"
for victim in victim1 victim2; do
    echo "not yours" | cmp -s - "$tmp/planted/$victim" || fail "planted link: written through to $victim"
done
[ -f "$tmp/planted/out/fx.png" ] && [ ! -L "$tmp/planted/out/fx.png" ] || fail "planted link: the picture is not a file"
[ -f "$tmp/planted/out/s.csv" ] && [ ! -L "$tmp/planted/out/s.csv" ] || fail "planted link: the summary is not a file"

# ---- Scratch folders: a run killed by a signal leaves its folder; the next run removes it.
scratch_folders() { find "$TMPDIR" -mindepth 1 -maxdepth 1 -name 'nocturo-cli-*' | sort; }
big=$fixtures/exif/orientation_landscape_6.jpg
many=()
for i in $(seq 1 200); do many+=("$big"); done
for signal in KILL TERM; do
    "$cli" extract -j 1 --long-side 300 "${many[@]}" >"$tmp/out-$signal" 2>&1 &
    pid=$!
    for _ in $(seq 1 200); do
        grep -q 'stars:' "$tmp/out-$signal" 2>/dev/null && break
        sleep 0.05
    done
    kill -$signal $pid
    wait $pid 2>/dev/null
    [ -n "$(scratch_folders)" ] || fail "SIG$signal: the run left no folder (the case shows nothing)"
    "$cli" extract --quiet --long-side 100 "$dated" >/dev/null 2>&1 || fail "SIG$signal: the next run: exit $?"
    [ -z "$(scratch_folders)" ] || fail "SIG$signal: left behind after the next run: $(scratch_folders)"
done
# A closed pipe on stdout (SIGPIPE at the first line printed) the same.
"$cli" extract --long-side 100 "$dated" "$dated" | true
"$cli" extract --quiet --long-side 100 "$dated" >/dev/null 2>&1 || fail "SIGPIPE: the next run: exit $?"
[ -z "$(scratch_folders)" ] || fail "SIGPIPE: left behind after the next run: $(scratch_folders)"

# Only folders of runs that are gone, only our names in them, never through a link: a live
# process's folder, a foreign file, a link and an old-style name all stay.
sleep 0 &
dead=$!
wait $dead
mkdir "$TMPDIR/nocturo-cli-$$-live01" "$TMPDIR/nocturo-cli-$dead-dead01" "$TMPDIR/nocturo-cli-$dead-dead02"
touch "$TMPDIR/nocturo-cli-$$-live01/scaled-0.jpg" "$TMPDIR/nocturo-cli-$dead-dead01/scaled-3.jpg"
touch "$TMPDIR/nocturo-cli-$dead-dead02/scaled-0.jpg" "$TMPDIR/nocturo-cli-$dead-dead02/notes.txt"
mkdir "$tmp/elsewhere" && touch "$tmp/elsewhere/scaled-0.jpg"
ln -s "$tmp/elsewhere" "$TMPDIR/nocturo-cli-$dead-link01"
mkdir "$TMPDIR/nocturo-cli-Ab12Cd"
"$cli" extract --quiet "$dated" >/dev/null 2>&1 || fail "cleaning run: exit $?"
[ -f "$TMPDIR/nocturo-cli-$$-live01/scaled-0.jpg" ] || fail "a live run's scratch file was removed"
[ ! -e "$TMPDIR/nocturo-cli-$dead-dead01" ] || fail "a dead run's folder stayed"
[ "$(ls -A "$TMPDIR/nocturo-cli-$dead-dead02")" = "notes.txt" ] || fail "a foreign file was removed, or ours stayed"
[ -f "$tmp/elsewhere/scaled-0.jpg" ] && [ -L "$TMPDIR/nocturo-cli-$dead-link01" ] || fail "a link was followed"
[ -d "$TMPDIR/nocturo-cli-Ab12Cd" ] || fail "a folder of another name was removed"

if [ $failures -ne 0 ]; then
    echo "$failures failed" >&2
    exit 1
fi
echo "extract output faults cli: all passed"
