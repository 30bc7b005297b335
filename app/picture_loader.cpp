#include "picture_loader.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "bitmap/bmp_loader.h"

namespace {

/// Qt's readers may allocate this much for one picture: the decoder's largest picture at up to
/// 8 bytes a pixel (16 bits a channel), so every picture within the maximum can be decoded.
constexpr int kAllocationLimitMiB =
    static_cast<int>(bitmap::MaxBitmapPixels * 8 / (std::int64_t{1} << 20));

/// `fileName` as the system spells it, joined to the current directory unless absolute.
std::string FullPath(const QString& fileName)
{
    std::error_code ignored;
    const std::filesystem::path directory = std::filesystem::current_path(ignored);
    return (directory / QFile::encodeName(fileName).toStdString()).string();
}

std::string WithoutFinalFullStop(std::string reason)
{
    if (!reason.empty() && reason.back() == '.') {
        reason.pop_back();
    }
    return reason;
}

[[noreturn]] void FailOpen(const QString& fileName, const std::string& reason)
{
    throw bitmap::LoadError("Cannot open file \"" + FullPath(fileName) + "\". " +
                            WithoutFinalFullStop(reason));
}

[[noreturn]] void FailRead(const QString& fileName, const std::string& reason)
{
    throw bitmap::LoadError("Cannot read picture \"" + FullPath(fileName) + "\". " +
                            WithoutFinalFullStop(reason));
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

/// Opens `fileName` for reading, accepting regular files only. The open never waits: a named
/// pipe without a writer would otherwise block it for ever. The type is checked on the open
/// descriptor, so the file cannot be swapped between the check and the read. O_NONBLOCK has no
/// effect on a regular file's reads.
int OpenRegularFile(const QString& fileName)
{
    const QByteArray name = QFile::encodeName(fileName);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat status {};
        // Opening a socket fails with "No such device or address"; say what it is instead.
        if (error == ENXIO && ::stat(name.constData(), &status) == 0 && S_ISSOCK(status.st_mode)) {
            FailOpen(fileName, NotAFileReason(status.st_mode));
        }
        FailOpen(fileName, std::strerror(error));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        FailOpen(fileName, std::strerror(error));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        FailOpen(fileName, NotAFileReason(status.st_mode));
    }
    return fd;
}

bool WithinMaximum(const QSize& size)
{
    return size.width() <= bitmap::MaxBitmapSide && size.height() <= bitmap::MaxBitmapSide &&
           std::int64_t{size.width()} * size.height() <= bitmap::MaxBitmapPixels;
}

/// The picture's pixels as a sprite: red, green and blue of each pixel at least half opaque,
/// black for the rest.
lens::SpriteBitmap ToSprite(const QImage& image)
{
    lens::SpriteBitmap sprite(image.width(), image.height(), 0);
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        lens::ColorValue* out = sprite.Row(y);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = in[x];
            out[x] = qAlpha(p) < 128
                         ? 0
                         : static_cast<lens::ColorValue>(qRed(p) | (qGreen(p) << 8) |
                                                         (qBlue(p) << 16));
        }
    }
    return sprite;
}

/// Reads a picture in any format Qt knows from the open regular file `fd`.
lens::SpriteBitmap ReadWithQt(const QString& fileName, int fd)
{
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        FailOpen(fileName, file.errorString().toStdString());
    }
    // Process-wide in Qt: a second guard behind the size check below.
    QImageReader::setAllocationLimit(kAllocationLimitMiB);
    QImageReader reader(&file);
    reader.setAutoTransform(true);  // a photo is shown the way up its camera recorded
    if (!reader.canRead()) {
        FailRead(fileName, reader.errorString().toStdString());
    }
    // The size must be known, and within the maximum, before anything is decoded.
    const QSize size = reader.size();
    if (!size.isValid() && reader.supportsOption(QImageIOHandler::Size)) {
        // The reader knows how to tell the size but cannot: the header is damaged.
        FailRead(fileName,
                 QCoreApplication::translate("QImageReader", "Unable to read image data")
                     .toStdString());
    }
    if (!size.isValid() || !WithinMaximum(size)) {
        FailRead(fileName, "The picture is too large");
    }
    QImage image = reader.read();
    if (image.isNull()) {
        FailRead(fileName, reader.errorString().toStdString());
    }
    if (!WithinMaximum(image.size())) {
        FailRead(fileName, "The picture is too large");  // larger than its header said
    }
    image.convertTo(QImage::Format_ARGB32);
    if (image.isNull()) {
        FailRead(fileName, std::strerror(ENOMEM));
    }
    try {
        return ToSprite(image);
    } catch (const std::bad_alloc&) {
        FailRead(fileName, std::strerror(ENOMEM));
    }
}

}  // namespace

lens::SpriteBitmap LoadPicture(const QString& fileName)
{
    if (fileName.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive)) {
        return bitmap::LoadBitmapFile(QFile::encodeName(fileName).toStdString());
    }
    return ReadWithQt(fileName, OpenRegularFile(fileName));
}

QString PictureFileFilter()
{
    QStringList patterns{QStringLiteral("*.bmp")};
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString pattern = QStringLiteral("*.") + QString::fromLatin1(format).toLower();
        if (!patterns.contains(pattern)) {
            patterns.append(pattern);
        }
    }
    return QStringLiteral("Pictures (") + patterns.join(QLatin1Char(' ')) +
           QStringLiteral(");;All files (*)");
}
