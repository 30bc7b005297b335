// The window shell on the offscreen platform: start-up, the error box, the run loop and the
// commands, driven through the real menus and scroll bar.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <sys/stat.h>

#include "access_keys.h"
#include "bitmap/bmp_loader.h"
#include "bmp_writer.h"
#include "error_box.h"
#include "lens/core/frame.h"
#include "lens/core/scroll_offset.h"
#include "main_unit.h"
#include "notice.h"
#include "surface_view.h"
#include "window_test_support.h"

namespace {

using window_test::BlackSurface;
using window_test::BoxCatcher;
using window_test::ChooseGo;
using window_test::CopyShippedPicture;
using window_test::CopyShippedPictures;
using window_test::SendMouse;
using window_test::ShownForm;
using window_test::SurfaceImage;

/// The fields of the run state that a frame is composed from.
struct RunScalars {
    lens::Extended VerticalOffset = 0;
    lens::Extended RingRadius = 0;
    lens::Extended RingTerm = 0;
    std::int32_t BodyPosition = 0;
    std::int32_t MotionStep = 0;
    std::int32_t CenterX = 0;
    std::int32_t CenterY = 0;
    std::int32_t LensLeft = 0;
    std::int32_t LensTop = 0;
};

/// What a painted frame showed, and the state it was composed from.
struct Frame {
    QImage picture;
    RunScalars state;  ///< at paint time
    /// What the next frame is composed with: the state after this frame's scripted step.
    lens::DisplayOptions optionsAfter;
    std::int32_t motionStepAfter = 0;
};

/// Watches the frames of a run. Each frame is recorded as composed (what its repaint shows) and
/// then the step scripted for it runs, so a step lands between two frames exactly as a user's
/// command does.
class FrameProbe : public QObject {
public:
    explicit FrameProbe(TMainForm& form) : form_(form)
    {
        connect(&form, &TMainForm::FrameComposed, this, &FrameProbe::Record);
    }

    /// Runs `step` right after frame number `frame` (0 is the first).
    void At(int frame, std::function<void()> step) { steps_[frame] = std::move(step); }
    /// Runs `step` from the event queue after frame number `frame`: for steps that start their
    /// own event processing (a nested Go, closing the window).
    void QueuedAt(int frame, std::function<void()> step)
    {
        At(frame, [this, step = std::move(step)] {
            QMetaObject::invokeMethod(this, step, Qt::QueuedConnection);
        });
    }

    std::vector<Frame> frames;

private:
    void Record()
    {
        const lens::DrawingSurface& surface = form_.Image->Canvas();
        Frame frame;
        frame.picture = SurfaceImage(surface);
        CopyScalars(frame.state);
        const int index = static_cast<int>(frames.size());
        frames.push_back(std::move(frame));
        if (auto step = steps_.find(index); step != steps_.end()) {
            step->second();
        }
        frames.back().optionsAfter = form_.Options();
        frames.back().motionStepAfter = RunState.MotionStep;
    }

    static void CopyScalars(RunScalars& to)
    {
        to.VerticalOffset = RunState.VerticalOffset;
        to.RingRadius = RunState.RingRadius;
        to.RingTerm = RunState.RingTerm;
        to.BodyPosition = RunState.BodyPosition;
        to.MotionStep = RunState.MotionStep;
        to.CenterX = RunState.CenterX;
        to.CenterY = RunState.CenterY;
        to.LensLeft = RunState.LensLeft;
        to.LensTop = RunState.LensTop;
    }

    TMainForm& form_;
    std::map<int, std::function<void()>> steps_;
};

/// The frame the core composes from `previous`'s options and motion onto `background` (black
/// when empty), for the state `frame` was painted with. Valid when the body did not wrap.
QImage ExpectedFrame(const Frame& frame, const Frame& previous, const QImage& background = {})
{
    lens::RunState state;
    state.LensBitmap = RunState.LensBitmap;
    state.BodyBitmap = RunState.BodyBitmap;
    state.VerticalOffset = frame.state.VerticalOffset;
    state.RingRadius = frame.state.RingRadius;
    state.RingTerm = frame.state.RingTerm;
    state.CenterX = frame.state.CenterX;
    state.CenterY = frame.state.CenterY;
    state.LensLeft = frame.state.LensLeft;
    state.LensTop = frame.state.LensTop;
    state.MotionStep = previous.motionStepAfter;
    state.BodyPosition = frame.state.BodyPosition - state.MotionStep;

    const QSize size = frame.picture.size();
    lens::DrawingSurface surface = BlackSurface(size);
    if (!background.isNull()) {
        for (int y = 0; y < size.height(); ++y) {
            std::copy_n(reinterpret_cast<const std::uint32_t*>(background.constScanLine(y)),
                        size.width(), surface.Bits() + std::size_t(y) * size.width());
        }
    }
    lens::ComposeFrame(state, surface, previous.optionsAfter, size.width(), size.height());
    return SurfaceImage(surface);
}

int CountColour(const QImage& picture, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        count += static_cast<int>(std::count(line, line + picture.width(), colour));
    }
    return count;
}

bool AllBlack(const lens::DrawingSurface& surface)
{
    const std::uint32_t* bits = surface.Bits();
    return std::all_of(bits, bits + std::size_t(surface.Width()) * surface.Height(),
                       [](std::uint32_t word) { return word == 0xFF000000U; });
}

/// Writes a 24-bit Windows bitmap with `pixels` (0x00BBGGRR, row 0 at the top).
void WriteBitmap(const QString& path, int width, int height, const std::vector<lens::ColorValue>& pixels)
{
    QVERIFY(test_support::WriteBmp(path.toStdString(), width, height, pixels));
}

/// The rectangle of a part of the scroll bar, in its own coordinates.
QRect ScrollBarPart(QScrollBar* bar, QStyle::SubControl part)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

}  // namespace

class MainFormTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void accessKeysPreferFirstLettersThenWords_data();
    void accessKeysPreferFirstLettersThenWords();
    void errorTextEndsInFullStop_data();
    void errorTextEndsInFullStop();
    void applicationTitleFromProgramFile_data();
    void applicationTitleFromProgramFile();

    void startsAsDesigned();
    void showItemsToggleOnlyThroughTheirHandlers();
    void scrollBeforeFirstGoKeepsThePosition();
    void missingLensShowsOneBoxAndSkipsTheRest();
    void brokenBodyShowsItsErrorAndSkipsTheRest();
    void surfaceKeepsItsSizeWhenTheWindowGrows();

    void goStartsFromTheDerivedScrollPosition();
    void commandsChangeTheNextFrame();
    void scrollBarMovesTheBody();
    void nestedGoRunsInsideTheFirstUntilClose();
    void closingDuringARunEndsTheProgram();
    void closingWhileIdleEndsTheProgramAtOnce();
    void goBeyondTheNestingLimitRestartsInPlace();
    void scrollBarTakesFocusAndKeys_data();
    void scrollBarTakesFocusAndKeys();
    void goByKeyLeavesTheMenuBarUnhighlighted();
    void specialFileAtStartUpIsRefused();

private:
    std::unique_ptr<window_test::CurrentFolder> folder_;
};

void MainFormTest::init()
{
    window_test::StartAfresh(folder_, /*shippedPictures=*/false);
}

void MainFormTest::cleanup()
{
    folder_.reset();
}

void MainFormTest::accessKeysPreferFirstLettersThenWords_data()
{
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("marked");
    QTest::newRow("menu bar") << QStringList{"Go", "Show"} << QStringList{"&Go", "&Show"};
    QTest::newRow("Show menu")
        << QStringList{"Lens", "Original", "Images", "Circle", "Scroll", "Inverse Motion"}
        << QStringList{"&Lens", "&Original", "&Images", "&Circle", "&Scroll", "Inverse &Motion"};
    QTest::newRow("earlier item wins") << QStringList{"Inverse Motion", "Images"}
                                       << QStringList{"&Inverse Motion", "I&mages"};
    QTest::newRow("case-blind") << QStringList{"go", "Gone"} << QStringList{"&go", "G&one"};
    QTest::newRow("no free letter") << QStringList{"ab", "ba", "a"}
                                    << QStringList{"&ab", "&ba", "a"};
    QTest::newRow("ampersand kept") << QStringList{"R&D", "Rx"} << QStringList{"&R&&D", "R&x"};
    QTest::newRow("ampersand before key") << QStringList{"A", "A&B"}
                                          << QStringList{"&A", "A&&&B"};
}

void MainFormTest::accessKeysPreferFirstLettersThenWords()
{
    QFETCH(QStringList, captions);
    QFETCH(QStringList, marked);
    QCOMPARE(WithAccessKeys(captions), marked);
}

void MainFormTest::errorTextEndsInFullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "Stream read error" << "Stream read error.";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("full stop") << "Code: 5." << "Code: 5.";
    QTest::newRow("bracket") << "(none)" << "(none)";
    QTest::newRow("quote") << "file \"a\"" << "file \"a\"";
    QTest::newRow("blank") << "trailing " << "trailing ";
    QTest::newRow("comma") << "a," << "a,";
    QTest::newRow("hyphen 0x2D") << "a-" << "a-";
    QTest::newRow("slash 0x2F") << "a/" << "a/.";
    QTest::newRow("digit") << "Code: 5" << "Code: 5.";
    QTest::newRow("line break inside") << "Code: 5.\nAccess denied" << "Code: 5.\nAccess denied.";
}

void MainFormTest::errorTextEndsInFullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, text);
    QCOMPARE(ErrorBoxText(message), text);
}

void MainFormTest::applicationTitleFromProgramFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "/usr/bin/pointlens" << "pointlens";
    QTest::newRow("first letter as stored") << "/opt/PointLens.exe" << "Pointlens";
    QTest::newRow("from the first dot") << "/a.b/Lens.v2.bin" << "Lens";
    QTest::newRow("no folder") << "X" << "X";
    QTest::newRow("starts with a dot") << "/p/.hidden" << "";
}

void MainFormTest::applicationTitleFromProgramFile()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(path), title);
}

void MainFormTest::startsAsDesigned()
{
    CopyShippedPictures();
    BoxCatcher catcher;
    auto form = ShownForm();
    QVERIFY(catcher.boxes.empty());

    QCOMPARE(MainForm, form.get());
    QCOMPARE(form->Image->size(), QSize(707, 467));
    const lens::DrawingSurface& surface = form->Image->Canvas();
    QCOMPARE(QSize(surface.Width(), surface.Height()), QSize(707, 467));
    QVERIFY(AllBlack(surface));
    QCOMPARE(QImage(form->Image->grab().toImage()).pixel(700, 460), qRgb(0, 0, 0));
    QVERIFY(form->windowTitle().isEmpty());

    // Centred on the desktop.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen->virtualGeometry();
    QCOMPARE(form->frameGeometry().topLeft(),
             screen->geometry().topLeft() +
                 QPoint(std::max(0, (desktop.width() - form->frameGeometry().width()) / 2),
                        std::max(0, (desktop.height() - form->frameGeometry().height()) / 2)));

    // The menu bar: Go as a command on the bar, then the Show menu.
    const QList<QAction*> bar = form->MainMenu1->actions();
    QCOMPARE(bar.size(), 2);
    QCOMPARE(bar[0], form->Go1);
    QVERIFY(form->Go1->menu() == nullptr);
    QCOMPARE(bar[1], form->Show1->menuAction());
    QCOMPARE(form->Go1->text(), QString("&Go"));
    QCOMPARE(form->Show1->title(), QString("&Show"));
    QStringList captions;
    for (QAction* item : form->Show1->actions()) {
        captions << item->text();
        QVERIFY(item->shortcut().isEmpty());
    }
    QCOMPARE(captions, (QStringList{"&Lens", "&Original", "&Images", "&Circle", "&Scroll",
                                    "Inverse &Motion"}));
    QVERIFY(form->Lens1->isChecked());
    QVERIFY(form->Images1->isChecked());
    QVERIFY(!form->Original1->isChecked());
    QVERIFY(!form->Circle1->isChecked());
    QVERIFY(!form->Scroll1->isChecked());
    QVERIFY(!form->InverseMotion1->isCheckable());

    QScrollBar* scrollBar = form->ScrollBar1;
    QVERIFY(scrollBar->isHidden());
    QCOMPARE(scrollBar->parentWidget(), form->Image);
    QCOMPARE(scrollBar->geometry(), QRect(688, 0, 16, 464));
    QCOMPARE(scrollBar->orientation(), Qt::Vertical);
    QCOMPARE(scrollBar->minimum(), 0);
    QCOMPARE(scrollBar->maximum(), 100);
    QCOMPARE(scrollBar->singleStep(), 1);
    QCOMPARE(scrollBar->pageStep(), 1);
    QCOMPARE(scrollBar->value(), 50);
    QVERIFY(scrollBar->hasTracking());

    QCOMPARE(RunState.MotionStep, 1);
    QCOMPARE(RunState.LensBitmap.Width(), 41);
    QCOMPARE(RunState.BodyBitmap.Height(), 100);
    QVERIFY(!RunState.Running);
    QCOMPARE(form->windowIcon().actualSize(QSize(32, 32)), QSize(32, 32));
}

void MainFormTest::showItemsToggleOnlyThroughTheirHandlers()
{
    CopyShippedPictures();
    auto form = ShownForm();
    // Chosen from the menu as a user would: each choice flips the check exactly once.
    for (QAction* item : {form->Lens1, form->Original1, form->Images1, form->Circle1}) {
        const bool before = item->isChecked();
        item->trigger();
        QCOMPARE(item->isChecked(), !before);
        item->trigger();
        QCOMPARE(item->isChecked(), before);
    }
    form->InverseMotion1->trigger();
    QCOMPARE(RunState.MotionStep, -1);
    QVERIFY(!form->InverseMotion1->isChecked());
    form->InverseMotion1->trigger();
    QCOMPARE(RunState.MotionStep, 1);
}

void MainFormTest::scrollBeforeFirstGoKeepsThePosition()
{
    CopyShippedPictures();
    auto form = ShownForm();
    QSignalSpy changes(form->ScrollBar1, &QScrollBar::valueChanged);
    form->Scroll1->trigger();
    QVERIFY(form->Scroll1->isChecked());
    QVERIFY(form->ScrollBar1->isVisible());
    QCOMPARE(form->ScrollBar1->value(), 50);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(RunState.VerticalOffset, 0.0L);

    // A move of the bar before any run: the centre is still 0, so the body's middle is on the
    // axis whatever the position.
    QTest::keyClick(form->ScrollBar1, Qt::Key_Home);
    QCOMPARE(form->ScrollBar1->value(), 0);
    QCOMPARE(RunState.VerticalOffset, -50.0L);

    form->Scroll1->trigger();
    QVERIFY(!form->Scroll1->isChecked());
    QVERIFY(form->ScrollBar1->isHidden());
    QCOMPARE(form->ScrollBar1->value(), 0);
}

void MainFormTest::missingLensShowsOneBoxAndSkipsTheRest()
{
    // A broken body as well: it must not even be tried.
    WriteBitmap("Body.bmp", 1, 1, {0xFFFFFF});
    QFile::resize("Body.bmp", 5);
    BoxCatcher catcher;
    auto form = ShownForm();

    QCOMPARE(catcher.boxes.size(), std::size_t(1));
    const BoxCatcher::Box& box = catcher.boxes.front();
    const QString path = QDir::current().absoluteFilePath("Lens.bmp");
    QVERIFY2(box.text.startsWith("Cannot open file \"" + path + "\". "), qPrintable(box.text));
    QVERIFY(box.text.endsWith(u'.'));
    QVERIFY(!box.text.endsWith(".."));
    QCOMPARE(box.title, ApplicationTitle(QCoreApplication::applicationFilePath()));
    QCOMPARE(box.title, QString("app_tests"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.modality, Qt::ApplicationModal);

    // The window opens all the same, black, with nothing checked and the bar showing.
    QVERIFY(form->isVisible());
    QVERIFY(AllBlack(form->Image->Canvas()));
    for (QAction* item : form->Show1->actions()) {
        QVERIFY(!item->isChecked());
    }
    QVERIFY(form->ScrollBar1->isVisible());
    QCOMPARE(RunState.MotionStep, 0);
    QVERIFY(RunState.LensBitmap.Empty());
    QVERIFY(RunState.BodyBitmap.Empty());
}

void MainFormTest::brokenBodyShowsItsErrorAndSkipsTheRest()
{
    CopyShippedPicture("Lens.bmp");
    QFile body("Body.bmp");
    QVERIFY(body.open(QIODevice::WriteOnly));
    body.write("MB this is no bitmap at all, but long enough to be read as one");
    body.close();
    QString message;
    try {
        bitmap::LoadBitmapFile("Body.bmp");
    } catch (const bitmap::LoadError& error) {
        message = QString::fromLocal8Bit(error.what());
    }
    QVERIFY(!message.isEmpty());

    BoxCatcher catcher;
    auto form = ShownForm();
    QCOMPARE(catcher.boxes.size(), std::size_t(1));
    QCOMPARE(catcher.boxes.front().text, ErrorBoxText(message));
    QCOMPARE(RunState.LensBitmap.Width(), 41);
    QVERIFY(RunState.BodyBitmap.Empty());
    for (QAction* item : form->Show1->actions()) {
        QVERIFY(!item->isChecked());
    }
    QVERIFY(form->ScrollBar1->isVisible());
    QCOMPARE(RunState.MotionStep, 0);
}

void MainFormTest::surfaceKeepsItsSizeWhenTheWindowGrows()
{
    CopyShippedPictures();
    auto form = ShownForm();
    form->resize(form->width() + 100, form->height() + 60);
    QTRY_COMPARE(form->Image->size(), QSize(807, 527));
    QCOMPARE(form->Image->Canvas().Width(), 707);
    QCOMPARE(form->Image->Canvas().Height(), 467);
    // Too small for 2×, the picture shows 1:1 in the middle, black around it; the scroll bar
    // keeps its place on the picture.
    QCOMPARE(form->Image->PictureRect(), QRect(50, 30, 707, 467));
    form->Notices().hide();  // the start hint, over the corner looked at below
    const QImage shown = form->Image->grab().toImage();
    QCOMPARE(shown.pixel(800, 100), qRgb(0, 0, 0));
    QCOMPARE(shown.pixel(100, 520), qRgb(0, 0, 0));
    QCOMPARE(shown.pixel(20, 10), qRgb(0, 0, 0));
    QCOMPARE(form->ScrollBar1->geometry(), QRect(688 + 50, 30, 16, 464));

    // A run centres the lens in the image area the surface was made at.
    FrameProbe probe(*form);
    probe.QueuedAt(0, [&] { form->close(); });
    ChooseGo(*form);
    QCOMPARE(RunState.CenterX, 353);
    QCOMPARE(RunState.CenterY, 233);
}

void MainFormTest::goStartsFromTheDerivedScrollPosition()
{
    CopyShippedPictures();
    auto form = ShownForm();
    QSignalSpy changes(form->ScrollBar1, &QScrollBar::valueChanged);
    FrameProbe probe(*form);
    QString titleInRun;
    probe.At(0, [&] {
        titleInRun = form->windowTitle();
        QCOMPARE(form->ScrollBar1->value(), 29);
        QCOMPARE(changes.count(), 1);
    });
    probe.QueuedAt(2, [&] { form->Go1->trigger(); });  // a second Go, no scrolling in between
    probe.QueuedAt(6, [&] { form->close(); });
    ChooseGo(*form);

    QCOMPARE(titleInRun, QString("Ombrastel. Merry Christmas and Happy New Year! Korvemund"));
    QVERIFY(probe.frames.size() >= 7);
    QCOMPARE(probe.frames[0].state.CenterY, 233);
    QCOMPARE(probe.frames[0].state.VerticalOffset, lens::Extended(21) / 50 * 233 - 50);
    QCOMPARE(double(probe.frames[0].state.VerticalOffset), 47.86);
    QCOMPARE(probe.frames[0].state.BodyPosition, 1);
    // The nested run found the bar at 29 already: no change, and the offset stays 50.0 exactly.
    const auto restart = std::find_if(probe.frames.begin() + 1, probe.frames.end(),
                                      [](const Frame& f) { return f.state.BodyPosition == 1; });
    QVERIFY(restart != probe.frames.end());
    QCOMPARE(restart->state.VerticalOffset, 50.0L);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(form->ScrollBar1->value(), 29);
}

void MainFormTest::commandsChangeTheNextFrame()
{
    CopyShippedPictures();
    auto form = ShownForm();
    FrameProbe probe(*form);
    // One command every few frames, each checked on the frames that follow it.
    const std::vector<QAction*> commands = {form->Circle1, form->Original1, form->Lens1,
                                            form->Images1, form->Circle1, form->Original1,
                                            form->InverseMotion1};
    for (std::size_t i = 0; i < commands.size(); ++i) {
        probe.At(3 * int(i) + 2, [item = commands[i]] { item->trigger(); });
    }
    const int last = 3 * int(commands.size()) + 3;
    probe.QueuedAt(last, [&] { form->close(); });
    ChooseGo(*form);

    QVERIFY(int(probe.frames.size()) > last);
    for (int i = 1; i <= last; ++i) {
        const Frame& frame = probe.frames[std::size_t(i)];
        const Frame& previous = probe.frames[std::size_t(i) - 1];
        QVERIFY2(frame.picture == ExpectedFrame(frame, previous), qPrintable(QString::number(i)));
    }
    // Spot checks that the options really reached the picture.
    const QRgb red = qRgb(255, 0, 0);
    QCOMPARE(CountColour(probe.frames[2].picture, red), 0);
    QVERIFY(CountColour(probe.frames[3].picture, red) > 7000);  // the ring disc, R = 50
    QCOMPARE(CountColour(probe.frames[15].picture, red), 0);
    const QPoint centre(probe.frames[0].state.CenterX, probe.frames[0].state.CenterY);
    QCOMPARE(probe.frames[8].picture.pixel(centre), qRgb(255, 255, 255));  // the lens's core
    QCOMPARE(probe.frames[9].picture.pixel(centre), red);  // no lens: the disc shows
    QCOMPARE(probe.frames[3 * 6 + 3].state.MotionStep, -1);
    QCOMPARE(probe.frames[3 * 6 + 3].state.BodyPosition,
             probe.frames[3 * 6 + 2].state.BodyPosition - 1);
}

void MainFormTest::scrollBarMovesTheBody()
{
    CopyShippedPictures();
    auto form = ShownForm();
    QScrollBar* bar = form->ScrollBar1;
    const int bodyHeight = 100;
    auto offsetAt = [&](int position) { return lens::OffsetFromPosition(position, 233, bodyHeight); };
    // Every change the bar reports, with the offset the handler had set by then.
    std::vector<std::pair<int, lens::Extended>> seen;
    connect(bar, &QScrollBar::valueChanged, this,
            [&](int value) { seen.emplace_back(value, RunState.VerticalOffset); });

    FrameProbe probe(*form);
    // Input goes to the bar from the event queue, between frames, as a user's would.
    probe.QueuedAt(1, [&] {
        form->Scroll1->trigger();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->value(), 29);
        seen.clear();
        // Arrows and the trough move by one.
        QTest::mouseClick(bar, Qt::LeftButton, {}, ScrollBarPart(bar, QStyle::SC_ScrollBarAddLine).center());
        QCOMPARE(bar->value(), 30);
        QTest::mouseClick(bar, Qt::LeftButton, {}, ScrollBarPart(bar, QStyle::SC_ScrollBarAddPage).center());
        QCOMPARE(bar->value(), 31);
        QTest::mouseClick(bar, Qt::LeftButton, {}, ScrollBarPart(bar, QStyle::SC_ScrollBarSubLine).center());
        QCOMPARE(bar->value(), 30);
        QTest::mouseClick(bar, Qt::LeftButton, {}, ScrollBarPart(bar, QStyle::SC_ScrollBarSubPage).center());
        QCOMPARE(bar->value(), 29);
    });
    probe.QueuedAt(3, [&] {
        QTest::keyClick(bar, Qt::Key_Home);  // to the top
        QCOMPARE(RunState.VerticalOffset, 183.0L);
        QTest::keyClick(bar, Qt::Key_Up);  // already at the top: nothing happens
        QTest::keyClick(bar, Qt::Key_End);  // to the bottom
        QCOMPARE(RunState.VerticalOffset, -283.0L);
    });
    probe.QueuedAt(5, [&] {
        bar->setValue(50);
        seen.clear();
        // Drag the thumb from 50 up to 40: the offset follows every step of the drag.
        const QPoint grip = ScrollBarPart(bar, QStyle::SC_ScrollBarSlider).center();
        const QRect groove = ScrollBarPart(bar, QStyle::SC_ScrollBarGroove);
        const QRect slider = ScrollBarPart(bar, QStyle::SC_ScrollBarSlider);
        const double pixelsPerStep = double(groove.height() - slider.height()) / 100.0;
        SendMouse(bar, QEvent::MouseButtonPress, grip, Qt::LeftButton);
        for (int step = 1; step <= 10; ++step) {
            SendMouse(bar, QEvent::MouseMove, grip - QPoint(0, qRound(step * pixelsPerStep)),
                      Qt::LeftButton);
        }
        SendMouse(bar, QEvent::MouseButtonRelease, grip - QPoint(0, qRound(10 * pixelsPerStep)),
                  Qt::NoButton);
        QCOMPARE(bar->value(), 40);
        QCOMPARE(RunState.VerticalOffset, offsetAt(40));
        // Hiding the bar re-derives the position from the offset: the same position, so the
        // offset keeps its exact value.
        form->Scroll1->trigger();
        QVERIFY(bar->isHidden());
        QCOMPARE(bar->value(), 40);
        QCOMPARE(RunState.VerticalOffset, offsetAt(40));
    });
    probe.QueuedAt(7, [&] { form->close(); });
    ChooseGo(*form);

    // The frames followed: the run started at 29, went to the bottom and ended at 40.
    QVERIFY(probe.frames.size() >= 8);
    QCOMPARE(probe.frames.front().state.VerticalOffset, offsetAt(29));
    QVERIFY(std::any_of(probe.frames.begin(), probe.frames.end(),
                        [](const Frame& f) { return f.state.VerticalOffset == -283.0L; }));
    QCOMPARE(probe.frames.back().state.VerticalOffset, offsetAt(40));
    // Each position of the drag reached the handler once, in order, with its own offset.
    QVERIFY(seen.size() >= 2);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        QCOMPARE(seen[i].second, offsetAt(seen[i].first));
        if (i > 0) {
            QVERIFY(seen[i].first < seen[i - 1].first);
        }
    }
    QCOMPARE(seen.back().first, 40);
}

void MainFormTest::nestedGoRunsInsideTheFirstUntilClose()
{
    CopyShippedPictures();
    auto form = ShownForm();
    FrameProbe probe(*form);
    probe.At(4, [&] { form->InverseMotion1->trigger(); });
    // Each Go is handled inside the running loop's event processing, so it runs nested in it.
    probe.QueuedAt(6, [&] { form->Go1->trigger(); });
    probe.QueuedAt(14, [&] { form->Go1->trigger(); });
    std::int32_t positionAtClose = 0;
    probe.QueuedAt(20, [&] {
        positionAtClose = RunState.BodyPosition;
        form->close();
    });
    ChooseGo(*form);  // returns once every run has ended

    QVERIFY(!RunState.Running);
    // The nested runs restarted the sweep and kept the reversed motion: from 0 the first step
    // back wraps the body to the image's right edge.
    std::vector<std::size_t> restarts;
    for (std::size_t i = 1; i < probe.frames.size(); ++i) {
        if (probe.frames[i].state.BodyPosition == 707) {
            restarts.push_back(i);
        }
    }
    QCOMPARE(restarts.size(), std::size_t(2));
    // The first frame of a nested run is drawn over the outer run's last, uncleared frame. That
    // frame may not have been painted: the Go can be handled before the paint in the same pass.
    for (const std::size_t i : restarts) {
        const Frame& previous = probe.frames[i - 1];
        Frame outerLast = previous;
        outerLast.state.BodyPosition += previous.motionStepAfter;
        const QImage unpainted = ExpectedFrame(outerLast, previous);
        const QImage& nested = probe.frames[i].picture;
        QVERIFY(nested == ExpectedFrame(probe.frames[i], previous, previous.picture) ||
                nested == ExpectedFrame(probe.frames[i], previous, unpainted));
    }
    // When the first nested run starts, the outer body is in view, so its pixels must still show.
    QVERIFY(probe.frames[restarts[0]].picture !=
            ExpectedFrame(probe.frames[restarts[0]], probe.frames[restarts[0] - 1]));
    // Nothing was composed after the close, and every loop cleared the surface on its way out.
    QCOMPARE(RunState.BodyPosition, positionAtClose);
    QVERIFY(AllBlack(form->Image->Canvas()));
}

void MainFormTest::closingDuringARunEndsTheProgram()
{
    CopyShippedPictures();
    auto form = ShownForm();
    FrameProbe probe(*form);
    std::int32_t positionAtClose = 0;
    probe.QueuedAt(5, [&] {
        positionAtClose = RunState.BodyPosition;
        form->close();
        // A Go still queued behind the close starts nothing.
        QTimer::singleShot(0, form->Go1, &QAction::trigger);
    });
    QTimer::singleShot(0, form->Go1, &QAction::trigger);
    QCOMPARE(QApplication::exec(), 0);

    QVERIFY(!RunState.Running);
    QVERIFY(form->isHidden());
    QCOMPARE(RunState.BodyPosition, positionAtClose);
    QCOMPARE(probe.frames.size(), std::size_t(6));
    QVERIFY(AllBlack(form->Image->Canvas()));
}

void MainFormTest::closingWhileIdleEndsTheProgramAtOnce()
{
    CopyShippedPictures();
    auto form = ShownForm();
    QTimer::singleShot(0, form.get(), &QWidget::close);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(form->isHidden());
    QVERIFY(!RunState.Running);
    QCOMPARE(RunState.BodyPosition, 0);
}

void MainFormTest::goBeyondTheNestingLimitRestartsInPlace()
{
    CopyShippedPictures();
    auto form = ShownForm();
    constexpr int Goes = 10000;
    int frames = 0;
    int deepest = 0;
    bool closing = false;
    connect(form.get(), &TMainForm::FrameComposed, this, [&] {
        ++frames;
        deepest = std::max(deepest, form->RunDepth());
        if (frames == 3) {
            for (int i = 0; i < Goes; ++i) {
                form->Go1->trigger();
            }
        }
        // Every Go composes at least one frame; close once they all have.
        if (frames > Goes + 3 && !closing) {
            closing = true;
            QTimer::singleShot(0, form.get(), &QWidget::close);
        }
    });
    QTimer::singleShot(0, form->Go1, &QAction::trigger);
    QCOMPARE(QApplication::exec(), 0);

    QVERIFY(closing);
    QCOMPARE(deepest, TMainForm::MaxRunDepth);
    QCOMPARE(form->RunDepth(), 0);  // every loop has returned
    QVERIFY(!RunState.Running);
    QVERIFY(AllBlack(form->Image->Canvas()));
}

void MainFormTest::scrollBarTakesFocusAndKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("position");
    QTest::newRow("Up") << int(Qt::Key_Up) << 29 << 28;
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << 29 << 28;
    QTest::newRow("Down") << int(Qt::Key_Down) << 29 << 30;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 29 << 30;
    QTest::newRow("Home") << int(Qt::Key_Home) << 29 << 0;
    QTest::newRow("End") << int(Qt::Key_End) << 29 << 100;
    QTest::newRow("Up at the top") << int(Qt::Key_Up) << 0 << 0;
    QTest::newRow("Down at the bottom") << int(Qt::Key_Down) << 100 << 100;
}

void MainFormTest::scrollBarTakesFocusAndKeys()
{
    QFETCH(int, key);
    QFETCH(int, start);
    QFETCH(int, position);
    CopyShippedPictures();
    auto form = ShownForm();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QScrollBar* bar = form->ScrollBar1;
    FrameProbe probe(*form);
    int changes = 0;
    connect(bar, &QScrollBar::valueChanged, this, [&] { ++changes; });
    probe.QueuedAt(1, [&] {
        form->Scroll1->trigger();
        bar->setValue(start);
        // A click in the bar gives it the focus; keys typed into the window then move it.
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          ScrollBarPart(bar, QStyle::SC_ScrollBarSlider).center());
        QVERIFY(bar->hasFocus());
        changes = 0;
        QTest::keyClick(form->windowHandle(), Qt::Key(key));
        QCOMPARE(bar->value(), position);
        QCOMPARE(changes, position == start ? 0 : 1);
        QCOMPARE(RunState.VerticalOffset, lens::OffsetFromPosition(position, 233, 100));
        // Hidden, it gives the focus up; shown again, Tab brings it back.
        form->Scroll1->trigger();
        QVERIFY(!bar->hasFocus());
        form->Scroll1->trigger();
        QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
        QVERIFY(bar->hasFocus());
    });
    probe.QueuedAt(3, [&] { form->close(); });
    ChooseGo(*form);
    QVERIFY(probe.frames.size() >= 4);
}

void MainFormTest::goByKeyLeavesTheMenuBarUnhighlighted()
{
    CopyShippedPictures();
    auto form = ShownForm();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // The menu bar shows "Go" for a moment after its key, then lets it go; a run started
    // inside its handling of the key would keep it highlighted for as long as the run lasts.
    int frames = 0;
    bool highlightedAtFirst = false;
    bool released = false;
    connect(form.get(), &TMainForm::FrameComposed, this, [&] {
        const bool highlighted = form->MainMenu1->activeAction() != nullptr;
        if (++frames == 1) {
            highlightedAtFirst = highlighted;
        }
        if ((!highlighted || frames == 20000) && !released) {
            released = !highlighted;
            QTimer::singleShot(0, form.get(), &QWidget::close);
            frames = 20001;
        }
    });
    QTimer::singleShot(0, this, [&] {
        QTest::keyClick(form->windowHandle(), Qt::Key_G, Qt::AltModifier);
    });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(highlightedAtFirst);  // the key did reach the menu bar
    QVERIFY(released);
}

void MainFormTest::specialFileAtStartUpIsRefused()
{
    // A named pipe would block an ordinary open for ever, before any window appears.
    QVERIFY(mkfifo("Lens.bmp", 0600) == 0);
    BoxCatcher catcher;
    auto form = ShownForm();
    QCOMPARE(catcher.boxes.size(), std::size_t(1));
    const QString path = QDir::current().absoluteFilePath("Lens.bmp");
    QVERIFY2(catcher.boxes.front().text.startsWith("Cannot open file \"" + path + "\". "),
             qPrintable(catcher.boxes.front().text));
    QVERIFY(RunState.LensBitmap.Empty());
    QCOMPARE(RunState.MotionStep, 0);
}

QTEST_MAIN(MainFormTest)
#include "main_form_test.moc"
