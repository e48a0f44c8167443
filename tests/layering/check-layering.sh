#!/usr/bin/env bash
# Lists every include that crosses a layer the wrong way and fails if there is one:
#   src/protocol  must not include FLTK or src/platform,
#   src/platform  must not include FLTK,
#   src/gui       must not include anything of src/app (the shell sits on top of the pages),
#   the pages     (src/gui/pages) must reach neither the link nor the scheduler, also not
#                 through other headers: they hand requests back and take answers, the shell
#                 drives the link,
#   the parameter set file and compare units (src/gui/sets/Set{File,Compare}.*) must not
#   include FLTK or other GUI units,
#   the shell's FLTK-free units (src/app/PollTable.*, DisplayTable.*, DisplayTexts.*,
#   TurnRotation.*) and the trend's record, axes, view and PNG writer (src/gui/trend) must not
#   reach FLTK, also not through the headers they include.
set -euo pipefail
src="$1"

# The includes matching a pattern that a file reaches through its quoted includes (resolved
# beside the file, then under src/), one "file:line:include" per hit.
reachable() {
  local pattern="$2"
  local -A seen=()
  local queue=("$(realpath "$1")")
  while [ ${#queue[@]} -gt 0 ]; do
    local file="${queue[0]}"
    queue=("${queue[@]:1}")
    [ -n "${seen[$file]:-}" ] && continue
    seen[$file]=1
    grep -nE "$pattern" "$file" | sed "s|^|$1 reaches $file:|" || true
    local included
    while IFS= read -r included; do
      for candidate in "$(dirname "$file")/$included" "$src/$included"; do
        if [ -f "$candidate" ]; then
          queue+=("$(realpath "$candidate")")
          break
        fi
      done
    done < <(sed -nE 's/^\s*#\s*include\s*"([^"]+)".*/\1/p' "$file")
  done
}

crossings=$(
  { grep -rnE '^\s*#\s*include\s*[<"](FL/|platform/)' "$src/protocol" || true
    grep -rnE '^\s*#\s*include\s*[<"]FL/' "$src/platform" || true
    grep -rnE '^\s*#\s*include\s*"(app/|Korvant|Shell|PollTable|DisplayTable|DisplayTexts|TurnRotation|Settings|RememberedSettings)' "$src/gui" || true
    for page in "$src"/gui/pages/*; do
      reachable "$page" '^\s*#\s*include\s*"(protocol/)?(Link|LinkPanel|Scheduler)\.hpp"'
    done
    grep -nE '^\s*#\s*include\s*[<"](FL/|gui/|platform/)' "$src"/gui/sets/SetFile.* "$src"/gui/sets/SetCompare.* || true
    for unit in "$src"/app/PollTable.* "$src"/app/DisplayTable.* "$src"/app/DisplayTexts.* "$src"/app/TurnRotation.* \
      "$src"/gui/trend/*; do
      reachable "$unit" '^\s*#\s*include\s*<FL/'
    done
  } | sort -u
)
if [ -n "$crossings" ]; then
  echo "Includes against the layering:"
  echo "$crossings"
  exit 1
fi
echo "layering: src/protocol is free of FLTK and platform code; src/platform, the parameter set files, the"
echo "shell's table units and the trend's record are free of FLTK; src/gui includes nothing of src/app; the pages include no link or scheduler"
