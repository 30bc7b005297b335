#include "window_action.h"

#include <QAction>
#include <QWidget>

#include <utility>

#include "error_box.h"

QAction* NewWindowAction(QWidget& window, QObject* owner, const QString& text,
                         const QList<QKeySequence>& keys)
{
    auto* action = new QAction(text, owner);
    action->setShortcuts(keys);
    // Wherever the user is in the program: the keys work from the light-curve window and any
    // other tool window too. One action is one shortcut, so a key is delivered once.
    action->setShortcutContext(Qt::ApplicationShortcut);
    action->setShortcutVisibleInContextMenu(true);
    window.addAction(action);
    return action;
}

void OnChosen(QAction* action, std::function<void()> handler)
{
    QObject::connect(action, &QAction::triggered, action,
                     [handler = std::move(handler)] { RunGuarded(handler); });
}
