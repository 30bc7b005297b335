/*
 * Renders the curves, axes and legend into a pixmap and, at each repaint, copies that pixmap and
 * adds the cursor line. The steps of a redraw depend on one another: the ranges and the scale come
 * first, then the legend's entries, then the legend's rows, whose height decides where the curves'
 * area begins. ToX and ToY read those stored results, so they hold only after that layout, and the
 * cursor relies on them between redraws. A NaN in a row means a missing value throughout: it
 * breaks a curve, and a curve of nothing else is left out of the legend.
 */
#include "light_curve_plot.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

#include "axis_ticks.h"
#include "light_curve_model.h"

/// One line of the legend.
struct LightCurvePlot::Entry {
    QColor Colour;
    // Which sample DrawLegend paints before the name.
    enum Style { Line, Dashed, Patch, Triangle } Look;
    QString Name;
};

namespace {

// Colours that read on a light and a dark background alike.
const QColor AnalyticColour(0x3b, 0x82, 0xf6);
const QColor MappedColour(0xf5, 0x9e, 0x0b);
const QColor RayTracedColour(0x10, 0xb9, 0x81);
const QColor CentreColour(0x8b, 0x5c, 0xf6);  // the centre pixel as a point source
const QColor CursorColour(0xef, 0x44, 0x44);
// Mostly transparent, so the plot's background shows through the shading.
const QColor OutsideColour(0x80, 0x80, 0x80, 60);

/// The plot's text is the widget's font at its smallest size, and grows with the plot up to
/// this many times that.
constexpr double MostTextGrowth = 2.5;

/// How far past the plot's edges a line is drawn before the clip cuts it: it reaches the edge.
constexpr double Overshoot = 0.05;

/// Text for a value beyond the top of the plot.
QString PeakText(double value)
{
    // Four significant digits keep the label short: 123.456 reads 123.5 and 123456 reads
    // 1.235e+05. The sign of an infinity is not looked at, since MarkClipped passes only values
    // above the top.
    return std::isinf(value) ? QStringLiteral("\u221e") : QString::number(value, 'g', 4);
}

}  // namespace

// The model is kept by reference and read at every paint, so it must outlive the plot's last
// paint.
LightCurvePlot::LightCurvePlot(const LightCurveModel& curves) : curves_(curves)
{
    // TextFont divides by this size: at 480 × 300 the text has the widget's own font size.
    setMinimumSize(480, 300);
    setToolTip(QStringLiteral("Shaded: the body is partly outside the window there, and the "
                              "measured totals count only what is inside it."));
}

void LightCurvePlot::CurvesChanged()
{
    // Nothing is drawn here, so several changes before the next paint event cost one redraw.
    dirty_ = true;
    update();
}

void LightCurvePlot::resizeEvent(QResizeEvent*)
{
    dirty_ = true;
}

void LightCurvePlot::paintEvent(QPaintEvent*)
{
    // The size is compared in device pixels, which also catches a move to a screen with another
    // scale factor, where the widget's own size stays the same. DrawCurves sizes the pixmap by the
    // same expression, so both round alike.
    if (dirty_ || cache_.size() != size() * devicePixelRatioF()) {
        DrawCurves();
        dirty_ = false;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, cache_);
    // The cursor is an index into the positions. It is placed with the range and area of the last
    // DrawCurves, which keeps it in line with the cached curves.
    if (const auto cursor = curves_.Cursor()) {
        const double x = ToX(curves_.Positions()[*cursor]);
        painter.setPen(QPen(CursorColour, 1, Qt::DashLine));
        painter.drawLine(QPointF(x, area_.top()), QPointF(x, area_.bottom()));
    }
}

double LightCurvePlot::ToX(double position) const
{
    // A single position makes the range 0 wide; the floor of 1 avoids dividing by zero and puts
    // that position at the left edge. With positions 0 to 200 and an area 400 wide starting at 60,
    // position 50 lands at 60 + 0.25 × 400 = 160.
    const double span = std::max(1.0, xMax_ - xMin_);
    return area_.left() + (position - xMin_) / span * area_.width();
}

double LightCurvePlot::ToY(double value) const
{
    // Fraction gives the largest double for infinity, which no painter coordinate can hold, so it
    // is cut just past the edge. With the bottom at 250 and a height of 200, it becomes 250 − 1.05
    // × 200 = 40, which is 10 above the top.
    const double fraction = std::clamp(scale_.Fraction(value), -Overshoot, 1 + Overshoot);
    return area_.bottom() - fraction * area_.height();
}

void LightCurvePlot::FindRanges()
{
    const auto& positions = curves_.Positions();
    // Relies on the positions being in ascending order. With none, the range 0 to 1 still gives
    // the axis a width.
    xMin_ = positions.empty() ? 0 : positions.front();
    xMax_ = positions.empty() ? 1 : positions.back();
    scale_ = LightCurveScale::For(curves_.Rows(), logarithmic_);
}

void LightCurvePlot::SetLogarithmic(bool logarithmic)
{
    // Setting the same value again costs no redraw.
    if (logarithmic != logarithmic_) {
        logarithmic_ = logarithmic;
        CurvesChanged();
    }
}

// Value is a callable from an index to that row's number. All stretches go into one path, each
// starting with its own moveTo: for 1.2, NaN, 1.3, 1.4 the one line joins the last two. A lone
// value between two gaps adds no line.
template <typename Value>
void LightCurvePlot::DrawSeries(QPainter& painter, const QColor& colour, Value value)
{
    const auto& positions = curves_.Positions();
    QPainterPath path;
    bool drawing = false;
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const double v = value(k);
        // Infinity (a point source right behind the lens) is drawn up to the top edge.
        if (std::isnan(v) || v == -std::numeric_limits<double>::infinity()) {
            drawing = false;
            continue;
        }
        const QPointF point(ToX(positions[k]), ToY(v));
        if (drawing) {
            path.lineTo(point);
        } else {
            path.moveTo(point);
            drawing = true;
        }
    }
    painter.setPen(QPen(colour, 1.6));
    // With a brush set, drawPath would also fill the region between the curve and its chord.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

QFont LightCurvePlot::TextFont() const
{
    // The tighter direction decides, so text does not outgrow a wide but low plot: 960 × 450 gives
    // min(2, 1.5) = 1.5.
    const double growth =
        std::clamp(std::min(width() / double(minimumWidth()), height() / double(minimumHeight())),
                   1.0, MostTextGrowth);
    QFont text = font();
    // A font set in pixels reports a point size of −1. Its pixel size is then scaled instead,
    // rounded because Qt takes whole pixels there: 13 × 1.5 becomes 20.
    if (text.pointSizeF() > 0) {
        text.setPointSizeF(text.pointSizeF() * growth);
    } else {
        text.setPixelSize(static_cast<int>(std::lround(text.pixelSize() * growth)));
    }
    return text;
}

// Neighbouring positions are merged into one rectangle, since translucent rectangles side by side
// could show seams where their edges meet.
void LightCurvePlot::ShadeOutside(QPainter& painter)
{
    const auto& positions = curves_.Positions();
    for (std::size_t k = 0; k < positions.size();) {
        if (!curves_.PartlyOutside(k)) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end + 1 < positions.size() && curves_.PartlyOutside(end + 1)) {
            ++end;
        }
        // Each position covers half a unit to either side, so a run from 10 to 12 is shaded from
        // 9.5 to 12.5. No clip is set yet, so the first and last positions are cut to the area
        // here.
        const double left = std::max(area_.left(), ToX(positions[k] - 0.5));
        const double right = std::min(area_.right(), ToX(positions[end] + 0.5));
        painter.fillRect(QRectF(left, area_.top(), right - left, area_.height()), OutsideColour);
        k = end + 1;
    }
}

// Expects a laid-out widget and leaves area_, scale_, the x range and the legend's spots ready for
// paintEvent and the accessors.
void LightCurvePlot::DrawCurves()
{
    cache_ = QPixmap(size() * devicePixelRatioF());
    // Set before the painter opens, so all drawing below is in the widget's logical units while
    // the pixmap keeps the screen's full resolution.
    cache_.setDevicePixelRatio(devicePixelRatioF());
    cache_.fill(palette().color(QPalette::Base));
    QPainter painter(&cache_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(TextFont());
    const QFontMetrics metrics(painter.font());
    // Must precede Entries, which asks the scale whether the point-source line goes beyond the
    // top.
    FindRanges();
    const std::vector<Entry> entries = Entries();
    // Room for a tick label plus the sideways axis title.
    const double left = metrics.horizontalAdvance(QStringLiteral("00.00")) + 2.5 * metrics.height();
    // PlaceLegend needs the left and right edges, while the top and bottom depend on the height it
    // returns, so the area is filled in two steps.
    area_ = QRectF(left, 0, 0, 0);
    area_.setRight(width() - metrics.height());
    const double legendHeight = PlaceLegend(entries, metrics);
    area_.setTop(legendHeight + metrics.height());
    // In a very low widget the area still keeps one line of height, so it cannot turn upside down.
    area_.setBottom(std::max(area_.top() + metrics.height(), height() - 2.5 * metrics.height()));
    // Shading goes under the grid and the curves.
    ShadeOutside(painter);
    DrawAxes(painter, metrics);
    // The series look rows up by position index, so there must be a row for each position.
    const auto& rows = curves_.Rows();
    painter.save();
    // Cuts the overshoot that ToY lets through. The clip is lifted again before the markers and
    // the legend, which may reach outside the area.
    painter.setClipRect(area_);
    DrawSeries(painter, CentreColour, [&](std::size_t k) { return rows[k].CentrePointSource; });
    DrawSeries(painter, MappedColour, [&](std::size_t k) { return rows[k].Mapped; });
    DrawSeries(painter, RayTracedColour, [&](std::size_t k) { return rows[k].RayTraced; });
    // The analytic curve last: the ray-traced one follows it closely and would hide it.
    DrawSeries(painter, AnalyticColour, [&](std::size_t k) { return rows[k].Analytic; });
    painter.restore();
    MarkClipped(painter, metrics);
    DrawLegend(painter, entries, metrics);
}

void LightCurvePlot::MarkClipped(QPainter& painter, const QFontMetrics& metrics)
{
    const auto& rows = curves_.Rows();
    const auto& positions = curves_.Positions();
    // The same test as in Entries, so a marker and its legend entry appear together.
    const auto above = [&](std::size_t k) {
        return !std::isnan(rows[k].CentrePointSource) && scale_.Fraction(rows[k].CentrePointSource) > 1;
    };
    const double size = metrics.height() * 0.45;
    for (std::size_t k = 0; k < rows.size();) {
        if (!above(k)) {
            ++k;
            continue;
        }
        // The loop leaves end one past the stretch. The strict comparison keeps the first of
        // several equal peaks.
        std::size_t peak = k;
        std::size_t end = k;
        for (; end < rows.size() && above(end); ++end) {
            if (rows[end].CentrePointSource > rows[peak].CentrePointSource) {
                peak = end;
            }
        }
        // An infinite stretch peaks at its middle.
        if (std::isinf(rows[peak].CentrePointSource)) {
            peak = (k + end - 1) / 2;
        }
        const double x = ToX(positions[peak]);
        const double top = area_.top() + 1;
        QPainterPath triangle;
        triangle.moveTo(x, top);
        triangle.lineTo(x - size, top + 1.6 * size);
        triangle.lineTo(x + size, top + 1.6 * size);
        triangle.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(CentreColour);
        painter.drawPath(triangle);
        const QString text = PeakText(rows[peak].CentrePointSource);
        double textX = x + size * 1.5;
        // Near the right edge the text moves to the triangle's left, where it stays inside the
        // plot.
        if (textX + metrics.horizontalAdvance(text) > area_.right()) {
            textX = x - size * 1.5 - metrics.horizontalAdvance(text);
        }
        painter.setPen(CentreColour);
        painter.drawText(QPointF(textX, top + metrics.ascent()), text);
        // The row at end is not above the top or does not exist, so the search goes on from there.
        k = end;
    }
}

void LightCurvePlot::DrawAxes(QPainter& painter, const QFontMetrics& metrics)
{
    const QColor text = palette().color(QPalette::Text);
    QColor grid = text;
    grid.setAlpha(40);
    const double xStep = TickStep(xMax_ - xMin_);
    // Starts at the first multiple of the step inside the range: from 13 with a step of 20,
    // ceil(0.65) × 20 = 20.
    for (double x = std::ceil(xMin_ / xStep) * xStep; x <= xMax_; x += xStep) {
        painter.setPen(grid);
        painter.drawLine(QPointF(ToX(x), area_.top()), QPointF(ToX(x), area_.bottom()));
        painter.setPen(text);
        const QString label = QString::number(x);
        painter.drawText(QPointF(ToX(x) - metrics.horizontalAdvance(label) / 2.0,
                                 area_.bottom() + metrics.ascent() + 4),
                         label);
    }
    for (const double y : scale_.Ticks()) {
        painter.setPen(grid);
        painter.drawLine(QPointF(area_.left(), ToY(y)), QPointF(area_.right(), ToY(y)));
        painter.setPen(text);
        const QString label = QString::number(y);
        // Labels end 4 pixels left of the area, and a baseline about half an ascent below the grid
        // line centres them on it.
        painter.drawText(QPointF(area_.left() - metrics.horizontalAdvance(label) - 4,
                                 ToY(y) + metrics.ascent() / 2.0 - 1),
                         label);
    }
    painter.setPen(text);
    // drawRect fills with the current brush, so the axes must be drawn before MarkClipped, which
    // leaves a solid one set.
    painter.drawRect(area_);
    const QString xTitle = QStringLiteral("body position (pixels)");
    painter.drawText(QPointF(area_.center().x() - metrics.horizontalAdvance(xTitle) / 2.0,
                             height() - metrics.descent() - 2),
                     xTitle);
    const QString yTitle = QStringLiteral("magnification");
    painter.save();
    // After the turn, the text's x direction points up the widget, so starting at minus half its
    // width centres the title on the area's height.
    painter.translate(metrics.ascent() + 2, area_.center().y());
    painter.rotate(-90);
    painter.drawText(QPointF(-metrics.horizontalAdvance(yTitle) / 2.0, 0), yTitle);
    painter.restore();
}

std::vector<LightCurvePlot::Entry> LightCurvePlot::Entries() const
{
    const auto& rows = curves_.Rows();
    // Takes a pointer to one of the row's members; one value that is not NaN, infinity included,
    // is enough to list the curve.
    const auto drawn = [&](double lens::LightCurveRow::*value) {
        return std::any_of(rows.begin(), rows.end(),
                           [&](const lens::LightCurveRow& row) { return !std::isnan(row.*value); });
    };
    std::vector<Entry> entries;
    if (drawn(&lens::LightCurveRow::Analytic)) {
        entries.push_back({AnalyticColour, Entry::Line, QStringLiteral("analytic")});
    }
    if (drawn(&lens::LightCurveRow::Mapped)) {
        entries.push_back({MappedColour, Entry::Line, QStringLiteral("mapped")});
    }
    if (drawn(&lens::LightCurveRow::RayTraced)) {
        entries.push_back({RayTracedColour, Entry::Line, QStringLiteral("ray-traced")});
    }
    if (drawn(&lens::LightCurveRow::CentrePointSource)) {
        entries.push_back({CentreColour, Entry::Line, QStringLiteral("centre pixel, point source")});
        const bool clipped = std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
            return !std::isnan(row.CentrePointSource) &&
                   scale_.Fraction(row.CentrePointSource) > 1;
        });
        if (clipped) {
            entries.push_back(
                {CentreColour, Entry::Triangle, QStringLiteral("its peak, above the top")});
        }
    }
    // Listed without a condition, so the legend has at least this entry.
    entries.push_back({CursorColour, Entry::Dashed, QStringLiteral("current frame")});
    const std::size_t count = curves_.Positions().size();
    bool outside = false;
    for (std::size_t k = 0; k < count && !outside; ++k) {
        outside = curves_.PartlyOutside(k);
    }
    if (outside) {
        // What it means is the plot's tooltip.
        entries.push_back(
            {OutsideColour, Entry::Patch, QStringLiteral("body partly outside the window")});
    }
    return entries;
}

QStringList LightCurvePlot::LegendEntries() const
{
    // Built from the model as it is at the call, with the scale of the last drawing. Names are
    // whole here, even where DrawLegend shortens them.
    QStringList names;
    for (const Entry& entry : Entries()) {
        names.append(entry.Name);
    }
    return names;
}

double LightCurvePlot::PlaceLegend(const std::vector<Entry>& entries,
                                   const QFontMetrics& metrics)
{
    // Entries flow left to right in rows across the width of the curves' area, above it.
    const double line = metrics.height();
    const double left = area_.left();
    // A floor of four line heights keeps the rows from having no or negative width in a narrow
    // widget.
    const double right = std::max(area_.right(), left + 4 * line);
    legendSpots_.clear();
    double x = left;
    double y = line / 2;
    for (const Entry& entry : entries) {
        // The sample and its gap take 2.5 lines, and one more line separates this entry from the
        // next: with a line of 20 and a name of 60, 50 + 60 + 20 = 130.
        const double width = 2.5 * line + metrics.horizontalAdvance(entry.Name) + line;
        // An entry at the start of a row stays there even if it is too wide, or it would leave an
        // empty row above it. From 60 to 400, entries of 130 start at 60 and 190; the third would
        // end at 450 and wraps.
        if (x > left && x + width > right) {
            x = left;
            y += line;
        }
        legendSpots_.emplace_back(x, y, width, line);
        x += width;
    }
    // The bottom comes out at y + line, the foot of the last row: for two rows of 20 starting at
    // 10, the height is 40 and the bottom 50.
    legendBox_ = QRectF(left, line / 2, right - left, entries.empty() ? 0 : y + line - line / 2);
    return legendBox_.bottom();
}

void LightCurvePlot::DrawLegend(QPainter& painter, const std::vector<Entry>& entries,
                                const QFontMetrics& metrics)
{
    const double line = metrics.height();
    // The spots must come from PlaceLegend with these same entries, as they are matched by index.
    for (std::size_t k = 0; k < entries.size() && k < legendSpots_.size(); ++k) {
        const Entry& entry = entries[k];
        const QRectF spot = legendSpots_[k];
        const double y = spot.center().y();
        const double x = spot.left();
        switch (entry.Look) {
        case Entry::Patch:
            painter.fillRect(QRectF(x, y - line / 3, 2 * line, line / 1.5), entry.Colour);
            break;
        case Entry::Triangle: {
            const double size = line * 0.45;
            QPainterPath triangle;
            triangle.moveTo(x + line, y - 0.8 * size);
            triangle.lineTo(x + line - size, y + 0.8 * size);
            triangle.lineTo(x + line + size, y + 0.8 * size);
            triangle.closeSubpath();
            painter.setPen(Qt::NoPen);
            painter.setBrush(entry.Colour);
            painter.drawPath(triangle);
            break;
        }
        case Entry::Line:
        case Entry::Dashed:
            painter.setPen(
                QPen(entry.Colour, 2, entry.Look == Entry::Dashed ? Qt::DashLine : Qt::SolidLine));
            painter.drawLine(QPointF(x, y), QPointF(x + 2 * line, y));
            break;
        }
        painter.setPen(palette().color(QPalette::Text));
        // Cut with an ellipsis where the plot is too narrow for the whole name.
        const double room = std::max(0.0, legendBox_.right() - x - 2.5 * line);
        painter.drawText(QPointF(x + 2.5 * line, y + metrics.ascent() / 2.0 - 1),
                         metrics.elidedText(entry.Name, Qt::ElideRight, static_cast<int>(room)));
    }
}
