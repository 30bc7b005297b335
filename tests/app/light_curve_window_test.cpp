// The light-curve window's plot, its computation away from the event loop and its keys, on the
// offscreen platform.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "lens/analysis/frame_measurer.h"
#include "lens/analysis/light_curve.h"
#include "lens_controls.h"
#include "lens_session.h"
#include "light_curve_plot.h"
#include "light_curve_scale.h"
#include "light_curve_window.h"
#include "main_unit.h"
#include "physics_views.h"
#include "surface_view.h"
#include "window_test_support.h"

namespace {

using window_test::ActiveForm;
using window_test::RunWith;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

/// The planet the lesson sweeps the body across.
const lens::LensModel Planet = lens::BinaryLens{50, 0.001, 1.2, 0};

PhysicsViews& Views(TMainForm& form) { return *form.findChild<PhysicsViews*>(); }

lens::LightCurveRow Row(double analytic, double mapped, double rayTraced, double centre)
{
    lens::LightCurveRow row;
    row.Analytic = analytic;
    row.Mapped = mapped;
    row.RayTraced = rayTraced;
    row.CentrePointSource = centre;
    return row;
}

/// The highest and lowest positive value of the body's curves, the point-source line left out.
std::pair<double, double> BodyRange(const std::vector<lens::LightCurveRow>& rows)
{
    double low = Infinity;
    double high = 0;
    for (const auto& row : rows) {
        for (const double value : {row.Analytic, row.Mapped, row.RayTraced}) {
            if (std::isfinite(value) && value > 0) {  // a body wholly outside counts 0
                low = std::min(low, value);
                high = std::max(high, value);
            }
        }
    }
    return {low, high};
}

std::vector<double> ExpectedAnalytic(const LightCurveWindow& window, const lens::LensModel& model)
{
    return lens::AnalyticCurve(RunState.BodyBitmap, window.Positions(),
                               static_cast<double>(RunState.VerticalOffset), model);
}

std::vector<double> AnalyticSeries(const LightCurveWindow& window)
{
    std::vector<double> series;
    for (const auto& row : window.Rows()) {
        series.push_back(row.Analytic);
    }
    return series;
}

}  // namespace

class LightCurveWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() { window_test::StartAfresh(folder_, /*shippedPictures=*/true); }
    void cleanup() { folder_.reset(); }

    void scaleSpansTheBodysCurves_data();
    void scaleSpansTheBodysCurves();
    void planetsCurveFillsThePlotAndTheLegendHidesNothing();
    void aLensChangeIsComputedAwayFromTheLoop();
    void quickLensChangesEndWithTheLastLensCurves();
    void theNumbersBesideThePlotAreOfTheFrameOnShow();
    void keysCloseTheWindow_data();
    void keysCloseTheWindow();
    void ctrlLOpensTheWindowAgain();
    void fullScreenKeepsTheWindowInFront();

private:
    std::unique_ptr<window_test::CurrentFolder> folder_;
};

void LightCurveWindowTest::scaleSpansTheBodysCurves_data()
{
    QTest::addColumn<std::vector<lens::LightCurveRow>>("rows");
    QTest::addColumn<bool>("logarithmic");
    QTest::addColumn<double>("low");   // the body's lowest value
    QTest::addColumn<double>("high");  // and highest
    // A point mass: the centre pixel's spike (60) and infinity are left out of the range.
    const std::vector<lens::LightCurveRow> pointMass{
        Row(1.02, 1.0, 1.01, 1.02), Row(1.34, 1.2, 1.33, 60), Row(1.3, NaN, 1.3, Infinity)};
    // The planet: a body curve near 1.3, the centre pixel at 1000; nothing mapped.
    const std::vector<lens::LightCurveRow> planet{Row(1.0, NaN, 1.0, 1.0),
                                                  Row(1.31, NaN, 1.29, 1000)};
    // An equal binary, the mapped images falling below 1 near the caustic.
    const std::vector<lens::LightCurveRow> equal{Row(1.5, 0.4, 1.6, 3), Row(3.2, 2.0, 3.1, 250)};
    for (const bool logarithmic : {false, true}) {
        const char* axis = logarithmic ? "log" : "linear";
        QTest::addRow("point mass, %s", axis) << pointMass << logarithmic << 1.0 << 1.34;
        QTest::addRow("planet, %s", axis) << planet << logarithmic << 1.0 << 1.31;
        QTest::addRow("equal binary, %s", axis) << equal << logarithmic << 0.4 << 3.2;
    }
    QTest::addRow("nothing yet") << std::vector<lens::LightCurveRow>{} << false << 1.0 << 1.0;
}

void LightCurveWindowTest::scaleSpansTheBodysCurves()
{
    QFETCH(std::vector<lens::LightCurveRow>, rows);
    QFETCH(bool, logarithmic);
    QFETCH(double, low);
    QFETCH(double, high);
    const LightCurveScale scale = LightCurveScale::For(rows, logarithmic);
    QCOMPARE(scale.Logarithmic(), logarithmic);
    // Every value of the body's curves lies on the axis, the highest in its upper part.
    QVERIFY2(scale.Fraction(high) <= 1 && scale.Fraction(high) >= 0.5,
             qPrintable(QString::number(scale.Fraction(high))));
    QVERIFY(scale.Fraction(low) >= 0);
    QVERIFY(scale.Fraction(Infinity) > 1);
    if (logarithmic) {
        QVERIFY(scale.Bottom() > 0);
    } else {
        QCOMPARE(scale.Bottom(), 0.0);
    }
    const std::vector<double> ticks = scale.Ticks();
    QVERIFY2(ticks.size() >= 2, qPrintable(QString::number(ticks.size())));
    QVERIFY(std::is_sorted(ticks.begin(), ticks.end()));
    QVERIFY(ticks.front() >= scale.Bottom() * (1 - 1e-9) && ticks.back() <= scale.Top() * (1 + 1e-9));
}

void LightCurveWindowTest::planetsCurveFillsThePlotAndTheLegendHidesNothing()
{
    auto form = ActiveForm();
    RunWith(*form, [&] {
        form->Pace().SetPaused(true);
        form->Session().SetModel(Planet);
        // The body's centre row passes right behind the lens, across the central caustic.
        RunState.VerticalOffset = -RunState.BodyBitmap.Height() / 2;
        Views(*form).ShowLightCurve();
        LightCurveWindow& window = *Views(*form).CurveWindow();
        window.Follow();
        QTRY_VERIFY_WITH_TIMEOUT(window.Complete() && window.HasAnalytic(), 240000);
        LightCurvePlot& plot = window.Plot();
        plot.grab();
        const auto [low, high] = BodyRange(window.Rows());
        const LightCurveScale& scale = plot.Scale();
        QVERIFY2(scale.Fraction(high) >= 0.5 && scale.Fraction(high) <= 1,
                 qPrintable(QStringLiteral("body peak %1 on an axis to %2").arg(high).arg(scale.Top())));
        // The centre pixel's spike goes beyond the top, and is marked there.
        double centre = 0;
        bool mapped = false;
        for (const auto& row : window.Rows()) {
            centre = std::max(centre, row.CentrePointSource);
            mapped = mapped || !std::isnan(row.Mapped);
        }
        QVERIFY2(centre > scale.Top(), qPrintable(QStringLiteral("centre %1, top %2")
                                                      .arg(centre)
                                                      .arg(scale.Top())));
        const QStringList entries = plot.LegendEntries();
        QVERIFY(entries.contains(QStringLiteral("its peak, above the top")));
        // The legend lists only what is drawn, and lies outside the curves' area.
        QCOMPARE(entries.contains(QStringLiteral("mapped")), mapped);
        QVERIFY(entries.contains(QStringLiteral("analytic")));
        QVERIFY(entries.contains(QStringLiteral("ray-traced")));
        QVERIFY(!plot.LegendBox().isEmpty());
        QVERIFY(!plot.LegendBox().intersects(plot.CurveArea()));
        QVERIFY(plot.rect().contains(plot.CurveArea().toRect()));

        // Shift+L, and the plot's context menu, make the axis logarithmic and back.
        QVERIFY(plot.actions().contains(window.LogarithmicScale));
        QCOMPARE(plot.contextMenuPolicy(), Qt::ActionsContextMenu);
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(window.windowHandle(), Qt::Key_L, Qt::ShiftModifier);
        QVERIFY(plot.Logarithmic());
        plot.grab();
        QVERIFY(plot.Scale().Logarithmic());
        QVERIFY(plot.Scale().Fraction(low) >= 0 && plot.Scale().Fraction(high) <= 1);
        QTest::keyClick(window.windowHandle(), Qt::Key_L, Qt::ShiftModifier);
        QVERIFY(!plot.Logarithmic());
        form->close();
    });
}

void LightCurveWindowTest::aLensChangeIsComputedAwayFromTheLoop()
{
    auto form = ActiveForm();
    RunWith(*form, [&] {
        form->Pace().SetPaused(true);
        Views(*form).ShowLightCurve();
        LightCurveWindow& window = *Views(*form).CurveWindow();
        window.Follow();
        QTRY_VERIFY_WITH_TIMEOUT(window.Complete() && window.HasAnalytic(), 240000);
        const int started = window.Jobs().Started();

        // Two changes in a row: the first one's computation is cancelled, and what comes back
        // is the second lens's.
        form->Session().SetModel(lens::BinaryLens{50, 1, 1, 30});
        window.Follow();
        QVERIFY(!window.HasAnalytic());  // not computed while the loop waited
        form->Session().SetModel(Planet);
        window.Follow();
        QVERIFY(!window.HasAnalytic());
        QVERIFY(window.Jobs().Computing());
        QCOMPARE(window.Jobs().Started(), started + 2);
        // Nothing was measured on the loop: the worker measures the position on show first.
        QVERIFY(window.Cursor());
        QVERIFY(!window.Measured(*window.Cursor()));
        QTRY_VERIFY_WITH_TIMEOUT(window.Complete() && window.HasAnalytic(), 240000);
        QVERIFY(!window.Jobs().Computing());
        QCOMPARE(AnalyticSeries(window), ExpectedAnalytic(window, Planet));
        const lens::LightCurveGeometry geometry = lens::GeometryForImage(
            form->Image->width(), form->Image->height(), RunState.VerticalOffset, Planet);
        for (const std::size_t k : {std::size_t(0), std::size_t(400), window.Rows().size() - 1}) {
            const lens::LightCurveRow row =
                lens::MeasureFrame(RunState.BodyBitmap, geometry, window.Positions()[k]);
            QCOMPARE(window.Rows()[k].RayTraced, row.RayTraced);
            QCOMPARE(window.Rows()[k].CentrePointSource, row.CentrePointSource);
        }
        form->close();
    });
}

void LightCurveWindowTest::quickLensChangesEndWithTheLastLensCurves()
{
    auto form = ActiveForm();
    form->Session().SetModel(Planet);
    Views(*form).ShowLightCurve();
    LightCurveWindow& window = *Views(*form).CurveWindow();
    const LensControls& controls = *form->findChild<LensControls*>();
    // Once the first curves are in, ] ] [ ] on four frames in a row while the sweep runs: each
    // change cancels the last one's curves, whatever they had reached. The last lens is the
    // second one again, whose job was cancelled with rows under way.
    const QList<QAction*> keys = {controls.HeavierLens, controls.HeavierLens,
                                  controls.LighterLens, controls.HeavierLens};
    int started = -1;
    qsizetype pressed = 0;
    lens::LensModel second;
    int frames = 0;
    // The window follows each frame before this sees it.
    connect(&form->Session(), &LensSession::FrameComposed, &window, [&] {
        const bool filled = window.Complete() && window.HasAnalytic();
        if (++frames == 200000) {
            QTimer::singleShot(0, form.get(), &QWidget::close);  // never filled: fails below
        }
        if (started < 0) {
            started = filled ? window.Jobs().Started() : -1;
        } else if (pressed < keys.size()) {
            keys[pressed]->trigger();
            if (++pressed == 2) {
                second = form->Session().Model();
            }
        } else if (filled) {
            QTimer::singleShot(0, form.get(), &QWidget::close);
        }
    });
    window_test::ChooseGo(*form);

    QCOMPARE(pressed, keys.size());
    QVERIFY(window.Complete() && window.HasAnalytic());
    const lens::LensModel last = form->Session().Model();
    QVERIFY(last == second);
    QVERIFY(lens::RingRadiusOf(last) > lens::RingRadiusOf(Planet));
    QCOMPARE(window.Jobs().Started(), started + int(keys.size()));
    // The curves are the last lens's: its analytic totals, and the rows measured first (near
    // where the body was as the jobs started, where an older job's rows would have landed) and
    // every tenth row are its own.
    QCOMPARE(AnalyticSeries(window), ExpectedAnalytic(window, last));
    const lens::LightCurveGeometry geometry = lens::GeometryForImage(
        form->Image->width(), form->Image->height(), RunState.VerticalOffset, last);
    lens::FrameMeasurer measurer(RunState.BodyBitmap, geometry);
    const std::size_t cursor = window.Cursor().value_or(0);
    for (std::size_t k = 0; k < window.Rows().size(); ++k) {
        const bool nearBody = k + 60 >= cursor && k <= cursor + 60;
        if (!nearBody && k % 10 != 0) {
            continue;
        }
        const lens::LightCurveRow row = measurer.Measure(window.Positions()[k]);
        QCOMPARE(window.Rows()[k].Mapped, row.Mapped);
        QCOMPARE(window.Rows()[k].RayTraced, row.RayTraced);
        QCOMPARE(window.Rows()[k].CentrePointSource, row.CentrePointSource);
    }
    // And the plot is drawn from them: its axis spans the last lens's curves.
    window.Plot().grab();
    const LightCurveScale expected = LightCurveScale::For(window.Rows(), false);
    QCOMPARE(window.Plot().Scale().Top(), expected.Top());
    QCOMPARE(window.Plot().Scale().Bottom(), expected.Bottom());
}

void LightCurveWindowTest::theNumbersBesideThePlotAreOfTheFrameOnShow()
{
    auto form = ActiveForm();
    RunWith(*form, [&] {
        form->Pace().SetPaused(true);
        form->Session().SetModel(Planet);
        Views(*form).ShowLightCurve();
        LightCurveWindow& window = *Views(*form).CurveWindow();
        window.Follow();
        const auto shown = [&](const char* name) {
            return window.findChild<QLabel*>(QString::fromLatin1(name))->text();
        };
        const lens::LightCurveGeometry geometry = lens::GeometryForImage(
            form->Image->width(), form->Image->height(), RunState.VerticalOffset, Planet);
        // Held on one frame, the body dragged to where the worker has not been yet: the centre
        // pixel's numbers are the new position's at once, and its totals follow as the worker,
        // aimed at the body, measures there.
        const std::int32_t to = window.Positions()[window.Positions().size() / 3];
        RunState.BodyPosition = to;
        window.Follow();
        const lens::LightCurveRow expected = lens::MeasureFrame(RunState.BodyBitmap, geometry, to);
        QCOMPARE(shown("position"), QString::number(to));
        QCOMPARE(shown("centreU"), QString::number(expected.CentreU, 'f', 4));
        QVERIFY(shown("centrePointSource")
                    .startsWith(QString::number(expected.CentrePointSource, 'f', 4)));
        QTRY_VERIFY_WITH_TIMEOUT(window.Measured(*window.Cursor()), 240000);
        QCOMPARE(shown("rayTraced"), QString::number(expected.RayTraced, 'f', 4));
        QCOMPARE(shown("mapped"), QString::number(expected.Mapped, 'f', 4));
        QTRY_VERIFY_WITH_TIMEOUT(window.HasAnalytic(), 240000);
        QCOMPARE(shown("analytic"), QString::number(expected.Analytic, 'f', 4));
        form->close();
    });
}

void LightCurveWindowTest::keysCloseTheWindow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
    QTest::addRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier);
    QTest::addRow("Ctrl+L") << int(Qt::Key_L) << int(Qt::ControlModifier);
}

void LightCurveWindowTest::keysCloseTheWindow()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    auto form = ActiveForm();
    Views(*form).ShowLightCurve();
    LightCurveWindow* window = Views(*form).CurveWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(!window->isVisible());
    QVERIFY(form->isVisible());
    QVERIFY(!form->isFullScreen());  // Escape here is the window's, not full screen's
}

void LightCurveWindowTest::ctrlLOpensTheWindowAgain()
{
    auto form = ActiveForm();
    QTest::keyClick(form->windowHandle(), Qt::Key_L, Qt::ControlModifier);
    LightCurveWindow* window = Views(*form).CurveWindow();
    QVERIFY(window != nullptr && window->isVisible());
    QTest::keyClick(form->windowHandle(), Qt::Key_L, Qt::ControlModifier);
    QVERIFY(!window->isVisible());
    // The window system gives the main window the focus back.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form->windowHandle(), Qt::Key_L, Qt::ControlModifier);
    QVERIFY(window->isVisible());
}

void LightCurveWindowTest::fullScreenKeepsTheWindowInFront()
{
    auto form = ActiveForm();
    Views(*form).ShowLightCurve();
    LightCurveWindow* window = Views(*form).CurveWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window->windowHandle(), Qt::Key_F11);
    QTRY_VERIFY(form->isFullScreen());
    QVERIFY(window->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(window));
    // Escape in the light-curve window closes it; the main window stays full screen.
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    QVERIFY(!window->isVisible());
    QVERIFY(form->isFullScreen());
}

QTEST_MAIN(LightCurveWindowTest)
#include "light_curve_window_test.moc"
