#include "map_view.h"

#include <QAction>
#include <QMenu>
#include <QProgressBar>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "error_box.h"
#include "lens/analysis/map_colors.h"
#include "main_unit.h"
#include "map_picture.h"
#include "physics_views.h"
#include "surface_view.h"
#include "window_action.h"

namespace {

// The progress bar: small, in the picture's bottom-right corner, above the legend's line.
constexpr QSize ProgressSize{150, 16};
constexpr int ProgressMargin = 6;
constexpr int ProgressInterval = 50;  ///< ms between updates of the bar while a map is computed

}  // namespace

MapView::MapView(TMainForm& form, SurfaceView& image, const PhysicsViews& views)
    : QObject(&form), form_(form), image_(image), views_(views)
{
    MagnificationMap = NewWindowAction(form_, this, QStringLiteral("Magnification Map"),
                                       {QKeySequence(Qt::SHIFT | Qt::Key_M)});
    MagnificationMap->setCheckable(true);
    connect(MagnificationMap, &QAction::triggered, this,
            [this](bool checked) { RunGuarded([&] { SetShown(checked); }); });
    connect(&views_, &PhysicsViews::ModelChanged, this,
            [this] { RunGuarded([this] { Recompute(); }); });

    progress_ = new QProgressBar(&image_);
    progress_->setRange(0, 100);
    progress_->setFormat(QStringLiteral("Map %p %"));
    progress_->setFocusPolicy(Qt::NoFocus);
    progress_->hide();
    progressTimer_.setInterval(ProgressInterval);
    connect(&progressTimer_, &QTimer::timeout, this, &MapView::ShowProgress);
}

MapView::~MapView()
{
    // Each worker is asked to stop first, so that none waits for the others to finish.
    for (auto& [id, job] : jobs_) {
        job.Worker.request_stop();
    }
}

void MapView::AddActionsTo(QMenu* menu)
{
    menu->addAction(MagnificationMap);
}

void MapView::SetShown(bool on)
{
    if (shown_ == on) {
        return;
    }
    shown_ = on;
    MagnificationMap->setChecked(on);
    if (on) {
        backgroundNew_ = true;
        Recompute();
    } else {
        RestoreBlack();
    }
    ShowProgress();
    form_.RedrawHeldFrame();
}

std::optional<MapView::MapRequest> MapView::RequestFor(const lens::RunState& state) const
{
    // The lens centre is known once a run has set it up.
    if (!form_.RunStarted()) {
        return std::nullopt;
    }
    const lens::DrawingSurface& canvas = image_.Canvas();
    return MapRequest{views_.Model(),
                      {canvas.Width(), canvas.Height(), static_cast<double>(state.CenterX),
                       static_cast<double>(state.CenterY)}};
}

void MapView::Recompute()
{
    if (!shown_) {
        return;
    }
    const std::optional<MapRequest> request = RequestFor(RunState);
    if (request && request != wanted_) {
        Start(*request);
    }
}

void MapView::Start(const MapRequest& request)
{
    if (computing_) {
        jobs_.at(*computing_).Worker.request_stop();
    }
    wanted_ = request;
    const int id = nextJob_++;
    auto done = std::make_shared<std::atomic<double>>(0.0);
    Job& job = jobs_[id];
    job.Done = done;
    job.Worker = std::jthread([this, id, request, done](std::stop_token stop) {
        lens::MapControl control{stop, [done](double share) { done->store(share); }};
        std::shared_ptr<lens::MagnificationMap> map;
        try {
            map = std::make_shared<lens::MagnificationMap>(lens::ComputeMagnificationMap(
                request.Model, request.Area, lens::DefaultRaysPerSide, &control));
        } catch (const std::exception&) {
            // A lens whose map would take too many rays: no map, and none tried again until the
            // lens changes.
        }
        // Handed to the window's thread, which joins this worker before it goes.
        QMetaObject::invokeMethod(
            this, [this, id, map = std::move(map)] { Finish(id, map); }, Qt::QueuedConnection);
    });
    computing_ = id;
    progressTimer_.start();
    ShowProgress();
}

void MapView::Finish(int job, std::shared_ptr<lens::MagnificationMap> map)
{
    if (auto finished = jobs_.find(job); finished != jobs_.end()) {
        finished->second.Worker.join();  // it has handed its map over and is ending
        jobs_.erase(finished);
    }
    if (computing_ != job) {
        // Superseded by a newer map, which stopped this one unless it was done already.
        if (map && map->Cancelled) {
            ++cancelled_;
        }
        return;
    }
    computing_.reset();
    progressTimer_.stop();
    ShowProgress();
    if (!map || map->Cancelled) {
        return;
    }
    shownMap_ = std::move(map);
    top_ = lens::MapTopOf(*shownMap_);
    colours_ = MapColours(*shownMap_, top_);
    trackRow_ = -1;
    backgroundNew_ = true;
    emit MapReady();
    form_.RedrawHeldFrame();
}

void MapView::PaintUnderFrame(lens::DrawingSurface& surface, const lens::RunState& state)
{
    if (!shown_) {
        return;
    }
    if (const auto request = RequestFor(state); request && request != wanted_) {
        Start(*request);
    }
    if (colours_.isNull()) {
        return;
    }
    const auto track = static_cast<int>(std::lrint(BodyTrackY(state)));
    if (track != trackRow_ || background_.isNull()) {
        RebuildBackground(track);
    }
    PaintBackground(background_, surface);
    if (backgroundNew_) {
        // Every pixel may have changed, not only those the frames drew.
        backgroundNew_ = false;
        image_.update();
    }
}

void MapView::RebuildBackground(int trackRow)
{
    background_ = colours_.copy();
    DrawBodyTrack(background_, trackRow);
    DrawMapLegend(background_, top_);
    trackRow_ = trackRow;
    backgroundNew_ = true;
}

void MapView::ShowProgress()
{
    const bool waiting = shown_ && computing_.has_value();
    if (waiting) {
        const double done = jobs_.at(*computing_).Done->load();
        progress_->setValue(static_cast<int>(std::floor(done * 100)));
        progress_->setGeometry(image_.width() - ProgressSize.width() - ProgressMargin,
                               image_.height() - ProgressSize.height() - ProgressMargin,
                               ProgressSize.width(), ProgressSize.height());
    }
    progress_->setVisible(waiting);
}

void MapView::RestoreBlack()
{
    // The designed background everywhere the map was, with the brush the frames left.
    lens::DrawingSurface& canvas = image_.Canvas();
    const lens::ColorValue brush = canvas.BrushColor();
    const lens::BrushKind style = canvas.BrushStyle();
    canvas.SetBrushColor(lens::Black);
    canvas.SetBrushStyle(lens::BrushKind::Solid);
    canvas.FillRect(0, 0, canvas.Width(), canvas.Height());
    canvas.SetBrushColor(brush);
    canvas.SetBrushStyle(style);
    image_.update();
}
