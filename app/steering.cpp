#include "steering.h"

#include <QAction>
#include <QActionGroup>
#include <QDropEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "lens/scroll_offset.h"
#include "error_box.h"
#include "lens/run_state.h"
#include "main_unit.h"
#include "picture_loader.h"
#include "surface_view.h"

namespace {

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

Steering::Steering(TMainForm& form) : QObject(&form), form_(form)
{
    CreatePauseActions();
    CreateSpeedMenu();
    CreatePictureActions();
    RedrawAfterCommands();
    form_.Pace().SetOnChange([this] { ShowPace(); });
    ShowPace();
    image_ = form_.Image;
    form_.Image->installEventFilter(this);
    window_ = &form_;
    form_.setAcceptDrops(true);
    form_.installEventFilter(this);
}

void Steering::AddActionsTo(QMenu* menu)
{
    menu->addAction(Pause);
    menu->addAction(Step);
    menu->addMenu(Speed);
    menu->addAction(OpenBody);
    menu->addAction(OpenLens);
}

void Steering::AddToWindow(QAction* action, const QList<QKeySequence>& keys)
{
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    form_.addAction(action);
}

void Steering::CreatePauseActions()
{
    Pause = new QAction(QStringLiteral("Pause"), this);
    AddToWindow(Pause, {QKeySequence(Qt::Key_Space)});
    connect(Pause, &QAction::triggered, this, &Steering::TogglePause);

    Step = new QAction(QStringLiteral("Step"), this);
    AddToWindow(Step, {QKeySequence(Qt::Key_Period)});
    connect(Step, &QAction::triggered, this, &Steering::StepOnce);
}

void Steering::CreateSpeedMenu()
{
    Speed = new QMenu(QStringLiteral("Speed"), &form_);
    paces_ = new QActionGroup(this);
    // Optional: a pace set from the command line may be none of these.
    paces_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const int pace : RunPace::ListedPaces) {
        QAction* choice = Speed->addAction(PaceText(pace));
        choice->setCheckable(true);
        choice->setData(pace);
        paces_->addAction(choice);
        connect(choice, &QAction::triggered, this,
                [this, pace] { form_.Pace().SetFramesPerSecond(pace); });
    }
    Speed->addSeparator();
    Slower = Speed->addAction(QStringLiteral("Slower"));
    AddToWindow(Slower, {QKeySequence(Qt::Key_Minus),
                         QKeySequence(Qt::KeypadModifier | Qt::Key_Minus)});
    connect(Slower, &QAction::triggered, this, [this] { form_.Pace().Slower(); });
    Faster = Speed->addAction(QStringLiteral("Faster"));
    AddToWindow(Faster, {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal),
                         QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)});
    connect(Faster, &QAction::triggered, this, [this] { form_.Pace().Faster(); });
}

void Steering::CreatePictureActions()
{
    OpenBody = new QAction(QStringLiteral("Open Body Picture…"), this);
    AddToWindow(OpenBody, {QKeySequence(Qt::CTRL | Qt::Key_O)});
    connect(OpenBody, &QAction::triggered, this, [this] { OpenPicture(OpenBody); });

    OpenLens = new QAction(QStringLiteral("Open Lens Picture…"), this);
    AddToWindow(OpenLens, {});
    connect(OpenLens, &QAction::triggered, this, [this] { OpenPicture(OpenLens); });
}

void Steering::RedrawAfterCommands()
{
    // Connected after the form's own handlers, so these run once the state has changed: a
    // paused run shows the change at once instead of at the next frame it composes.
    for (QAction* item : {form_.Lens1, form_.Original1, form_.Images1, form_.Circle1,
                          form_.Scroll1, form_.InverseMotion1}) {
        connect(item, &QAction::triggered, this, [this] { form_.RedrawHeldFrame(); });
    }
    connect(form_.ScrollBar1, &QScrollBar::valueChanged, this,
            [this] { form_.RedrawHeldFrame(); });
}

void Steering::TogglePause()
{
    // Before the first Go there is no run to pause.
    if (!RunState.Running) {
        return;
    }
    form_.Pace().SetPaused(!form_.Pace().Paused());
}

void Steering::StepOnce()
{
    if (RunState.Running && form_.Pace().Paused()) {
        form_.StepFrame();
    }
}

void Steering::ShowPace()
{
    const RunPace& pace = form_.Pace();
    Pause->setText(pace.Paused() ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    for (QAction* choice : paces_->actions()) {
        choice->setChecked(choice->data().toInt() == pace.FramesPerSecond());
    }
}

void Steering::OpenPicture(QAction* which)
{
    const bool body = which == OpenBody;
    const QString fileName = QFileDialog::getOpenFileName(
        &form_, body ? QStringLiteral("Open Body Picture") : QStringLiteral("Open Lens Picture"),
        QString(), PictureFileFilter());
    if (fileName.isEmpty()) {
        return;
    }
    if (body) {
        OpenBodyFile(fileName);
    } else {
        RunGuarded([&] { form_.SetLensBitmap(LoadPicture(fileName)); });
    }
}

void Steering::OpenBodyFile(const QString& fileName)
{
    // A picture that fails to load shows the error box; the one in use stays.
    RunGuarded([&] { form_.SetBodyBitmap(LoadPicture(fileName)); });
}

void Steering::DragBodyTo(QPointF at)
{
    if (!RunState.Running) {
        return;
    }
    // Whole surface pixels: a fractional pointer position lies within the pixel it floors to.
    const auto x = static_cast<std::int32_t>(std::floor(at.x()));
    const auto y = static_cast<std::int32_t>(std::floor(at.y()));
    const lens::SpriteBitmap& body = RunState.BodyBitmap;
    RunState.BodyPosition = x - RunState.CenterX + lens::SweepShift - body.Width() / 2;
    RunState.VerticalOffset = RunState.CenterY - y - body.Height() / 2;
    // The bar shows where the body is; its handler would move the body back to that position's
    // rounded offset.
    if (const auto position =
            lens::PositionFromOffset(RunState.VerticalOffset, RunState.CenterY, body.Height())) {
        const QSignalBlocker quiet(form_.ScrollBar1);
        form_.ScrollBar1->setValue(std::clamp(*position, lens::ScrollMin, lens::ScrollMax));
    }
    form_.RedrawFrame();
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
        if (!RunState.Running) {
            return false;
        }
        dragging_ = true;
        form_.Pace().SetDragging(true);  // the sweep holds while the button is down
        DragBodyTo(mouse->position());
        return true;
    }
    if (!dragging_) {
        return false;
    }
    // A release can be lost to a box that took the pointer meanwhile: a move without the
    // button ends the drag as well.
    if ((type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) ||
        (type == QEvent::MouseMove && !(mouse->buttons() & Qt::LeftButton))) {
        dragging_ = false;
        form_.Pace().SetDragging(false);
        return true;
    }
    if (type == QEvent::MouseMove) {
        DragBodyTo(mouse->position());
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
