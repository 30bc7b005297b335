#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

#include <memory>

#include "lens/drawing_surface.h"
#include "lens/caustics.h"
#include "lens/frame.h"
#include "lens/lens_model.h"
#include "lens/run_state.h"

/// The image control: shows its drawing surface 1:1 at its top-left corner. The surface is made
/// the first time it is asked for, at the widget's size at that moment, and never resized; the
/// part of the widget beyond it shows black.
class SurfaceView : public QWidget {
    Q_OBJECT

public:
    explicit SurfaceView(QWidget* parent = nullptr);
    ~SurfaceView() override;

    /// The drawing surface, created at the widget's current size on first use.
    lens::DrawingSurface& Canvas();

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<lens::DrawingSurface> surface_;
    QImage image_;  ///< wraps the surface's own pixels; nothing is copied per frame
    QRect drawn_;   ///< holds every pixel frames drew since the last clear reached it
    QRect erased_;  ///< cleared since the last repaint was asked for
};
