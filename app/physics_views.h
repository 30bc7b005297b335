#pragma once

#include <QObject>
#include <QString>

#include "lens/lens_model.h"
#include "lens/run_state.h"

class LightCurveWindow;
class QAction;
class QMenu;
class TMainForm;

/// The views beyond the designed picture: the ray-traced images and the light curve. Reached by
/// keys and the picture's context menu.
class PhysicsViews : public QObject {
    Q_OBJECT

public:
    explicit PhysicsViews(TMainForm& form);

    /// Adds this room's actions to `menu` (the context menu).
    void AddActionsTo(QMenu* menu);

    QAction* RayTracedImages;  ///< "Ray-Traced Images" (R), checked while they are shown
    QAction* LightCurve;       ///< "Light Curve" (Ctrl+L): opens the light-curve window

    /// The lens the ray-traced images and the light curve use: the point mass of the designed
    /// ring. The designed frames never see it.
    const lens::LensModel& Model() const { return model_; }
    /// Makes `model` the lens of these views from now on.
    void SetModel(const lens::LensModel& model);

    /// The light-curve window, made the first time it is opened; null before.
    LightCurveWindow* CurveWindow() const { return curveWindow_; }
    /// Shows the light-curve window, making it first if needed, and brings it to the front.
    void ShowLightCurve();

signals:
    /// The lens of the views was replaced.
    void ModelChanged();

private:
    TMainForm& form_;
    lens::LensModel model_ = lens::PointMass{lens::RingRadiusPixels};
    LightCurveWindow* curveWindow_ = nullptr;
};
