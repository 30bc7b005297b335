#pragma once

#include <QObject>

class LensSession;
class QAction;
class QMenu;
class TMainForm;

/// The program's own items of the picture's context menu: which way up the body is loaded,
/// what the program is and how to end it.
class ProgramActions : public QObject {
    Q_OBJECT

public:
    ProgramActions(LensSession& session, TMainForm& form);

    /// Adds this room's actions to `menu` (the context menu).
    void AddActionsTo(QMenu* menu);

    QAction* UprightBody;  ///< checked while the body's rows are flipped as it is loaded
    QAction* About;        ///< "About pointlens": the version and where the README is
    QAction* Quit;         ///< Ctrl+Q: closes the window, which ends the program

private:
    LensSession& session_;
    TMainForm& form_;
};
