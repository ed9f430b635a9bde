#!/usr/bin/env bash
# `./run demo`'s script in a demo folder of its own, against the build: it keeps pictures it did
# not write this run, says where this run's picture is (or that there is none), and writes no
# escape codes into a pipe.  usage: demo_test.sh BUILD_DIR DEMO_SCRIPT
set -uo pipefail
BUILD=${1:?usage: demo_test.sh BUILD_DIR DEMO_SCRIPT}
DEMO_SCRIPT=${2:?usage: demo_test.sh BUILD_DIR DEMO_SCRIPT}
DEMO=$(mktemp -d)
trap 'rm -rf "$DEMO"' EXIT
failures=0
fail() { echo "FAIL ($case): $*"; failures=$((failures + 1)); }

# case | arguments | exit code | line that must appear ("" for none) | picture written
cases=(
  "other type|--frames 1 --out frame.bmp|0|== the last frame: $DEMO/frame.bmp|frame.bmp"
  "default picture|--frames 1|0|== the last frame: $DEMO/frame.png|frame.png"
  "folder missing|--frames 1 --out nowhere/x.png|7|== no picture was written this run (none at $DEMO/nowhere/x.png)|"
  "nothing to grab|--info|0||"
)
for row in "${cases[@]}"; do
  IFS='|' read -r case arguments code line written <<<"$row"
  mkdir -p "$DEMO"
  for f in frame.png frame.bmp; do printf 'an earlier picture' >"$DEMO/$f"; touch -d '1 hour ago' "$DEMO/$f"; done
  # shellcheck disable=SC2086
  output=$("$DEMO_SCRIPT" "$BUILD" "$DEMO" $arguments 2>&1)
  status=$?
  [ "$status" -eq "$code" ] || fail "exit code $status, expected $code"
  if [ -n "$line" ]; then
    grep -qxF -- "$line" <<<"$output" || fail "no line \"$line\""
  fi
  [ -n "$line" ] || ! grep -q '^== the last frame' <<<"$output" || fail "names a last frame, but none was made"
  ! grep -q $'\033' <<<"$output" || fail "escape codes in a pipe"
  for f in frame.png frame.bmp; do
    if [ "$f" = "$written" ]; then
      [ "$(head -c 4 "$DEMO/$f" | od -An -c | tr -d ' ')" != "anea" ] || fail "$f was not written"
    else
      [ "$(cat "$DEMO/$f" 2>/dev/null)" = "an earlier picture" ] || fail "$f, not this run's, was changed or removed"
    fi
  done
  [ "$failures" -eq 0 ] || { echo "$output"; break; }
done
[ "$failures" -eq 0 ] && echo "demo: every case passed"
exit $((failures > 0))
