#pragma once

#include <QMainWindow>

#include <cstdint>

#include "lens/run_state.h"

class QAction;
class QCloseEvent;
class QMenu;
class QMenuBar;
class QScrollBar;
class SurfaceView;

/// The main window: the black field the animation runs in, the Go and Show menus and the scroll
/// bar that moves the body up and down. Its handlers hold the program's behaviour.
class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    /// Builds the window as designed, then runs FormCreate, which loads "Lens.bmp" and
    /// "Body.bmp" from the current folder.
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    SurfaceView* Image;
    QMenuBar* MainMenu1;
    QAction* Go1;
    QMenu* Show1;
    QAction* Lens1;
    QAction* Original1;
    QAction* Images1;
    QAction* Circle1;
    QScrollBar* ScrollBar1;
    QAction* Scroll1;
    QAction* InverseMotion1;

public slots:
    void FormCreate();
    void FormClose();
    void Lens1Click();
    void Original1Click();
    void Images1Click();
    void Circle1Click();
    void Go1Click();
    void Scroll1Click();
    void ScrollBar1Change();
    void InverseMotion1Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateMenus();
    void CreateImage();
    void CreateScrollBar();
    void ConnectHandler(QAction* item, void (TMainForm::*handler)());
    void CenterOnDesktop();
    void RunLensAnimation();
    void AssignPositionFromOffset();
    lens::DisplayOptions Options() const;

    bool centred_ = false;
    bool closed_ = false;  ///< the window has been closed; the program is ending
};

/// A rectangle as its four edges; Right and Bottom are excluded.
struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};

/// The window, set as soon as it starts being built.
extern TMainForm* MainForm;
/// The image area as FormCreate found it.
extern TRect StartupRect;
/// The state of the simulation, shared by the handlers and the animation loop.
extern lens::RunState RunState;

/// The title set at every run start.
inline constexpr const char* LensTitle = "Ombrastel. Merry Christmas and Happy New Year! Korvemund";
