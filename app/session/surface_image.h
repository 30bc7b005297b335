#pragma once

#include <QImage>
#include <QString>

#include <optional>

#include "lens/core/drawing_surface.h"

/// An image that reads the surface's pixels in place: nothing is copied, so it shows whatever
/// the surface holds now and must not outlive it.
QImage ImageOfSurface(const lens::DrawingSurface& surface);

/// Writes `image` to `fileName` as a PNG; returns why it could not, or nothing once written.
std::optional<QString> WritePng(const QImage& image, const QString& fileName);
