/*
 * Shows the session's lens model as a list and four sliders and writes the user's changes back. A
 * moved slider goes through Change, and a chosen name through ChooseKind, to
 * LensSession::SetModel; the ModelChanged signal then brings ShowModel, which sets the controls
 * and labels from the model. ShowModel blocks the controls' signals while it does so, which keeps
 * this circle from running again. Sliders hold whole steps, and the paired functions at the top
 * convert between steps and values.
 */
#include "lens_settings_window.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>
#include <variant>

#include "error_box.h"
#include "lens_controls.h"
#include "lens_session.h"

namespace {

// Slider positions: fine enough that every step moves the lens by less than a
// pixel's worth.
constexpr int RadiusSteps = 1000;
// From the minimum of 1e-5 up to 1 are five decades, hence 500.
constexpr int RatioSteps = 500;  // 100 a decade
// One step is 0.01 when the range is 0.2 to 5.
constexpr int SeparationSteps = 480;
// One step a degree, so the slider's value is used as the angle without conversion.
constexpr int AngleSteps = 360;
constexpr double MinRatio = lens::MinMassRatio;
using lens::MaxSeparation;
using lens::MinSeparation;

// Logarithmic in R and q: each mass ratio and ring radius gets the same room
// per factor.
double RadiusAt(int step)
{
    // Step 0 gives 5, step 500 gives 31.6 and step 1000 gives 200. The cast to double is needed:
    // whole-number division would make the exponent 0 for all steps below the last.
    return MinRingRadius * std::pow(MaxRingRadius / MinRingRadius, double(step) / RadiusSteps);
}
// The inverse of RadiusAt, rounded to the nearest step: a radius of 50 gives 624. `r` has to be
// above 0 for the logarithm.
int RadiusStep(double r)
{
    return int(std::lround(std::log(r / MinRingRadius) / std::log(MaxRingRadius / MinRingRadius) *
                           RadiusSteps));
}
double RatioAt(int step)
{
    // Step 200 gives 1e-3, and each 100 steps multiply the ratio by ten.
    return MinRatio * std::pow(1 / MinRatio, double(step) / RatioSteps);
}
int RatioStep(double q)
{
    return int(std::lround(std::log(q / MinRatio) / std::log(1 / MinRatio) * RatioSteps));
}
double SeparationAt(int step)
{
    // Linear, unlike the two above: step 80 gives 0.2 + 4.8 · 80 / 480 = 1.
    return MinSeparation + (MaxSeparation - MinSeparation) * step / SeparationSteps;
}
int SeparationStep(double s)
{
    return int(
        std::lround((s - MinSeparation) / (MaxSeparation - MinSeparation) * SeparationSteps));
}

}  // namespace

LensSettingsWindow::LensSettingsWindow(LensSession& session, QWidget& window)
    : QWidget(&window, Qt::Window), session_(session)
{
    setWindowTitle(QStringLiteral("Lens Settings"));
    form_ = new QFormLayout(this);
    ModelBox = new QComboBox(this);
    // The named lenses, as the context menu names them; a binary of its own q and s is none.
    for (const NamedLens which : NamedLenses) {
        // The enumerator travels as the item's data, so ChooseKind and ShowModel do not depend on
        // the order of the list.
        ModelBox->addItem(NameOf(which), static_cast<int>(which));
    }
    // Seen while the current index is -1, which ShowModel sets when the model has no name.
    ModelBox->setPlaceholderText(QStringLiteral("Binary of its own q and s"));
    form_->addRow(QStringLiteral("Model"), ModelBox);
    RingRadius = AddSlider(form_, QStringLiteral("Ring radius R"), RadiusSteps, ringValue_);
    MassRatio = AddSlider(form_, QStringLiteral("Mass ratio q"), RatioSteps, ratioValue_);
    Separation =
        AddSlider(form_, QStringLiteral("Separation s"), SeparationSteps, separationValue_);
    Angle = AddSlider(form_, QStringLiteral("Angle φ"), AngleSteps, angleValue_);
    // Connected only after the list is filled: the first item added to an empty box becomes
    // current and emits this signal, which would replace the session's lens with that item.
    connect(ModelBox, &QComboBox::currentIndexChanged, this, &LensSettingsWindow::ChooseKind);
    connect(RingRadius, &QSlider::valueChanged, this, [this](int step) {
        Change([step](lens::LensModel& m) { m = lens::WithRingRadius(m, RadiusAt(step)); });
    });
    connect(MassRatio, &QSlider::valueChanged, this, [this](int step) {
        Change([step](lens::LensModel& m) {
            // At the last step, rounding in pow could give a hair over 1; the cap holds q to its
            // upper bound. std::get throws unless the model is a binary, which Change has made
            // sure of.
            std::get<lens::BinaryLens>(m).MassRatio = std::min(1.0, RatioAt(step));
        });
    });
    connect(Separation, &QSlider::valueChanged, this, [this](int step) {
        Change([step](lens::LensModel& m) {
            std::get<lens::BinaryLens>(m).Separation = SeparationAt(step);
        });
    });
    connect(Angle, &QSlider::valueChanged, this, [this](int step) {
        Change([step](lens::LensModel& m) { std::get<lens::BinaryLens>(m).AngleDegrees = step; });
    });
    connect(&session_, &LensSession::ModelChanged, this, &LensSettingsWindow::ShowModel);
    // The first fill, as no ModelChanged has reached this window yet.
    ShowModel();
}

// Puts the slider and its label side by side in one row. The label is handed back through `value`,
// and Qt's parent chain owns all of the widgets.
QSlider* LensSettingsWindow::AddSlider(QFormLayout* form, const QString& name, int steps,
                                       QLabel*& value)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* slider = new QSlider(Qt::Horizontal, row);
    slider->setRange(0, steps);
    slider->setMinimumWidth(240);
    value = new QLabel(row);
    // Reserves room for the widest text expected, so the slider does not change its length as the
    // digits change.
    value->setMinimumWidth(
        QFontMetrics(value->font()).horizontalAdvance(QStringLiteral("0.00000")));
    layout->addWidget(slider);
    layout->addWidget(value);
    form->addRow(name, row);
    return slider;
}

void LensSettingsWindow::Change(const std::function<void(lens::LensModel&)>& change)
{
    RunGuarded([&] {
        lens::LensModel model = session_.Model();
        // sender() is the slider whose signal is being handled. The ring radius suits every model,
        // but the other three edit a binary and would make std::get throw, so they stop here. This
        // works only when called from a slot of this object.
        if (!std::holds_alternative<lens::BinaryLens>(model) && sender() != RingRadius) {
            return;
        }
        change(model);
        // The edited copy is set as a whole; if `change` throws, the session's model is untouched.
        session_.SetModel(model);
    });
}

void LensSettingsWindow::ChooseKind(int index)
{
    RunGuarded([&] {
        // Index -1 means that no name is selected, so there is no item data to read.
        if (index < 0) {
            return;
        }
        const auto named = static_cast<NamedLens>(ModelBox->itemData(index).toInt());
        session_.SetModel(NamedModel(named, session_.Model()));
    });
}

void LensSettingsWindow::ShowModel()
{
    const lens::LensModel& model = session_.Model();
    // Without the blockers, setValue would call Change and round the model to the slider's grid: a
    // radius of 70.71 sits at step 718, which reads back as 70.67. They unblock on leaving the
    // function, the early return included.
    const QSignalBlocker quietBox(ModelBox);
    const QSignalBlocker quietRadius(RingRadius);
    const QSignalBlocker quietRatio(MassRatio);
    const QSignalBlocker quietSeparation(Separation);
    const QSignalBlocker quietAngle(Angle);
    const double r = lens::RingRadiusOf(model);
    const std::optional<NamedLens> named = NamedLensOf(model);
    ModelBox->setCurrentIndex(named ? ModelBox->findData(static_cast<int>(*named)) : -1);
    RingRadius->setValue(RadiusStep(r));
    // The text comes from the model, not from the slider, so it shows the exact radius where the
    // slider shows the nearest step.
    ringValue_->setText(QString::number(r, 'f', 2));
    const auto* binary = std::get_if<lens::BinaryLens>(&model);
    for (QSlider* slider : {MassRatio, Separation, Angle}) {
        slider->setEnabled(binary != nullptr);
    }
    if (binary == nullptr) {
        for (QLabel* label : {ratioValue_, separationValue_, angleValue_}) {
            label->setText(QStringLiteral("–"));
        }
        // The disabled sliders keep their last positions, since this model has no values for them.
        return;
    }
    MassRatio->setValue(RatioStep(binary->MassRatio));
    Separation->setValue(SeparationStep(binary->Separation));
    // Rounded first and then wrapped, so both 359.6 and 360 put the slider at 0.
    Angle->setValue(int(std::lround(binary->AngleDegrees)) % 360);
    // Three significant digits suit a range of five decades: 0.333 stays as it is, and the
    // smallest ratio reads 1e-05 where two fixed decimals would show 0.00.
    ratioValue_->setText(QString::number(binary->MassRatio, 'g', 3));
    separationValue_->setText(QString::number(binary->Separation, 'f', 2));
    angleValue_->setText(QStringLiteral("%1°").arg(binary->AngleDegrees, 0, 'f', 0));
}
