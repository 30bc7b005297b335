// Replaying an observed event in the picture: the geometry that turns the event's plane into the
// picture's, the light curve of the replayed sweep with its times, the command line's mistakes,
// and the replay in the window.

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <variant>

#include "command_line.h"
#include "event_actions.h"
#include "event_page.h"
#include "event_plot.h"
#include "event_replay.h"
#include "event_replay_geometry.h"
#include "event_session.h"
#include "headless.h"
#include "lens/events/event_model.h"
#include "lens/models/lens_model.h"
#include "lens_session.h"
#include "main_unit.h"
#include "run_pace.h"
#include "surface_view.h"
#include "window_test_support.h"

namespace ev = lens::events;
using ev::ParameterKey;

// Tests the replay from three sides: EventReplayGeometry by itself, the CSV of a headless run, and
// the live window. The expected values come from the event library's trajectory and magnification
// functions, or from a short formula written out in the test, so the geometry is not checked
// against itself alone. Data rows carry whole parameter sets through Qt's test table, which is why
// EventParameters has to be registered as a metatype here. The window tests read the sweep's
// position from the global RunState while the form runs, and close the form as their last step.
Q_DECLARE_METATYPE(ev::EventParameters)

namespace {

/// The published best fit of OGLE-2003-BLG-235 (MulensModel's example 16), α in version 3's
/// convention.
ev::EventParameters OB03235()
{
    ev::EventParameters p;
    p[ParameterKey::T0] = 2452848.1246413593;
    p[ParameterKey::U0] = 0.13077424756331346;
    p[ParameterKey::TE] = 62.1115925977469;
    p[ParameterKey::Rho] = 0.0009026783479118898;
    p[ParameterKey::S] = 1.118492277496811;
    p[ParameterKey::Q] = 0.003861855664894637;
    p[ParameterKey::Alpha] = 43.299712544845;
    return p;
}

// Fixes t_0 and t_E and leaves the shape of the track to the caller; alpha is in degrees. Rho is
// not set, so a test that wants a finite source has to add it.
ev::EventParameters Binary(double u0, double s, double q, double alpha)
{
    ev::EventParameters p;
    p[ParameterKey::T0] = 2455000.25;
    p[ParameterKey::U0] = u0;
    p[ParameterKey::TE] = 20;
    p[ParameterKey::S] = s;
    p[ParameterKey::Q] = q;
    p[ParameterKey::Alpha] = alpha;
    return p;
}

// Sets the lens and leaves the other fields at their defaults. A test that needs a source disc
// switches finiteSource on afterwards.
ev::EventModel PointSource(ev::EventLens lens)
{
    ev::EventModel model;
    model.lens = lens;
    return model;
}

// The tolerance scales with the larger magnitude, so it suits dates in the millions as well as
// magnifications near 1. Two zeros pass, because 0 <= 0, but a zero against a tiny nonzero value
// fails. A NaN on either side fails too, since the comparison is then false.
bool Near(double a, double b, double relative)
{
    return std::abs(a - b) <= relative * std::max(std::abs(a), std::abs(b));
}

// Puts a program name in front, where argv[0] would stand. The line is cut at every space without
// regard to quotes, so a path placed in it must hold no spaces. Empty parts are dropped, which
// lets a caller append an empty options string.
QStringList Split(const QString& line)
{
    return QStringList{QStringLiteral("pointlens")} + line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

/// --event's text for `p`, every number to full precision.
QString EventText(const ev::EventParameters& p, bool binary)
{
    // Seventeen significant digits bring a double back unchanged from its text. The default of six
    // would turn 2452848.12 into 2.45285e+06, nearly two days off, and the times read back from
    // the CSV would no longer match the parameters.
    QString text = QStringLiteral("t_0=%1,u_0=%2,t_E=%3")
                       .arg(p[ParameterKey::T0], 0, 'g', 17)
                       .arg(p[ParameterKey::U0], 0, 'g', 17)
                       .arg(p[ParameterKey::TE], 0, 'g', 17);
    // The binary keys are left out for a point lens because the command line refuses s without
    // --model binary, as a row of the mistakes table checks.
    if (binary) {
        text += QStringLiteral(",s=%1,q=%2,alpha=%3")
                    .arg(p[ParameterKey::S], 0, 'g', 17)
                    .arg(p[ParameterKey::Q], 0, 'g', 17)
                    .arg(p[ParameterKey::Alpha], 0, 'g', 17);
    }
    return text;
}

/// The rows of a light-curve CSV, its header checked.
QList<QStringList> CsvRows(const QString& path)
{
    QFile file(path);
    // A file that does not open and a header that differs both give an empty list. The caller
    // notices through its row count, so it has to compare the count before it relies on the loop
    // over the rows.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'),
                                                                        Qt::SkipEmptyParts);
    // value(0) gives an empty string when the file has no lines, where indexing would run out of
    // range. The column order in this header is what the fixed indices 1, 5 and 6 in the light
    // curve test rest on.
    if (lines.value(0) != QLatin1String("body_position,u_centre,analytic,mapped,ray_traced,"
                                        "centre_point_source,time")) {
        return {};
    }
    QList<QStringList> rows;
    for (qsizetype k = 1; k < lines.size(); ++k) {
        rows.append(lines[k].split(QLatin1Char(',')));
    }
    return rows;
}

}  // namespace

class EventReplayTest : public QObject {
    Q_OBJECT

private slots:
    // Qt runs init and cleanup around each data row as well as each plain test, so no row finds a
    // CSV or a setting left by the one before.
    void init() { window_test::StartAfresh(folder_, true); }
    void cleanup() { folder_.reset(); }

    void sourceOnTheTrackIsTheBodyCentre_data();
    void sourceOnTheTrackIsTheBodyCentre();
    void lightCurveTimesGiveTheEventsMagnification_data();
    void lightCurveTimesGiveTheEventsMagnification();
    void mistakesEndWithOneLine_data();
    void mistakesEndWithOneLine();
    void replayMakesTheEventTheSweep();
    void replayOfTheOpenEventFollowsItsTime();

private:
    // Filled by StartAfresh through the reference it is given, and dropped in cleanup. Tests may
    // use it for file paths in between.
    std::unique_ptr<window_test::CurrentFolder> folder_;
};

// The rows mix close, equal and wide separations, angles in different quadrants and both signs of
// u_0. A flipped axis or a wrong sense of rotation can cancel out in a symmetric case, so the odd
// angles and the negative u_0 are the rows that tell. Several ring radii show that lengths scale
// with R.
void EventReplayTest::sourceOnTheTrackIsTheBodyCentre_data()
{
    QTest::addColumn<ev::EventParameters>("parameters");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<double>("ringRadius");
    QTest::newRow("OGLE-2003-BLG-235") << OB03235() << true << 50.0;
    QTest::newRow("OGLE-2003-BLG-235, R 137") << OB03235() << true << 137.0;
    QTest::newRow("planet, alpha 0") << Binary(0.1, 1.2, 0.001, 0) << true << 50.0;
    QTest::newRow("close pair, alpha 90") << Binary(0.05, 0.7, 0.3, 90) << true << 80.0;
    QTest::newRow("wide pair, alpha 200.5, u_0 < 0") << Binary(-0.2, 1.6, 0.5, 200.5) << true
                                                     << 60.0;
    QTest::newRow("pair, alpha -135") << Binary(0.4, 1.0, 0.5, -135) << true << 50.0;
    QTest::newRow("planet, alpha 310, u_0 < 0") << Binary(-0.03, 0.9, 0.01, 310) << true << 40.0;
    QTest::newRow("point lens") << Binary(0.3, 1, 1, 0) << false << 50.0;
}

// Walks the body's centre pixel by pixel from one side of the ring to the other. At each x it asks
// the geometry for the time, then checks that the event puts its source at the same place and
// gives the same magnification as the picture's lens there.
void EventReplayTest::sourceOnTheTrackIsTheBodyCentre()
{
    QFETCH(ev::EventParameters, parameters);
    QFETCH(bool, binary);
    QFETCH(double, ringRadius);
    const ev::EventModel model = PointSource(binary ? ev::EventLens::Binary : ev::EventLens::Point);
    const EventReplayGeometry geometry{model, parameters, ringRadius};
    const lens::LensModel lens = geometry.Lens();
    QCOMPARE(lens::RingRadiusOf(lens), ringRadius);
    // A body of odd width and even height: its centre pixel is not its middle.
    constexpr std::int32_t width = 101;
    constexpr std::int32_t height = 64;
    // The division is an integer one, giving row 32 of 64, and must match how the geometry picks
    // the centre pixel. The offset keeps its fraction: with u_0 = 0.13077 and R = 50 the track
    // lies 6.5387 pixels from the axis, and rounding to a whole pixel would fail the checks below.
    const double y = static_cast<double>(geometry.BodyOffset(height)) + height / 2;
    for (std::int32_t x = -static_cast<std::int32_t>(ringRadius);
         x <= static_cast<std::int32_t>(ringRadius); ++x) {
        // The inverse of BodyCentreX. With a width of 101 the half is 50, so x = -50 gives
        // SweepShift - 100, and the next check turns that position back into -50 exactly.
        const std::int32_t position = x + lens::SweepShift - width / 2;
        QCOMPARE(EventReplayGeometry::BodyCentreX(position, width), double(x));
        const double t = geometry.TimeOfBody(position, width);
        if (binary) {
            // The event's source turned by the lens's own axis angle and scaled by R.
            const double phi = std::get<lens::BinaryLens>(lens).AngleDegrees * std::numbers::pi / 180;
            // The event library works in its own axes and in units of the ring radius. Turning by
            // phi and multiplying by R brings its point into picture pixels, where it may differ
            // from (x, y) by 1e-9 of R, which is 5e-8 of a pixel for R = 50.
            const ev::SourcePoint e = ev::BinarySourcePosition(parameters, t);
            const double px = (e.x * std::cos(phi) - e.y * std::sin(phi)) * ringRadius;
            const double py = (e.x * std::sin(phi) + e.y * std::cos(phi)) * ringRadius;
            QVERIFY2(std::abs(px - x) < 1e-9 * ringRadius && std::abs(py - y) < 1e-9 * ringRadius,
                     qPrintable(QStringLiteral("x %1: (%2, %3) against (%4, %5)")
                                    .arg(x).arg(px, 0, 'g', 17).arg(py, 0, 'g', 17).arg(x).arg(y)));
        } else {
            // Times in full HJD carry τ to some 10⁻¹¹.
            QVERIFY(Near(std::hypot(x, y) / ringRadius, ev::TrajectoryU(parameters, t), 1e-9));
        }
        // The picture's lens at the body's centre against the event's own magnification: a lens
        // mirrored or turned the wrong way round gives other values off the axis.
        const double picture = lens::TotalMagnification(lens, {double(x), y});
        const double event = ev::Magnification(model, parameters, t);
        QVERIFY2(Near(picture, event, 1e-9),
                 qPrintable(QStringLiteral("x %1: %2 against %3")
                                .arg(x).arg(picture, 0, 'g', 17).arg(event, 0, 'g', 17)));
    }
}

void EventReplayTest::lightCurveTimesGiveTheEventsMagnification_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<ev::EventParameters>("parameters");
    QTest::addColumn<bool>("binary");
    ev::EventParameters point;
    point[ParameterKey::T0] = 2455379.5712649063;
    point[ParameterKey::U0] = 0.5222543905896996;
    point[ParameterKey::TE] = 17.957263897876988;
    QTest::newRow("point lens") << QString() << point << false;
    QTest::newRow("point lens, R 80") << QStringLiteral("--ring-radius 80") << point << false;
    // A finite source's rho is read, but the centre pixel stays a point source.
    QTest::newRow("OGLE-2003-BLG-235")
        << QStringLiteral("--model binary --finite-source --ring-radius 120") << OB03235()
        << true;
}

// Takes the whole path a user's command takes: text to parsed options, headless run, CSV file, and
// back to numbers. The rows are then compared with the event library, using the parameters as they
// were before they became text.
void EventReplayTest::lightCurveTimesGiveTheEventsMagnification()
{
    QFETCH(QString, options);
    QFETCH(ev::EventParameters, parameters);
    QFETCH(bool, binary);
    const QString csv = folder_->FilePath(QStringLiteral("curve.csv"));
    QString event = EventText(parameters, binary);
    // Rho is added just for the row that asks for a finite source. The expected model below
    // remains a point source, since column 5 holds the magnification of the centre alone.
    if (options.contains(QLatin1String("finite-source"))) {
        event += QStringLiteral(",rho=%1").arg(parameters[ParameterKey::Rho], 0, 'g', 17);
    }
    const ParsedCommandLine parsed = ParseCommandLine(
        Split(QStringLiteral("--light-curve %1 --event %2 %3").arg(csv, event, options)));
    // An empty exitStatus means that parsing found nothing to stop for, and the options may be
    // run. Otherwise the parser's own text explains the failure.
    QVERIFY2(!parsed.exitStatus, qPrintable(parsed.text));
    const HeadlessOutcome outcome = RunHeadless(parsed.options);
    QCOMPARE(outcome.status, 0);
    const QList<QStringList> rows = CsvRows(csv);
    QCOMPARE(rows.size(), qsizetype{808});  // the shipped body's sweep
    const ev::EventModel model = PointSource(binary ? ev::EventLens::Binary : ev::EventLens::Point);
    const double tE = parameters[ParameterKey::TE];
    // Minus infinity makes the first row count as later than its predecessor, and the test inside
    // the loop lets it through without a step to measure.
    double earlier = -INFINITY;
    for (const QStringList& row : rows) {
        QCOMPARE(row.size(), qsizetype{7});
        const double t = row[6].toDouble();
        const double u = row[1].toDouble();
        const double centre = row[5].toDouble();
        // The time and the centre's distance from the lens tell the same place on the track.
        QVERIFY(Near(u, ev::TrajectoryU(parameters, t), 1e-9));
        QVERIFY2(Near(centre, ev::Magnification(model, parameters, t), 1e-9),
                 qPrintable(row.join(QLatin1Char(','))));
        // Rows after the first image width wrap to the left: time runs on between frames except
        // there, by the body's step of one pixel, tE / R days.
        if (t > earlier) {
            // For t_E = 62.11 and R = 120 the step is about 0.5176 days. It is the difference of
            // two dates near 2.45 million, which a double resolves to about 5e-10 of a day, so a
            // relative tolerance of 1e-9 would be too tight here.
            QVERIFY(earlier == -INFINITY ||
                    Near(t - earlier, tE / lens::RingRadiusOf(parsed.options.model), 1e-6));
        }
        // Updated after a wrap as well, so the next row is measured from the row just before it
        // and not from the latest time seen so far.
        earlier = t;
    }
}

// Each row pairs a command line with the message expected for it. The program name in front and
// the line break at the end are left out here and added by the test.
void EventReplayTest::mistakesEndWithOneLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("message");
    const QString event = QStringLiteral(" --event t_0=2455000,u_0=0.1,t_E=20");
    const QString binary = QStringLiteral(" --event t_0=2455000,u_0=0.1,t_E=20,s=1.1,q=0.01,alpha=40");
    QTest::newRow("scroll") << QStringLiteral("--light-curve c.csv --scroll 40") + event
                            << QStringLiteral("--scroll is not for --light-curve with --event, "
                                              "which sets it from the event");
    QTest::newRow("angle") << QStringLiteral("--light-curve c.csv --model binary --angle 10") +
                                  binary
                           << QStringLiteral("--angle is not for --light-curve with --event, "
                                             "which sets it from the event");
    QTest::newRow("no event") << QStringLiteral("--light-curve c.csv --finite-source")
                              << QStringLiteral("--light-curve needs --event with the event's "
                                                "parameters");
    QTest::newRow("observations")
        << QStringLiteral("--light-curve c.csv --observations o.dat") + event
        << QStringLiteral("--observations is only for --fit and --evaluate");
    // The event text holds s, q and alpha, none of them for a point lens, yet the message names s
    // alone: one mistake is reported, not three.
    QTest::newRow("binary key, point model")
        << QStringLiteral("--light-curve c.csv") + binary
        << QStringLiteral("--event: s is for --model binary");
    QTest::newRow("sis") << QStringLiteral("--light-curve c.csv --model sis") + event
                         << QStringLiteral("--light-curve with --event takes --model point or "
                                           "binary, not 'sis'");
    QTest::newRow("rays per side") << QStringLiteral("--light-curve c.csv --rays-per-side 3") +
                                          event
                                   << QStringLiteral("--rays-per-side is only for "
                                                     "--magnification-map and --export-frames");
    QTest::newRow("separation beyond the picture's")
        << QStringLiteral("--light-curve c.csv --model binary --event "
                          "t_0=2455000,u_0=0.1,t_E=20,s=100,q=0.01,alpha=40")
        << QStringLiteral("--event: the picture's binary takes s from 0.2 to 5 and q from "
                          "0.00001 to 1");
    // Here s = 1 is within range and q = 1e-9 lies below 0.00001, while the row before has a valid
    // q and s = 100. Both give the same text, and between them they cover --light-curve and
    // --replay.
    QTest::newRow("mass ratio beyond the picture's")
        << QStringLiteral("--replay --model binary --event "
                          "t_0=2455000,u_0=0.1,t_E=20,s=1,q=1e-9,alpha=40")
        << QStringLiteral("--event: the picture's binary takes s from 0.2 to 5 and q from "
                          "0.00001 to 1");
    QTest::newRow("replay alone") << QStringLiteral("--replay")
                                  << QStringLiteral("--replay needs --event with the event's "
                                                    "parameters");
    QTest::newRow("replay, mass ratio")
        << QStringLiteral("--replay --model binary --mass-ratio 0.1") + binary
        << QStringLiteral("--mass-ratio is not for --replay with --event, which sets it from "
                          "the event");
    QTest::newRow("replay and light curve")
        << QStringLiteral("--light-curve c.csv --replay") + event
        << QStringLiteral("--replay is only for the window");
    QTest::newRow("replay and fit") << QStringLiteral("--replay --fit - --observations o.dat") +
                                           event
                                    << QStringLiteral("--replay is not for --fit");
}

void EventReplayTest::mistakesEndWithOneLine()
{
    QFETCH(QString, line);
    QFETCH(QString, message);
    const ParsedCommandLine parsed = ParseCommandLine(Split(line));
    // Status 2 marks a wrong command line. Had the line been accepted, the optional would be empty
    // and the comparison would fail.
    QCOMPARE(parsed.exitStatus, std::optional<int>(2));
    // The whole text is compared, so a second line or an added usage text would fail as well.
    QCOMPARE(parsed.text, QStringLiteral("pointlens: ") + message + QLatin1Char('\n'));
}

// Calls Play directly with a geometry built here, which allows a lens and a source size of the
// test's choosing. The order matters: the refused lens comes first, while the form still has its
// starting state to compare with.
void EventReplayTest::replayMakesTheEventTheSweep()
{
    const auto form = window_test::ShownForm();
    EventReplay& replay = form->Replay();
    QVERIFY(!replay.ReplayEvent->isEnabled());  // no event open yet
    ev::EventModel model = PointSource(ev::EventLens::Binary);
    model.finiteSource = true;
    // A source large enough that its disc covers whole pixels.
    ev::EventParameters parameters = OB03235();
    // At R = 50 this gives a disc 5 pixels in radius. The published value of about 0.0009 would
    // give 0.045 of a pixel, too little to find by its colour.
    parameters[ParameterKey::Rho] = 0.1;
    const EventReplayGeometry geometry{model, parameters, 50};
    window_test::RunWith(*form, [&] {
        // A lens the picture cannot show is refused before anything changes.
        EventReplayGeometry far = geometry;
        far.parameters[ParameterKey::S] = 100;
        bool refused = false;
        try {
            replay.Play(far, {});
        } catch (const std::runtime_error&) {
            refused = true;
        }
        QVERIFY(refused);
        // Play has to check the lens before it stores the geometry or touches the session. The
        // point mass of radius 50 is what the form started with.
        QVERIFY(!replay.Geometry());
        QCOMPARE(form->Session().Model(), lens::LensModel(lens::PointMass{50}));
        replay.Play(geometry, QStringLiteral("OGLE-2003-BLG-235"));
        QCOMPARE(form->Session().Model(), geometry.Lens());
        QVERIFY(form->Session().CurvesShown());
        QCOMPARE(form->Pace().FramesPerSecond(), EventReplay::ReplayFramesPerSecond);
        // The sweep starts over with the body's centre on the track.
        QCOMPARE(RunState.BodyPosition, 0);
        const double y = static_cast<double>(RunState.VerticalOffset) +
                         RunState.BodyBitmap.Height() / 2;
        // Worked out from the literal u_0, not asked of the geometry, so an error inside
        // BodyOffset cannot hide: 0.130774 times 50 is 6.538712.
        QVERIFY(std::abs(y - 0.13077424756331346 * 50) < 1e-12);
        // The sweep is held first, so that StepFrame advances it by a known frame and the body
        // stays put while the pixels are read.
        form->Pace().SetPaused(true);
        form->StepFrame();
        form->Image->repaint();
        // The source's disc is drawn on the window, over the picture, never into the frame.
        const double x = EventReplayGeometry::BodyCentreX(RunState.BodyPosition,
                                                          RunState.BodyBitmap.Width());
        // Picture rows count downwards while y points up, hence the minus. Here y = 6.54 rounds to
        // 7 rows above the centre, and the rounding stays well inside the disc of 5 pixels.
        const QPoint centre(RunState.CenterX + static_cast<int>(x),
                            RunState.CenterY - static_cast<int>(std::lrint(y)));
        const QImage shown = form->Image->grab().toImage();
        // The grab is in widget coordinates and the centre in picture pixels. WidgetRect converts
        // between them, and the middle of the resulting rectangle avoids its edges.
        const QRect at = form->Image->WidgetRect(QRect(centre, QSize(1, 1)));
        QCOMPARE(shown.pixelColor(at.center()), QColor(255, 230, 0));
        const QImage frame = window_test::SurfaceImage(form->Image->Canvas());
        QVERIFY(frame.pixelColor(centre) != QColor(255, 230, 0));
        // Sweep Again starts the replay over on the track, not at the scroll bar's height.
        form->PlaceBodyAt(100, 100);
        form->SweepAgain1->trigger();
        QCOMPARE(RunState.BodyPosition, 0);
        QCOMPARE(static_cast<double>(RunState.VerticalOffset) + RunState.BodyBitmap.Height() / 2,
                 y);
        // Another lens chosen ends the replay; the lens stays the user's.
        form->Session().SetModel(lens::PointMass{50});
        QVERIFY(!replay.Geometry());
        form->close();
    });
}

// Starts the replay from the event page's button, as a user would, and follows the link between
// the sweep and the plot's cursor.
void EventReplayTest::replayOfTheOpenEventFollowsItsTime()
{
    const auto form = window_test::ShownForm();
    EventReplay& replay = form->Replay();
    form->Pace().SetFramesPerSecond(RunPace::MaxFramesPerSecond);  // a pace the user chose
    window_test::RunWith(*form, [&] {
        form->Events().OpenExampleEvent();
        QVERIFY(replay.ReplayEvent->isEnabled());
        EventPage* page = form->Events().Page();
        QVERIFY(page != nullptr);
        page->ReplayButton()->click();
        QVERIFY(replay.Geometry());
        const EventSession& event = form->Events().Session();
        QCOMPARE(form->Session().Model(), lens::LensModel(lens::PointMass{50}));
        // The pace set above survives the replay, whereas the test before, which leaves the pace
        // alone, sees it become ReplayFramesPerSecond.
        QCOMPARE(form->Pace().FramesPerSecond(), RunPace::MaxFramesPerSecond);
        // Frame by frame, the plot's time is the body's.
        form->Pace().SetPaused(true);
        for (int step = 0; step < 3; ++step) {
            form->StepFrame();
            const double t = replay.Geometry()->TimeOfBody(RunState.BodyPosition,
                                                           RunState.BodyBitmap.Width());
            QCOMPARE(page->Plot()->CursorTime(), std::optional<double>(t));
            const double x = EventReplayGeometry::BodyCentreX(RunState.BodyPosition,
                                                              RunState.BodyBitmap.Width());
            // The formula is written out with the ring radius of 50: a body at x = 25 stands for
            // half of t_E after t_0, and one at x = -50 for a whole t_E before it.
            QCOMPARE(t, event.Parameters()[ParameterKey::T0] +
                            x / 50 * event.Parameters()[ParameterKey::TE]);
        }
        // An edit of the parameters ends the replay and takes its time off the plot.
        form->Events().Session().SetParameter(ParameterKey::U0, 0.3);
        QVERIFY(!replay.Geometry());
        QVERIFY(!page->Plot()->CursorTime().has_value());
        form->close();
    });
}

// Widgets need a full QApplication, which this macro creates. The moc file is included below
// because the test class is declared in this source file.
QTEST_MAIN(EventReplayTest)
#include "event_replay_test.moc"
