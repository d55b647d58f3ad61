#!/bin/bash
# Processing an archive over several processes or machines: nocturo-cli extract under GNU parallel
# (local host through --sshlogin :, a job log, a resumed run) and the body of the Slurm job-array
# script, each writing summary parts that summary-join makes one CSV of; the join must give the
# rows of one single-process run. Then what summary-join refuses and why.
# Usage: summary_join_cli_test.sh <nocturo-cli> <tests/fixtures>
set -u
cli=$1
fixtures=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
sbatch_script=$root/resources/slurm/nocturo-extract-array.sbatch
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
command -v python3 >/dev/null || { echo "FAIL: python3 is needed for this test" >&2; exit 1; }
command -v parallel >/dev/null || { echo "FAIL: GNU parallel is needed (./test.sh installs it)" >&2; exit 1; }
tmp=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8

# Seven pictures: the fixtures under plain and awkward names (a comma and quotes, a leading dash,
# a blank), and one that is no JPEG, so that an error row goes through too.
pics=$tmp/pics
mkdir "$pics"
cp "$fixtures/extract/sky_plain.jpg" "$pics/01 plain.jpg"
cp "$fixtures/extract/sky_dated.jpg" "$pics/02,dated \"q\".jpg"
cp "$fixtures/extract/sky_gps.jpg" "$pics/03-gps.jpg"
cp "$fixtures/extract/sky_offset.jpg" "$pics/-04 offset.jpg"
printf 'not a picture' > "$pics/05 broken.jpg"
cp "$fixtures/extract/sky_gps.jpg" "$pics/06 gps'again.jpg"
cp "$fixtures/extract/sky_plain.jpg" "$pics/07 plain.jpg"
find "$pics" -name '*.jpg' | LC_ALL=C sort > "$tmp/list.txt"
n=$(wc -l < "$tmp/list.txt")
mapfile -t inputs < "$tmp/list.txt"

"$cli" extract -j 1 --quiet --summary "$tmp/single.csv" -- "${inputs[@]}" > /dev/null 2>&1
[ $? -eq 1 ] || fail "the single run exits 1 for its broken input"

# The rows of two summaries compared without the time column (it differs run to run), by name,
# so that columns added at the end are compared too.
same_rows() {
    python3 - "$1" "$2" <<'PY'
import csv, sys
def rows(path):
    with open(path, newline='', encoding='utf-8') as f:
        r = list(csv.reader(f))
    ms = r[0].index('ms')
    return [row[:ms] + row[ms + 1:] for row in r]
a, b = rows(sys.argv[1]), rows(sys.argv[2])
if a != b:
    sys.exit(f"{sys.argv[1]} and {sys.argv[2]} differ:\n{a}\n{b}")
PY
}

python3 - "$tmp/single.csv" "$n" <<'PY' || fail "the single run's summary is the reference it should be"
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')))
assert len(rows) == int(sys.argv[2]), len(rows)
names = [r['file'].rsplit('/', 1)[1] for r in rows]
assert '02,dated "q".jpg' in names and "06 gps'again.jpg" in names, names
broken = [r for r in rows if r['file'].endswith('05 broken.jpg')][0]
assert broken['error'] and not broken['stars'], broken
PY

# ---- GNU parallel on the local host (":" in --sshlogin), one picture a job, two at once.
run_parallel() {  # list joblog
    parallel --will-cite --sshlogin : -j 2 --joblog "$2" "${@:3}" \
        "$cli" extract -j 1 --quiet --summary "$tmp/parts/part-{#}.csv" -- {} :::: "$1" > /dev/null 2>&1
}
mkdir "$tmp/parts"
run_parallel "$tmp/list.txt" "$tmp/jobs.log"
[ $? -eq 1 ] || fail "parallel counts the one failed job in its exit status"
[ "$(ls "$tmp/parts" | wc -l)" -eq "$n" ] || fail "one part a job: $(ls "$tmp/parts")"
[ "$(awk 'NR > 1 && $7 == 1' "$tmp/jobs.log" | wc -l)" -eq 1 ] || fail "the job log shows the one failed job"
# The parts in any order (a glob puts part-10 before part-2): the rows come out by file name.
mapfile -t parts < <(printf '%s\n' "$tmp"/parts/part-*.csv | sort -r)
"$cli" summary-join "$tmp/joined.csv" "${parts[@]}" || fail "summary-join of the parallel parts: exit $?"
same_rows "$tmp/single.csv" "$tmp/joined.csv" || fail "parallel + summary-join gives the single run's rows"

# Resumed: a run stopped after three pictures, then the whole list with --resume runs only the
# rest; the parts already written stay as they were.
rm -rf "$tmp/parts" && mkdir "$tmp/parts"
head -n 3 "$tmp/list.txt" > "$tmp/first3.txt"
run_parallel "$tmp/first3.txt" "$tmp/resume.log"
[ $? -eq 0 ] || fail "the first three pictures process"
inode_before=$(stat -c %i "$tmp/parts/part-1.csv")
run_parallel "$tmp/list.txt" "$tmp/resume.log" --resume
[ "$(awk 'NR > 1 { print $1 }' "$tmp/resume.log" | sort -n | tr '\n' ' ')" = "$(seq -s ' ' 1 "$n") " ] \
    || fail "each job once in the resumed job log: $(cat "$tmp/resume.log")"
[ "$(stat -c %i "$tmp/parts/part-1.csv")" = "$inode_before" ] || fail "--resume ran a finished job again"
"$cli" summary-join "$tmp/resumed.csv" "$tmp"/parts/part-*.csv || fail "summary-join after --resume: exit $?"
same_rows "$tmp/single.csv" "$tmp/resumed.csv" || fail "the resumed run joins to the single run's rows"

# ---- The Slurm job-array script, its body run with SLURM_ARRAY_TASK_ID set: three pictures a task.
export NOCTURO_CLI=$cli
tasks=$(((n + 2) / 3))
for ((k = 0; k < tasks; k++)); do
    SLURM_ARRAY_TASK_ID=$k bash "$sbatch_script" "$tmp/list.txt" "$tmp/slurm" 3 > /dev/null 2>&1
    status=$?
    # Task 1 holds 04..06, the broken picture among them.
    [ $status -eq $((k == 1 ? 1 : 0)) ] || fail "slurm task $k: exit $status"
done
[ "$(ls "$tmp/slurm/parts")" = "$(printf 'part-%06d.csv\n' $(seq 0 $((tasks - 1))))" ] \
    || fail "slurm parts: $(ls "$tmp/slurm/parts")"
"$cli" summary-join "$tmp/slurm.csv" "$tmp"/slurm/parts/part-*.csv || fail "summary-join of the slurm parts: exit $?"
same_rows "$tmp/single.csv" "$tmp/slurm.csv" || fail "the job array joins to the single run's rows"
inode_before=$(stat -c %i "$tmp/slurm/parts/part-000000.csv")
out=$(SLURM_ARRAY_TASK_ID=0 bash "$sbatch_script" "$tmp/list.txt" "$tmp/slurm" 3 2>&1) || fail "a resubmitted task: exit $?"
[[ $out == *skipped* ]] && [ "$(stat -c %i "$tmp/slurm/parts/part-000000.csv")" = "$inode_before" ] \
    || fail "a resubmitted task whose part exists is skipped: $out"
SLURM_ARRAY_TASK_ID=$tasks bash "$sbatch_script" "$tmp/list.txt" "$tmp/slurm" 3 > /dev/null 2>&1 \
    || fail "a task past the list's end has nothing to do"
out=$(bash "$sbatch_script" "$tmp/list.txt" "$tmp/slurm" 3 2>&1) && fail "outside a job array the script runs"
[[ $out == *"array"* ]] || fail "outside a job array it says so: $out"

# ---- Headers: a newer part with columns added at the end joins (older rows get empty cells there);
# any other difference is refused with the column named, and the output is left alone.
part1=$tmp/parts/part-1.csv
part2=$tmp/parts/part-2.csv
python3 - "$part2" "$tmp/newer.csv" <<'PY'
import sys
lines = open(sys.argv[1], encoding='utf-8').read().splitlines()
out = [lines[0] + ',fwhm,"note, quoted"'] + [l + ',2.5,"x, ""y"""' for l in lines[1:]]
open(sys.argv[2], 'w', encoding='utf-8').write('\n'.join(out) + '\n')
PY
"$cli" summary-join "$tmp/mixed.csv" "$part1" "$tmp/newer.csv" || fail "a part with added columns joins: exit $?"
python3 - "$tmp/mixed.csv" <<'PY' || fail "the joined header is the wider one, older rows padded"
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))
assert rows[0][-3:] == ['error', 'fwhm', 'note, quoted'], rows[0]
assert len(rows) == 3 and all(len(r) == len(rows[0]) for r in rows), rows
assert rows[1][-2:] == ['', ''] and rows[2][-2:] == ['2.5', 'x, "y"'], rows
PY
echo "keep" > "$tmp/out.csv"
check_refused() {  # name file-contents expected-message-part
    printf '%b' "$2" > "$tmp/$1.csv"
    "$cli" summary-join "$tmp/out.csv" "$part1" "$tmp/$1.csv" > "$tmp/stdout" 2> "$tmp/stderr"
    local status=$?
    [ $status -eq 1 ] || fail "$1: exit $status"
    grep -qF -- "$3" "$tmp/stderr" || fail "$1: the message says '$3': $(cat "$tmp/stderr")"
    [ "$(cat "$tmp/out.csv")" = keep ] || fail "$1: the output was touched"
}
header=$(head -n 1 "$part1")
check_refused renamed "${header/,stars,/,count,}\nx.jpg,,,,,,,,,,,,,,\n" "10 列目で異なります ('count' と 'stars')"
check_refused no-summary "name,size\na,1\n" "は nocturo-cli extract の集計ファイルではありません"
check_refused short-row "$header\nx.jpg,1,2\n" "2 行目の欄は 3 個"
check_refused open-quote "$header\n\"x.jpg,,,,\n" "閉じていません"
check_refused empty "" "集計ファイルではありません"
"$cli" summary-join "$tmp/out.csv" "$part1" "$tmp/missing.csv" 2> "$tmp/stderr"
[ $? -eq 1 ] && grep -qF "$tmp/missing.csv" "$tmp/stderr" || fail "a missing input is named"
mkfifo "$tmp/fifo.csv"
timeout 10 "$cli" summary-join "$tmp/out.csv" "$tmp/fifo.csv" 2> "$tmp/stderr"
[ $? -eq 1 ] || fail "a FIFO is refused, not waited on"
"$cli" summary-join "$tmp/no/such/dir/out.csv" "$part1" 2> "$tmp/stderr"
[ $? -eq 1 ] && grep -qF "$tmp/no/such/dir/out.csv" "$tmp/stderr" || fail "an unwritable output: $(cat "$tmp/stderr")"
"$cli" summary-join "$tmp/out.csv" > /dev/null 2>&1
[ $? -eq 2 ] || fail "no input: exit 2"
"$cli" summary-join --help | grep -q "summary-join OUT.csv IN.csv" || fail "--help"
# The output may be one of the inputs: everything is read before it is replaced.
cp "$tmp/joined.csv" "$tmp/self.csv"
"$cli" summary-join "$tmp/self.csv" "$tmp/self.csv" "$part1" || fail "output among the inputs: exit $?"
first=$(sed -n '2s/,.*//p' "$part1")
[ "$(grep -c -- "^$first," "$tmp/self.csv")" -eq 2 ] && [ "$(wc -l < "$tmp/self.csv")" -eq $((n + 2)) ] \
    || fail "the output joined with itself keeps both rows of $first"

if [ $failures -ne 0 ]; then
    echo "$failures failed" >&2
    exit 1
fi
echo "summary join cli: all passed"
