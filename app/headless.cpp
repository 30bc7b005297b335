#include "headless.h"

#include <QDir>
#include <QFile>

#include <exception>
#include <string>
#include <vector>

#include "lens/drawing_surface.h"
#include "lens/frame.h"
#include "lens/light_curve.h"
#include "lens/light_curve_csv.h"
#include "lens/map_colors.h"
#include "lens/ray_traced_frame.h"
#include "lens/scroll_offset.h"
#include "designed_window.h"
#include "map_export.h"
#include "map_picture.h"
#include "picture_loader.h"
#include "surface_image.h"

namespace {

/// Thrown when an output file cannot be written.
struct OutputError {
    QString message;
};

/// A message on one line: its line breaks become spaces.
QString OneLine(QString message)
{
    message.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    message.replace(QLatin1Char('\n'), QLatin1Char(' '));
    message.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return message;
}

/// The lens the ray-traced frames and the light curve use: the point mass of the run's ring.
lens::LensModel HeadlessLensModel(const lens::RunState& state)
{
    return lens::PointMass{static_cast<double>(state.RingRadius)};
}

void WriteLightCurve(const lens::RunState& state, const QString& fileName)
{
    const lens::LightCurveGeometry geometry =
        lens::GeometryForImage(DesignedImageWidth, DesignedImageHeight, state.VerticalOffset,
                               HeadlessLensModel(state));
    const std::vector<lens::LightCurveRow> rows = lens::MeasureSweep(state.BodyBitmap, geometry);
    const std::string csv = lens::LightCurveCsv(rows);

    const auto size = static_cast<qint64>(csv.size());
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(csv.data(), size) != size || !file.flush()) {
        throw OutputError{
            QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString())};
    }
}

/// What exported frames draw on: the map of the lens with the body's track, or nothing.
QImage FrameBackground(const lens::RunState& state, const CommandLineOptions& options)
{
    if (!options.showMap) {
        return {};
    }
    const lens::MagnificationMap map = lens::ComputeMagnificationMap(
        options.model, WindowMapArea(DesignedImageWidth, DesignedImageHeight),
        options.raysPerSide);
    const float top = lens::MapTopOf(map);
    QImage picture = MapColours(map, top);
    DrawBodyTrack(picture, BodyTrackY(state));
    DrawMapLegend(picture, top);
    return picture;
}

void ExportFrames(lens::RunState& state, const CommandLineOptions& options)
{
    const QDir directory(options.exportDirectory);
    if (!QDir().mkpath(options.exportDirectory)) {
        throw OutputError{
            QStringLiteral("Cannot create the folder \"%1\"").arg(options.exportDirectory)};
    }
    // The window's surface: black from start-up, and cleared to black after every frame.
    lens::DrawingSurface surface(DesignedImageWidth, DesignedImageHeight);
    surface.SetBrushColor(lens::Black);
    lens::ClearFrame(surface, DesignedImageWidth, DesignedImageHeight);
    const QImage image = ImageOfSurface(surface);
    // With the map, it stands in for the black the clear leaves.
    const QImage background = FrameBackground(state, options);
    for (int frame = 1; frame <= options.frames; ++frame) {
        if (!background.isNull()) {
            PaintBackground(background, surface);
        }
        lens::ComposeRayTracedFrame(state, surface, options.show, DesignedImageWidth,
                                    DesignedImageHeight, options.model);
        const QString fileName =
            directory.filePath(QStringLiteral("frame-%1.png").arg(frame, 5, 10, QLatin1Char('0')));
        if (const auto failure = WritePng(image, fileName)) {
            throw OutputError{QStringLiteral("Cannot write \"%1\": %2").arg(fileName, *failure)};
        }
        lens::ClearFrame(surface, DesignedImageWidth, DesignedImageHeight);
    }
}

}  // namespace

lens::RunState HeadlessRunStart(const CommandLineOptions& options)
{
    lens::RunState state;
    // As at start-up: the lens first, then the body.
    state.LensBitmap = LoadPicture(options.lensFile);
    state.BodyBitmap = LoadPicture(options.bodyFile);
    state.MotionStep = 1;
    state.Running = true;
    // Go moves the scroll bar, which stands where the window opens it, to the new offset.
    std::int32_t position = DesignedScrollPosition;
    lens::StartRun(state, DesignedImageWidth, DesignedImageHeight, position);
    if (options.scroll) {
        state.VerticalOffset =
            lens::OffsetFromPosition(*options.scroll, state.CenterY, state.BodyBitmap.Height());
    }
    return state;
}

HeadlessOutcome RunHeadless(const CommandLineOptions& options)
{
    try {
        if (options.command == CommandKind::MagnificationMap) {
            const QString failure = ExportMagnificationMap(options.model, options.raysPerSide,
                                                           options.mapFile, stderr);
            return {failure.isEmpty() ? 0 : 1, OneLine(failure)};
        }
        lens::RunState state = HeadlessRunStart(options);
        if (options.command == CommandKind::LightCurve) {
            WriteLightCurve(state, options.lightCurveFile);
        } else if (options.command == CommandKind::ExportFrames) {
            ExportFrames(state, options);
        }
        return {};
    } catch (const OutputError& error) {
        return {1, OneLine(error.message)};
    } catch (const std::exception& error) {
        return {1, OneLine(QString::fromLocal8Bit(error.what()))};
    }
}
