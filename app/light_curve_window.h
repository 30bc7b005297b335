#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

#include "lens/extended.h"
#include "lens/light_curve.h"

class LightCurvePlot;
class QFormLayout;
class QLabel;
class QStackedLayout;
class TMainForm;

/// The light of the body over a whole sweep, three ways (the analytic magnification, the
/// pixels the mapped images light, the pixels the ray-traced images light, each per bright body
/// pixel), against BodyPosition, with a cursor at the frame on show and that frame's numbers.
///
/// A window of its own that follows the main window's frames. The analytic curve is redone at
/// once whenever what it depends on changes; the measured curves fill in a few positions at a
/// time from the event loop, so that following a run, a drag or the scroll bar stays smooth.
class LightCurveWindow : public QWidget {
    Q_OBJECT

public:
    explicit LightCurveWindow(TMainForm& form);

    /// The positions of one sweep, in ascending order, and the row measured at each. Mapped and
    /// RayTraced are NaN until measured.
    const std::vector<std::int32_t>& Positions() const { return positions_; }
    const std::vector<lens::LightCurveRow>& Rows() const { return rows_; }
    bool Measured(std::size_t index) const { return measured_[index] != 0; }
    /// True once every position of the sweep has been measured.
    bool Complete() const { return unmeasured_ == 0 && !positions_.empty(); }
    /// Index in Positions() of the frame on show, if it is one of the sweep.
    std::optional<std::size_t> Cursor() const { return cursor_; }

    /// Takes in the main window's current state: recomputes the curves if their geometry or the
    /// body changed, and moves the cursor and the numbers to the current frame.
    void Follow();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    /// What the curves depend on; when any of it changes they are computed afresh.
    struct Basis {
        std::int32_t imageWidth = 0;
        std::int32_t imageHeight = 0;
        std::int32_t centerX = 0;
        std::int32_t centerY = 0;
        lens::Extended ringRadius = 0;
        lens::Extended verticalOffset = 0;
        std::uint64_t body = 0;  ///< counts the body pictures taken into use
        bool operator==(const Basis&) const = default;
    };

    Basis CurrentBasis() const;
    void Recompute(const Basis& basis);
    void MeasureAt(std::size_t index);
    /// Measures positions, from the cursor on, until a small time budget is spent.
    void MeasureSome();
    void ShowNumbers();
    void ShowProgress();
    QLabel* AddNumber(QFormLayout* layout, const QString& name, const char* objectName);

    TMainForm& form_;
    LightCurvePlot* plot_;
    QStackedLayout* pages_;
    QLabel* notice_;
    QLabel* position_;
    QLabel* centreU_;
    QLabel* outer_;
    QLabel* inner_;
    QLabel* analytic_;
    QLabel* mapped_;
    QLabel* rayTraced_;
    QLabel* progress_;
    QTimer measureTimer_;

    std::optional<Basis> basis_;
    std::uint64_t bodyGeneration_ = 0;
    std::vector<std::int32_t> positions_;
    std::vector<lens::LightCurveRow> rows_;
    std::vector<char> measured_;
    std::size_t unmeasured_ = 0;
    std::size_t nextToMeasure_ = 0;
    std::optional<std::size_t> cursor_;
};
