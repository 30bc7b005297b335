#include "physics_views.h"

#include "main_unit.h"

PhysicsViews::PhysicsViews(TMainForm& form) : QObject(&form), form_(form) {}

void PhysicsViews::AddActionsTo(QMenu* /*menu*/) {}
