// What a newcomer meets in the window, on the offscreen platform: the notices that say what a
// key did, a failed start-up repaired by opening a picture, the keys from the light-curve window,
// a drag whose release was lost, a picture that shows nothing, the upright body, the start
// scroll position, and the About and Quit items.

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QScopeGuard>
#include <QTreeView>
#include <QFileInfo>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <memory>

#include "about_box.h"
#include "bmp_writer.h"
#include "command_line.h"
#include "lens/core/scroll_offset.h"
#include "lens/core/sprite_bitmap.h"
#include "lens_session.h"
#include "light_curve_window.h"
#include "main_unit.h"
#include "notice.h"
#include "physics_views.h"
#include "picture_loader.h"
#include "program_actions.h"
#include "surface_view.h"
#include "window_test_support.h"

namespace {

using window_test::ActiveForm;
using window_test::BoxCatcher;
using window_test::ChooseGo;
using window_test::RunWith;
using window_test::SendMouse;
using window_test::SurfaceImage;

/// Runs `step` from the event queue once `passes` further event rounds have gone by.
void AfterRounds(QObject* context, int passes, std::function<void()> step)
{
    if (passes == 0) {
        step();
        return;
    }
    QTimer::singleShot(1, context, [context, passes, step = std::move(step)]() mutable {
        AfterRounds(context, passes - 1, std::move(step));
    });
}

/// Drops the file `fileName` on the window, as a file manager would.
void DropFile(QWidget* window, const QString& fileName)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(fileName)});
    const QPoint at = window->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    QCoreApplication::sendPostedEvents();
}

/// Writes a 4 x 3 red picture, of which nothing is drawn.
QString WriteRedPicture(const QString& fileName)
{
    test_support::WriteBmp(fileName.toStdString(), 4, 3, std::vector<std::int32_t>(12, 0x0000FF));
    return fileName;
}

/// True when every pixel of `image` inside `rect` is black.
bool AllBlackIn(const QImage& image, const QRect& rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFFU) != 0) {
                return false;
            }
        }
    }
    return true;
}

QString NothingBright(const QString& fileName)
{
    return QStringLiteral("No pixel of \"%1\" is bright enough to be drawn: only white, pale "
                          "blue and violet pixels are")
        .arg(fileName);
}

}  // namespace

class TeachingTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void onlyTheStartHintShowsWithoutAKey();
    void keysBeforeGoSayToChooseGo();
    void noticesSayWhatAKeyChanged_data();
    void noticesSayWhatAKeyChanged();
    void noticeIsOnTheWindowNotInTheSurface();
    void failedStartUpIsRepairedByOpeningThePicture();
    void startUpIsFinishedOnlyOnceBothPicturesAreLoaded();
    void spaceInTheLightCurveWindowHoldsTheSweep();
    void aMoveWithoutTheButtonEndsADrag();
    void pictureWithNothingBrightIsNamed();
    void uprightBodyFlipsTheRows();
    void startScrollSetsTheFirstRunOnly();
    void sweepAgainRestartsAtTheBarsHeight();
    void sweepAgainBeforeTheFirstRunStartsOne();
    void bodyOpenedDuringARunStartsWhereGoPutsIt();
    void fileDialogsShowTheirColumnsWhole_data();
    void fileDialogsShowTheirColumnsWhole();
    void aboutNamesTheVersionAndTheReadme();
    void quitKeyEndsARun();
    void readoutLabelsExplainThemselves();

private:
    std::unique_ptr<window_test::CurrentFolder> folder_;
};

void TeachingTest::init()
{
    window_test::StartAfresh(folder_, /*shippedPictures=*/true);
}

void TeachingTest::cleanup()
{
    folder_.reset();
}

void TeachingTest::onlyTheStartHintShowsWithoutAKey()
{
    auto form = ActiveForm();
    Notice& notice = form->Notices();
    const QString hint = QStringLiteral("Choose Go to start");
    // The black window of start-up says what to do; the window shows it, the surface does not.
    QVERIFY(notice.isVisible());
    QCOMPARE(notice.Text(), hint);
    QVERIFY(AllBlackIn(SurfaceImage(form->Image->Canvas()), notice.geometry()));
    QVERIFY(!AllBlackIn(form->Image->grab().toImage(), notice.geometry()));
    // A key's notice takes its place for a while; the hint comes back once it has faded.
    QTest::keyClick(form->windowHandle(), Qt::Key_R);
    QCOMPARE(notice.Text(), QStringLiteral("Ray-traced images on"));
    QTRY_COMPARE_WITH_TIMEOUT(notice.Text(), hint, 2 * Notice::ShortMilliseconds);
    QVERIFY(notice.isVisible());
    // Go ends it, and no notice shows through a whole run with the menus used.
    RunWith(*form, [&] {
        QVERIFY(notice.isHidden());
        form->Circle1->trigger();
        form->Scroll1->trigger();
        AfterRounds(this, 20, [&] {
            QVERIFY(notice.isHidden());
            form->close();
        });
    });
    QVERIFY(notice.isHidden());
}

void TeachingTest::keysBeforeGoSayToChooseGo()
{
    auto form = ActiveForm();
    QWindow* window = form->windowHandle();
    const auto told = [&] {
        const bool shown = form->Notices().isVisible() &&
                           form->Notices().Text() == QStringLiteral("Choose Go to start");
        form->Notices().hide();
        return shown;
    };
    QTest::keyClick(window, Qt::Key_Space);
    QVERIFY(told());
    QVERIFY(!form->Pace().Paused());
    QTest::keyClick(window, Qt::Key_Period);
    QVERIFY(told());
    SendMouse(form->Image, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    SendMouse(form->Image, QEvent::MouseButtonRelease, {100, 100}, Qt::NoButton);
    QVERIFY(told());
    QVERIFY(!RunState.Running);
}

void TeachingTest::noticesSayWhatAKeyChanged_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::newRow("R") << int(Qt::Key_R) << 0 << "Ray-traced images on";
    QTest::newRow("slower") << int(Qt::Key_Minus) << 0 << "240 frames a second";
    QTest::newRow("faster, at the end") << int(Qt::Key_Plus) << 0 << "Designed pace";
}

void TeachingTest::noticesSayWhatAKeyChanged()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    auto form = ActiveForm();
    QTest::keyClick(form->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(form->Notices().isVisible());
    QCOMPARE(form->Notices().Text(), text);
}

void TeachingTest::noticeIsOnTheWindowNotInTheSurface()
{
    auto form = ActiveForm();
    QWindow* window = form->windowHandle();
    RunWith(*form, [&] {
        QTest::keyClick(window, Qt::Key_Space);
        QVERIFY(form->Pace().Paused());
        QCOMPARE(form->Notices().Text(), QStringLiteral("Paused"));
        QVERIFY(form->Notices().isVisible());
        // The body starts at the left edge, far below the notice's corner: there the frame is
        // black. The window shows the notice over it; the surface, which saved and exported
        // frames are made of, does not hold it.
        const QRect corner = form->Notices().geometry();
        QVERIFY(AllBlackIn(SurfaceImage(form->Image->Canvas()), corner));
        QVERIFY(!AllBlackIn(form->Image->grab().toImage(), corner));
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(form->Notices().Text(), QStringLiteral("Running"));
        form->close();
    });
}

void TeachingTest::failedStartUpIsRepairedByOpeningThePicture()
{
    QVERIFY(QFile::remove(QStringLiteral("Body.bmp")));
    BoxCatcher catcher;
    auto form = ActiveForm();
    QCOMPARE(catcher.boxes.size(), std::size_t(1));
    QCOMPARE(RunState.MotionStep, 0);
    QVERIFY(!form->Lens1->isChecked());

    DropFile(form.get(), window_test::AssetsDir + QStringLiteral("/Body.bmp"));
    // Finished as start-up would have: check marks, the bar hidden, the body moving.
    QVERIFY(form->Lens1->isChecked());
    QVERIFY(form->Images1->isChecked());
    QVERIFY(!form->Original1->isChecked());
    QVERIFY(!form->Circle1->isChecked());
    QVERIFY(!form->Scroll1->isChecked());
    QVERIFY(form->ScrollBar1->isHidden());
    QCOMPARE(RunState.MotionStep, 1);

    std::int32_t first = 0;
    RunWith(*form, [&] {
        first = RunState.BodyPosition;
        AfterRounds(this, 10, [&] { form->close(); });
    });
    QVERIFY2(RunState.BodyPosition > first + 2, "the body did not move");
    QCOMPARE(catcher.boxes.size(), std::size_t(1));
}

void TeachingTest::startUpIsFinishedOnlyOnceBothPicturesAreLoaded()
{
    QVERIFY(QFile::remove(QStringLiteral("Lens.bmp")));
    BoxCatcher catcher;
    auto form = ActiveForm();
    QCOMPARE(catcher.boxes.size(), std::size_t(1));
    // The user's own choices meanwhile stay until start-up can be finished.
    form->Circle1->trigger();
    DropFile(form.get(), window_test::AssetsDir + QStringLiteral("/Body.bmp"));
    QCOMPARE(RunState.MotionStep, 0);
    QVERIFY(form->Circle1->isChecked());
    QVERIFY(form->ScrollBar1->isVisible());

    form->SetLensBitmap(form->LoadLens(window_test::AssetsDir + QStringLiteral("/Lens.bmp")));
    QCOMPARE(RunState.MotionStep, 1);
    QVERIFY(!form->Circle1->isChecked());
    QVERIFY(form->Lens1->isChecked());

    // Once finished, a later picture leaves the user's choices alone.
    form->InverseMotion1->trigger();
    form->Images1->trigger();
    DropFile(form.get(), window_test::AssetsDir + QStringLiteral("/Body.bmp"));
    QCOMPARE(RunState.MotionStep, -1);
    QVERIFY(!form->Images1->isChecked());
}

void TeachingTest::spaceInTheLightCurveWindowHoldsTheSweep()
{
    auto form = ActiveForm();
    auto& views = *form->findChild<PhysicsViews*>();
    RunWith(*form, [&] {
        views.ShowLightCurve();
        QWidget* curve = views.CurveWindow();
        QVERIFY(QTest::qWaitForWindowActive(curve));
        // Once: a key delivered twice would pause and resume at once.
        QTest::keyClick(curve->windowHandle(), Qt::Key_Space);
        QVERIFY(form->Pace().Paused());
        const std::int32_t held = RunState.BodyPosition;
        AfterRounds(this, 20, [&, curve, held] {
            QCOMPARE(RunState.BodyPosition, held);
            QTest::keyClick(curve->windowHandle(), Qt::Key_Period);
            QCOMPARE(RunState.BodyPosition, held + 1);
            QTest::keyClick(curve->windowHandle(), Qt::Key_R);
            QVERIFY(form->Session().RayTraced());
            QTest::keyClick(curve->windowHandle(), Qt::Key_Space);
            QVERIFY(!form->Pace().Paused());
            form->close();
        });
    });
}

void TeachingTest::aMoveWithoutTheButtonEndsADrag()
{
    auto form = ActiveForm();
    RunWith(*form, [&] {
        SendMouse(form->Image, QEvent::MouseButtonPress, {200, 150}, Qt::LeftButton);
        QVERIFY(form->Pace().Holding());
        // The release never comes; the next move, without the button, ends the drag. Qt
        // delivers such a move only to a widget that tracks the mouse.
        SendMouse(form->Image, QEvent::MouseMove, {210, 150}, Qt::NoButton);
        QVERIFY(!form->Pace().Holding());
        const std::int32_t released = RunState.BodyPosition;
        AfterRounds(this, 5, [&, released] {
            QVERIFY(RunState.BodyPosition > released);
            form->close();
        });
    });
}

void TeachingTest::pictureWithNothingBrightIsNamed()
{
    const QString red = WriteRedPicture(QDir::current().absoluteFilePath("red.bmp"));
    {
        auto form = ActiveForm();
        DropFile(form.get(), red);
        QVERIFY(form->Notices().isVisible());
        QCOMPARE(form->Notices().Text(), NothingBright(red));
    }
    // At start-up as well, by the name it was asked for.
    QVERIFY(QFile::remove("Body.bmp"));
    QVERIFY(QFile::copy(red, "Body.bmp"));
    auto form = ActiveForm();
    QVERIFY(form->Notices().isVisible());
    QCOMPARE(form->Notices().Text(), NothingBright("Body.bmp"));
}

void TeachingTest::uprightBodyFlipsTheRows()
{
    const lens::SpriteBitmap file = LoadPicture("Body.bmp");
    const auto sameRows = [](const lens::SpriteBitmap& a, const lens::SpriteBitmap& b) {
        for (std::int32_t y = 0; y < a.Height(); ++y) {
            if (!std::equal(a.Row(y), a.Row(y) + a.Width(), b.Row(y))) {
                return false;
            }
        }
        return a.Width() == b.Width() && a.Height() == b.Height();
    };
    auto form = ActiveForm();
    QAction* upright = form->findChild<ProgramActions*>()->UprightBody;
    QVERIFY(upright->isCheckable() && !upright->isChecked());
    QVERIFY(form->ContextMenu->actions().contains(upright));
    QVERIFY(sameRows(RunState.BodyBitmap, file));
    upright->trigger();
    QVERIFY(upright->isChecked());
    QVERIFY(sameRows(RunState.BodyBitmap, lens::FlippedRows(file)));
    // A body opened now loads upright too.
    DropFile(form.get(), QDir::current().absoluteFilePath("Body.bmp"));
    QVERIFY(sameRows(RunState.BodyBitmap, lens::FlippedRows(file)));
    upright->trigger();
    QVERIFY(sameRows(RunState.BodyBitmap, file));
    form.reset();

    // From the command line: the start-up body.
    RunState = lens::RunState{};
    TMainForm started(StartupPictures{QStringLiteral("Lens.bmp"), QStringLiteral("Body.bmp"),
                                      true});
    QVERIFY(started.findChild<ProgramActions*>()->UprightBody->isChecked());
    QVERIFY(sameRows(RunState.BodyBitmap, lens::FlippedRows(file)));
}

void TeachingTest::startScrollSetsTheFirstRunOnly()
{
    auto form = ActiveForm();
    form->SetStartScroll(50);
    RunWith(*form, [&] {
        // On the axis: the body's middle row at the lens centre's height.
        QCOMPARE(form->ScrollBar1->value(), 50);
        QCOMPARE(RunState.VerticalOffset, lens::OffsetFromPosition(50, RunState.CenterY, 100));
        QCOMPARE(RunState.VerticalOffset, -50.0L);
        form->close();
    });
    // The next run starts where Go puts the body, as designed.
    RunState.Running = false;
    lens::RunState designed = RunState;
    std::int32_t position = 50;
    lens::StartRun(designed, form->Image->width(), form->Image->height(), position);
    QVERIFY(designed.VerticalOffset != -50.0L);
}

void TeachingTest::sweepAgainRestartsAtTheBarsHeight()
{
    auto form = ActiveForm();
    RunWith(*form, [&] {
        form->Scroll1->trigger();
        // The body dragged high up and let go: the bar shows its height. Sweep Again starts it
        // over from the left edge at that height, where Go would put it back at the designed one.
        form->PlaceBodyAt(500, 100);
        const int shown = form->ScrollBar1->value();
        QVERIFY(shown != 50);
        AfterRounds(this, 5, [&, shown] {
            QVERIFY(RunState.BodyPosition > 0);
            QTest::keyClick(form->windowHandle(), Qt::Key_A);
            QCOMPARE(RunState.BodyPosition, 0);
            QCOMPARE(form->ScrollBar1->value(), shown);
            QCOMPARE(RunState.VerticalOffset,
                     lens::OffsetFromPosition(shown, RunState.CenterY,
                                              RunState.BodyBitmap.Height()));
            QVERIFY(RunState.VerticalOffset != RunState.RingRadius);
            const QList<QAction*> items = form->ContextMenu->actions();
            QVERIFY(std::any_of(items.begin(), items.end(), [](const QAction* item) {
                return item->text() == QStringLiteral("Sweep Again");
            }));
            form->close();
        });
    });
}

void TeachingTest::sweepAgainBeforeTheFirstRunStartsOne()
{
    auto form = ActiveForm();
    std::int32_t frames = 0;
    connect(form.get(), &TMainForm::FrameComposed, form.get(), [&] {
        if (++frames == 3) {
            form->close();
        }
    });
    QTest::keyClick(form->windowHandle(), Qt::Key_A);
    QCoreApplication::sendPostedEvents(form.get(), QEvent::MetaCall);
    QCOMPARE(frames, 3);
    QVERIFY(form->Session().RunStarted());
}

void TeachingTest::bodyOpenedDuringARunStartsWhereGoPutsIt()
{
    // A small body opened after a large one was dragged far off: it starts where Go starts a
    // body, not at the large one's place, and the light curve's readout follows it.
    const QString small = QDir::current().filePath(QStringLiteral("small.bmp"));
    test_support::WriteBmp(small.toStdString(), 3, 3, std::vector<std::int32_t>(9, 0xFFFFFF));
    auto form = ActiveForm();
    auto& views = *form->findChild<PhysicsViews*>();
    RunWith(*form, [&] {
        views.ShowLightCurve();
        form->Pace().SetPaused(true);
        form->PlaceBodyAt(650, 420);
        std::int32_t position = form->ScrollBar1->value();
        DropFile(form.get(), small);
        QTRY_COMPARE(RunState.BodyBitmap.Width(), 3);
        lens::RunState designed = RunState;
        lens::StartRun(designed, form->ImageSize().width(), form->ImageSize().height(), position,
                       RunState.RingRadius);
        QCOMPARE(RunState.BodyPosition, 0);
        QCOMPARE(RunState.VerticalOffset, designed.VerticalOffset);
        QCOMPARE(form->ScrollBar1->value(), position);
        auto* readout = views.CurveWindow()->findChild<QLabel*>(QStringLiteral("position"));
        QTRY_COMPARE(readout->text(), QStringLiteral("0"));
        views.CurveWindow()->close();
        form->close();
    });
}

void TeachingTest::fileDialogsShowTheirColumnsWhole_data()
{
    QTest::addColumn<QString>("item");
    QTest::newRow("open body") << QStringLiteral("Open Body Picture…");
    QTest::newRow("open lens") << QStringLiteral("Open Lens Picture…");
    QTest::newRow("save frame") << QStringLiteral("Save Frame As…");
}

void TeachingTest::fileDialogsShowTheirColumnsWhole()
{
    // The current folder holds the shipped pictures: Body.bmp's size reads "29.3 KiB", which
    // the dialog's own column widths cut. The save dialog lists PNG pictures only.
    QFETCH(QString, item);
    QVERIFY(QFile::copy(QStringLiteral("Body.bmp"), QStringLiteral("Body copy.png")));
    auto form = ActiveForm();
    const QList<QAction*> items = form->ContextMenu->actions();
    const auto chosen = std::find_if(items.begin(), items.end(),
                                     [&](const QAction* action) { return action->text() == item; });
    QVERIFY(chosen != items.end());
    bool looked = false;
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        const auto close = qScopeGuard([dialog] { dialog->reject(); });
        dialog->setDirectory(QDir::currentPath());
        QAbstractItemView* view = dialog->findChild<QTreeView*>();
        QVERIFY(view != nullptr);
        QHeaderView* header = dialog->findChild<QTreeView*>()->header();
        QTRY_VERIFY(view->model()->rowCount(view->rootIndex()) >= 1);
        for (int column = 1; column < header->count(); ++column) {
            QTRY_VERIFY2(header->sectionSize(column) >= view->sizeHintForColumn(column),
                         qPrintable(view->model()->headerData(column, Qt::Horizontal).toString()));
        }
        looked = true;
    });
    (*chosen)->trigger();
    QVERIFY(looked);
}

void TeachingTest::aboutNamesTheVersionAndTheReadme()
{
    QVERIFY(AboutText().contains(VersionText()));
    // Run from the build tree, the README it names is the source tree's, which is there.
    const QString readme = ReadmeToRead();
    QVERIFY2(QFileInfo::exists(readme), qPrintable(readme));
    QCOMPARE(QFileInfo(readme).fileName(), QStringLiteral("README.md"));
    QVERIFY(AboutText().contains(readme.toHtmlEscaped()));
    QVERIFY(InstalledReadme().endsWith(QStringLiteral("/share/doc/pointlens/README.md")));
    auto form = ActiveForm();
    QAction* about = form->findChild<ProgramActions*>()->About;
    QVERIFY(form->ContextMenu->actions().contains(about));
    QCOMPARE(about->text(), QStringLiteral("About pointlens"));
    BoxCatcher catcher;
    about->trigger();
    QCOMPARE(catcher.boxes.size(), std::size_t(1));
    QCOMPARE(catcher.boxes.front().title, QStringLiteral("About pointlens"));
    QCOMPARE(catcher.boxes.front().text, AboutText());
}

void TeachingTest::quitKeyEndsARun()
{
    auto form = ActiveForm();
    QAction* quit = form->findChild<ProgramActions*>()->Quit;
    QVERIFY(form->ContextMenu->actions().contains(quit));
    QCOMPARE(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    RunWith(*form, [&] { QTest::keyClick(form->windowHandle(), Qt::Key_Q, Qt::ControlModifier); });
    QVERIFY(!RunState.Running);
    QVERIFY(form->isHidden());
}

void TeachingTest::readoutLabelsExplainThemselves()
{
    auto form = ActiveForm();
    auto& views = *form->findChild<PhysicsViews*>();
    views.ShowLightCurve();
    const QList<QLabel*> labels = views.CurveWindow()->findChildren<QLabel*>();
    int explained = 0;
    for (const QLabel* label : labels) {
        const bool shown = label->isVisibleTo(label->window());
        if (label->objectName() == QStringLiteral("notice") || !shown) {
            continue;
        }
        QVERIFY2(!label->toolTip().isEmpty(), qPrintable(label->text()));
        ++explained;
    }
    QVERIFY(explained >= 2 * 8);  // the names and the numbers of eight rows
    views.CurveWindow()->close();
}

QTEST_MAIN(TeachingTest)
#include "teaching_test.moc"
