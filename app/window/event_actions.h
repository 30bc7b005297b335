#pragma once

#include <QObject>
#include <QStringList>

class EventPage;
class EventSession;
class PhysicsViews;
class QAction;
class QEvent;
class QMenu;
class TMainForm;

/// Observed events in the window: "Open Observations…" and the "Open Example Event" submenu in
/// the context menu, photometry files dropped on the window, and the Event page of the
/// light-curve window, which the window builds here the first time an event is opened.
class EventActions : public QObject {
    Q_OBJECT

public:
    EventActions(PhysicsViews& views, TMainForm& form);

    void AddActionsTo(QMenu* menu);

    QAction* OpenObservations;  ///< "Open Observations…": files in magnitudes or in fluxes
    QMenu* ExampleMenu;         ///< "Open Example Event": the shipped events by name
    QAction* OpenExample;       ///< "OGLE-2008-BLG-092": a point lens
    QAction* OpenPlanetExample; ///< "OGLE-2003-BLG-235 (planet)": OGLE's and MOA's points

    EventSession& Session() { return *session_; }
    /// The Event page; null before an event was opened.
    EventPage* Page() const { return page_; }

    /// Opens `files` as the observations of one event, one file a telescope, each read as
    /// magnitudes or fluxes by its numbers, and shows the Event page. Throws as the reader does.
    void OpenDropped(const QStringList& files);
    /// Opens the shipped example event OGLE-2008-BLG-092 and shows the Event page.
    void OpenExampleEvent();
    /// Opens the shipped OGLE-2003-BLG-235, its two files as two telescopes, and shows the Event
    /// page.
    void OpenPlanetExampleEvent();

signals:
    /// The Event page has just been made.
    void PageMade(EventPage* page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ChooseObservations();
    void ShowPage();

    PhysicsViews& views_;
    TMainForm& form_;
    EventSession* session_;
    EventPage* page_ = nullptr;
};
