#include "main_unit.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <thread>

#include "access_keys.h"
#include "designed_window.h"
#include "error_box.h"
#include "lens/analysis/model_frame.h"
#include "lens/core/scroll_offset.h"
#include "lens_session.h"
#include "map_view.h"
#include "notice.h"
#include "picture_loader.h"
#include "surface_view.h"

TMainForm* MainForm = nullptr;
lens::RunState RunState;

namespace {

// The scroll bar laid over the right part of the designed image.
constexpr QRect DesignedScrollBarRect{688, 0, 16, 464};

}  // namespace

TMainForm::TMainForm(StartupPictures pictures, QWidget* parent)
    : QMainWindow(parent), pictures_(std::move(pictures))
{
    MainForm = this;
    session_ = new LensSession(RunState, this);
    session_->SetUpright(pictures_.upright);  // before any body is loaded: nothing to flip
    FollowSession();
    CreateImage();
    CreateMainMenu();
    CreateScrollBar();
    CreateControls();
    setWindowIcon(QIcon(QStringLiteral(":/pointlens/pointlens.png")));
    resize(DesignedImageWidth, DesignedImageHeight + MainMenu1->sizeHint().height());
    RunGuarded([this] { FormCreate(); });
    // Drawn on the window, never into the picture: the black start-up frame stays as designed.
    notice_->SetStandingText(ChooseGoText());
}

TMainForm::~TMainForm()
{
    if (MainForm == this) {
        MainForm = nullptr;
    }
}

void TMainForm::CreateImage()
{
    Image = new SurfaceView(this);
    Image->resize(DesignedImageWidth, DesignedImageHeight);
    setCentralWidget(Image);
}

void TMainForm::CreateMainMenu()
{
    MainMenu1 = menuBar();
    const QStringList bar = WithAccessKeys({QStringLiteral("Go"), QStringLiteral("Show")});
    Go1 = MainMenu1->addAction(bar[0]);
    // Queued: a run started inside the menu bar's own handling of a key or click would keep
    // "Go" highlighted for as long as the run lasts.
    connect(Go1, &QAction::triggered, this, [this] { RunGuarded([this] { Go1Click(); }); },
            Qt::QueuedConnection);
    Show1 = MainMenu1->addMenu(bar[1]);
    CreateShowMenu();
}

void TMainForm::CreateShowMenu()
{
    const QStringList show = WithAccessKeys(
        {QStringLiteral("Lens"), QStringLiteral("Original"), QStringLiteral("Images"),
         QStringLiteral("Circle"), QStringLiteral("Scroll"), QStringLiteral("Inverse Motion")});
    Lens1 = Show1->addAction(show[0]);
    Original1 = Show1->addAction(show[1]);
    Images1 = Show1->addAction(show[2]);
    Circle1 = Show1->addAction(show[3]);
    Scroll1 = Show1->addAction(show[4]);
    InverseMotion1 = Show1->addAction(show[5]);
    for (QAction* item : {Lens1, Original1, Images1, Circle1, Scroll1}) {
        item->setCheckable(true);
    }
    ConnectHandler(Lens1, &TMainForm::Lens1Click);
    ConnectHandler(Original1, &TMainForm::Original1Click);
    ConnectHandler(Images1, &TMainForm::Images1Click);
    ConnectHandler(Circle1, &TMainForm::Circle1Click);
    ConnectHandler(Scroll1, &TMainForm::Scroll1Click);
    ConnectHandler(InverseMotion1, &TMainForm::InverseMotion1Click);
}

void TMainForm::CreateScrollBar()
{
    // A child of the image, outside any layout: it lies over the picture at a fixed place of it
    // whatever the window's size, scaled with it, and takes no room from it.
    ScrollBar1 = new QScrollBar(Qt::Vertical, Image);
    Image->LayOver(ScrollBar1, DesignedScrollBarRect);
    ScrollBar1->setRange(lens::ScrollMin, lens::ScrollMax);
    ScrollBar1->setSingleStep(1);
    ScrollBar1->setPageStep(1);  // a click in the trough moves as far as an arrow
    ScrollBar1->setValue(DesignedScrollPosition);
    ScrollBar1->setTracking(true);  // the offset follows the thumb while it is dragged
    ScrollBar1->setFocusPolicy(Qt::StrongFocus);  // by a click and by Tab, for its keys
    // setValue clamps to 0..100, does nothing for the current value and otherwise emits
    // valueChanged before it returns: every move of the bar, by the user or by the program,
    // reaches ScrollBar1Change through that one rule.
    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this] {
        RunGuarded([this] {
            ScrollBar1Change();
            emit StateChanged();
        });
    });
}

void TMainForm::ConnectHandler(QAction* item, void (TMainForm::*handler)())
{
    connect(item, &QAction::triggered, this, [this, item, handler] {
        // Qt flips a checkable item's check before it reports the click. The items do not check
        // themselves here: undo that, so the handler's own toggle is the only change.
        if (item->isCheckable()) {
            item->setChecked(!item->isChecked());
        }
    });
    connect(item, &QAction::triggered, this, [this, handler] {
        RunGuarded([this, handler] {
            (this->*handler)();
            emit StateChanged();
        });
    });
}

void TMainForm::showEvent(QShowEvent* event)
{
    if (!centred_) {
        centred_ = true;
        CentreOnDesktop();
    }
    QMainWindow::showEvent(event);
}

void TMainForm::CentreOnDesktop()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) {
        return;
    }
    const QRect desktop = primary->virtualGeometry();
    const QSize outer = frameGeometry().size();
    const int x = std::max(0, (desktop.width() - outer.width()) / 2);
    const int y = std::max(0, (desktop.height() - outer.height()) / 2);
    move(primary->geometry().topLeft() + QPoint(x, y));
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    closed_ = true;
    RunGuarded([this] { FormClose(); });
    // Accepting hides the window; as the last window it ends the application's event loop once
    // every running animation loop has returned to it.
    QMainWindow::closeEvent(event);
}

lens::DisplayOptions TMainForm::Options() const
{
    lens::DisplayOptions options{Lens1->isChecked(), Original1->isChecked(),
                                 Images1->isChecked(), Circle1->isChecked()};
    options.ReplaceImages = session_->RayTraced();
    return options;
}

void TMainForm::FormCreate()
{
    startupRect_ = {0, 0, Image->width(), Image->height()};
    lens::DrawingSurface& canvas = Image->Canvas();  // made here, at the image's size now
    canvas.SetBrushColor(lens::Black);
    canvas.FillRect(startupRect_.Left, startupRect_.Top, startupRect_.Right, startupRect_.Bottom);

    RunState.LensBitmap = {};
    RunState.BodyBitmap = {};
    RunState.LensBitmap = LoadLens(pictures_.lens);
    lensLoaded_ = true;
    RunState.BodyBitmap = LoadBody(pictures_.body);
    bodyLoaded_ = true;
    FinishStartUp();
}

void TMainForm::FinishStartUp()
{
    startUpFinished_ = true;
    Lens1->setChecked(true);
    Circle1->setChecked(false);
    Images1->setChecked(true);
    Original1->setChecked(false);
    Scroll1->setChecked(false);
    ScrollBar1->setVisible(false);
    RunState.MotionStep = 1;
}

void TMainForm::FormClose()
{
    RunState.Running = false;
}

void TMainForm::Lens1Click()
{
    Lens1->setChecked(!Lens1->isChecked());
}

void TMainForm::Original1Click()
{
    Original1->setChecked(!Original1->isChecked());
}

void TMainForm::Images1Click()
{
    Images1->setChecked(!Images1->isChecked());
}

void TMainForm::Circle1Click()
{
    Circle1->setChecked(!Circle1->isChecked());
}

void TMainForm::Go1Click()
{
    // A Go still waiting in the queue when the window closed would start a run on a hidden
    // window that nothing could end any more.
    if (closed_) {
        return;
    }
    RunState.Running = true;
    if (runDepth_ >= MaxRunDepth) {
        // Each nested run holds its caller's place on the stack. Past the limit the innermost
        // run starts over in place: its first pass is composed at once over the frame not yet
        // cleared, and the loop that was running carries on from there.
        StartRun();
        ComposePass();
        return;
    }
    ++runDepth_;
    RunLensAnimation();
    --runDepth_;
}

void TMainForm::RunLensAnimation()
{
    StartRun();
    while (RunState.Running) {
        const PassPlan plan = pace_.NextPass();
        if (plan.compose) {
            ComposePass();
        }
        SleepAndDeliverEvents(plan.sleep);
        if (!pace_.Holding()) {
            Image->ClearFrame(ImageSize().width(), ImageSize().height());
        }
    }
}

void TMainForm::SleepAndDeliverEvents(std::chrono::nanoseconds time)
{
    // A slow pace sleeps long; it wakes every few milliseconds to handle events, so the window
    // answers at once whatever the pace. A short sleep (the designed 1 ms) is taken whole.
    constexpr auto slice = std::chrono::milliseconds(5);
    const auto end = std::chrono::steady_clock::now() + time;
    while (end - std::chrono::steady_clock::now() > slice && RunState.Running) {
        std::this_thread::sleep_for(slice);
        DeliverEvents();
    }
    std::this_thread::sleep_until(end);
    DeliverEvents();
}

void TMainForm::DeliverEvents()
{
    // Menu commands, scroll-bar moves, a nested Go and the close all run in here. Posted events
    // are delivered explicitly as well: when a run starts inside the delivery of a posted event,
    // Qt's event loop does not look at posted events again until a new one arrives, and a
    // repaint already pending would wait for ever.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TMainForm::StartRun()
{
    session_->NoteRunStarted();
    notice_->SetStandingText({});  // the start hint, shown until the first Go
    pace_.RunStarting();
    std::int32_t position = ScrollBar1->value();
    lens::StartRun(RunState, ImageSize().width(), ImageSize().height(), position,
                   lens::RingRadiusOf(session_->Model()));
    if (startScroll_) {
        position = *startScroll_;
        startScroll_.reset();
        lens::ApplyScrollPosition(RunState, position);
    }
    setWindowTitle(QString::fromUtf8(LensTitle));
    // A bar that moves reports it to ScrollBar1Change, which finds the offset already set.
    ScrollBar1->setValue(position);
    if (startOffset_) {
        RunState.VerticalOffset = *startOffset_;
        startOffset_.reset();
        ShowOffsetOnScrollBar();
    }
}

void TMainForm::ComposePass()
{
    const lens::DisplayOptions options = Options();
    // With the magnification map on, it stands in for the black the frame clear left.
    map_->PaintUnderFrame(Image->Canvas(), RunState);
    const lens::LensCurves* curves = session_->ShownCurves();
    lens::ComposeModelFrame(RunState, Image->Canvas(), options, ImageSize().width(),
                            ImageSize().height(), session_->Model(), curves);
    // The repaint is only requested here; it happens when events are next processed, so the
    // window never shows a frame half drawn.
    Image->PresentFrame(RunState, options, session_->Model(), curves);
    session_->NoteFrameComposed();
    emit FrameComposed();
}

void TMainForm::Scroll1Click()
{
    Scroll1->setChecked(!Scroll1->isChecked());
    ScrollBar1->setVisible(Scroll1->isChecked());
    if (ScrollBar1->isHidden()) {
        // Qt passes the focus of a hidden widget on only if another widget takes it.
        ScrollBar1->clearFocus();
    }
    // Before the first run the lens centre is unknown and the bar keeps its position.
    std::int32_t position = ScrollBar1->value();
    lens::FollowOffsetWithScroll(RunState, position);
    ScrollBar1->setValue(position);
}

void TMainForm::ScrollBar1Change()
{
    lens::ApplyScrollPosition(RunState, ScrollBar1->value());
}

void TMainForm::InverseMotion1Click()
{
    RunState.MotionStep = -RunState.MotionStep;
}
