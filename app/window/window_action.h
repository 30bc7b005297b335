#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>

class QAction;
class QObject;
class QWidget;

/// A new action of `owner` named `text`, added to `window`; its keys work wherever the focus is
/// in any window of the program not blocked by a modal box. Menus show the keys beside the text.
QAction* NewWindowAction(QWidget& window, QObject* owner, const QString& text,
                         const QList<QKeySequence>& keys);

/// Runs `handler` each time `action` is chosen, under the error guard: an exception escaping it
/// becomes the error box.
void OnChosen(QAction* action, std::function<void()> handler);
