#include "surface_view.h"

#include <QPaintEvent>
#include <QPainter>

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
        image_ = QImage(reinterpret_cast<const uchar*>(surface_->Bits()), surface_->Width(),
                        surface_->Height(), surface_->BytesPerLine(), QImage::Format_RGB32);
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
        beyond -= image_.rect();
    }
    for (const QRect& rect : beyond) {
        painter.fillRect(rect, Qt::black);
    }
}
