// Observed events in the window, on the offscreen platform: the event session and its fits,
// the Event page's fields, buttons and plot, the context menu's items and dropped files.
#include <QAction>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <cmath>
#include <memory>

#include "event_actions.h"
#include "event_page.h"
#include "event_parameters_panel.h"
#include "event_plot.h"
#include "event_session.h"
#include "lens/events/photometry.h"
#include "light_curve_window.h"
#include "main_unit.h"
#include "physics_views.h"
#include "window_test_support.h"

namespace ev = lens::events;

namespace {

using window_test::AssetsDir;
using window_test::BoxCatcher;

const QString ExampleData = AssetsDir + QStringLiteral("/events/phot_ob08092_O4.dat");

// The published best fit of OGLE-2008-BLG-092 (MulensModel's example 16): χ² 427.2056 with
// source flux 1661.043 and blend flux 30.745.
constexpr double PublishedT0 = 2455379.5712649063;
constexpr double PublishedU0 = 0.5222543905896996;
constexpr double PublishedTE = 17.957263897876988;
constexpr double PublishedChi2 = 427.2056;

// The file closes when it goes out of scope, so the text is on disk before the caller reads it. A
// failed QVERIFY here leaves only this helper: the failure is recorded, but the calling test runs
// on.
void WriteText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Plays a drag and drop as the two events a widget would receive, and tells whether both were
// accepted. The drop is sent only after an accepted enter, as Qt itself would do. The events hold
// only a pointer to the data, so it must outlive the call.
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
    // Delivers what the drop handler may have posted for later. Work put off in other ways may
    // still be pending, so callers poll with QTRY_ macros for the outcome.
    QCoreApplication::sendPostedEvents();
    return drop.isAccepted();
}

}  // namespace

class EventPageTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and every data row, so no test sees files or
    // state left by the one before.
    void init() { window_test::StartAfresh(folder_, true); }
    // Runs after a failed test too, so the folder is always given up before the next one is made.
    void cleanup() { folder_.reset(); }

    void editedParametersGiveThePublishedChi2();
    void fitFromTheDataReachesThePublishedMinimum();
    void cancelledFitKeepsTheBestSoFar();
    void brokenFileNamesItsPlaceAndKeepsTheEvent();
    void kindOfFileFromItsNumbers_data();
    void kindOfFileFromItsNumbers();
    void examplePageFieldsAndFitKey();
    void droppedPhotometryOpensAnEventAndPicturesStayBodies();
    void wheelZoomsAboutTheMouseAndDoubleClickShowsAll();

private:
    std::unique_ptr<window_test::CurrentFolder> folder_;
};

// Drives the session without a window: three edits take it from the first guess to the published
// parameters, and the evaluation is read straight after each step, with no event loop in between.
void EventPageTest::editedParametersGiveThePublishedChi2()
{
    EventSession session;
    // Must be in place before Open, because the opening is counted as the first change.
    QSignalSpy changed(&session, &EventSession::ParametersChanged);
    session.Open({{ExampleData, ev::PhotometryKind::Magnitudes}});
    QCOMPARE(session.Evaluation().points, std::size_t{383});
    session.SetParameter(ev::ParameterKey::T0, PublishedT0);
    session.SetParameter(ev::ParameterKey::U0, PublishedU0);
    session.SetParameter(ev::ParameterKey::TE, PublishedTE);
    QVERIFY(std::abs(session.Evaluation().chi2 - PublishedChi2) < 0.05);
    QVERIFY(std::abs(session.Evaluation().fluxes.at(0).source / 1661.0434686898298 - 1) < 0.005);
    QCOMPARE(changed.count(), 4);  // the opening, then each edit
    // Values the model cannot take are ignored, and so change nothing.
    const double chi2 = session.Evaluation().chi2;
    // Zero, a negative time and NaN are each refused without a signal. The count below is the
    // stricter proof, since QCOMPARE on doubles allows a tiny relative difference.
    session.SetParameter(ev::ParameterKey::TE, 0);
    session.SetParameter(ev::ParameterKey::TE, -3);
    session.SetParameter(ev::ParameterKey::U0, std::nan(""));
    QCOMPARE(session.Evaluation().chi2, chi2);
    QCOMPARE(changed.count(), 4);
    // Edited parameters have no uncertainties; Reset goes back to the first guess.
    QVERIFY(std::isnan(session.Uncertainties()[ev::ParameterKey::U0]));
    session.Reset();
    QCOMPARE(session.Parameters()[ev::ParameterKey::TE], 20.0);
}

// Fits twice in one session, first from the guess made on opening and then from a poor start set
// by hand. Both must end at or below 427.21, just above the published 427.2056.
void EventPageTest::fitFromTheDataReachesThePublishedMinimum()
{
    EventSession session;
    session.Open({{ExampleData, ev::PhotometryKind::Magnitudes}});
    QSignalSpy ended(&session, &EventSession::FitEnded);
    QSignalSpy running(&session, &EventSession::FittingChanged);
    session.Fit();
    // The session counts as fitting as soon as Fit returns, before the event loop has run.
    QVERIFY(session.Fitting());
    QVERIFY(ended.wait(30000));
    QVERIFY(!session.Fitting());
    // One signal for the start and one for the end.
    QCOMPARE(running.count(), 2);
    // A fit that runs to its end reports false as the signal's first argument.
    QCOMPARE(ended.at(0).at(0).toBool(), false);
    QVERIFY(session.Evaluation().chi2 <= 427.21);
    // Inside the published posterior's error bars.
    QVERIFY(std::abs(session.Parameters()[ev::ParameterKey::T0] - 2455379.57146) < 0.044);
    QVERIFY(std::abs(session.Parameters()[ev::ParameterKey::U0] - 0.52337) < 0.027);
    QVERIFY(std::abs(session.Parameters()[ev::ParameterKey::TE] - 17.93810) < 0.53);
    // Uncertainties come from a fit. A parameter without one holds NaN, which fails this
    // comparison too.
    QVERIFY(session.Uncertainties()[ev::ParameterKey::TE] > 0);

    // From a start a student moved by hand, the fit goes on from there to the same minimum.
    session.SetParameter(ev::ParameterKey::U0, 0.8);
    session.SetParameter(ev::ParameterKey::TE, 12);
    // Makes sure the start is really away from the minimum, or the second fit would prove nothing.
    QVERIFY(session.Evaluation().chi2 > 500);
    session.Fit();
    // The spy still holds the first fit's signal, but wait() returns true only for a new one.
    QVERIFY(ended.wait(30000));
    QVERIFY(session.Evaluation().chi2 <= 427.21);
}

// Cancels before the event loop has had a chance to run, then opens an event over a running fit. A
// cancelled fit still ends with exactly one FitEnded, and the parameters kept are no worse than
// the starting ones.
void EventPageTest::cancelledFitKeepsTheBestSoFar()
{
    EventSession session;
    session.Open({{ExampleData, ev::PhotometryKind::Magnitudes}});
    const double before = session.Evaluation().chi2;
    QSignalSpy ended(&session, &EventSession::FitEnded);
    session.Fit();
    session.CancelFit();
    QVERIFY(ended.wait(30000));
    QCOMPARE(ended.count(), 1);
    QVERIFY(!session.Fitting());
    // Stopped at once or done before the request came: never worse than where it started.
    QVERIFY(session.Evaluation().chi2 <= before);

    // A fit under way when another event is opened is dropped with it.
    session.Fit();
    // The same file under another kind: the caller's choice is taken as given. Open ends the fit
    // itself, so Fitting is false at once and the first guess is back.
    session.Open({{ExampleData, ev::PhotometryKind::Fluxes}});
    QVERIFY(!session.Fitting());
    QCOMPARE(session.Parameters()[ev::ParameterKey::TE], 20.0);
}

void EventPageTest::brokenFileNamesItsPlaceAndKeepsTheEvent()
{
    EventSession session;
    session.Open({{ExampleData, ev::PhotometryKind::Magnitudes}});
    const QString broken = folder_->FilePath(QStringLiteral("broken.dat"));
    WriteText(broken, "5264.8 13.9 0.01\n5268.7 thirteen 0.01\n5270.1 13.9 0.01\n");
    try {
        // The good file comes first, so an Open that replaced the event file by file would be
        // caught by the checks after the catch.
        session.Open({{ExampleData, ev::PhotometryKind::Magnitudes},
                      {broken, ev::PhotometryKind::Magnitudes}});
        QFAIL("a broken file was read");
    } catch (const ev::PhotometryError& error) {
        QCOMPARE(error.Line(), std::size_t{2});
        QCOMPARE(error.Column(), std::size_t{2});
        QVERIFY(QString::fromStdString(error.what()).contains(QStringLiteral("broken.dat")));
    }
    QCOMPARE(session.Event()->Files().size(), std::size_t{1});
    QCOMPARE(session.Name(), QStringLiteral("phot_ob08092_O4.dat"));
}

// Rows for the guess between magnitudes and fluxes. Two flux rows are needed because a value below
// zero, such as -1133, settles the matter by its sign, while 1200 to 1400 can be told only by
// size.
void EventPageTest::kindOfFileFromItsNumbers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("fluxes");
    QTest::newRow("magnitudes") << QByteArray("5264.8 13.9 0.01\n5268.7 14.1 0.02\n5270 14 .01\n")
                                << false;
    QTest::newRow("faint magnitudes, full HJD")
        << QByteArray("2453000.1 21.5 0.3\n2453001.1 21.9 0.4\n2453002.1 22.3 0.5\n") << false;
    QTest::newRow("difference fluxes below zero")
        << QByteArray("2848.1 -1133 40\n2849.1 250 38\n2850.1 7438 45\n") << true;
    QTest::newRow("fluxes in the thousands")
        << QByteArray("2848.1 1200 40\n2849.1 1250 38\n2850.1 1400 45\n") << true;
}

void EventPageTest::kindOfFileFromItsNumbers()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, fluxes);
    const QString path = folder_->FilePath(QStringLiteral("kind.dat"));
    WriteText(path, text);
    QCOMPARE(EventSession::KindOfFile(path) == ev::PhotometryKind::Fluxes, fluxes);
}

// Goes the way a user does: menu item, page, field, key and button. The session is read beside the
// widgets to show that the two stay in step.
void EventPageTest::examplePageFieldsAndFitKey()
{
    auto form = window_test::ShownForm();
    EventActions& events = form->Events();
    QVERIFY(form->ContextMenu->actions().contains(events.ExampleMenu->menuAction()));
    QVERIFY(events.ExampleMenu->actions().contains(events.OpenExample));
    QVERIFY(form->ContextMenu->actions().contains(events.OpenObservations));
    events.OpenExample->trigger();
    LightCurveWindow* window = form->Views().CurveWindow();
    QVERIFY(window != nullptr && window->isVisible());
    EventPage* page = events.Page();
    QVERIFY(page != nullptr && page->isVisible());
    EventSession& session = events.Session();
    QCOMPARE(session.Evaluation().points, std::size_t{383});

    // Typing into a field sets the parameter and redraws at once.
    QDoubleSpinBox* u0 = page->Panel()->Field(ev::ParameterKey::U0);
    QVERIFY(u0 != nullptr);
    QVERIFY(page->Panel()->Field(ev::ParameterKey::Rho) == nullptr);  // a point source
    const QString chi2Before = page->Panel()->Chi2Label()->text();
    // Emits the same valueChanged signal as typing would, so the session and the χ² label are
    // already up to date on the next lines.
    u0->setValue(0.3);
    QCOMPARE(session.Parameters()[ev::ParameterKey::U0], 0.3);
    QVERIFY(page->Panel()->Chi2Label()->text() != chi2Before);

    // F on the page fits; the fields then show the fit.
    QSignalSpy ended(&session, &EventSession::FitEnded);
    window->activateWindow();
    // Activation arrives through the event loop, and Qt matches shortcuts only in the active
    // window, so the key must wait for it.
    QTRY_VERIFY(window->isActiveWindow());
    QTest::keyClick(page->Plot(), Qt::Key_F);
    // The fit may have ended before this line. A bare wait() would then time out, since it looks
    // only for new signals.
    QVERIFY(ended.count() == 1 || ended.wait(30000));
    QVERIFY(session.Evaluation().chi2 <= 427.21);
    // The field rounds to its decimals, so it can only be close to the session's value.
    QVERIFY(std::abs(u0->value() - session.Parameters()[ev::ParameterKey::U0]) < 1e-5);
    QVERIFY(page->Panel()->FitButton()->text() == QStringLiteral("Fit"));

    // Reset brings the first guess back into the fields.
    QTest::mouseClick(page->Panel()->ResetButton(), Qt::LeftButton);
    QCOMPARE(page->Panel()->Field(ev::ParameterKey::TE)->value(), 20.0);
}

void EventPageTest::droppedPhotometryOpensAnEventAndPicturesStayBodies()
{
    auto form = window_test::ShownForm();
    const QString ogle = folder_->FilePath(QStringLiteral("ogle.dat"));
    const QString moa = folder_->FilePath(QStringLiteral("moa.txt"));
    QVERIFY(QFile::copy(ExampleData, ogle));
    // Four points starting below zero, so the file is taken as fluxes. With the example's 383
    // points the event has 387.
    WriteText(moa, "5370.1 -20 5\n5379.5 900 6\n5385.2 100 5\n5390.0 10 5\n");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(ogle), QUrl::fromLocalFile(moa)});
    QVERIFY(DropOn(form.get(), data));
    EventSession& session = form->Events().Session();
    QTRY_VERIFY(session.HasEvent());
    QCOMPARE(session.Event()->Files().size(), std::size_t{2});
    QCOMPARE(session.Event()->Files()[0].kind, ev::PhotometryKind::Magnitudes);
    QCOMPARE(session.Event()->Files()[1].kind, ev::PhotometryKind::Fluxes);
    QCOMPARE(session.Evaluation().points, std::size_t{387});

    // A picture dropped is still the body, and leaves the event alone.
    QMimeData picture;
    picture.setUrls({QUrl::fromLocalFile(folder_->FilePath(QStringLiteral("Lens.bmp")))});
    QVERIFY(DropOn(form.get(), picture));
    QTRY_COMPARE(RunState.BodyBitmap.Width(), RunState.LensBitmap.Width());
    QCOMPARE(session.Event()->Files().size(), std::size_t{2});

    // A second data file that is broken shows the reader's message in the error box.
    const QString broken = folder_->FilePath(QStringLiteral("broken.dat"));
    // The second line reads as numbers, but its error of -1 is not a valid one.
    WriteText(broken, "5264.8 13.9 0.01\n5268.7 13.9 -1\n5270.1 13.9 0.01\n");
    // Must exist before the drop so that it is there when the error box opens.
    BoxCatcher boxes;
    QMimeData both;
    both.setUrls({QUrl::fromLocalFile(ogle), QUrl::fromLocalFile(broken)});
    // The drop itself is accepted; the reading fails afterwards and is reported only in the box.
    QVERIFY(DropOn(form.get(), both));
    QTRY_COMPARE(boxes.boxes.size(), std::size_t{1});
    QVERIFY(boxes.Texts().front().contains(QStringLiteral("broken.dat")));
    QVERIFY(boxes.Texts().front().contains(QStringLiteral("line 2")));
    QCOMPARE(session.Event()->Files().size(), std::size_t{2});
}

void EventPageTest::wheelZoomsAboutTheMouseAndDoubleClickShowsAll()
{
    EventSession session;
    session.Open({{ExampleData, ev::PhotometryKind::Magnitudes}});
    // The page works on the session it is given, so the session is declared first and destroyed
    // last.
    EventPage page(session);
    page.resize(1000, 500);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    EventPlot* plot = page.Plot();
    const double from = plot->TimeFrom();
    const double to = plot->TimeTo();
    QVERIFY(from < 2455264.85 && to > 2455800);

    const QPointF at(plot->width() / 2.0, plot->height() / 3.0);
    // One wheel notch is 120, so this is ten notches at once. For the span to fall below a fifth,
    // each notch must shrink it to about 0.85 or less, as 0.85 to the tenth power is 0.197.
    QWheelEvent wheel(at, plot->mapToGlobal(at), QPoint(), QPoint(0, 120 * 10), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &wheel);
    const double span = plot->TimeTo() - plot->TimeFrom();
    QVERIFY(span < (to - from) * 0.2);
    QVERIFY(plot->TimeFrom() > from && plot->TimeTo() < to);

    // A drag to the right shows earlier times over the same span.
    const double zoomedFrom = plot->TimeFrom();
    QTest::mousePress(plot, Qt::LeftButton, {}, QPoint(300, 100));
    QTest::mouseMove(plot, QPoint(400, 100));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, QPoint(400, 100));
    QVERIFY(plot->TimeFrom() < zoomedFrom);
    // The drag must only shift the view, so the span may differ by no more than rounding.
    QVERIFY(std::abs(plot->TimeTo() - plot->TimeFrom() - span) < 1e-6 * span);

    QTest::mouseDClick(plot, Qt::LeftButton, {}, QPoint(300, 100));
    QCOMPARE(plot->TimeFrom(), from);
    QCOMPARE(plot->TimeTo(), to);
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(EventPageTest)
#include "event_page_test.moc"
