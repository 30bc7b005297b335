/*
 * Edits and shows the fitted parameters of an event, and starts or cancels fits and planet
 * searches. Edits and button presses go to the EventSession; its signals come back to the Show...
 * methods, which reread the session and refill the widgets. Writing to a widget must therefore not
 * count as an edit, or the two would feed each other. A planet search runs under the session's
 * fitting state, so its end is reported twice, and searchEnded_ decides whose words stay in the
 * status line.
 */
#include "event_parameters_panel.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

#include "event_session.h"
#include "lens/events/observed_event.h"

namespace ev = lens::events;

namespace {

/// How a parameter's field shows and steps it.
struct FieldSetup {
    ev::ParameterKey key;
    const char* label;
    const char* unit;
    double low, high, step;
    // Also the precision of the uncertainty beside the field, and the tolerance in ShowParameters:
    // 4 decimals tolerate a difference of 0.00005.
    int decimals;
    bool wraps = false;  ///< an angle: past one end is the other
};

// The fields of a binary lens with a finite source; a model shows those of its own keys.
constexpr FieldSetup Fields[] = {
    {ev::ParameterKey::T0, "t₀", "HJD", 2400000, 2500000, 0.1, 4},
    {ev::ParameterKey::U0, "u₀", "", 0, 10, 0.01, 5},
    {ev::ParameterKey::TE, "t_E", "days", 0.001, 10000, 0.5, 3},
    {ev::ParameterKey::Rho, "ρ", "", 0.000001, 1, 0.0001, 6},
    {ev::ParameterKey::S, "s", "", 0.01, 100, 0.01, 5},
    {ev::ParameterKey::Q, "q", "", 0.0000001, 1, 0.0005, 7},
    {ev::ParameterKey::Alpha, "α", "°", 0, 360, 1, 3, true},
};

/// The models to choose from, in the order the choice lists them.
struct ModelSetup {
    const char* name;
    ev::EventModel model;
};
// The position here is also the index in the combo box: the constructor adds the items in this
// order, and both the choice handler and ShowModel index this array with it.
const ModelSetup Models[] = {
    {QT_TRANSLATE_NOOP("EventParametersPanel", "Point lens"), {}},
    {QT_TRANSLATE_NOOP("EventParametersPanel", "Point lens, finite source"),
     {ev::EventLens::Point, true}},
    {QT_TRANSLATE_NOOP("EventParametersPanel", "Binary lens (planet), finite source"),
     {ev::EventLens::Binary, true}},
};

// Values not yet known may be infinite or NaN; those show as a dash instead of "inf" or "nan".
QString Number(double value, int decimals)
{
    return std::isfinite(value) ? QString::number(value, 'f', decimals)
                                : QStringLiteral("—");
}

}  // namespace

EventParametersPanel::EventParametersPanel(EventSession& session, QWidget* parent)
    : QWidget(parent), session_(session)
{
    auto* layout = new QVBoxLayout(this);
    model_ = new QComboBox;
    model_->setObjectName(QStringLiteral("modelChoice"));
    model_->setToolTip(tr("The lens and source fitted to the points"));
    for (const ModelSetup& setup : Models) {
        model_->addItem(tr(setup.name));
    }
    auto* modelLabel = new QLabel(tr("M&odel"));
    modelLabel->setBuddy(model_);
    auto* modelRow = new QHBoxLayout;
    modelRow->addWidget(modelLabel);
    modelRow->addWidget(model_, 1);
    layout->addLayout(modelRow);
    // activated is sent only when the user picks an item, so ShowModel can call setCurrentIndex
    // without setting the session's model again.
    connect(model_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(std::size(Models))) {
            session_.SetModel(Models[index].model);
        }
    });
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Parameter")), 0, 0);
    grid->addWidget(new QLabel(tr("Value")), 0, 1);
    grid->addWidget(new QLabel(tr("±")), 0, 2);
    int row = 1;
    for (const FieldSetup& setup : Fields) {
        auto* field = new QDoubleSpinBox;
        // The key's name is passed with its length, so it need not end in a null character.
        field->setObjectName(QStringLiteral("field_%1")
                                 .arg(QString::fromUtf8(ev::KeyName(setup.key).data(),
                                                        ev::KeyName(setup.key).size())));
        field->setRange(setup.low, setup.high);
        field->setDecimals(setup.decimals);
        field->setSingleStep(setup.step);
        field->setKeyboardTracking(true);
        field->setAccelerated(true);
        // With wrapping, a step up from 360 goes on at 0, and a step down from 0 at 360.
        field->setWrapping(setup.wraps);
        if (*setup.unit != '\0') {
            field->setSuffix(QStringLiteral(" ") + QString::fromUtf8(setup.unit));
        }
        auto* uncertainty = new QLabel(QStringLiteral("—"));
        // Room for seven characters from the start, so that the column does not widen when a short
        // number replaces the dash.
        uncertainty->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0.00000")));
        auto* label = new QLabel(QString::fromUtf8(setup.label));
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        grid->addWidget(uncertainty, row, 2);
        rows_[setup.key] = {label, field, uncertainty};
        const ev::ParameterKey key = setup.key;
        // Connected only after the range is set: a minimum of 2400000 moves the new field's 0 up
        // to it and emits valueChanged, which would overwrite the session's own value.
        connect(field, &QDoubleSpinBox::valueChanged, this,
                [this, key](double value) { session_.SetParameter(key, value); });
        ++row;
    }
    layout->addLayout(grid);

    chi2_ = new QLabel;
    chi2_->setObjectName(QStringLiteral("chi2"));
    points_ = new QLabel;
    fluxes_ = new QLabel;
    fluxes_->setWordWrap(true);
    layout->addWidget(chi2_);
    layout->addWidget(points_);
    layout->addWidget(fluxes_);

    auto* buttons = new QHBoxLayout;
    fit_ = new QPushButton(tr("Fit"));
    fit_->setObjectName(QStringLiteral("fitButton"));
    fit_->setToolTip(tr("Fits the model to the points (F); again to cancel"));
    findPlanet_ = new QPushButton(tr("Find Planet"));
    findPlanet_->setObjectName(QStringLiteral("findPlanetButton"));
    findPlanet_->setToolTip(
        tr("Searches the points for a binary lens from the data alone and compares it with a "
           "point lens (P)"));
    reset_ = new QPushButton(tr("Reset"));
    reset_->setObjectName(QStringLiteral("resetButton"));
    reset_->setToolTip(tr("Back to the first guess"));
    buttons->addWidget(fit_);
    buttons->addWidget(findPlanet_);
    buttons->addWidget(reset_);
    layout->addLayout(buttons);
    progress_ = new QProgressBar;
    progress_->setRange(0, 100);
    // Its room is kept while no fit runs, so that fits one after another do not lay out the
    // window again at each start and end.
    QSizePolicy keepRoom = progress_->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    progress_->setSizePolicy(keepRoom);
    progress_->setVisible(false);
    layout->addWidget(progress_);
    status_ = new QLabel;
    status_->setWordWrap(true);
    layout->addWidget(status_);
    layout->addStretch(1);

    // F fits, or cancels the fit under way, while the page is on show; the fields take their
    // own keys first.
    auto* fitKey = new QShortcut(QKeySequence(Qt::Key_F), parent != nullptr ? parent : this);
    fitKey->setContext(Qt::WindowShortcut);
    // Going through click() makes the key obey the button's state: a disabled button ignores it,
    // so F does nothing without an event, and P nothing while a fit runs.
    connect(fitKey, &QShortcut::activated, fit_, &QPushButton::click);
    auto* planetKey = new QShortcut(QKeySequence(Qt::Key_P), parent != nullptr ? parent : this);
    planetKey->setContext(Qt::WindowShortcut);
    connect(planetKey, &QShortcut::activated, findPlanet_, &QPushButton::click);
    connect(findPlanet_, &QPushButton::clicked, this, [this] { session_.FindPlanet(); });
    // One button for both actions, chosen by the session's state at the moment of the click, not
    // by the label. It cancels a planet search as well, since that counts as fitting.
    connect(fit_, &QPushButton::clicked, this, [this] {
        if (session_.Fitting()) {
            session_.CancelFit();
        } else {
            session_.Fit();
        }
    });
    connect(reset_, &QPushButton::clicked, this, [this] { session_.Reset(); });

    connect(&session_, &EventSession::ParametersChanged, this,
            &EventParametersPanel::ShowParameters);
    connect(&session_, &EventSession::FittingChanged, this, &EventParametersPanel::ShowFitting);
    connect(&session_, &EventSession::ViewChanged, this, &EventParametersPanel::ShowParameters);
    connect(&session_, &EventSession::ModelChanged, this, &EventParametersPanel::ShowModel);
    connect(&session_, &EventSession::FitProgress, this,
            [this](double fraction, double chi2, qulonglong models) {
                // The fraction runs from 0 to 1 and the bar from 0 to 100: 0.376 shows as 38.
                progress_->setValue(static_cast<int>(std::lround(fraction * 100)));
                if (session_.SearchingPlanet()) {
                    // The plural form %n takes an int, so the 64-bit count is capped at INT_MAX
                    // before the cast.
                    status_->setText(tr("Searching: %n model(s) tried, best χ² %1", nullptr,
                                        static_cast<int>(std::min<qulonglong>(models, INT_MAX)))
                                         .arg(Number(chi2, 2)));
                } else {
                    status_->setText(tr("Fitting: best χ² so far %1").arg(Number(chi2, 2)));
                }
            });
    connect(&session_, &EventSession::FitEnded, this, [this](bool cancelled) {
        // ShowSearchEnd has already written the outcome, which "Fitted" would replace. This works
        // only if PlanetSearchEnded arrives before FitEnded; the flag is cleared here so that the
        // next plain fit reports its end again.
        if (searchEnded_) {
            searchEnded_ = false;  // its own words stay
            return;
        }
        status_->setText(cancelled ? tr("Fit cancelled: the best parameters found so far")
                                   : tr("Fitted"));
    });
    connect(&session_, &EventSession::PlanetSearchEnded, this,
            &EventParametersPanel::ShowSearchEnd);
    // Signals sent before the panel existed were missed, so its first state is read from the
    // session, including a fit that may already be running.
    ShowModel();
    ShowParameters();
    ShowFitting(session_.Fitting());
}

// Returns null for a parameter the current model does not use. isHidden() is asked rather than
// isVisible(), because the latter is also false for a used field while the whole page is off
// screen.
QDoubleSpinBox* EventParametersPanel::Field(ev::ParameterKey key) const
{
    const auto row = rows_.find(key);
    return row == rows_.end() || row->second.field->isHidden() ? nullptr : row->second.field;
}

// Shows the rows of the model's own keys, hides the others, then fills in the fit's figures. It
// runs after each edit too, so it must leave alone a field that already agrees with the session.
void EventParametersPanel::ShowParameters()
{
    const std::vector<ev::ParameterKey> keys = ev::ParameterKeys(session_.Model());
    for (auto& [key, row] : rows_) {
        const bool used = std::find(keys.begin(), keys.end(), key) != keys.end();
        row.label->setVisible(used);
        row.field->setVisible(used);
        row.uncertainty->setVisible(used);
        if (!used) {
            continue;
        }
        // The field shows the session's value; the edit it came from, if any, is done already.
        if (std::abs(row.field->value() - session_.Parameters()[key]) >
            0.5 * std::pow(10.0, -row.field->decimals())) {
            // Without the blocker, setValue would emit valueChanged and store the value, rounded
            // to the field's decimals, back in the session. A difference within half of the last
            // decimal is only that rounding: for t₀, 2450000.12344 in the session and 2450000.1234
            // in the field count as equal.
            const QSignalBlocker quiet(row.field);
            row.field->setValue(session_.Parameters()[key]);
        }
        row.uncertainty->setText(Number(session_.Uncertainties()[key], row.field->decimals()));
    }
    const bool open = session_.HasEvent();
    // Unlike the two buttons below, this one stays enabled during a fit, when it serves as Cancel.
    fit_->setEnabled(open);
    reset_->setEnabled(open && !session_.Fitting());
    findPlanet_->setEnabled(open && !session_.Fitting());
    // The evaluation and the list of files below belong to an open event, so the method must leave
    // before it reads them.
    if (!open) {
        chi2_->setText(tr("No observations open"));
        points_->clear();
        fluxes_->clear();
        return;
    }
    const ev::EventEvaluation& evaluation = session_.Evaluation();
    chi2_->setText(tr("χ² = %1").arg(Number(evaluation.chi2, 3)));
    points_->setText(tr("%n point(s)", nullptr, static_cast<int>(evaluation.points)));
    QStringList lines;
    const auto& files = session_.Event()->Files();
    // Flux k belongs to file k; the loop stops at the shorter list, so neither is read past its
    // end.
    for (std::size_t k = 0; k < evaluation.fluxes.size() && k < files.size(); ++k) {
        // One arg() call with three strings replaces all markers in a single pass, so a file name
        // that itself contains "%2" is left as it is.
        lines << tr("%1: f_s %2, f_b %3")
                     .arg(QFileInfo(QString::fromStdString(files[k].file)).fileName(),
                          QString::number(evaluation.fluxes[k].source, 'g', 5),
                          QString::number(evaluation.fluxes[k].blend, 'g', 5));
    }
    fluxes_->setText(lines.join(QLatin1Char('\n')));
}

void EventParametersPanel::ShowFitting(bool fitting)
{
    fit_->setText(fitting ? tr("Cancel") : tr("Fit"));
    reset_->setEnabled(session_.HasEvent() && !fitting);
    findPlanet_->setEnabled(session_.HasEvent() && !fitting);
    // The model stays fixed while a fit runs on it; the parameter fields are not disabled.
    model_->setEnabled(!fitting);
    progress_->setVisible(fitting);
    // Set back at the start and at the end alike, so the bar does not reappear with the last fit's
    // progress.
    progress_->setValue(0);
    // Nothing is written when a fit ends: the words for that come from the FitEnded handler or
    // from ShowSearchEnd.
    if (fitting) {
        status_->setText(session_.SearchingPlanet() ? tr("Searching for a planet…")
                                                    : tr("Fitting…"));
    }
}

void EventParametersPanel::ShowModel()
{
    const ev::EventModel& model = session_.Model();
    for (int i = 0; i < static_cast<int>(std::size(Models)); ++i) {
        // Models are matched by lens and finite source. If none matches, the choice keeps its
        // present item.
        if (Models[i].model.lens == model.lens &&
            Models[i].model.finiteSource == model.finiteSource) {
            model_->setCurrentIndex(i);
        }
    }
    ShowParameters();
}

void EventParametersPanel::ShowSearchEnd(const EventSession::PlanetSearch& search)
{
    using Outcome = EventSession::PlanetSearch::Outcome;
    // How far the binary lens improves on the point lens: 1250 against 1100 gives 150. It is not
    // finite when either χ² is missing, which the NoPlanet case relies on.
    const double gain = search.pointChi2 - search.binaryChi2;
    switch (search.outcome) {
    case Outcome::Planet:
        // q and s come from the session, not from `search`, so the session must already hold the
        // binary solution when the signal arrives.
        status_->setText(tr("Planet found: q = %1, s = %2. The binary lens fits with χ² %3 "
                            "below the best point lens's (%4).")
                             .arg(QString::number(session_.Parameters()[ev::ParameterKey::Q], 'g', 3),
                                  QString::number(session_.Parameters()[ev::ParameterKey::S], 'f', 3),
                                  Number(gain, 1), Number(search.pointChi2, 1)));
        break;
    case Outcome::NoPlanet:
        // A finite gain means a binary lens was fitted and can be compared; otherwise only the
        // point lens's χ² is quoted.
        if (std::isfinite(gain)) {
            status_->setText(tr("No planet: the best binary lens fits with χ² only %1 below the "
                                "point lens's (%2), so the point lens is shown.")
                                 .arg(Number(gain, 1), Number(search.pointChi2, 1)));
        } else {
            status_->setText(tr("No planet: the point lens's residuals show no anomaly "
                                "(χ² %1), so the point lens is shown.")
                                 .arg(Number(search.pointChi2, 1)));
        }
        break;
    case Outcome::NoModel:
        status_->setText(tr("The search found no model: the parameters are as they were."));
        break;
    case Outcome::Cancelled:
        // The model left in the session tells how far the search got: a binary lens quotes the
        // search's best χ², a point lens the χ² of the session's current evaluation.
        status_->setText(session_.Model().lens == ev::EventLens::Binary
                             ? tr("Search cancelled: the best binary lens so far, χ² %1.")
                                   .arg(Number(search.binaryChi2, 2))
                             : tr("Search cancelled before it found a planet: the point lens, "
                                  "χ² %1.")
                                   .arg(Number(session_.Evaluation().chi2, 2)));
        break;
    }
    // Tells the FitEnded handler to leave this text in place.
    searchEnded_ = true;
}
