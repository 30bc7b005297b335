#pragma once

#include <QObject>
#include <QString>

#include <optional>

#include "lens/analysis/caustics.h"
#include "lens/core/run_state.h"
#include "lens/models/lens_model.h"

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

    /// The lens of every view beyond the designed frames, and of the light curve: the point mass
    /// of the designed ring until another is chosen. Its R is the run's ring radius.
    const lens::LensModel& Model() const { return model_; }
    /// Makes `model` the lens: a run going takes its ring radius at once, the curves are found
    /// afresh when next drawn, and a held frame is drawn again.
    void SetModel(const lens::LensModel& model);

    /// The critical curves and caustics of the model, when they are shown; null otherwise.
    const lens::LensCurves* ShownCurves();
    bool CurvesShown() const { return curvesShown_; }
    void SetCurvesShown(bool on);

signals:
    /// The lens model was replaced.
    void ModelChanged();
    /// The curves were switched on or off.
    void CurvesShownChanged(bool on);

public:
    /// The light-curve window, made the first time it is opened; null before.
    LightCurveWindow* CurveWindow() const { return curveWindow_; }
    /// Shows the light-curve window, making it first if needed, and brings it to the front.
    void ShowLightCurve();

private:
    TMainForm& form_;
    lens::LensModel model_ = lens::PointMass{lens::RingRadiusPixels};
    std::optional<lens::LensCurves> curves_;  ///< of model_, found when first drawn
    bool curvesShown_ = false;
    LightCurveWindow* curveWindow_ = nullptr;
};
