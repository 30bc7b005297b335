#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "lens/analysis/light_curve.h"
#include "light_curve_jobs.h"
#include "light_curve_model.h"

class FrameHost;
class LensSession;
class LightCurvePlot;
class QAction;
class QFormLayout;
class QLabel;
class QStackedLayout;
class QTabWidget;

/// The light of the body over a whole sweep as four curves (the analytic magnification, the
/// pixels the mapped images light, the pixels the ray-traced images light, each per bright body
/// pixel, and the point-source magnification of the body's centre pixel), against BodyPosition,
/// with a cursor at the frame on show and that frame's numbers.
///
/// A window of its own that follows the main window's frames. Whenever what the curves depend on
/// changes they are computed afresh on a worker thread and fill in as they come back, the rows
/// nearest ahead of the body first, so that following a run, a drag, the scroll bar or a change
/// of lens stays smooth; a newer change cancels the computation under way. The centre pixel's
/// numbers beside the plot are computed at once; the totals appear as the worker measures the
/// position on show. The lens is the session's model. Escape and Ctrl+W close the window.
class LightCurveWindow : public QWidget {
    Q_OBJECT

public:
    /// The light curve of `session`'s lens and body, in a window of its own over the window of
    /// `host`.
    LightCurveWindow(const LensSession& session, FrameHost& host);

    /// The curves on show: positions, rows, what is measured, the cursor.
    const LightCurveModel& Curves() const { return curves_; }
    /// Shortcuts into Curves().
    const std::vector<std::int32_t>& Positions() const { return curves_.Positions(); }
    const std::vector<lens::LightCurveRow>& Rows() const { return curves_.Rows(); }
    bool Measured(std::size_t index) const { return curves_.Measured(index); }
    bool Complete() const { return curves_.Complete(); }
    /// True once every position has its analytic total.
    bool HasAnalytic() const { return curves_.HasAnalytic(); }
    bool PartlyOutside(std::size_t index) const { return curves_.PartlyOutside(index); }
    std::optional<std::size_t> Cursor() const { return curves_.Cursor(); }

    /// Takes in the main window's current state: recomputes the curves if their geometry or the
    /// body changed, and moves the cursor and the numbers to the current frame.
    void Follow();

    /// "Logarithmic Scale" (Shift+L, and the plot's context menu): the plot's vertical axis
    /// logarithmic.
    QAction* LogarithmicScale;
    /// The computations of the curves away from the event loop.
    const LightCurveJobs& Jobs() const { return jobs_; }
    LightCurvePlot& Plot() { return *plot_; }
    /// Adds `page` as a tab beside the light curve, and brings one to the front.
    void AddPage(QWidget* page, const QString& title);
    void ShowPage(QWidget* page);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    /// What the curves depend on: when it changes they are computed afresh.
    lens::LightCurveGeometry CurrentGeometry() const;
    /// Starts computing what the curves still lack, cancelling what is under way.
    void StartJob();
    /// Takes in what the job computed, unless the curves have changed since.
    void TakeAnalytic(const std::vector<double>& analytic);
    void TakeMeasured(const LightCurveJobs::Rows& rows);
    void ShowNumbers();
    void ShowCentreImages(const lens::LightCurveRow& row);
    void ShowProgress();
    QLabel* AddNumber(QFormLayout* layout, const QString& name, const char* objectName,
                      const QString& explanation);
    /// Names the rows of the centre pixel's images as `model` makes them, and explains the
    /// analytic total for it.
    void LabelImages(const lens::LensModel& model);

    const LensSession& session_;
    FrameHost& host_;
    LightCurvePlot* plot_;
    QStackedLayout* pages_;
    QTabWidget* tabs_;
    QLabel* notice_;
    QLabel* position_;
    QFormLayout* numbers_;
    QLabel* centreU_;
    /// The magnifications of the centre pixel's images, as many as the lens can make.
    std::array<QLabel*, 5> images_{};
    QLabel* analytic_;
    QLabel* mapped_;
    QLabel* rayTraced_;
    QLabel* centrePointSource_;  ///< the centre pixel's point-source magnification, its images
    QLabel* progress_;
    LightCurveJobs jobs_;

    LightCurveModel curves_;
};
