#include "map_export.h"

#include <QFileInfo>

#include <unistd.h>

#include <atomic>
#include <cmath>

#include "designed_window.h"
#include "fits_writer.h"
#include "map_picture.h"
#include "surface_image.h"

namespace {

/// Prints the percentage done on one line, rewritten in place, each whole percent once. The map's
/// threads report in any order, so only a rise is printed.
class PercentLine {
public:
    explicit PercentLine(std::FILE* stream) : stream_(stream) {}
    ~PercentLine()
    {
        if (shown_ >= 0) {
            std::fputc('\n', stream_);
        }
    }
    PercentLine(const PercentLine&) = delete;
    PercentLine& operator=(const PercentLine&) = delete;

    void Show(double share)
    {
        const auto percent = static_cast<int>(std::floor(share * 100));
        int shown = shown_.load();
        while (percent > shown) {
            if (shown_.compare_exchange_weak(shown, percent)) {
                std::fprintf(stream_, "\rMagnification map: %3d %%", percent);
                std::fflush(stream_);
                return;
            }
        }
    }

private:
    std::FILE* stream_;
    std::atomic<int> shown_{-1};
};

bool IsTerminal(std::FILE* stream)
{
    return stream != nullptr && isatty(fileno(stream)) == 1;
}

lens::MagnificationMap ComputeWithProgress(const lens::LensModel& model, int raysPerSide,
                                           std::FILE* progress)
{
    const lens::MapArea area = WindowMapArea(DesignedImageWidth, DesignedImageHeight);
    if (!IsTerminal(progress)) {
        return lens::ComputeMagnificationMap(model, area, raysPerSide);
    }
    PercentLine line(progress);
    lens::MapControl control;
    control.Progress = [&line](double share) { line.Show(share); };
    return lens::ComputeMagnificationMap(model, area, raysPerSide, &control);
}

}  // namespace

lens::MapArea WindowMapArea(int imageWidth, int imageHeight)
{
    // A run puts the lens centre at the halved size of the image.
    return {imageWidth, imageHeight, static_cast<double>(imageWidth / 2),
            static_cast<double>(imageHeight / 2)};
}

QString ExportMagnificationMap(const lens::LensModel& model, int raysPerSide,
                               const QString& fileName, std::FILE* progress)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    const bool fits = suffix == QLatin1String("fits") || suffix == QLatin1String("fit") ||
                      suffix == QLatin1String("fts");
    if (!fits && suffix != QLatin1String("png")) {
        return QStringLiteral("Cannot write \"%1\": the map is written as .fits or .png")
            .arg(fileName);
    }
    const lens::MagnificationMap map = ComputeWithProgress(model, raysPerSide, progress);
    if (fits) {
        return WriteMapFits(map, fileName);
    }
    if (const auto failure = WritePng(MapPicture(map), fileName)) {
        return QStringLiteral("Cannot write \"%1\": %2").arg(fileName, *failure);
    }
    return {};
}
