#include "headless.h"

#include <QDir>
#include <QFile>

#include <exception>
#include <utility>
#include <string>
#include <vector>

#include "bright_check.h"
#include "designed_window.h"
#include "lens/analysis/caustics.h"
#include "lens/analysis/light_curve.h"
#include "lens/analysis/light_curve_csv.h"
#include "lens/analysis/map_colors.h"
#include "lens/analysis/model_frame.h"
#include "lens/analysis/ray_traced_frame.h"
#include "lens/core/drawing_surface.h"
#include "lens/core/frame.h"
#include "lens/core/scroll_offset.h"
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

void WriteText(const std::string& csv, const QString& fileName)
{
    const auto size = static_cast<qint64>(csv.size());
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(csv.data(), size) != size || !file.flush()) {
        throw OutputError{
            QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString())};
    }
}

void WriteLightCurve(const lens::RunState& state, const CommandLineOptions& options)
{
    const lens::LightCurveGeometry geometry = lens::GeometryForImage(
        DesignedImageWidth, DesignedImageHeight, state.VerticalOffset, options.model);
    const std::vector<lens::LightCurveRow> rows = lens::MeasureSweep(state.BodyBitmap, geometry);
    if (!options.sweepEvent) {
        WriteText(lens::LightCurveCsv(rows), options.lightCurveFile);
        return;
    }
    // The time each frame shows: that of the body's centre on the event's track.
    std::vector<double> times;
    times.reserve(rows.size());
    for (const lens::LightCurveRow& row : rows) {
        times.push_back(options.sweepEvent->TimeOfBody(row.BodyPosition, state.BodyBitmap.Width()));
    }
    WriteText(lens::LightCurveCsv(rows, times), options.lightCurveFile);
}

/// Refuses a folder that already holds frames: old frames among the new ones would be taken for
/// part of the run.
void RefuseFolderWithFrames(const QString& folder)
{
    const QStringList frames =
        QDir(folder).entryList({QStringLiteral("frame-*.png")}, QDir::Files | QDir::System);
    if (!frames.isEmpty()) {
        throw OutputError{QStringLiteral("The folder \"%1\" already holds frames (%2); choose "
                                         "an empty one")
                              .arg(folder, frames.first())};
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
    RefuseFolderWithFrames(options.exportDirectory);
    if (!QDir().mkpath(options.exportDirectory)) {
        throw OutputError{
            QStringLiteral("Cannot create the folder \"%1\"").arg(options.exportDirectory)};
    }
    // The window's surface: black from start-up, and cleared to black after every frame.
    lens::DrawingSurface surface(DesignedImageWidth, DesignedImageHeight);
    surface.SetBrushColor(lens::Black);
    lens::ClearFrame(surface, DesignedImageWidth, DesignedImageHeight);
    const QImage image = ImageOfSurface(surface);
    const lens::LensCurves curves = lens::CurvesOf(options.model);
    // With the map, it stands in for the black the clear leaves.
    const QImage background = FrameBackground(state, options);
    for (int frame = 1; frame <= options.frames; ++frame) {
        if (!background.isNull()) {
            PaintBackground(background, surface);
        }
        lens::ComposeModelFrame(state, surface, options.show, DesignedImageWidth,
                                DesignedImageHeight, options.model,
                                options.showCurves ? &curves : nullptr);
        const QString fileName =
            directory.filePath(QStringLiteral("frame-%1.png").arg(frame, 5, 10, QLatin1Char('0')));
        // Frames over the map are full of colour: their compression, not the frame, takes the
        // time, so they are compressed at the fastest level.
        const PngEffort effort = background.isNull() ? PngEffort::Default : PngEffort::Fast;
        if (const auto failure = WritePng(image, fileName, effort)) {
            throw OutputError{QStringLiteral("Cannot write \"%1\": %2").arg(fileName, *failure)};
        }
        lens::ClearFrame(surface, DesignedImageWidth, DesignedImageHeight);
    }
}

}  // namespace

lens::RunState HeadlessRunStart(const CommandLineOptions& options, QStringList* warnings)
{
    lens::RunState state;
    // As at start-up: the lens first, then the body.
    state.LensBitmap = LoadPicture(options.lensFile);
    state.BodyBitmap = LoadPicture(options.bodyFile);
    if (warnings != nullptr) {
        for (const auto& [sprite, fileName] : {std::pair{&state.LensBitmap, &options.lensFile},
                                               std::pair{&state.BodyBitmap, &options.bodyFile}}) {
            if (const auto warning = NothingBrightWarning(*sprite, *fileName)) {
                warnings->append(OneLine(*warning));
            }
        }
    }
    if (options.upright) {
        state.BodyBitmap = lens::FlippedRows(state.BodyBitmap);
    }
    state.MotionStep = 1;
    state.Running = true;
    // Go moves the scroll bar, which stands where the window opens it, to the new offset.
    std::int32_t position = DesignedScrollPosition;
    lens::StartRun(state, DesignedImageWidth, DesignedImageHeight, position,
                   lens::RingRadiusOf(options.model));
    if (options.scroll) {
        lens::ApplyScrollPosition(state, *options.scroll);
    }
    if (options.sweepEvent) {
        // The body's centre on the event's track, as the window's replay puts it.
        state.VerticalOffset = options.sweepEvent->BodyOffset(state.BodyBitmap.Height());
    }
    return state;
}

HeadlessOutcome RunHeadless(const CommandLineOptions& options)
{
    QStringList warnings;
    if (options.command == CommandKind::Event) {
        const EventCommandOutcome outcome = RunEventCommand(options.event);
        return {outcome.status, OneLine(outcome.message), {}};
    }
    try {
        if (options.command == CommandKind::Caustics) {
            // Only the lens counts: no picture is loaded.
            WriteText(lens::LensCurvesCsv(lens::CurvesOf(options.model)), options.causticsFile);
            return {};
        }
        if (options.command == CommandKind::MagnificationMap) {
            const QString failure = ExportMagnificationMap(options.model, options.raysPerSide,
                                                           options.mapFile, stderr);
            return {failure.isEmpty() ? 0 : 1, OneLine(failure), {}};
        }
        lens::RunState state = HeadlessRunStart(options, &warnings);
        if (options.command == CommandKind::LightCurve) {
            WriteLightCurve(state, options);
        } else if (options.command == CommandKind::ExportFrames) {
            ExportFrames(state, options);
        }
        return {0, {}, warnings};
    } catch (const OutputError& error) {
        return {1, OneLine(error.message), warnings};
    } catch (const std::exception& error) {
        return {1, OneLine(QString::fromLocal8Bit(error.what())), warnings};
    }
}
