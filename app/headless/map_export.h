#pragma once

#include <QString>

#include <cstdio>

#include "lens/analysis/magnification_map.h"
#include "lens/models/lens_model.h"

/// The map the window's image area shows for `model`: the designed image, the lens at its centre.
lens::MapArea WindowMapArea(int imageWidth, int imageHeight);

/// Computes the map of `model` over the designed image at K = `raysPerSide` and writes it to
/// `fileName`: a .fits file through the FITS writer, a .png file as the coloured picture the window
/// shows. While it computes, the share done goes to `progress` as a percentage on one line, but
/// only when `progress` is a terminal. Returns an empty string when written, else a one-line
/// message; throws std::invalid_argument for a map that cannot be computed.
QString ExportMagnificationMap(const lens::LensModel& model, int raysPerSide,
                               const QString& fileName, std::FILE* progress);
