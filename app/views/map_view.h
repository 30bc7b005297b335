#pragma once

#include <QImage>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

#include "lens/analysis/magnification_map.h"
#include "lens/core/drawing_surface.h"
#include "lens/core/run_state.h"
#include "map_jobs.h"

class FrameHost;
class LensSession;
class QAction;
class QMenu;
class QProgressBar;
class SurfaceView;

/// The magnification map of the session's lens in place of the picture's black background, with the
/// track of the body's centre and a legend of the scale. Reached by a key and the context menu.
///
/// The map is computed by MapJobs on a worker thread and handed back through the event queue: the
/// frame loop never waits for it. A new lens or image area cancels the map under way and starts the
/// next; until that is ready the previous map (or none) stays, and a progress bar on the picture,
/// not in the frame, shows the wait.
class MapView : public QObject {
    Q_OBJECT

public:
    /// The map of `session`'s lens under the frames `host` shows on `image`.
    MapView(LensSession& session, FrameHost& host, SurfaceView& image);
    ~MapView() override;

    /// Adds this room's action to `menu` (the context menu).
    void AddActionsTo(QMenu* menu);

    QAction* MagnificationMap;  ///< "Magnification Map" (M), checked while it is shown

    /// The session's map flag: the map is shown while it is on.
    bool Shown() const;
    void SetShown(bool on);

    /// Called before each frame is composed over the cleared surface: puts the map back where the
    /// clear left black, and starts a new map if the lens or the lens centre changed.
    void PaintUnderFrame(lens::DrawingSurface& surface, const lens::RunState& state);

    /// The map on show; null before the first one is ready.
    const lens::MagnificationMap* Map() const { return shownMap_.get(); }
    /// True while a map is being computed.
    bool Computing() const { return jobs_.Computing(); }
    /// How many maps were started, and how many of those a newer one stopped before they were
    /// done (counted as each comes back).
    int MapsStarted() const { return jobs_.Started(); }
    int MapsCancelled() const { return jobs_.Cancelled(); }
    /// The progress bar shown on the picture while a map is computed.
    QProgressBar* Progress() const { return progress_; }

signals:
    /// A finished map has become the one shown.
    void MapReady();

private:
    /// What a map is computed for.
    struct MapRequest {
        lens::LensModel Model;
        lens::MapArea Area;
        bool operator==(const MapRequest& other) const
        {
            return Model == other.Model && Area.Width == other.Area.Width &&
                   Area.Height == other.Area.Height && Area.CenterX == other.Area.CenterX &&
                   Area.CenterY == other.Area.CenterY;
        }
    };
    std::optional<MapRequest> RequestFor(const lens::RunState& state) const;
    /// The map was switched on or off: starts it, or puts the black back.
    void FollowShown(bool on);
    void Recompute();
    void Start(const MapRequest& request);
    /// The map last started has come back, null if it could not be computed.
    void Finish(std::shared_ptr<lens::MagnificationMap> map);
    /// The picture under the frame: the map's colours, the track at `trackRow`, the legend.
    void RebuildBackground(int trackRow);
    void ShowProgress();
    void RestoreBlack();

    LensSession& session_;
    FrameHost& host_;
    SurfaceView& image_;
    std::optional<MapRequest> wanted_;  ///< what the map shown or under way is for
    MapJobs jobs_;
    std::shared_ptr<const lens::MagnificationMap> shownMap_;
    QImage colours_;              ///< the shown map in colour, without track or legend
    float top_ = 2;               ///< the magnification shown brightest
    QImage background_;           ///< colours_ with the track and the legend
    int trackRow_ = -1;           ///< the row background_ draws the track at
    bool backgroundNew_ = false;  ///< background_ changed since it was last painted
    QProgressBar* progress_ = nullptr;
    QTimer progressTimer_;
};
