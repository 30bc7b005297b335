#include "event_session.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "event_fit_job.h"
#include "lens/events/observed_event.h"

namespace ev = lens::events;

namespace {

ev::EventParameters NoUncertainties()
{
    ev::EventParameters none;
    none.values.fill(std::numeric_limits<double>::quiet_NaN());
    return none;
}

/// A start a student can move from: the peak at the brightest point of the file with the most
/// points, a moderate impact and a month-long event.
ev::EventParameters FirstGuess(const ev::ObservedEvent& event)
{
    const auto& files = event.Files();
    const auto largest = std::max_element(files.begin(), files.end(), [](const auto& a,
                                                                         const auto& b) {
        return a.time.size() < b.time.size();
    });
    const auto brightest = std::max_element(largest->flux.begin(), largest->flux.end());
    ev::EventParameters guess;
    guess[ev::ParameterKey::T0] = largest->time[brightest - largest->flux.begin()];
    guess[ev::ParameterKey::U0] = 0.5;
    guess[ev::ParameterKey::TE] = 20;
    guess[ev::ParameterKey::Rho] = 0.01;
    // A planet of a few Jupiter masses near the ring, crossed at an angle.
    guess[ev::ParameterKey::S] = 1.1;
    guess[ev::ParameterKey::Q] = 0.004;
    guess[ev::ParameterKey::Alpha] = 45;
    return guess;
}

bool AllFinite(const ev::EventModel& model, const ev::EventParameters& parameters)
{
    for (ev::ParameterKey key : ev::ParameterKeys(model)) {
        if (!std::isfinite(parameters[key])) {
            return false;
        }
    }
    return true;
}

/// alpha from 0 to 360 degrees, as the field shows it.
void WrapAlpha(ev::EventParameters& parameters)
{
    double& alpha = parameters[ev::ParameterKey::Alpha];
    if (std::isfinite(alpha)) {
        alpha = std::fmod(alpha, 360.0);
        if (alpha < 0) {
            alpha += 360;
        }
    }
}

}  // namespace

EventSession::EventSession(QObject* parent)
    : QObject(parent),
      uncertainties_(NoUncertainties()),
      fit_(new EventFitJob(this)),
      views_(new EventModelJob(this))
{
    qRegisterMetaType<EventSession::PlanetSearch>();
    connect(fit_, &EventFitJob::Progress, this,
            [this](double fraction, double bestChi2, qulonglong models) {
                fitDone_ = fraction;
                emit FitProgress(fraction, bestChi2, models);
            });
    connect(fit_, &EventFitJob::Finished, this, &EventSession::TakeFit);
    connect(views_, &EventModelJob::Ready, this, &EventSession::TakeView);
}

EventSession::~EventSession() = default;

ev::PhotometryKind EventSession::KindOfFile(const QString& path)
{
    const ev::Photometry read =
        ev::ReadPhotometryFile(path.toStdString(), ev::PhotometryKind::Fluxes);
    const bool magnitudes = std::all_of(read.flux.begin(), read.flux.end(),
                                        [](double value) { return value > 0 && value < 40; });
    return magnitudes ? ev::PhotometryKind::Magnitudes : ev::PhotometryKind::Fluxes;
}

void EventSession::Open(const std::vector<File>& files)
{
    std::vector<ev::Photometry> read;
    for (const File& file : files) {
        read.push_back(ev::ReadPhotometryFile(file.path.toStdString(), file.kind));
    }
    QString name = files.empty() ? QString() : QFileInfo(files.front().path).fileName();
    if (files.size() > 1) {
        name += tr(" and %n more", nullptr, static_cast<int>(files.size() - 1));
    }
    OpenPhotometry(std::move(read), name);
}

void EventSession::OpenPhotometry(std::vector<ev::Photometry> files, const QString& name)
{
    if (files.empty()) {
        return;
    }
    if (fit_->Running()) {
        fit_->Abandon();  // its result is for the event that goes
        fitDone_ = 0;
        searching_.reset();
        emit FittingChanged(false);
    }
    views_->Drop();
    event_ = std::make_shared<const ev::ObservedEvent>(std::move(files));
    name_ = name;
    const bool wasPoint = model_.lens == ev::EventLens::Point && !model_.finiteSource;
    model_ = {};
    guess_ = FirstGuess(*event_);
    parameters_ = guess_;
    uncertainties_ = NoUncertainties();
    atGuess_ = true;
    Evaluate();
    if (!wasPoint) {
        emit ModelChanged();
    }
    emit EventOpened();
    emit ParametersChanged();
}

void EventSession::SetModel(const ev::EventModel& model)
{
    if (fit_->Running() || (model.lens == model_.lens && model.finiteSource == model_.finiteSource)) {
        return;
    }
    model_ = model;
    // A parameter the model adds starts from the first guess, unless it was set before.
    for (ev::ParameterKey key : ev::ParameterKeys(model_)) {
        if (!std::isfinite(parameters_[key]) || parameters_[key] == 0) {
            parameters_[key] = guess_[key];
        }
    }
    uncertainties_ = NoUncertainties();
    if (event_) {
        Evaluate();
    }
    emit ModelChanged();
    emit ParametersChanged();
}

bool EventSession::Evaluating() const
{
    return views_->Busy();
}

void EventSession::SetCurveSpan(double from, double to, int samples)
{
    if (from == curveFrom_ && to == curveTo_ && samples == curveSamples_) {
        return;
    }
    curveFrom_ = from;
    curveTo_ = to;
    curveSamples_ = samples;
    if (event_) {
        Evaluate();
    }
}

void EventSession::SetParameter(ev::ParameterKey key, double value)
{
    const bool positive = key == ev::ParameterKey::TE || key == ev::ParameterKey::Rho ||
                          key == ev::ParameterKey::S || key == ev::ParameterKey::Q;
    if (!std::isfinite(value) || (positive && value <= 0) || parameters_[key] == value) {
        return;
    }
    parameters_[key] = value;
    uncertainties_ = NoUncertainties();
    atGuess_ = false;
    Evaluate();
    emit ParametersChanged();
}

void EventSession::Reset()
{
    if (!event_) {
        return;
    }
    parameters_ = guess_;
    uncertainties_ = NoUncertainties();
    atGuess_ = true;
    Evaluate();
    emit ParametersChanged();
}

void EventSession::Fit()
{
    if (!event_) {
        return;
    }
    // A binary is fitted from what is on show; a search from the data alone is FindPlanet.
    std::optional<ev::EventParameters> start;
    if (!atGuess_ || model_.lens == ev::EventLens::Binary) {
        start = parameters_;
    }
    const bool wasFitting = fit_->Running();
    fitDone_ = 0;
    searching_.reset();
    fit_->Start(event_, model_, start);
    if (!wasFitting) {
        emit FittingChanged(true);
    }
}

void EventSession::FindPlanet()
{
    if (!event_ || fit_->Running()) {
        return;
    }
    const Before before{model_, parameters_, uncertainties_, atGuess_};
    SetModel({ev::EventLens::Binary, true});
    searching_ = before;
    fitDone_ = 0;
    fit_->Start(event_, model_, std::nullopt);
    emit FittingChanged(true);
}

void EventSession::CancelFit()
{
    fit_->Cancel();
}

bool EventSession::Fitting() const
{
    return fit_->Running();
}

void EventSession::TakeFit(const ev::FitResult& result)
{
    fitDone_ = 0;
    if (searching_) {
        TakeSearch(result);
        return;
    }
    // A fit that could not start evaluated nothing, and one cancelled early may not yet have
    // found anything better than what is on show: the parameters then stay as they were.
    const bool better = !result.cancelled || result.evaluation.chi2 < view_.evaluation.chi2;
    if (result.evaluation.points > 0 && better && AllFinite(model_, result.parameters)) {
        parameters_ = result.parameters;
        WrapAlpha(parameters_);
        uncertainties_ = result.uncertainties;
        atGuess_ = false;
        Evaluate();
        emit ParametersChanged();
    }
    emit FittingChanged(false);
    emit FitEnded(result.cancelled);
}

void EventSession::TakeSearch(const ev::FitResult& result)
{
    const Before before = *searching_;
    searching_.reset();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A search that could not start reports nothing: everything then stays as it was.
    ev::PlanetSearch report;
    report.pointLensChi2 = nan;
    if (result.search) {
        report = *result.search;
    }
    PlanetSearch search;
    search.pointChi2 = report.pointLensChi2;
    // Without an anomaly no binary was fitted, and there is no binary χ² to compare.
    search.binaryChi2 = report.deltaChi2 != 0 ? report.pointLensChi2 - report.deltaChi2 : nan;
    if (report.planetFound && AllFinite(model_, result.parameters)) {
        search.outcome =
            result.cancelled ? PlanetSearch::Outcome::Cancelled : PlanetSearch::Outcome::Planet;
        search.binaryChi2 = result.evaluation.chi2;
        parameters_ = result.parameters;
        WrapAlpha(parameters_);
        uncertainties_ = result.uncertainties;
        atGuess_ = false;
    } else if (std::isfinite(report.pointLensChi2) && result.evaluation.points > 0) {
        // The point lens fits as well as any binary the search found (or the search was stopped
        // before it found one): the point lens, with the search's source, is on show.
        search.outcome =
            result.cancelled ? PlanetSearch::Outcome::Cancelled : PlanetSearch::Outcome::NoPlanet;
        model_ = {ev::EventLens::Point, model_.finiteSource, model_.limbDarkening};
        for (ev::ParameterKey key : ev::ParameterKeys(model_)) {
            parameters_[key] = report.pointLens[key];
            uncertainties_[key] = result.uncertainties[key];
        }
        atGuess_ = false;
    } else {
        search.outcome = PlanetSearch::Outcome::NoModel;
        model_ = before.model;
        parameters_ = before.parameters;
        uncertainties_ = before.uncertainties;
        atGuess_ = before.atGuess;
    }
    Evaluate();
    emit ModelChanged();
    emit ParametersChanged();
    emit PlanetSearchEnded(search);
    emit FittingChanged(false);
    emit FitEnded(result.cancelled);
}

EventModelRequest EventSession::Request() const
{
    return {event_, model_, parameters_, curveFrom_, curveTo_, curveSamples_};
}

void EventSession::Evaluate()
{
    if (model_.lens == ev::EventLens::Binary) {
        views_->Start(Request());
        return;
    }
    // A point lens takes well under a millisecond, so its view is never behind.
    views_->Drop();
    view_ = ComputeModelView(Request());
    emit ViewChanged();
}

void EventSession::TakeView(const EventModelView& view)
{
    view_ = view;
    emit ViewChanged();
}
