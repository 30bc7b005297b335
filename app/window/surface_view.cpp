/*
 * Shows a fixed-size drawing surface in a widget of any size, enlarged by a whole factor and
 * centred. CurrentLayout() works out zoom, origin and device ratio afresh at each use, and
 * painting, child placement and coordinate conversion all go through it, so they agree. Frames are
 * drawn into Canvas() by others; PresentFrame() then asks for a repaint of what changed, and
 * ClearFrame() wipes what was drawn. The two share drawn_ and erased_, which keep both the fill
 * and the repaint small.
 */
#include "surface_view.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>

#include "lens/analysis/model_frame.h"
#include "surface_image.h"

namespace {

/// The largest whole zoom at which `image` fits `area`, at least 1.
int FittingZoomOf(QSize image, QSize area)
{
    // An empty image would make the divisions below divide by zero.
    if (image.isEmpty()) {
        return 1;
    }
    // Whole-number division rounds down: a 640 × 480 image in 1500 × 1000 gives min(2, 2) = 2, and
    // in 600 × 400 it gives 0, raised to 1.
    return std::max(1, std::min(area.width() / image.width(), area.height() / image.height()));
}

/// The rows [top, top + rows) of `source` within `image`, each pixel made a `zoom` × `zoom`
/// square. Repeating pixels is exact, where a scaling transform's stepping may not be.
QImage EnlargedRows(const QImage& image, const QRect& source, int top, int rows, int zoom)
{
    const int width = source.width() * zoom;
    QImage large(width, rows * zoom, QImage::Format_RGB32);
    for (int row = 0; row < rows; ++row) {
        const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(top + row));
        auto* to = reinterpret_cast<QRgb*>(large.scanLine(row * zoom));
        for (int x = 0; x < source.width(); ++x) {
            std::fill_n(to + x * zoom, zoom, from[source.left() + x]);
        }
        // The first line of the square is filled pixel by pixel; the other zoom - 1 lines are
        // copies of it.
        for (int copy = 1; copy < zoom; ++copy) {
            std::memcpy(large.scanLine(row * zoom + copy), to, sizeof(QRgb) * width);
        }
    }
    return large;
}

}  // namespace

SurfaceView::SurfaceView(QWidget* parent) : QWidget(parent)
{
    // Every pixel is painted here, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

SurfaceView::~SurfaceView() = default;

lens::DrawingSurface& SurfaceView::Canvas()
{
    // Until this point ImageSize() follows the widget; afterwards it keeps the size taken here, so
    // the first call must come once the widget has its intended size.
    if (!surface_) {
        surface_ = std::make_unique<lens::DrawingSurface>(width(), height());
        image_ = ImageOfSurface(*surface_);
        PlaceChildren();
    }
    return *surface_;
}

QSize SurfaceView::ImageSize() const
{
    return surface_ ? QSize(surface_->Width(), surface_->Height()) : size();
}

QSize SurfaceView::DeviceSize() const
{
    const qreal ratio = devicePixelRatio();
    return {static_cast<int>(width() * ratio), static_cast<int>(height() * ratio)};
}

int SurfaceView::FittingZoom() const
{
    return FittingZoomOf(ImageSize(), DeviceSize());
}

int SurfaceView::Zoom() const
{
    const int fitting = FittingZoom();
    return zoomLimit_ > 0 ? std::min(fitting, zoomLimit_) : fitting;
}

void SurfaceView::SetZoomLimit(int zoom)
{
    // A negative limit counts as 0, which means none.
    zoom = std::max(0, zoom);
    if (zoom == zoomLimit_) {
        return;
    }
    zoomLimit_ = zoom;
    // Children move before the signal goes out, so its receivers find them in their new places.
    PlaceChildren();
    update();
    emit PictureMoved();
}

SurfaceView::Layout SurfaceView::CurrentLayout() const
{
    Layout layout;
    layout.ratio = devicePixelRatio();
    layout.zoom = Zoom();
    const QSize device = DeviceSize();
    const QSize picture = ImageSize() * layout.zoom;
    // Centred, also in a widget smaller than the picture, which shows the picture's middle,
    // where the lens is, and cuts its edges.
    layout.origin = QPoint((device.width() - picture.width()) / 2,
                           (device.height() - picture.height()) / 2);
    return layout;
}

QRect SurfaceView::WidgetRect(const QRect& rect) const
{
    const Layout layout = CurrentLayout();
    const QRectF device(layout.origin + rect.topLeft() * layout.zoom, rect.size() * layout.zoom);
    // Rounding out keeps partly covered widget pixels. With ratio 1.5, zoom 2 and origin 10,
    // surface columns 5 to 7 start at device 20 and are 6 wide, which is 13.33 to 17.33 in the
    // widget, so columns 13 to 17 are returned.
    return QRectF(device.topLeft() / layout.ratio, device.size() / layout.ratio).toAlignedRect();
}

QRect SurfaceView::PictureRect() const
{
    return WidgetRect(QRect(QPoint(0, 0), ImageSize()));
}

QPointF SurfaceView::SurfacePoint(QPointF at) const
{
    const Layout layout = CurrentLayout();
    // The inverse of WidgetRect() without its rounding: with the same numbers, widget 20 is device
    // 30, 20 from the origin, so surface 10.
    return (at * layout.ratio - QPointF(layout.origin)) / layout.zoom;
}

void SurfaceView::LayOver(QWidget* child, const QRect& rect)
{
    laidOver_.emplace_back(child, rect);
    child->setGeometry(WidgetRect(rect));
}

void SurfaceView::PlaceChildren()
{
    for (const auto& [child, rect] : laidOver_) {
        // The guarded pointer turns null when its widget is deleted; the entry stays in the list
        // and is passed over.
        if (child) {
            child->setGeometry(WidgetRect(rect));
        }
    }
}

void SurfaceView::resizeEvent(QResizeEvent* event)
{
    PlaceChildren();
    QWidget::resizeEvent(event);
    emit PictureMoved();
}

void SurfaceView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const Layout layout = CurrentLayout();
    // In device pixels from here on, so that each surface pixel covers whole ones.
    painter.save();
    if (layout.ratio != 1) {
        painter.scale(1 / layout.ratio, 1 / layout.ratio);
    }
    const QRectF exposed(event->rect());
    // Rounded out, because Qt does not clear the background here: a device pixel missed at the
    // edge would keep its old content.
    const QRect area =
        QRectF(exposed.topLeft() * layout.ratio, exposed.size() * layout.ratio).toAlignedRect();
    // Starts as the whole exposed area and loses the picture, so with no surface yet everything is
    // painted black.
    QRegion beyond(area);
    if (!image_.isNull()) {
        const QRect picture(layout.origin, image_.size() * layout.zoom);
        PaintPicture(painter, area & picture, layout);
        beyond -= picture;
    }
    for (const QRect& rect : beyond) {
        painter.fillRect(rect, Qt::black);
    }
    // Back to widget coordinates before the overlays draw, as the signal promises.
    painter.restore();
    emit PaintingOverlays(painter);
}

void SurfaceView::PaintPicture(QPainter& painter, const QRect& area, const Layout& layout)
{
    if (area.isEmpty()) {
        return;
    }
    const int zoom = layout.zoom;
    // The area lies inside the picture, so the offsets are not negative and division finds the
    // pixel under each edge. With zoom 3 and origin 10, device columns 14 to 20 give source
    // columns 1 to 3; the surplus drawn around the area is clipped by the painter.
    const QRect source(
        QPoint((area.left() - layout.origin.x()) / zoom, (area.top() - layout.origin.y()) / zoom),
        QPoint((area.right() - layout.origin.x()) / zoom,
               (area.bottom() - layout.origin.y()) / zoom));
    if (zoom == 1) {
        painter.drawImage(layout.origin + source.topLeft(), image_, source);
        return;
    }
    // In bands of about a million device pixels, whatever the screen's size.
    const int bandRows = std::max(1, (1 << 20) / (source.width() * zoom * zoom));
    for (int top = source.top(); top <= source.bottom(); top += bandRows) {
        // The last band takes what is left: 480 rows of 640 pixels at zoom 2 make bands of 409 and
        // 71 rows.
        const int rows = std::min(bandRows, source.bottom() + 1 - top);
        const QPoint at = layout.origin + QPoint(source.left(), top) * zoom;
        painter.drawImage(at, EnlargedRows(image_, source, top, rows, zoom));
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
    // Cleared pixels are included because the new frame may not cover them, and the old picture
    // would stay on screen there. drawn_ is kept for the next clear, while erased_ is done with
    // once this repaint is asked for.
    update(WidgetRect(erased_ | drawn_ | QRect(centre, QSize(1, 1))));
    erased_ = QRect();
}

void SurfaceView::ClearFrame(int imageWidth, int imageHeight)
{
    // Returning here also avoids creating the surface just to clear it.
    if (drawn_.isEmpty()) {
        return;
    }
    // QRect's right() and bottom() are the last pixels inside, while this rectangle ends one past
    // them: left 10 and width 5 give right() 14, passed as 15.
    lens::ClearFrame(Canvas(), imageWidth, imageHeight,
                     {drawn_.left(), drawn_.top(), drawn_.right() + 1, drawn_.bottom() + 1});
    const QRect image(0, 0, imageWidth, imageHeight);
    erased_ |= drawn_ & image;
    // Pixels beyond a shrunken image stay until a clear of a larger image reaches them.
    if (image.contains(drawn_)) {
        drawn_ = QRect();
    }
}
