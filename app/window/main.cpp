#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

#include "command_line.h"
#include "error_box.h"
#include "event_replay.h"
#include "headless.h"
#include "lens_session.h"
#include "main_unit.h"
#include "picture_loader.h"

namespace {

constexpr const char* ProgramName = CommandName;

/// The arguments as Qt would read them, with the program named pointlens whatever argv[0] is.
QStringList Arguments(int argc, char* argv[])
{
    QStringList arguments{QString::fromLatin1(ProgramName)};
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return arguments;
}

void Print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

/// --light-curve, --export-frames, --caustics and --magnification-map: no window, so no display
/// either, except the offscreen one a map's legend is drawn on.
int RunWithoutWindow(int argc, char* argv[], const CommandLineOptions& options)
{
    // The application object finds Qt's image plugins for pictures other than BMP. A map's
    // picture labels its legend, and text needs a GUI application: one without a display.
    const bool labels = options.command == CommandKind::MagnificationMap || options.showMap;
    if (labels) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The display-less platform's notes while it starts (no runtime folder, ...) are not the
    // program's to report.
    const QtMessageHandler previous = qInstallMessageHandler(
        labels ? QtMessageHandler{[](QtMsgType, const QMessageLogContext&, const QString&) {}}
               : nullptr);
    const std::unique_ptr<QCoreApplication> application =
        labels ? std::make_unique<QGuiApplication>(argc, argv)
               : std::make_unique<QCoreApplication>(argc, argv);
    qInstallMessageHandler(previous);
    const HeadlessOutcome outcome = RunHeadless(options);
    for (const QString& warning : outcome.warnings) {
        Print(stderr, QStringLiteral("%1: %2\n").arg(QLatin1String(ProgramName), warning));
    }
    if (!outcome.message.isEmpty()) {
        Print(stderr, QStringLiteral("%1: %2\n").arg(QLatin1String(ProgramName), outcome.message));
    }
    return outcome.status;
}

}  // namespace

int main(int argc, char* argv[])
{
    // The command line is read before anything opens the window system, so that help, the
    // version and mistakes in it need no display.
    const ParsedCommandLine commandLine = ParseCommandLine(Arguments(argc, argv));
    if (commandLine.exitStatus) {
        Print(*commandLine.exitStatus == 0 ? stdout : stderr, commandLine.text);
        return *commandLine.exitStatus;
    }
    const CommandLineOptions& options = commandLine.options;
    QuietImageReaders();
    if (options.command != CommandKind::Window) {
        return RunWithoutWindow(argc, argv, options);
    }

    // The title bar stays empty until the first Go, but Qt's X11 windows show the application
    // name in place of an empty title, a name it takes from argv[0]. So Qt is given an empty
    // program name; the command line has been read above under the name pointlens, and the
    // error box takes its caption from the program file itself. Qt still reads its own options
    // (-platform, -style, ...) from the rest.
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
    // A picture that fails to load shows the error box here, as at start-up, and the window
    // opens as after any failed start-up load.
    new TMainForm(StartupPictures{options.lensFile, options.bodyFile, options.upright});
    // The constructor has set MainForm.
    MainForm->winId();
    QCoreApplication::setApplicationName(QString());
    MainForm->setWindowTitle(QString());  // no name in the title bar either
    if (options.rayTraced) {
        MainForm->Session().SetRayTraced(true);
    }
    if (options.scroll) {
        MainForm->SetStartScroll(*options.scroll);
    }
    MainForm->Session().SetModel(options.model);
    if (options.framesPerSecond > 0) {
        MainForm->Pace().SetFramesPerSecond(options.framesPerSecond);
    }

    MainForm->show();
    if (options.sweepEvent) {
        // Replayed from the event loop, as the menu's choice would be, once the window is up.
        const EventReplayGeometry geometry = *options.sweepEvent;
        QTimer::singleShot(0, MainForm, [geometry] {
            RunGuarded([&] { MainForm->Replay().Play(geometry, {}); });
        });
    } else if (options.go) {
        // Chosen from the event loop, as a click on Go would be, once the window is up.
        QTimer::singleShot(0, MainForm, &TMainForm::ChooseGo);
    }
    const int status = QApplication::exec();
    delete MainForm;
    return status;
}
