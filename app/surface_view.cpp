/*
 * Shows a drawing surface, made on first use, through a QImage that wraps its pixels. PresentFrame
 * adds the bounds of the composed frame to drawn_ and schedules a repaint, which paintEvent serves
 * by copying the exposed part. ClearFrame wipes only drawn_ and notes the wiped area in erased_,
 * so that the next PresentFrame repaints that area too.
 */
#include "surface_view.h"

#include <QPaintEvent>
#include <QPainter>

#include "lens/model_frame.h"
#include "surface_image.h"

SurfaceView::SurfaceView(QWidget* parent) : QWidget(parent)
{
    // Every pixel is painted here, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

SurfaceView::~SurfaceView() = default;

lens::DrawingSurface& SurfaceView::Canvas()
{
    if (!surface_) {
        surface_ = std::make_unique<lens::DrawingSurface>(width(), height());
        image_ = ImageOfSurface(*surface_);
    }
    return *surface_;
}

void SurfaceView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    QRegion beyond = event->region();
    if (!image_.isNull()) {
        const QRect shown = event->rect() & image_.rect();
        if (!shown.isEmpty()) {
            painter.drawImage(shown.topLeft(), image_, shown);
        }
        // What remains lies beyond the surface. With WA_OpaquePaintEvent set, nothing else fills
        // it, so it is painted black below.
        beyond -= image_.rect();
    }
    for (const QRect& rect : beyond) {
        painter.fillRect(rect, Qt::black);
    }
}

void SurfaceView::PresentFrame(const lens::RunState& state, const lens::DisplayOptions& options,
                               const lens::LensModel& model, const lens::LensCurves* curves)
{
    const lens::PixelRect drawn = lens::ModelFrameBounds(state, options, Canvas(), model, curves);
    const QPoint centre(state.CenterX, state.CenterY);
    if (!drawn.Empty()) {
        drawn_ |= QRect(drawn.Left, drawn.Top, drawn.Right - drawn.Left, drawn.Bottom - drawn.Top);
    }
    update(erased_ | drawn_ | QRect(centre, QSize(1, 1)));
    erased_ = QRect();
}

void SurfaceView::ClearFrame(int imageWidth, int imageHeight)
{
    if (drawn_.isEmpty()) {
        return;
    }
    // QRect's right() and bottom() are the last pixels inside, while the bounds passed here end
    // one past them: left 10 and width 5 give right() = 14, passed as 15.
    lens::ClearFrame(Canvas(), imageWidth, imageHeight,
                     {drawn_.left(), drawn_.top(), drawn_.right() + 1, drawn_.bottom() + 1});
    const QRect image(0, 0, imageWidth, imageHeight);
    erased_ |= drawn_ & image;
    // Pixels beyond a shrunken image stay until a clear of a larger image reaches them.
    if (image.contains(drawn_)) {
        drawn_ = QRect();
    }
}
