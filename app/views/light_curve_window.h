#pragma once

#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "lens/analysis/light_curve.h"
#include "light_curve_model.h"

class FrameHost;
class LensSession;
class LightCurvePlot;
class QFormLayout;
class QLabel;
class QStackedLayout;
class QTabWidget;

/// The light of the body over a whole sweep as four curves (the analytic magnification, the
/// pixels the mapped images light, the pixels the ray-traced images light, each per bright body
/// pixel, and the point-source magnification of the body's centre pixel), against BodyPosition,
/// with a cursor at the frame on show and that frame's numbers.
///
/// A window of its own that follows the main window's frames. The analytic curve is redone at
/// once whenever what it depends on changes; the measured curves fill in a few positions at a
/// time from the event loop, so that following a run, a drag or the scroll bar stays smooth.
/// The lens is the session's model.
class LightCurveWindow : public QWidget {
    Q_OBJECT

public:
    /// The light curve of `session`'s lens and body, in a window of its own over the window of
    /// `host`.
    LightCurveWindow(const LensSession& session, FrameHost& host);

    /// Positions measured in one helping from the event loop: a whole 808-position sweep fills
    /// in within about 116 helpings, two seconds of frames at 60 a second.
    static constexpr std::size_t PositionsPerHelping = 7;

    /// The curves on show: positions, rows, what is measured, the cursor.
    const LightCurveModel& Curves() const { return curves_; }
    /// Shortcuts into Curves().
    const std::vector<std::int32_t>& Positions() const { return curves_.Positions(); }
    const std::vector<lens::LightCurveRow>& Rows() const { return curves_.Rows(); }
    bool Measured(std::size_t index) const { return curves_.Measured(index); }
    bool Complete() const { return curves_.Complete(); }
    bool PartlyOutside(std::size_t index) const { return curves_.PartlyOutside(index); }
    std::optional<std::size_t> Cursor() const { return curves_.Cursor(); }

    /// Takes in the main window's current state: recomputes the curves if their geometry or the
    /// body changed, and moves the cursor and the numbers to the current frame.
    void Follow();

    /// Adds `page` as a tab beside the light curve, and brings one to the front.
    void AddPage(QWidget* page, const QString& title);
    void ShowPage(QWidget* page);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    /// What the curves depend on: when it changes they are computed afresh.
    lens::LightCurveGeometry CurrentGeometry() const;
    /// Measures a helping of positions, from the cursor on.
    void MeasureSome();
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
    QTimer measureTimer_;

    LightCurveModel curves_;
};
