#pragma once

#include <QObject>
#include <QPointF>

class QAction;
class QActionGroup;
class QMenu;
class TMainForm;

/// The controls that steer a run beyond the designed menus: pause, step, speed, dragging the
/// body and opening pictures. Reached by keys and the picture's context menu.
class Steering : public QObject {
    Q_OBJECT

public:
    explicit Steering(TMainForm& form);

    /// Adds this room's actions to `menu` (the context menu).
    void AddActionsTo(QMenu* menu);

    QAction* Pause;     ///< Space: pauses and resumes; reads "Resume" while paused
    QAction* Step;      ///< ".": one frame on while paused
    QMenu* Speed;       ///< the paces, as a radio group, then Slower and Faster
    QAction* Slower;    ///< "-"
    QAction* Faster;    ///< "+"
    QAction* OpenBody;  ///< Ctrl+O
    QAction* OpenLens;

    /// Puts the body's centre pixel, unlensed, at surface pixel `at`, and redraws the frame.
    /// Does nothing before the first Go, while the lens centre is unknown.
    void DragBodyTo(QPointF at);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreatePauseActions();
    void CreateSpeedMenu();
    void CreatePictureActions();
    void RedrawAfterCommands();
    /// Makes `action` part of the window, with its keys working anywhere in it.
    void AddToWindow(QAction* action, const QList<QKeySequence>& keys);
    void TogglePause();
    void StepOnce();
    void ShowPace();
    bool FilterImage(QEvent* event);
    bool FilterDrops(QEvent* event);
    void OpenPicture(QAction* which);
    void OpenBodyFile(const QString& fileName);

    TMainForm& form_;
    const QObject* image_ = nullptr;   ///< form_.Image, watched for the drag
    const QObject* window_ = nullptr;  ///< form_, watched for drops
    QActionGroup* paces_;
    bool dragging_ = false;
};
