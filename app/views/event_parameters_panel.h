#pragma once

#include <QWidget>

#include <map>

#include "event_session.h"
#include "lens/events/event_model.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;

/// Beside the event's plot: the model (a point lens, with a finite source, or a binary lens with
/// a finite source), every parameter of it in a field of its own with its uncertainty, χ² and
/// the number of points, each file's fluxes, and the buttons Fit (F), Find Planet (P) and Reset.
/// An edited field sets the session's parameter at once; while a fit runs, Fit becomes Cancel
/// and a bar and a line show its progress, and a line below says how it ended.
class EventParametersPanel : public QWidget {
    Q_OBJECT

public:
    explicit EventParametersPanel(EventSession& session, QWidget* parent = nullptr);

    /// The field of parameter `key`; null when the model has none.
    QDoubleSpinBox* Field(lens::events::ParameterKey key) const;
    QPushButton* FitButton() const { return fit_; }
    QPushButton* FindPlanetButton() const { return findPlanet_; }
    QComboBox* ModelChoice() const { return model_; }
    /// The line saying how the last fit or search went.
    QLabel* StatusLabel() const { return status_; }
    QPushButton* ResetButton() const { return reset_; }
    QLabel* Chi2Label() const { return chi2_; }

private:
    /// Puts the session's numbers in the fields and labels.
    void ShowParameters();
    void ShowFitting(bool fitting);
    void ShowModel();
    void ShowSearchEnd(const EventSession::PlanetSearch& search);

    EventSession& session_;
    struct Row {
        QLabel* label;
        QDoubleSpinBox* field;
        QLabel* uncertainty;
    };
    std::map<lens::events::ParameterKey, Row> rows_;
    QLabel* chi2_;
    QLabel* points_;
    QLabel* fluxes_;
    QLabel* status_;
    QProgressBar* progress_;
    QComboBox* model_;
    QPushButton* fit_;
    QPushButton* findPlanet_;
    QPushButton* reset_;
    bool searchEnded_ = false;  ///< the search's words are on show, not the fit's
};
