#pragma once

#include <QObject>
#include <QString>

class QAction;
class SurfaceView;
class QWidget;

/// Save Frame As: writes the picture as shown to a PNG file. Reached by Ctrl+S and the
/// picture's context menu.
class FrameSaver : public QObject {
    Q_OBJECT

public:
    /// Saves what `image` shows; the action's key works anywhere in `window`.
    FrameSaver(QWidget& window, SurfaceView& image);

    QAction* SaveFrameAs;  ///< "Save Frame As…" (Ctrl+S)

    /// Writes the picture as shown (the whole drawing surface) to `fileName` as a PNG. A failure
    /// shows the error box; returns whether the file was written.
    bool SaveFrame(const QString& fileName);
    /// Asks for a file name, then saves the frame there.
    void AskAndSaveFrame();

private:
    QWidget& window_;
    SurfaceView& image_;
};
