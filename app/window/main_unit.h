#pragma once

#include <QMainWindow>

#include <optional>

#include "designed_window.h"
#include "frame_host.h"
#include "lens/core/frame.h"
#include "lens/core/run_state.h"
#include "run_pace.h"

class FrameSaver;
class LensSession;
class Notice;
class ProgramActions;
class LensControls;
class LensSettingsWindow;
class MapView;
class PhysicsViews;
class EventActions;
class EventReplay;
class QAction;
class QMenu;
class QMenuBar;
class QScrollBar;
class Steering;
class SurfaceView;

/// The picture files start-up loads, named relative to the current folder unless absolute.
struct StartupPictures {
    QString lens = QString::fromLatin1(DesignedLensFile);
    QString body = QString::fromLatin1(DesignedBodyFile);
    bool upright = false;  ///< the body's rows flipped as it is loaded
};

/// The main window: the black field the animation runs in, the Go and Show menus and the scroll
/// bar that moves the body up and down. Its handlers hold the program's behaviour.
class TMainForm : public QMainWindow, public FrameHost {
    Q_OBJECT

public:
    /// Builds the window as designed, then runs FormCreate, which loads `pictures` (the lens,
    /// then the body).
    explicit TMainForm(StartupPictures pictures = {}, QWidget* parent = nullptr);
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
    /// "Sweep Again" (A) in the context menu.
    QAction* SweepAgain1;

    /// The menu the right button opens on the picture. It shares its actions with the keys.
    QMenu* ContextMenu;

    /// What the next frame draws: the check marks of the Show items, and the views chosen
    /// beyond them.
    lens::DisplayOptions Options() const;

    /// Chooses Go, as a click on it would.
    void ChooseGo();
    /// The image area: the size the drawing surface was made at, which every run starts from
    /// whatever the window's size.
    QSize ImageSize() const override;

    QWidget& Window() override { return *this; }
    RunPace& Pace() override { return pace_; }
    /// True once a run has set up the lens centre.
    bool RunStarted() const;
    /// Clears the frame on the surface and composes it again from the current state without
    /// advancing the body, then has it shown: the held frame after something changed it.
    void RedrawFrame() override;
    /// Clears the frame on the surface and composes the next one, one MotionStep on, and has it
    /// shown: a single step of a held run.
    void StepFrame() override;
    void RedrawHeldFrame() override;

    /// Moves the scroll bar to where the body's offset is, leaving the offset as it is.
    void ShowOffsetOnScrollBar();
    /// Starts the sweep over from its first position at the height the scroll bar shows, where
    /// Go would put the body back at the designed height; before the first run, chooses Go.
    void SweepAgain();
    /// Starts the sweep over from its first position with the body at lens-plane height
    /// `verticalOffset` (VerticalOffset), the scroll bar showing it; before the first run or after
    /// the last, chooses Go and sets the body there as the run starts.
    void SweepAgainAt(lens::Extended verticalOffset);

    lens::SpriteBitmap LoadBody(const QString& fileName) override;
    lens::SpriteBitmap LoadLens(const QString& fileName) override;
    void SetBodyBitmap(lens::SpriteBitmap sprite) override;
    void SetLensBitmap(lens::SpriteBitmap sprite) override;
    void PlaceBodyAt(int x, int y) override;

    /// The lens model and the flags of the views beyond the designed picture, which the controls
    /// and views follow.
    LensSession& Session() { return *session_; }
    /// The actions of the views beyond the designed picture, and the light-curve window.
    PhysicsViews& Views() { return *views_; }
    EventActions& Events() { return *events_; }
    EventReplay& Replay() { return *replay_; }
    LensControls& LensChoice() { return *lensControls_; }
    /// The lens settings window, made the first time it is opened; null before.
    LensSettingsWindow* LensSettings() const { return lensSettings_; }
    MapView& Map() { return *map_; }
    /// The scroll position the first run sets the body at, in place of a run start's.
    void SetStartScroll(int position) { startScroll_ = position; }

    /// The fading notice over the picture: what a key did, when nothing else shows it.
    Notice& Notices() { return *notice_; }
    void Tell(const QString& text) override;

    /// How many runs are going, each nested in the one before.
    int RunDepth() const { return runDepth_; }
    /// Beyond this many nested runs, Go restarts the innermost run in place.
    static constexpr int MaxRunDepth = 256;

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

signals:
    /// A handler of the menus or the scroll bar has changed the state; emitted after it, under
    /// the same error guard.
    void StateChanged();
    /// A frame has been composed on the surface and its repaint requested.
    void FrameComposed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateImage();
    void CreateMainMenu();
    void CreateShowMenu();
    void CreateScrollBar();
    /// The controls beyond the designed menus, and the context menu that reaches them.
    void CreateControls();
    /// What the window does when the session changes: the run takes the new ring radius, the
    /// body its new way up, and a held frame is drawn again.
    void FollowSession();
    /// Shows the lens settings window, making it first if needed, and brings it to the front.
    void ShowLensSettings();
    /// Runs `handler` when `item` is chosen, then reports the change.
    void ConnectHandler(QAction* item, void (TMainForm::*handler)());
    void CentreOnDesktop();
    void RunLensAnimation();
    /// Sleeps `time`, then handles every pending event.
    void SleepAndDeliverEvents(std::chrono::nanoseconds time);
    void DeliverEvents();
    /// What every run does before its first pass: set-up, title and scroll position.
    void StartRun();
    /// Composes the next frame over whatever the surface holds, and has it shown.
    void ComposePass();
    /// FormCreate's steps after the loads: check marks, the scroll bar and MotionStep.
    void FinishStartUp();
    /// After a start-up that stopped at a failed load: once both pictures are loaded, does what
    /// it left undone, as it would have.
    void FinishStartUpOnceLoaded();
    /// Puts the body where a run start puts it: the sweep's first position, the designed height.
    void PlaceBodyAsGoWould();
    /// Tells the user when no pixel of `sprite`, loaded from `fileName`, can be drawn.
    void TellIfNothingBright(const lens::SpriteBitmap& sprite, const QString& fileName);

    StartupPictures pictures_;
    RunPace pace_;
    LensSession* session_ = nullptr;
    Steering* steering_ = nullptr;
    PhysicsViews* views_ = nullptr;
    EventActions* events_ = nullptr;
    EventReplay* replay_ = nullptr;
    FrameSaver* saver_ = nullptr;
    ProgramActions* program_ = nullptr;
    Notice* notice_ = nullptr;
    LensControls* lensControls_ = nullptr;
    LensSettingsWindow* lensSettings_ = nullptr;
    MapView* map_ = nullptr;
    lens::PixelRect startupRect_;  ///< the image area as FormCreate found it
    std::optional<int> startScroll_;
    std::optional<lens::Extended> startOffset_;  ///< the body's height the next run starts at
    bool lensLoaded_ = false;
    bool bodyLoaded_ = false;
    bool startUpFinished_ = false;
    int runDepth_ = 0;
    bool centred_ = false;
    bool closed_ = false;  ///< the window has been closed; the program is ending
};

/// The window, set as soon as it starts being built.
extern TMainForm* MainForm;
/// The state of the simulation, shared by the handlers and the animation loop.
extern lens::RunState RunState;

/// The title set at every run start.
inline constexpr const char* LensTitle = "Ombrastel. Merry Christmas and Happy New Year! Korvemund";
