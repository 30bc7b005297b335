// libFuzzer target: any bytes, read as magnitudes and as fluxes, either give photometry that
// keeps the reader's promises (3 to 10⁶ rows, every number finite, every uncertainty above zero,
// every time a full HJD from 2,400,000 on) or are refused with a PhotometryError. Anything else
// (a crash, a sanitizer report, another exception) is a finding.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "lens/events/photometry.h"

namespace {

void Check(const lens::events::Photometry& p)
{
    const std::size_t n = p.time.size();
    if (n < lens::events::MinPhotometryRows || n > lens::events::MaxPhotometryRows ||
        p.flux.size() != n || p.error.size() != n) {
        std::abort();
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(p.time[i]) || p.time[i] < 2400000 || !std::isfinite(p.flux[i]) ||
            !std::isfinite(p.error[i]) || !(p.error[i] > 0)) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto kind : {lens::events::PhotometryKind::Magnitudes,
                            lens::events::PhotometryKind::Fluxes}) {
        std::istringstream in(text);
        try {
            Check(lens::events::ReadPhotometry(in, "fuzz.dat", kind));
        } catch (const lens::events::PhotometryError&) {
        }
    }
    return 0;
}
