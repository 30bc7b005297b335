#pragma once

#include <QImage>

#include <optional>

#include "lens/analysis/magnification_map.h"
#include "lens/core/drawing_surface.h"
#include "lens/core/run_state.h"

/// The map's colours on the scale that tops at `top`, one pixel for each of the map's.
QImage MapColours(const lens::MagnificationMap& map, float top);

/// Draws a small legend of the scale that tops at `top` in the bottom-left corner.
void DrawMapLegend(QImage& picture, float top);

/// The coloured picture of a map as the window shows it: the colour scale over the whole map and a
/// small legend of the scale in the bottom-left corner. Null for a map with no values.
QImage MapPicture(const lens::MagnificationMap& map);

/// The surface row of the body's centre in `state`: the height its track crosses the picture at.
double BodyTrackY(const lens::RunState& state);

/// Draws the track of the body's centre, a thin line across `picture` at row `y`.
void DrawBodyTrack(QImage& picture, double y);

/// Copies `picture` onto the surface from its top-left corner, as far as both reach: the map in
/// place of the black background, restored after each frame clear.
void PaintBackground(const QImage& picture, lens::DrawingSurface& surface);
