/*
 * Turns two actions into changes of the session and of a light-curve window. Choosing either one,
 * by key or menu, runs its handler under RunGuarded. The ray-tracing switch writes the session's
 * flag, whose change signal sets the check mark in turn; the curve window is built at its first
 * opening and kept for later ones.
 */
#include "physics_views.h"

#include <QAction>
#include <QMenu>

#include "error_box.h"
#include "frame_host.h"
#include "lens_session.h"
#include "light_curve_window.h"
#include "window_action.h"

PhysicsViews::PhysicsViews(LensSession& session, FrameHost& host)
    : QObject(&host.Window()), session_(session), host_(host)
{
    RayTracedImages = NewWindowAction(host_.Window(), this, QStringLiteral("Ray-Traced Images"),
                                      {QKeySequence(Qt::Key_R)});
    RayTracedImages->setCheckable(true);
    RayTracedImages->setChecked(session_.RayTraced());
    // Qt emits triggered when the action is chosen but not on setChecked(), so a check mark set
    // from the session's signal below does not come back here.
    connect(RayTracedImages, &QAction::triggered, this, [this](bool checked) {
        RunGuarded([&] {
            session_.SetRayTraced(checked);
            host_.Tell(checked ? QStringLiteral("Ray-traced images on")
                               : QStringLiteral("Ray-traced images off"));
        });
    });
    // The session's flag is the one that counts; the command line, for one, sets it directly.
    connect(&session_, &LensSession::RayTracedChanged, RayTracedImages, &QAction::setChecked);

    LightCurve = NewWindowAction(host_.Window(), this, QStringLiteral("Light Curve"),
                                 {QKeySequence(Qt::CTRL | Qt::Key_L)});
    connect(LightCurve, &QAction::triggered, this,
            [this] { RunGuarded([this] { ToggleLightCurve(); }); });
}

void PhysicsViews::AddActionsTo(QMenu* menu)
{
    menu->addAction(RayTracedImages);
    menu->addAction(LightCurve);
}

void PhysicsViews::ShowLightCurve()
{
    if (curveWindow_ == nullptr) {
        curveWindow_ = new LightCurveWindow(session_, host_);
    }
    curveWindow_->show();
    curveWindow_->raise();
    curveWindow_->activateWindow();
}

void PhysicsViews::ToggleLightCurve()
{
    // A window hidden behind others still counts as visible, so the key closes it instead of
    // raising it.
    if (curveWindow_ != nullptr && curveWindow_->isVisible()) {
        curveWindow_->close();
    } else {
        ShowLightCurve();
    }
}
