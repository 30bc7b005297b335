#include "bitmap/picture_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace bitmap {

namespace {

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

}  // namespace

LoadError FileError(const std::string& what, const std::string& fileName, std::string reason)
{
    std::error_code ignored;
    const std::filesystem::path directory = std::filesystem::current_path(ignored);
    const std::string fullPath = (directory / fileName).string();
    if (!reason.empty() && reason.back() == '.') {
        reason.pop_back();
    }
    return LoadError(what + " \"" + fullPath + "\". " + reason);
}

LoadError OpenError(const std::string& fileName, std::string reason)
{
    return FileError("Cannot open file", fileName, std::move(reason));
}

int OpenPictureFile(const std::string& fileName)
{
    // The type is checked on the open descriptor, so the file cannot be swapped between the
    // check and the read. O_NONBLOCK has no effect on a regular file's reads.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat status {};
        // Opening a socket fails with "No such device or address"; say what it is instead.
        if (error == ENXIO && ::stat(fileName.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
            throw OpenError(fileName, NotAFileReason(status.st_mode));
        }
        throw OpenError(fileName, std::strerror(error));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        throw OpenError(fileName, std::strerror(error));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        throw OpenError(fileName, NotAFileReason(status.st_mode));
    }
    return fd;
}

}  // namespace bitmap
