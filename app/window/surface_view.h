#pragma once

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <vector>

#include "lens/analysis/caustics.h"
#include "lens/core/drawing_surface.h"
#include "lens/core/frame.h"
#include "lens/core/run_state.h"
#include "lens/models/lens_model.h"

class QPainter;

/// The image control: shows its drawing surface, black around it. The surface is made the first
/// time it is asked for, at the widget's size at that moment, and never resized: that size is the
/// image area every run works in. A widget larger than the surface shows it centred, each surface
/// pixel a square of whole device pixels, as large as fits; at the size it was made the surface
/// shows 1:1 at the top-left corner; a smaller widget shows the picture's middle.
class SurfaceView : public QWidget {
    Q_OBJECT

public:
    explicit SurfaceView(QWidget* parent = nullptr);
    ~SurfaceView() override;

    /// The drawing surface, created at the widget's current size on first use.
    lens::DrawingSurface& Canvas();
    /// The image area runs are set up, composed and cleared at: the surface's size, or the widget's
    /// size while the surface is not made yet.
    QSize ImageSize() const;

    /// How many device pixels each surface pixel takes across and down.
    int Zoom() const;
    /// The largest zoom at which the whole picture fits the widget, at least 1.
    int FittingZoom() const;
    /// At most `zoom` from now on, whatever fits; 0 lifts the limit.
    void SetZoomLimit(int zoom);
    int ZoomLimit() const { return zoomLimit_; }

    /// Where the picture lies, in widget coordinates (rounded out to whole widget pixels).
    QRect PictureRect() const;
    /// The surface point shown at widget point `at`; beyond the picture it lies off the surface.
    QPointF SurfacePoint(QPointF at) const;
    /// The widget rectangle that shows surface rectangle `rect` (rounded out).
    QRect WidgetRect(const QRect& rect) const;
    /// Keeps `child` over the picture where surface rectangle `rect` is shown, scaled with it.
    void LayOver(QWidget* child, const QRect& rect);

    /// Asks for the repaint that shows the frame just composed from `state` with `options`: it
    /// covers what that frame can have drawn and whatever clears erased since the last repaint,
    /// which is all that changed. The lens centre is always included, so that every frame is
    /// shown by one repaint.
    /// `model` and `curves` are the frame's lens and the curves drawn on it, if any.
    void PresentFrame(const lens::RunState& state, const lens::DisplayOptions& options,
                      const lens::LensModel& model = lens::PointMass{lens::RingRadiusPixels},
                      const lens::LensCurves* curves = nullptr);
    /// The frame clear: (0, 0, imageWidth, imageHeight) filled with the canvas's brush. Only
    /// what frames drew since the last clear can differ from it, so only that is filled.
    void ClearFrame(int imageWidth, int imageHeight);

signals:
    /// The picture has just been repainted with `painter`, in widget coordinates and clipped to the
    /// area being repainted: what is drawn here lies on top of it (notices, marks). Whoever changes
    /// such an overlay asks for its repaint with update() on this widget.
    void PaintingOverlays(QPainter& painter);
    /// The zoom or the picture's place in the widget has changed.
    void PictureMoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Where the picture lies in device pixels, and how large its pixels are.
    struct Layout {
        int zoom = 1;
        QPoint origin;    ///< its top-left corner, in device pixels
        qreal ratio = 1;  ///< device pixels per widget pixel
    };
    Layout CurrentLayout() const;
    /// The widget's size in whole device pixels.
    QSize DeviceSize() const;
    void PaintPicture(QPainter& painter, const QRect& area, const Layout& layout);
    /// Puts every laid-over child where its part of the picture is now.
    void PlaceChildren();

    std::unique_ptr<lens::DrawingSurface> surface_;
    QImage image_;  ///< wraps the surface's own pixels; nothing is copied per frame
    QRect drawn_;   ///< holds every pixel frames drew since the last clear reached it
    QRect erased_;  ///< cleared since the last repaint was asked for
    int zoomLimit_ = 0;
    std::vector<std::pair<QPointer<QWidget>, QRect>> laidOver_;
};
