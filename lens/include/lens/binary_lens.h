#pragma once

#include "lens/lens_model.h"

namespace lens {

/// The images of the point source β through a binary lens: the roots of the fifth-degree complex
/// polynomial that the lens equation becomes (Witt 1990), kept where the lens equation holds.
/// Three or five images, each with its signed magnification.
LensImages BinaryImages(const BinaryLens& lens, PlanePoint beta);

}  // namespace lens
