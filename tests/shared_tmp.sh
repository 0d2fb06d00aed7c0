#!/bin/sh
# The unit tests on a machine shared with others: another user's run has left files with
# every name a test might pick in the temporary folder, and they are not ours to write (as
# root, whom no file refuses, a folder of that name stands in). The tests that write files
# must still pass, and leave the folder as they found it.
# usage: shared_tmp.sh UNIT_TESTS
set -eu
unit_tests="$1"
tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT
for name in ok good long bad1 bad2 bad3 bad4 bad5 bad6 bad7 trace-fifo trace-errors \
    pilot-errors help-errors tool-errors bad-colour.txt bad.bmp sheet-guard solve-errors \
    solve-help-errors solve-write-errors; do
    mkdir "$tmp/$name"
done
ls -A "$tmp" >"$tmp.before"
status=0
TEST_TMPDIR="$tmp" TMPDIR="$tmp" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    "$unit_tests" --gtest_brief=1 \
    --gtest_filter='TraceTool.*:Tools.*:MakeSprites.*:SheetGuard.*:Render.*:SolveTool.*' || status=1
ls -A "$tmp" >"$tmp.after"
if ! diff -u "$tmp.before" "$tmp.after" >&2; then
    echo "the unit tests left files in the temporary folder" >&2
    status=1
fi
rm -f "$tmp.before" "$tmp.after"
exit $status
