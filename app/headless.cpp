#include "headless.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <exception>
#include <string>
#include <vector>

#include "lens/drawing_surface.h"
#include "lens/frame.h"
#include "lens/light_curve.h"
#include "lens/light_curve_csv.h"
#include "lens/ray_traced_frame.h"
#include "lens/scroll_offset.h"
#include "picture_loader.h"

namespace {

/// The scroll bar's position when the window opens.
constexpr std::int32_t InitialScrollPosition = lens::ScrollCentre;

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
        lens::GeometryForImage(HeadlessImageWidth, HeadlessImageHeight, state.VerticalOffset,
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

void ExportFrames(lens::RunState& state, const CommandLineOptions& options)
{
    const QDir directory(options.exportDirectory);
    if (!QDir().mkpath(options.exportDirectory)) {
        throw OutputError{
            QStringLiteral("Cannot create the folder \"%1\"").arg(options.exportDirectory)};
    }
    // The window's surface: black from start-up, and cleared to black after every frame.
    lens::DrawingSurface surface(HeadlessImageWidth, HeadlessImageHeight);
    surface.SetBrushColor(lens::Black);
    lens::ClearFrame(surface, HeadlessImageWidth, HeadlessImageHeight);
    // The image reads the surface's pixels in place.
    const QImage image(reinterpret_cast<const uchar*>(surface.Bits()), surface.Width(),
                       surface.Height(), surface.BytesPerLine(), QImage::Format_RGB32);
    for (int frame = 1; frame <= options.frames; ++frame) {
        lens::ComposeRayTracedFrame(state, surface, options.show, HeadlessImageWidth,
                                    HeadlessImageHeight, HeadlessLensModel(state));
        const QString fileName =
            directory.filePath(QStringLiteral("frame-%1.png").arg(frame, 5, 10, QLatin1Char('0')));
        QImageWriter writer(fileName, "png");
        if (!writer.write(image)) {
            throw OutputError{
                QStringLiteral("Cannot write \"%1\": %2").arg(fileName, writer.errorString())};
        }
        lens::ClearFrame(surface, HeadlessImageWidth, HeadlessImageHeight);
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
    lens::RunSetUp(state, HeadlessImageWidth, HeadlessImageHeight);
    const std::int32_t height = state.BodyBitmap.Height();
    if (options.scroll) {
        state.VerticalOffset = lens::OffsetFromPosition(*options.scroll, state.CenterY, height);
        return state;
    }
    // Go moves the scroll bar to the position of the set-up offset; only when that moves the
    // bar does the offset follow from the bar's new position.
    std::int32_t position = InitialScrollPosition;
    const auto computed = lens::PositionFromOffset(state.VerticalOffset, state.CenterY, height);
    if (computed) {
        lens::AssignScrollPosition(position, *computed,
                                   [&] { lens::ApplyScrollPosition(state, position); });
    }
    return state;
}

HeadlessOutcome RunHeadless(const CommandLineOptions& options)
{
    try {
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
