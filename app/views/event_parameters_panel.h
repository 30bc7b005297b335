#pragma once

#include <QWidget>

#include <map>

#include "lens/events/event_model.h"

class EventSession;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;

/// Beside the event's plot: every parameter of the model in a field of its own with its
/// uncertainty, χ² and the number of points, each file's fluxes, and the buttons Fit (F) and
/// Reset. An edited field sets the session's parameter at once; while a fit runs, Fit becomes
/// Cancel and a bar shows its progress.
class EventParametersPanel : public QWidget {
    Q_OBJECT

public:
    explicit EventParametersPanel(EventSession& session, QWidget* parent = nullptr);

    /// The field of parameter `key`; null when the model has none.
    QDoubleSpinBox* Field(lens::events::ParameterKey key) const;
    QPushButton* FitButton() const { return fit_; }
    QPushButton* ResetButton() const { return reset_; }
    QLabel* Chi2Label() const { return chi2_; }

private:
    /// Puts the session's numbers in the fields and labels.
    void ShowParameters();
    void ShowFitting(bool fitting);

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
    QPushButton* fit_;
    QPushButton* reset_;
};
