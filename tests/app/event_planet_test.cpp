// A binary lens on the Event page, on the offscreen platform: OGLE-2003-BLG-235 from the example
// submenu, the model choice and the binary's fields, views of the model computed off the loop,
// the curve at screen resolution through the caustic crossing, Find Planet, and the widened
// dialog for observations.
#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "event_actions.h"
#include "event_page.h"
#include "event_parameters_panel.h"
#include "event_plot.h"
#include "event_session.h"
#include "lens/events/photometry.h"
#include "main_unit.h"
#include "window_test_support.h"

namespace ev = lens::events;

namespace {

// The published best fit of OGLE-2003-BLG-235 (MulensModel's example 16, α in the convention
// of Skowron et al. 2011): χ² 1644.3221 over 1535 points, with a point source away from the
// caustic crossing, which a finite source everywhere changes slightly.
const std::pair<ev::ParameterKey, double> Published[] = {
    {ev::ParameterKey::T0, 2452848.1246413593}, {ev::ParameterKey::U0, 0.13077424756331346},
    {ev::ParameterKey::TE, 62.1115925977469},   {ev::ParameterKey::Rho, 0.0009026783479118898},
    {ev::ParameterKey::S, 1.118492277496811},   {ev::ParameterKey::Q, 0.003861855664894637},
    {ev::ParameterKey::Alpha, 43.299712544845},
};
constexpr double PublishedChi2 = 1644.3221;

// The two nights of the anomaly (Bond et al. 2004), full HJD: the rise to the caustic crossing
// and the dip after it.
constexpr double AnomalyFrom = 2452840.5;
constexpr double AnomalyTo = 2452843.0;

const ev::EventModel Binary{ev::EventLens::Binary, true};

/// Waits until the session's view has caught up with the parameters on show.
bool ViewCaughtUp(EventSession& session)
{
    QSignalSpy views(&session, &EventSession::ViewChanged);
    while (session.Evaluating()) {
        if (!views.wait(30000)) {
            return false;
        }
    }
    return true;
}

/// The point lens's magnification at time t (Paczyński 1986), u from the centre of mass.
double PointLens(double t)
{
    const double tau = (t - Published[0].second) / Published[2].second;
    const double u2 = Published[1].second * Published[1].second + tau * tau;
    return (u2 + 2) / std::sqrt(u2 * (u2 + 4));
}

/// χ² per point over the caustic crossing, from the view's magnifications and fluxes.
double AnomalyChi2PerPoint(const EventSession& session)
{
    const EventModelView& view = session.View();
    double chi2 = 0;
    int points = 0;
    for (std::size_t k = 0; k < session.Event()->Files().size(); ++k) {
        const ev::Photometry& file = session.Event()->Files()[k];
        const ev::FileFluxes fluxes = view.evaluation.fluxes.at(k);
        for (std::size_t i = 0; i < file.time.size(); ++i) {
            if (file.time[i] >= AnomalyFrom && file.time[i] <= AnomalyTo) {
                const double model = fluxes.source * view.atPoints.at(k).at(i) + fluxes.blend;
                chi2 += std::pow((file.flux[i] - model) / file.error[i], 2);
                ++points;
            }
        }
    }
    return points > 0 ? chi2 / points : -1;
}

}  // namespace

class EventPlanetTest : public QObject {
    Q_OBJECT

private slots:
    void init() { window_test::StartAfresh(folder_, true); }
    void cleanup() { folder_.reset(); }

    void exampleSubmenuOpensBothTelescopes();
    void modelChoiceShowsItsFields();
    void binaryFieldsGiveThePublishedChi2OffTheLoop();
    void editsInARowAreCoalesced();
    void curveResolvesTheCausticCrossingAndTheResidualsLoseIt();
    void findPlanetEndsWithWordsAndNeverLosesTheModel();
    void findPlanetOnAnEventWithoutAPlanetShowsThePointLens();
    void observationsDialogIsWideAndTakesSeveralFiles();

private:
    /// The designed window with OGLE-2003-BLG-235 open on the Event page.
    std::unique_ptr<TMainForm> PlanetEventOpen();

    std::unique_ptr<window_test::CurrentFolder> folder_;
};

std::unique_ptr<TMainForm> EventPlanetTest::PlanetEventOpen()
{
    auto form = window_test::ShownForm();
    form->Events().OpenPlanetExample->trigger();
    return form;
}

void EventPlanetTest::exampleSubmenuOpensBothTelescopes()
{
    auto form = window_test::ShownForm();
    EventActions& events = form->Events();
    QMenu* examples = events.ExampleMenu;
    QVERIFY(form->ContextMenu->actions().contains(examples->menuAction()));
    QCOMPARE(examples->title(), QStringLiteral("Open Example Event"));
    QStringList names;
    for (const QAction* action : examples->actions()) {
        names << action->text();
    }
    QCOMPARE(names, QStringList({QStringLiteral("OGLE-2008-BLG-092"),
                                 QStringLiteral("OGLE-2003-BLG-235 (planet)")}));

    events.OpenPlanetExample->trigger();
    EventSession& session = events.Session();
    QVERIFY(events.Page() != nullptr && events.Page()->isVisible());
    const auto& files = session.Event()->Files();
    QCOMPARE(files.size(), std::size_t{2});
    QCOMPARE(files[0].time.size(), std::size_t{285});
    QCOMPARE(files[0].kind, ev::PhotometryKind::Magnitudes);
    QCOMPARE(files[1].time.size(), std::size_t{1250});
    QCOMPARE(files[1].kind, ev::PhotometryKind::Fluxes);
    QCOMPARE(session.Evaluation().points, std::size_t{1535});
    QVERIFY(session.Name().contains(QStringLiteral("OGLE-2003-BLG-235")));

    // The first example is still there, and replaces the planet's event.
    events.OpenExample->trigger();
    QCOMPARE(session.Evaluation().points, std::size_t{383});
}

void EventPlanetTest::modelChoiceShowsItsFields()
{
    auto form = PlanetEventOpen();
    EventParametersPanel* panel = form->Events().Page()->Panel();
    EventSession& session = form->Events().Session();
    QComboBox* choice = panel->ModelChoice();
    QCOMPARE(choice->count(), 3);
    using K = ev::ParameterKey;
    const struct {
        int index;
        ev::EventLens lens;
        bool finiteSource;
        std::vector<K> shown, hidden;
    } cases[] = {
        {2, ev::EventLens::Binary, true, {K::T0, K::U0, K::TE, K::Rho, K::S, K::Q, K::Alpha}, {}},
        {1, ev::EventLens::Point, true, {K::T0, K::U0, K::TE, K::Rho}, {K::S, K::Q, K::Alpha}},
        {0, ev::EventLens::Point, false, {K::T0, K::U0, K::TE}, {K::Rho, K::S, K::Q, K::Alpha}},
    };
    for (const auto& c : cases) {
        choice->setCurrentIndex(c.index);
        emit choice->activated(c.index);
        QCOMPARE(session.Model().lens, c.lens);
        QCOMPARE(session.Model().finiteSource, c.finiteSource);
        for (K key : c.shown) {
            QVERIFY2(panel->Field(key) != nullptr, ev::KeyName(key).data());
            QVERIFY(std::isfinite(session.Parameters()[key]));
        }
        for (K key : c.hidden) {
            QVERIFY2(panel->Field(key) == nullptr, ev::KeyName(key).data());
        }
    }
    // A binary's parameters are kept while a point lens is on show.
    QCOMPARE(session.Parameters()[K::Q], 0.004);

    // Opening another event goes back to the point lens, and the choice says so.
    choice->setCurrentIndex(2);
    emit choice->activated(2);
    form->Events().OpenExample->trigger();
    QCOMPARE(choice->currentIndex(), 0);
    QVERIFY(panel->Field(K::S) == nullptr);
}

void EventPlanetTest::binaryFieldsGiveThePublishedChi2OffTheLoop()
{
    auto form = PlanetEventOpen();
    EventParametersPanel* panel = form->Events().Page()->Panel();
    EventSession& session = form->Events().Session();
    session.SetModel(Binary);
    QVERIFY(ViewCaughtUp(session));
    for (const auto& [key, value] : Published) {
        panel->Field(key)->setValue(value);
        // The field's decimals round what is typed, so the session holds the field's value.
        QCOMPARE(session.Parameters()[key], panel->Field(key)->value());
    }
    // The edit returns before the binary is evaluated; the χ² follows.
    QVERIFY(session.Evaluating());
    QVERIFY(ViewCaughtUp(session));
    for (const auto& [key, value] : Published) {
        QCOMPARE(session.View().parameters[key], session.Parameters()[key]);
    }
    const double chi2 = session.Evaluation().chi2;
    QVERIFY2(std::abs(chi2 / PublishedChi2 - 1) < 0.01, qPrintable(QString::number(chi2)));
    QVERIFY(panel->Chi2Label()->text().contains(QString::number(chi2, 'f', 3)));
}

void EventPlanetTest::editsInARowAreCoalesced()
{
    auto form = PlanetEventOpen();
    EventSession& session = form->Events().Session();
    session.SetModel(Binary);
    QVERIFY(ViewCaughtUp(session));
    QSignalSpy views(&session, &EventSession::ViewChanged);
    // As a held arrow key on the alpha field would edit it, faster than a binary evaluates.
    constexpr int Edits = 40;
    for (int i = 1; i <= Edits; ++i) {
        session.SetParameter(ev::ParameterKey::Alpha, 40 + 0.1 * i);
    }
    QVERIFY(ViewCaughtUp(session));
    QVERIFY2(views.count() < Edits / 2, qPrintable(QString::number(views.count())));
    QCOMPARE(session.View().parameters[ev::ParameterKey::Alpha], 40 + 0.1 * Edits);
}

void EventPlanetTest::curveResolvesTheCausticCrossingAndTheResidualsLoseIt()
{
    auto form = PlanetEventOpen();
    EventSession& session = form->Events().Session();
    EventPlot* plot = form->Events().Page()->Plot();

    // The best point lens leaves the crossing in the residuals.
    QSignalSpy ended(&session, &EventSession::FitEnded);
    session.Fit();
    QVERIFY(ended.wait(60000));
    const double pointLensMisfit = AnomalyChi2PerPoint(session);

    session.SetModel(Binary);
    for (const auto& [key, value] : Published) {
        session.SetParameter(key, value);
    }
    plot->ShowTimes(AnomalyFrom, AnomalyTo);
    QVERIFY(ViewCaughtUp(session));
    const EventModelView& view = session.View();
    QCOMPARE(view.from, AnomalyFrom);
    QCOMPARE(view.to, AnomalyTo);
    QCOMPARE(static_cast<int>(view.curve.size()), plot->width());
    // The planet's mark: the curve leaves what the lens would give without its planet by more
    // than a tenth over most of the two nights, and peaks at the caustic crossing, which lasts
    // a few hours: only samples a pixel apart catch it.
    int departed = 0;
    for (std::size_t i = 0; i < view.curve.size(); ++i) {
        const double t = AnomalyFrom + (AnomalyTo - AnomalyFrom) * static_cast<double>(i) /
                                           static_cast<double>(view.curve.size() - 1);
        departed += std::abs(view.curve[i] / PointLens(t) - 1) > 0.1 ? 1 : 0;
    }
    QVERIFY2(departed > plot->width() / 2, qPrintable(QString::number(departed)));
    const double peak = *std::max_element(view.curve.begin(), view.curve.end());
    QVERIFY2(peak > 10, qPrintable(QString::number(peak)));

    const double binaryMisfit = AnomalyChi2PerPoint(session);
    QVERIFY2(binaryMisfit > 0 && binaryMisfit < 3, qPrintable(QString::number(binaryMisfit)));
    QVERIFY2(pointLensMisfit > 10 * binaryMisfit, qPrintable(QString::number(pointLensMisfit)));
}

void EventPlanetTest::findPlanetEndsWithWordsAndNeverLosesTheModel()
{
    auto form = PlanetEventOpen();
    EventParametersPanel* panel = form->Events().Page()->Panel();
    EventSession& session = form->Events().Session();
    const ev::EventParameters before = session.Parameters();
    QSignalSpy searched(&session, &EventSession::PlanetSearchEnded);
    QSignalSpy ended(&session, &EventSession::FitEnded);

    // Started and cancelled at once: the search ends with the best it has, which may be none.
    QTest::mouseClick(panel->FindPlanetButton(), Qt::LeftButton);
    QVERIFY(session.Fitting() && session.SearchingPlanet());
    QCOMPARE(session.Model().lens, ev::EventLens::Binary);
    QCOMPARE(panel->FitButton()->text(), QStringLiteral("Cancel"));
    QVERIFY(!panel->FindPlanetButton()->isEnabled());
    QVERIFY(!panel->ModelChoice()->isEnabled());
    QTest::mouseClick(panel->FitButton(), Qt::LeftButton);
    QVERIFY(ended.count() == 1 || ended.wait(60000));
    QCOMPARE(searched.count(), 1);
    const auto search = searched.at(0).at(0).value<EventSession::PlanetSearch>();
    const QString words = panel->StatusLabel()->text();
    if (search.outcome == EventSession::PlanetSearch::Outcome::NoModel) {
        // Nothing found: the point lens and its parameters, exactly as they were.
        QCOMPARE(session.Model().lens, ev::EventLens::Point);
        QCOMPARE(panel->ModelChoice()->currentIndex(), 0);
        for (ev::ParameterKey key : ev::ParameterKeys(session.Model())) {
            QCOMPARE(session.Parameters()[key], before[key]);
        }
        QVERIFY(words.contains(QStringLiteral("found no model")));
    } else {
        // The best binary so far is on show, and every number of it is one.
        QCOMPARE(search.outcome, EventSession::PlanetSearch::Outcome::Cancelled);
        for (ev::ParameterKey key : ev::ParameterKeys(session.Model())) {
            QVERIFY(std::isfinite(session.Parameters()[key]));
        }
        QVERIFY(words.contains(QStringLiteral("cancelled")));
    }
    QVERIFY(std::isfinite(session.Evaluation().chi2));
    QVERIFY(!session.Fitting() && !session.SearchingPlanet());
    QVERIFY(panel->FindPlanetButton()->isEnabled());

    // P on the page starts the search too.
    form->Events().Page()->window()->activateWindow();
    QTRY_VERIFY(form->Events().Page()->window()->isActiveWindow());
    QTest::keyClick(form->Events().Page()->Plot(), Qt::Key_P);
    QVERIFY(session.SearchingPlanet());
    session.CancelFit();
    QVERIFY(ended.count() == 2 || ended.wait(60000));
}

void EventPlanetTest::findPlanetOnAnEventWithoutAPlanetShowsThePointLens()
{
    // OGLE-2008-BLG-092's OGLE-IV points hold no planet's anomaly: the search ends on the point
    // lens (with the search's finite source), says so, and leaves no binary parameter on show.
    auto form = window_test::ShownForm();
    form->Events().OpenExample->trigger();
    EventParametersPanel* panel = form->Events().Page()->Panel();
    EventSession& session = form->Events().Session();
    QSignalSpy searched(&session, &EventSession::PlanetSearchEnded);
    QTest::mouseClick(panel->FindPlanetButton(), Qt::LeftButton);
    QVERIFY(searched.count() == 1 || searched.wait(120000));
    const auto search = searched.at(0).at(0).value<EventSession::PlanetSearch>();
    QCOMPARE(search.outcome, EventSession::PlanetSearch::Outcome::NoPlanet);
    QCOMPARE(session.Model().lens, ev::EventLens::Point);
    QVERIFY(session.Model().finiteSource);
    QVERIFY(ViewCaughtUp(session));
    // The published point lens's χ² is 427.2: a finite source can only lower it a little.
    QVERIFY2(session.Evaluation().chi2 < 427.3 && session.Evaluation().chi2 > 420,
             qPrintable(QString::number(session.Evaluation().chi2)));
    QVERIFY(std::abs(session.Evaluation().chi2 - search.pointChi2) < 1e-6 * search.pointChi2);
    for (ev::ParameterKey key : ev::ParameterKeys(session.Model())) {
        QVERIFY(std::isfinite(session.Parameters()[key]));
    }
    QVERIFY2(panel->StatusLabel()->text().startsWith(QStringLiteral("No planet")),
             qPrintable(panel->StatusLabel()->text()));
}

void EventPlanetTest::observationsDialogIsWideAndTakesSeveralFiles()
{
    auto form = window_test::ShownForm();
    const QString ogle = folder_->FilePath(QStringLiteral("ogle.txt"));
    const QString moa = folder_->FilePath(QStringLiteral("moa.txt"));
    QVERIFY(QFile::copy(window_test::AssetsDir + QStringLiteral("/events/OB03235_OGLE.txt"), ogle));
    QVERIFY(QFile::copy(window_test::AssetsDir + QStringLiteral("/events/OB03235_OGLE.txt"), moa));
    bool seen = false;
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qApp->activeModalWidget() != nullptr
                           ? qobject_cast<QFileDialog*>(qApp->activeModalWidget())
                           : nullptr;
        QVERIFY(dialog != nullptr);
        seen = true;
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        const int wide = std::min(900, dialog->screen()->availableGeometry().width() * 9 / 10);
        QVERIFY(dialog->width() >= wide);
        dialog->setDirectory(folder_->Path());
        dialog->selectFile(QStringLiteral("\"ogle.txt\" \"moa.txt\""));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    form->Events().OpenObservations->trigger();
    QTRY_VERIFY(seen);
    EventSession& session = form->Events().Session();
    QTRY_VERIFY(session.HasEvent());
    QCOMPARE(session.Event()->Files().size(), std::size_t{2});
    QCOMPARE(session.Evaluation().points, std::size_t{2 * 285});
}

QTEST_MAIN(EventPlanetTest)
#include "event_planet_test.moc"
