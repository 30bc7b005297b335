#include "bitmap/bmp_loader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "bitmap/picture_file.h"

namespace bitmap {

namespace {

/// No picture within the maximum needs more bytes than this (32-bit pixels plus generous room
/// for headers, table and a gap), so reading stops here: a file name that leads to an endless
/// device cannot make the loader read forever.
constexpr std::size_t kMaxFileBytes = static_cast<std::size_t>(MaxBitmapPixels) * 4 + (1U << 20);

/// Closes the descriptor when the load ends, however it ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { ::close(fd_); }
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

lens::SpriteBitmap LoadBitmapFile(const std::string& fileName)
{
    // Opened for reading only. On Linux another program holding the file open for writing
    // does not lock it, so such a file is read as it is at this moment.
    const Descriptor file(OpenPictureFile(fileName));
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t kChunk = std::size_t{1} << 16;
    while (bytes.size() < kMaxFileBytes) {
        const std::size_t old = bytes.size();
        const std::size_t want = std::min(kChunk, kMaxFileBytes - old);
        bytes.resize(old + want);
        const ssize_t got = ::read(file.Get(), bytes.data() + old, want);
        if (got < 0) {
            const int error = errno;
            bytes.resize(old);
            if (error == EINTR) {
                continue;
            }
            throw OpenError(fileName, std::strerror(error));
        }
        bytes.resize(old + static_cast<std::size_t>(got));
        if (got == 0) {
            break;  // the end of the file
        }
        if (bytes.size() >= 2 && (bytes[0] != 'B' || bytes[1] != 'M')) {
            break;  // refused by its first two bytes; the rest is not needed
        }
    }
    return DecodeBitmap(bytes);
}

}  // namespace bitmap
