#!/bin/sh
# Runs one golden replay: the trace tool on a script, diffed against its expected trace.
# usage: run.sh TRACE_TOOL SCRIPT EXPECTED
set -eu
trace="$1"
script="$2"
expected="$3"
options=$(sed -n 's/^# trace: //p' "$script" | head -n 1)
if [ -z "$options" ]; then
    echo "$script has no '# trace:' line" >&2
    exit 2
fi
# shellcheck disable=SC2086 # the options are words on purpose
"$trace" $options --script "$script" 2>/dev/null | diff -u "$expected" - >&2
