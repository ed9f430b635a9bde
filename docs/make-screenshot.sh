#!/usr/bin/env bash
# Takes a picture of one of our windows as Wine renders it.
#   docs/make-screenshot.sh BUILD_DIR dialog|live OUT_PNG
#     dialog  the driver's configuration dialog
#     live    vorquill-grab --live on the simulated board's default camera
# Needs a display (DISPLAY) and Wine (WINEPREFIX); `./run shot` provides both and calls this.
# The window runs in a Wine virtual desktop, where Wine draws the whole window, caption and
# frame included, as Windows does (no window manager is involved).
set -euo pipefail

usage="usage: make-screenshot.sh BUILD_DIR dialog|live OUT_PNG"
BUILD=${1:?$usage}
SUBJECT=${2:?$usage}
OUT=${3:?$usage}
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

# Wine draws the caption buttons with its own Marlett font, which it does not find where Debian
# installs it: without it the buttons show as letters.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
for font in /usr/share/wine/fonts/marlett.ttf /usr/share/fonts/wine/marlett.ttf; do
  if [ -f "$font" ] && [ ! -f "$fonts/marlett.ttf" ]; then mkdir -p "$fonts" && cp "$font" "$fonts/"; fi
done

# Copies in a folder of their own: nothing the windows write lands in the build.
case "$SUBJECT" in
  dialog)
    cp "$BUILD/bin/Vorquill.dll" "$WORK/"
    size=640x480
    show=("$(winepath -w "$BUILD/bin/show_config_form.exe")" "$(winepath -w "$WORK/Vorquill.dll")")
    ;;
  live)
    cp "$BUILD/bin/Vorquill.dll" "$BUILD/bin/vorquill-grab.exe" "$BUILD/sim/multicam.dll" "$BUILD"/sim/*.cam "$WORK/"
    size=960x880
    show=("$(winepath -w "$BUILD/bin/show_live_view.exe")" "$(winepath -w "$WORK")")
    ;;
  *)
    echo "$usage" >&2
    exit 2
    ;;
esac
wine explorer "/desktop=$DESKTOP,$size" "${show[@]}" "$(winepath -w "$WORK/rect")" \
     "$(winepath -w "$WORK/stop")" </dev/null >"$WORK/show.log" 2>&1 &
SHOW_PID=$!

for _ in $(seq 300); do
  [ -s "$WORK/rect" ] && break
  sleep 0.1
done
if [ ! -s "$WORK/rect" ]; then
  echo "make-screenshot.sh: the $SUBJECT window did not appear" >&2
  cat "$WORK/show.log" >&2
  exit 1
fi
read -r x y w h <"$WORK/rect"
window=$(xwininfo -name "$DESKTOP - Wine desktop" | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
sleep 1  # let it paint
import -window "$window" -crop "${w}x${h}+${x}+${y}" +repage "$OUT"
echo "$SUBJECT ${w}x${h} at ${x},${y} -> $OUT"
