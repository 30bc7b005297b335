#include "big_screen.h"

#include <QAction>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "surface_view.h"
#include "window_action.h"

BigScreen::BigScreen(QMainWindow& window, SurfaceView& picture)
    : QObject(&window), window_(window), picture_(picture)
{
    CreateFullScreenActions();
    CreateZoomActions();
    CreateViewMenu();
    ShowWindowState();
    window_.installEventFilter(this);
}

void BigScreen::CreateFullScreenActions()
{
    FullScreen = NewWindowAction(window_, this, QStringLiteral("Full Screen"),
                                 {QKeySequence(Qt::Key_F11)});
    FullScreen->setCheckable(true);
    OnChosen(FullScreen, [this] { ToggleFullScreen(); });
    // Only while full screen, so that Escape reaches everything else otherwise.
    LeaveFullScreen = NewWindowAction(window_, this, QStringLiteral("Leave Full Screen"),
                                      {QKeySequence(Qt::Key_Escape)});
    OnChosen(LeaveFullScreen, [this] {
        if (window_.isFullScreen()) {
            ToggleFullScreen();
        }
    });
}

void BigScreen::CreateZoomActions()
{
    ZoomIn = NewWindowAction(
        window_, this, QStringLiteral("Zoom In"),
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal),
         QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus)});
    OnChosen(ZoomIn, [this] {
        if (!ZoomTo(picture_.Zoom() + 1)) {
            emit Told(QStringLiteral("Largest zoom for this screen"));
        }
    });
    ZoomOut = NewWindowAction(
        window_, this, QStringLiteral("Zoom Out"),
        {QKeySequence(Qt::CTRL | Qt::Key_Minus),
         QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Minus)});
    OnChosen(ZoomOut, [this] { ZoomTo(picture_.Zoom() - 1); });
    ActualSize = NewWindowAction(
        window_, this, QStringLiteral("Actual Size"),
        {QKeySequence(Qt::CTRL | Qt::Key_0),
         QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_0)});
    // 1×: one surface pixel to one widget pixel, or to the whole number of device pixels a widget
    // pixel has on a high-density screen.
    OnChosen(ActualSize,
             [this] { ZoomTo(static_cast<int>(std::floor(picture_.devicePixelRatio()))); });
}

void BigScreen::CreateViewMenu()
{
    ViewMenu = new QMenu(QStringLiteral("View"), &window_);
    ViewMenu->addAction(FullScreen);
    ViewMenu->addSeparator();
    ViewMenu->addAction(ZoomIn);
    ViewMenu->addAction(ZoomOut);
    ViewMenu->addAction(ActualSize);
}

void BigScreen::AddActionsTo(QMenu* menu)
{
    menu->addMenu(ViewMenu);
}

void BigScreen::ToggleFullScreen()
{
    // The menu bar stays: QMainWindow keeps it above the picture in full screen too.
    window_.setWindowState(window_.windowState() ^ Qt::WindowFullScreen);
    ShowWindowState();
}

bool BigScreen::SizeFixed() const
{
    return (window_.windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)) != 0;
}

bool BigScreen::ZoomTo(int zoom)
{
    zoom = std::max(1, zoom);
    if (SizeFixed()) {
        // No limit at the largest zoom that fits, so the picture follows the screen from there.
        picture_.SetZoomLimit(zoom >= picture_.FittingZoom() ? 0 : zoom);
        return zoom <= picture_.FittingZoom();
    }
    const qreal ratio = picture_.devicePixelRatio();
    const QSize device = picture_.ImageSize() * zoom;
    const QSize area(static_cast<int>(std::ceil(device.width() / ratio)),
                     static_cast<int>(std::ceil(device.height() / ratio)));
    if (!ResizeImageAreaTo(area)) {
        return false;
    }
    picture_.SetZoomLimit(0);
    return true;
}

bool BigScreen::ResizeImageAreaTo(QSize area)
{
    const QSize size = window_.size() + (area - picture_.size());
    const QSize frame = window_.frameGeometry().size() - window_.size();
    const QScreen* screen = window_.screen();
    if (screen == nullptr) {
        window_.resize(size);
        return true;
    }
    const QRect room = screen->availableGeometry();
    const QSize outer = size + frame;
    if (outer.width() > room.width() || outer.height() > room.height()) {
        return false;
    }
    // A grown window stays on its screen: a part beyond the screen's edge would show nothing,
    // and on a display without a compositor its pixels are lost, not repainted, until exposed.
    const QPoint at = window_.frameGeometry().topLeft();
    const QPoint onScreen(std::clamp(at.x(), room.left(), room.right() + 1 - outer.width()),
                          std::clamp(at.y(), room.top(), room.bottom() + 1 - outer.height()));
    if (onScreen != at) {
        window_.move(onScreen);
    }
    window_.resize(size);
    return true;
}

void BigScreen::ShowWindowState()
{
    FullScreen->setChecked(window_.isFullScreen());
    LeaveFullScreen->setEnabled(window_.isFullScreen());
}

bool BigScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_ && event->type() == QEvent::WindowStateChange) {
        // A new state starts from the largest zoom that fits.
        picture_.SetZoomLimit(0);
        ShowWindowState();
    }
    return false;
}
