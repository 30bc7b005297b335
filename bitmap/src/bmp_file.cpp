#include "bitmap/bmp_loader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace bitmap {

namespace {

/// No picture within the maximum needs more bytes than this (32-bit pixels plus generous room
/// for headers, table and a gap), so reading stops here: a file name that leads to an endless
/// device cannot make the loader read forever.
constexpr std::size_t kMaxFileBytes = static_cast<std::size_t>(MaxBitmapPixels) * 4 + (1U << 20);

/// "Cannot open file "<full path>". <reason>", the reason without its final full stop.
[[noreturn]] void FailOpen(const std::string& fileName, std::string reason)
{
    std::error_code ignored;
    const std::filesystem::path directory = std::filesystem::current_path(ignored);
    const std::string fullPath = (directory / fileName).string();
    if (!reason.empty() && reason.back() == '.') {
        reason.pop_back();
    }
    throw LoadError("Cannot open file \"" + fullPath + "\". " + reason);
}

[[noreturn]] void FailOpen(const std::string& fileName, int error)
{
    FailOpen(fileName, std::strerror(error));
}

/// Why a file of this type is not read as a picture.
std::string NotAFileReason(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return std::strerror(EISDIR);
    }
    if (S_ISFIFO(mode)) {
        return "Is a named pipe, not a file";
    }
    if (S_ISSOCK(mode)) {
        return "Is a socket, not a file";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "Is a device, not a file";
    }
    return "Is not a file";
}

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

/// Opens `fileName` for reading, accepting regular files only. The open never waits: a named
/// pipe without a writer would otherwise block it for ever. The type is checked on the open
/// descriptor, so the file cannot be swapped between the check and the read.
int OpenRegularFile(const std::string& fileName)
{
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat status {};
        // Opening a socket fails with "No such device or address"; say what it is instead.
        if (error == ENXIO && ::stat(fileName.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
            FailOpen(fileName, NotAFileReason(status.st_mode));
        }
        FailOpen(fileName, error);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        FailOpen(fileName, error);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        FailOpen(fileName, NotAFileReason(status.st_mode));
    }
    return fd;
}

}  // namespace

lens::SpriteBitmap LoadBitmapFile(const std::string& fileName)
{
    // Opened for reading only. On Linux another program holding the file open for writing
    // does not lock it, so such a file is read as it is at this moment. O_NONBLOCK has no
    // effect on a regular file's reads.
    const Descriptor file(OpenRegularFile(fileName));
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
            FailOpen(fileName, error);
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
