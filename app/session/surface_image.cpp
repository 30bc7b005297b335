#include "surface_image.h"

#include <QImageWriter>

namespace {

/// The compression QImageWriter's PNG writer turns into zlib's level 1.
constexpr int ZlibLevelOne = 11;

}  // namespace

QImage ImageOfSurface(const lens::DrawingSurface& surface)
{
    return QImage(reinterpret_cast<const uchar*>(surface.Bits()), surface.Width(),
                  surface.Height(), surface.BytesPerLine(), QImage::Format_RGB32);
}

std::optional<QString> WritePng(const QImage& image, const QString& fileName, PngEffort effort)
{
    QImageWriter writer(fileName, "png");
    if (effort == PngEffort::Fast) {
        // zlib's fastest level, 1: a picture full of colour, such as the magnification map, then
        // compresses nearly four times faster than at the default level, 6, for files about a
        // sixth larger. Qt's PNG writer takes 0 to 100 and hands zlib compression * 9 / 91, so 11
        // is level 1; 1 to 10 would be level 0, stored without compression, three times larger.
        writer.setCompression(ZlibLevelOne);
    }
    if (writer.write(image)) {
        return std::nullopt;
    }
    return writer.errorString();
}
