/*
 * Gives the form three actions and puts them in a menu. The first writes a flag of the session and
 * tells the user the result; the others open the about box and close the form. Each handler runs
 * under the error guard.
 */
#include "program_actions.h"

#include <QAction>
#include <QMenu>

#include "about_box.h"
#include "error_box.h"
#include "lens_session.h"
#include "main_unit.h"
#include "window_action.h"

ProgramActions::ProgramActions(LensSession& session, TMainForm& form)
    : QObject(&form), session_(session), form_(form)
{
    UprightBody = NewWindowAction(form_, this, QStringLiteral("Upright Body"), {});
    UprightBody->setCheckable(true);
    UprightBody->setChecked(session_.Upright());
    connect(UprightBody, &QAction::triggered, this, [this](bool checked) {
        RunGuarded([&] {
            session_.SetUpright(checked);
            form_.Tell(checked ? QStringLiteral("Body upright")
                               : QStringLiteral("Body upside down, as designed"));
        });
    });

    About = NewWindowAction(form_, this, AboutTitle(), {});
    OnChosen(About, [this] { ShowAboutBox(&form_); });
    Quit = NewWindowAction(form_, this, QStringLiteral("Quit"),
                           {QKeySequence(Qt::CTRL | Qt::Key_Q)});
    // Closing the form sends it a close event, so whatever it does on closing still happens.
    OnChosen(Quit, [this] { form_.close(); });
}

void ProgramActions::AddActionsTo(QMenu* menu)
{
    menu->addAction(UprightBody);
    menu->addSeparator();
    menu->addAction(About);
    menu->addAction(Quit);
}
