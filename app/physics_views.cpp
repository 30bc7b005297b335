#include "physics_views.h"

#include <QAction>
#include <QMenu>

#include "error_box.h"
#include "light_curve_window.h"
#include "main_unit.h"
#include "window_action.h"

PhysicsViews::PhysicsViews(TMainForm& form) : QObject(&form), form_(form)
{
    RayTracedImages = NewWindowAction(form_, this, QStringLiteral("Ray-Traced Images"),
                                      {QKeySequence(Qt::Key_R)});
    RayTracedImages->setCheckable(true);
    RayTracedImages->setChecked(form_.RayTraced());
    connect(RayTracedImages, &QAction::triggered, this,
            [this](bool checked) { RunGuarded([&] { form_.SetRayTraced(checked); }); });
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
    if (model_ == model) {
        return;
    }
    model_ = model;
    emit ModelChanged();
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
