// The big screen on the offscreen platform, on a screen large enough for 3×: the zoom keys, full
// screen and Escape, the picture scaled pixel for pixel, a drag through the scale, and a run in an
// enlarged window. POINTLENS_TEST_SCREEN_RATIO gives the screen's device pixel ratio (1 when
// unset), so the same checks run on a high-density screen.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>

#include "big_screen.h"
#include "lens/core/frame.h"
#include "lens/core/run_state.h"
#include "main_unit.h"
#include "notice.h"
#include "surface_view.h"
#include "window_test_support.h"

namespace {

using window_test::ActiveForm;
using window_test::ChooseGo;
using window_test::RunWith;
using window_test::ComposedOnBlack;
using window_test::SurfaceImage;

constexpr QSize ScreenSize(2400, 1600);
constexpr QSize Image(707, 467);
constexpr QRect DesignedScrollBar(688, 0, 16, 464);

/// Device pixels per widget pixel on the test's screen.
int ScreenRatio()
{
    return std::max(1, qEnvironmentVariableIntValue("POINTLENS_TEST_SCREEN_RATIO"));
}

/// `image` with each pixel made a `zoom` × `zoom` square, pixel by pixel.
QImage Enlarged(const QImage& image, int zoom)
{
    QImage large(image.size() * zoom, QImage::Format_RGB32);
    for (int y = 0; y < large.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y / zoom));
        auto* to = reinterpret_cast<QRgb*>(large.scanLine(y));
        for (int x = 0; x < large.width(); ++x) {
            to[x] = from[x / zoom];
        }
    }
    return large;
}

/// What the widget shows, in device pixels, without the notice over it (the start-up hint).
QImage Shown(QWidget* widget)
{
    for (Notice* notice : widget->findChildren<Notice*>()) {
        notice->hide();
    }
    QImage shown = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    shown.setDevicePixelRatio(1);
    return shown;
}

/// The place of the picture's top-left device pixel in `view` at its zoom.
QPoint PictureOrigin(const SurfaceView& view)
{
    const QSize device = view.size() * ScreenRatio();
    const QSize picture = Image * view.Zoom();
    return {(device.width() - picture.width()) / 2, (device.height() - picture.height()) / 2};
}

/// What `view` should show: black, and its surface enlarged by its zoom at the picture's place.
QImage ExpectedView(SurfaceView& view)
{
    const int ratio = ScreenRatio();
    QImage expected(view.size() * ratio, QImage::Format_RGB32);
    expected.fill(Qt::black);
    const QImage picture = Enlarged(SurfaceImage(view.Canvas()), view.Zoom());
    const QPoint origin = PictureOrigin(view);
    // A widget smaller than the picture shows its middle: the origin lies before the widget's
    // corner and only the part within the widget is shown.
    const QRect shown = QRect(origin, picture.size()) & expected.rect();
    for (int y = shown.top(); y <= shown.bottom(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(picture.constScanLine(y - origin.y()));
        auto* to = reinterpret_cast<QRgb*>(expected.scanLine(y));
        std::copy(from + shown.left() - origin.x(), from + shown.right() + 1 - origin.x(),
                  to + shown.left());
    }
    return expected;
}

/// Paints every surface pixel in a colour of its own, so a pixel shown out of place shows.
void PaintPattern(SurfaceView& view)
{
    lens::DrawingSurface& surface = view.Canvas();
    std::mt19937 random(17);
    for (int y = 0; y < surface.Height(); ++y) {
        for (int x = 0; x < surface.Width(); ++x) {
            surface.SetPixel(x, y, static_cast<lens::ColorValue>(random() & 0xFFFFFF));
        }
    }
    view.update();
}

/// Sends a mouse event with the left button as the one that changed, at a widget point that may lie
/// between widget pixels, as on a high-density screen.
void SendMouseAt(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

/// The widget size that shows the picture at `zoom` device pixels per surface pixel.
QSize AreaFor(int zoom)
{
    const int ratio = ScreenRatio();
    return {(Image.width() * zoom + ratio - 1) / ratio,
            (Image.height() * zoom + ratio - 1) / ratio};
}

/// The scroll bar's place over a picture at `zoom` whose top-left device pixel is `origin`.
QRect ScrollBarAt(int zoom, QPoint origin = {})
{
    const int ratio = ScreenRatio();
    const QRect device(origin + DesignedScrollBar.topLeft() * zoom,
                       DesignedScrollBar.size() * zoom);
    return QRectF(QPointF(device.topLeft()) / ratio, QSizeF(device.size()) / ratio).toAlignedRect();
}

void PressKey(TMainForm& form, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(&form, key, modifiers);
}

}  // namespace

class BigScreenTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void designedWindowShowsTheSurfaceAsItIs();
    void zoomKeysResizeTheWindowByWholeFactors();
    void zoomInStopsWhereTheScreenEnds();
    void grownWindowStaysOnItsScreen();
    void shrunkWindowShowsTheLensAtItsMiddle_data();
    void shrunkWindowShowsTheLensAtItsMiddle();
    void fullScreenTakesTheLargestZoomThatFits();
    void escapeLeavesOnlyFullScreen();
    void viewMenuHoldsTheWindowsActions();
    void dragThroughTheScalePlacesTheBodyAsAtOneToOne_data();
    void dragThroughTheScalePlacesTheBodyAsAtOneToOne();
    void enlargedWindowRunsInTheDesignedImage();

private:
    std::unique_ptr<window_test::CurrentFolder> folder_;
};

void BigScreenTest::init()
{
    window_test::StartAfresh(folder_, /*shippedPictures=*/true);
}

void BigScreenTest::cleanup()
{
    folder_.reset();
}

void BigScreenTest::designedWindowShowsTheSurfaceAsItIs()
{
    auto form = ActiveForm();
    SurfaceView& view = *form->Image;
    QCOMPARE(view.size(), Image);
    QCOMPARE(view.Zoom(), ScreenRatio());
    QCOMPARE(view.PictureRect(), QRect(QPoint(0, 0), Image));
    QCOMPARE(form->ScrollBar1->geometry(), DesignedScrollBar);
    PaintPattern(view);
    QCOMPARE(Shown(&view), Enlarged(SurfaceImage(view.Canvas()), ScreenRatio()));
}

void BigScreenTest::zoomKeysResizeTheWindowByWholeFactors()
{
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int zoom;  ///< device pixels per surface pixel after it, above the designed
                   /// < zoom
    };
    const Press presses[] = {
        {Qt::Key_Plus, Qt::ControlModifier, 1},
        {Qt::Key_Equal, Qt::ControlModifier, 2},
        {Qt::Key_Minus, Qt::ControlModifier, 1},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 2},
        {Qt::Key_0, Qt::ControlModifier, 0},
        {Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, -1},
    };
    auto form = ActiveForm();
    SurfaceView& view = *form->Image;
    const int menu = form->height() - view.height();
    PaintPattern(view);
    for (const Press& press : presses) {
        const int zoom = ScreenRatio() + press.zoom;
        if (zoom < 1) {
            continue;  // no zoom below one device pixel
        }
        PressKey(*form, press.key, press.modifiers);
        QTRY_COMPARE(view.size(), AreaFor(zoom));
        QCOMPARE(form->height() - view.height(), menu);  // the menu bar stays
        QCOMPARE(view.Zoom(), zoom);
        QCOMPARE(view.PictureRect(), QRect(QPoint(0, 0), AreaFor(zoom)));
        QCOMPARE(form->ScrollBar1->geometry(), ScrollBarAt(zoom));
        QCOMPARE(Shown(&view), ExpectedView(view));
        // Only what is shown is scaled.
        QCOMPARE(form->ImageSize(), Image);
        QCOMPARE(QSize(view.Canvas().Width(), view.Canvas().Height()), Image);
    }
}

void BigScreenTest::zoomInStopsWhereTheScreenEnds()
{
    auto form = ActiveForm();
    SurfaceView& view = *form->Image;
    const QSize room = form->screen()->availableGeometry().size();
    const QSize extra = form->frameGeometry().size() - view.size();
    auto fits = [&](int zoom) {
        const QSize window = AreaFor(zoom) + extra;
        return window.width() <= room.width() && window.height() <= room.height();
    };
    int largest = ScreenRatio();
    while (fits(largest + 1)) {
        ++largest;
    }
    QVERIFY(largest > ScreenRatio());
    for (int press = 0; press < largest + 3; ++press) {
        PressKey(*form, Qt::Key_Plus, Qt::ControlModifier);
    }
    QTRY_COMPARE(view.size(), AreaFor(largest));
    QCOMPARE(view.Zoom(), largest);
    // The presses past the largest zoom say why nothing happens.
    QVERIFY(form->Notices().isVisible());
    QCOMPARE(form->Notices().Text(), QStringLiteral("Largest zoom for this screen"));
    form->Notices().hide();
    PressKey(*form, Qt::Key_Minus, Qt::ControlModifier);
    QTRY_COMPARE(view.Zoom(), largest - 1);
    QVERIFY(form->Notices().isHidden());
}

void BigScreenTest::shrunkWindowShowsTheLensAtItsMiddle_data()
{
    QTest::addColumn<QSize>("area");
    QTest::newRow("narrower and lower") << QSize(300, 200);
    QTest::newRow("narrower only") << QSize(500, 467);
    QTest::newRow("lower only") << QSize(707, 240);
}

void BigScreenTest::shrunkWindowShowsTheLensAtItsMiddle()
{
    QFETCH(QSize, area);
    auto form = ActiveForm();
    SurfaceView& view = *form->Image;
    form->setMinimumSize(0, 0);
    form->resize(form->size() + (area - view.size()));
    QTRY_COMPARE(view.size(), area);
    // The picture's middle, where the lens is, lies at the widget's middle.
    const QPointF middle = view.SurfacePoint(QPointF(area.width() / 2.0, area.height() / 2.0));
    QVERIFY2(std::abs(middle.x() - Image.width() / 2.0) <= 1 &&
                 std::abs(middle.y() - Image.height() / 2.0) <= 1,
             qPrintable(QStringLiteral("%1, %2").arg(middle.x()).arg(middle.y())));
    PaintPattern(view);
    QCOMPARE(Shown(&view), ExpectedView(view));
}

void BigScreenTest::grownWindowStaysOnItsScreen()
{
    // Placed near the bottom-right corner, where the window at 2x would reach past the screen.
    auto form = ActiveForm();
    SurfaceView& view = *form->Image;
    const QRect room = form->screen()->availableGeometry();
    const QSize outer1x = form->frameGeometry().size();
    form->move(room.bottomRight() + QPoint(1, 1) - QPoint(outer1x.width(), outer1x.height()));
    QTRY_COMPARE(form->frameGeometry().bottomRight(), room.bottomRight());
    PressKey(*form, Qt::Key_Plus, Qt::ControlModifier);
    QTRY_COMPARE(view.size(), AreaFor(ScreenRatio() + 1));
    QTRY_VERIFY2(room.contains(form->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(form->frameGeometry().x())
                                .arg(form->frameGeometry().y())
                                .arg(form->frameGeometry().width())
                                .arg(form->frameGeometry().height())));
    // Moved no further than it had to: its bottom-right corner is the screen's.
    QCOMPARE(form->frameGeometry().bottomRight(), room.bottomRight());
}

void BigScreenTest::fullScreenTakesTheLargestZoomThatFits()
{
    auto form = ActiveForm();
    SurfaceView& view = *form->Image;
    auto* big = form->findChild<BigScreen*>();
    QVERIFY(big != nullptr);
    const QRect normal = form->geometry();
    PaintPattern(view);

    PressKey(*form, Qt::Key_F11);
    QTRY_VERIFY(form->isFullScreen());
    QTRY_COMPARE(form->geometry(), form->screen()->geometry());
    QVERIFY(form->MainMenu1->isVisible());
    QCOMPARE(view.width(), ScreenSize.width());
    QCOMPARE(view.height(), ScreenSize.height() - form->MainMenu1->height());
    QVERIFY(big->FullScreen->isChecked());
    QVERIFY(big->LeaveFullScreen->isEnabled());

    const QSize device = view.size() * ScreenRatio();
    const int fitting = std::min(device.width() / Image.width(), device.height() / Image.height());
    QVERIFY(fitting >= 3);
    // Fitting, and on down by the keys; never beyond what fits.
    const std::pair<Qt::Key, int> steps[] = {
        {Qt::Key_F11, fitting},           {Qt::Key_Minus, fitting - 1},
        {Qt::Key_Minus, fitting - 2},     {Qt::Key_Plus, fitting - 1},
        {Qt::Key_0, ScreenRatio()},       {Qt::Key_Plus, ScreenRatio() + 1},
        {Qt::Key_Plus, ScreenRatio() + 2}};
    for (const auto& [key, zoom] : steps) {
        if (key != Qt::Key_F11) {
            PressKey(*form, key, Qt::ControlModifier);
        }
        QCOMPARE(view.Zoom(), std::min(zoom, fitting));
        QVERIFY(form->isFullScreen());
        const QSize picture = Image * view.Zoom();
        const QPoint origin((device.width() - picture.width()) / 2,
                            (device.height() - picture.height()) / 2);
        QCOMPARE(view.PictureRect(),
                 QRectF(QPointF(origin) / ScreenRatio(), QSizeF(picture) / ScreenRatio())
                     .toAlignedRect());
        QCOMPARE(form->ScrollBar1->geometry(), ScrollBarAt(view.Zoom(), origin));
        QCOMPARE(Shown(&view), ExpectedView(view));
    }
    for (int press = 0; press < fitting; ++press) {
        PressKey(*form, Qt::Key_Plus, Qt::ControlModifier);
    }
    QCOMPARE(view.Zoom(), fitting);

    // F11 again: the window as it was, at the zoom its size gives.
    PressKey(*form, Qt::Key_F11);
    QTRY_VERIFY(!form->isFullScreen());
    QTRY_COMPARE(form->geometry(), normal);
    QCOMPARE(view.Zoom(), ScreenRatio());
    QVERIFY(!big->FullScreen->isChecked());
    QVERIFY(!big->LeaveFullScreen->isEnabled());
    QCOMPARE(Shown(&view), ExpectedView(view));
}

void BigScreenTest::escapeLeavesOnlyFullScreen()
{
    auto form = ActiveForm();
    const QRect normal = form->geometry();
    PressKey(*form, Qt::Key_Escape);
    QVERIFY(!form->isFullScreen());
    QCOMPARE(form->geometry(), normal);

    form->findChild<BigScreen*>()->FullScreen->trigger();  // as from the context menu
    QTRY_VERIFY(form->isFullScreen());
    PressKey(*form, Qt::Key_Escape);
    QTRY_VERIFY(!form->isFullScreen());
    QTRY_COMPARE(form->geometry(), normal);
    QCOMPARE(form->Image->Zoom(), ScreenRatio());
}

void BigScreenTest::viewMenuHoldsTheWindowsActions()
{
    auto form = ActiveForm();
    auto* big = form->findChild<BigScreen*>();
    QVERIFY(form->ContextMenu->actions().contains(big->ViewMenu->menuAction()));
    QCOMPARE(big->ViewMenu->title(), QString("View"));
    const QList<QAction*> items = {big->FullScreen, big->ZoomIn, big->ZoomOut, big->ActualSize};
    const QList<QKeySequence> keys = {
        QKeySequence(Qt::Key_F11), QKeySequence(Qt::CTRL | Qt::Key_Plus),
        QKeySequence(Qt::CTRL | Qt::Key_Minus), QKeySequence(Qt::CTRL | Qt::Key_0)};
    for (int i = 0; i < items.size(); ++i) {
        QVERIFY(big->ViewMenu->actions().contains(items[i]));
        QCOMPARE(items[i]->shortcut(), keys[i]);
        QVERIFY(form->actions().contains(items[i]));  // the key works anywhere in the window
    }
    // The menu bar stays as designed.
    QCOMPARE(form->MainMenu1->actions().size(), 2);
}

void BigScreenTest::dragThroughTheScalePlacesTheBodyAsAtOneToOne_data()
{
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<int>("zoomIns");
    QTest::addColumn<QPoint>("pixel");
    QTest::newRow("2x window") << false << 1 << QPoint(300, 200);
    QTest::newRow("full screen, centred") << true << 0 << QPoint(300, 200);
    QTest::newRow("full screen, corner") << true << 0 << QPoint(0, 0);
    QTest::newRow("full screen, last pixel") << true << 0 << QPoint(706, 466);
}

void BigScreenTest::dragThroughTheScalePlacesTheBodyAsAtOneToOne()
{
    QFETCH(bool, fullScreen);
    QFETCH(int, zoomIns);
    QFETCH(QPoint, pixel);
    auto form = ActiveForm();
    SurfaceView& view = *form->Image;
    if (fullScreen) {
        PressKey(*form, Qt::Key_F11);
        QTRY_VERIFY(form->isFullScreen());
    }
    for (int press = 0; press < zoomIns; ++press) {
        PressKey(*form, Qt::Key_Plus, Qt::ControlModifier);
    }
    QTRY_VERIFY(view.Zoom() >= ScreenRatio() + 1);
    const int zoom = view.Zoom();
    const QPoint origin = PictureOrigin(view);

    RunWith(*form, [&] {
        lens::RunState expected = RunState;
        lens::PlaceBodyCentreAt(expected, pixel.x(), pixel.y());
        // The first and the last device pixel of the surface pixel's square both reach it.
        for (const int within : {0, zoom - 1}) {
            const QPoint device = origin + pixel * zoom + QPoint(within, within);
            const QPointF at = QPointF(device) / ScreenRatio();
            QCOMPARE(view.SurfacePoint(at), QPointF(pixel) + QPointF(within, within) / zoom);
            SendMouseAt(&view, QEvent::MouseButtonPress, at, Qt::LeftButton);
            QCOMPARE(RunState.BodyPosition, expected.BodyPosition);
            QCOMPARE(RunState.VerticalOffset, expected.VerticalOffset);
            SendMouseAt(&view, QEvent::MouseButtonRelease, at, Qt::NoButton);
        }
        QTimer::singleShot(0, form.get(), &QWidget::close);
    });
}

void BigScreenTest::enlargedWindowRunsInTheDesignedImage()
{
    auto form = ActiveForm();
    SurfaceView& view = *form->Image;
    form->Circle1->trigger();
    const QSize area(1500, 1000);
    form->resize(form->size() + (area - view.size()));
    QTRY_COMPARE(view.size(), area);
    const int zoom = 2 * ScreenRatio();
    QCOMPARE(view.Zoom(), zoom);
    const QPoint origin((area.width() * ScreenRatio() - Image.width() * zoom) / 2,
                        (area.height() * ScreenRatio() - Image.height() * zoom) / 2);
    QCOMPARE(form->ScrollBar1->geometry(), ScrollBarAt(zoom, origin));

    RunWith(*form, [&] {
        QCOMPARE(RunState.CenterX, 353);
        QCOMPARE(RunState.CenterY, 233);
        // Held, the frame on the surface is the one a designed window composes; the screen shows it
        // whole, the red disc and all, scaled.
        form->Pace().SetPaused(true);
        QTimer::singleShot(0, form.get(), [&] {
            form->RedrawFrame();
            lens::RunState state = RunState;
            state.MotionStep = 0;  // RedrawFrame composes the same position again
            QCOMPARE(SurfaceImage(view.Canvas()), ComposedOnBlack(state, Image, form->Options()));
            QCOMPARE(Shown(&view), ExpectedView(view));
            form->close();
        });
    });
}

int main(int argc, char** argv)
{
    // A screen large enough for the picture at 3×, at the ratio asked for.
    QTemporaryFile config(QDir::temp().filePath(QStringLiteral("pointlens-screen-XXXXXX.json")));
    if (!config.open()) {
        qFatal("cannot write the screen's configuration");
    }
    config.write(QStringLiteral(
                     R"({"screens": [{"name": "big", "x": 0, "y": 0, "width": %1,
                                    "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96,
                                    "dpr": %3}]})")
                     .arg(ScreenSize.width())
                     .arg(ScreenSize.height())
                     .arg(ScreenRatio())
                     .toUtf8());
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    QApplication app(argc, argv);
    BigScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "big_screen_test.moc"
