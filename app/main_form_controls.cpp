// What the controls beyond the designed menus ask of the window: the context menu that reaches
// them, redraws of a held frame, new pictures, the ray-traced switch and the scroll bar's
// display of a dragged body.
#include "main_unit.h"

#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>

#include "big_screen.h"
#include "bright_check.h"
#include "frame_saver.h"
#include "lens/core/scroll_offset.h"
#include "lens/core/sprite_bitmap.h"
#include "lens_controls.h"
#include "map_view.h"
#include "notice.h"
#include "physics_views.h"
#include "picture_loader.h"
#include "program_actions.h"
#include "scoped_value.h"
#include "steering.h"
#include "surface_view.h"

void TMainForm::CreateControls()
{
    steering_ = new Steering(*this, *Image);
    views_ = new PhysicsViews(*this);
    saver_ = new FrameSaver(*this, *Image);
    program_ = new ProgramActions(*this);
    notice_ = new Notice(Image);
    map_ = new MapView(*this, *Image, *views_);
    // The menu bar stays as designed; what goes beyond it is reached from here and by keys.
    ContextMenu = new QMenu(this);
    steering_->AddActionsTo(ContextMenu);
    (new BigScreen(*this, *Image))->AddActionsTo(ContextMenu);
    ContextMenu->addSeparator();
    lensControls_ = new LensControls(*this, *views_);
    lensControls_->AddActionsTo(ContextMenu);
    map_->AddActionsTo(ContextMenu);
    views_->AddActionsTo(ContextMenu);
    ContextMenu->addAction(saver_->SaveFrameAs);
    ContextMenu->addSeparator();
    program_->AddActionsTo(ContextMenu);
    Image->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { ContextMenu->popup(Image->mapToGlobal(at)); });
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
    return upright_ ? lens::FlippedRows(sprite) : sprite;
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

void TMainForm::SetUpright(bool on)
{
    if (upright_ == on) {
        return;
    }
    upright_ = on;
    RunState.BodyBitmap = lens::FlippedRows(RunState.BodyBitmap);
    emit BodyChanged();
    RedrawHeldFrame();
}

void TMainForm::SetBodyBitmap(lens::SpriteBitmap sprite)
{
    RunState.BodyBitmap = std::move(sprite);
    bodyLoaded_ = true;
    FinishStartUpOnceLoaded();
    emit BodyChanged();
    RedrawHeldFrame();
}

void TMainForm::SetLensBitmap(lens::SpriteBitmap sprite)
{
    RunState.LensBitmap = std::move(sprite);
    lensLoaded_ = true;
    FinishStartUpOnceLoaded();
    if (started_) {
        lens::CentreLensSprite(RunState);
    }
    RedrawHeldFrame();
}

void TMainForm::SetRayTraced(bool on)
{
    if (rayTraced_ == on) {
        return;
    }
    rayTraced_ = on;
    emit RayTracedChanged(on);
    RedrawHeldFrame();
}

void TMainForm::ShowOffsetOnScrollBar()
{
    if (const auto position = lens::ScrollPositionShowing(RunState)) {
        // Quietly: the bar's handler would move the body to the position's rounded offset.
        const QSignalBlocker quiet(ScrollBar1);
        ScrollBar1->setValue(*position);
    }
}
