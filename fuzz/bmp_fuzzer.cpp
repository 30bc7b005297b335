// libFuzzer target: any bytes either decode into a picture whose every pixel can be read, or
// are refused with one of the loader's messages. Anything else (a crash, a sanitizer report,
// another exception, an unknown message) is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bitmap/bmp_errors.h"
#include "bitmap/bmp_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const lens::SpriteBitmap picture = bitmap::DecodeBitmap({data, size});
        // Every row is read in full, so storage shorter than the picture claims shows as an
        // out-of-bounds read.
        std::uint32_t sum = 0;
        for (std::int32_t y = 0; y < picture.Height(); ++y) {
            const lens::ColorValue* row = picture.Row(y);
            for (std::int32_t x = 0; x < picture.Width(); ++x) {
                sum += static_cast<std::uint32_t>(row[x]);
                if ((static_cast<std::uint32_t>(row[x]) & 0xFF000000U) != 0) {
                    std::abort();  // a colour never has bits above blue
                }
            }
        }
        volatile std::uint32_t sink = sum;
        (void)sink;
    } catch (const bitmap::LoadError& e) {
        static const std::string outOfMemory = bitmap::OutOfMemoryMessage();
        const std::string message = e.what();
        if (message != bitmap::StreamReadMessage && message != bitmap::InvalidBitmapMessage &&
            message != outOfMemory) {
            std::abort();
        }
    }
    return 0;
}
