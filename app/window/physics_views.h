#pragma once

#include <QObject>

class FrameHost;
class LensSession;
class LightCurveWindow;
class QAction;
class QMenu;

/// The switches of the views beyond the designed picture: the ray-traced images and the light
/// curve. Reached by keys and the picture's context menu; the window builds the light-curve
/// window here the first time it is opened.
class PhysicsViews : public QObject {
    Q_OBJECT

public:
    /// Actions of `host`'s window, which also owns them.
    PhysicsViews(LensSession& session, FrameHost& host);

    /// Adds this room's actions to `menu` (the context menu).
    void AddActionsTo(QMenu* menu);

    QAction* RayTracedImages;  ///< "Ray-Traced Images" (R), checked while they are shown
    QAction* LightCurve;       ///< "Light Curve" (Ctrl+L): opens or closes the light-curve window

    /// The light-curve window, made the first time it is opened; null before.
    LightCurveWindow* CurveWindow() const { return curveWindow_; }
    /// Shows the light-curve window, making it first if needed, and brings it to the front.
    void ShowLightCurve();
    /// Ctrl+L: opens the light-curve window, or closes it when it is open.
    void ToggleLightCurve();

private:
    LensSession& session_;
    FrameHost& host_;
    LightCurveWindow* curveWindow_ = nullptr;
};
