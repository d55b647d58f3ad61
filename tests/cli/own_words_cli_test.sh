#!/bin/bash
# The command line's own words (usage errors, a batch's lines, Ctrl+C, a summary it cannot write,
# the progress line) follow the language as the engine's messages do: Japanese for a Japanese
# choice, English for every other, chosen by NOCTURO_LANGUAGE or the locale. --help, the JSON, the
# CSV files and exit codes are the same in every language.
# Usage: own_words_cli_test.sh <nocturo-cli> <tests/fixtures>
set -u
cli=$1
fixtures=$2
dated=$fixtures/extract/sky_dated.jpg  # 320 x 200 with a shooting date
big=$fixtures/exif/orientation_landscape_6.jpg
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
command -v python3 >/dev/null || { echo "FAIL: python3 is needed for this test" >&2; exit 1; }
tmp=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen
source "$(dirname "$0")/interrupt_support.sh"

printf 'garbage, not a picture' >"$tmp/broken.jpg"

# Each environment: the language variables set (every other one unset), a name, the language.
environments='NOCTURO_LANGUAGE=ja|nl-ja|ja
NOCTURO_LANGUAGE=en|nl-en|en
LANG=ja_JP.UTF-8|lang-ja|ja
LANG=en_US.UTF-8|lang-en|en'

# speak VARS CMD...: the CLI with exactly these language variables.
speak() {
    local vars=$1
    shift
    # shellcheck disable=SC2086  # the variables are words of their own
    env -u NOCTURO_LANGUAGE -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG $vars "$cli" "$@"
}

# The environments come on fd 3: the commands below must not eat them from stdin.
while IFS='|' read -r -u 3 vars name language; do
    d=$tmp/$name
    mkdir -p "$d/pictures" "$d/lists"

    # ---- Whole lines of stderr, each in the language chosen, with the exit status they come with.
    while IFS='|' read -r status args english japanese; do
        [ -n "$status" ] || continue
        if [ "$language" = ja ]; then want=$japanese; else want=$english; fi
        # shellcheck disable=SC2086
        speak "$vars" $args >/dev/null 2>"$d/err"
        rc=$?
        [ $rc -eq "$status" ] || fail "[$name] $args: exit $rc, want $status"
        grep -qxF -- "$want" "$d/err" || fail "[$name] $args: no line '$want' in: $(cat "$d/err")"
    done <<CASES
2|extract --no-such-option $dated|nocturo-cli extract: Unknown option 'no-such-option'.|nocturo-cli extract: 不明なオプションです: 'no-such-option'
2|extract --quality 0 $dated|nocturo-cli extract: --quality: 0 is out of range (1..100)|nocturo-cli extract: --quality: 0 は範囲外です (1..100)
2|extract -o $tmp/out.png|nocturo-cli extract: no INPUT given|nocturo-cli extract: INPUT が指定されていません
2|extract $dated $dated -o $tmp/one.png|nocturo-cli extract: -o: with several inputs '$tmp/one.png' must be an existing folder|nocturo-cli extract: -o: 入力が複数のときは '$tmp/one.png' は既存のフォルダでなければなりません
2|stars $dated|nocturo-cli stars: nothing to write: give -o PATH or --summary PATH.csv|nocturo-cli stars: 書き出すものがありません: -o PATH か --summary PATH.csv を指定してください
2|stars -o $tmp/list.txt $dated|nocturo-cli stars: -o: '$tmp/list.txt' must end in .csv or .json|nocturo-cli stars: -o: '$tmp/list.txt' の末尾は .csv か .json でなければなりません
2|exif|nocturo-cli exif: no FILE given (see --help)|nocturo-cli exif: FILE が指定されていません (--help を参照)
2|summary-join $tmp/joined.csv|nocturo-cli summary-join: an output and at least one input needed|nocturo-cli summary-join: 出力ファイルと 1 つ以上の入力ファイルが必要です
1|summary-join $tmp/joined.csv $tmp/broken.jpg|nocturo-cli summary-join: $tmp/broken.jpg is no summary of nocturo-cli extract (its first line does not start with the column 'file')|nocturo-cli summary-join: $tmp/broken.jpg は nocturo-cli extract の集計ファイルではありません (1 行目が列 'file' で始まっていません)
2|frobnicate|nocturo-cli: unknown command 'frobnicate'|nocturo-cli: 不明なコマンドです: 'frobnicate'
CASES

    # ---- A batch: a broken input (the engine's words) and a --rect outside the picture (ours).
    speak "$vars" extract -j 1 --quiet --rect 0,0,399,399 "$tmp/broken.jpg" "$dated" -o "$d/pictures" \
        --summary "$d/summary.csv" >"$d/batch.out" 2>"$d/batch.err"
    echo $? >"$d/batch.status"
    if [ "$language" = ja ]; then
        want=("$tmp/broken.jpg: JPEG として読めません: Not a JPEG file: starts with 0x67 0x61"
            "$dated: --rect 0,0,399,399 が画像 (320 x 200) の外にはみ出しています")
    else
        want=("$tmp/broken.jpg: Cannot read as JPEG: Not a JPEG file: starts with 0x67 0x61"
            "$dated: --rect 0,0,399,399 is not inside the picture (320 x 200)")
    fi
    [ "$(cat "$d/batch.err")" = "$(printf '%s\n' "${want[@]}")" ] || fail "[$name] the batch's lines: $(cat "$d/batch.err")"

    # ---- --time: each file's phases (the second alone: -j 1 adds the bare decode) and the batch's line.
    mkdir -p "$d/timed"
    speak "$vars" extract -j 1 --quiet --time "$big" "$dated" -o "$d/timed" >/dev/null 2>"$d/time.err" ||
        fail "[$name] --time: exit $?"
    if [ "$language" = ja ]; then
        phases="^$dated: デコード [0-9.]+ ms、抽出 [0-9.]+ ms、拡大 [0-9.]+ ms、計数 [0-9.]+ ms、"
        phases+="エンコード [0-9.]+ ms、デコードのみ [0-9.]+ ms、描画/デコードのみ [0-9.]+\$"
        batch="^一括処理: 2 ファイルを [0-9]+ ms で処理 \(-j 1\): 毎秒 [0-9.]+ ファイル、1 ファイルあたり [0-9]+ ms、"
        batch+="デコード [0-9]+ %・描画 [0-9]+ %・エンコード [0-9]+ %、最大メモリ [0-9]+ MiB\$"
    else
        phases="^$dated: decode [0-9.]+ ms, extract [0-9.]+ ms, enlarge [0-9.]+ ms, count [0-9.]+ ms, "
        phases+="encode [0-9.]+ ms, bare decode [0-9.]+ ms, draw/bare decode [0-9.]+\$"
        batch="^batch: 2 files in [0-9]+ ms at -j 1: [0-9.]+ files/s, [0-9]+ ms per file; "
        batch+="decode [0-9]+ %, draw [0-9]+ %, encode [0-9]+ %; peak memory [0-9]+ MiB\$"
    fi
    grep -Eq "$phases" "$d/time.err" || fail "[$name] --time phases in $language: $(cat "$d/time.err")"
    grep -Eq "$batch" "$d/time.err" || fail "[$name] --time batch line in $language: $(cat "$d/time.err")"

    # ---- What programs read, for the comparison below: the JSON, a star list, a summary, a join.
    speak "$vars" exif --json "$fixtures/exif/Canon_40D.jpg" "$tmp/broken.jpg" >"$d/exif.json" 2>/dev/null
    speak "$vars" extract --quiet "$dated" -o "$d/pictures/dated.png" --stars "$d/lists/dated.csv" >/dev/null 2>&1
    speak "$vars" stars -j 1 --quiet "$dated" "$tmp/broken.jpg" -o "$d/lists" --summary "$d/stars.csv" >/dev/null 2>&1
    speak "$vars" summary-join "$d/joined.csv" "$d/summary.csv" "$d/summary.csv" >/dev/null 2>&1
    echo $? >"$d/join.status"
    speak "$vars" --help >"$d/help.txt"
    for command in extract stars exif summary-join; do speak "$vars" $command --help >"$d/$command-help.txt"; done

    # ---- Ctrl+C in a long batch: how many inputs were done, of how many.
    many=()
    for _ in $(seq 1 400); do many+=("$big"); done
    # env execs the CLI, so that the signal reaches it and not a shell waiting for it.
    # shellcheck disable=SC2086
    interrupt_batch "$d/stopped" env -u NOCTURO_LANGUAGE -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG $vars \
        "$cli" extract -j 1 "${many[@]}"
    rc=$?
    [ $rc -eq 130 ] || fail "[$name] Ctrl+C: exit $rc, want 130"
    done_count=$(grep -c 'stars:' "$d/stopped")
    if [ "$language" = ja ]; then
        want="nocturo-cli extract: 400 件中 $done_count 件を処理したところで中断しました"
    else
        want="nocturo-cli extract: interrupted after $done_count of 400 inputs"
    fi
    [ "$(tail -n 1 "$d/stopped.err")" = "$want" ] || fail "[$name] Ctrl+C: '$(cat "$d/stopped.err")', want '$want'"

    # ---- A summary that cannot be written (every write fails with EFBIG under ulimit -f 0). The
    # reason is the C library's; stdout and stderr are pipes, which the limit does not touch.
    err=$( (ulimit -f 0; speak "$vars" stars --quiet --summary "$d/full.csv" "$dated") 2>&1 >/dev/null)
    rc=$?
    [ $rc -eq 1 ] || fail "[$name] unwritable summary: exit $rc, want 1"
    if [ "$language" = ja ]; then
        want="nocturo-cli stars: 集計ファイル $d/full.csv を書き込めません: "
    else
        want="nocturo-cli stars: cannot write the summary $d/full.csv: "
    fi
    [[ $err == "$want"* ]] || fail "[$name] unwritable summary: '$err', want '$want…'"

    # ---- The progress line on a terminal.
    if command -v script >/dev/null; then
        script -qec "env -u NOCTURO_LANGUAGE -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG $vars \
            '$cli' extract '$dated' '$dated' '$dated'" /dev/null \
            </dev/null >"$d/tty" 2>&1 || fail "[$name] on a terminal: exit $?"
        if [ "$language" = ja ]; then
            pattern=$'\r\[[0-9]/3\] sky_dated\.jpg  経過 [0-9]*:[0-9][0-9]  残り '
        else
            pattern=$'\r\[[0-9]/3\] sky_dated\.jpg  elapsed [0-9]*:[0-9][0-9]  left '
        fi
        grep -q "$pattern" "$d/tty" || fail "[$name] no progress line in $language: $(cat -v "$d/tty")"
    else
        fail "script (util-linux) is needed for the progress line"
    fi
done 3<<<"$environments"

# ---- The same bytes in every language: help, JSON, star lists, exit codes, stdout's "stars:"
# lines; the summaries but for the time each input took.
for f in help.txt extract-help.txt stars-help.txt exif-help.txt summary-join-help.txt exif.json lists/dated.csv \
    lists/sky_dated.csv batch.status batch.out join.status; do
    for name in nl-en lang-ja lang-en; do
        cmp -s "$tmp/nl-ja/$f" "$tmp/$name/$f" || fail "$f differs between nl-ja and $name"
    done
done
python3 - "$tmp" <<'PY' || fail "summaries differ between the languages"
import csv, sys
root = sys.argv[1]
for name in ("summary.csv", "stars.csv", "joined.csv"):
    tables = []
    for env in ("nl-ja", "nl-en", "lang-ja", "lang-en"):
        rows = list(csv.DictReader(open(f"{root}/{env}/{name}", encoding="utf-8", newline="")))
        for r in rows:
            r.pop("ms", None)
        tables.append(rows)
    assert all(t == tables[0] for t in tables), (name, tables)
    # Our own words in the error column are the English they are written in, the engine's its Japanese.
    errors = sorted(r["error"] for r in tables[0] if r["error"])
    if name == "stars.csv":
        assert errors == ["JPEG として読めません: Not a JPEG file: starts with 0x67 0x61"], errors
    else:
        assert "--rect 0,0,399,399 is not inside the picture (320 x 200)" in errors, errors
PY

((failures == 0)) && echo "own_words_cli_test: all passed"
exit $((failures > 0))
