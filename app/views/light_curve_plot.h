#pragma once

#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

class LightCurveWindow;

/// The plot of the light-curve window's four curves against the body position, with a cursor
/// at the frame on show, drawn with QPainter. The curves are drawn into a cached picture when
/// they change; every repaint adds only the cursor.
class LightCurvePlot : public QWidget {
public:
    explicit LightCurvePlot(const LightCurveWindow& window);

    /// The curves changed: draw them afresh at the next repaint.
    void CurvesChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double ToX(double position) const;
    double ToY(double value) const;
    void FindRanges();
    /// The text's font: larger as the plot grows, so that it reads on a projector.
    QFont TextFont() const;
    /// Shades the positions where the body is partly outside the window.
    void ShadeOutside(QPainter& painter);
    void DrawCurves();
    void DrawAxes(QPainter& painter, const QFontMetrics& metrics);
    /// One curve, broken where a value is missing.
    template <typename Value>
    void DrawSeries(QPainter& painter, const QColor& colour, Value value);
    void DrawLegend(QPainter& painter, const QFontMetrics& metrics);

    const LightCurveWindow& window_;
    QPixmap cache_;
    bool dirty_ = true;
    QRectF area_;
    double xMin_ = 0;
    double xMax_ = 1;
    double yMin_ = 0;
    double yMax_ = 1;
};
