/*
 * Turns observation files chosen in a dialog, dropped on the form or built in as examples into one
 * event in a shared session, then brings up its page in the light-curve window. Each route first
 * settles whether a file holds magnitudes or fluxes: by the chosen filter, by the file's contents,
 * or by a fixed kind for the examples. The session is filled before the page is shown, so an
 * exception while opening leaves the page as it was.
 */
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
#include "file_dialogs.h"
#include "lens/events/photometry.h"
#include "light_curve_window.h"
#include "main_unit.h"
#include "physics_views.h"
#include "window_action.h"

namespace ev = lens::events;

namespace {

// Both filters match every file, so choosing one hides nothing; it only tells ChooseObservations
// how to read the numbers.
const QString MagnitudesFilter = QStringLiteral("Magnitudes: time, magnitude, error (*)");
const QString FluxesFilter = QStringLiteral("Fluxes: time, flux, error (*)");
const QString ExampleFolder = QStringLiteral(":/pointlens/events/");

/// A shipped photometry file, read from the program's resources.
ev::Photometry ReadExample(const QString& name, ev::PhotometryKind kind)
{
    QFile file(ExampleFolder + name);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("The example event is missing from the program");
    }
    // ReadPhotometry reads from a standard stream, so the whole resource is first copied into
    // memory.
    std::istringstream in(file.readAll().toStdString());
    return ev::ReadPhotometry(in, name.toStdString(), kind);
}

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
    // The kind found is dropped here; only whether KindOfFile throws a PhotometryError counts.
    // OpenDropped asks again for the kind.
    try {
        EventSession::KindOfFile(file);
        return true;
    } catch (const ev::PhotometryError&) {
        return false;
    }
}

}  // namespace

// Qt's parent chain owns the session: it is a child of this object, which is a child of the form.
EventActions::EventActions(PhysicsViews& views, TMainForm& form)
    : QObject(&form), views_(views), form_(form), session_(new EventSession(this))
{
    OpenObservations =
        NewWindowAction(form_, this, QStringLiteral("Open Observations…"), {});
    OnChosen(OpenObservations, [this] { ChooseObservations(); });
    // The submenu's parent is the form because a QMenu needs a widget as parent, and this object
    // is only a QObject.
    ExampleMenu = new QMenu(QStringLiteral("Open Example Event"), &form_);
    OpenExample = NewWindowAction(form_, this, QStringLiteral("OGLE-2008-BLG-092"), {});
    OnChosen(OpenExample, [this] { OpenExampleEvent(); });
    OpenPlanetExample =
        NewWindowAction(form_, this, QStringLiteral("OGLE-2003-BLG-235 (planet)"), {});
    OnChosen(OpenPlanetExample, [this] { OpenPlanetExampleEvent(); });
    ExampleMenu->addAction(OpenExample);
    ExampleMenu->addAction(OpenPlanetExample);
    // Ahead of the steering's filter, which takes any other file dropped as the body.
    form_.installEventFilter(this);
}

void EventActions::AddActionsTo(QMenu* menu)
{
    menu->addAction(OpenObservations);
    menu->addMenu(ExampleMenu);
}

void EventActions::ChooseObservations()
{
    QFileDialog dialog(&form_, QStringLiteral("Open Observations"), QString(),
                       MagnitudesFilter + QStringLiteral(";;") + FluxesFilter);
    dialog.setObjectName(QStringLiteral("observationsDialog"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    WidenFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QStringList files = dialog.selectedFiles();
    // One kind holds for the whole selection: with the flux filter, three chosen files are all
    // read as fluxes.
    const ev::PhotometryKind kind = dialog.selectedNameFilter() == FluxesFilter
                                        ? ev::PhotometryKind::Fluxes
                                        : ev::PhotometryKind::Magnitudes;
    std::vector<EventSession::File> chosen;
    for (const QString& file : files) {
        chosen.push_back({file, kind});
    }
    session_->Open(chosen);
    ShowPage();
}

// Every file's kind is found before the session is touched. If the third of three files is no
// photometry, KindOfFile throws and the event already open stays.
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
    std::vector<ev::Photometry> files;
    files.push_back(
        ReadExample(QStringLiteral("phot_ob08092_O4.dat"), ev::PhotometryKind::Magnitudes));
    session_->OpenPhotometry(std::move(files), QStringLiteral("OGLE-2008-BLG-092 (OGLE I band)"));
    ShowPage();
}

void EventActions::OpenPlanetExampleEvent()
{
    std::vector<ev::Photometry> files;
    files.push_back(
        ReadExample(QStringLiteral("OB03235_OGLE.txt"), ev::PhotometryKind::Magnitudes));
    // The two files differ in kind, so each carries its own into the reader.
    files.push_back(ReadExample(QStringLiteral("OB03235_MOA.txt"), ev::PhotometryKind::Fluxes));
    session_->OpenPhotometry(std::move(files),
                             QStringLiteral("OGLE-2003-BLG-235 (OGLE I band and MOA fluxes)"));
    ShowPage();
}

// The light curve is shown first, as its window is used right after without a null check. The page
// is built once and reused; page_ is set before PageMade goes out, so listeners such as
// EventReplay can connect to it.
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
    // Returning false lets the event travel on to other filters and the form itself. The type
    // check also makes the cast below valid.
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
    // The paths were copied out of the drop's data above, and the queued call captures them by
    // value, since the event is gone when it runs.
    drop->acceptProposedAction();
    // Opened once the drop has finished: an error box inside the drop would keep the dragging
    // program waiting for its answer.
    QMetaObject::invokeMethod(
        this, [this, files] { RunGuarded([&] { OpenDropped(files); }); }, Qt::QueuedConnection);
    return true;
}
