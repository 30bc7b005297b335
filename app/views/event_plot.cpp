/*
 * Draws an event's observations, its model curve and the residuals, and turns wheel and mouse
 * input into a new time span. Every change of span goes through ShowTimes, which stores it, asks
 * the session for a curve over it and schedules a repaint. Painting first collects the visible
 * points and the curve, as they settle the value range, and only then maps anything to pixels.
 * Fluxes become magnifications, or magnitudes on the first file's scale, through each file's
 * source and blend flux.
 */
#include "event_plot.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <QImage>

#include <algorithm>
#include <functional>
#include <cmath>
#include <limits>
#include <vector>

#include "event_plot_frame.h"
#include "event_session.h"
#include "lens/events/observed_event.h"

namespace ev = lens::events;

namespace {

/// The shortest span the time axis zooms to: about a quarter of an hour.
constexpr double ShortestSpan = 0.01;
/// A source flux this small cannot align a file's points to the model.
constexpr double SmallestSourceFlux = 1e-12;
/// 2.5 / ln 10: a flux's relative error as a magnitude's.
constexpr double MagnitudePerRelativeFlux = 1.0857362047581294;

// Marks a value that cannot be drawn: callers test with isfinite, then skip the point or break the
// curve.
double NaN() { return std::numeric_limits<double>::quiet_NaN(); }

}  // namespace

// The session is kept by reference, so it has to outlive the widget.
EventPlot::EventPlot(EventSession& session, QWidget* parent)
    : QWidget(parent), session_(session)
{
    setObjectName(QStringLiteral("eventPlot"));
    setMinimumSize(360, 260);
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::ClickFocus);
}

void EventPlot::SetMagnitudes(bool on)
{
    // A repaint is enough: the session's curve holds magnifications, which ModelValue converts
    // while painting.
    magnitudes_ = on;
    update();
}

void EventPlot::ShowTimes(double from, double to)
{
    // A NaN or infinite end would spread into every mapping between time and pixels, so the old
    // span stays.
    if (!std::isfinite(from) || !std::isfinite(to)) {
        return;
    }
    // Widening about the middle also puts a reversed span in order: 5 to 3 becomes 3.995 to 4.005.
    // The span stays positive, as paintEvent divides by it.
    if (to - from < ShortestSpan) {
        const double middle = (from + to) / 2;
        from = middle - ShortestSpan / 2;
        to = middle + ShortestSpan / 2;
    }
    tMin_ = from;
    tMax_ = to;
    AskForCurve();
    update();
}

void EventPlot::AskForCurve()
{
    // At least two samples, since paintEvent spaces them by the span over the sample count less
    // one.
    session_.SetCurveSpan(tMin_, tMax_, std::max(width(), 2));
}

void EventPlot::resizeEvent(QResizeEvent*)
{
    // The number of samples follows the width, so a new width needs a new curve though the span is
    // unchanged.
    AskForCurve();
}

void EventPlot::ShowAll()
{
    const ev::ObservedEvent* event = session_.Event();
    if (event == nullptr) {
        return;
    }
    PlotRange times;
    for (const ev::Photometry& file : event->Files()) {
        for (double t : file.time) {
            times.Take(t);
        }
    }
    // Two percent at either end keeps the outermost points off the frame: times 100 to 200 are
    // shown as 98 to 202. An event without points gets a range about 0 to 1.
    times.Pad(0.02);
    ShowTimes(times.low, times.high);
}

void EventPlot::SetCursorTime(std::optional<double> t)
{
    if (cursor_ != t) {
        cursor_ = t;
        update();
    }
}

double EventPlot::Value(std::size_t file, double flux) const
{
    const auto& fluxes = session_.Evaluation().fluxes;
    // Without fluxes for the file, or with a source near zero, the division below means nothing;
    // the NaN makes paintEvent leave the point out.
    if (file >= fluxes.size() || std::abs(fluxes[file].source) < SmallestSourceFlux) {
        return NaN();
    }
    // Undoes the file's own scale: with source 2 and blend 1, a flux of 7 is a magnification of 3.
    // For magnitudes, ModelValue then puts it on the first file's scale, so files with different
    // scales lie together.
    const double a = (flux - fluxes[file].blend) / fluxes[file].source;
    return magnitudes_ ? ModelValue(a) : a;
}

double EventPlot::ModelValue(double a) const
{
    if (!magnitudes_) {
        return a;
    }
    const auto& fluxes = session_.Evaluation().fluxes;
    if (fluxes.empty()) {
        return NaN();
    }
    const double flux = fluxes.front().source * a + fluxes.front().blend;
    // A negative blend can bring the flux to zero or below, where there is no logarithm. With
    // source 90 and blend 10, a magnification of 1 gives flux 100, five magnitudes brighter than
    // the zero point.
    return flux > 0 ? ev::MagnitudeZeroPoint - 2.5 * std::log10(flux) : NaN();
}

double EventPlot::TimeAtX(double x) const
{
    // Uses the area of the last paint; before the first one its width is 0, and the lower limit of
    // 1 prevents a division by zero.
    return tMin_ + (x - plotArea_.left()) / std::max(plotArea_.width(), 1.0) * (tMax_ - tMin_);
}


void EventPlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    const ev::ObservedEvent* event = session_.Event();
    if (event == nullptr) {
        painter.drawText(rect(), Qt::AlignCenter, tr("No observations open"));
        return;
    }
    const QFontMetrics metrics = painter.fontMetrics();
    // The margins come from the font's line height and the width of a sample label, so they grow
    // with the font.
    EventPlotFrame frame = LayOutEventPlot(width(), height(), metrics.height(),
                                           metrics.horizontalAdvance(QStringLiteral("00000.00")));
    frame.tMin = tMin_;
    frame.tMax = tMax_;
    frame.magnitudes = magnitudes_;
    plotArea_ = frame.plot;

    // What is on show: every point in the time span, its value, error and residual.
    struct Shown {
        std::size_t file;
        double t, value, error, residual;
    };
    std::vector<Shown> shown;
    std::vector<double> residualSizes;
    const EventModelView& view = session_.View();
    const auto& files = event->Files();
    const auto& fluxes = view.evaluation.fluxes;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const ev::Photometry& file = files[k];
        // Residuals need a model value for every point of the file; unless the counts match, its
        // points are drawn without them.
        const bool modelled = k < view.atPoints.size() && view.atPoints[k].size() == file.time.size();
        for (std::size_t i = 0; i < file.time.size(); ++i) {
            const double t = file.time[i];
            // Points outside the span are dropped before they reach the value range, so the
            // vertical axis fits what is on show.
            if (t < tMin_ || t > tMax_) {
                continue;
            }
            const double value = Value(k, file.flux[i]);
            if (!std::isfinite(value)) {
                continue;
            }
            double error = 0;
            if (magnitudes_) {
                // The flux brought to the first file's scale, where its error grows by the ratio
                // of the sources. With sources 4 (first) and 2 (this file), an error of 0.1
                // becomes 0.2; on an aligned flux of 20 that is about 0.011 mag.
                const double aligned =
                    (file.flux[i] - fluxes[k].blend) / fluxes[k].source * fluxes.front().source +
                    fluxes.front().blend;
                error = MagnitudePerRelativeFlux * file.error[i] *
                        std::abs(fluxes.front().source / fluxes[k].source) / aligned;
            } else {
                // Subtracting the blend leaves the error as it is; only the division by the source
                // scales it. The source may be negative, a bar's length may not.
                error = file.error[i] / std::abs(fluxes[k].source);
            }
            const double residual = modelled ? value - ModelValue(view.atPoints[k][i]) : NaN();
            shown.push_back({k, t, value, error, residual});
            // The range takes the value without its error bar, so a long bar is cut off at the
            // plot's edge instead of flattening everything else.
            frame.values.Take(value);
            if (std::isfinite(residual)) {
                residualSizes.push_back(std::abs(residual));
            }
        }
    }
    // The model at the session's samples over the span asked for; while a newer one is being
    // computed, the last one, which may cover another span, stands in.
    const std::size_t samples = view.curve.size();
    std::vector<QPointF> curve;  // time from tMin_, value
    curve.reserve(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        const double t = view.from + (view.to - view.from) * static_cast<double>(i) /
                                         static_cast<double>(samples - 1);
        const double value = ModelValue(view.curve[i]);
        // Samples outside the span do not stretch the value range, but they stay in the curve so
        // that its line runs on to the plot's edges.
        if (std::isfinite(value) && t >= tMin_ && t <= tMax_) {
            frame.values.Take(value);
        }
        curve.emplace_back(t - tMin_, value);
    }
    // The range is complete only here; frame.Y and frame.StripY must not be used before this
    // padding and the residual span are set.
    frame.values.Pad(0.08);
    frame.residualSpan = ResidualSpan(std::move(residualSizes));
    DrawEventPlotAxes(painter, frame);

    // The points with their error bars, then the model over them.
    painter.setClipRect(frame.plot);
    DrawPoints(painter, shown.size(), [&](std::size_t i) {
        const Shown& point = shown[i];
        return PlotPoint{point.file, frame.X(point.t), frame.Y(point.value),
                         frame.Y(point.value - point.error), frame.Y(point.value + point.error)};
    });
    // Drawn as polylines between the samples that have a value, in pixels; times were taken
    // from tMin_ first, as HJDs in the millions would lose a pixel's fraction in the arithmetic.
    // A wide antialiased line is filled as one polygon, which for a curve of a thousand
    // vertices takes the raster engine milliseconds: pieces of a few segments take a tenth.
    const double pixelsPerDay = frame.plot.width() / (tMax_ - tMin_);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(200, 0, 0), 2));
    std::vector<QPointF> run;
    constexpr std::size_t Chunk = 8;
    const auto drawRun = [&] {
        // Each piece begins on the last point of the one before, so no gap shows: 20 points go as
        // 0–8, 8–16 and 16–19. A run of a single point draws nothing.
        for (std::size_t from = 0; from + 1 < run.size(); from += Chunk) {
            const std::size_t count = std::min(Chunk + 1, run.size() - from);
            painter.drawPolyline(run.data() + from, static_cast<int>(count));
        }
        run.clear();
    };
    for (const QPointF& sample : curve) {
        // A sample without a value ends the run, leaving a gap rather than a line across it.
        if (!std::isfinite(sample.y())) {
            drawRun();
            continue;
        }
        run.emplace_back(frame.plot.left() + sample.x() * pixelsPerDay, frame.Y(sample.y()));
    }
    // The last run has no gap after it to trigger its drawing.
    drawRun();
    painter.setClipRect(frame.strip);
    // Points without a model value have a NaN residual, which DrawPoints skips.
    DrawPoints(painter, shown.size(), [&](std::size_t i) {
        const Shown& point = shown[i];
        return PlotPoint{point.file, frame.X(point.t), frame.StripY(point.residual),
                         frame.StripY(point.residual - point.error),
                         frame.StripY(point.residual + point.error)};
    });
    // The cursor line crosses the gap between plot and strip, so the clip has to go first.
    painter.setClipping(false);

    if (cursor_ && *cursor_ >= tMin_ && *cursor_ <= tMax_) {
        painter.setPen(QPen(QColor(0, 90, 200), 1, Qt::DashLine));
        const double x = frame.X(*cursor_);
        painter.drawLine(QPointF(x, frame.plot.top()), QPointF(x, frame.strip.bottom()));
    }
    std::vector<QString> names;
    for (const ev::Photometry& file : files) {
        // The last part of the path only; the order matches the files', as the legend picks
        // colours by index.
        names.push_back(QString::fromStdString(file.file).section(QLatin1Char('/'), -1));
    }
    DrawEventPlotLegend(painter, frame, names);
}

void EventPlot::DrawPoints(QPainter& painter, std::size_t count,
                           const std::function<PlotPoint(std::size_t)>& at) const
{
    // A dot drawn once for each file's colour and stamped at each point, and each file's error
    // bars in one call: a thousand points with their own ellipses and pens would take the frame
    // loop tens of milliseconds to draw.
    const qreal ratio = devicePixelRatioF();
    std::vector<std::vector<QLineF>> bars;
    std::vector<std::vector<QPointF>> dots;
    for (std::size_t i = 0; i < count; ++i) {
        const PlotPoint point = at(i);
        // The lists grow to the highest file index met: a first point of file 2 makes three, and
        // those of files without points stay empty.
        if (point.file >= bars.size()) {
            bars.resize(point.file + 1);
            dots.resize(point.file + 1);
        }
        if (std::isfinite(point.y)) {
            bars[point.file].emplace_back(point.x, point.low, point.x, point.high);
            dots[point.file].emplace_back(point.x, point.y);
        }
    }
    for (std::size_t k = 0; k < bars.size(); ++k) {
        const QColor colour = EventFileColour(k);
        painter.setPen(QPen(colour, 1));
        painter.drawLines(bars[k].data(), static_cast<int>(bars[k].size()));
        // Five logical pixels in device resolution: at a ratio of 2 the image is 10 by 10, so the
        // dot stays sharp.
        QImage dot(QSize(5, 5) * ratio, QImage::Format_ARGB32_Premultiplied);
        dot.setDevicePixelRatio(ratio);
        dot.fill(Qt::transparent);
        {
            // The block ends this painter before the image is drawn from.
            QPainter stamp(&dot);
            stamp.setRenderHint(QPainter::Antialiasing);
            stamp.setPen(QPen(colour, 1));
            stamp.setBrush(colour);
            stamp.drawEllipse(QPointF(2.5, 2.5), 2, 2);
        }
        for (const QPointF& centre : dots[k]) {
            painter.drawImage(centre - QPointF(2.5, 2.5), dot);
        }
    }
}

void EventPlot::wheelEvent(QWheelEvent* event)
{
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0 || session_.Event() == nullptr) {
        return;
    }
    const double at = TimeAtX(event->position().x());
    const double factor = std::pow(0.8, steps);
    // The time under the mouse keeps its pixel: for 0 to 10 with the mouse at 4, one notch up
    // gives 0.8 to 8.8, and 4 is still 40% across.
    ShowTimes(at - (at - tMin_) * factor, at + (tMax_ - at) * factor);
    event->accept();
}

void EventPlot::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragFrom_ = event->position();
        dragTimeFrom_ = tMin_;
        setCursor(Qt::ClosedHandCursor);
    }
}

void EventPlot::mouseMoveEvent(QMouseEvent* event)
{
    // Moves with another button held arrive here too; only a left press starts a drag.
    if (!dragFrom_) {
        return;
    }
    const double span = tMax_ - tMin_;
    // Measured from the press, not from the last move, so rounding does not add up. On a plot 500
    // pixels wide showing 10 days, 50 pixels to the right moves the span one day earlier.
    const double shift =
        (event->position().x() - dragFrom_->x()) / std::max(plotArea_.width(), 1.0) * span;
    ShowTimes(dragTimeFrom_ - shift, dragTimeFrom_ - shift + span);
}

void EventPlot::mouseReleaseEvent(QMouseEvent*)
{
    dragFrom_.reset();
    setCursor(Qt::OpenHandCursor);
}

void EventPlot::mouseDoubleClickEvent(QMouseEvent*)
{
    // Qt sends this in place of the second press, so no drag begins.
    ShowAll();
}
