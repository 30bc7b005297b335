#include "lens_controls.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <variant>

#include "error_box.h"
#include "lens_settings_window.h"
#include "main_unit.h"
#include "physics_views.h"
#include "window_action.h"

namespace {

struct NamedEntry {
    NamedLens which;
    const char* text;
};
constexpr NamedEntry NamedEntries[] = {
    {NamedLens::PointMass, "Point Mass"},
    {NamedLens::Planet, "Planet"},
    {NamedLens::BinaryStar, "Binary Star"},
    {NamedLens::IsothermalSphere, "Isothermal Sphere"},
};

double AngleOf(const lens::LensModel& model)
{
    const auto* binary = std::get_if<lens::BinaryLens>(&model);
    return binary == nullptr ? 0 : binary->AngleDegrees;
}

}  // namespace

lens::LensModel NamedModel(NamedLens which, const lens::LensModel& current)
{
    const double r = lens::RingRadiusOf(current);
    switch (which) {
    case NamedLens::Planet:
        return lens::PlanetLens(r, AngleOf(current));
    case NamedLens::BinaryStar:
        return lens::BinaryStarLens(r, AngleOf(current));
    case NamedLens::IsothermalSphere:
        return lens::IsothermalSphere{r};
    case NamedLens::PointMass:
        break;
    }
    return lens::PointMass{r};
}

double SteppedRingRadius(double radius, bool up)
{
    // The next rung above or below: a radius chosen off the ladder rejoins it.
    // The slack keeps a rung computed a rounding off from counting as a rung of
    // its own.
    const double rung = 2 * std::log2(radius / lens::RingRadiusPixels);
    const double step = up ? std::floor(rung + 1e-9) + 1 : std::ceil(rung - 1e-9) - 1;
    const double next = lens::RingRadiusPixels * std::exp2(step / 2);
    const double kept = std::clamp(next, MinRingRadius, MaxRingRadius);
    // Already at a bound: it stays.
    return up ? std::max(kept, radius) : std::min(kept, radius);
}

LensControls::LensControls(TMainForm& form, PhysicsViews& views)
    : QObject(&form), form_(form), views_(views)
{
    CreateModelMenu();
    Settings = NewWindowAction(form_, this, QStringLiteral("Lens Settings…"),
                               {QKeySequence(Qt::CTRL | Qt::Key_K)});
    OnChosen(Settings, [this] { ShowSettings(); });
    Curves = NewWindowAction(form_, this, QStringLiteral("Critical Curves and Caustics"),
                             {QKeySequence(Qt::SHIFT | Qt::Key_C)});
    Curves->setCheckable(true);
    connect(Curves, &QAction::triggered, this,
            [this](bool checked) { RunGuarded([&] { views_.SetCurvesShown(checked); }); });
    connect(&views_, &PhysicsViews::CurvesShownChanged, Curves, &QAction::setChecked);
    LighterLens = NewWindowAction(form_, this, QStringLiteral("Lighter Lens"),
                                  {QKeySequence(Qt::Key_BracketLeft)});
    OnChosen(LighterLens, [this] { StepMass(false); });
    HeavierLens = NewWindowAction(form_, this, QStringLiteral("Heavier Lens"),
                                  {QKeySequence(Qt::Key_BracketRight)});
    OnChosen(HeavierLens, [this] { StepMass(true); });
    connect(&views_, &PhysicsViews::ModelChanged, this, [this] { ShowModelChecks(); });
}

void LensControls::AddActionsTo(QMenu* menu)
{
    menu->addMenu(ModelMenu);
    menu->addAction(Settings);
    menu->addAction(Curves);
}

void LensControls::CreateModelMenu()
{
    ModelMenu = new QMenu(QStringLiteral("Lens Model"), &form_);
    models_ = new QActionGroup(this);
    // Optional: a binary of other parameters is none of the named ones.
    models_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const NamedEntry& entry : NamedEntries) {
        QAction* choice = ModelMenu->addAction(QString::fromUtf8(entry.text));
        choice->setCheckable(true);
        choice->setData(static_cast<int>(entry.which));
        models_->addAction(choice);
        const NamedLens which = entry.which;
        const QString told = QStringLiteral("Lens: %1").arg(choice->text());
        OnChosen(choice, [this, which, told] {
            views_.SetModel(NamedModel(which, views_.Model()));
            form_.Tell(told);
        });
    }
    ShowModelChecks();
}

void LensControls::ShowModelChecks()
{
    const lens::LensModel& model = views_.Model();
    for (QAction* choice : models_->actions()) {
        const auto which = static_cast<NamedLens>(choice->data().toInt());
        choice->setChecked(NamedModel(which, model) == model);
    }
}

void LensControls::StepMass(bool up)
{
    const lens::LensModel& model = views_.Model();
    const double ringRadius = SteppedRingRadius(lens::RingRadiusOf(model), up);
    views_.SetModel(lens::WithRingRadius(model, ringRadius));
    form_.Tell(QStringLiteral("Ring radius %1 pixels").arg(ringRadius, 0, 'f', 2));
}

void LensControls::ShowSettings()
{
    if (settings_ == nullptr) {
        settings_ = new LensSettingsWindow(form_, views_);
    }
    settings_->show();
    settings_->raise();
    settings_->activateWindow();
}
