/*
 * Ties the ray-tracing switch and the light-curve window to menu actions, and holds the lens model
 * that the other views read. A change to the model or to the curves' visibility is stored first,
 * then signalled, then followed by a redraw of the held frame, so listeners and the redraw both
 * meet the new state. The curves are worked out only on demand and kept until the model changes.
 */
#include "physics_views.h"

#include <QAction>
#include <QMenu>

#include "error_box.h"
#include "lens/core/run_state.h"
#include "light_curve_window.h"
#include "main_unit.h"
#include "window_action.h"

PhysicsViews::PhysicsViews(TMainForm& form) : QObject(&form), form_(form)
{
    RayTracedImages = NewWindowAction(form_, this, QStringLiteral("Ray-Traced Images"),
                                      {QKeySequence(Qt::Key_R)});
    RayTracedImages->setCheckable(true);
    RayTracedImages->setChecked(form_.RayTraced());
    // User clicks and keys arrive through triggered, which setChecked does not emit, so the form's
    // answer through RayTracedChanged cannot loop back here.
    connect(RayTracedImages, &QAction::triggered, this,
            [this](bool checked) {
                RunGuarded([&] {
                    form_.SetRayTraced(checked);
                    form_.Tell(checked ? QStringLiteral("Ray-traced images on")
                                       : QStringLiteral("Ray-traced images off"));
                });
            });
    // The form's state is the one that counts; the command line, for one, sets it directly.
    connect(&form_, &TMainForm::RayTracedChanged, RayTracedImages, &QAction::setChecked);

    LightCurve = NewWindowAction(form_, this, QStringLiteral("Light Curve"),
                                 {QKeySequence(Qt::CTRL | Qt::Key_L)});
    connect(LightCurve, &QAction::triggered, this,
            [this] { RunGuarded([this] { ShowLightCurve(); }); });
}

void PhysicsViews::AddActionsTo(QMenu* menu)
{
    menu->addAction(RayTracedImages);
    menu->addAction(LightCurve);
}

void PhysicsViews::SetModel(const lens::LensModel& model)
{
    if (model == model_) {
        return;
    }
    model_ = model;
    // Cleared before ModelChanged goes out: a listener that calls ShownCurves at once must not get
    // the curves of the old model.
    curves_.reset();
    if (form_.RunStarted()) {
        lens::SetRingRadius(RunState, lens::RingRadiusOf(model_));
    }
    emit ModelChanged();
    form_.RedrawHeldFrame();
}

const lens::LensCurves* PhysicsViews::ShownCurves()
{
    if (!curvesShown_) {
        return nullptr;
    }
    if (!curves_) {
        curves_ = lens::CurvesOf(model_);
    }
    // Points into curves_, so it holds only until SetModel next replaces the model.
    return &*curves_;
}

void PhysicsViews::SetCurvesShown(bool on)
{
    if (curvesShown_ == on) {
        return;
    }
    curvesShown_ = on;
    emit CurvesShownChanged(on);
    form_.RedrawHeldFrame();
}

void PhysicsViews::ShowLightCurve()
{
    if (curveWindow_ == nullptr) {
        curveWindow_ = new LightCurveWindow(form_, *this);
    }
    curveWindow_->show();
    curveWindow_->raise();
    curveWindow_->activateWindow();
}
