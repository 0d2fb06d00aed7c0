#!/bin/sh
# The HOME and TMPDIR a build's tests run in: emptied before the first test, and checked after
# the last, where anything a test left behind (a sound server's files, a browser's cache, a
# scratch file) fails the run with its name.
# usage: clean_folders.sh empty|check FOLDER...
set -eu
action="$1"
shift
status=0
for folder in "$@"; do
    case "$action" in
    empty)
        if [ -e "$folder" ]; then
            chmod -R u+w "$folder"
            rm -rf "$folder"
        fi
        mkdir -p "$folder"
        ;;
    check)
        left="$(cd "$folder" && find . -mindepth 1 -maxdepth 3 | sort | head -n 40)"
        if [ -n "$left" ]; then
            echo "the tests left these in $folder:" >&2
            echo "$left" >&2
            status=1
        fi
        ;;
    *)
        echo "usage: clean_folders.sh empty|check FOLDER..." >&2
        exit 2
        ;;
    esac
done
exit $status
