#!/usr/bin/env bash
# Lays out the driver, vorquill-grab and the simulated board with its sample cameras in a demo
# folder, then grabs 30 frames there under Wine into frame.png.
# usage: demo.sh BUILD_DIR DEMO_DIR [more vorquill-grab options]
set -euo pipefail

BUILD=${1:?usage: demo.sh BUILD_DIR DEMO_DIR [options]}
DEMO=${2:?usage: demo.sh BUILD_DIR DEMO_DIR [options]}
shift 2

for f in "$BUILD/bin/Vorquill.dll" "$BUILD/bin/vorquill-grab.exe" "$BUILD/sim/multicam.dll"; do
  [ -f "$f" ] || { echo "demo: $f is missing: build first" >&2; exit 1; }
done

mkdir -p "$DEMO"
cp -f "$BUILD/bin/Vorquill.dll" "$BUILD/bin/vorquill-grab.exe" "$BUILD/sim/multicam.dll" "$DEMO/"
cp -f "$BUILD"/sim/*.cam "$DEMO/"
# A picture left from an earlier run must not pass for this run's.
rm -f "$DEMO/frame.png"

echo "== in $DEMO: wine vorquill-grab.exe --frames 30 --out frame.png${*:+ $*}"
status=0
(cd "$DEMO" && wine vorquill-grab.exe --frames 30 --out frame.png "$@") || status=$?

if [ -f "$DEMO/frame.png" ]; then
  echo "== the last frame: $DEMO/frame.png"
fi
if [ "$status" -ne 0 ]; then
  echo "== vorquill-grab exited with $status (see vorquill-grab --help for the codes)" >&2
fi
exit "$status"
