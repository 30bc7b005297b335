// The window's side of the controls beyond the designed menus: it builds them and the context
// menu that reaches them, follows the session's changes into the run, and answers what the
// controls ask of it as their FrameHost: redraws of a held frame, notices, new pictures and a
// dragged body.
#include "main_unit.h"

#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>

#include "big_screen.h"
#include "bright_check.h"
#include "event_actions.h"
#include "event_replay.h"
#include "frame_saver.h"
#include "lens/core/scroll_offset.h"
#include "lens/core/sprite_bitmap.h"
#include "lens_controls.h"
#include "lens_session.h"
#include "lens_settings_window.h"
#include "map_view.h"
#include "notice.h"
#include "physics_views.h"
#include "picture_loader.h"
#include "program_actions.h"
#include "scoped_value.h"
#include "steering.h"
#include "surface_view.h"
#include "window_action.h"

void TMainForm::CreateControls()
{
    steering_ = new Steering(*session_, *this, *Image);
    views_ = new PhysicsViews(*session_, *this);
    saver_ = new FrameSaver(*this, *Image);
    program_ = new ProgramActions(*session_, *this);
    notice_ = new Notice(Image);
    map_ = new MapView(*session_, *this, *Image);
    // The menu bar stays as designed; what goes beyond it is reached from here and by keys.
    ContextMenu = new QMenu(this);
    steering_->AddActionsTo(ContextMenu);
    SweepAgain1 =
        NewWindowAction(*this, this, QStringLiteral("Sweep Again"), {QKeySequence(Qt::Key_A)});
    OnChosen(SweepAgain1, [this] { SweepAgain(); });
    ContextMenu->addAction(SweepAgain1);
    auto* bigScreen = new BigScreen(*this, *Image);
    bigScreen->AddActionsTo(ContextMenu);
    connect(bigScreen, &BigScreen::Told, this, [this](const QString& text) { Tell(text); });
    ContextMenu->addSeparator();
    lensControls_ = new LensControls(*session_, *this);
    lensControls_->AddActionsTo(ContextMenu);
    connect(lensControls_, &LensControls::SettingsWanted, this, &TMainForm::ShowLensSettings);
    map_->AddActionsTo(ContextMenu);
    views_->AddActionsTo(ContextMenu);
    ContextMenu->addAction(saver_->SaveFrameAs);
    ContextMenu->addSeparator();
    events_ = new EventActions(*views_, *this);
    events_->AddActionsTo(ContextMenu);
    replay_ = new EventReplay(*events_, *session_, *this);
    replay_->AddActionsTo(ContextMenu);
    ContextMenu->addSeparator();
    program_->AddActionsTo(ContextMenu);
    Image->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { ContextMenu->popup(Image->mapToGlobal(at)); });
}

void TMainForm::FollowSession()
{
    // Connected before any control or view: the run has the change before they hear of it.
    connect(session_, &LensSession::ModelChanged, this, [this] {
        if (RunStarted()) {
            lens::SetRingRadius(RunState, lens::RingRadiusOf(session_->Model()));
        }
        RedrawHeldFrame();
    });
    connect(session_, &LensSession::CurvesShownChanged, this, [this] { RedrawHeldFrame(); });
    connect(session_, &LensSession::RayTracedChanged, this, [this] { RedrawHeldFrame(); });
    // Flips the body in use when the choice changes; later bodies load the same way up.
    connect(session_, &LensSession::UprightChanged, this, [this] {
        RunState.BodyBitmap = lens::FlippedRows(RunState.BodyBitmap);
        session_->NoteBodyChanged();
        RedrawHeldFrame();
    });
    // A menu or scroll-bar handler may have changed a held frame.
    connect(this, &TMainForm::StateChanged, this, [this] { RedrawHeldFrame(); });
}

void TMainForm::ShowLensSettings()
{
    if (lensSettings_ == nullptr) {
        lensSettings_ = new LensSettingsWindow(*session_, *this);
    }
    lensSettings_->show();
    lensSettings_->raise();
    lensSettings_->activateWindow();
}

bool TMainForm::RunStarted() const
{
    return session_->RunStarted();
}

void TMainForm::ChooseGo()
{
    Go1->trigger();
}

QSize TMainForm::ImageSize() const
{
    return Image->ImageSize();
}

void TMainForm::RedrawFrame()
{
    Image->ClearFrame(ImageSize().width(), ImageSize().height());
    // A step of 0 composes the same position again: the body neither advances nor wraps.
    const ScopedValue<std::int32_t> still(RunState.MotionStep, 0);
    ComposePass();
}

void TMainForm::StepFrame()
{
    Image->ClearFrame(ImageSize().width(), ImageSize().height());
    ComposePass();
}

void TMainForm::RedrawHeldFrame()
{
    if (RunState.Running && pace_.Holding()) {
        RedrawFrame();
    }
}

void TMainForm::Tell(const QString& text)
{
    notice_->Tell(text);
}

void TMainForm::TellIfNothingBright(const lens::SpriteBitmap& sprite, const QString& fileName)
{
    if (const auto warning = NothingBrightWarning(sprite, fileName)) {
        notice_->Tell(*warning, Notice::LongMilliseconds);
    }
}

lens::SpriteBitmap TMainForm::LoadBody(const QString& fileName)
{
    lens::SpriteBitmap sprite = LoadPicture(fileName);
    TellIfNothingBright(sprite, fileName);
    return session_->Upright() ? lens::FlippedRows(sprite) : sprite;
}

lens::SpriteBitmap TMainForm::LoadLens(const QString& fileName)
{
    lens::SpriteBitmap sprite = LoadPicture(fileName);
    TellIfNothingBright(sprite, fileName);
    return sprite;
}

void TMainForm::FinishStartUpOnceLoaded()
{
    if (startUpFinished_ || !lensLoaded_ || !bodyLoaded_) {
        return;
    }
    FinishStartUp();
    // Qt passes the focus of a hidden widget on only if another widget takes it.
    ScrollBar1->clearFocus();
}

void TMainForm::SetBodyBitmap(lens::SpriteBitmap sprite)
{
    RunState.BodyBitmap = std::move(sprite);
    bodyLoaded_ = true;
    FinishStartUpOnceLoaded();
    if (RunStarted()) {
        PlaceBodyAsGoWould();
    }
    session_->NoteBodyChanged();
    RedrawHeldFrame();
}

void TMainForm::SetLensBitmap(lens::SpriteBitmap sprite)
{
    RunState.LensBitmap = std::move(sprite);
    lensLoaded_ = true;
    FinishStartUpOnceLoaded();
    if (RunStarted()) {
        lens::CentreLensSprite(RunState);
    }
    RedrawHeldFrame();
}

void TMainForm::PlaceBodyAt(int x, int y)
{
    lens::PlaceBodyCentreAt(RunState, x, y);
    ShowOffsetOnScrollBar();
    RedrawFrame();
}

void TMainForm::ShowOffsetOnScrollBar()
{
    if (const auto position = lens::ScrollPositionShowing(RunState)) {
        // Quietly: the bar's handler would move the body to the position's rounded offset.
        const QSignalBlocker quiet(ScrollBar1);
        ScrollBar1->setValue(*position);
    }
}

void TMainForm::PlaceBodyAsGoWould()
{
    // The place the picture before had, dragged perhaps, would put a body of another size
    // anywhere, even far off the picture.
    RunState.BodyPosition = 0;
    RunState.VerticalOffset = RunState.RingRadius;
    std::int32_t position = ScrollBar1->value();
    lens::FollowOffsetWithScroll(RunState, position);
    ScrollBar1->setValue(position);
}

void TMainForm::SweepAgain()
{
    if (!RunState.Running) {
        ChooseGo();
        return;
    }
    RunState.BodyPosition = 0;
    lens::ApplyScrollPosition(RunState, ScrollBar1->value());
    RedrawHeldFrame();
}

void TMainForm::SweepAgainAt(lens::Extended verticalOffset)
{
    if (!RunState.Running) {
        startOffset_ = verticalOffset;
        ChooseGo();
        return;
    }
    RunState.BodyPosition = 0;
    RunState.VerticalOffset = verticalOffset;
    ShowOffsetOnScrollBar();
    RedrawHeldFrame();
}
