#pragma once

#include <QWidget>

class EventParametersPanel;
class EventPlot;
class EventSession;
class QCheckBox;
class QLabel;
class QPushButton;

/// The Event page of the light-curve window: the observed event's plot with the parameter panel
/// beside it, and a switch between magnifications and magnitudes.
class EventPage : public QWidget {
    Q_OBJECT

public:
    explicit EventPage(EventSession& session, QWidget* parent = nullptr);

    EventPlot* Plot() const { return plot_; }
    EventParametersPanel* Panel() const { return panel_; }
    QCheckBox* MagnitudesSwitch() const { return magnitudes_; }
    QPushButton* ReplayButton() const { return replay_; }

signals:
    /// "Replay Event" was pressed: the window replays the event in the picture.
    void ReplayWanted();

private:
    EventSession& session_;
    QLabel* title_;
    EventPlot* plot_;
    EventParametersPanel* panel_;
    QCheckBox* magnitudes_;
    QPushButton* replay_;
};
