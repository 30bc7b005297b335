#pragma once

#include <QWidget>

#include <functional>

#include "lens/models/lens_model.h"

class PhysicsViews;
class QComboBox;
class QFormLayout;
class QLabel;
class QSlider;
class TMainForm;

/// "Lens Settings…": the lens model and its parameters (R, and for a binary q,
/// s and φ) as sliders with their values. A change applies at once to the
/// views' model; a change made elsewhere (the keys, the menu) moves the
/// sliders.
class LensSettingsWindow : public QWidget {
    Q_OBJECT

public:
    LensSettingsWindow(TMainForm& form, PhysicsViews& views);

    QComboBox* ModelBox;
    QSlider* RingRadius;  ///< R, logarithmic, 5 to 200 pixels
    QSlider* MassRatio;   ///< q, logarithmic, 1e-5 to 1
    QSlider* Separation;  ///< s, 0.2 to 5 ring radii
    QSlider* Angle;       ///< φ, 0 to 360 degrees

private:
    /// A slider over 0..steps and the label that shows its value, added to `form`
    /// as `name`.
    QSlider* AddSlider(QFormLayout* form, const QString& name, int steps, QLabel*& value);
    /// Runs `change` on a copy of the model and makes it the views' model.
    void Change(const std::function<void(lens::LensModel&)>& change);
    void ChooseKind(int index);
    /// Moves the controls to the views' model, quietly.
    void ShowModel();

    PhysicsViews& views_;
    QFormLayout* form_;
    QLabel* ringValue_;
    QLabel* ratioValue_;
    QLabel* separationValue_;
    QLabel* angleValue_;
};
