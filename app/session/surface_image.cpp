#include "surface_image.h"

#include <QImageWriter>

QImage ImageOfSurface(const lens::DrawingSurface& surface)
{
    return QImage(reinterpret_cast<const uchar*>(surface.Bits()), surface.Width(),
                  surface.Height(), surface.BytesPerLine(), QImage::Format_RGB32);
}

std::optional<QString> WritePng(const QImage& image, const QString& fileName)
{
    QImageWriter writer(fileName, "png");
    if (writer.write(image)) {
        return std::nullopt;
    }
    return writer.errorString();
}
