#!/usr/bin/env bash
# Reads a written magnification map with astropy, as an astronomer would, and fails on any
# warning: the header and its world coordinate must be standard FITS. Skipped (77) where astropy
# is not installed.
#
# Usage: fits_astropy_test.sh PATH-TO-POINTLENS
set -euo pipefail

[ $# -eq 1 ] || {
  echo "usage: $0 PATH-TO-POINTLENS" >&2
  exit 2
}
# The first Python that has astropy: the one on the PATH, else the system's (Debian's
# python3-astropy) where the PATH leads to another.
python=
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c "import astropy" 2>/dev/null; then
    python=$candidate
    break
  fi
done
[ -n "$python" ] || {
  echo "astropy is not installed: skipped"
  exit 77
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$1" --magnification-map "$work/map.fits" --model binary --rays-per-side 2
"$python" - "$work/map.fits" <<'PY'
import sys
import warnings

warnings.simplefilter("error")
from astropy.io import fits
from astropy.wcs import WCS

with fits.open(sys.argv[1]) as hdus:
    hdus.verify("exception")
    header = hdus[0].header
    wcs = WCS(header)
    # Reading the units is where astropy warns of one that is not FITS.
    units = wcs.world_axis_units
    assert units == ["", ""], units
    # The lens centre is at world (0, 0), in ring radii.
    x, y = wcs.all_pix2world([[header["CRPIX1"], header["CRPIX2"]]], 1)[0]
    assert abs(x) < 1e-12 and abs(y) < 1e-12, (x, y)
    assert abs(header["CDELT1"] * header["RRADIUS"] - 1) < 1e-12
    print("astropy reads the map without a warning:", header["CTYPE1"], header["CTYPE2"])
PY
