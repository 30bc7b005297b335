#pragma once

#include <QString>

#include <optional>

#include "lens/core/sprite_bitmap.h"

/// The warning that `sprite`, loaded from `fileName`, has no pixel bright enough to be drawn, or
/// nothing when it has one: a red, green or dark picture shows nothing at all.
std::optional<QString> NothingBrightWarning(const lens::SpriteBitmap& sprite,
                                            const QString& fileName);
