#include "event_plot.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "axis_ticks.h"
#include "event_session.h"
#include "lens/events/observed_event.h"

namespace ev = lens::events;

namespace {

/// Times are labelled from this HJD on, as survey plots are.
constexpr double LabelEpoch = 2450000;
/// The shortest span the time axis zooms to: about a quarter of an hour.
constexpr double ShortestSpan = 0.01;
/// A source flux this small cannot align a file's points to the model.
constexpr double SmallestSourceFlux = 1e-12;
/// 2.5 / ln 10: a flux's relative error as a magnitude's.
constexpr double MagnitudePerRelativeFlux = 1.0857362047581294;

double NaN() { return std::numeric_limits<double>::quiet_NaN(); }

QString TickText(double value, double step)
{
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return QString::number(value, 'f', std::min(decimals, 6));
}

/// A value range with a margin, reversed for magnitudes (brighter up).
struct Range {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    void Take(double value)
    {
        if (std::isfinite(value)) {
            low = std::min(low, value);
            high = std::max(high, value);
        }
    }
    bool Empty() const { return !(low <= high); }
    void Pad(double share)
    {
        if (Empty()) {
            low = 0;
            high = 1;
        }
        const double span = high - low > 0 ? high - low : std::max(std::abs(high), 1.0) * 0.1;
        low -= span * share;
        high += span * share;
    }
};

}  // namespace

EventPlot::EventPlot(const EventSession& session, QWidget* parent)
    : QWidget(parent), session_(session)
{
    setObjectName(QStringLiteral("eventPlot"));
    setMinimumSize(360, 260);
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::ClickFocus);
}

QColor EventPlot::FileColour(std::size_t index)
{
    static const QColor colours[] = {QColor(0, 0, 0),       QColor(213, 94, 0),
                                     QColor(0, 114, 178),   QColor(0, 158, 115),
                                     QColor(204, 121, 167), QColor(230, 159, 0),
                                     QColor(86, 180, 233)};
    return colours[index % std::size(colours)];
}

void EventPlot::SetMagnitudes(bool on)
{
    magnitudes_ = on;
    update();
}

void EventPlot::ShowTimes(double from, double to)
{
    if (!std::isfinite(from) || !std::isfinite(to)) {
        return;
    }
    if (to - from < ShortestSpan) {
        const double middle = (from + to) / 2;
        from = middle - ShortestSpan / 2;
        to = middle + ShortestSpan / 2;
    }
    tMin_ = from;
    tMax_ = to;
    update();
}

void EventPlot::ShowAll()
{
    const ev::ObservedEvent* event = session_.Event();
    if (event == nullptr) {
        return;
    }
    Range times;
    for (const ev::Photometry& file : event->Files()) {
        for (double t : file.time) {
            times.Take(t);
        }
    }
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
    if (file >= fluxes.size() || std::abs(fluxes[file].source) < SmallestSourceFlux) {
        return NaN();
    }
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
    return flux > 0 ? ev::MagnitudeZeroPoint - 2.5 * std::log10(flux) : NaN();
}

double EventPlot::TimeAtX(double x) const
{
    return tMin_ + (x - plotArea_.left()) / std::max(plotArea_.width(), 1.0) * (tMax_ - tMin_);
}

double EventPlot::XAtTime(double t) const
{
    return plotArea_.left() + (t - tMin_) / (tMax_ - tMin_) * plotArea_.width();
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
    const double line = metrics.height();
    const double left = metrics.horizontalAdvance(QStringLiteral("00000.00")) + line * 1.6;
    const double right = line;
    const double top = line * 0.8;
    const double bottom = line * 2.8;
    const double height = std::max(this->height() - top - bottom, 40.0);
    const double width = std::max(this->width() - left - right, 40.0);
    plotArea_ = QRectF(left, top, width, height * 0.72);
    const QRectF strip(left, top + height * 0.78, width, height * 0.22);

    // What is on show: every point in the time span, its value, error and residual.
    struct Shown {
        std::size_t file;
        double t, value, error, residual;
    };
    std::vector<Shown> shown;
    Range values;
    std::vector<double> residualSizes;
    const auto& files = event->Files();
    const auto& fluxes = session_.Evaluation().fluxes;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const ev::Photometry& file = files[k];
        for (std::size_t i = 0; i < file.time.size(); ++i) {
            const double t = file.time[i];
            if (t < tMin_ || t > tMax_) {
                continue;
            }
            const double value = Value(k, file.flux[i]);
            if (!std::isfinite(value)) {
                continue;
            }
            double error = 0;
            if (magnitudes_) {
                const double aligned =
                    (file.flux[i] - fluxes[k].blend) / fluxes[k].source * fluxes.front().source +
                    fluxes.front().blend;
                error = MagnitudePerRelativeFlux * file.error[i] *
                        std::abs(fluxes.front().source / fluxes[k].source) / aligned;
            } else {
                error = file.error[i] / std::abs(fluxes[k].source);
            }
            const double residual = value - ModelValue(session_.Magnification(t));
            shown.push_back({k, t, value, error, residual});
            values.Take(value);
            if (std::isfinite(residual)) {
                residualSizes.push_back(std::abs(residual));
            }
        }
    }
    // The model once for every column of pixels.
    QPainterPath curve;
    bool drawing = false;
    for (double x = plotArea_.left(); x <= plotArea_.right(); x += 1) {
        const double value = ModelValue(session_.Magnification(TimeAtX(x)));
        if (!std::isfinite(value)) {
            drawing = false;
            continue;
        }
        values.Take(value);
        const QPointF point(x, value);
        if (drawing) {
            curve.lineTo(point);
        } else {
            curve.moveTo(point);
            drawing = true;
        }
    }
    values.Pad(0.08);
    // The strip shows most residuals whole: a few wild points leave by its edges.
    double residualSpan = 1;
    if (!residualSizes.empty()) {
        const auto near = residualSizes.begin() +
                          static_cast<std::ptrdiff_t>(residualSizes.size() * 95 / 100);
        std::nth_element(residualSizes.begin(), near, residualSizes.end());
        residualSpan = std::max(*near * 1.3, 1e-6);
    }

    const auto toY = [&](double value) {
        const double share = (value - values.low) / (values.high - values.low);
        return magnitudes_ ? plotArea_.top() + share * plotArea_.height()
                           : plotArea_.bottom() - share * plotArea_.height();
    };
    const auto toStripY = [&](double residual) {
        const double share = (residual + residualSpan) / (2 * residualSpan);
        return magnitudes_ ? strip.top() + share * strip.height()
                           : strip.bottom() - share * strip.height();
    };

    // Axes, ticks and grid.
    painter.setPen(QColor(225, 225, 225));
    const double tStep = TickStep(tMax_ - tMin_, 6);
    for (double t = std::ceil((tMin_ - LabelEpoch) / tStep) * tStep; t <= tMax_ - LabelEpoch;
         t += tStep) {
        const double x = XAtTime(t + LabelEpoch);
        painter.setPen(QColor(225, 225, 225));
        painter.drawLine(QPointF(x, plotArea_.top()), QPointF(x, plotArea_.bottom()));
        painter.drawLine(QPointF(x, strip.top()), QPointF(x, strip.bottom()));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(x - 60, strip.bottom() + 2, 120, line), Qt::AlignHCenter,
                         TickText(t, tStep));
    }
    const double vStep = TickStep(values.high - values.low, 6);
    for (double v = std::ceil(values.low / vStep) * vStep; v <= values.high; v += vStep) {
        const double y = toY(v);
        painter.setPen(QColor(225, 225, 225));
        painter.drawLine(QPointF(plotArea_.left(), y), QPointF(plotArea_.right(), y));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, y - line / 2, left - 6, line), Qt::AlignRight | Qt::AlignVCenter,
                         TickText(v, vStep));
    }
    painter.setPen(QColor(160, 160, 160));
    painter.drawLine(QPointF(strip.left(), toStripY(0)), QPointF(strip.right(), toStripY(0)));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, strip.top(), left - 6, line), Qt::AlignRight | Qt::AlignVCenter,
                     TickText(magnitudes_ ? -residualSpan : residualSpan, residualSpan / 4));
    painter.drawText(QRectF(0, strip.bottom() - line, left - 6, line),
                     Qt::AlignRight | Qt::AlignVCenter,
                     TickText(magnitudes_ ? residualSpan : -residualSpan, residualSpan / 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plotArea_);
    painter.drawRect(strip);
    painter.drawText(QRectF(left, strip.bottom() + line + 2, width, line), Qt::AlignHCenter,
                     tr("HJD − 2450000"));
    painter.save();
    painter.translate(line * 0.2, plotArea_.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-plotArea_.height() / 2, 0, plotArea_.height(), line),
                     Qt::AlignHCenter, magnitudes_ ? tr("Magnitude") : tr("Magnification"));
    painter.restore();
    painter.save();
    painter.translate(line * 0.2, strip.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-strip.height() / 2, 0, strip.height(), line), Qt::AlignHCenter,
                     tr("Residual"));
    painter.restore();

    // The points with their error bars, then the model over them.
    painter.setClipRect(plotArea_);
    for (const Shown& point : shown) {
        const QColor colour = FileColour(point.file);
        painter.setPen(QPen(colour, 1));
        painter.setBrush(colour);
        const double x = XAtTime(point.t);
        painter.drawLine(QPointF(x, toY(point.value - point.error)),
                         QPointF(x, toY(point.value + point.error)));
        painter.drawEllipse(QPointF(x, toY(point.value)), 2, 2);
    }
    QTransform toPlot;
    toPlot.translate(0, toY(0));
    toPlot.scale(1, toY(1) - toY(0));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(200, 0, 0), 2));
    painter.drawPath(toPlot.map(curve));
    painter.setClipRect(strip);
    for (const Shown& point : shown) {
        const QColor colour = FileColour(point.file);
        painter.setPen(QPen(colour, 1));
        painter.setBrush(colour);
        const double x = XAtTime(point.t);
        painter.drawLine(QPointF(x, toStripY(point.residual - point.error)),
                         QPointF(x, toStripY(point.residual + point.error)));
        painter.drawEllipse(QPointF(x, toStripY(point.residual)), 2, 2);
    }
    painter.setClipping(false);

    if (cursor_ && *cursor_ >= tMin_ && *cursor_ <= tMax_) {
        painter.setPen(QPen(QColor(0, 90, 200), 1, Qt::DashLine));
        const double x = XAtTime(*cursor_);
        painter.drawLine(QPointF(x, plotArea_.top()), QPointF(x, strip.bottom()));
    }

    // Which colour is which file.
    double y = plotArea_.top() + line * 0.4;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const QString name = QString::fromStdString(files[k].file).section(QLatin1Char('/'), -1);
        const double textWidth = metrics.horizontalAdvance(name);
        const double x = plotArea_.right() - textWidth - line * 1.4;
        painter.setPen(Qt::NoPen);
        painter.setBrush(FileColour(k));
        painter.drawEllipse(QPointF(x - line * 0.5, y + line / 2), 3, 3);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(x, y, textWidth + 2, line), Qt::AlignLeft, name);
        y += line;
    }
    painter.setPen(QPen(QColor(200, 0, 0), 2));
    const QString modelName = tr("model");
    const double textWidth = metrics.horizontalAdvance(modelName);
    const double x = plotArea_.right() - textWidth - line * 1.4;
    painter.drawLine(QPointF(x - line * 0.9, y + line / 2), QPointF(x - line * 0.1, y + line / 2));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(x, y, textWidth + 2, line), Qt::AlignLeft, modelName);
}

void EventPlot::wheelEvent(QWheelEvent* event)
{
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0 || session_.Event() == nullptr) {
        return;
    }
    const double at = TimeAtX(event->position().x());
    const double factor = std::pow(0.8, steps);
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
    if (!dragFrom_) {
        return;
    }
    const double span = tMax_ - tMin_;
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
    ShowAll();
}
