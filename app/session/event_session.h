#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "lens/events/event_fit.h"
#include "lens/events/photometry.h"

#include "event_model_job.h"

class EventFitJob;

/// An observed event as the window works on it: its files, the model, the parameters on show
/// with their χ² and fluxes, the uncertainties of the last fit, and the fit under way. The Event
/// page and the replay follow it through its signals.
class EventSession : public QObject {
    Q_OBJECT

public:
    explicit EventSession(QObject* parent = nullptr);
    ~EventSession() override;

    /// A photometry file and what its columns hold.
    struct File {
        QString path;
        lens::events::PhotometryKind kind = lens::events::PhotometryKind::Magnitudes;
    };

    /// Reads `files` (one a telescope) and makes them the event, the parameters a first guess
    /// from the data. Throws lens::events::PhotometryError naming the file, line and column;
    /// the event on show stays as it was then.
    void Open(const std::vector<File>& files);
    /// Makes `files`, already read, the event, under the name `name`.
    void OpenPhotometry(std::vector<lens::events::Photometry> files, const QString& name);

    bool HasEvent() const { return event_ != nullptr; }
    /// The observations; null before an event is opened.
    const lens::events::ObservedEvent* Event() const { return event_.get(); }
    /// The event's name: its file's name, or the first file's with the count of the others.
    const QString& Name() const { return name_; }

    const lens::events::EventModel& Model() const { return model_; }
    /// Makes `model` the model on show, its parameters kept and those it adds from the first
    /// guess (a planet near the ring, for a binary lens). Nothing while a fit runs.
    void SetModel(const lens::events::EventModel& model);
    const lens::events::EventParameters& Parameters() const { return parameters_; }
    /// The last fit's uncertainties; NaN where there are none, as after an edit.
    const lens::events::EventParameters& Uncertainties() const { return uncertainties_; }
    /// χ², the number of points and every file's fluxes at the parameters of View(): those on
    /// show, once a binary's view has caught up with them (Evaluating()).
    const lens::events::EventEvaluation& Evaluation() const { return view_.evaluation; }
    /// The model on show as the page draws it: the evaluation, the magnification at the points
    /// and along the span SetCurveSpan asked for. A point lens's is computed at once; a
    /// binary's on a worker, the last one standing in until the new one is ready.
    const EventModelView& View() const { return view_; }
    /// True while a view of newer parameters is being computed.
    bool Evaluating() const;
    /// The span of time (full HJD) the curve of View() is to cover, at `samples` times.
    void SetCurveSpan(double from, double to, int samples);

    /// Sets one parameter and evaluates the event again. A value the model cannot take (t_E or
    /// rho not above zero, anything not finite) is ignored.
    void SetParameter(lens::events::ParameterKey key, double value);
    /// Back to the first guess the event was opened with.
    void Reset();

    /// Fits the model: a point lens from the parameters on show once they were edited or
    /// fitted, from the data alone while they are the first guess; a binary from those on show.
    void Fit();
    void CancelFit();
    bool Fitting() const;
    /// The share of the fit under way done, 0 to 1.
    double FitDone() const { return fitDone_; }

    /// How a search for a planet ended.
    struct PlanetSearch {
        enum class Outcome {
            Planet,    ///< the binary lens fits much better than a point lens: on show
            NoPlanet,  ///< a point lens fits about as well: it is on show
            NoModel,   ///< the search found nothing; the model and parameters are as before
            Cancelled  ///< stopped early: its best binary so far is on show
        };
        Outcome outcome = Outcome::NoModel;
        double binaryChi2 = 0;  ///< the binary's best χ²
        double pointChi2 = 0;   ///< the point lens's, NaN when it was not fitted
    };
    /// Switches to a binary lens with a finite source and searches for it from the data alone,
    /// then compares it with the best point lens.
    void FindPlanet();
    /// True while the fit under way is a search for a planet.
    bool SearchingPlanet() const { return searching_.has_value(); }

    /// Whether a photometry file at `path` holds fluxes rather than magnitudes, judged from its
    /// numbers: magnitudes lie between 0 and 40, so a value outside that (a negative
    /// difference-imaging flux, a flux in the thousands) makes the file fluxes. Throws
    /// lens::events::PhotometryError when the file is no photometry at all.
    static lens::events::PhotometryKind KindOfFile(const QString& path);

signals:
    /// Another event was opened.
    void EventOpened();
    /// The parameters, the χ² or the uncertainties changed.
    void ParametersChanged();
    /// A fit started (true) or ended (false).
    void FittingChanged(bool fitting);
    /// The fit under way has come this far, after `models` models tried (0 when it does not
    /// count them).
    void FitProgress(double fraction, double bestChi2, qulonglong models);
    /// A fit ended: `cancelled` when it was stopped before it was done.
    void FitEnded(bool cancelled);
    /// A search for a planet ended, just before FitEnded.
    void PlanetSearchEnded(const EventSession::PlanetSearch& result);
    /// The model switched between a point lens and a binary, or the source's kind.
    void ModelChanged();
    /// View() was replaced.
    void ViewChanged();

private:
    /// Brings View() up to the parameters on show: at once for a point lens, on the worker
    /// for a binary.
    void Evaluate();
    void TakeView(const EventModelView& view);
    void TakeFit(const lens::events::FitResult& result);
    /// Shows how a search for a planet ended, from the report the search made of its point lens.
    void TakeSearch(const lens::events::FitResult& result);
    EventModelRequest Request() const;

    std::shared_ptr<const lens::events::ObservedEvent> event_;
    QString name_;
    lens::events::EventModel model_;
    lens::events::EventParameters guess_;
    lens::events::EventParameters parameters_;
    lens::events::EventParameters uncertainties_;
    EventModelView view_;
    double curveFrom_ = 0;
    double curveTo_ = 0;
    int curveSamples_ = 0;
    /// The model and parameters on show when a search for a planet started: kept if it finds
    /// nothing.
    struct Before {
        lens::events::EventModel model;
        lens::events::EventParameters parameters;
        lens::events::EventParameters uncertainties;
        bool atGuess;
    };
    std::optional<Before> searching_;
    /// True while the parameters are the first guess: a fit then starts from the data alone.
    bool atGuess_ = true;
    double fitDone_ = 0;
    EventFitJob* fit_;
    EventModelJob* views_;
};
