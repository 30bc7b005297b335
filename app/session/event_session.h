#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "lens/events/event_fit.h"
#include "lens/events/photometry.h"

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
    const lens::events::EventParameters& Parameters() const { return parameters_; }
    /// The last fit's uncertainties; NaN where there are none, as after an edit.
    const lens::events::EventParameters& Uncertainties() const { return uncertainties_; }
    /// χ², the number of points and every file's fluxes at Parameters().
    const lens::events::EventEvaluation& Evaluation() const { return evaluation_; }
    /// The model's magnification at time t (full HJD) with Parameters().
    double Magnification(double t) const;

    /// Sets one parameter and evaluates the event again. A value the model cannot take (t_E or
    /// rho not above zero, anything not finite) is ignored.
    void SetParameter(lens::events::ParameterKey key, double value);
    /// Back to the first guess the event was opened with.
    void Reset();

    /// Fits the model: from the parameters on show once they were edited or fitted, from the
    /// data alone while they are the first guess.
    void Fit();
    void CancelFit();
    bool Fitting() const;
    /// The share of the fit under way done, 0 to 1.
    double FitDone() const { return fitDone_; }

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
    /// The fit under way has come this far.
    void FitProgress(double fraction, double bestChi2);
    /// A fit ended: `cancelled` when it was stopped before it was done.
    void FitEnded(bool cancelled);

private:
    void Evaluate();
    void TakeFit(const lens::events::FitResult& result);

    std::shared_ptr<const lens::events::ObservedEvent> event_;
    QString name_;
    lens::events::EventModel model_;
    lens::events::EventParameters guess_;
    lens::events::EventParameters parameters_;
    lens::events::EventParameters uncertainties_;
    lens::events::EventEvaluation evaluation_;
    /// True while the parameters are the first guess: a fit then starts from the data alone.
    bool atGuess_ = true;
    double fitDone_ = 0;
    EventFitJob* fit_;
};
