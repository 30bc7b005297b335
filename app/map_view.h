#pragma once

#include <QImage>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "lens/analysis/magnification_map.h"
#include "lens/core/drawing_surface.h"
#include "lens/core/run_state.h"

class PhysicsViews;
class QAction;
class QMenu;
class QProgressBar;
class SurfaceView;
class TMainForm;

/// The magnification map of the views' lens in place of the picture's black background, with the
/// track of the body's centre and a legend of the scale. Reached by a key and the context menu.
///
/// The map is computed on a worker thread of its own and handed back through the event queue: the
/// frame loop never waits for it. A new lens or image area cancels the map under way and starts the
/// next; until that is ready the previous map (or none) stays, and a progress bar on the picture,
/// not in the frame, shows the wait.
class MapView : public QObject {
    Q_OBJECT

public:
    MapView(TMainForm& form, SurfaceView& image, const PhysicsViews& views);
    ~MapView() override;

    /// Adds this room's action to `menu` (the context menu).
    void AddActionsTo(QMenu* menu);

    QAction* MagnificationMap;  ///< "Magnification Map" (M), checked while it is shown

    bool Shown() const { return shown_; }
    void SetShown(bool on);

    /// Called before each frame is composed over the cleared surface: puts the map back where the
    /// clear left black, and starts a new map if the lens or the lens centre changed.
    void PaintUnderFrame(lens::DrawingSurface& surface, const lens::RunState& state);

    /// The map on show; null before the first one is ready.
    const lens::MagnificationMap* Map() const { return shownMap_.get(); }
    /// True while a map is being computed.
    bool Computing() const { return computing_.has_value(); }
    /// How many maps were started, and how many of those a newer one stopped before they were
    /// done (counted as each comes back).
    int MapsStarted() const { return nextJob_; }
    int MapsCancelled() const { return cancelled_; }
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
    /// A map under way: its thread and the share of it done.
    struct Job {
        std::jthread Worker;
        std::shared_ptr<std::atomic<double>> Done;
    };

    std::optional<MapRequest> RequestFor(const lens::RunState& state) const;
    void Recompute();
    void Start(const MapRequest& request);
    void Finish(int job, std::shared_ptr<lens::MagnificationMap> map);
    /// The picture under the frame: the map's colours, the track at `trackRow`, the legend.
    void RebuildBackground(int trackRow);
    void ShowProgress();
    void RestoreBlack();

    TMainForm& form_;
    SurfaceView& image_;
    const PhysicsViews& views_;
    bool shown_ = false;
    std::optional<MapRequest> wanted_;  ///< what the map shown or under way is for
    std::optional<int> computing_;      ///< the job whose map is awaited
    std::map<int, Job> jobs_;           ///< every worker not yet joined
    int nextJob_ = 0;
    int cancelled_ = 0;
    std::shared_ptr<const lens::MagnificationMap> shownMap_;
    QImage colours_;              ///< the shown map in colour, without track or legend
    float top_ = 2;               ///< the magnification shown brightest
    QImage background_;           ///< colours_ with the track and the legend
    int trackRow_ = -1;           ///< the row background_ draws the track at
    bool backgroundNew_ = false;  ///< background_ changed since it was last painted
    QProgressBar* progress_ = nullptr;
    QTimer progressTimer_;
};
