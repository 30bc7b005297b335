#pragma once

#include <QWidget>

#include <functional>

#include "lens/models/lens_model.h"

class LensSession;
class QComboBox;
class QFormLayout;
class QLabel;
class QSlider;

/// "Lens Settings…": the lens model and its parameters (R, and for a binary q,
/// s and φ) as sliders with their values. A change applies at once to the
/// session's model; a change made elsewhere (the keys, the menu) moves the
/// sliders.
class LensSettingsWindow : public QWidget {
    Q_OBJECT

public:
    /// The settings of `session`'s lens, in a window of its own over `window`.
    LensSettingsWindow(LensSession& session, QWidget& window);

    QComboBox* ModelBox;
    QSlider* RingRadius;  ///< R, logarithmic, 5 to 200 pixels
    QSlider* MassRatio;   ///< q, logarithmic, 1e-5 to 1
    QSlider* Separation;  ///< s, 0.2 to 5 ring radii
    QSlider* Angle;       ///< φ, 0 to 360 degrees

private:
    /// A slider over 0..steps and the label that shows its value, added to `form`
    /// as `name`.
    QSlider* AddSlider(QFormLayout* form, const QString& name, int steps, QLabel*& value);
    /// Runs `change` on a copy of the model and makes it the session's model.
    void Change(const std::function<void(lens::LensModel&)>& change);
    void ChooseKind(int index);
    /// Moves the controls to the session's model, quietly.
    void ShowModel();

    LensSession& session_;
    QFormLayout* form_;
    QLabel* ringValue_;
    QLabel* ratioValue_;
    QLabel* separationValue_;
    QLabel* angleValue_;
};
