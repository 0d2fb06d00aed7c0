#!/bin/sh
# The solver's end-to-end checks, run from the build folder beside the sprite sheet.
#   check.sh survives SOLVER TRACE_TOOL SEED PLAY_FRAMES
#       the solver's script, replayed by the trace tool, flies every play frame: no game over;
#       and the solver says nothing on standard error, which is no terminal
#   check.sh proves SOLVER SEED PLAY_FRAMES LINE [FIGURE...]
#       the solver finds no input (status 3) and says LINE; each FIGURE, "name: value", is
#       one of the lines of its --stats
#   check.sh same SOLVER SEED PLAY_FRAMES SCRIPT
#       the solver prints SCRIPT byte for byte, as on every run and every build
set -eu
mode=$1
shift
output=$(mktemp)
trace=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$output" "$trace" "$errors"' EXIT

case "$mode" in
survives)
    solver=$1 tool=$2 seed=$3 frames=$4
    "$solver" --seed "$seed" --frames "$frames" >"$output" 2>"$errors"
    if [ -s "$errors" ]; then
        echo "the solver wrote on standard error:" >&2
        cat "$errors" >&2
        exit 1
    fi
    options=$(sed -n 's/^# trace: //p' "$output" | head -n 1)
    # shellcheck disable=SC2086 # the options are words on purpose
    "$tool" $options --script "$output" >"$trace"
    # The title, then play to the end: every line's phase is 3 (title) or 0 (play), and the
    # last play frame asked for is the trace's last line, in play.
    awk -v frames="$frames" '
        $2 != 0 && $2 != 3 { print "frame " $1 ": phase " $2 ", not play"; bad = 1; exit }
        $2 == 0 && !first { first = $1 }
        { last = $1; phase = $2 }
        END {
            if (bad) exit 1
            if (phase != 0 || last - first < frames) {
                print "the trace ends on frame " last " in phase " phase ", after " \
                      last - first " play frames of " frames
                exit 1
            }
        }' "$trace"
    ;;
proves)
    solver=$1 seed=$2 frames=$3 line=$4
    shift 4
    status=0
    "$solver" --seed "$seed" --frames "$frames" --stats >"$output" 2>"$errors" || status=$?
    if [ "$status" -ne 3 ] || [ "$(cat "$output")" != "$line" ]; then
        echo "status $status, expected 3; printed:" >&2
        cat "$output" "$errors" >&2
        exit 1
    fi
    for figure in "$@"; do
        if ! grep -qxF "$figure" "$errors"; then
            echo "not among its figures: $figure" >&2
            cat "$errors" >&2
            exit 1
        fi
    done
    ;;
same)
    solver=$1 seed=$2 frames=$3 script=$4
    "$solver" --seed "$seed" --frames "$frames" >"$output"
    if ! diff -u "$script" "$output" >&2; then
        echo "Not the script of every other run: if the search was changed on purpose, renew it" >&2
        echo "with: $solver --seed $seed --frames $frames >$script" >&2
        exit 1
    fi
    ;;
*)
    echo "usage: check.sh survives|proves|same ..." >&2
    exit 2
    ;;
esac
