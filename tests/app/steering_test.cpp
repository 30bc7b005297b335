// Steering a run on the offscreen platform: the pace rule under a fake clock, pause and step,
// speed keys, dragging the body and dropping pictures, driven through the real keys, mouse and
// menus of the window.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bmp_writer.h"
#include "lens/core/frame.h"
#include "main_unit.h"
#include "picture_loader.h"
#include "run_pace.h"
#include "steering.h"
#include "surface_view.h"
#include "window_test_support.h"

Q_DECLARE_METATYPE(std::vector<int>)

namespace {

using namespace std::chrono_literals;
using Clock = RunPace::Clock;
using window_test::ActiveForm;
using window_test::ChooseGo;
using window_test::RunWith;
using window_test::ComposedOnBlack;
using window_test::SendMouse;
using window_test::SurfaceImage;

/// A clock that moves only when the test moves it.
struct FakeClock {
    Clock::time_point now{std::chrono::hours(1)};
    std::function<Clock::time_point()> Reader()
    {
        return [this] { return now; };
    }
};

std::chrono::nanoseconds Period(int framesPerSecond)
{
    return std::chrono::nanoseconds(std::chrono::seconds(1)) / framesPerSecond;
}

/// A sleep of one period less `work`, give or take the nanosecond a period is rounded to.
bool IsRestOfPeriod(std::chrono::nanoseconds sleep, std::chrono::nanoseconds work)
{
    const auto rest = Period(60) - work;
    return sleep >= rest - 1ns && sleep <= rest + 1ns;
}

/// Runs `step` from the event queue once `passes` further event rounds of the loop have gone by.
/// Each round arms a 1 ms timer, so no two rounds are served by one pass of a loop that sleeps
/// between its passes.
void AfterRounds(QObject* context, int passes, std::function<void()> step)
{
    if (passes == 0) {
        step();
        return;
    }
    QTimer::singleShot(1ms, context, [context, passes, step = std::move(step)]() mutable {
        AfterRounds(context, passes - 1, std::move(step));
    });
}

/// Sends a drag of `data` into the window and, if it was taken, drops it there.
bool DropOn(QWidget* window, const QMimeData& data)
{
    const QPoint at = window->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    QCoreApplication::sendPostedEvents();
    return drop.isAccepted();
}

Steering& SteeringOf(TMainForm& form)
{
    return *form.findChild<Steering*>();
}

}  // namespace

class SteeringTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void paceStepsAlongTheList_data();
    void paceStepsAlongTheList();
    void designedPaceComposesAndSleeps1ms();
    void pacedSleepsKeepADeadline_data();
    void pacedSleepsKeepADeadline();
    void deadlineRestartsAfterAHold();
    void paceTooFastForTheMachineRunsFlatOut();

    void contextMenuOffersTheControlsWithTheirKeys();
    void speedKeysAndMenuFollowThePace();
    void pauseHoldsTheFrameAndStepAdvancesOne();
    void showCommandsRedrawAPausedFrameAtOnce();
    void spaceAndStepBeforeGoDoNothing();
    void goWhilePausedRuns();
    void dragPutsTheBodyCentreUnderThePointer_data();
    void dragPutsTheBodyCentreUnderThePointer();
    void dragBeforeGoDoesNothing();
    void droppedFileBecomesTheBody();
    void openLensPictureRedrawsAPausedFrame();
    void anErrorInAControlShowsTheBox();

private:
    std::unique_ptr<window_test::CurrentFolder> folder_;
};

void SteeringTest::init()
{
    window_test::StartAfresh(folder_, /*shippedPictures=*/true);
}

void SteeringTest::cleanup()
{
    folder_.reset();
}

// ---- The pace rule, on a clock the test moves.

void SteeringTest::paceStepsAlongTheList_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("slower");
    QTest::addColumn<int>("faster");
    QTest::newRow("designed") << 0 << 240 << 0;
    QTest::newRow("240") << 240 << 120 << 0;
    QTest::newRow("120") << 120 << 60 << 240;
    QTest::newRow("60") << 60 << 30 << 120;
    QTest::newRow("30") << 30 << 10 << 60;
    QTest::newRow("10") << 10 << 2 << 30;
    QTest::newRow("2") << 2 << 2 << 10;
    QTest::newRow("45 unlisted") << 45 << 30 << 60;
    QTest::newRow("1000 unlisted") << 1000 << 240 << 0;
    QTest::newRow("1 unlisted") << 1 << 1 << 2;
    QTest::newRow("3 unlisted") << 3 << 2 << 10;
    QTest::newRow("241 unlisted") << 241 << 240 << 0;
}

void SteeringTest::paceStepsAlongTheList()
{
    QFETCH(int, from);
    QFETCH(int, slower);
    QFETCH(int, faster);
    RunPace pace;
    pace.SetFramesPerSecond(from);
    QCOMPARE(pace.FramesPerSecond(), from);
    pace.Slower();
    QCOMPARE(pace.FramesPerSecond(), slower);
    pace.SetFramesPerSecond(from);
    pace.Faster();
    QCOMPARE(pace.FramesPerSecond(), faster);
}

void SteeringTest::designedPaceComposesAndSleeps1ms()
{
    FakeClock clock;
    RunPace pace(clock.Reader());
    QCOMPARE(pace.FramesPerSecond(), 0);
    pace.RunStarting();
    for (const auto took : {0ms, 3ms, 2000ms, 1ms}) {
        const PassPlan plan = pace.NextPass();
        QVERIFY(plan.compose);
        QCOMPARE(plan.sleep, std::chrono::nanoseconds(1ms));
        QVERIFY(!pace.Holding());
        clock.now += took + plan.sleep;
    }
}

void SteeringTest::pacedSleepsKeepADeadline_data()
{
    QTest::addColumn<int>("framesPerSecond");
    QTest::addColumn<std::vector<int>>("workMicroseconds");  // per pass, before its sleep
    QTest::newRow("60, uneven work") << 60 << std::vector<int>{0, 3000, 16000, 500, 9000, 1};
    QTest::newRow("10, uneven work") << 10 << std::vector<int>{2000, 90000, 0, 45000};
    QTest::newRow("240, tight") << 240 << std::vector<int>{4000, 100, 4100, 0};
    QTest::newRow("7, unlisted") << 7 << std::vector<int>{1000, 100000, 10};
    QTest::newRow("1000, no work") << 1000 << std::vector<int>{0};
}

void SteeringTest::pacedSleepsKeepADeadline()
{
    QFETCH(int, framesPerSecond);
    QFETCH(std::vector<int>, workMicroseconds);
    FakeClock clock;
    RunPace pace(clock.Reader());
    pace.SetFramesPerSecond(framesPerSecond);
    pace.RunStarting();
    // The loop asks for a plan, composes (work), sleeps, handles events (more work), and so on.
    // The first frame goes at once; from the second on, frame k leaves its sleep k - 1 periods
    // after the second did, plus only its own work.
    Clock::time_point secondOut;
    const int passes = 3 * framesPerSecond;  // three seconds of the fake clock
    for (int k = 0; k < passes; ++k) {
        const auto work = std::chrono::microseconds(workMicroseconds[k % workMicroseconds.size()]);
        const PassPlan plan = pace.NextPass();
        QVERIFY(plan.compose);
        QVERIFY(plan.sleep >= 0ns);
        clock.now += work / 2;  // composing
        clock.now += plan.sleep;
        const Clock::time_point out = clock.now - work / 2;
        clock.now += work - work / 2;  // the events
        if (k == 0) {
            QCOMPARE(plan.sleep, 0ns);
            continue;
        }
        if (k == 1) {
            secondOut = out;
        }
        // (k - 1) / framesPerSecond seconds, give or take the nanosecond a period rounds to.
        const auto span = std::chrono::nanoseconds(out - secondOut);
        const auto expected =
            std::chrono::nanoseconds(std::chrono::seconds(k - 1)) / framesPerSecond;
        QVERIFY2(span >= expected - 1ns && span <= expected + 1ns, qPrintable(QString::number(k)));
    }
}

void SteeringTest::deadlineRestartsAfterAHold()
{
    FakeClock clock;
    RunPace pace(clock.Reader());
    pace.SetFramesPerSecond(60);
    pace.RunStarting();
    const auto work = 2ms;
    auto pass = [&] {
        const PassPlan plan = pace.NextPass();
        clock.now += work + plan.sleep;
        return plan;
    };
    for (int k = 0; k < 5; ++k) {
        pass();
    }

    // Paused for three seconds: every pass holds and sleeps a few ms, however long it lasts.
    pace.SetPaused(true);
    QVERIFY(pace.Holding());
    for (int k = 0; k < 10; ++k) {
        const PassPlan held = pass();
        QVERIFY(!held.compose);
        QVERIFY(held.sleep > 0ns && held.sleep <= 10ms);
        clock.now += 300ms;
    }
    pace.SetPaused(false);
    // The pace starts afresh: the next frame a period after the held one, then a period apart,
    // not a burst to catch up.
    QCOMPARE(pass().sleep, std::chrono::nanoseconds(Period(60)));
    for (int k = 0; k < 5; ++k) {
        QVERIFY(IsRestOfPeriod(pass().sleep, work));
    }

    // A pass held up without a hold of the pace's own (a modal box) restarts the count too.
    clock.now += 2s;
    QCOMPARE(pass().sleep, std::chrono::nanoseconds(Period(60)));
    for (int k = 0; k < 5; ++k) {
        QVERIFY(IsRestOfPeriod(pass().sleep, work));
    }

    // A pass a little late goes at once, and the next makes up the rest: the pace holds.
    clock.now += Period(60) - work + 5ms;
    QCOMPARE(pass().sleep, 0ns);
    QVERIFY(IsRestOfPeriod(pass().sleep, work + 5ms));
    QVERIFY(IsRestOfPeriod(pass().sleep, work));
    // More than a frame late: at once, and the pace goes on from there without making up.
    clock.now += Period(60) - work + 30ms;
    QCOMPARE(pass().sleep, 0ns);
    for (int k = 0; k < 5; ++k) {
        QVERIFY(IsRestOfPeriod(pass().sleep, work));
    }

    // Dragging holds like a pause.
    pace.SetDragging(true);
    QVERIFY(!pass().compose);
    clock.now += 1s;
    pace.SetDragging(false);
    QCOMPARE(pass().sleep, std::chrono::nanoseconds(Period(60)));
    QVERIFY(IsRestOfPeriod(pass().sleep, work));
}

void SteeringTest::paceTooFastForTheMachineRunsFlatOut()
{
    FakeClock clock;
    RunPace pace(clock.Reader());
    pace.SetFramesPerSecond(60);
    pace.RunStarting();
    // Every pass takes one and a half periods. Past the run's second frame, which waits a
    // period after the first is shown, no sleep is ever added on top.
    for (int k = 0; k < 120; ++k) {
        const PassPlan plan = pace.NextPass();
        QVERIFY(plan.compose);
        QCOMPARE(plan.sleep, k == 1 ? std::chrono::nanoseconds(Period(60)) : 0ns);
        clock.now += 25ms + plan.sleep;
    }
}

// ---- The window's keys and menus.

void SteeringTest::contextMenuOffersTheControlsWithTheirKeys()
{
    auto form = ActiveForm();
    Steering& steering = SteeringOf(*form);
    const QList<QAction*> items = form->ContextMenu->actions();
    QVERIFY(items.size() >= 5);
    const std::vector<std::pair<QAction*, QString>> expected = {
        {steering.Pause, "Pause"},
        {steering.Step, "Step"},
        {steering.SpeedMenu->menuAction(), "Speed"},
        {steering.OpenBody, "Open Body Picture…"},
        {steering.OpenLens, "Open Lens Picture…"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(items[qsizetype(i)], expected[i].first);
        QCOMPARE(items[qsizetype(i)]->text(), expected[i].second);
    }
    QCOMPARE(steering.Pause->shortcut(), QKeySequence(Qt::Key_Space));
    QCOMPARE(steering.Step->shortcut(), QKeySequence(Qt::Key_Period));
    QCOMPARE(steering.OpenBody->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    for (QAction* keyed : {steering.Pause, steering.Step, steering.Slower, steering.Faster,
                           steering.OpenBody}) {
        QVERIFY(form->actions().contains(keyed));
        QCOMPARE(keyed->shortcutContext(), Qt::ApplicationShortcut);
    }
    QStringList paces;
    for (QAction* choice : steering.SpeedMenu->actions()) {
        if (choice->isCheckable()) {
            paces << choice->text();
        }
    }
    QCOMPARE(paces, (QStringList{"2 Frames/s", "10 Frames/s", "30 Frames/s", "60 Frames/s",
                                 "120 Frames/s", "240 Frames/s", "Designed Pace"}));
    // The menu bar is as designed.
    QCOMPARE(form->MainMenu1->actions().size(), 2);
}

void SteeringTest::speedKeysAndMenuFollowThePace()
{
    auto form = ActiveForm();
    Steering& steering = SteeringOf(*form);
    QWindow* window = form->windowHandle();
    auto checked = [&] {
        QStringList texts;
        for (QAction* choice : steering.SpeedMenu->actions()) {
            if (choice->isChecked()) {
                texts << choice->text();
            }
        }
        return texts;
    };
    QCOMPARE(checked(), QStringList{"Designed Pace"});

    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int pace;
        QStringList checked;
    };
    const std::vector<Press> presses = {
        {Qt::Key_Plus, {}, 0, {"Designed Pace"}},  // already the fastest
        {Qt::Key_Minus, {}, 240, {"240 Frames/s"}},
        {Qt::Key_Minus, Qt::KeypadModifier, 120, {"120 Frames/s"}},
        {Qt::Key_Equal, {}, 240, {"240 Frames/s"}},
        {Qt::Key_Minus, {}, 120, {"120 Frames/s"}},
        {Qt::Key_Plus, Qt::KeypadModifier, 240, {"240 Frames/s"}},
        {Qt::Key_Plus, {}, 0, {"Designed Pace"}},
    };
    for (const Press& press : presses) {
        QTest::keyClick(window, press.key, press.modifiers);
        QCOMPARE(form->Pace().FramesPerSecond(), press.pace);
        QCOMPARE(checked(), press.checked);
    }

    form->Pace().SetFramesPerSecond(45);  // as the command line sets it
    QCOMPARE(checked(), QStringList{});
    QTest::keyClick(window, Qt::Key_Minus);
    QCOMPARE(form->Pace().FramesPerSecond(), 30);

    // A choice in the menu.
    steering.SpeedMenu->actions()[3]->trigger();
    QCOMPARE(form->Pace().FramesPerSecond(), 60);
    QCOMPARE(checked(), QStringList{"60 Frames/s"});
}

void SteeringTest::pauseHoldsTheFrameAndStepAdvancesOne()
{
    auto form = ActiveForm();
    Steering& steering = SteeringOf(*form);
    QWindow* window = form->windowHandle();
    QSignalSpy composed(form.get(), &TMainForm::FrameComposed);
    const QSize size = form->Image->size();

    RunWith(*form, [&] {
        QTest::keyClick(window, Qt::Key_Space);
        QVERIFY(form->Pace().Paused());
        QCOMPARE(steering.Pause->text(), QString("Resume"));
        const QImage held = SurfaceImage(form->Image->Canvas());
        const std::int32_t position = RunState.BodyPosition;
        const qsizetype framesBefore = composed.size();

        AfterRounds(this, 40, [&, held, position, framesBefore] {
            // Many passes later: nothing composed, nothing cleared, nothing moved.
            QCOMPARE(composed.size(), framesBefore);
            QCOMPARE(RunState.BodyPosition, position);
            QVERIFY(SurfaceImage(form->Image->Canvas()) == held);

            // Each "." composes exactly the core's next frame.
            for (int step = 1; step <= 3; ++step) {
                const QImage expected = ComposedOnBlack(RunState, size, form->Options());
                QTest::keyClick(window, Qt::Key_Period);
                QCOMPARE(composed.size(), framesBefore + step);
                QCOMPARE(RunState.BodyPosition, position + step * RunState.MotionStep);
                QVERIFY(SurfaceImage(form->Image->Canvas()) == expected);
            }
            const std::int32_t stepped = RunState.BodyPosition;
            QTest::keyClick(window, Qt::Key_Space);  // resume
            QVERIFY(!form->Pace().Paused());
            QCOMPARE(steering.Pause->text(), QString("Pause"));
            // Running: "." does nothing of its own; the sweep goes on from where it stood.
            const qsizetype framesNow = composed.size();
            QTest::keyClick(window, Qt::Key_Period);
            QCOMPARE(composed.size(), framesNow);
            AfterRounds(this, 5, [&, stepped] {
                QVERIFY(RunState.BodyPosition > stepped);
                form->close();
            });
        });
    });
    QVERIFY(!RunState.Running);
}

void SteeringTest::showCommandsRedrawAPausedFrameAtOnce()
{
    auto form = ActiveForm();
    QSignalSpy composed(form.get(), &TMainForm::FrameComposed);
    const QSize size = form->Image->size();
    RunWith(*form, [&] {
        QTest::keyClick(form->windowHandle(), Qt::Key_Space);
        // The held state redrawn in place: composed as a frame that does not advance.
        auto heldFrame = [&] {
            lens::RunState held = RunState;
            held.MotionStep = 0;
            return ComposedOnBlack(held, size, form->Options());
        };
        const std::int32_t position = RunState.BodyPosition;
        for (QAction* command : {form->Circle1, form->Original1, form->Images1, form->Lens1}) {
            const qsizetype before = composed.size();
            command->trigger();
            QCOMPARE(composed.size(), before + 1);
            QVERIFY(SurfaceImage(form->Image->Canvas()) == heldFrame());
        }
        QVERIFY(SurfaceImage(form->Image->Canvas()).pixel(10, 10) == qRgb(0, 0, 0));
        QVERIFY(form->Circle1->isChecked());

        // A scroll move, too.
        form->Scroll1->trigger();
        const qsizetype before = composed.size();
        form->ScrollBar1->setValue(form->ScrollBar1->value() + 7);
        QCOMPARE(composed.size(), before + 1);
        QVERIFY(SurfaceImage(form->Image->Canvas()) == heldFrame());
        QCOMPARE(RunState.BodyPosition, position);
        form->close();
    });
}

void SteeringTest::spaceAndStepBeforeGoDoNothing()
{
    auto form = ActiveForm();
    QSignalSpy composed(form.get(), &TMainForm::FrameComposed);
    QTest::keyClick(form->windowHandle(), Qt::Key_Space);
    QTest::keyClick(form->windowHandle(), Qt::Key_Period);
    QVERIFY(!form->Pace().Paused());
    QCOMPARE(SteeringOf(*form).Pause->text(), QString("Pause"));
    QCOMPARE(composed.size(), 0);
    QCOMPARE(RunState.BodyPosition, 0);
}

void SteeringTest::goWhilePausedRuns()
{
    auto form = ActiveForm();
    QSignalSpy composed(form.get(), &TMainForm::FrameComposed);
    RunWith(*form, [&] {
        QTest::keyClick(form->windowHandle(), Qt::Key_Space);
        QVERIFY(form->Pace().Paused());
        form->Go1->trigger();  // nests a run; its frames are counted from inside it
        const qsizetype before = composed.size();
        AfterRounds(this, 1, [&, before] {
            QVERIFY(!form->Pace().Paused());
            QCOMPARE(SteeringOf(*form).Pause->text(), QString("Pause"));
            AfterRounds(this, 5, [&, before] {
                QVERIFY(composed.size() > before + 3);
                form->close();
            });
        });
    });
    QCOMPARE(form->RunDepth(), 0);
}

void SteeringTest::dragPutsTheBodyCentreUnderThePointer_data()
{
    // A 9 x 7 body: its centre pixel is column 4, row 3. The designed window's lens centre is
    // (353, 233).
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("bodyPosition");
    QTest::addColumn<int>("verticalOffset");
    QTest::addColumn<int>("barPosition");
    QTest::newRow("on the lens") << QPoint(353, 233) << 316 << -3 << 50;
    QTest::newRow("top left") << QPoint(0, 0) << -37 << 230 << 0;
    QTest::newRow("bottom right") << QPoint(700, 460) << 663 << -230 << 98;
    QTest::newRow("upper left") << QPoint(100, 50) << 63 << 180 << 11;
    QTest::newRow("above the window") << QPoint(10, -100) << -27 << 330 << 0;
    QTest::newRow("below the window") << QPoint(200, 900) << 163 << -670 << 100;
}

void SteeringTest::dragPutsTheBodyCentreUnderThePointer()
{
    QFETCH(QPoint, at);
    QFETCH(int, bodyPosition);
    QFETCH(int, verticalOffset);
    QFETCH(int, barPosition);
    // A pale blue body with a white centre, drawn unlensed only.
    const lens::ColorValue blue = 0xF0C0C0;
    const lens::ColorValue white = 0xFFFFFF;
    std::vector<std::int32_t> pixels(9 * 7, std::int32_t(blue));
    pixels[3 * 9 + 4] = std::int32_t(white);
    QVERIFY(test_support::WriteBmp("Body.bmp", 9, 7, pixels));

    auto form = ActiveForm();
    form->Original1->trigger();
    form->Images1->trigger();
    form->Lens1->trigger();
    QSignalSpy barMoves(form->ScrollBar1, &QScrollBar::valueChanged);
    QSignalSpy composed(form.get(), &TMainForm::FrameComposed);
    RunWith(*form, [&] {
        // Press somewhere else first, then move to the point: both place the body.
        const QPoint start(300, 300);
        barMoves.clear();
        SendMouse(form->Image, QEvent::MouseButtonPress, start, Qt::LeftButton);
        QVERIFY(form->Pace().Holding());
        QCOMPARE(RunState.BodyPosition, 300 - 353 + 320 - 4);
        const qsizetype before = composed.size();
        SendMouse(form->Image, QEvent::MouseMove, at, Qt::LeftButton);
        QCOMPARE(composed.size(), before + 1);  // redrawn at once

        QCOMPARE(RunState.BodyPosition, bodyPosition);
        QCOMPARE(RunState.VerticalOffset, lens::Extended(verticalOffset));  // not the bar's
        QCOMPARE(form->ScrollBar1->value(), barPosition);
        QCOMPARE(barMoves.size(), 0);
        const QImage frame = SurfaceImage(form->Image->Canvas());
        if (frame.rect().contains(at)) {
            QCOMPARE(frame.pixel(at), qRgb(0xFF, 0xFF, 0xFF));
            QCOMPARE(frame.pixel(at + QPoint(1, 0)), qRgb(0xC0, 0xC0, 0xF0));
        }

        // Held while the button is down; released, the sweep goes on from there.
        AfterRounds(this, 5, [&, before] {
            QCOMPARE(composed.size(), before + 1);
            QCOMPARE(RunState.BodyPosition, bodyPosition);
            SendMouse(form->Image, QEvent::MouseButtonRelease, at, Qt::NoButton);
            QVERIFY(!form->Pace().Holding());
            const int released = int(composed.size());
            QObject::connect(form.get(), &TMainForm::FrameComposed, form.get(), [&, released] {
                if (composed.size() == released + 1) {
                    QCOMPARE(RunState.BodyPosition, bodyPosition + 1);
                    QTimer::singleShot(0, form.get(), &QWidget::close);
                }
            });
        });
    });
}

void SteeringTest::dragBeforeGoDoesNothing()
{
    auto form = ActiveForm();
    QSignalSpy composed(form.get(), &TMainForm::FrameComposed);
    const int bar = form->ScrollBar1->value();
    SendMouse(form->Image, QEvent::MouseButtonPress, {100, 50}, Qt::LeftButton);
    SendMouse(form->Image, QEvent::MouseMove, {120, 60}, Qt::LeftButton);
    SendMouse(form->Image, QEvent::MouseButtonRelease, {120, 60}, Qt::NoButton);
    QCOMPARE(RunState.BodyPosition, 0);
    QCOMPARE(RunState.VerticalOffset, 0.0L);
    QCOMPARE(form->ScrollBar1->value(), bar);
    QVERIFY(!form->Pace().Holding());
    QCOMPARE(composed.size(), 0);
}

void SteeringTest::droppedFileBecomesTheBody()
{
    auto form = ActiveForm();
    QVERIFY(form->acceptDrops());
    QVERIFY(test_support::WriteBmp("Dropped.bmp", 5, 3, std::vector<std::int32_t>(15, 0xFFFFFF)));

    QMimeData remote;
    remote.setUrls({QUrl("https://example.org/Dropped.bmp")});
    QVERIFY(!DropOn(form.get(), remote));
    QCOMPARE(RunState.BodyBitmap.Width(), 100);

    QMimeData local;
    local.setUrls({QUrl("https://example.org/x.bmp"),
                   QUrl::fromLocalFile(QDir::current().filePath("Dropped.bmp"))});
    QVERIFY(DropOn(form.get(), local));
    QCOMPARE(RunState.BodyBitmap.Width(), 5);
    QCOMPARE(RunState.BodyBitmap.Height(), 3);
}

void SteeringTest::openLensPictureRedrawsAPausedFrame()
{
    // A 3 x 3 lens of pale violet.
    QVERIFY(test_support::WriteBmp("Small.bmp", 3, 3, std::vector<std::int32_t>(9, 0xF0A0F0)));
    const QString path = QDir::current().filePath("Small.bmp");
    auto form = ActiveForm();
    QSignalSpy composed(form.get(), &TMainForm::FrameComposed);
    RunWith(*form, [&] {
        QTest::keyClick(form->windowHandle(), Qt::Key_Space);
        // Answers the open dialog as soon as it is up.
        QTimer answer;
        bool asked = false;
        connect(&answer, &QTimer::timeout, this, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                asked = true;
                QVERIFY(dialog->nameFilters().join(";;") == PictureFileFilter());
                dialog->selectFile(path);
                static_cast<QDialog*>(dialog)->accept();
            }
        });
        answer.start(0);
        const qsizetype before = composed.size();
        SteeringOf(*form).OpenLens->trigger();
        answer.stop();
        QVERIFY(asked);
        QCOMPARE(RunState.LensBitmap.Width(), 3);
        QCOMPARE(composed.size(), before + 1);
        const QImage frame = SurfaceImage(form->Image->Canvas());
        QCOMPARE(frame.pixel(RunState.CenterX - 1, RunState.CenterY - 1), qRgb(0xF0, 0xA0, 0xF0));
        form->close();
    });
}

void SteeringTest::anErrorInAControlShowsTheBox()
{
    // Whatever a control beyond the designed menus throws becomes the error box, as for the
    // designed handlers; the program carries on.
    auto form = ActiveForm();
    window_test::BoxCatcher boxes;
    form->Pace().SetOnChange([] { throw std::runtime_error("the pace went wrong"); });
    QTest::keyClick(form.get(), Qt::Key_Minus);  // Slower
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("the pace went wrong.")});
    QCOMPARE(form->Pace().FramesPerSecond(), 240);
    SteeringOf(*form).SpeedMenu->actions()[0]->trigger();
    QCOMPARE(boxes.Texts().size(), 2);
    QCOMPARE(form->Pace().FramesPerSecond(), 2);
}

QTEST_MAIN(SteeringTest)
#include "steering_test.moc"
