#!/usr/bin/env bash
# Takes a picture of the configuration dialog as the DLL renders it.
#   docs/make-screenshot.sh BUILD_DIR OUT_PNG
# Needs a display (DISPLAY) and Wine (WINEPREFIX); `./run shot` provides both and calls this.
# The dialog runs in a Wine virtual desktop, where Wine draws the whole window, caption and
# frame included, as Windows does (no window manager is involved).
set -euo pipefail

BUILD=${1:?usage: make-screenshot.sh BUILD_DIR OUT_PNG}
OUT=${2:?usage: make-screenshot.sh BUILD_DIR OUT_PNG}
DESKTOP=VorquillShot
[ -n "${DISPLAY:-}" ] || { echo "make-screenshot.sh: no DISPLAY" >&2; exit 1; }
for tool in import xwininfo; do
  command -v "$tool" >/dev/null || {
    echo "make-screenshot.sh: needs $tool (apt-get install imagemagick x11-utils)" >&2
    exit 1
  }
done

WORK=$(mktemp -d)
SHOW_PID=
cleanup() {
  touch "$WORK/stop"
  if [ -n "$SHOW_PID" ]; then wait "$SHOW_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# A copy in a folder of its own: nothing the dialog might write lands in the build.
cp "$BUILD/bin/Vorquill.dll" "$WORK/"
wine explorer "/desktop=$DESKTOP,640x480" "$(winepath -w "$BUILD/bin/show_config_form.exe")" \
     "$(winepath -w "$WORK/Vorquill.dll")" "$(winepath -w "$WORK/rect")" \
     "$(winepath -w "$WORK/stop")" </dev/null >"$WORK/show.log" 2>&1 &
SHOW_PID=$!

for _ in $(seq 300); do
  [ -s "$WORK/rect" ] && break
  sleep 0.1
done
if [ ! -s "$WORK/rect" ]; then
  echo "make-screenshot.sh: the dialog did not appear" >&2
  cat "$WORK/show.log" >&2
  exit 1
fi
read -r x y w h <"$WORK/rect"
window=$(xwininfo -name "$DESKTOP - Wine desktop" | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
sleep 1  # let it paint
import -window "$window" -crop "${w}x${h}+${x}+${y}" +repage "$OUT"
echo "dialog ${w}x${h} at ${x},${y} -> $OUT"
