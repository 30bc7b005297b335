// The ray-traced images, the light-curve window and saving the frame, on the offscreen platform,
// driven through the window's actions and keys while real runs go.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

#include "frame_saver.h"
#include "lens/analysis/light_curve.h"
#include "lens/analysis/ray_traced_frame.h"
#include "lens/core/frame.h"
#include "light_curve_window.h"
#include "main_unit.h"
#include "lens_session.h"
#include "physics_views.h"
#include "surface_view.h"
#include "window_test_support.h"

namespace {

using window_test::BoxCatcher;
using window_test::ComposedOnBlack;
using window_test::ShownForm;
using window_test::SurfaceImage;

/// Runs the step given for a frame number right after that frame is composed (0 is the first),
/// and closes the window from the event queue after `last`.
class FrameScript : public QObject {
public:
    // Counts composed frames and looks each number up in `steps_`. The script keeps a reference to
    // the form, so the form must outlive it; the tests declare the form first for that reason.
    FrameScript(TMainForm& form, int last) : form_(form), last_(last)
    {
        // `this` is the connection's context, so the connection ends with the script and the
        // lambda cannot run on a destroyed one.
        connect(&form, &TMainForm::FrameComposed, this, [this] {
            // The counter moves on before the step runs: inside the step for frame 5, `frames`
            // already reads 6.
            const int index = frames++;
            if (auto step = steps_.find(index); step != steps_.end()) {
                step->second();
            }
            if (index == last_ || stopNow) {
                // Frames can still be composed before the queued close is handled. With `last_` at
                // -1, which no index equals, reaching the old last frame cannot queue a second
                // close.
                stopNow = false;
                last_ = -1;
                // The step runs inside the emission of FrameComposed, so the close is left to the
                // event queue, after that handler has returned.
                QTimer::singleShot(0, &form_, &QWidget::close);
            }
        });
    }

    // A second step for the same frame replaces the first. A step given for a frame already
    // composed does not run.
    void At(int frame, std::function<void()> step) { steps_[frame] = std::move(step); }
    /// Starts the run from the event queue and returns the application's exit status once the
    /// window has closed.
    int Run()
    {
        // The zero timer fires only once exec() is processing events, so the run starts inside the
        // loop that the later close has to end.
        QTimer::singleShot(0, form_.Go1, &QAction::trigger);
        return QApplication::exec();
    }

    int frames = 0;
    bool stopNow = false;  ///< set by a step: close after this frame

private:
    TMainForm& form_;
    int last_;
    std::map<int, std::function<void()>> steps_;
};

/// The frame the core composes with `options` onto black, from the state of the frame just
/// composed (one MotionStep back).
QImage CoreFrame(const TMainForm& form, lens::DisplayOptions options)
{
    // Works on a copy, so recomposing a frame from within a step does not disturb the run that is
    // still going.
    lens::RunState state = RunState;
    state.BodyPosition -= state.MotionStep;
    const lens::DrawingSurface& canvas = form.Image->Canvas();
    lens::DrawingSurface surface =
        window_test::BlackSurface(QSize(canvas.Width(), canvas.Height()));
    lens::ComposeRayTracedFrame(state, surface, options, form.Image->width(),
                                form.Image->height(), form.findChild<LensSession*>()->Model());
    return window_test::SurfaceImage(surface);
}

/// The analytic curve R's arithmetic gives for the current picture, image and offset.
std::vector<double> ExpectedAnalytic(const LightCurveWindow& window)
{
    // Reads the global RunState at the moment of the call, so call it while the body and offset
    // are still those of the curve being checked.
    return lens::AnalyticCurve(RunState.BodyBitmap, window.Positions(),
                               static_cast<double>(RunState.VerticalOffset),
                               static_cast<double>(RunState.RingRadius));
}

std::vector<double> AnalyticSeries(const LightCurveWindow& window)
{
    std::vector<double> series;
    for (const lens::LightCurveRow& row : window.Rows()) {
        series.push_back(row.Analytic);
    }
    return series;
}

// Looks the label up by object name. A missing label gives a placeholder text instead of a null
// dereference.
QString Shown(const LightCurveWindow& window, const char* name)
{
    const auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
    return label == nullptr ? QStringLiteral("(no label)") : label->text();
}

}  // namespace

class PhysicsViewsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and around each row of a
    // data-driven one, so no test starts from the RunState another has left.
    void init();
    void cleanup();

    void contextMenuOffersTheViews();
    void keyRTogglesRayTracedImages();
    void rayTracedRunShowsTheTracedFrame();
    void lightCurveBeforeGoSaysItAppearsWithGo();
    void lightCurveFollowsTheRunAndFillsIn();
    void lightCurveShowsInfinityAtTheLensCentre();
    void lightCurveStartsAgainForANewBody();
    void closingTheMainWindowClosesTheLightCurve_data();
    void closingTheMainWindowClosesTheLightCurve();
    void saveFrameWritesTheSurface();
    void saveFrameFailureShowsTheErrorBox();

private:
    // Both helpers dereference the result of findChild() unchecked, so they need a form that
    // already owns the object.
    static PhysicsViews& Views(TMainForm& form) { return *form.findChild<PhysicsViews*>(); }
    static FrameSaver& Saver(TMainForm& form) { return *form.findChild<FrameSaver*>(); }

    // Held from init() to cleanup(). Tests that write files build their paths from
    // QDir::current().
    std::unique_ptr<window_test::CurrentFolder> folder_;
};

void PhysicsViewsTest::init()
{
    window_test::StartAfresh(folder_, /*shippedPictures=*/true);
}

void PhysicsViewsTest::cleanup()
{
    folder_.reset();
}

void PhysicsViewsTest::contextMenuOffersTheViews()
{
    auto form = ShownForm();
    const QList<QAction*> items = form->ContextMenu->actions();
    // The views come after the steering, before the program's own items.
    const qsizetype first = items.indexOf(form->findChild<PhysicsViews*>()->RayTracedImages);
    // indexOf() gives -1 for an item that is not in the menu, so `first > 0` rejects both a
    // missing item and one with nothing before it. The second condition makes sure mid() returns
    // three items, which the loop indexes without checking.
    QVERIFY(first > 0 && first + 3 <= items.size());
    const QList<QAction*> last = items.mid(first, 3);
    const QStringList texts = {"Ray-Traced Images", "Light Curve", "Save Frame As\u2026"};
    const QList<QKeySequence> keys = {QKeySequence(Qt::Key_R), QKeySequence(Qt::CTRL | Qt::Key_L),
                                      QKeySequence(Qt::CTRL | Qt::Key_S)};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(last[i]->text(), texts[i]);
        QCOMPARE(last[i]->shortcut(), keys[i]);
        QVERIFY(last[i]->isShortcutVisibleInContextMenu());
        QVERIFY(form->actions().contains(last[i]));  // the key works anywhere in the window
    }
    QVERIFY(last[0]->isCheckable());
    // The menu bar stays as designed.
    QCOMPARE(form->MainMenu1->actions().size(), 2);
}

void PhysicsViewsTest::keyRTogglesRayTracedImages()
{
    auto form = ShownForm();
    form->activateWindow();
    // Shortcuts are delivered only to the active window, so the key presses below would do nothing
    // before this wait succeeds.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QAction* item = Views(*form).RayTracedImages;
    QVERIFY(!form->Options().ReplaceImages);
    QVERIFY(!item->isChecked());

    QTest::keyClick(form.get(), Qt::Key_R);
    QVERIFY(form->Options().ReplaceImages);
    QVERIFY(item->isChecked());
    QTest::keyClick(form->ScrollBar1, Qt::Key_R);  // wherever the focus is
    QVERIFY(!form->Options().ReplaceImages);
    QVERIFY(!item->isChecked());

    // Set from elsewhere (the command line does so), the check follows.
    form->Session().SetRayTraced(true);
    QVERIFY(item->isChecked());
    // The item is checked at this point, so triggering it flips it off, and the session has to
    // follow the item just as the item followed the session.
    item->trigger();
    QVERIFY(!form->Session().RayTraced());
}

void PhysicsViewsTest::rayTracedRunShowsTheTracedFrame()
{
    auto form = ShownForm();
    form->Circle1->trigger();
    Views(*form).RayTracedImages->trigger();
    FrameScript script(*form, 12);
    QImage shown;
    QImage expected;
    QImage mapped;
    // State set in this step is first drawn in frame 11, which is where the pictures are taken.
    script.At(10, [&] {
        // The body is in view, near the left edge, and its images are arcs of the ring.
        RunState.BodyPosition = lens::SweepShift - 50;
        RunState.VerticalOffset = -50;
    });
    // Steps only collect results, and the checks come after Run(). A failing QVERIFY inside a
    // lambda would return from the lambda alone and let the test carry on.
    script.At(11, [&] {
        shown = SurfaceImage(form->Image->Canvas());
        expected = CoreFrame(*form, form->Options());
        lens::DisplayOptions options = form->Options();
        // The same state composed with the option off. The shown frame must differ from it,
        // otherwise a match with `expected` would not prove that the traced images were drawn.
        options.ReplaceImages = false;
        mapped = CoreFrame(*form, options);
    });
    QCOMPARE(script.Run(), 0);

    // Two null images compare equal, so without this check the next one would pass even if step 11
    // had never run.
    QVERIFY(!shown.isNull());
    QVERIFY(shown == expected);
    QVERIFY(shown != mapped);
}

void PhysicsViewsTest::lightCurveBeforeGoSaysItAppearsWithGo()
{
    auto form = ShownForm();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_L, Qt::ControlModifier);
    LightCurveWindow* window = Views(*form).CurveWindow();
    QVERIFY(window != nullptr);
    QVERIFY(window->isVisible());
    // The curve must be a top-level window of its own, not a widget embedded in the form.
    QVERIFY(window->isWindow());
    QCOMPARE(window->windowTitle(), QString("Light Curve"));
    const auto* notice = window->findChild<QLabel*>(QStringLiteral("notice"));
    QVERIFY(notice != nullptr);
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->text(), QString("The light curve appears with Go."));
    QVERIFY(window->Positions().empty());
}

void PhysicsViewsTest::lightCurveFollowsTheRunAndFillsIn()
{
    auto form = ShownForm();
    Views(*form).LightCurve->trigger();
    LightCurveWindow& window = *Views(*form).CurveWindow();
    // An upper limit, not the expected length: the run normally ends through `stopNow` as soon as
    // both kinds of curve are in.
    constexpr int Enough = 20000;  // frames; a worker measures the positions
    FrameScript script(*form, Enough);
    bool noticeHidden = false;
    bool cursorFollows = true;
    bool rescrolledAnalytic = false;
    bool restarted = false;
    std::vector<double> rescrolledCurve;
    int filledAt = -1;
    script.At(3, [&] {
        noticeHidden = !window.findChild<QLabel*>(QStringLiteral("notice"))->isVisible();
        form->ScrollBar1->setValue(20);  // a new offset: the curves start again
    });
    // One frame after the scroll, so that the expected curve is computed with the new offset and
    // Complete() reports on the restarted curves.
    script.At(4, [&] {
        rescrolledCurve = ExpectedAnalytic(window);
        restarted = !window.Complete();
    });
    for (int frame = 5; frame < Enough; ++frame) {
        script.At(frame, [&, frame] {
            // There may be no cursor, so it is tested before it is dereferenced. `cursorFollows`
            // is cumulative: a single frame without a cursor, or with one at the wrong position,
            // leaves it false for good.
            const auto cursor = window.Cursor();
            cursorFollows = cursorFollows && cursor &&
                            window.Positions()[*cursor] == RunState.BodyPosition;
            // The analytic totals come from a worker, whole, a few frames on.
            if (window.HasAnalytic()) {
                // Overwritten on each frame that has totals, so the value checked after the run is
                // that of the last such frame.
                rescrolledAnalytic = AnalyticSeries(window) == rescrolledCurve;
            }
            // The measured rows and the analytic totals arrive separately, so both are awaited.
            // The test on `filledAt` keeps the first frame that had both; it stays -1 if the limit
            // is reached first.
            if (window.Complete() && window.HasAnalytic() && filledAt < 0) {
                filledAt = frame;
                script.stopNow = true;
            }
        });
    }
    QCOMPARE(script.Run(), 0);

    QVERIFY(noticeHidden);
    QVERIFY(rescrolledAnalytic);
    QVERIFY(restarted);
    QVERIFY(cursorFollows);
    QVERIFY2(filledAt > 0, "the measured curves never filled in");
    // One forward sweep of the 707-pixel image with the 100-pixel body.
    QCOMPARE(window.Positions().size(), std::size_t(808));
    // The sweep runs from the body just off the left edge to just off the right one: from -100 to
    // 707 there are 707 + 100 + 1 = 808 positions.
    QCOMPARE(window.Positions().front(), -100);
    QCOMPARE(window.Positions().back(), 707);
    QCOMPARE(AnalyticSeries(window), rescrolledCurve);
    // Spot checks of the measured rows against the light-curve arithmetic.
    const lens::LightCurveGeometry geometry =
        lens::GeometryForImage(707, 467, RunState.VerticalOffset);
    // First, inner and last row: with positions one pixel apart, these are body positions -100,
    // 270 and 707.
    for (const std::size_t k : {std::size_t(0), std::size_t(370), std::size_t(807)}) {
        const lens::LightCurveRow expected =
            lens::MeasureFrame(RunState.BodyBitmap, geometry, window.Positions()[k]);
        // QCOMPARE allows floating-point values a small relative difference, whereas the
        // whole-curve comparison above asks for exact equality.
        QCOMPARE(window.Rows()[k].Mapped, expected.Mapped);
        QCOMPARE(window.Rows()[k].RayTraced, expected.RayTraced);
        QCOMPARE(window.Rows()[k].CentreU, expected.CentreU);
    }
}

void PhysicsViewsTest::lightCurveShowsInfinityAtTheLensCentre()
{
    auto form = ShownForm();
    Views(*form).LightCurve->trigger();
    const LightCurveWindow& window = *Views(*form).CurveWindow();
    FrameScript script(*form, 3);
    QString before;
    QString u;
    QString outer;
    QString inner;
    script.At(1, [&] {
        before = Shown(window, "image1");
        // The next frame puts the body's centre pixel (50, 50) on the lens centre.
        RunState.BodyPosition = lens::SweepShift - 50 - RunState.MotionStep;
        // Half the height of the 100-pixel body, which brings its centre row level with the lens
        // centre.
        RunState.VerticalOffset = -50;
    });
    // At u = 0 the point-source magnification of both images diverges, so both labels must show
    // the infinity sign instead of a number.
    script.At(2, [&] {
        u = Shown(window, "centreU");
        outer = Shown(window, "image1");
        inner = Shown(window, "image2");
    });
    QCOMPARE(script.Run(), 0);

    QVERIFY(!before.contains(u'\u221e'));
    QCOMPARE(u.toDouble(), 0.0);
    QCOMPARE(outer, QString("\u221e"));
    QCOMPARE(inner, QString("\u221e"));
}

void PhysicsViewsTest::lightCurveStartsAgainForANewBody()
{
    auto form = ShownForm();
    Views(*form).LightCurve->trigger();
    const LightCurveWindow& window = *Views(*form).CurveWindow();
    constexpr int Enough = 5000;  // frames; the analytic totals come from a worker
    FrameScript script(*form, Enough);
    std::size_t measuredBefore = 0;
    bool analyticForNewBody = false;
    bool measuredForNewBody = true;
    std::size_t measuredAfter = 0;
    bool changed = false;
    // Once the first body's curves have some measured rows, a new body.
    const auto changeBody = [&] {
        // A row's Mapped value is NaN until it has been measured, so this counts the measured
        // rows.
        measuredBefore = std::count_if(window.Rows().begin(), window.Rows().end(),
                                       [](const auto& row) { return !std::isnan(row.Mapped); });
        // The body is changed only once old measurements exist; otherwise there would be nothing
        // stale for the restart to discard.
        if (measuredBefore > 0) {
            form->SetBodyBitmap(lens::SpriteBitmap(20, 10, lens::White));
            changed = true;
        }
    };
    // Whatever has been measured since is of the new body: checked once its analytic totals are
    // in, which the worker hands over after the row where the body is.
    const auto checkMeasured = [&] {
        const lens::LightCurveGeometry geometry =
            lens::GeometryForImage(707, 467, RunState.VerticalOffset);
        for (std::size_t k = 0; k < window.Rows().size(); ++k) {
            // Unmeasured rows are skipped, as the worker need not have finished. Each measured one
            // is computed afresh with the new body and compared exactly, so a row left over from
            // the first body shows up as a mismatch.
            if (window.Measured(k)) {
                ++measuredAfter;
                const lens::LightCurveRow row =
                    lens::MeasureFrame(RunState.BodyBitmap, geometry, window.Positions()[k]);
                measuredForNewBody = measuredForNewBody &&
                                     window.Rows()[k].Mapped == row.Mapped &&
                                     window.Rows()[k].RayTraced == row.RayTraced;
            }
        }
    };
    for (int frame = 2; frame < Enough; ++frame) {
        script.At(frame, [&] {
            // Two phases: try to change the body on each frame until that succeeds, then wait for
            // the new analytic totals, which are checked on a later frame than the change.
            if (!changed) {
                changeBody();
            } else if (window.HasAnalytic() && !analyticForNewBody) {
                analyticForNewBody = AnalyticSeries(window) == ExpectedAnalytic(window);
                checkMeasured();
                script.stopNow = true;
            }
        });
    }
    QCOMPARE(script.Run(), 0);

    QVERIFY(measuredBefore > 0);
    QCOMPARE(window.Positions().size(), std::size_t(707 + 20 + 1));
    // The new body is 20 pixels wide, so the sweep starts at -20 and has 728 positions instead of
    // 808.
    QCOMPARE(window.Positions().front(), -20);
    QVERIFY(analyticForNewBody);
    // `measuredForNewBody` starts out true and is cleared only by a mismatch, so it means
    // something only if at least one row was compared.
    QVERIFY(measuredAfter > 0);
    QVERIFY(measuredForNewBody);
}

void PhysicsViewsTest::closingTheMainWindowClosesTheLightCurve_data()
{
    // The test below runs once for each row, fetching the value by this column name.
    QTest::addColumn<bool>("running");
    QTest::newRow("during a run") << true;
    QTest::newRow("before Go") << false;
}

void PhysicsViewsTest::closingTheMainWindowClosesTheLightCurve()
{
    QFETCH(bool, running);
    auto form = ShownForm();
    Views(*form).LightCurve->trigger();
    // A QPointer turns null when its object is deleted, so the checks at the end can tell a window
    // that was hidden from one that was destroyed.
    QPointer<LightCurveWindow> window = Views(*form).CurveWindow();
    int status = -1;
    if (running) {
        FrameScript script(*form, 5);
        status = script.Run();
    } else {
        // Without a run no frame is composed, so a FrameScript would never get to close the
        // window; a timer does it here.
        QTimer::singleShot(0, form.get(), &QWidget::close);
        status = QApplication::exec();
    }
    QCOMPARE(status, 0);
    QVERIFY(form->isHidden());
    QVERIFY(window);
    QVERIFY(window->isHidden());
}

void PhysicsViewsTest::saveFrameWritesTheSurface()
{
    auto form = ShownForm();
    FrameScript script(*form, 6);
    const QString path = QDir::current().filePath(QStringLiteral("frame.png"));
    QImage shown;
    bool saved = false;
    // The surface is copied and saved in the same step, so both come from the same frame.
    script.At(5, [&] {
        shown = SurfaceImage(form->Image->Canvas());
        saved = Saver(*form).SaveFrame(path);
    });
    QCOMPARE(script.Run(), 0);

    QVERIFY(saved);
    QImage written(path);
    QCOMPARE(written.size(), QSize(707, 467));
    // The PNG may load in another pixel format, and images of different formats compare unequal,
    // so it is converted before the comparison.
    QVERIFY(written.convertToFormat(QImage::Format_RGB32) == shown);
}

void PhysicsViewsTest::saveFrameFailureShowsTheErrorBox()
{
    auto form = ShownForm();
    // Created before the save, so that it is in place when the error box appears.
    BoxCatcher boxes;
    // The parent folder does not exist, which makes the write fail.
    const QString path = QDir::current().filePath(QStringLiteral("no such folder/frame.png"));
    QVERIFY(!Saver(*form).SaveFrame(path));
    QCOMPARE(boxes.Texts().size(), 1);
    QVERIFY(boxes.Texts()[0].startsWith(QStringLiteral("Cannot save the frame to ")));
    QVERIFY(!QFile::exists(path));
}

// Supplies main() with a QApplication. The moc include has to follow the class, because its
// Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(PhysicsViewsTest)
#include "physics_views_test.moc"
