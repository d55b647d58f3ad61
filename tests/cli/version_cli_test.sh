#!/bin/bash
# --version of both programs: one line of the same form, the same version, exit code 0.
# Usage: NOCTURO_PROGRAM=<nocturo> version_cli_test.sh <nocturo-cli> <tests/fixtures>
set -u
cli=$1
gui=${NOCTURO_PROGRAM:?the window program nocturo is needed for this test}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The window program answers before it needs a display.
gui_line=$(env -u DISPLAY -u WAYLAND_DISPLAY "$gui" --version 2>&1) || fail "nocturo --version exit code"
cli_line=$("$cli" --version 2>&1) || fail "nocturo-cli --version exit code"
[[ $gui_line =~ ^nocturo\ ([0-9]+(\.[0-9]+)+)$ ]] || fail "nocturo --version printed '$gui_line'"
version=${BASH_REMATCH[1]:-none}
[[ $cli_line == "nocturo-cli $version" ]] || fail "nocturo-cli --version printed '$cli_line', expected 'nocturo-cli $version'"
"$cli" --help | grep -q -- '--version' || fail "nocturo-cli --help does not name --version"

((failures == 0)) && echo "version_cli_test: all passed"
exit $((failures > 0))
