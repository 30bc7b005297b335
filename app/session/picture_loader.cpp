#include "picture_loader.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>

#include "bitmap/bmp_loader.h"
#include "bitmap/picture_file.h"

namespace {

/// Qt's readers may allocate this much for one picture: the decoder's largest picture at up to
/// 8 bytes a pixel (16 bits a channel), so every picture within the maximum can be decoded.
constexpr int kAllocationLimitMiB =
    static_cast<int>(bitmap::MaxBitmapPixels * 8 / (std::int64_t{1} << 20));

/// `fileName` as the system spells it.
std::string SystemName(const QString& fileName)
{
    return QFile::encodeName(fileName).toStdString();
}

[[noreturn]] void FailOpen(const QString& fileName, const std::string& reason)
{
    throw bitmap::OpenError(SystemName(fileName), reason);
}

[[noreturn]] void FailRead(const QString& fileName, const std::string& reason)
{
    throw bitmap::FileError("Cannot read picture", SystemName(fileName), reason);
}

bool WithinMaximum(const QSize& size)
{
    return bitmap::WithinMaximum(size.width(), size.height());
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
        return bitmap::LoadBitmapFile(SystemName(fileName));
    }
    return ReadWithQt(fileName, bitmap::OpenPictureFile(SystemName(fileName)));
}

void QuietImageReaders()
{
    // Qt reads QT_LOGGING_RULES after these rules, so the user's own rules win.
    QLoggingCategory::setFilterRules(
        QStringLiteral("qt.gui.imageio*=false\nqt.imageformats*=false"));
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
