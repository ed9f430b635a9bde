#!/bin/sh
# Runs one test executable under Wine for ctest.
#
# Wine's 32-bit loader now and then dies of SIGSEGV (exit 139) while a process exits, after
# the test inside has finished and printed its result: seen about once in a few hundred
# short-lived test processes on a busy machine. Such a run says nothing about the test, so it
# is run once more, and said so. Every other outcome, and a crash before the test finished,
# is passed on as it is.
out=$(mktemp)
wine "$@" >"$out" 2>&1
rc=$?
if [ "$rc" -eq 139 ] && { grep -q '^\[  PASSED  \]' "$out" || case " $* " in *" --gtest_list_tests "*) true ;; *) false ;; esac; }; then
  echo "wine-test: wine died of SIGSEGV after the run had finished; running it again" >&2
  rm -f "$out"
  exec wine "$@"
fi
cat "$out"
rm -f "$out"
exit "$rc"
