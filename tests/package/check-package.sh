#!/usr/bin/env bash
# Builds the Debian package with cpack and checks what it holds and what it depends on.
set -euo pipefail
build="$1"
out="$2"

rm -rf "$out"
mkdir -p "$out"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log"
  exit 1
}
package=$(ls "$out"/korvant_*.deb)
contents=$(dpkg-deb -c "$package")
depends=$(dpkg-deb -f "$package" Depends)
echo "$(basename "$package"): Depends: $depends"

status=0
for file in ./usr/bin/korvant ./usr/bin/korvant-sim ./usr/share/applications/korvant.desktop \
            ./usr/share/icons/hicolor/scalable/apps/korvant.svg; do
  if grep -q " $file\$" <<<"$contents"; then
    echo "holds $file"
  else
    echo "MISSING $file"
    status=1
  fi
done
if grep -qE -- '-dev\b|-dbg\b' <<<"$depends"; then
  echo "depends on a build-time package: $depends"
  status=1
fi
if ! grep -q 'libfltk1.3\|libfltk1.4' <<<"$depends"; then
  echo "does not depend on the FLTK runtime library: $depends"
  status=1
fi
exit $status
