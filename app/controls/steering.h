#pragma once

#include <QObject>
#include <QPointF>

class QAction;
class QActionGroup;
class QMenu;
class FrameHost;
class LensSession;
class SurfaceView;

/// The controls that steer a run beyond the designed menus: pause, step, speed, dragging the
/// body and opening pictures. Reached by keys and the picture's context menu.
class Steering : public QObject {
    Q_OBJECT

public:
    /// Steers the run of `session` shown by `host`, whose picture is `image`: the body is
    /// dragged on it.
    Steering(const LensSession& session, FrameHost& host, SurfaceView& image);

    /// Adds this room's actions to `menu` (the context menu).
    void AddActionsTo(QMenu* menu);

    QAction* Pause;     ///< Space: pauses and resumes; reads "Resume" while paused
    QAction* Step;      ///< ".": one frame on while paused
    QMenu* SpeedMenu;   ///< the paces, as a radio group, then Slower and Faster
    QAction* Slower;    ///< "-"
    QAction* Faster;    ///< "+"
    QAction* OpenBody;  ///< Ctrl+O
    QAction* OpenLens;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreatePauseActions();
    void CreateSpeedMenu();
    void CreatePictureActions();
    /// A new action of the window's, with its keys working anywhere in it.
    QAction* NewAction(const QString& text, const QList<QKeySequence>& keys = {});
    void TogglePause();
    void StepOnce();
    void ShowPace();
    /// Says the pace in the notice.
    void TellPace();
    bool FilterImage(QEvent* event);
    bool FilterDrops(QEvent* event);
    void OpenPicture(QAction* which);
    void OpenBodyFile(const QString& fileName);
    /// Puts the body's centre pixel, unlensed, at surface pixel `at`, and redraws the frame.
    void DragBodyTo(QPointF at);

    const LensSession& session_;
    FrameHost& host_;
    const SurfaceView& picture_;  ///< maps the pointer to surface pixels through the zoom
    const QObject* image_;   ///< the picture, watched for the drag
    const QObject* window_;  ///< the form, watched for drops
    QActionGroup* paces_;
    bool dragging_ = false;
};
