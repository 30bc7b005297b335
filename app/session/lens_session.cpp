/*
 * Holds the shared lens model and view switches, emitting a signal only when a setter really
 * changes a value. Curves are computed on demand and cached until the model changes.
 */
#include "lens_session.h"

LensSession::LensSession(const lens::RunState& run, QObject* parent) : QObject(parent), run_(run)
{
}

void LensSession::SetModel(const lens::LensModel& model)
{
    if (model == model_) {
        return;
    }
    model_ = model;
    // Cleared before the signal, so a slot that calls ShownCurves gets the new model's curves.
    curves_.reset();
    emit ModelChanged();
}

const lens::LensCurves* LensSession::ShownCurves()
{
    if (!curvesShown_) {
        return nullptr;
    }
    if (!curves_) {
        curves_ = lens::CurvesOf(model_);
    }
    // Points into the cache, so it must not be kept across a model change.
    return &*curves_;
}

namespace {

/// Sets `flag` to `on`; true when that changed it.
bool Switch(bool& flag, bool on)
{
    if (flag == on) {
        return false;
    }
    flag = on;
    return true;
}

}  // namespace

void LensSession::SetCurvesShown(bool on)
{
    if (Switch(curvesShown_, on)) {
        emit CurvesShownChanged(on);
    }
}

void LensSession::SetRayTraced(bool on)
{
    if (Switch(rayTraced_, on)) {
        emit RayTracedChanged(on);
    }
}

void LensSession::SetUpright(bool on)
{
    if (Switch(upright_, on)) {
        emit UprightChanged(on);
    }
}

void LensSession::SetMapShown(bool on)
{
    if (Switch(mapShown_, on)) {
        emit MapShownChanged(on);
    }
}
