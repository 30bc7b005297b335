/*
 * Lets the user choose and change the session's lens from a menu and from keys. Each action builds
 * a new LensModel from the current one and gives it to LensSession::SetModel; the session's
 * ModelChanged signal then comes back to ShowModelChecks, which sets the menu's marks. The marks
 * are thus derived from the model and not from the click, and stay right when the model is changed
 * elsewhere. The free functions hold the rules for named lenses and for the ladder of ring radii.
 */
#include "lens_controls.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <variant>

#include "error_box.h"
#include "frame_host.h"
#include "lens_session.h"
#include "window_action.h"

namespace {

// Only a binary has an axis. For other models this gives 0, so a binary turned to 30 degrees,
// changed to a point mass and back, starts again at 0.
double AngleOf(const lens::LensModel& model)
{
    const auto* binary = std::get_if<lens::BinaryLens>(&model);
    return binary == nullptr ? 0 : binary->AngleDegrees;
}

}  // namespace

QString NameOf(NamedLens which)
{
    switch (which) {
    case NamedLens::Planet:
        return QStringLiteral("Planet");
    case NamedLens::BinaryStar:
        return QStringLiteral("Binary Star");
    case NamedLens::IsothermalSphere:
        return QStringLiteral("Isothermal Sphere");
    case NamedLens::PointMass:
        // Leaves the switch for the return below, which gives the function a result on every path
        // while the switch, having no default, still lets a compiler point out a missing
        // enumerator.
        break;
    }
    return QStringLiteral("Point Mass");
}

std::optional<NamedLens> NamedLensOf(const lens::LensModel& model)
{
    for (const NamedLens which : NamedLenses) {
        // Builds each named lens with the model's own ring radius and angle and compares. Those
        // two can then never cause a mismatch, and the kind, with a binary's remaining parameters,
        // decides.
        if (NamedModel(which, model) == model) {
            return which;
        }
    }
    return std::nullopt;
}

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
    // With the base of 50, a radius of 60 lies at rung 0.53: up gives rung 1, or 70.71, and down
    // gives rung 0, or 50. Without the slack, a rung stored as 0.9999999999 would step up to 1,
    // the place it already has, and the key would seem dead.
    const double step = up ? std::floor(rung + 1e-9) + 1 : std::ceil(rung - 1e-9) - 1;
    const double next = lens::RingRadiusPixels * std::exp2(step / 2);
    // The clamp alone could move a radius against the key: 300, above a maximum of 200, would
    // shrink to 200 on a step up. Comparing with `radius` afterwards prevents that.
    const double kept = std::clamp(next, MinRingRadius, MaxRingRadius);
    // Already at a bound: it stays.
    return up ? std::max(kept, radius) : std::min(kept, radius);
}

// The host's window becomes the parent and so deletes this object. `session` and `host` are kept
// as references and have to outlive it.
LensControls::LensControls(LensSession& session, FrameHost& host)
    : QObject(&host.Window()), session_(session), host_(host)
{
    CreateModelMenu();
    Settings = NewWindowAction(host_.Window(), this, QStringLiteral("Lens Settings…"),
                               {QKeySequence(Qt::CTRL | Qt::Key_K)});
    OnChosen(Settings, [this] { emit SettingsWanted(); });
    Curves = NewWindowAction(host_.Window(), this, QStringLiteral("Critical Curves and Caustics"),
                             {QKeySequence(Qt::SHIFT | Qt::Key_C)});
    Curves->setCheckable(true);
    // Listens to triggered, which setChecked does not emit. The connection below can therefore set
    // the mark from the session without calling SetCurvesShown again.
    connect(Curves, &QAction::triggered, this,
            [this](bool checked) { RunGuarded([&] { session_.SetCurvesShown(checked); }); });
    connect(&session_, &LensSession::CurvesShownChanged, Curves, &QAction::setChecked);
    LighterLens = NewWindowAction(host_.Window(), this, QStringLiteral("Lighter Lens"),
                                  {QKeySequence(Qt::Key_BracketLeft)});
    OnChosen(LighterLens, [this] { StepMass(false); });
    HeavierLens = NewWindowAction(host_.Window(), this, QStringLiteral("Heavier Lens"),
                                  {QKeySequence(Qt::Key_BracketRight)});
    OnChosen(HeavierLens, [this] { StepMass(true); });
    connect(&session_, &LensSession::ModelChanged, this, [this] { ShowModelChecks(); });
}

void LensControls::AddActionsTo(QMenu* menu)
{
    // The two mass actions are not added to this menu.
    menu->addMenu(ModelMenu);
    menu->addAction(Settings);
    menu->addAction(Curves);
}

void LensControls::CreateModelMenu()
{
    ModelMenu = new QMenu(QStringLiteral("Lens Model"), &host_.Window());
    models_ = new QActionGroup(this);
    // Optional: a binary of other parameters is none of the named ones.
    models_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const NamedLens which : NamedLenses) {
        QAction* choice = ModelMenu->addAction(NameOf(which));
        choice->setCheckable(true);
        // Carries the enumerator with the action, for ShowModelChecks to read back.
        choice->setData(static_cast<int>(which));
        models_->addAction(choice);
        const QString told = QStringLiteral("Lens: %1").arg(choice->text());
        // Captures by value, since the loop's variables are gone when the action is chosen. The
        // model is read only at that moment, so the lens keeps the ring radius it has then.
        OnChosen(choice, [this, which, told] {
            session_.SetModel(NamedModel(which, session_.Model()));
            host_.Tell(told);
        });
    }
    ShowModelChecks();
}

void LensControls::ShowModelChecks()
{
    const std::optional<NamedLens> named = NamedLensOf(session_.Model());
    for (QAction* choice : models_->actions()) {
        const auto which = static_cast<NamedLens>(choice->data().toInt());
        // An empty optional equals no enumerator, so a binary with parameters of its own clears
        // every mark.
        choice->setChecked(named == which);
    }
}

void LensControls::StepMass(bool up)
{
    const lens::LensModel& model = session_.Model();
    const double ringRadius = SteppedRingRadius(lens::RingRadiusOf(model), up);
    // Replaces the ring radius alone; the kind of lens and a binary's other parameters stay. From
    // 50, a step up tells "Ring radius 70.71 pixels".
    session_.SetModel(lens::WithRingRadius(model, ringRadius));
    host_.Tell(QStringLiteral("Ring radius %1 pixels").arg(ringRadius, 0, 'f', 2));
}
