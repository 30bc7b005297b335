#pragma once

#include <QImage>
#include <QWidget>

#include <memory>

#include "lens/drawing_surface.h"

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
    bool HasCanvas() const { return surface_ != nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<lens::DrawingSurface> surface_;
    QImage image_;  ///< wraps the surface's own pixels; nothing is copied per frame
};
