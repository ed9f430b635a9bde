#!/usr/bin/env bash
# The installer under Wine, in a clean Wine prefix of its own (so the suite's prefix keeps no
# installation): a silent install into a host folder and the README's host example against it,
# an upgrade over changed settings, a reinstall, the refusal while a host has the driver
# loaded, an uninstall, an install beside a board library that is already there, an uninstall
# in place with a reinstall before the restart, and the settings file's grant under Program Files. Every Wine call runs under a time limit.
# usage: install_test.sh BUILD_DIR MAKENSIS SOURCE_DIR
set -uo pipefail

BUILD=$1
MAKENSIS=$2
SOURCE=$3
INSTALLER=$(ls "$BUILD"/Vorquill-Setup-*.exe | head -1)
WORK=$BUILD/tests/install-test
export WINEPREFIX=$WORK/prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
C=$WINEPREFIX/drive_c
KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorquill'
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# w SECONDS PROGRAM ARGS...: a Wine program under a time limit; its exit code is the result.
w() { local limit=$1; shift; timeout -k 5 "$limit" wine "$@" </dev/null; }
expect_rc() {  # what expected actual
  [ "$3" = "$2" ] || fail "$1: exit code $3, expected $2"
}
# Every file under a folder with its hash, to compare a folder before and after.
listing() { (cd "$1" 2>/dev/null && find . -type f -exec sha256sum {} + | sort -k2); }
registered() { w 30 reg query "$KEY" /v "$1" 2>/dev/null | tr -d '\r' | awk -v v="$1" '$1 == v {print $3}'; }

stop() { wineserver -k >/dev/null 2>&1; }
trap stop EXIT

rm -rf "$WORK"
mkdir -p "$WORK"
timeout 180 wineboot -i >/dev/null 2>&1
timeout 60 wineserver -w

# An earlier release to upgrade from: the same files, labelled 0.9.0, with a driver of another
# file version (V9.87.6), so that the upgrade must be seen to replace it.
cp -r "$BUILD/installer-stage" "$WORK/stage-earlier"
cp "$BUILD/altversion/Vorquill.dll" "$WORK/stage-earlier/host/Vorquill.dll"
sed -i "s|$BUILD/installer-stage|$WORK/stage-earlier|g" "$WORK/stage-earlier/files.nsh"
"$MAKENSIS" -V1 -DVERSION=0.9.0 -DSTAGE="$WORK/stage-earlier" -DOUTFILE="$WORK/Vorquill-Setup-0.9.0.exe" \
  "$SOURCE/packaging/installer.nsi" || fail "the earlier installer does not build"
EARLIER=$WORK/Vorquill-Setup-0.9.0.exe

HOST=$C/HostApp
HOSTW='C:\HostApp'
TOOLS="$C/Program Files/Vorquill"
mkdir -p "$HOST"
cp "$BUILD/bin/readme_host.exe" "$HOST/host.exe"
echo "the host's own data" >"$HOST/host.dat"
before=$(listing "$HOST")
run_host() { (cd "$HOST" && w 60 host.exe 2>&1 | tr -d '\r'); }

echo "== a silent install into a host folder, with the simulated board"
w 120 "$EARLIER" /S /SIMBOARD "/D=$HOSTW"
expect_rc "install 0.9.0" 0 $?
for f in Vorquill.dll multicam.dll A202k_P48SC.cam pictures/label/label_00.png; do
  [ -f "$HOST/$f" ] || fail "install: $f is not in the host folder"
done
for f in vorquill-grab.exe include/vorquill.h include/vorquill_loader.h README.md LICENSE uninstall.exe; do
  [ -f "$TOOLS/$f" ] || fail "install: $f is not in the folder for the tools"
done
[ -e "$HOST/vorquill-grab.exe" ] && fail "install: vorquill-grab.exe landed in the host folder"
[ -e "$HOST/VORQUILL.ini" ] && fail "install: the installer wrote a settings file"
[ "$(registered DisplayVersion)" = 0.9.0 ] || fail "install: Apps and Features does not list 0.9.0"
[ "$(registered HostFolder)" = "$HOSTW" ] || fail "install: the host folder is not registered"

echo "== the README's host example against the installation"
out=$(run_host)
grep -q "SIMGRAB-01: 1004 x 1004, 24 bits per pixel, ReadFrame gave 3024048 bytes" <<<"$out" ||
  fail "host example after the install: $out"
grep -q "Camera File=A202k_P48SC.cam" "$HOST/VORQUILL.ini" 2>/dev/null ||
  fail "the driver's first close did not write the settings file"

echo "== vorquill-grab --check, the first thing to run after installing"
out=$( (cd "$HOST" && w 60 "$TOOLS/vorquill-grab.exe" --check --dll "$HOSTW\\Vorquill.dll" 2>&1 | tr -d '\r') )
rc=$?
expect_rc "--check of the installation" 0 "$rc"
for line in "ok    driver          $HOSTW\\Vorquill.dll: Orvanel Vorquill Driver, version V9.87.6" \
            "ok    board library   $HOSTW\\multicam.dll, found in the host's folder" \
            "warn  board library   that multicam.dll is Vorquill's simulated board" "ok    read            ReadFrame 3024048 bytes"; do
  grep -qF "$line" <<<"$out" || fail "--check of the installation does not say \"$line\": $out"
done

echo "== vorquill-grab --check with no --dll finds the driver the installer put in the host folder"
out=$( (cd "$HOST" && w 60 "$TOOLS/vorquill-grab.exe" --check 2>&1 | tr -d '\r') )
rc=$?
expect_rc "--check without --dll" 0 "$rc"
grep -qF "ok    driver          $HOSTW\\Vorquill.dll: Orvanel Vorquill Driver" <<<"$out" &&
  grep -qF "(the host folder the installer recorded)" <<<"$out" ||
  fail "--check without --dll does not check the installed driver: $out"

echo "== an upgrade over changed settings"
printf '[Settings]\r\nCamera File=Mono8_640x480.cam\r\nLogging=0.000000\r\n' >"$HOST/VORQUILL.ini"
settings=$(sha256sum <"$HOST/VORQUILL.ini")
w 120 "$INSTALLER" /S "/D=$HOSTW"
expect_rc "upgrade" 0 $?
[ "$(sha256sum <"$HOST/VORQUILL.ini")" = "$settings" ] || fail "upgrade: the settings file changed"
cmp -s "$HOST/Vorquill.dll" "$BUILD/bin/Vorquill.dll" || fail "upgrade: Vorquill.dll is not the new one"
cmp -s "$HOST/multicam.dll" "$BUILD/sim/multicam.dll" || fail "upgrade: the simulated board was not kept"
[ "$(registered DisplayVersion)" = 1.0.0 ] || fail "upgrade: Apps and Features does not list 1.0.0"
out=$(run_host)
grep -q "SIMGRAB-01: 640 x 480, 8 bits per pixel, ReadFrame gave 307200 bytes" <<<"$out" ||
  fail "host example after the upgrade (the kept camera file): $out"

echo "== a reinstall (no /D=: where the installation is)"
w 120 "$INSTALLER" /S
expect_rc "reinstall" 0 $?
grep -q "Camera File=Mono8_640x480.cam" "$HOST/VORQUILL.ini" || fail "reinstall: the settings were lost"
cmp -s "$HOST/Vorquill.dll" "$BUILD/bin/Vorquill.dll" || fail "reinstall: Vorquill.dll is not there"

echo "== another host folder while installed: refused"
w 120 "$INSTALLER" /S '/D=C:\OtherHost'
expect_rc "install into another host folder" 5 $?
[ -e "$C/OtherHost" ] && fail "install into another host folder: it made the folder"

echo "== refused while a host has the driver loaded"
rm -f "$C/ready" "$C/stop"
timeout -k 5 90 wine "$BUILD/bin/hold_driver.exe" "$HOSTW\\Vorquill.dll" 'C:\ready' 'C:\stop' </dev/null >/dev/null 2>&1 &
holder=$!
for _ in $(seq 200); do [ -e "$C/ready" ] && break; sleep 0.05; done
if [ -e "$C/ready" ]; then
  loaded=$(listing "$HOST")
  w 120 "$INSTALLER" /S "/D=$HOSTW"
  expect_rc "install while loaded" 3 $?
  # The uninstaller run in place (_?=) gives its result in its exit code.
  # _?= takes the rest of the command line as it is, spaces and all: no quotes.
  w 120 "$TOOLS/uninstall.exe" /S '_?=C:\Program' 'Files\Vorquill'
  expect_rc "uninstall while loaded" 3 $?
  [ "$(listing "$HOST")" = "$loaded" ] || fail "while loaded: the host folder changed"
  [ -f "$TOOLS/vorquill-grab.exe" ] || fail "uninstall while loaded: it removed the tools"
else
  fail "hold_driver did not load the driver"
fi
touch "$C/stop"
wait "$holder"

echo "== an uninstall"
w 120 "$TOOLS/uninstall.exe" /S
expect_rc "uninstall" 0 $?
timeout 60 wineserver -w  # the uninstaller finishes in a copy of itself
# What the host folder held before, plus the settings file and the log the driver wrote.
expected=$(printf '%s\n%s\n' "$before" "$(cd "$HOST" && sha256sum ./VORQUILL.ini ./Grabber_logfile.txt)" | sort -k2)
[ "$(listing "$HOST")" = "$expected" ] || fail "uninstall: the host folder holds $(cd "$HOST" && find . -type f | sort | tr '\n' ' ')"
[ -e "$TOOLS" ] && fail "uninstall: the folder for the tools is still there: $(find "$TOOLS" | tr '\n' ' ')"
[ -n "$(registered DisplayName)" ] && fail "uninstall: still listed in Apps and Features"

echo "== beside a board library that is already there"
VENDOR=$C/VendorHost
mkdir -p "$VENDOR"
head -c 4096 /dev/urandom >"$VENDOR/multicam.dll"
board=$(sha256sum <"$VENDOR/multicam.dll")
w 120 "$INSTALLER" /S /SIMBOARD '/D=C:\VendorHost'
expect_rc "simulated board over a board library" 4 $?
[ -e "$VENDOR/Vorquill.dll" ] && fail "refused install: it installed the driver all the same"
[ -n "$(registered DisplayName)" ] && fail "refused install: it registered an installation"
w 120 "$INSTALLER" /S '/D=C:\VendorHost'
expect_rc "install beside a board library" 0 $?
[ -f "$VENDOR/Vorquill.dll" ] || fail "install beside a board library: no Vorquill.dll"
w 120 "$TOOLS/uninstall.exe" /S
timeout 60 wineserver -w
[ "$(sha256sum <"$VENDOR/multicam.dll")" = "$board" ] || fail "the board library beside the driver changed"
[ -e "$VENDOR/Vorquill.dll" ] && fail "uninstall beside a board library: Vorquill.dll is still there"

echo "== a simulated board replaced by a board library stays at the uninstall"
w 120 "$INSTALLER" /S /SIMBOARD '/D=C:\Swapped'
expect_rc "install into C:\\Swapped" 0 $?
head -c 4096 /dev/urandom >"$C/Swapped/multicam.dll"
board=$(sha256sum <"$C/Swapped/multicam.dll")
w 120 "$TOOLS/uninstall.exe" /S /REMOVESETTINGS
timeout 60 wineserver -w
[ "$(sha256sum <"$C/Swapped/multicam.dll" 2>/dev/null)" = "$board" ] || fail "the uninstall removed a multicam.dll it did not install"
[ -e "$C/Swapped/A202k_P48SC.cam" ] && fail "the uninstall left the simulated board's cameras"

echo "== an uninstall in place, a reinstall before the restart, and the restart"
# The uninstaller run in place cannot delete itself: it must not leave a delete for the next
# restart either, or that delete takes away the uninstaller the reinstall wrote.
REIN=$C/Reinstalled
w 120 "$INSTALLER" /S '/D=C:\Reinstalled'
expect_rc "install into C:\Reinstalled" 0 $?
printf '[Settings]\r\nCamera File=Mono8_640x480.cam\r\nLogging=1.000000\r\n' >"$REIN/VORQUILL.ini"
w 120 "$TOOLS/uninstall.exe" /S '_?=C:\Program' 'Files\Vorquill'
expect_rc "uninstall in place" 0 $?
[ -f "$REIN/VORQUILL.ini" ] || fail "uninstall in place: the settings file went without /REMOVESETTINGS"
[ -e "$REIN/Vorquill.dll" ] && fail "uninstall in place: Vorquill.dll is still there"
[ -n "$(registered DisplayName)" ] && fail "uninstall in place: still listed in Apps and Features"
pending() {
  w 30 reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations 2>/dev/null |
    tr -d '\r' | grep -i 'Vorquill'
}
[ -n "$(pending)" ] && fail "uninstall in place: left for the next restart: $(pending)"
w 120 "$INSTALLER" /S '/D=C:\Reinstalled'
expect_rc "reinstall after the uninstall in place" 0 $?
[ "$(registered HostFolderCreated)" = 1 ] || fail "reinstall: the host folder, left holding only the settings, is not counted as made by Vorquill"
[ "$(registered ToolFolderCreated)" = 1 ] || fail "reinstall: the folder for the tools, left holding only uninstall.exe, is not counted as made by Vorquill"
# A restart: a new Wine session, which carries out what was left for it.
stop
timeout 180 wineboot -r >/dev/null 2>&1
timeout 60 wineserver -w
[ -f "$TOOLS/uninstall.exe" ] || fail "after the restart: the reinstalled uninstall.exe is gone"
grep -q "Camera File=Mono8_640x480.cam" "$REIN/VORQUILL.ini" || fail "reinstall: the kept settings were lost"
# Now with /REMOVESETTINGS: the host folder goes, although it was there at the reinstall.
w 120 "$TOOLS/uninstall.exe" /S /REMOVESETTINGS '_?=C:\Program' 'Files\Vorquill'
expect_rc "uninstall in place with /REMOVESETTINGS" 0 $?
[ -e "$REIN" ] && fail "uninstall with /REMOVESETTINGS: left $(find "$REIN" | tr '\n' ' ')"
[ "$(ls -A "$TOOLS")" = uninstall.exe ] || fail "uninstall in place: the folder for the tools holds $(ls -A "$TOOLS" | tr '\n' ' ')"
# Left behind and run again (its copy in the temporary folder), no longer registered, it
# takes its own file away, in its own folder.
w 120 "$TOOLS/uninstall.exe" /S
expect_rc "a left-behind uninstaller run again" 0 $?
timeout 60 wineserver -w
[ -e "$TOOLS/uninstall.exe" ] && fail "a left-behind uninstaller run again did not take itself away"
# What the caller of an uninstaller run in place does after it.
rm -f "$TOOLS/uninstall.exe"
rmdir "$TOOLS"

echo "== under Program Files: the settings file granted to users, with icacls"
# A stand-in for icacls that records what it was asked and answers with the code in
# C:\icacls-answer.txt (none: 0).
cp "$BUILD/bin/record_icacls.exe" "$C/windows/system32/icacls.exe"
export WINEDLLOVERRIDES="mscoree,mshtml=;icacls.exe=n"
PF_HOST="$C/Program Files/Vorquill/Driver"
w 120 "$INSTALLER" /S
expect_rc "install under Program Files" 0 $?
[ -f "$PF_HOST/Vorquill.dll" ] || fail "the default host folder is not C:\\Program Files\\Vorquill\\Driver"
[ -f "$PF_HOST/VORQUILL.ini" ] && [ ! -s "$PF_HOST/VORQUILL.ini" ] ||
  fail "under Program Files: no empty settings file to carry the grant"
grep -qF '"C:\Program Files\Vorquill\Driver\VORQUILL.ini" /grant *S-1-5-32-545:(M)' "$C/icacls-args.txt" 2>/dev/null ||
  fail "under Program Files: icacls was asked: $(cat "$C/icacls-args.txt" 2>/dev/null)"
# Never used: the uninstall takes the empty file away again, and every folder with it.
w 120 "$TOOLS/uninstall.exe" /S
timeout 60 wineserver -w
[ -e "$C/Program Files/Vorquill" ] && fail "unused install under Program Files: left $(find "$C/Program Files/Vorquill" | tr '\n' ' ')"
# A grant that fails is said in the exit code; the installation is there all the same.
rm -f "$C/icacls-args.txt"
echo 5 >"$C/icacls-answer.txt"
w 120 "$INSTALLER" /S /SIMBOARD
expect_rc "install under Program Files, icacls refusing" 7 $?
[ -f "$PF_HOST/Vorquill.dll" ] || fail "icacls refusing: the driver is not installed"
# The empty file reads as no file: the default camera, and the first close fills it in.
cp "$BUILD/bin/readme_host.exe" "$PF_HOST/host.exe"
out=$( (cd "$PF_HOST" && w 60 host.exe 2>&1 | tr -d '\r') )
grep -q "SIMGRAB-01: 1004 x 1004, 24 bits per pixel, ReadFrame gave 3024048 bytes" <<<"$out" ||
  fail "host example beside the empty settings file: $out"
grep -q "Camera File=A202k_P48SC.cam" "$PF_HOST/VORQUILL.ini" || fail "the first close did not fill in the empty settings file"
rm "$PF_HOST/host.exe"
# Used, the settings file stays at the uninstall.
w 120 "$TOOLS/uninstall.exe" /S
timeout 60 wineserver -w
[ -s "$PF_HOST/VORQUILL.ini" ] || fail "the uninstall removed a settings file in use"
[ -e "$PF_HOST/Vorquill.dll" ] && fail "the uninstall left Vorquill.dll under Program Files"

if [ "$failures" -eq 0 ]; then
  echo "install: every case passed"
else
  echo "install: $failures checks failed"
  exit 1
fi
