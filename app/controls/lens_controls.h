#pragma once

#include <QObject>
#include <QString>

#include <optional>

#include "lens/models/lens_model.h"
#include "lens/models/lens_ranges.h"

class FrameHost;
class LensSession;
class QAction;
class QActionGroup;
class QMenu;

/// The lens models offered by name, the binary's presets among them.
enum class NamedLens { PointMass, Planet, BinaryStar, IsothermalSphere };

/// Every named lens, in the order the context menu and the settings window list them.
inline constexpr NamedLens NamedLenses[] = {NamedLens::PointMass, NamedLens::Planet,
                                            NamedLens::BinaryStar, NamedLens::IsothermalSphere};

/// The name of `which`, the same wherever a lens is chosen: "Point Mass", "Planet", "Binary Star",
/// "Isothermal Sphere".
QString NameOf(NamedLens which);

/// `which` with the ring radius and axis angle of `current`.
lens::LensModel NamedModel(NamedLens which, const lens::LensModel& current);

/// The named lens `model` is, whatever its ring radius and angle; empty for a binary of other
/// parameters.
std::optional<NamedLens> NamedLensOf(const lens::LensModel& model);

/// The ring radius one step from `radius`: the mass doubled (`up`) or halved, R
/// times or divided by √2 on the ladder 50·2^(k/2), kept within
/// MinRingRadius..MaxRingRadius.
double SteppedRingRadius(double radius, bool up);
using lens::MaxRingRadius;
using lens::MinRingRadius;

/// The controls that choose the lens: the "Lens Model" menu, the "Lens
/// Settings…" window, the critical curves and caustics, and the keys "[" and
/// "]" that change the mass.
class LensControls : public QObject {
    Q_OBJECT

public:
    /// Controls of the lens of `session`, whose frames `host` shows.
    LensControls(LensSession& session, FrameHost& host);

    /// Adds this room's actions to `menu` (the context menu).
    void AddActionsTo(QMenu* menu);

    QMenu* ModelMenu;      ///< "Lens Model": the named models, as a radio group
    QAction* Settings;     ///< "Lens Settings…" (Ctrl+K)
    QAction* Curves;       ///< "Critical Curves and Caustics" (C), checked while shown
    QAction* LighterLens;  ///< "[": half the mass
    QAction* HeavierLens;  ///< "]": twice the mass

signals:
    /// "Lens Settings…" was chosen: the window shows its settings window.
    void SettingsWanted();

private:
    void CreateModelMenu();
    void ShowModelChecks();
    void StepMass(bool up);

    LensSession& session_;
    FrameHost& host_;
    QActionGroup* models_;
};
