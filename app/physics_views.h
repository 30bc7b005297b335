#pragma once

#include <QObject>

class QMenu;
class TMainForm;

/// The views beyond the designed picture: the ray-traced images, the light curve and saving
/// the frame. Reached by keys and the picture's context menu.
class PhysicsViews : public QObject {
    Q_OBJECT

public:
    explicit PhysicsViews(TMainForm& form);

    /// Adds this room's actions to `menu` (the context menu).
    void AddActionsTo(QMenu* menu);

private:
    TMainForm& form_;
};
