#pragma once

#include <QObject>

#include <optional>

#include "lens/analysis/caustics.h"
#include "lens/core/run_state.h"
#include "lens/models/lens_model.h"

/// The state the window's controls and views share beyond the designed check marks: the lens
/// model and its curves, and which views are on. Every change is one signal, which the controls
/// and views follow, as the window does. The run itself stays the window's: the session only reads
/// it.
class LensSession : public QObject {
    Q_OBJECT

public:
    /// A session that reads the run through `run`, which outlives it.
    explicit LensSession(const lens::RunState& run, QObject* parent = nullptr);

    /// The run the window animates, for reading.
    const lens::RunState& Run() const { return run_; }
    /// True once a run has set up the lens centre.
    bool RunStarted() const { return runStarted_; }

    /// The lens of every view beyond the designed frames, and of the light curve: the point mass
    /// of the designed ring until another is chosen. Its R is the run's ring radius.
    const lens::LensModel& Model() const { return model_; }
    /// Makes `model` the lens; its curves are found afresh when next asked for.
    void SetModel(const lens::LensModel& model);

    /// The critical curves and caustics of the model, when they are shown; null otherwise.
    const lens::LensCurves* ShownCurves();
    bool CurvesShown() const { return curvesShown_; }
    void SetCurvesShown(bool on);

    /// The ray-traced images in place of the mapped ones.
    bool RayTraced() const { return rayTraced_; }
    void SetRayTraced(bool on);

    /// The body's rows flipped, so that a photograph or lettering shows upright.
    bool Upright() const { return upright_; }
    void SetUpright(bool on);

    /// The magnification map in place of the picture's black background.
    bool MapShown() const { return mapShown_; }
    void SetMapShown(bool on);

    /// What the window reports: a run has set up the lens centre, a new body picture is in use, a
    /// frame has been composed.
    void NoteRunStarted() { runStarted_ = true; }
    void NoteBodyChanged() { emit BodyChanged(); }
    void NoteFrameComposed() { emit FrameComposed(); }

signals:
    void ModelChanged();
    void CurvesShownChanged(bool on);
    void RayTracedChanged(bool on);
    void UprightChanged(bool on);
    void MapShownChanged(bool on);
    /// A new body picture is in use.
    void BodyChanged();
    /// A frame has been composed on the surface and its repaint requested.
    void FrameComposed();

private:
    const lens::RunState& run_;
    bool runStarted_ = false;
    lens::LensModel model_ = lens::PointMass{lens::RingRadiusPixels};
    std::optional<lens::LensCurves> curves_;  ///< of model_, found when first asked for
    bool curvesShown_ = false;
    bool rayTraced_ = false;
    bool upright_ = false;
    bool mapShown_ = false;
};
