/*
 * Writes the picture's canvas to a PNG file, either at a given path or at one asked for in a
 * dialog, and reports a failed write in the error box.
 */
#include "frame_saver.h"

#include <QAction>
#include <QDir>

#include "error_box.h"
#include "file_dialogs.h"
#include "surface_image.h"
#include "surface_view.h"
#include "window_action.h"

FrameSaver::FrameSaver(QWidget& window, SurfaceView& image)
    : QObject(&window), window_(window), image_(image)
{
    SaveFrameAs = NewWindowAction(window_, this, QStringLiteral("Save Frame As\u2026"),
                                  {QKeySequence(Qt::CTRL | Qt::Key_S)});
    OnChosen(SaveFrameAs, [this] { AskAndSaveFrame(); });
}

bool FrameSaver::SaveFrame(const QString& fileName)
{
    // WritePng gives back nothing on success and the reason on failure.
    const auto failure = WritePng(ImageOfSurface(image_.Canvas()), fileName);
    if (!failure) {
        return true;
    }
    // Both texts go into one arg call, so a "%2" within the file name is not replaced.
    ShowErrorBox(QStringLiteral("Cannot save the frame to %1: %2")
                     .arg(QDir::toNativeSeparators(fileName), *failure));
    return false;
}

void FrameSaver::AskAndSaveFrame()
{
    const QString fileName = AskFileToSave(
        &window_, QStringLiteral("Save Frame As"),
        QDir::current().filePath(QStringLiteral("pointlens-frame.png")),
        QStringLiteral("PNG pictures (*.png)"));
    // An empty name means the dialog was cancelled.
    if (!fileName.isEmpty()) {
        SaveFrame(fileName);
    }
}
