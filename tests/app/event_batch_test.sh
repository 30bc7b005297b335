#!/usr/bin/env bash
# Fits every shipped event in its own process under GNU parallel, as the README shows for a
# season of events, and checks each JSON file the runs write.
# Usage: event_batch_test.sh POINTLENS_BINARY EVENTS_DATA_DIR
set -euo pipefail
program=$1
data=$2
command -v parallel >/dev/null || { echo "GNU parallel is missing (tools/install-deps)"; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# One event a line: its name, then the options naming its files (paths relative to $data).
cat >"$out/events.txt" <<'LIST'
OB08092 --observations OB08092/phot_ob08092_O4.dat
OB05086 --observations OB05086/starBLG234.6.I.218982.dat
OB03235 --observations OB03235/OB03235_OGLE.txt --flux-observations OB03235/OB03235_MOA.txt
OB05390 --observations OB05390/OGLE_I.dat --observations OB05390/MOA_r.dat --observations OB05390/Canopus_I.dat --observations OB05390/Danish_I.dat --observations OB05390/FTN_R.dat --observations OB05390/Perth_I.dat
LIST

fit_one() {
  local name options
  read -r name options <<<"$1"
  # shellcheck disable=SC2086  # the options are words on purpose
  "$POINTLENS" $options --fit "$FITS/$name.json"
}
export -f fit_one
export POINTLENS=$program FITS=$out
cd "$data"
SHELL=$(command -v bash) parallel --will-cite --jobs 2 --halt now,fail=1 fit_one :::: "$out/events.txt"

python3 - "$out" <<'CHECK'
import json, math, sys
folder = sys.argv[1]
expected = {  # event: (points, files)
    "OB08092": (383, 1), "OB05086": (640, 1), "OB03235": (1535, 2), "OB05390": (650, 6),
}
for name, (points, files) in expected.items():
    with open(f"{folder}/{name}.json") as f:
        fit = json.load(f)
    assert sorted(fit) == ["chi2", "fluxes", "parameters", "points", "seconds", "uncertainties"], (name, sorted(fit))
    assert fit["points"] == points, (name, fit["points"])
    assert math.isfinite(fit["chi2"]) and fit["chi2"] > 0, (name, fit["chi2"])
    assert sorted(fit["parameters"]) == ["t_0", "t_E", "u_0"], name
    assert sorted(fit["uncertainties"]) == ["t_0", "t_E", "u_0"], name
    assert 2440000 < fit["parameters"]["t_0"] < 2470000, (name, fit["parameters"])
    assert fit["parameters"]["t_E"] > 0 and fit["parameters"]["u_0"] >= 0, (name, fit["parameters"])
    assert len(fit["fluxes"]) == files, name
    for flux in fit["fluxes"]:
        assert sorted(flux) == ["blend", "file", "source"], name
        assert flux["file"].startswith(name + "/"), (name, flux["file"])
        assert math.isfinite(flux["source"]) and math.isfinite(flux["blend"]), name
# The published fit of OGLE-2008-BLG-092 has chi2 427.2056.
with open(f"{folder}/OB08092.json") as f:
    assert json.load(f)["chi2"] <= 427.21
print("checked", len(expected), "fits")
CHECK
