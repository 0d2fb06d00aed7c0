#!/bin/sh
# The browser build's trace tool under node, beside the sheet and away from it: beside it the
# tool says nothing on standard error; away from it, the one line the desktop's tool gives.
# usage: trace_sheet_test.sh TRACE_COMMAND SITE_FOLDER
set -eu
trace="$1"
site="$2"
away=$(mktemp -d)
trap 'rm -rf "$away"' EXIT

(cd "$site" && "$trace" --seed 1 --frames 2 >"$away/beside.out" 2>"$away/beside.err")
if [ -s "$away/beside.err" ] || [ "$(wc -l <"$away/beside.out")" -ne 2 ]; then
    echo "beside the sheet, the trace tool said:" >&2
    cat "$away/beside.err" >&2
    exit 1
fi

(cd "$away" && "$trace" --seed 1 --frames 2 >away.out 2>away.err)
expected="gandrel: cannot load sprites.bmp: Couldn't open sprites.bmp: No such file or directory"
if [ "$(cat "$away/away.err")" != "$expected" ] || [ "$(wc -l <"$away/away.out")" -ne 2 ]; then
    echo "away from the sheet, the trace tool said:" >&2
    cat "$away/away.err" >&2
    exit 1
fi
