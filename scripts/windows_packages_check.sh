#!/usr/bin/env bash
# The Windows installer and zip under wine, each in a fresh wine prefix:
#   - the silent install (/S) puts the bundles where hosts look, for all
#     users and for the current user (/CURRENTUSER), and registers itself in
#     Add/Remove Programs;
#   - the installed library loads and passes the cross checks, with the same
#     audio as the Linux reference run;
#   - installing over an earlier version upgrades it in place (nothing of the
#     earlier bundle stays, one registration with the new version); an older
#     installer refuses to replace a newer version (unless /ALLOWDOWNGRADE),
#     a silent install in the other scope is refused;
#   - the uninstaller removes every file it installed and nothing else (a
#     file of another plug-in beside ours stays);
#   - the zip holds both bundles and the install text, and its library passes
#     the same checks.
# Usage: scripts/windows_packages_check.sh BUILD_DIR LINUX_REFERENCE_DIR
# (called by scripts/windows.sh once the cross build and its checks ran).
set -euo pipefail
build=$1
reference=$2
packages=$build/packages
setup=$(ls "$packages"/veltrano-comp-*-windows-x64-setup.exe)
zip=$(ls "$packages"/veltrano-comp-*-windows-x64.zip)
version=$(sed -n 's/^!define VERSION "\(.*\)"$/\1/p' "$build/packaging/identity.nsh")
cross_check=$build/tests/windows/veltrano_cross_check.exe
version_check=$build/tests/windows/veltrano_version_check.exe
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VeltranoComp'
user_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\VeltranoComp'

work=$(mktemp -d /tmp/veltrano-packages.XXXXXX)
trap 'WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
failures=0
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
expect() {  # expect WHAT COMMAND...
  local what=$1; shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}
quietly() { "$@" >/dev/null 2>&1; }
# An uninstaller runs from a copy of itself that outlives the command:
# waiting for the wine session to end waits for the copy too.
until_session_ends() { "$@"; local rc=$?; wineserver -w; return $rc; }
not() { ! "$@"; }
exits_with() { local code=$1; shift; "$@"; [ $? -eq "$code" ]; }
registered() { wine reg query "$1" /v UninstallString >/dev/null 2>&1; }
registered_version() { wine reg query "$1" /v DisplayVersion 2>/dev/null | tr -d '\r' | grep -q "REG_SZ *$2\$"; }

# Every file of the prefix but the temporary folders (an uninstaller runs
# from a copy there, as on Windows).
files_of_prefix() { (cd "$WINEPREFIX/drive_c" && find . \( -type f -o -type l \) ! -path './users/*/Temp/*' ! -path './windows/temp/*' | sort); }

logged_to() { local log=$1; shift; "$@" >"$log" 2>&1; }

# The installed library: the cross checks through both entry points, the
# audio against the Linux reference, and its version resource.
check_library() {  # check_library WHAT CLAP_PATH VST3_BINARY_PATH
  local out=$work/check-$RANDOM
  mkdir -p "$out"
  expect "$1: the library passes the cross checks" logged_to "$out.log" wine "$cross_check" run "$2" "$out"
  sed -n '/^FAIL/p' "$out.log"
  expect "$1: its audio matches the Linux library's" quietly "$build/linux-reference/veltrano_cross_check" compare "$reference" "$out"
  expect "$1: the VST3 binary's version resource" quietly wine "$version_check" "$3"
}

# Runs the registered uninstaller found in FOLDER and compares the prefix's
# files with those before the first install.
check_uninstall() {  # check_uninstall WHAT FOLDER KEY
  local uninstaller after
  uninstaller=$(find "$2" -name 'Uninstall*.exe' 2>/dev/null | head -1 || true)
  expect "$1: the uninstaller is in $(basename "$2")" test -n "$uninstaller"
  expect "$1: silent uninstall succeeds" until_session_ends wine "$uninstaller" /S
  expect "$1: no longer registered" not registered "$3"
  after=$(files_of_prefix)
  if [ "$before" = "$after" ]; then ok "$1: every installed file is gone and every other file is still there"; else
    fail "$1: the prefix's files differ from before the install:"; diff <(echo "$before") <(echo "$after") || true
  fi
}

wine wineboot -i >/dev/null 2>&1
wineserver -w
c=$WINEPREFIX/drive_c
common="$c/Program Files/Common Files"
user_home=$(ls -d "$c"/users/*/AppData/Local | grep -v '/Public/' | head -1)
user_common="$user_home/Programs/Common"

# Another plug-in already installed: it must survive us.
mkdir -p "$common/CLAP" "$common/VST3/Other.vst3/Contents"
echo other >"$common/CLAP/Other.clap"
echo other >"$common/VST3/Other.vst3/Contents/file"
before=$(files_of_prefix)

echo "== installer: an earlier version first"
# The same installer made as version 0.9.0 from bundles with one file more,
# which the upgrade must not leave behind.
earlier=$work/earlier
mkdir -p "$earlier/bundles"
cp -r "$build/bundles/veltrano_comp.clap" "$build/bundles/veltrano_comp.vst3" "$earlier/bundles/"
echo earlier >"$earlier/bundles/veltrano_comp.vst3/Contents/only-in-0.9.0"
sed -e 's|^!define VERSION .*|!define VERSION "0.9.0"|' -e "s|^!define BUNDLE_DIR .*|!define BUNDLE_DIR \"$earlier/bundles\"|" \
    -e "s|^!define OUT_FILE .*|!define OUT_FILE \"$earlier/setup.exe\"|" "$build/packaging/identity.nsh" >"$earlier/identity.nsh"
makensis -V1 -INPUTCHARSET UTF8 "-X!addincludedir $earlier" "$(dirname "$0")/../packaging/installer.nsi"
expect "0.9.0: silent install succeeds" wine "$earlier/setup.exe" /S
expect "0.9.0: registered as 0.9.0" registered_version "$key" 0.9.0

echo "== installer: this version over it (upgrade in place), all users, silent"
expect "silent install succeeds" wine "$setup" /S
expect "the CLAP plug-in is in Common Files\\CLAP" test -f "$common/CLAP/veltrano_comp.clap"
expect "the VST3 bundle is in Common Files\\VST3" test -f "$common/VST3/veltrano_comp.vst3/Contents/x86_64-win/veltrano_comp.vst3"
expect "the bundle carries moduleinfo.json" test -f "$common/VST3/veltrano_comp.vst3/Contents/Resources/moduleinfo.json"
expect "nothing of the earlier bundle stays" test ! -e "$common/VST3/veltrano_comp.vst3/Contents/only-in-0.9.0"
expect "registered in Add/Remove Programs as $version" registered_version "$key" "$version"
expect "no per-user registration appeared" not registered "$user_key"
check_library "all users" 'C:\Program Files\Common Files\CLAP\veltrano_comp.clap' \
  'C:\Program Files\Common Files\VST3\veltrano_comp.vst3\Contents\x86_64-win\veltrano_comp.vst3'

echo "== installer: no downgrade, no second copy in the other scope"
expect "the 0.9.0 installer refuses to replace $version silently (exit code 4)" exits_with 4 wine "$earlier/setup.exe" /S
expect "still registered as $version" registered_version "$key" "$version"
expect "nothing of 0.9.0 came back" test ! -e "$common/VST3/veltrano_comp.vst3/Contents/only-in-0.9.0"
expect "with /ALLOWDOWNGRADE it installs 0.9.0" wine "$earlier/setup.exe" /S /ALLOWDOWNGRADE
expect "then registered as 0.9.0" registered_version "$key" 0.9.0
expect "and $version upgrades it again" wine "$setup" /S
expect "a per-user install beside the all-users one is refused silently (exit code 6)" \
  exits_with 6 wine "$setup" /S /CURRENTUSER
expect "no per-user registration appeared" not registered "$user_key"
expect "nothing went into the per-user CLAP folder" test ! -e "$user_common/CLAP/veltrano_comp.clap"
for value in DisplayIcon HelpLink; do
  expect "the entry has a $value" quietly wine reg query "$key" /v $value
done

echo "== uninstaller: all users"
check_uninstall "all users" "$c/Program Files/Veltrano" "$key"

echo "== installer: current user, silent"
expect "silent per-user install succeeds" wine "$setup" /S /CURRENTUSER
expect "the CLAP plug-in is in AppData\\Local\\Programs\\Common\\CLAP" test -f "$user_common/CLAP/veltrano_comp.clap"
expect "the VST3 bundle is in AppData\\Local\\Programs\\Common\\VST3" test -f "$user_common/VST3/veltrano_comp.vst3/Contents/x86_64-win/veltrano_comp.vst3"
expect "nothing went into Common Files" test ! -e "$common/CLAP/veltrano_comp.clap"
expect "registered for the current user" registered "$user_key"
windows_user_common=$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')'\Programs\Common'
check_library "current user" "$windows_user_common"'\CLAP\veltrano_comp.clap' \
  "$windows_user_common"'\VST3\veltrano_comp.vst3\Contents\x86_64-win\veltrano_comp.vst3'
check_uninstall "current user" "$user_home/Programs/Veltrano" "$user_key"

echo "== zip"
unzip -q "$zip" -d "$work/zip"
top=$(ls "$work/zip")
listing=$(cd "$work/zip/$top" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
expected="./INSTALL.txt ./LICENSE.txt ./THIRD-PARTY-NOTICES.txt ./manual.html ./veltrano_comp.clap ./veltrano_comp.vst3/Contents/Resources/moduleinfo.json ./veltrano_comp.vst3/Contents/x86_64-win/veltrano_comp.vst3 "
if [ "$listing" = "$expected" ]; then ok "the zip holds both bundles, the install text and the licence"; else fail "the zip holds: $listing"; fi
check_library "zip" "$work/zip/$top/veltrano_comp.clap" "$work/zip/$top/veltrano_comp.vst3/Contents/x86_64-win/veltrano_comp.vst3"

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
