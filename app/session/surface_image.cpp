#include "surface_image.h"

#include <QImageWriter>

QImage ImageOfSurface(const lens::DrawingSurface& surface)
{
    return QImage(reinterpret_cast<const uchar*>(surface.Bits()), surface.Width(),
                  surface.Height(), surface.BytesPerLine(), QImage::Format_RGB32);
}

std::optional<QString> WritePng(const QImage& image, const QString& fileName, PngEffort effort)
{
    QImageWriter writer(fileName, "png");
    if (effort == PngEffort::Fast) {
        // zlib's fastest level: a picture full of colour, such as the magnification map, then
        // compresses five times faster, for files about a third larger.
        writer.setCompression(1);
    }
    if (writer.write(image)) {
        return std::nullopt;
    }
    return writer.errorString();
}
