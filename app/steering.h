#pragma once

#include <QObject>

class QMenu;
class TMainForm;

/// The controls that steer a run beyond the designed menus: pause, step, speed, dragging the
/// body and opening pictures. Reached by keys and the picture's context menu.
class Steering : public QObject {
    Q_OBJECT

public:
    explicit Steering(TMainForm& form);

    /// Adds this room's actions to `menu` (the context menu).
    void AddActionsTo(QMenu* menu);

private:
    TMainForm& form_;
};
