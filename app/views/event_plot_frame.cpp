/*
 * Lays out and paints what surrounds an event plot's data: grid, tick labels, frames, titles and
 * legend. LayOutEventPlot fixes the areas from the widget's and the font's size; the caller then
 * fills in times, values and residual span, and only after that can Y and StripY map to pixels and
 * the axes be drawn. Both drawing functions leave the painter's pen and brush changed.
 */
#include "event_plot_frame.h"

#include <QObject>
#include <QPainter>

#include "axis_ticks.h"

namespace {

/// Times are labelled from this HJD on, as survey plots are.
constexpr double LabelEpoch = 2450000;

QString TickText(double value, double step)
{
    // Just enough decimals to tell neighbouring ticks apart: a step of 0.05 gives two. The 1e-9
    // keeps a rounding error in the logarithm from adding a digit to steps such as 0.01.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return QString::number(value, 'f', std::min(decimals, 6));
}

QString Tr(const char* text)
{
    // The callers are free functions without a tr of their own, so QObject's context is used.
    return QObject::tr(text);
}

}  // namespace

QColor EventFileColour(std::size_t index)
{
    static const QColor colours[] = {QColor(0, 0, 0),       QColor(213, 94, 0),
                                     QColor(0, 114, 178),   QColor(0, 158, 115),
                                     QColor(204, 121, 167), QColor(230, 159, 0),
                                     QColor(86, 180, 233)};
    // Colours repeat after seven files: index 7 is black again. Points and legend both ask here by
    // file index, so they agree.
    return colours[index % std::size(colours)];
}

void PlotRange::Pad(double share)
{
    if (Empty()) {
        low = 0;
        high = 1;
    }
    // A range of a single value still gets a width, or Y would divide by zero: 20 alone counts as
    // a span of 2, and a share of 0.08 makes it 19.84 to 20.16.
    const double span = high - low > 0 ? high - low : std::max(std::abs(high), 1.0) * 0.1;
    low -= span * share;
    high += span * share;
}

double EventPlotFrame::Y(double value) const
{
    const double share = (value - values.low) / (values.high - values.low);
    // Magnitudes are measured from the top, as smaller is brighter: in a range of 18 to 20, 18.5
    // lies a quarter of the way down.
    return magnitudes ? plot.top() + share * plot.height() : plot.bottom() - share * plot.height();
}

double EventPlotFrame::StripY(double residual) const
{
    // Zero lands in the middle of the strip. The flip matches Y's, so a point above the curve is
    // also above the zero line.
    const double share = (residual + residualSpan) / (2 * residualSpan);
    return magnitudes ? strip.top() + share * strip.height()
                      : strip.bottom() - share * strip.height();
}

EventPlotFrame LayOutEventPlot(double width, double height, double line, double labelWidth)
{
    EventPlotFrame frame;
    frame.line = line;
    // Room for the value labels and, left of them, the sideways title.
    frame.left = labelWidth + line * 1.6;
    const double right = line;
    const double top = line * 0.8;
    const double bottom = line * 2.8;
    // The lower limits keep both areas from a negative size in a very small widget.
    const double inner = std::max(height - top - bottom, 40.0);
    const double across = std::max(width - frame.left - right, 40.0);
    // Of the inner height 72% is the plot, 6% a gap and 22% the strip.
    frame.plot = QRectF(frame.left, top, across, inner * 0.72);
    frame.strip = QRectF(frame.left, top + inner * 0.78, across, inner * 0.22);
    return frame;
}

double ResidualSpan(std::vector<double> sizes)
{
    if (sizes.empty()) {
        return 1;
    }
    // The 95th percentile, so a few outliers do not flatten the rest: of 200 sizes, the one at
    // index 190 in order. The index stays below the count for any list that is not empty.
    const auto near = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() * 95 / 100);
    std::nth_element(sizes.begin(), near, sizes.end());
    // The floor keeps StripY from dividing by zero when the model meets the points exactly.
    return std::max(*near * 1.3, 1e-6);
}

void DrawEventPlotAxes(QPainter& painter, const EventPlotFrame& frame)
{
    const QRectF& plot = frame.plot;
    const QRectF& strip = frame.strip;
    const double line = frame.line;
    const double left = frame.left;
    const QColor grid(225, 225, 225);
    const double tStep = TickStep(frame.tMax - frame.tMin, 6);
    // Ticks are multiples of the step counted from the label epoch, so the printed numbers are
    // round: from HJD 2459003 with a step of 5, the first is 9005.
    for (double t = std::ceil((frame.tMin - LabelEpoch) / tStep) * tStep;
         t <= frame.tMax - LabelEpoch; t += tStep) {
        const double x = frame.X(t + LabelEpoch);
        painter.setPen(grid);
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.drawLine(QPointF(x, strip.top()), QPointF(x, strip.bottom()));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(x - 60, strip.bottom() + 2, 120, line), Qt::AlignHCenter,
                         TickText(t, tStep));
    }
    const PlotRange& values = frame.values;
    const double vStep = TickStep(values.high - values.low, 6);
    for (double v = std::ceil(values.low / vStep) * vStep; v <= values.high; v += vStep) {
        const double y = frame.Y(v);
        painter.setPen(grid);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, y - line / 2, left - 6, line), Qt::AlignRight | Qt::AlignVCenter,
                         TickText(v, vStep));
    }
    const double span = frame.residualSpan;
    painter.setPen(QColor(160, 160, 160));
    painter.drawLine(QPointF(strip.left(), frame.StripY(0)),
                     QPointF(strip.right(), frame.StripY(0)));
    painter.setPen(Qt::black);
    // In magnitudes the strip's top is the negative end, so the signs swap. A quarter of the span
    // only sets the decimals: 0.04 is printed with two.
    painter.drawText(QRectF(0, strip.top(), left - 6, line), Qt::AlignRight | Qt::AlignVCenter,
                     TickText(frame.magnitudes ? -span : span, span / 4));
    painter.drawText(QRectF(0, strip.bottom() - line, left - 6, line),
                     Qt::AlignRight | Qt::AlignVCenter,
                     TickText(frame.magnitudes ? span : -span, span / 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
    painter.drawRect(strip);
    painter.drawText(QRectF(left, strip.bottom() + line + 2, plot.width(), line),
                     Qt::AlignHCenter, Tr("HJD − 2450000"));
    // With the origin at the area's middle height and a quarter turn anticlockwise, text runs
    // upwards, so the rectangle is as wide as the area is high. Restoring undoes the turn for
    // later drawing.
    const auto sideways = [&](const QRectF& area, const QString& text) {
        painter.save();
        painter.translate(line * 0.2, area.center().y());
        painter.rotate(-90);
        painter.drawText(QRectF(-area.height() / 2, 0, area.height(), line), Qt::AlignHCenter,
                         text);
        painter.restore();
    };
    sideways(plot, frame.magnitudes ? Tr("Magnitude") : Tr("Magnification"));
    sideways(strip, Tr("Residual"));
}

void DrawEventPlotLegend(QPainter& painter, const EventPlotFrame& frame,
                         const std::vector<QString>& files)
{
    const QFontMetrics metrics = painter.fontMetrics();
    const double line = frame.line;
    double y = frame.plot.top() + line * 0.4;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const double textWidth = metrics.horizontalAdvance(files[k]);
        // Each name is set against the right edge by its own width, leaving room for the dot on
        // its left.
        const double x = frame.plot.right() - textWidth - line * 1.4;
        painter.setPen(Qt::NoPen);
        painter.setBrush(EventFileColour(k));
        painter.drawEllipse(QPointF(x - line * 0.5, y + line / 2), 3, 3);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(x, y, textWidth + 2, line), Qt::AlignLeft, files[k]);
        y += line;
    }
    // The loop left y one line below the last file, where the model's entry goes, in the curve's
    // own pen.
    painter.setPen(QPen(QColor(200, 0, 0), 2));
    const QString modelName = Tr("model");
    const double textWidth = metrics.horizontalAdvance(modelName);
    const double x = frame.plot.right() - textWidth - line * 1.4;
    painter.drawLine(QPointF(x - line * 0.9, y + line / 2), QPointF(x - line * 0.1, y + line / 2));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(x, y, textWidth + 2, line), Qt::AlignLeft, modelName);
}
