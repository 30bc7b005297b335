#include "light_curve_plot.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "light_curve_window.h"

namespace {

// Colours that read on a light and a dark background alike.
const QColor AnalyticColour(0x3b, 0x82, 0xf6);
const QColor MappedColour(0xf5, 0x9e, 0x0b);
const QColor RayTracedColour(0x10, 0xb9, 0x81);
const QColor CentreColour(0x8b, 0x5c, 0xf6);  // the centre pixel as a point source
const QColor CursorColour(0xef, 0x44, 0x44);
const QColor OutsideColour(0x80, 0x80, 0x80, 60);

/// The plot's text is the widget's font at its smallest size, and grows with the plot up to
/// this many times that.
constexpr double MostTextGrowth = 2.5;

/// A round step of about a fifth of `span`: 1, 2 or 5 times a power of ten.
double TickStep(double span)
{
    const double rough = span / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= rough) {
            return factor * power;
        }
    }
    return 10 * power;
}

}  // namespace

LightCurvePlot::LightCurvePlot(const LightCurveWindow& window) : window_(window)
{
    setMinimumSize(480, 300);
}

void LightCurvePlot::CurvesChanged()
{
    dirty_ = true;
    update();
}

void LightCurvePlot::resizeEvent(QResizeEvent*)
{
    dirty_ = true;
}

void LightCurvePlot::paintEvent(QPaintEvent*)
{
    if (dirty_ || cache_.size() != size() * devicePixelRatioF()) {
        DrawCurves();
        dirty_ = false;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, cache_);
    if (const auto cursor = window_.Cursor()) {
        const double x = ToX(window_.Positions()[*cursor]);
        painter.setPen(QPen(CursorColour, 1, Qt::DashLine));
        painter.drawLine(QPointF(x, area_.top()), QPointF(x, area_.bottom()));
    }
}

double LightCurvePlot::ToX(double position) const
{
    const double span = std::max(1.0, xMax_ - xMin_);
    return area_.left() + (position - xMin_) / span * area_.width();
}

double LightCurvePlot::ToY(double value) const
{
    return area_.bottom() - (value - yMin_) / (yMax_ - yMin_) * area_.height();
}

void LightCurvePlot::FindRanges()
{
    const auto& positions = window_.Positions();
    xMin_ = positions.empty() ? 0 : positions.front();
    xMax_ = positions.empty() ? 1 : positions.back();
    double top = 1;
    for (const lens::LightCurveRow& row : window_.Rows()) {
        for (const double value :
             {row.Analytic, row.Mapped, row.RayTraced, row.CentrePointSource}) {
            if (std::isfinite(value)) {
                top = std::max(top, value);
            }
        }
    }
    yMin_ = 0;
    const double step = TickStep(top * 1.05);
    yMax_ = std::ceil(top * 1.05 / step) * step;
}

template <typename Value>
void LightCurvePlot::DrawSeries(QPainter& painter, const QColor& colour, Value value)
{
    const auto& positions = window_.Positions();
    QPainterPath path;
    bool drawing = false;
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const double v = value(k);
        if (!std::isfinite(v)) {
            drawing = false;
            continue;
        }
        const QPointF point(ToX(positions[k]), ToY(std::min(v, yMax_)));
        if (drawing) {
            path.lineTo(point);
        } else {
            path.moveTo(point);
            drawing = true;
        }
    }
    painter.setPen(QPen(colour, 1.6));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

QFont LightCurvePlot::TextFont() const
{
    const double growth =
        std::clamp(std::min(width() / double(minimumWidth()), height() / double(minimumHeight())),
                   1.0, MostTextGrowth);
    QFont text = font();
    if (text.pointSizeF() > 0) {
        text.setPointSizeF(text.pointSizeF() * growth);
    } else {
        text.setPixelSize(static_cast<int>(std::lround(text.pixelSize() * growth)));
    }
    return text;
}

void LightCurvePlot::ShadeOutside(QPainter& painter)
{
    const auto& positions = window_.Positions();
    for (std::size_t k = 0; k < positions.size();) {
        if (!window_.PartlyOutside(k)) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end + 1 < positions.size() && window_.PartlyOutside(end + 1)) {
            ++end;
        }
        const double left = std::max(area_.left(), ToX(positions[k] - 0.5));
        const double right = std::min(area_.right(), ToX(positions[end] + 0.5));
        painter.fillRect(QRectF(left, area_.top(), right - left, area_.height()), OutsideColour);
        k = end + 1;
    }
}

void LightCurvePlot::DrawCurves()
{
    cache_ = QPixmap(size() * devicePixelRatioF());
    cache_.setDevicePixelRatio(devicePixelRatioF());
    cache_.fill(palette().color(QPalette::Base));
    QPainter painter(&cache_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(TextFont());
    const QFontMetrics metrics(painter.font());
    area_ = QRectF(metrics.horizontalAdvance(QStringLiteral("00.00")) + 2.5 * metrics.height(),
                   metrics.height(), 0, 0);
    area_.setRight(width() - metrics.height());
    area_.setBottom(height() - 2.5 * metrics.height());
    FindRanges();
    ShadeOutside(painter);
    DrawAxes(painter, metrics);
    const auto& rows = window_.Rows();
    DrawSeries(painter, CentreColour, [&](std::size_t k) { return rows[k].CentrePointSource; });
    DrawSeries(painter, MappedColour, [&](std::size_t k) { return rows[k].Mapped; });
    DrawSeries(painter, RayTracedColour, [&](std::size_t k) { return rows[k].RayTraced; });
    // The analytic curve last: the ray-traced one follows it closely and would hide it.
    DrawSeries(painter, AnalyticColour, [&](std::size_t k) { return rows[k].Analytic; });
    DrawLegend(painter, metrics);
}

void LightCurvePlot::DrawAxes(QPainter& painter, const QFontMetrics& metrics)
{
    const QColor text = palette().color(QPalette::Text);
    QColor grid = text;
    grid.setAlpha(40);
    const double xStep = TickStep(xMax_ - xMin_);
    for (double x = std::ceil(xMin_ / xStep) * xStep; x <= xMax_; x += xStep) {
        painter.setPen(grid);
        painter.drawLine(QPointF(ToX(x), area_.top()), QPointF(ToX(x), area_.bottom()));
        painter.setPen(text);
        const QString label = QString::number(x);
        painter.drawText(QPointF(ToX(x) - metrics.horizontalAdvance(label) / 2.0,
                                 area_.bottom() + metrics.ascent() + 4),
                         label);
    }
    const double yStep = TickStep(yMax_ - yMin_);
    for (double y = yMin_; y <= yMax_ + yStep / 2; y += yStep) {
        painter.setPen(grid);
        painter.drawLine(QPointF(area_.left(), ToY(y)), QPointF(area_.right(), ToY(y)));
        painter.setPen(text);
        const QString label = QString::number(y);
        painter.drawText(QPointF(area_.left() - metrics.horizontalAdvance(label) - 4,
                                 ToY(y) + metrics.ascent() / 2.0 - 1),
                         label);
    }
    painter.setPen(text);
    painter.drawRect(area_);
    const QString xTitle = QStringLiteral("body position (pixels)");
    painter.drawText(QPointF(area_.center().x() - metrics.horizontalAdvance(xTitle) / 2.0,
                             height() - metrics.descent() - 2),
                     xTitle);
    const QString yTitle = QStringLiteral("magnification");
    painter.save();
    painter.translate(metrics.ascent() + 2, area_.center().y());
    painter.rotate(-90);
    painter.drawText(QPointF(-metrics.horizontalAdvance(yTitle) / 2.0, 0), yTitle);
    painter.restore();
}

void LightCurvePlot::DrawLegend(QPainter& painter, const QFontMetrics& metrics)
{
    const std::pair<QColor, QString> entries[] = {
        {AnalyticColour, QStringLiteral("analytic")},
        {MappedColour, QStringLiteral("mapped")},
        {RayTracedColour, QStringLiteral("ray-traced")},
        {CentreColour, QStringLiteral("centre pixel, point source")},
        {CursorColour, QStringLiteral("current frame")},
        {OutsideColour, QStringLiteral("body partly outside the window:")},
        {Qt::transparent, QStringLiteral("measured totals count only what is inside")},
    };
    const double line = metrics.height();
    double textWidth = 0;
    for (const auto& entry : entries) {
        textWidth = std::max<double>(textWidth, metrics.horizontalAdvance(entry.second));
    }
    const QRectF box(area_.right() - textWidth - 3.5 * line, area_.top() + line / 2,
                     textWidth + 3 * line, line * (std::size(entries) + 0.5));
    QColor back = palette().color(QPalette::Base);
    back.setAlpha(220);
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(back);
    painter.drawRect(box);
    double y = box.top() + line * 0.75;
    for (const auto& [colour, name] : entries) {
        const bool cursor = colour == CursorColour;
        if (colour == OutsideColour) {
            painter.fillRect(QRectF(box.left() + line / 2, y - line / 3, 1.5 * line, line / 1.5),
                             colour);
        } else if (colour.alpha() != 0) {
            painter.setPen(QPen(colour, 2, cursor ? Qt::DashLine : Qt::SolidLine));
            painter.drawLine(QPointF(box.left() + line / 2, y),
                             QPointF(box.left() + 2 * line, y));
        }
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QPointF(box.left() + 2.5 * line, y + metrics.ascent() / 2.0 - 1), name);
        y += line;
    }
}
