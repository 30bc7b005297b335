#include "event_replay.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "event_actions.h"
#include "event_page.h"
#include "event_plot.h"
#include "event_session.h"
#include "lens_session.h"
#include "main_unit.h"
#include "surface_view.h"
#include "window_action.h"

namespace {

/// The track's and the disc's colours, apart from the caustics' green and the critical curves'
/// cyan; the disc and its ring are edged in black, so that they read over the map's hues too.
const QColor TrackColour(255, 255, 255, 150);
const QColor DiscColour(255, 230, 0);
const QColor EdgeColour(0, 0, 0, 200);

/// The smallest radius the disc is drawn at, in surface pixels: one pixel across.
constexpr double SmallestDisc = 0.5;
/// A disc smaller than this many surface pixels gets a ring around it, so that it can be found.
constexpr double MarkedDisc = 3;
constexpr double MarkRing = 7;

}  // namespace

EventReplay::EventReplay(EventActions& events, LensSession& session, TMainForm& form)
    : QObject(&form), events_(events), session_(session), form_(form)
{
    ReplayEvent = NewWindowAction(form_, this, QStringLiteral("Replay Event"), {});
    ReplayEvent->setEnabled(events_.Session().HasEvent());
    OnChosen(ReplayEvent, [this] { Replay(); });

    EventSession& event = events_.Session();
    connect(&event, &EventSession::EventOpened, this, [this] {
        ReplayEvent->setEnabled(events_.Session().HasEvent());
        Stop();
    });
    // The replay shows the parameters it started with; an edit or a fit ends it.
    connect(&event, &EventSession::ParametersChanged, this, [this] { Stop(); });
    connect(&session_, &LensSession::ModelChanged, this, [this] {
        if (geometry_ && !(session_.Model() == geometry_->Lens())) {
            Stop();
        }
    });
    connect(&session_, &LensSession::FrameComposed, this, [this] { FollowBody(); });
    // Sweep Again starts over at the scroll bar's height, which shows the track's only to the
    // nearest position: a replay starts over on the track itself.
    connect(form_.SweepAgain1, &QAction::triggered, this, [this] {
        if (geometry_ && RunState.Running) {
            form_.SweepAgainAt(geometry_->BodyOffset(RunState.BodyBitmap.Height()));
        }
    });
    connect(form_.Image, &SurfaceView::PaintingOverlays, this,
            [this](QPainter& painter) { Paint(painter); });
    connect(&events_, &EventActions::PageMade, this, &EventReplay::ConnectPage);
    if (events_.Page() != nullptr) {
        ConnectPage(events_.Page());
    }
}

void EventReplay::AddActionsTo(QMenu* menu)
{
    menu->addAction(ReplayEvent);
}

void EventReplay::ConnectPage(EventPage* page)
{
    connect(page, &EventPage::ReplayWanted, ReplayEvent, &QAction::trigger);
}

void EventReplay::Replay()
{
    const EventSession& event = events_.Session();
    if (event.HasEvent()) {
        Play({event.Model(), event.Parameters(), lens::RingRadiusOf(session_.Model())},
             event.Name());
    }
}

void EventReplay::Play(const EventReplayGeometry& geometry, const QString& name)
{
    if (const std::string refusal = geometry.OutOfRange(); !refusal.empty()) {
        throw std::runtime_error("This event cannot be replayed: " + refusal + ".");
    }
    // Set before the model changes, so that the change is known for the replay's own.
    geometry_ = geometry;
    session_.SetModel(geometry.Lens());
    if (geometry.model.lens == lens::events::EventLens::Binary) {
        session_.SetCurvesShown(true);
    }
    if (form_.Pace().FramesPerSecond() == RunPace::DesignedPace) {
        form_.Pace().SetFramesPerSecond(ReplayFramesPerSecond);
    }
    form_.SweepAgainAt(geometry.BodyOffset(RunState.BodyBitmap.Height()));
    form_.Image->update();
    form_.Tell(name.isEmpty() ? QStringLiteral("Replaying the event")
                              : QStringLiteral("Replaying %1").arg(name));
}

void EventReplay::Stop()
{
    if (!geometry_) {
        return;
    }
    geometry_.reset();
    if (EventPage* page = events_.Page()) {
        page->Plot()->SetCursorTime(std::nullopt);
    }
    form_.Image->update();
}

void EventReplay::FollowBody()
{
    if (!geometry_ || RunState.BodyBitmap.Empty()) {
        return;
    }
    if (EventPage* page = events_.Page()) {
        page->Plot()->SetCursorTime(
            geometry_->TimeOfBody(RunState.BodyPosition, RunState.BodyBitmap.Width()));
    }
    const QRectF disc = DiscRect();
    UpdateSurfaceRect(disc_);
    UpdateSurfaceRect(disc);
    disc_ = disc;
}

QRectF EventReplay::DiscRect() const
{
    const lens::SpriteBitmap& body = RunState.BodyBitmap;
    const double x = EventReplayGeometry::BodyCentreX(RunState.BodyPosition, body.Width());
    const double y = static_cast<double>(RunState.VerticalOffset) + body.Height() / 2;
    // Lens-plane (x, y) lies in surface pixel (CenterX + x, CenterY - y); its middle is half a
    // pixel on.
    const QPointF centre(RunState.CenterX + x + 0.5, RunState.CenterY - y + 0.5);
    double radius = std::max(geometry_->SourceRadius(), SmallestDisc);
    if (radius < MarkedDisc) {
        radius = MarkRing + 2;
    }
    return {centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)};
}

void EventReplay::UpdateSurfaceRect(const QRectF& rect)
{
    if (!rect.isEmpty()) {
        form_.Image->update(form_.Image->WidgetRect(rect.toAlignedRect().adjusted(-2, -2, 2, 2)));
    }
}

void EventReplay::Paint(QPainter& painter)
{
    if (!geometry_ || !session_.RunStarted() || RunState.BodyBitmap.Empty()) {
        return;
    }
    const QSize size = form_.ImageSize();
    const QRect picture = form_.Image->WidgetRect(QRect(QPoint(0, 0), size));
    const double scale = static_cast<double>(picture.width()) / std::max(size.width(), 1);
    const auto widget = [&](QPointF surface) { return QPointF(picture.topLeft()) + surface * scale; };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(picture);

    // The track: the line the body's centre runs along.
    const lens::SpriteBitmap& body = RunState.BodyBitmap;
    const double trackY =
        RunState.CenterY - (static_cast<double>(RunState.VerticalOffset) + body.Height() / 2) + 0.5;
    QPen track(TrackColour, 1, Qt::DashLine);
    painter.setPen(track);
    painter.drawLine(widget({0, trackY}), widget({static_cast<double>(size.width()), trackY}));

    // The source's disc at the body's centre, ρ R across, never less than a pixel.
    const QRectF area = DiscRect();
    const QPointF centre = widget(area.center());
    const double radius = std::max(geometry_->SourceRadius(), SmallestDisc) * scale;
    const bool small = std::max(geometry_->SourceRadius(), SmallestDisc) < MarkedDisc;
    // A disc of a pixel or two would be all edge: the ring around it gives it its contrast.
    painter.setPen(small ? QPen(Qt::NoPen) : QPen(EdgeColour, 1));
    painter.setBrush(DiscColour);
    painter.drawEllipse(centre, radius, radius);
    if (small) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(EdgeColour, 3));
        painter.drawEllipse(centre, MarkRing * scale, MarkRing * scale);
        painter.setPen(QPen(DiscColour, 1.5));
        painter.drawEllipse(centre, MarkRing * scale, MarkRing * scale);
    }
    painter.restore();
}
