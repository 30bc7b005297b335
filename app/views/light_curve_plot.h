#pragma once

#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <vector>

#include "light_curve_scale.h"

class LightCurveModel;

/// The plot of a light curve's four curves against the body position, with a cursor at the frame
/// on show, drawn with QPainter from the curves' model. The vertical axis spans the body's curves, linear
/// or logarithmic; the centre pixel's point-source line is cut at the top, marked where it goes
/// beyond. The legend sits above the plot, listing only what is drawn. The curves are drawn into
/// a cached picture when they change; every repaint adds only the cursor.
class LightCurvePlot : public QWidget {
public:
    explicit LightCurvePlot(const LightCurveModel& curves);

    /// The curves changed: draw them afresh at the next repaint.
    void CurvesChanged();
    /// A logarithmic vertical axis, or a linear one from 0.
    void SetLogarithmic(bool logarithmic);
    bool Logarithmic() const { return logarithmic_; }

    /// As last drawn: the vertical axis, the area the curves are drawn in, the legend's box and
    /// its entries.
    const LightCurveScale& Scale() const { return scale_; }
    QRectF CurveArea() const { return area_; }
    QRectF LegendBox() const { return legendBox_; }
    QStringList LegendEntries() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double ToX(double position) const;
    double ToY(double value) const;
    void FindRanges();
    /// The legend's entries for the curves as they are: a colour, a style and a name each.
    struct Entry;
    std::vector<Entry> Entries() const;
    /// Lays the legend out in rows across the top of the plot; returns its height.
    double PlaceLegend(const std::vector<Entry>& entries, const QFontMetrics& metrics);
    /// Marks each stretch where the point-source line goes beyond the top, with its peak.
    void MarkClipped(QPainter& painter, const QFontMetrics& metrics);
    /// The text's font: larger as the plot grows, so that it reads on a projector.
    QFont TextFont() const;
    /// Shades the positions where the body is partly outside the window.
    void ShadeOutside(QPainter& painter);
    void DrawCurves();
    void DrawAxes(QPainter& painter, const QFontMetrics& metrics);
    /// One curve, broken where a value is missing.
    template <typename Value>
    void DrawSeries(QPainter& painter, const QColor& colour, Value value);
    void DrawLegend(QPainter& painter, const std::vector<Entry>& entries,
                    const QFontMetrics& metrics);

    const LightCurveModel& curves_;
    QPixmap cache_;
    bool dirty_ = true;
    QRectF area_;
    QRectF legendBox_;
    std::vector<QRectF> legendSpots_;  ///< where each entry of the legend goes
    double xMin_ = 0;
    double xMax_ = 1;
    bool logarithmic_ = false;
    LightCurveScale scale_;
};
