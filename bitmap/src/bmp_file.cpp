#include "bitmap/bmp_loader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace bitmap {

namespace {

/// No picture within the maximum needs more bytes than this (32-bit pixels plus generous room
/// for headers, table and a gap), so reading stops here: a file name that leads to an endless
/// device cannot make the loader read forever.
constexpr std::size_t kMaxFileBytes = static_cast<std::size_t>(MaxBitmapPixels) * 4 + (1U << 20);

/// "Cannot open file "<full path>". <system text>", the system text without its final full stop.
[[noreturn]] void FailOpen(const std::string& fileName, int error)
{
    std::error_code ignored;
    const std::filesystem::path directory = std::filesystem::current_path(ignored);
    const std::string fullPath = (directory / fileName).string();
    std::string reason = std::strerror(error);
    if (!reason.empty() && reason.back() == '.') {
        reason.pop_back();
    }
    throw LoadError("Cannot open file \"" + fullPath + "\". " + reason);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

lens::SpriteBitmap LoadBitmapFile(const std::string& fileName)
{
    // Opened for reading only. On Linux another program holding the file open for writing
    // does not lock it, so such a file is read as it is at this moment.
    errno = 0;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "rb"));
    if (!file) {
        FailOpen(fileName, errno != 0 ? errno : ENOENT);
    }
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t kChunk = std::size_t{1} << 16;
    while (bytes.size() < kMaxFileBytes) {
        const std::size_t old = bytes.size();
        const std::size_t want = std::min(kChunk, kMaxFileBytes - old);
        bytes.resize(old + want);
        errno = 0;
        const std::size_t got = std::fread(bytes.data() + old, 1, want, file.get());
        bytes.resize(old + got);
        if (got < want) {
            if (std::ferror(file.get())) {
                // Reading a directory, for instance, fails here rather than at the open.
                FailOpen(fileName, errno != 0 ? errno : EIO);
            }
            break;
        }
        if (bytes.size() >= 2 && (bytes[0] != 'B' || bytes[1] != 'M')) {
            break;  // refused by its first two bytes; the rest is not needed
        }
    }
    return DecodeBitmap(bytes);
}

}  // namespace bitmap
