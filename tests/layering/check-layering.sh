#!/usr/bin/env bash
# Lists every include that crosses a layer the wrong way and fails if there is one:
#   src/protocol  must not include FLTK or src/platform,
#   src/platform  must not include FLTK,
#   the parameter set file and compare units (src/gui/sets/Set{File,Compare}.*) must not
#   include FLTK or other GUI units.
set -euo pipefail
src="$1"

crossings=$(
  { grep -rnE '^\s*#\s*include\s*[<"](FL/|platform/)' "$src/protocol" || true
    grep -rnE '^\s*#\s*include\s*[<"]FL/' "$src/platform" || true
    grep -nE '^\s*#\s*include\s*[<"](FL/|gui/|platform/)' "$src"/gui/sets/SetFile.* "$src"/gui/sets/SetCompare.* || true
  }
)
if [ -n "$crossings" ]; then
  echo "Includes against the layering:"
  echo "$crossings"
  exit 1
fi
echo "layering: src/protocol is free of FLTK and platform code; src/platform and the parameter set files are free of FLTK"
