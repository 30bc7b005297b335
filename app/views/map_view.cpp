/*
 * Keeps a colour map of the lens's magnification under the frames. A changed model, or a frame
 * whose canvas size or lens centre differs, leads to Start, which records the request in wanted_
 * and hands it to the worker. Finish turns the result into colours_, and the next PaintUnderFrame
 * rebuilds background_ from them with the track and legend. New requests are compared with
 * wanted_, not with the map on show, so frames that arrive during a computation do not start the
 * same one again.
 */
#include "map_view.h"

#include <QAction>
#include <QMenu>
#include <QProgressBar>

#include <algorithm>
#include <cmath>
#include <utility>

#include "error_box.h"
#include "frame_host.h"
#include "lens/analysis/map_colors.h"
#include "lens_session.h"
#include "map_picture.h"
#include "surface_view.h"
#include "window_action.h"

namespace {

// The progress bar: small, in the picture's bottom-right corner, above the legend's line.
constexpr QSize ProgressSize{150, 16};
constexpr int ProgressMargin = 6;
constexpr int ProgressInterval = 50;  ///< ms between updates of the bar while a map is computed

}  // namespace

MapView::MapView(LensSession& session, FrameHost& host, SurfaceView& image)
    : QObject(&host.Window()), session_(session), host_(host), image_(image)
{
    MagnificationMap = NewWindowAction(host_.Window(), this, QStringLiteral("Magnification Map"),
                                       {QKeySequence(Qt::SHIFT | Qt::Key_M)});
    MagnificationMap->setCheckable(true);
    // triggered comes from the user's choice and not from setChecked, so FollowShown can set the
    // check mark without switching the map again.
    connect(MagnificationMap, &QAction::triggered, this,
            [this](bool checked) { RunGuarded([&] { SetShown(checked); }); });
    connect(&session_, &LensSession::MapShownChanged, this,
            [this](bool on) { RunGuarded([&] { FollowShown(on); }); });
    connect(&session_, &LensSession::ModelChanged, this,
            [this] { RunGuarded([this] { Recompute(); }); });

    progress_ = new QProgressBar(&image_);
    progress_->setRange(0, 100);
    progress_->setFormat(QStringLiteral("Map %p %"));
    progress_->setFocusPolicy(Qt::NoFocus);
    progress_->hide();
    progressTimer_.setInterval(ProgressInterval);
    connect(&jobs_, &MapJobs::Finished, this, &MapView::Finish);
    connect(&progressTimer_, &QTimer::timeout, this, &MapView::ShowProgress);
}

MapView::~MapView() = default;

void MapView::AddActionsTo(QMenu* menu)
{
    menu->addAction(MagnificationMap);
}

bool MapView::Shown() const
{
    return session_.MapShown();
}

void MapView::SetShown(bool on)
{
    session_.SetMapShown(on);
}

void MapView::FollowShown(bool on)
{
    MagnificationMap->setChecked(on);
    if (on) {
        // A map kept from before may still match wanted_, in which case Recompute starts nothing;
        // the flag makes the next frame repaint the whole picture with it.
        backgroundNew_ = true;
        Recompute();
    } else {
        RestoreBlack();
    }
    ShowProgress();
    host_.RedrawHeldFrame();
}

std::optional<MapView::MapRequest> MapView::RequestFor(const lens::RunState& state) const
{
    // The lens centre is known once a run has set it up.
    if (!session_.RunStarted()) {
        return std::nullopt;
    }
    const lens::DrawingSurface& canvas = image_.Canvas();
    return MapRequest{session_.Model(),
                      {canvas.Width(), canvas.Height(), static_cast<double>(state.CenterX),
                       static_cast<double>(state.CenterY)}};
}

void MapView::Recompute()
{
    // A change of lens while the map is hidden is left alone here. FollowShown calls again when
    // the map is switched on, and the comparison with wanted_ finds the change then.
    if (!Shown()) {
        return;
    }
    const std::optional<MapRequest> request = RequestFor(session_.Run());
    if (request && request != wanted_) {
        Start(*request);
    }
}

void MapView::Start(const MapRequest& request)
{
    wanted_ = request;
    jobs_.Start(request.Model, request.Area);
    progressTimer_.start();
    ShowProgress();
}

void MapView::Finish(std::shared_ptr<lens::MagnificationMap> map)
{
    progressTimer_.stop();
    ShowProgress();
    // The previous map and its colours stay on show.
    if (!map || map->Cancelled) {
        return;
    }
    shownMap_ = std::move(map);
    top_ = lens::MapTopOf(*shownMap_);
    colours_ = MapColours(*shownMap_, top_);
    // Row -1 lies outside the picture, so a track on the picture differs from it and the next
    // frame rebuilds background_ from the new colours even if the body's track has not moved.
    trackRow_ = -1;
    backgroundNew_ = true;
    emit MapReady();
    host_.RedrawHeldFrame();
}

void MapView::PaintUnderFrame(lens::DrawingSurface& surface, const lens::RunState& state)
{
    if (!Shown()) {
        return;
    }
    if (const auto request = RequestFor(state); request && request != wanted_) {
        Start(*request);
    }
    if (colours_.isNull()) {
        return;
    }
    // Rounding to whole rows spares rebuilds: tracks at 119.8 and 120.4 both give row 120 and
    // share one background.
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
    // The track and legend are drawn into a copy, so colours_ stays clean for the next track row.
    background_ = colours_.copy();
    DrawBodyTrack(background_, trackRow);
    DrawMapLegend(background_, top_);
    trackRow_ = trackRow;
    backgroundNew_ = true;
}

void MapView::ShowProgress()
{
    const bool waiting = Shown() && jobs_.Computing();
    if (waiting) {
        // Rounded down, so that 0.999 shows as 99 and the bar reaches 100 only when the work is
        // done.
        progress_->setValue(static_cast<int>(std::floor(jobs_.Done() * 100)));
        // Placed afresh on each update, so the bar follows a resized picture: at 640 by 400 its
        // corner is at 484, 378.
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
