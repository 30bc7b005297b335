#pragma once

#include <QStringList>

/// Gives each caption of one menu level an access letter ("&") that none of its siblings uses,
/// preferring the caption's first letter, then the first letter of a later word, then any other
/// letter of it. A caption with no free letter gets none. Captions keep their order.
QStringList WithAccessKeys(const QStringList& captions);
