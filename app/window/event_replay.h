#pragma once

#include <QObject>
#include <QRectF>

#include <optional>

#include "event_replay_geometry.h"

class EventActions;
class EventPage;
class LensSession;
class QAction;
class QMenu;
class QPainter;
class TMainForm;

/// "Replay Event": the observed event played by the picture. The lens becomes the event's, the
/// body sweeps along the source's track, and the Event plot's time follows the body. Over the
/// picture (on the window, never in a frame) it draws the track and the source's disc, so that a
/// caustic crossing shows as the body passes it.
class EventReplay : public QObject {
    Q_OBJECT

public:
    EventReplay(EventActions& events, LensSession& session, TMainForm& form);

    void AddActionsTo(QMenu* menu);

    QAction* ReplayEvent;  ///< "Replay Event", enabled while an event is open

    /// Makes the lens and the sweep those of the event open, with its model and parameters on show,
    /// and starts the sweep.
    void Replay();
    /// The same for the event `geometry` describes, called `name` in the notice.
    void Play(const EventReplayGeometry& geometry, const QString& name);
    /// The event being replayed; empty when none is.
    const std::optional<EventReplayGeometry>& Geometry() const { return geometry_; }

    /// The pace a replay runs at, when the designed pace was on: slow enough to follow the body
    /// across a caustic, a sweep lasting under half a minute.
    static constexpr int ReplayFramesPerSecond = 30;

private:
    /// Ends the replay: the plot's time and the drawing over the picture go.
    void Stop();
    /// The time of the frame just composed, on the Event plot, and the disc moved with the body.
    void FollowBody();
    void Paint(QPainter& painter);
    /// Where the source's disc is drawn around the body's centre, in surface coordinates.
    QRectF DiscRect() const;
    /// Asks for a repaint of the picture where `rect` (surface coordinates) is shown.
    void UpdateSurfaceRect(const QRectF& rect);
    void ConnectPage(EventPage* page);

    EventActions& events_;
    LensSession& session_;
    TMainForm& form_;
    std::optional<EventReplayGeometry> geometry_;
    QRectF disc_;  ///< where the disc was last drawn, in surface coordinates
};
