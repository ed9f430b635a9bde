#!/usr/bin/env bash
# Lays out the driver, vorquill-grab and the simulated board with its sample cameras (and the
# pictures two of them play) in a demo folder, then grabs 30 frames there under Wine into
# frame.png (or the picture named by --out).
# usage: demo.sh BUILD_DIR DEMO_DIR [more vorquill-grab options]
set -euo pipefail

BUILD=${1:?usage: demo.sh BUILD_DIR DEMO_DIR [options]}
DEMO=${2:?usage: demo.sh BUILD_DIR DEMO_DIR [options]}
shift 2

for f in "$BUILD/bin/Vorquill.dll" "$BUILD/bin/vorquill-grab.exe" "$BUILD/sim/multicam.dll"; do
  [ -f "$f" ] || { echo "demo: $f is missing: build first" >&2; exit 1; }
done

# The picture: the one named by --out (as vorquill-grab, relative to the demo folder), else
# frame.png, which the demo asks for itself. --info and --config write none.
out=
picture=yes
expect_out=
for arg in "$@"; do
  if [ -n "$expect_out" ]; then out=$arg; expect_out=; continue; fi
  case "$arg" in
    --out) expect_out=yes ;;
    --out=*) out=${arg#--out=} ;;
    --info|--config|--help|-h) picture= ;;
  esac
done
options=(--frames 30)
for arg in "$@"; do [ "$arg" = "--frames" ] || [ "${arg#--frames=}" != "$arg" ] && options=(); done
if [ -z "$out" ] && [ -n "$picture" ]; then
  out=frame.png
  options+=(--out frame.png)
fi
[ -n "$picture" ] || options=()

mkdir -p "$DEMO"
cp -f "$BUILD/bin/Vorquill.dll" "$BUILD/bin/vorquill-grab.exe" "$BUILD/sim/multicam.dll" "$DEMO/"
cp -f "$BUILD"/sim/*.cam "$DEMO/"
cp -rf "$BUILD/sim/pictures" "$DEMO/"

# Paths are shown from the current directory when they lie inside it.
shown() { case "$1" in "$PWD"/*) echo "${1#"$PWD"/}" ;; *) echo "$1" ;; esac; }

# Where the picture lands, as a path of this machine; the file is judged by its time, never
# deleted: an earlier picture must not pass for this run's, and files are not the demo's to remove.
picture_path=
if [ -n "$out" ]; then
  picture_path=$(cd "$DEMO" && winepath -u "$out" 2>/dev/null) || picture_path=
  [ -n "$picture_path" ] || picture_path="$DEMO/${out//\\//}"
fi
marker=$(mktemp)
trap 'rm -f "$marker"' EXIT

echo "== in $(shown "$DEMO"): wine vorquill-grab.exe${options[*]:+ ${options[*]}}${*:+ $*}"
status=0
(cd "$DEMO" && wine vorquill-grab.exe "${options[@]}" "$@") || status=$?

if [ -n "$picture_path" ] && [ -f "$picture_path" ] && [ "$picture_path" -nt "$marker" ]; then
  echo "== the last frame: $(shown "$picture_path")"
elif [ -n "$picture_path" ] && [ -f "$picture_path" ]; then
  echo "== no picture was written this run: $(shown "$picture_path") is an earlier run's" >&2
elif [ -n "$picture_path" ]; then
  echo "== no picture was written this run (none at $(shown "$picture_path"))" >&2
fi
if [ "$status" -ne 0 ]; then
  echo "== vorquill-grab exited with $status (see vorquill-grab --help for the codes)" >&2
fi
exit "$status"
