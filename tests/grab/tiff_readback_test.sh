#!/usr/bin/env bash
# vorquill-grab's TIFF stacks as another reader sees them: for each camera, one run records a
# stack and another the same frames as PGM or PPM pictures (each run's frame n is the board's
# frame n); Pillow reads the stack and every page must equal its picture.
# usage: tiff_readback_test.sh BUILD_DIR
set -uo pipefail
BUILD=${1:?usage: tiff_readback_test.sh BUILD_DIR}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
KIT=$(mktemp -d)
trap 'rm -rf "$KIT"' EXIT
cp "$BUILD/bin/Vorquill.dll" "$BUILD/bin/vorquill-grab.exe" "$BUILD/sim/multicam.dll" "$BUILD"/sim/*.cam "$KIT/"
failures=0
frames=6
# camera | picture type
for row in "Mono8_640x480.cam|pgm" "Mono16_640x480.cam|pgm" "Rgb24_640x480.cam|ppm" "Rgb32_640x480.cam|ppm"; do
  IFS='|' read -r camera type <<<"$row"
  printf '[Settings]\r\nCamera File=%s\r\nLogging=0\r\n' "$camera" >"$KIT/VORQUILL.ini"
  rm -rf "$KIT/out"
  (cd "$KIT" && wine vorquill-grab.exe --frames $frames --no-drop --record out/stack.tif >/dev/null 2>&1 &&
   wine vorquill-grab.exe --frames $frames --record "out/p-%d.$type" >/dev/null 2>&1) ||
    { echo "FAIL ($camera): vorquill-grab failed"; failures=$((failures + 1)); continue; }
  /usr/bin/python3 "$HERE/check_tiff_stack.py" "$KIT/out/stack.tif" "$KIT/out/p-{}.$type" $frames ||
    { echo "FAIL ($camera)"; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ] && echo "tiff readback: every camera passed"
exit $((failures > 0))
