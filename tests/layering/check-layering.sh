#!/usr/bin/env bash
# Lists every include that crosses a layer the wrong way and fails if there is one:
#   src/protocol  must not include FLTK or src/platform,
#   src/platform  must not include FLTK.
set -euo pipefail
src="$1"

crossings=$(
  { grep -rnE '^\s*#\s*include\s*[<"](FL/|platform/)' "$src/protocol" || true
    grep -rnE '^\s*#\s*include\s*[<"]FL/' "$src/platform" || true
  }
)
if [ -n "$crossings" ]; then
  echo "Includes against the layering:"
  echo "$crossings"
  exit 1
fi
echo "layering: src/protocol is free of FLTK and platform code; src/platform is free of FLTK"
