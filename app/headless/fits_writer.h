#pragma once

#include <QString>

#include "lens/analysis/magnification_map.h"

/// Writes a magnification map to `fileName` as a FITS image of 32-bit floats, through CFITSIO.
/// The header names the lens model and its parameters, K and the rays shot, and gives a linear
/// world coordinate in ring radii from the lens centre; the rows go bottom-up, as FITS counts
/// them, so +y is up. An existing file of that name is replaced, as the other exports do, and the
/// name is always a plain path: a leading "!" or a "[" is part of the name, never CFITSIO syntax.
/// Returns an empty string on success, else a one-line message.
QString WriteMapFits(const lens::MagnificationMap& map, const QString& fileName);
