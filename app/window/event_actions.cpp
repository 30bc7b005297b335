#include "event_actions.h"

#include <QAction>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <sstream>
#include <vector>

#include "error_box.h"
#include "event_page.h"
#include "event_plot.h"
#include "event_session.h"
#include "lens/events/photometry.h"
#include "light_curve_window.h"
#include "main_unit.h"
#include "physics_views.h"
#include "window_action.h"

namespace ev = lens::events;

namespace {

const QString MagnitudesFilter = QStringLiteral("Magnitudes: time, magnitude, error (*)");
const QString FluxesFilter = QStringLiteral("Fluxes: time, flux, error (*)");
const QString ExampleFile = QStringLiteral(":/pointlens/events/phot_ob08092_O4.dat");

/// The local files among what was dropped.
QStringList LocalFiles(const QMimeData* data)
{
    QStringList files;
    if (data != nullptr && data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                files << url.toLocalFile();
            }
        }
    }
    return files;
}

/// Whether `file` holds photometry: rows of numbers, which no picture the loader reads is.
bool IsPhotometry(const QString& file)
{
    try {
        EventSession::KindOfFile(file);
        return true;
    } catch (const ev::PhotometryError&) {
        return false;
    }
}

}  // namespace

EventActions::EventActions(PhysicsViews& views, TMainForm& form)
    : QObject(&form), views_(views), form_(form), session_(new EventSession(this))
{
    OpenObservations =
        NewWindowAction(form_, this, QStringLiteral("Open Observations…"), {});
    OnChosen(OpenObservations, [this] { ChooseObservations(); });
    OpenExample = NewWindowAction(form_, this, QStringLiteral("Open Example Event"), {});
    OnChosen(OpenExample, [this] { OpenExampleEvent(); });
    // Ahead of the steering's filter, which takes any other file dropped as the body.
    form_.installEventFilter(this);
}

void EventActions::AddActionsTo(QMenu* menu)
{
    menu->addAction(OpenObservations);
    menu->addAction(OpenExample);
}

void EventActions::ChooseObservations()
{
    QString filter = MagnitudesFilter;
    const QStringList files = QFileDialog::getOpenFileNames(
        &form_, QStringLiteral("Open Observations"), QString(),
        MagnitudesFilter + QStringLiteral(";;") + FluxesFilter, &filter);
    if (files.isEmpty()) {
        return;
    }
    const ev::PhotometryKind kind =
        filter == FluxesFilter ? ev::PhotometryKind::Fluxes : ev::PhotometryKind::Magnitudes;
    std::vector<EventSession::File> chosen;
    for (const QString& file : files) {
        chosen.push_back({file, kind});
    }
    session_->Open(chosen);
    ShowPage();
}

void EventActions::OpenDropped(const QStringList& files)
{
    std::vector<EventSession::File> dropped;
    for (const QString& file : files) {
        dropped.push_back({file, EventSession::KindOfFile(file)});
    }
    session_->Open(dropped);
    ShowPage();
}

void EventActions::OpenExampleEvent()
{
    QFile file(ExampleFile);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("The example event is missing from the program");
    }
    std::istringstream in(file.readAll().toStdString());
    std::vector<ev::Photometry> files;
    files.push_back(ev::ReadPhotometry(in, "phot_ob08092_O4.dat", ev::PhotometryKind::Magnitudes));
    session_->OpenPhotometry(std::move(files), QStringLiteral("OGLE-2008-BLG-092 (OGLE I band)"));
    ShowPage();
}

void EventActions::ShowPage()
{
    views_.ShowLightCurve();
    LightCurveWindow* window = views_.CurveWindow();
    if (page_ == nullptr) {
        page_ = new EventPage(*session_);
        window->AddPage(page_, QStringLiteral("Event"));
        emit PageMade(page_);
    }
    window->ShowPage(page_);
    page_->Plot()->setFocus();
}

bool EventActions::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &form_ || event->type() != QEvent::Drop) {
        return false;
    }
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList files = LocalFiles(drop->mimeData());
    // The first file decides: photometry makes every file dropped a telescope of one event;
    // anything else goes on to be the body picture.
    if (files.isEmpty() || !IsPhotometry(files.front())) {
        return false;
    }
    drop->acceptProposedAction();
    // Opened once the drop has finished: an error box inside the drop would keep the dragging
    // program waiting for its answer.
    QMetaObject::invokeMethod(
        this, [this, files] { RunGuarded([&] { OpenDropped(files); }); }, Qt::QueuedConnection);
    return true;
}
