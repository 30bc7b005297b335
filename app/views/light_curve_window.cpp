/*
 * Shows the light curves of the session's current run beside a column of numbers for the frame on
 * show. Each composed frame leads to Follow, which brings the curves up to date with the geometry
 * and body, starts a job for what is lacking or aims the running one at the cursor, and refreshes
 * the numbers. Results come back through the jobs' signals and are dropped if the geometry has
 * changed since. While hidden the window ignores frames and its jobs are cancelled; being shown
 * makes it catch up.
 */
#include "light_curve_window.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedLayout>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

#include "light_curve_plot.h"
#include "frame_host.h"
#include "lens_session.h"

namespace {

// Stands for a value not known yet or not there at all; Number shows it as a dash.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

// NaN and the infinities are handled first because QString::number would spell them out as words.
// With 4 decimals, 1.34164 reads 1.3416.
QString Number(double value, int decimals)
{
    if (std::isnan(value)) {
        return QStringLiteral("\u2013");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("\u221e") : QStringLiteral("\u2212\u221e");
    }
    return QString::number(value, 'f', decimals);
}

/// The labels of the centre pixel's image magnifications: outer and inner for the lenses that
/// make two images on the line through the centre, numbered for the binary.
QString ImageLabel(const lens::LensModel& model, std::size_t index)
{
    // Every lens but the binary counts as one with two images, the outer at index 0.
    if (!std::holds_alternative<lens::BinaryLens>(model)) {
        return index == 0 ? QStringLiteral("\u03bc+ (outer image)")
                          : QStringLiteral("|\u03bc\u2212| (inner image)");
    }
    return QStringLiteral("|\u03bc| of image %1").arg(index + 1);
}

/// What the row of an image magnification tells, on hover.
QString ImageToolTip(const lens::LensModel& model, std::size_t index)
{
    if (std::holds_alternative<lens::BinaryLens>(model)) {
        return QStringLiteral("How many times brighter image %1 of the body's centre pixel looks "
                              "than the pixel itself: a binary lens makes three or five images.")
            .arg(index + 1);
    }
    return index == 0 ? QStringLiteral("\u03bc+: how many times brighter the outer image of the "
                                       "body's centre pixel looks than the pixel itself. It is "
                                       "on the pixel's side of the lens, outside the ring.")
                      : QStringLiteral("|\u03bc\u2212|: how many times brighter the inner image "
                                       "of the centre pixel looks, on the far side of the lens "
                                       "inside the ring. Far from the lens it is faint; near "
                                       "the ring both images grow without bound.");
}

/// What the analytic total tells, on hover: the point mass's A(u) by its formula, any other lens
/// by its images.
QString AnalyticToolTip(const lens::LensModel& model)
{
    if (std::holds_alternative<lens::PointMass>(model)) {
        return QStringLiteral("How many times brighter the whole body looks, from the lens "
                              "equation: the mean of A(u) = (u\u00b2 + 2) / (u \u221a(u\u00b2 + "
                              "4)) over its bright pixels.");
    }
    return QStringLiteral("How many times brighter the whole body looks, from the lens equation: "
                          "the mean over its bright pixels of each pixel's magnification as a "
                          "point source, the sum over its images.");
}

/// How many images the lens can make of a point source.
std::size_t MostImages(const lens::LensModel& model)
{
    // LabelImages hides the rows from this count on, so two rows stay for any lens but the binary.
    return std::holds_alternative<lens::BinaryLens>(model) ? 5 : 2;
}

}  // namespace

// The main window is the parent, so it deletes this one with itself, while Qt::Window keeps this
// one a separate top-level window. The session and the host are held by reference and must outlive
// it.
LightCurveWindow::LightCurveWindow(const LensSession& session, FrameHost& host)
    : QWidget(&host.Window(), Qt::Window), session_(session), host_(host)
{
    setWindowTitle(QStringLiteral("Light Curve"));
    // Only the main window's close ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);

    // The plot reads curves_ by reference, so both must see the same object: the window fills it
    // and then tells the plot.
    plot_ = new LightCurvePlot(curves_);
    notice_ = new QLabel(QStringLiteral("The light curve appears with Go."));
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setMinimumSize(480, 300);
    // The first page added is the current one, so the notice shows until Follow finds a started
    // run.
    pages_ = new QStackedLayout;
    pages_->addWidget(notice_);
    pages_->addWidget(plot_);

    auto* numbers = new QFormLayout;
    // Kept because LabelImages later looks up labels and hides rows through the form layout.
    numbers_ = numbers;
    position_ = AddNumber(numbers, QStringLiteral("Body position"), "position",
                          QStringLiteral("Where the body is along its sweep, in pixels: the "
                                         "horizontal axis of the plot."));
    centreU_ = AddNumber(numbers, QStringLiteral("u of the centre pixel"), "centreU",
                         QStringLiteral("u: how far the body's centre pixel is from the lens "
                                        "axis, in ring radii. At u = 1 it lies on the ring; at "
                                        "u = 0 right behind the lens."));
    for (std::size_t k = 0; k < images_.size(); ++k) {
        // The pointer from constData is valid as long as this array lives; AddNumber makes its own
        // string from it before the loop turns.
        const QByteArray name = "image" + QByteArray::number(static_cast<int>(k + 1));
        images_[k] = AddNumber(numbers, ImageLabel(session_.Model(), k), name.constData(), {});
    }
    analytic_ = AddNumber(numbers, QStringLiteral("Analytic total"), "analytic", {});
    // Comes after the image rows and the analytic row are made, as it sets the texts of both.
    LabelImages(session_.Model());
    mapped_ = AddNumber(numbers, QStringLiteral("Mapped total"), "mapped",
                        QStringLiteral("The pixels the mapped images light (the dotted images "
                                       "of the picture), per bright pixel of the body. Near the "
                                       "ring the images break into dots and it falls below the "
                                       "analytic total."));
    rayTraced_ = AddNumber(numbers, QStringLiteral("Ray-traced total"), "rayTraced",
                           QStringLiteral("The pixels the ray-traced images light (filled "
                                          "arcs, key R), per bright pixel of the body. It "
                                          "follows the analytic total within a few percent."));
    centrePointSource_ =
        AddNumber(numbers, QStringLiteral("Centre pixel, point source"), "centrePointSource",
                  QStringLiteral("How many times brighter the body's centre pixel alone would "
                                 "look as a point source: the sum over its images. Beside the "
                                 "body's mean it shows what a finite source does at a caustic."));
    progress_ = AddNumber(numbers, QStringLiteral("Measured"), "progress",
                          QStringLiteral("How many positions of the sweep the measured curves "
                                         "have reached so far."));

    auto* curvePage = new QWidget;
    auto* layout = new QHBoxLayout(curvePage);
    // The stretch gives all extra width to the plot, and the numbers keep theirs.
    layout->addLayout(pages_, 1);
    layout->addLayout(numbers);
    // Pages beside the light curve (the observed event's) appear as tabs once there are two.
    tabs_ = new QTabWidget;
    tabs_->setDocumentMode(true);
    tabs_->setTabBarAutoHide(true);
    tabs_->addTab(curvePage, QStringLiteral("Light Curve"));
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(tabs_);
    resize(900, 420);

    LogarithmicScale = new QAction(QStringLiteral("Logarithmic Scale"), this);
    LogarithmicScale->setCheckable(true);
    LogarithmicScale->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_L));
    LogarithmicScale->setShortcutContext(Qt::WindowShortcut);
    LogarithmicScale->setShortcutVisibleInContextMenu(true);
    // Added to the window so that the shortcut works wherever the focus is inside it, and to the
    // plot so that it appears in the plot's context menu.
    addAction(LogarithmicScale);
    plot_->addAction(LogarithmicScale);
    plot_->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The action's check mark is what sets the scale, so the menu and the shortcut cannot disagree
    // with each other.
    connect(LogarithmicScale, &QAction::toggled, plot_, &LightCurvePlot::SetLogarithmic);

    // The signal's first argument is left unused: whether a result still fits is decided by
    // comparing geometries in the Take methods.
    connect(&jobs_, &LightCurveJobs::AnalyticDone, this,
            [this](int, const std::vector<double>& analytic) { TakeAnalytic(analytic); });
    connect(&jobs_, &LightCurveJobs::RowsMeasured, this,
            [this](int, const LightCurveJobs::Rows& rows) { TakeMeasured(rows); });
    // Full screen puts the main window over everything; this window stays in front of it.
    host_.Window().installEventFilter(this);
    // Frames composed while the window is hidden are skipped; showEvent makes up for them.
    connect(&session_, &LensSession::FrameComposed, this, [this] {
        if (isVisible()) {
            Follow();
        }
    });
    // Not tied to visibility, so a change of body while the window is hidden is still noted.
    connect(&session_, &LensSession::BodyChanged, this, [this] { curves_.BodyChanged(); });
}

// Adds a row that starts as a dash and returns its value label for later updates. An empty
// explanation leaves the tooltip to LabelImages.
QLabel* LightCurveWindow::AddNumber(QFormLayout* layout, const QString& name,
                                    const char* objectName, const QString& explanation)
{
    auto* value = new QLabel(QStringLiteral("\u2013"));
    value->setObjectName(QString::fromLatin1(objectName));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for any number, so the layout does not shift as they change.
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("-00000.0000")));
    layout->addRow(name, value);
    value->setToolTip(explanation);
    // The name's label exists only once addRow has made it.
    layout->labelForField(value)->setToolTip(explanation);
    return value;
}

// Called at construction and whenever Follow reports fresh curves, since the lens may be of
// another kind by then. Rows are hidden rather than removed, so the labels in images_ stay valid.
void LightCurveWindow::LabelImages(const lens::LensModel& model)
{
    for (std::size_t k = 0; k < images_.size(); ++k) {
        // addRow made this label from a string, so it is a QLabel and the cast succeeds.
        auto* label = qobject_cast<QLabel*>(numbers_->labelForField(images_[k]));
        label->setText(ImageLabel(model, k));
        label->setToolTip(ImageToolTip(model, k));
        images_[k]->setToolTip(ImageToolTip(model, k));
        numbers_->setRowVisible(images_[k], k < MostImages(model));
    }
    analytic_->setToolTip(AnalyticToolTip(model));
    numbers_->labelForField(analytic_)->setToolTip(AnalyticToolTip(model));
}

void LightCurveWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Starts whatever hideEvent broke off or was missed while hidden.
    Follow();
}

void LightCurveWindow::hideEvent(QHideEvent* event)
{
    // No computing goes on for a window nobody sees. Rows already taken are kept, and the next
    // Follow asks only for the unmeasured ones.
    jobs_.Cancel();
    QWidget::hideEvent(event);
}

namespace {

/// The keys that close the window: Escape, and the platform's Close (Ctrl+W).
bool ClosesWindow(const QKeyEvent& key)
{
    // Escape counts only without modifiers, so Shift+Escape is passed on as an ordinary key.
    return (key.key() == Qt::Key_Escape && key.modifiers() == Qt::NoModifier) ||
           key.matches(QKeySequence::Close);
}

}  // namespace

bool LightCurveWindow::event(QEvent* event)
{
    // Escape is also the main window's key to leave full screen, for the whole program: here it
    // is this window's own.
    if (event->type() == QEvent::ShortcutOverride &&
        ClosesWindow(*static_cast<QKeyEvent*>(event))) {
        // Accepting the override tells Qt to deliver the key as a normal press instead of running
        // a shortcut; the press then reaches keyPressEvent, which closes the window.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void LightCurveWindow::keyPressEvent(QKeyEvent* event)
{
    if (ClosesWindow(*event)) {
        close();
        // The key ends here; passing it on could let a parent act on it too.
        return;
    }
    QWidget::keyPressEvent(event);
}

bool LightCurveWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &host_.Window() && event->type() == QEvent::WindowStateChange &&
        isVisible()) {
        // Read now, because the change of state may move the activation before the timer fires.
        // The window is raised either way but takes the keyboard only if it had it.
        const bool active = QApplication::activeWindow() == this;
        // After the window system has placed the main window in its new state.
        QTimer::singleShot(0, this, [this, active] {
            raise();
            if (active) {
                activateWindow();
            }
        });
    }
    // The event is only watched, so it still reaches the main window.
    return QWidget::eventFilter(watched, event);
}

// A snapshot of what the curves depend on besides the body. Follow hands it to the curves, and the
// Take methods build it again to see whether a result is stale.
lens::LightCurveGeometry LightCurveWindow::CurrentGeometry() const
{
    lens::LightCurveGeometry geometry;
    geometry.ImageWidth = host_.ImageSize().width();
    geometry.ImageHeight = host_.ImageSize().height();
    geometry.CenterX = session_.Run().CenterX;
    geometry.CenterY = session_.Run().CenterY;
    geometry.VerticalOffset = session_.Run().VerticalOffset;
    geometry.Model = session_.Model();
    return geometry;
}

void LightCurveWindow::Follow()
{
    // Before a run there is nothing to plot, and no job is started.
    if (!session_.RunStarted()) {
        pages_->setCurrentWidget(notice_);
        return;
    }
    pages_->setCurrentWidget(plot_);
    const lens::LightCurveGeometry geometry = CurrentGeometry();
    // True leads to new labels, a new job and a full redraw; otherwise just the cursor and the
    // numbers move.
    const bool fresh =
        curves_.Follow(geometry, session_.Run().BodyBitmap, session_.Run().BodyPosition);
    if (fresh) {
        LabelImages(geometry.Model);
    }
    // Without positions there is nothing to compute, however incomplete the curves are. A job
    // cancelled by hiding leaves the curves lacking with none computing, which is how it gets
    // restarted here.
    const bool lacking = !Positions().empty() && (!Complete() || !curves_.HasAnalytic());
    // A running job is left alone unless the curves are fresh; restarting it at every frame would
    // throw its work away.
    if (fresh || (lacking && !jobs_.Computing())) {
        StartJob();
    } else if (const auto cursor = Cursor()) {
        // A running job is told where the cursor is and which way the body moves. A new job gets
        // both from StartJob, hence the else.
        jobs_.Aim(*cursor, session_.Run().MotionStep);
    }
    if (fresh) {
        // Drops the cached picture; the update at the end alone would repaint the old curves with
        // a new cursor.
        plot_->CurvesChanged();
    }
    ShowNumbers();
    plot_->update();
}

void LightCurveWindow::StartJob()
{
    // The geometry is dereferenced unchecked, so curves_.Follow must have run first, as it has in
    // Follow. Without a cursor, the job is aimed at the first position.
    jobs_.Start(curves_.Body(), *curves_.Geometry(), Positions(), curves_.Unmeasured(),
                !curves_.HasAnalytic(), Cursor().value_or(0), session_.Run().MotionStep);
}

void LightCurveWindow::TakeAnalytic(const std::vector<double>& analytic)
{
    // What the curves depend on may have changed since the job started (a new picture while
    // holding): take nothing computed for a stale geometry.
    if (!curves_.UpToDate(CurrentGeometry())) {
        return;
    }
    curves_.TakeAnalytic(analytic);
    ShowNumbers();
    // The new totals can change the scale and the legend as well as the line, so the whole picture
    // is redrawn.
    plot_->CurvesChanged();
}

void LightCurveWindow::TakeMeasured(const LightCurveJobs::Rows& rows)
{
    // Rows may still arrive for a geometry that has been left; mixed in, they would put two
    // different curves into one plot.
    if (!curves_.UpToDate(CurrentGeometry())) {
        return;
    }
    // A batch that adds nothing costs no redraw.
    if (curves_.TakeMeasured(rows) > 0) {
        ShowNumbers();  // the row on show may be among them
        plot_->CurvesChanged();
    }
}

void LightCurveWindow::ShowProgress()
{
    // With 200 positions and 50 remaining it reads "150 / 200".
    progress_->setText(QStringLiteral("%1 / %2")
                           .arg(Positions().size() - curves_.Remaining())
                           .arg(Positions().size()));
}

void LightCurveWindow::ShowCentreImages(const lens::LightCurveRow& row)
{
    // A source right behind the centre of a point mass or a sphere is seen as a ring: no images
    // apart, infinitely magnified.
    const bool ring = row.CentreU == 0 && row.CentreImages.Count == 0 &&
                      !std::holds_alternative<lens::BinaryLens>(session_.Model());
    // Every row is written, hidden ones too, so no value of an earlier frame remains.
    for (std::size_t k = 0; k < images_.size(); ++k) {
        // Count is compared as a signed number, so the index is converted to match.
        const auto index = static_cast<std::int32_t>(k);
        // The magnification's sign is dropped, as the labels show |μ|. For a point mass at u = 1
        // the images have 1.1708 and −0.1708, shown as 1.1708 and 0.1708, which add up to the
        // total 1.3416.
        const double value = ring                            ? Infinity
                             : index < row.CentreImages.Count
                                 ? std::fabs(row.CentreImages.Items[k].Magnification)
                                 : NaN;
        images_[k]->setText(Number(value, 4));
    }
}

// Reads the row on show afresh, so it can be called after any change of the curves or the frame.
// Totals still to come are NaN and appear as dashes, so a row fills up step by step.
void LightCurveWindow::ShowNumbers()
{
    // Taken from the run and not from the row, so it is right even when the curves have no row for
    // this frame.
    position_->setText(QString::number(session_.Run().BodyPosition));
    const lens::LightCurveRow row = curves_.Shown();
    centreU_->setText(Number(row.CentreU, 4));
    ShowCentreImages(row);
    // An unknown u means there is no row, and a dash stands alone, without a count of images. At u
    // = 1 a point mass gives "1.3416 (2 images)".
    centrePointSource_->setText(
        std::isnan(row.CentreU)
            ? Number(NaN, 4)
            : QStringLiteral("%1 (%2 images)")
                  .arg(Number(row.CentrePointSource, 4))
                  .arg(row.CentreImages.Count));
    analytic_->setText(Number(row.Analytic, 4));
    mapped_->setText(Number(row.Mapped, 4));
    rayTraced_->setText(Number(row.RayTraced, 4));
    ShowProgress();
}

// The tab widget takes the page over as its parent. The window grows to at least 1100 × 560 but
// does not shrink: 900 × 420 becomes 1100 × 560, and 1300 × 500 becomes 1300 × 560.
void LightCurveWindow::AddPage(QWidget* page, const QString& title)
{
    tabs_->addTab(page, title);
    resize(std::max(width(), 1100), std::max(height(), 560));
}

void LightCurveWindow::ShowPage(QWidget* page)
{
    // The page must have been added with AddPage before.
    tabs_->setCurrentWidget(page);
}
