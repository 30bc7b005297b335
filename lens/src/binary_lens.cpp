/*
 * Returns a value-initialised LensImages for every lens and source, reading neither.
 */
#include "lens/binary_lens.h"

namespace lens {

LensImages BinaryImages(const BinaryLens&, PlanePoint) { return {}; }

}  // namespace lens
