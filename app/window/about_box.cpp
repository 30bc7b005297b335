/*
 * Builds the about box around whichever README can be found. AboutText asks ReadmeToRead for a
 * path, and if that is empty it names the place from InstalledReadme instead. The files are looked
 * for each time the text is built.
 */
#include "about_box.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include "command_line.h"

QString AboutTitle()
{
    return QStringLiteral("About %1").arg(QLatin1String(CommandName));
}

QString InstalledReadme()
{
    // The program lies in <prefix>/bin and the README in <prefix>/<docdir>.
    const QString prefix = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    // cleanPath works on the text alone, turning "/opt/app/bin/.." into "/opt/app", so the path
    // can be named even where no file exists.
    return QDir::cleanPath(prefix + QStringLiteral("/" POINTLENS_DOC_DIR "/README.md"));
}

QString ReadmeToRead()
{
    const QString installed = InstalledReadme();
    if (QFileInfo::exists(installed)) {
        return installed;
    }
    // Not installed: a program run from its build tree has the source tree's README.
    const QString source = QStringLiteral(POINTLENS_SOURCE_README);
    return QFileInfo::exists(source) ? source : QString();
}

QString AboutText()
{
    const QString readme = ReadmeToRead();
    const QString where =
        readme.isEmpty()
            ? QStringLiteral("README.md, which an installation puts at %1; it is not there.")
                  .arg(InstalledReadme().toHtmlEscaped())
            : readme.toHtmlEscaped();
    // Both values go into one arg call, which fills the places in a single pass; a "%2" inside the
    // first value would be replaced if the calls were chained.
    return QStringLiteral(
               "<p><b>%1</b></p>"
               "<p>A picture of a body sweeps behind a point-mass lens at the centre of the "
               "window. Every bright pixel of the body is drawn where the lens equation puts "
               "its two images, so that the body's images stretch into arcs around the ring "
               "as it passes behind the lens. Right-click the picture for the controls beyond "
               "the menus.</p>"
               "<p>How to use it, and a lesson with it: %2</p>")
        .arg(VersionText().toHtmlEscaped(), where);
}

void ShowAboutBox(QWidget* parent)
{
    QMessageBox::about(parent, AboutTitle(), AboutText());
}
