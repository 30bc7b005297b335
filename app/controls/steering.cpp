#include "steering.h"

#include <QAction>
#include <QActionGroup>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "error_box.h"
#include "file_dialogs.h"
#include "frame_host.h"
#include "lens/core/run_state.h"
#include "lens_session.h"
#include "notice.h"
#include "picture_loader.h"
#include "run_pace.h"
#include "surface_view.h"
#include "window_action.h"

namespace {

/// What the notice says of a new pace.
QString PaceNotice(int framesPerSecond)
{
    if (framesPerSecond == RunPace::DesignedPace) {
        return QStringLiteral("Designed pace");
    }
    return framesPerSecond == 1 ? QStringLiteral("1 frame a second")
                                : QStringLiteral("%1 frames a second").arg(framesPerSecond);
}

/// What the notice says to a key that needs a run before the first Go.
QString NeedsGo()
{
    return ChooseGoText();
}

QString PaceText(int framesPerSecond)
{
    return framesPerSecond == RunPace::DesignedPace
               ? QStringLiteral("Designed Pace")
               : QStringLiteral("%1 Frames/s").arg(framesPerSecond);
}

/// The first local file among what is dragged over the window, or an empty string.
QString DroppedFile(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls()) {
        return {};
    }
    const QList<QUrl> urls = data->urls();
    const auto local = std::find_if(urls.begin(), urls.end(),
                                    [](const QUrl& url) { return url.isLocalFile(); });
    return local == urls.end() ? QString() : local->toLocalFile();
}

}  // namespace

Steering::Steering(const LensSession& session, FrameHost& host, SurfaceView& image)
    : QObject(&host.Window()),
      session_(session),
      host_(host),
      picture_(image),
      image_(&image),
      window_(&host.Window())
{
    CreatePauseActions();
    CreateSpeedMenu();
    CreatePictureActions();
    host_.Pace().SetOnChange([this] { ShowPace(); });
    ShowPace();
    image.installEventFilter(this);
    // Moves without a button are delivered too, so that a drag whose release was lost ends at
    // the first of them.
    image.setMouseTracking(true);
    host_.Window().setAcceptDrops(true);
    host_.Window().installEventFilter(this);
}

void Steering::AddActionsTo(QMenu* menu)
{
    menu->addAction(Pause);
    menu->addAction(Step);
    menu->addMenu(SpeedMenu);
    menu->addAction(OpenBody);
    menu->addAction(OpenLens);
}

QAction* Steering::NewAction(const QString& text, const QList<QKeySequence>& keys)
{
    return NewWindowAction(host_.Window(), this, text, keys);
}

void Steering::CreatePauseActions()
{
    Pause = NewAction(QStringLiteral("Pause"), {QKeySequence(Qt::Key_Space)});
    OnChosen(Pause, [this] { TogglePause(); });
    Step = NewAction(QStringLiteral("Step"), {QKeySequence(Qt::Key_Period)});
    OnChosen(Step, [this] { StepOnce(); });
}

void Steering::CreateSpeedMenu()
{
    SpeedMenu = new QMenu(QStringLiteral("Speed"), &host_.Window());
    paces_ = new QActionGroup(this);
    // Optional: a pace set from the command line may be none of these.
    paces_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const int pace : RunPace::ListedPaces) {
        QAction* choice = SpeedMenu->addAction(PaceText(pace));
        choice->setCheckable(true);
        choice->setData(pace);
        paces_->addAction(choice);
        OnChosen(choice, [this, pace] {
            host_.Pace().SetFramesPerSecond(pace);
            TellPace();
        });
    }
    SpeedMenu->addSeparator();
    Slower = NewAction(QStringLiteral("Slower"),
                       {QKeySequence(Qt::Key_Minus),
                        QKeySequence(Qt::KeypadModifier | Qt::Key_Minus)});
    SpeedMenu->addAction(Slower);
    OnChosen(Slower, [this] {
        host_.Pace().Slower();
        TellPace();
    });
    Faster = NewAction(QStringLiteral("Faster"),
                       {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal),
                        QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)});
    SpeedMenu->addAction(Faster);
    OnChosen(Faster, [this] {
        host_.Pace().Faster();
        TellPace();
    });
}

void Steering::CreatePictureActions()
{
    OpenBody =
        NewAction(QStringLiteral("Open Body Picture…"), {QKeySequence(Qt::CTRL | Qt::Key_O)});
    OnChosen(OpenBody, [this] { OpenPicture(OpenBody); });
    OpenLens = NewAction(QStringLiteral("Open Lens Picture…"));
    OnChosen(OpenLens, [this] { OpenPicture(OpenLens); });
}

void Steering::TogglePause()
{
    // Before the first Go there is no run to pause.
    if (!session_.Run().Running) {
        host_.Tell(NeedsGo());
        return;
    }
    host_.Pace().SetPaused(!host_.Pace().Paused());
    host_.Tell(host_.Pace().Paused() ? QStringLiteral("Paused") : QStringLiteral("Running"));
}

void Steering::StepOnce()
{
    if (!session_.Run().Running) {
        host_.Tell(NeedsGo());
    } else if (!host_.Pace().Paused()) {
        host_.Tell(QStringLiteral("Step works while paused: press Space first"));
    } else {
        host_.StepFrame();
    }
}

void Steering::TellPace()
{
    host_.Tell(PaceNotice(host_.Pace().FramesPerSecond()));
}

void Steering::ShowPace()
{
    const RunPace& pace = host_.Pace();
    Pause->setText(pace.Paused() ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    for (QAction* choice : paces_->actions()) {
        choice->setChecked(choice->data().toInt() == pace.FramesPerSecond());
    }
}

void Steering::OpenPicture(QAction* which)
{
    const bool body = which == OpenBody;
    const QString title =
        body ? QStringLiteral("Open Body Picture") : QStringLiteral("Open Lens Picture");
    const QString fileName = AskFileToOpen(&host_.Window(), title, PictureFileFilter());
    if (fileName.isEmpty()) {
        return;
    }
    // A picture that fails to load shows the error box; the one in use stays.
    if (body) {
        host_.SetBodyBitmap(host_.LoadBody(fileName));
    } else {
        host_.SetLensBitmap(host_.LoadLens(fileName));
    }
}

void Steering::OpenBodyFile(const QString& fileName)
{
    RunGuarded([&] { host_.SetBodyBitmap(host_.LoadBody(fileName)); });
}

void Steering::DragBodyTo(QPointF at)
{
    if (!session_.Run().Running) {
        return;
    }
    // Whole surface pixels: a fractional pointer position lies within the pixel it floors to.
    host_.PlaceBodyAt(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y())));
}

bool Steering::eventFilter(QObject* watched, QEvent* event)
{
    // Compared by address only: events still come while the window is being taken down, when
    // the form is no longer a TMainForm.
    if (watched == image_) {
        return FilterImage(event);
    }
    if (watched == window_) {
        return FilterDrops(event);
    }
    return false;
}

bool Steering::FilterImage(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        if (!session_.Run().Running) {
            host_.Tell(NeedsGo());
            return false;
        }
        dragging_ = true;
        host_.Pace().SetDragging(true);  // the sweep holds while the button is down
        RunGuarded([&] { DragBodyTo(picture_.SurfacePoint(mouse->position())); });
        return true;
    }
    if (!dragging_) {
        return false;
    }
    // A release can be lost to a box that took the pointer meanwhile, or to the pointer leaving
    // the window: a move without the button ends the drag as well.
    if ((type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) ||
        (type == QEvent::MouseMove && !(mouse->buttons() & Qt::LeftButton))) {
        dragging_ = false;
        host_.Pace().SetDragging(false);
        return true;
    }
    if (type == QEvent::MouseMove) {
        RunGuarded([&] { DragBodyTo(picture_.SurfacePoint(mouse->position())); });
        return true;
    }
    return false;
}

bool Steering::FilterDrops(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (DroppedFile(drag->mimeData()).isEmpty()) {
            return false;
        }
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString fileName = DroppedFile(drop->mimeData());
        if (fileName.isEmpty()) {
            return false;
        }
        drop->acceptProposedAction();
        // Opened once the drop has finished: an error box inside the drop would keep the
        // dragging program waiting for its answer.
        QMetaObject::invokeMethod(
            this, [this, fileName] { OpenBodyFile(fileName); }, Qt::QueuedConnection);
        return true;
    }
    default:
        return false;
    }
}
