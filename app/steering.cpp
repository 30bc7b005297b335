#include "steering.h"

#include "main_unit.h"

Steering::Steering(TMainForm& form) : QObject(&form), form_(form) {}

void Steering::AddActionsTo(QMenu* /*menu*/) {}
