#!/usr/bin/env bash
# Sets up, builds, and renders the sample clip through every effect the
# engine has, on the GPU and on the CPU, through the plug-in in the stand-in
# editor; then draws a contact sheet of the inputs and outputs.
#
#     bash tools/render-sample.sh [OUTPUT-FOLDER]     (default: sample-output)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-sample-output}
mkdir -p "$out"
out=$(cd "$out" && pwd)

bash tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target ReelBasics ReelBasicsMac GLDepot avxedit reelsample
editor=$root/build/release/avxedit

rm -rf "$out/clip" "$out/renders" "$out/settings"
mkdir -p "$out/clip" "$out/renders"
"$root/build/release/reelsample" clip "$out/clip"

# Each pass runs with settings folders of its own, so that the user's own
# settings change nothing; the CPU pass has the engine's "Forced CPU" switch
# on, as a user sets it.
settings() {  # settings <pass> [forced-cpu]
  local home=$out/settings/$1
  mkdir -p "$home/home/Library/Preferences" "$home/system"
  if [ "${2:-}" = forced-cpu ]; then
    cat >"$home/home/Library/Preferences/com.varnook.common.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>Forced CPU</key>
	<string>yes</string>
</dict>
</plist>
PLIST
  fi
}
settings gpu
settings cpu forced-cpu

# Every effect the plug-in registers, those left out at installation too.
mapfile -t effects < <(HOME=$out/settings/gpu/home VARNOOK_SYSTEM_ROOT=$out/settings/gpu/system \
                         "$editor" --list --all 2>/dev/null | cut -f1)
if [ ${#effects[@]} -eq 0 ]; then
  echo "the plug-in registered no effect" >&2
  exit 1
fi

failed=0
rows=()
flash=06  # the sample clip's flash frame
for name in "${effects[@]}"; do
  folder=$out/renders/${name// /-}
  for pass in gpu cpu; do
    echo "$name ($pass)"
    if ! HOME=$out/settings/$pass/home VARNOOK_SYSTEM_ROOT=$out/settings/$pass/system \
        "$editor" --effect "$name" --input "$out/clip/frame%02d.png" --output "$folder/$pass/frame%02d.png" \
        2>"$folder-$pass.log"; then
      echo "  failed: see $folder-$pass.log" >&2
      failed=1
    fi
  done
  rows+=(-- "$name" "$out/clip/frame03.png" "$folder/cpu/frame03.png" "$folder/gpu/frame03.png"
         "$out/clip/frame$flash.png" "$folder/cpu/frame$flash.png")
done

"$root/build/release/reelsample" sheet "$out/contact-sheet.png" \
  "input,CPU,GPU,flash frame,flash frame CPU" "${rows[@]:1}"
echo "renders in $out/renders, contact sheet $out/contact-sheet.png"
exit $failed
