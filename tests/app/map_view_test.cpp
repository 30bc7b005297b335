// The magnification map in the window, on the offscreen platform: the item and its key, the map
// computed away from the loop and drawn under the frames, a new lens cancelling the map under way,
// and the frames with the map off as they were.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "lens/analysis/map_colors.h"
#include "lens/analysis/ray_traced_frame.h"
#include "main_unit.h"
#include "map_view.h"
#include "lens_session.h"
#include "surface_view.h"
#include "window_test_support.h"

namespace {

using window_test::ShownForm;
using window_test::SurfaceImage;

MapView& Map(TMainForm& form)
{
    return *form.findChild<MapView*>();
}

LensSession& Session(TMainForm& form)
{
    return form.Session();
}

/// Runs the window's loop and calls `step` after every composed frame with the frame's number,
/// until a step returns false; then closes the window and returns the application's status.
int RunFrames(TMainForm& form, std::function<bool(int)> step)
{
    int frame = 0;
    bool going = true;
    QObject::connect(&form, &TMainForm::FrameComposed, &form, [&] {
        if (going && !step(frame++)) {
            going = false;
            QTimer::singleShot(0, &form, &QWidget::close);
        }
    });
    QTimer::singleShot(0, form.Go1, &QAction::trigger);
    return QApplication::exec();
}

/// The frame the core composes from the state of the frame just composed, onto black.
QImage CoreFrame(TMainForm& form)
{
    lens::RunState state = RunState;
    state.BodyPosition -= state.MotionStep;
    const lens::DrawingSurface& canvas = form.Image->Canvas();
    lens::DrawingSurface surface =
        window_test::BlackSurface(QSize(canvas.Width(), canvas.Height()));
    lens::ComposeRayTracedFrame(state, surface, form.Options(), form.Image->width(),
                                form.Image->height(), Session(form).Model());
    return SurfaceImage(surface);
}

}  // namespace

class MapViewTest : public QObject {
    Q_OBJECT

private slots:
    void init() { window_test::StartAfresh(folder_, /*shippedPictures=*/true); }
    void cleanup() { folder_.reset(); }
    void itemAndKeyToggleTheMap();
    void mapArrivesAndIsDrawnUnderTheFrame();
    void newLensCancelsAndRestarts();
    void framesWithTheMapOffAreUnchanged();
    void lensTooLargeToMapLeavesNoMap();

private:
    std::unique_ptr<window_test::CurrentFolder> folder_;
};

void MapViewTest::itemAndKeyToggleTheMap()
{
    auto form = ShownForm();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    MapView& map = Map(*form);
    QVERIFY(form->ContextMenu->actions().contains(map.MagnificationMap));
    QCOMPARE(map.MagnificationMap->text(), QStringLiteral("Magnification Map"));
    QCOMPARE(map.MagnificationMap->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_M));
    QVERIFY(map.MagnificationMap->isCheckable());
    QVERIFY(!map.Shown());

    QTest::keyClick(form.get(), Qt::Key_M, Qt::ShiftModifier);
    QVERIFY(map.Shown());
    QVERIFY(map.MagnificationMap->isChecked());
    // Before a run there is no lens centre, so nothing is computed yet.
    QVERIFY(!map.Computing());
    QCOMPARE(map.MapsStarted(), 0);
    map.MagnificationMap->trigger();
    QVERIFY(!map.Shown());
    QVERIFY(!map.MagnificationMap->isChecked());
    // The menu bar stays as designed.
    QCOMPARE(form->MainMenu1->actions().size(), 2);
}

void MapViewTest::mapArrivesAndIsDrawnUnderTheFrame()
{
    auto form = ShownForm();
    MapView& map = Map(*form);
    map.SetShown(true);
    bool ready = false;
    bool waitVisible = false;
    QImage shown;
    QObject::connect(&map, &MapView::MapReady, &map, [&] { ready = true; });
    const int status = RunFrames(*form, [&](int frame) {
        if (frame == 0) {
            // The first frame started the map; the loop went on without it.
            waitVisible = map.Computing() && map.Progress()->isVisible() && map.Map() == nullptr;
        }
        if (!ready) {
            return true;
        }
        shown = SurfaceImage(form->Image->Canvas());
        return false;
    });
    QCOMPARE(status, 0);
    QVERIFY(waitVisible);
    QVERIFY(!map.Progress()->isVisible());
    QVERIFY(map.Map() != nullptr);
    QVERIFY(map.Map()->Model == Session(*form).Model());
    QCOMPARE(map.Map()->Area.CenterX, static_cast<double>(RunState.CenterX));
    // Away from the body, its images, the lens, the track and the legend, the picture is the
    // map's colour where it was black.
    const float top = lens::MapTopOf(*map.Map());
    for (const QPoint at : {QPoint(353 + 20, 233 + 20), QPoint(680, 20), QPoint(600, 400)}) {
        const QRgb expected = lens::MapColor(map.Map()->At(at.x(), at.y()), top);
        QCOMPARE(shown.pixel(at) & 0xFFFFFF, expected & 0xFFFFFF);
    }
    QVERIFY(shown.pixel(353 + 20, 233 + 20) != qRgb(0, 0, 0));
}

void MapViewTest::newLensCancelsAndRestarts()
{
    auto form = ShownForm();
    MapView& map = Map(*form);
    map.SetShown(true);
    const lens::LensModel planet = lens::BinaryLens{50, 0.001, 1.2, 0};
    bool readyForPlanet = false;
    QObject::connect(&map, &MapView::MapReady, &map, [&] {
        readyForPlanet = map.Map()->Model == planet;
    });
    int startedBefore = -1;
    const int status = RunFrames(*form, [&](int frame) {
        if (frame == 0) {
            startedBefore = map.MapsStarted();
            // The point mass's map is under way: the new lens stops it at once.
            Session(*form).SetModel(planet);
        }
        return !readyForPlanet;
    });
    QCOMPARE(status, 0);
    QCOMPARE(startedBefore, 1);
    QCOMPARE(map.MapsStarted(), 2);
    // The point mass's map came back stopped between rows, long before the planet's was done;
    // one left to run to its end would not count.
    QCOMPARE(map.MapsCancelled(), 1);
    QVERIFY(map.Map()->Model == planet);
    QVERIFY(!map.Computing());
}

void MapViewTest::framesWithTheMapOffAreUnchanged()
{
    auto form = ShownForm();
    MapView& map = Map(*form);
    map.SetShown(true);
    bool ready = false;
    QObject::connect(&map, &MapView::MapReady, &map, [&] { ready = true; });
    int offAt = -1;
    QImage shown;
    QImage expected;
    const int status = RunFrames(*form, [&](int frame) {
        if (!ready) {
            return true;
        }
        if (offAt < 0) {
            map.MagnificationMap->trigger();  // off, with the map on the surface
            offAt = frame;
            return true;
        }
        if (frame < offAt + 3) {
            return true;
        }
        shown = SurfaceImage(form->Image->Canvas());
        expected = CoreFrame(*form);
        return false;
    });
    QCOMPARE(status, 0);
    QVERIFY(!shown.isNull());
    QVERIFY(shown == expected);
}

void MapViewTest::lensTooLargeToMapLeavesNoMap()
{
    auto form = ShownForm();
    MapView& map = Map(*form);
    map.SetShown(true);
    Session(*form).SetModel(lens::PointMass{1e6});  // more rays than one map may shoot
    int started = 0;
    const int status = RunFrames(*form, [&](int frame) {
        started = map.MapsStarted();
        // The refused map ends like any other; the loop goes on and nothing retries it.
        return frame < 5 || map.Computing();
    });
    QCOMPARE(status, 0);
    QCOMPARE(started, 1);
    QVERIFY(map.Map() == nullptr);
    QVERIFY(!map.Progress()->isVisible());
}

QTEST_MAIN(MapViewTest)
#include "map_view_test.moc"
