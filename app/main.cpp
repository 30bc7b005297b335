#include <QApplication>

#include <vector>

#include "main_unit.h"

namespace {

constexpr const char* ProgramName = "pointlens";

}  // namespace

int main(int argc, char* argv[])
{
    // The title bar stays empty until the first Go, but Qt's X11 windows show the application
    // name in place of an empty title, a name it takes from argv[0]. So Qt is given an empty
    // program name. The program reads no command line, and the error box takes its caption from
    // the program file itself.
    std::vector<char*> qtArgv(argv, argv + argc + 1);
    char emptyName[] = "";
    if (argc > 0) {
        qtArgv[0] = emptyName;
    }
    // The X11 window class takes its instance name from here when argv[0] has none.
    if (!qEnvironmentVariableIsSet("RESOURCE_NAME")) {
        qputenv("RESOURCE_NAME", ProgramName);
    }
    QApplication application(argc, qtArgv.data());
    // Whatever the system has queued for the program before any window exists.
    QCoreApplication::processEvents();

    // The window class (which desktops use to match the window to its launcher) is taken from
    // the application name when the first window is made, so the name is there only for that.
    QCoreApplication::setApplicationName(QString::fromLatin1(ProgramName));
    new TMainForm;  // stores itself in MainForm
    MainForm->winId();
    QCoreApplication::setApplicationName(QString());
    MainForm->setWindowTitle(QString());  // no name in the title bar either

    MainForm->show();
    const int status = QApplication::exec();
    delete MainForm;
    return status;
}
