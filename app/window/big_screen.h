#pragma once

#include <QObject>

class QAction;
class QMainWindow;
class QMenu;
class SurfaceView;

/// Full screen and whole-factor zoom of the picture, for a projector or a large screen: F11,
/// Escape, Ctrl+Plus, Ctrl+Minus and Ctrl+0, and the View menu on the picture. Only what the screen
/// shows is scaled; the surface and every computation keep their size.
///
/// In a window the window's size decides the zoom (the largest whole one that fits), so the zoom
/// keys resize the window to fit the picture. Full screen, or maximised, the window cannot change:
/// there the picture takes the largest zoom that fits, and the keys choose a smaller one.
class BigScreen : public QObject {
    Q_OBJECT

public:
    /// Scales `picture`, the image control of `window`; the keys work anywhere in the window.
    BigScreen(QMainWindow& window, SurfaceView& picture);

    /// Adds this room's menu to `menu` (the context menu).
    void AddActionsTo(QMenu* menu);

    QMenu* ViewMenu;           ///< "View": the actions below
    QAction* FullScreen;       ///< F11, checked while full screen
    QAction* LeaveFullScreen;  ///< Escape, enabled only while full screen
    QAction* ZoomIn;           ///< Ctrl+Plus, Ctrl+=
    QAction* ZoomOut;          ///< Ctrl+Minus
    QAction* ActualSize;       ///< Ctrl+0: back to 1×

    /// Shows the picture with each surface pixel `zoom` device pixels wide (at least 1), as far as
    /// the screen allows; false when the screen has no room for it and the zoom stays.
    bool ZoomTo(int zoom);

signals:
    /// Something the window should say: why a key did nothing.
    void Told(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateFullScreenActions();
    void CreateZoomActions();
    void CreateViewMenu();
    void ToggleFullScreen();
    /// True when the window's size is not the user's to change: full screen or maximised.
    bool SizeFixed() const;
    /// Resizes the window so that its image area is `area` (in widget pixels), if the window then
    /// fits its screen, moving it as little as keeps it all on the screen; returns whether it
    /// fits.
    bool ResizeImageAreaTo(QSize area);
    /// The check mark and the Escape key follow the window's state.
    void ShowWindowState();

    QMainWindow& window_;
    SurfaceView& picture_;
};
