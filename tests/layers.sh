#!/bin/sh
# The layers of the house as the includes show them. The game's code in src/ includes only the
# game's own files: the tools use the game, never the reverse, and the page is built from src/
# alone. The craft's geometry lies below the player and the tunnel, and the tunnel beside the
# player, not on it.
# usage: layers.sh SOURCE_DIR
set -eu
src="$1/src"
status=0

# Every quoted include names a file of src/, from src/ or from the including file's folder.
for file in $(find "$src" -name '*.cpp' -o -name '*.h' | sort); do
    for header in $(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file"); do
        if [ ! -f "$src/$header" ] && [ ! -f "$(dirname "$file")/$header" ]; then
            echo "${file#"$1"/} includes $header, which is not the game's own code" >&2
            status=1
        fi
    done
done

# FOLDER INCLUDED: no file of src/FOLDER includes one of src/INCLUDED.
while read -r folder included; do
    for file in $(grep -l "^#include \"$included/" "$src/$folder"/* 2>/dev/null); do
        echo "${file#"$1"/} includes $included/: $folder/ must not build on $included/" >&2
        status=1
    done
done <<'NEVER'
tunnel player
geometry player
geometry tunnel
NEVER
exit $status
