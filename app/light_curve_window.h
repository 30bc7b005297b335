#pragma once

#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "lens/analysis/frame_measurer.h"
#include "lens/analysis/light_curve.h"
#include "lens/analysis/measurement_schedule.h"

class LightCurvePlot;
class QFormLayout;
class QLabel;
class PhysicsViews;
class QStackedLayout;
class TMainForm;

/// The light of the body over a whole sweep, three ways (the analytic magnification, the
/// pixels the mapped images light, the pixels the ray-traced images light, each per bright body
/// pixel), against BodyPosition, with a cursor at the frame on show and that frame's numbers.
///
/// A window of its own that follows the main window's frames. The analytic curve is redone at
/// once whenever what it depends on changes; the measured curves fill in a few positions at a
/// time from the event loop, so that following a run, a drag or the scroll bar stays smooth.
/// The lens is the views' model.
class LightCurveWindow : public QWidget {
    Q_OBJECT

public:
    LightCurveWindow(TMainForm& form, const PhysicsViews& views);

    /// Positions measured in one helping from the event loop: a whole 808-position sweep fills
    /// in within about 116 helpings, two seconds of frames at 60 a second.
    static constexpr std::size_t PositionsPerHelping = 7;

    /// The positions of one sweep, in ascending order, and the row measured at each. Mapped and
    /// RayTraced are NaN until measured.
    const std::vector<std::int32_t>& Positions() const { return positions_; }
    const std::vector<lens::LightCurveRow>& Rows() const { return rows_; }
    bool Measured(std::size_t index) const { return schedule_.Measured(index); }
    /// True once every position of the sweep has been measured.
    bool Complete() const { return schedule_.Complete() && !positions_.empty(); }
    /// True when the body at Positions()[index] lies partly outside the image, where the
    /// measured curves count only what falls inside it.
    bool PartlyOutside(std::size_t index) const;
    /// Index in Positions() of the frame on show, if it is one of the sweep.
    std::optional<std::size_t> Cursor() const { return cursor_; }

    /// Takes in the main window's current state: recomputes the curves if their geometry or the
    /// body changed, and moves the cursor and the numbers to the current frame.
    void Follow();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    /// What the curves depend on: when it changes they are computed afresh.
    lens::LightCurveGeometry CurrentGeometry() const;
    bool UpToDate() const;
    void Recompute(const lens::LightCurveGeometry& geometry);
    void MeasureAt(std::size_t index);
    /// Measures a helping of positions, from the cursor on.
    void MeasureSome();
    void ShowNumbers();
    void ShowCentreImages(const lens::LightCurveRow& row);
    void ShowProgress();
    QLabel* AddNumber(QFormLayout* layout, const QString& name, const char* objectName,
                      const QString& explanation);
    /// Names the rows of the centre pixel's images as `model` makes them.
    void LabelImages(const lens::LensModel& model);

    TMainForm& form_;
    const PhysicsViews& views_;
    LightCurvePlot* plot_;
    QStackedLayout* pages_;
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
    QTimer measureTimer_;

    std::optional<lens::LightCurveGeometry> geometry_;
    std::uint64_t bodyGeneration_ = 0;
    std::uint64_t measuredBody_ = 0;  ///< the body generation the curves are of
    std::optional<lens::FrameMeasurer> measurer_;
    lens::MeasurementSchedule schedule_;
    std::int32_t bodyWidth_ = 0;  ///< of the body the curves are of
    std::vector<std::int32_t> positions_;
    std::vector<lens::LightCurveRow> rows_;
    std::optional<std::size_t> cursor_;
};
