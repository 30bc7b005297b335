// What the controls beyond the designed menus ask of the window: the context menu that reaches
// them, redraws of a held frame, new pictures, the ray-traced switch and the scroll bar's
// display of a dragged body.
#include "main_unit.h"

#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>

#include "frame_saver.h"
#include "map_view.h"
#include "lens/scroll_offset.h"
#include "physics_views.h"
#include "scoped_value.h"
#include "steering.h"
#include "surface_view.h"

void TMainForm::CreateControls()
{
    steering_ = new Steering(*this, *Image);
    views_ = new PhysicsViews(*this);
    saver_ = new FrameSaver(*this, *Image);
    map_ = new MapView(*this, *Image, *views_);
    // The menu bar stays as designed; what goes beyond it is reached from here and by keys.
    ContextMenu = new QMenu(this);
    steering_->AddActionsTo(ContextMenu);
    ContextMenu->addSeparator();
    map_->AddActionsTo(ContextMenu);
    views_->AddActionsTo(ContextMenu);
    ContextMenu->addAction(saver_->SaveFrameAs);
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
    return Image->size();
}

void TMainForm::RedrawFrame()
{
    Image->ClearFrame(Image->width(), Image->height());
    // A step of 0 composes the same position again: the body neither advances nor wraps.
    const ScopedValue<std::int32_t> still(RunState.MotionStep, 0);
    ComposePass();
}

void TMainForm::StepFrame()
{
    Image->ClearFrame(Image->width(), Image->height());
    ComposePass();
}

void TMainForm::RedrawHeldFrame()
{
    if (RunState.Running && pace_.Holding()) {
        RedrawFrame();
    }
}

void TMainForm::SetBodyBitmap(lens::SpriteBitmap sprite)
{
    RunState.BodyBitmap = std::move(sprite);
    emit BodyChanged();
    RedrawHeldFrame();
}

void TMainForm::SetLensBitmap(lens::SpriteBitmap sprite)
{
    RunState.LensBitmap = std::move(sprite);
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
