#!/bin/bash
# The man pages: groff reads them without a warning, and nocturo-cli(1) names every command and every
# option that the commands' --help lists, the language variables and each exit status.
# Usage: manpage_cli_test.sh <nocturo-cli> <tests/fixtures>
set -u
cli=$1
man_dir=$(cd "$2/../../resources/man" && pwd)
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
command -v groff >/dev/null || { echo "FAIL: groff is needed for this test" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen

for page in nocturo.1 nocturo-cli.1; do
    warnings=$(groff -man -Tutf8 -ww -z "$man_dir/$page" 2>&1)
    [ -z "$warnings" ] || fail "$page: groff warns: $warnings"
done

# The page's text with roff's escaped hyphens made plain.
text=$(sed 's/\\-/-/g' "$man_dir/nocturo-cli.1")
for command in extract stars exif summary-join; do
    grep -q "^\.SS $command\$" <<<"$text" || fail "nocturo-cli.1 has no section for $command"
done
for command in extract stars exif; do
    options=$("$cli" "$command" --help | grep -oE '^ +(-[a-z], )?--[a-z][a-z-]*' | grep -oE -- '--[a-z][a-z-]*' |
        grep -v -e '^--help-all$')
    [ -n "$options" ] || fail "$command --help lists no options"
    for option in $options; do
        grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<<"$text" || fail "nocturo-cli.1 does not name $command $option"
    done
done
for word in NOCTURO_LANGUAGE LANGUAGE LC_ALL LC_MESSAGES LANG Ctrl+C 'progress line' --version; do
    grep -qF -- "$word" <<<"$text" || fail "nocturo-cli.1 does not name $word"
done
exit_section=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' <<<"$text")
for status in 0 1 2 130; do
    grep -qx "\.B $status" <<<"$exit_section" || fail "nocturo-cli.1 does not explain exit status $status"
done
manual=$(sed 's/\\-/-/g' "$man_dir/nocturo.1")
for word in NOCTURO_LANGUAGE LANG,en LANG,ja ctrl.txt; do
    grep -qF -- "$word" <<<"$manual" || fail "nocturo.1 does not name $word"
done

((failures == 0)) && echo "manpage_cli_test: all passed"
exit $((failures > 0))
