#!/usr/bin/env bash
# Runs the commands without a window for every lens model and the shipped pictures, and checks
# that each file they write (light-curve CSV, caustics CSV, map as PNG and FITS, exported frames
# mapped and ray-traced) is byte for byte the file recorded in data/outputs.sha256. It guards
# moves and rewrites of the code that must not change any result.
#
# Usage: outputs_unchanged_test.sh PATH-TO-POINTLENS SOURCE-ROOT [--update]
# With --update it writes the recorded checksums afresh from the program given: do that only
# when an output is meant to change, and say why in the commit.
set -euo pipefail

[ $# -ge 2 ] || {
  echo "usage: $0 PATH-TO-POINTLENS SOURCE-ROOT [--update]" >&2
  exit 2
}
program=$(realpath "$1")
root=$(cd "$2" && pwd)
recorded=$root/tests/app/data/outputs.sha256
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

# name and the lens options of each model
models=(
  "point|"
  "planet|--model binary"
  "binary-equal-30deg|--model binary --mass-ratio 1 --separation 1 --angle 30"
  "sis|--model sis --ring-radius 40"
)

cd "$root/assets"
for entry in "${models[@]}"; do
  name=${entry%%|*}
  read -r -a lens <<<"${entry#*|}"
  out=$work/out/$name
  mkdir -p "$out"
  "$program" "${lens[@]}" --light-curve "$out/light-curve.csv"
  "$program" "${lens[@]}" --light-curve "$out/light-curve-centred.csv" --scroll 50
  "$program" "${lens[@]}" --caustics "$out/caustics.csv"
  "$program" "${lens[@]}" --magnification-map "$out/map.png" --rays-per-side 3
  "$program" "${lens[@]}" --magnification-map "$out/map.fits" --rays-per-side 3
  "$program" "${lens[@]}" --export-frames "$out/mapped" --frames 12 --scroll 50 \
    --show lens,original,images,circle,caustics
  "$program" "${lens[@]}" --export-frames "$out/ray-traced" --frames 12 --scroll 50 \
    --ray-traced --show lens,images,caustics,map --rays-per-side 2
done

(cd "$work/out" && find . -type f | LC_ALL=C sort | xargs sha256sum) >"$work/actual.sha256"

if [ "${3:-}" = --update ]; then
  cp "$work/actual.sha256" "$recorded"
  echo "recorded $(wc -l <"$recorded") checksums in $recorded"
  exit 0
fi
if ! diff -u "$recorded" "$work/actual.sha256"; then
  echo "FAIL: the outputs above differ from the recorded ones" >&2
  exit 1
fi
echo "PASS: $(wc -l <"$recorded") outputs as recorded"
