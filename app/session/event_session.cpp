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
    return guess;
}

}  // namespace

EventSession::EventSession(QObject* parent)
    : QObject(parent), uncertainties_(NoUncertainties()), fit_(new EventFitJob(this))
{
    connect(fit_, &EventFitJob::Progress, this, [this](double fraction, double bestChi2) {
        fitDone_ = fraction;
        emit FitProgress(fraction, bestChi2);
    });
    connect(fit_, &EventFitJob::Finished, this, &EventSession::TakeFit);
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
        emit FittingChanged(false);
    }
    event_ = std::make_shared<const ev::ObservedEvent>(std::move(files));
    name_ = name;
    model_ = {};
    guess_ = FirstGuess(*event_);
    parameters_ = guess_;
    uncertainties_ = NoUncertainties();
    atGuess_ = true;
    Evaluate();
    emit EventOpened();
    emit ParametersChanged();
}

double EventSession::Magnification(double t) const
{
    return ev::Magnification(model_, parameters_, t);
}

void EventSession::SetParameter(ev::ParameterKey key, double value)
{
    const bool positive = key == ev::ParameterKey::TE || key == ev::ParameterKey::Rho;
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
    std::optional<ev::EventParameters> start;
    if (!atGuess_) {
        start = parameters_;
    }
    const bool wasFitting = fit_->Running();
    fitDone_ = 0;
    fit_->Start(event_, model_, start);
    if (!wasFitting) {
        emit FittingChanged(true);
    }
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
    // A fit that could not start evaluated nothing, and one cancelled early may not yet have
    // found anything better than what is on show: the parameters then stay as they were.
    const bool better = !result.cancelled || result.evaluation.chi2 < evaluation_.chi2;
    if (result.evaluation.points > 0 && better) {
        parameters_ = result.parameters;
        uncertainties_ = result.uncertainties;
        evaluation_ = result.evaluation;
        atGuess_ = false;
        emit ParametersChanged();
    }
    emit FittingChanged(false);
    emit FitEnded(result.cancelled);
}

void EventSession::Evaluate()
{
    evaluation_ = event_->Evaluate(model_, parameters_);
}
