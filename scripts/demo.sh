#!/usr/bin/env bash
# From a fresh Debian machine to something to listen to: installs what the
# build needs, builds the plug-in and the veltrano-comp tool (Release),
# installs the plug-in into ~/.clap, ~/.vst3 and ~/.lv2, renders the demo and draws
# the default render's plot (render.png, the picture in the README).
#
# Usage: scripts/demo.sh [OUT_DIR]   (default: out/demo in the repository)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out_dir="${1:-$repo/out/demo}"
cd "$repo"

echo "==> Installing build dependencies"
bash scripts/install-deps.sh

echo "==> Building the plug-in and veltrano-comp (Release)"
cmake --preset release
cmake --build --preset release -j"$(nproc)" --target veltrano_comp veltrano_comp_moduleinfo veltrano-comp

echo "==> Installing the plug-in into the user's plug-in folders"
cmake --install build/release

tool="$repo/build/release/tools/veltrano-comp/veltrano-comp"
echo "==> Rendering the demo into $out_dir"
"$tool" demo "$out_dir"
echo "==> Drawing the default render (the picture in the README)"
"$tool" render "$out_dir/demo_in.wav" "$out_dir/demo_out_default.wav" --plot "$out_dir/render.png" >/dev/null

echo
echo "Done. The demo files are in $out_dir (render.png: levels and gain reduction of the default render)"
echo "The plug-in is installed as ~/.clap/veltrano_comp.clap, ~/.vst3/veltrano_comp.vst3 and ~/.lv2/veltrano_comp.lv2"
echo "(LV2 hosts list it as \"Veltrano Comp\" and, without the sidechain input, \"Veltrano Comp (No Sidechain)\")"
echo "Try your own audio: $tool render IN.wav OUT.wav --set thresh=-24 --set style=Punch --plot OUT.png"
echo "See every parameter:  $tool info"
