#!/bin/sh
# Runs one golden replay: the trace tool on a script, diffed against its expected trace.
# usage: run.sh TRACE_TOOL SCRIPT EXPECTED
#        run.sh --update TRACE_TOOL [SCRIPT...]   rewrites the expected traces (all by default)
set -eu
here=$(cd "$(dirname "$0")" && pwd)

options_of() {
    options=$(sed -n 's/^# trace: //p' "$1" | head -n 1)
    if [ -z "$options" ]; then
        echo "$1 has no '# trace:' line" >&2
        exit 2
    fi
}

if [ "${1:-}" = "--update" ]; then
    trace="$2"
    shift 2
    if [ $# -eq 0 ]; then
        set -- "$here"/*.script
    fi
    for script in "$@"; do
        options_of "$script"
        expected="${script%.script}.expected"
        # shellcheck disable=SC2086 # the options are words on purpose
        "$trace" $options --script "$script" >"$expected.new"
        mv "$expected.new" "$expected"
        echo "wrote $expected"
    done
    exit 0
fi

trace="$1"
script="$2"
expected="$3"
options_of "$script"
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
# The trace tool's complaints stay on standard error, so a failing replay shows why.
# shellcheck disable=SC2086 # the options are words on purpose
"$trace" $options --script "$script" >"$actual"
diff -u "$expected" "$actual" >&2
