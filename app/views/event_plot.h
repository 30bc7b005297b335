#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class EventSession;
class QPainter;

/// The observed event against time: each file's points with their error bars in a colour of
/// their own, aligned to the model through the file's source and blend flux, the model's curve
/// over them, and the residuals in a strip below. As magnifications, or as magnitudes on the
/// first file's scale. The wheel zooms the time axis about the mouse, a drag pans it, a double
/// click shows every point again. The model is drawn from the session's view of it, sampled
/// once for every column of pixels over the span on show, so a zoom into a night shows a
/// caustic crossing's bump whole.
class EventPlot : public QWidget {
public:
    explicit EventPlot(EventSession& session, QWidget* parent = nullptr);

    /// Magnitudes (brighter up) instead of magnifications.
    void SetMagnitudes(bool on);
    bool Magnitudes() const { return magnitudes_; }

    /// The time span on show (full HJD).
    double TimeFrom() const { return tMin_; }
    double TimeTo() const { return tMax_; }
    void ShowTimes(double from, double to);
    /// Shows every point of the event.
    void ShowAll();

    /// A time marked by a vertical line (full HJD), as the replayed body's; none by default.
    void SetCursorTime(std::optional<double> t);
    std::optional<double> CursorTime() const { return cursor_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// The value drawn for flux `flux` of file `file`: its magnification, or its magnitude on
    /// the first file's scale; NaN where it has none.
    double Value(std::size_t file, double flux) const;
    /// The value drawn for magnification `a`.
    double ModelValue(double a) const;
    double TimeAtX(double x) const;
    /// Asks the session for the model over the span on show, a sample a pixel.
    void AskForCurve();
    /// A point as drawn: its file, where it goes and where its error bar ends (pixels).
    struct PlotPoint {
        std::size_t file;
        double x, y, low, high;
    };
    /// Draws `count` points, the i-th where `at`(i) puts it.
    void DrawPoints(QPainter& painter, std::size_t count,
                    const std::function<PlotPoint(std::size_t)>& at) const;

    EventSession& session_;
    bool magnitudes_ = false;
    double tMin_ = 0;
    double tMax_ = 1;
    std::optional<double> cursor_;
    std::optional<QPointF> dragFrom_;
    double dragTimeFrom_ = 0;
    QRectF plotArea_;  ///< where the curves go, as last drawn
};
