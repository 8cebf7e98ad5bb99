#!/usr/bin/env bash
# The Windows library: cross-builds veltrano_comp.dll with Debian's mingw-w64,
# then checks it under wine against the Linux library built from the same
# sources (entry points, class id byte order, parameters, processed audio,
# mid-block automation, state) and opens its editor in a Win32 window under
# Xvfb; builds the installer and the zip and checks both under wine
# (scripts/windows_packages_check.sh). Everything comes from Debian packages,
# imgui's sources and NSIS included.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=build/windows
check=$build/check

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

scripts/install-deps.sh
packages=(g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev xvfb xauth nsis unzip)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

# Dear ImGui's sources: Debian's source package of the libimgui-dev in use.
imgui_src=$build/_deps/imgui-src
if [ ! -f "$imgui_src/imgui.cpp" ]; then
  sources=/etc/apt/sources.list.d/veltrano-deb-src.sources
  if ! apt-get source --print-uris imgui >/dev/null 2>&1; then
    # The same archives the machine already uses for binaries, as sources.
    sed -n '/^Types: deb$/,/^$/p' /etc/apt/sources.list.d/*.sources | sed 's/^Types: deb$/Types: deb-src/' |
      $sudo tee "$sources" >/dev/null
    $sudo apt-get update -qq
  fi
  rm -rf "$build/_deps/imgui-fetch"
  mkdir -p "$build/_deps/imgui-fetch"
  (cd "$build/_deps/imgui-fetch" && apt-get source -qq imgui 2>/dev/null)
  rm -rf "$imgui_src"
  mv "$(find "$build/_deps/imgui-fetch" -mindepth 1 -maxdepth 1 -type d -name 'imgui-*' | head -1)" "$imgui_src"
  rm -rf "$build/_deps/imgui-fetch"
fi

# The build itself runs wine too: the bundle's moduleinfo.json is written by
# loading the DLL.
export WINEPREFIX=${WINEPREFIX:-/tmp/veltrano-wine-$(id -u)} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine_runs=true
wine_flags=()
if ! wine wineboot -i >/dev/null 2>&1; then
  wine_runs=false
  wine_flags=(-DVELTRANO_WINE=VELTRANO_WINE-NOTFOUND)
fi

jobs=${JOBS:-$(nproc)}
# The packages carry the manual, whose pictures the Linux tool makes.
echo "== the manual"
scripts/install-deps.sh pandoc
cmake --preset package >/dev/null
cmake --build --preset package -j"$jobs" --target docs
echo "== cross build"
cmake --preset windows "${wine_flags[@]}" >/dev/null
cmake --build --preset windows -j"$jobs"
# The installer and the zip need the moduleinfo.json only wine can write.
if $wine_runs; then cmake --build --preset windows --target windows_packages; fi
dll=$build/plugins/veltrano-comp/veltrano_comp.dll

echo "== Linux library and the reference run of the same checks"
cmake --preset release >/dev/null
cmake --build --preset release -j"$jobs" --target veltrano_comp veltrano_comp_moduleinfo
cmake -S tests/windows -B $build/linux-reference >/dev/null
cmake --build $build/linux-reference -j"$jobs"
rm -rf "$check" && mkdir -p "$check/linux" "$check/windows"
$build/linux-reference/veltrano_cross_check run build/release/plugins/veltrano-comp/veltrano_comp.so "$check/linux"

echo "== imports and exports"
objdump=x86_64-w64-mingw32-objdump
imports=$($objdump -p "$dll" | sed -n 's/^\s*DLL Name: //p' | sort | tr '\n' ' ')
exports=$($objdump -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
echo "imports: $imports"
echo "exports: $exports"
status=0
[ "$exports" = "ExitDll GetPluginFactory InitDll clap_entry " ] || { echo "FAIL unexpected exports"; status=1; }
for dll_name in $imports; do
  case "${dll_name^^}" in
    KERNEL32.DLL|USER32.DLL|GDI32.DLL|OPENGL32.DLL|MSVCRT.DLL|API-MS-WIN-CRT-*) ;;
    *) echo "FAIL imports $dll_name, not a system DLL"; status=1 ;;
  esac
done

echo "== third-party notices: every component the DLL is made of has its entry"
cmake -DMAPS="$root/$build/plugins/veltrano-comp/veltrano_comp.map" -DPLATFORM=windows -DSOURCE_DIR="$root" \
  -DBUILD_DIR="$root/$build" -P cmake/third_party_check.cmake | grep -v '^-- ok' || status=1

if ! $wine_runs; then
  echo "SKIPPED: wine cannot run on this machine; the DLL was built and its tables checked"
  exit $status
fi
# Each step gets a wine session of its own: a session started without a
# display (or on an Xvfb that has gone) cannot open windows later.
wineserver -w

echo "== moduleinfo.json: the Windows factory reports what the Linux one does"
resources=Contents/Resources/moduleinfo.json
if cmp build/release/bundles/veltrano_comp.vst3/$resources $build/bundles/veltrano_comp.vst3/$resources; then
  echo "ok   the two bundles' moduleinfo.json are the same"
else
  echo "FAIL the two bundles' moduleinfo.json differ"; status=1
fi

echo "== wine: the version resource"
wine $build/tests/windows/veltrano_version_check.exe "$dll" || status=1
wineserver -w

echo "== wine: the DLL through both entry points"
wine $build/tests/windows/veltrano_cross_check.exe run $build/bundles/veltrano_comp.clap "$check/windows" || status=1
wineserver -w
$build/linux-reference/veltrano_cross_check compare "$check/linux" "$check/windows" || status=1

echo "== wine with Xvfb: the editor in a Win32 window"
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24")
"${xvfb[@]}" wine $build/tests/windows/veltrano_cross_check.exe editor $build/bundles/veltrano_comp.clap "$check/editor.png" || status=1
wineserver -w
"${xvfb[@]}" wine $build/tests/windows/veltrano_shell_check.exe "$check/shell.png" || status=1
wineserver -w
echo "== wine with Xvfb: the editor on an OpenGL 2.1 context (the toolkit's OpenGL 2 renderer)"
MESA_GL_VERSION_OVERRIDE=2.1 "${xvfb[@]}" wine $build/tests/windows/veltrano_cross_check.exe editor \
  $build/bundles/veltrano_comp.clap "$check/editor-gl2.png" || status=1
wineserver -w

echo "== the installer and the zip, each in a fresh wine prefix"
scripts/windows_packages_check.sh $build "$check/linux" || status=1

echo "== summary"
echo "bundles: $build/bundles/veltrano_comp.clap, $build/bundles/veltrano_comp.vst3/Contents/x86_64-win/veltrano_comp.vst3"
echo "packages: $(ls $build/packages/* | tr '\n' ' ')"
echo "screenshots: $root/$check/editor.png (through the plug-in), $root/$check/shell.png (the shell alone)"
[ $status -eq 0 ] && echo "Windows checks passed" || echo "Windows checks FAILED"
exit $status
