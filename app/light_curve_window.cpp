#include "light_curve_window.h"

#include <QElapsedTimer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>

#include <algorithm>
#include <cmath>
#include <limits>

#include "main_unit.h"
#include "surface_view.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

/// How long one helping of measurements may take. Each takes well under this, so a frame is
/// delayed by little more than it, and the curves fill in within a second or two.
constexpr qint64 MeasureBudgetNanoseconds = 2'000'000;

// Colours that read on a light and a dark background alike.
const QColor AnalyticColour(0x3b, 0x82, 0xf6);
const QColor MappedColour(0xf5, 0x9e, 0x0b);
const QColor RayTracedColour(0x10, 0xb9, 0x81);
const QColor CursorColour(0xef, 0x44, 0x44);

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

/// A round step of about a fifth of `span`: 1, 2 or 5 times a power of ten.
double TickStep(double span)
{
    const double rough = span / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= rough) {
            return factor * power;
        }
    }
    return 10 * power;
}

}  // namespace

/// The plot of the three curves, drawn with QPainter. The curves are drawn into a cached
/// picture when they change; every repaint adds only the cursor.
class LightCurvePlot : public QWidget {
public:
    explicit LightCurvePlot(const LightCurveWindow& window) : window_(window)
    {
        setMinimumSize(480, 300);
    }

    void CurvesChanged()
    {
        dirty_ = true;
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override { dirty_ = true; }

    void paintEvent(QPaintEvent*) override
    {
        if (dirty_ || cache_.size() != size() * devicePixelRatioF()) {
            DrawCurves();
            dirty_ = false;
        }
        QPainter painter(this);
        painter.drawPixmap(0, 0, cache_);
        if (const auto cursor = window_.Cursor()) {
            const double x = ToX(window_.Positions()[*cursor]);
            painter.setPen(QPen(CursorColour, 1, Qt::DashLine));
            painter.drawLine(QPointF(x, area_.top()), QPointF(x, area_.bottom()));
        }
    }

private:
    double ToX(double position) const
    {
        const double span = std::max(1.0, xMax_ - xMin_);
        return area_.left() + (position - xMin_) / span * area_.width();
    }
    double ToY(double value) const
    {
        return area_.bottom() - (value - yMin_) / (yMax_ - yMin_) * area_.height();
    }

    void FindRanges()
    {
        const auto& positions = window_.Positions();
        xMin_ = positions.empty() ? 0 : positions.front();
        xMax_ = positions.empty() ? 1 : positions.back();
        double top = 1;
        for (const lens::LightCurveRow& row : window_.Rows()) {
            for (const double value : {row.Analytic, row.Mapped, row.RayTraced}) {
                if (std::isfinite(value)) {
                    top = std::max(top, value);
                }
            }
        }
        yMin_ = 0;
        const double step = TickStep(top * 1.05);
        yMax_ = std::ceil(top * 1.05 / step) * step;
    }

    void DrawCurves()
    {
        cache_ = QPixmap(size() * devicePixelRatioF());
        cache_.setDevicePixelRatio(devicePixelRatioF());
        cache_.fill(palette().color(QPalette::Base));
        QPainter painter(&cache_);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFontMetrics metrics(font());
        area_ = QRectF(metrics.horizontalAdvance(QStringLiteral("00.00")) + 2.5 * metrics.height(),
                       metrics.height(), 0, 0);
        area_.setRight(width() - metrics.height());
        area_.setBottom(height() - 2.5 * metrics.height());
        FindRanges();
        DrawAxes(painter, metrics);
        const auto& rows = window_.Rows();
        DrawSeries(painter, MappedColour, [&](std::size_t k) { return rows[k].Mapped; });
        DrawSeries(painter, RayTracedColour, [&](std::size_t k) { return rows[k].RayTraced; });
        // The analytic curve last: the ray-traced one follows it closely and would hide it.
        DrawSeries(painter, AnalyticColour, [&](std::size_t k) { return rows[k].Analytic; });
        DrawLegend(painter, metrics);
    }

    void DrawAxes(QPainter& painter, const QFontMetrics& metrics)
    {
        const QColor text = palette().color(QPalette::Text);
        QColor grid = text;
        grid.setAlpha(40);
        const double xStep = TickStep(xMax_ - xMin_);
        for (double x = std::ceil(xMin_ / xStep) * xStep; x <= xMax_; x += xStep) {
            painter.setPen(grid);
            painter.drawLine(QPointF(ToX(x), area_.top()), QPointF(ToX(x), area_.bottom()));
            painter.setPen(text);
            const QString label = QString::number(x);
            painter.drawText(QPointF(ToX(x) - metrics.horizontalAdvance(label) / 2.0,
                                     area_.bottom() + metrics.ascent() + 4),
                             label);
        }
        const double yStep = TickStep(yMax_ - yMin_);
        for (double y = yMin_; y <= yMax_ + yStep / 2; y += yStep) {
            painter.setPen(grid);
            painter.drawLine(QPointF(area_.left(), ToY(y)), QPointF(area_.right(), ToY(y)));
            painter.setPen(text);
            const QString label = QString::number(y);
            painter.drawText(QPointF(area_.left() - metrics.horizontalAdvance(label) - 4,
                                     ToY(y) + metrics.ascent() / 2.0 - 1),
                             label);
        }
        painter.setPen(text);
        painter.drawRect(area_);
        const QString xTitle = QStringLiteral("body position (pixels)");
        painter.drawText(QPointF(area_.center().x() - metrics.horizontalAdvance(xTitle) / 2.0,
                                 height() - metrics.descent() - 2),
                         xTitle);
        const QString yTitle = QStringLiteral("magnification");
        painter.save();
        painter.translate(metrics.ascent() + 2, area_.center().y());
        painter.rotate(-90);
        painter.drawText(QPointF(-metrics.horizontalAdvance(yTitle) / 2.0, 0), yTitle);
        painter.restore();
    }

    /// One curve, broken where a value is missing.
    template <typename Value>
    void DrawSeries(QPainter& painter, const QColor& colour, Value value)
    {
        const auto& positions = window_.Positions();
        QPainterPath path;
        bool drawing = false;
        for (std::size_t k = 0; k < positions.size(); ++k) {
            const double v = value(k);
            if (!std::isfinite(v)) {
                drawing = false;
                continue;
            }
            const QPointF point(ToX(positions[k]), ToY(std::min(v, yMax_)));
            if (drawing) {
                path.lineTo(point);
            } else {
                path.moveTo(point);
                drawing = true;
            }
        }
        painter.setPen(QPen(colour, 1.6));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }

    void DrawLegend(QPainter& painter, const QFontMetrics& metrics)
    {
        const std::pair<QColor, QString> entries[] = {
            {AnalyticColour, QStringLiteral("analytic")},
            {MappedColour, QStringLiteral("mapped")},
            {RayTracedColour, QStringLiteral("ray-traced")},
            {CursorColour, QStringLiteral("current frame")},
        };
        const double line = metrics.height();
        double textWidth = 0;
        for (const auto& entry : entries) {
            textWidth = std::max<double>(textWidth, metrics.horizontalAdvance(entry.second));
        }
        const QRectF box(area_.right() - textWidth - 3.5 * line, area_.top() + line / 2,
                         textWidth + 3 * line, line * (std::size(entries) + 0.5));
        QColor back = palette().color(QPalette::Base);
        back.setAlpha(220);
        painter.setPen(palette().color(QPalette::Mid));
        painter.setBrush(back);
        painter.drawRect(box);
        double y = box.top() + line * 0.75;
        for (const auto& [colour, name] : entries) {
            const bool cursor = &name == &entries[std::size(entries) - 1].second;
            painter.setPen(QPen(colour, 2, cursor ? Qt::DashLine : Qt::SolidLine));
            painter.drawLine(QPointF(box.left() + line / 2, y), QPointF(box.left() + 2 * line, y));
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(QPointF(box.left() + 2.5 * line, y + metrics.ascent() / 2.0 - 1),
                             name);
            y += line;
        }
    }

    const LightCurveWindow& window_;
    QPixmap cache_;
    bool dirty_ = true;
    QRectF area_;
    double xMin_ = 0;
    double xMax_ = 1;
    double yMin_ = 0;
    double yMax_ = 1;
};

LightCurveWindow::LightCurveWindow(TMainForm& form) : QWidget(&form, Qt::Window), form_(form)
{
    setWindowTitle(QStringLiteral("Light Curve"));
    // Only the main window's close ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);

    plot_ = new LightCurvePlot(*this);
    notice_ = new QLabel(QStringLiteral("The light curve appears with Go."));
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setMinimumSize(480, 300);
    pages_ = new QStackedLayout;
    pages_->addWidget(notice_);
    pages_->addWidget(plot_);

    auto* numbers = new QFormLayout;
    position_ = AddNumber(numbers, QStringLiteral("Body position"), "position");
    centreU_ = AddNumber(numbers, QStringLiteral("u of the centre pixel"), "centreU");
    outer_ = AddNumber(numbers, QStringLiteral("\u03bc+ (outer image)"), "outer");
    inner_ = AddNumber(numbers, QStringLiteral("|\u03bc\u2212| (inner image)"), "inner");
    analytic_ = AddNumber(numbers, QStringLiteral("Analytic total"), "analytic");
    mapped_ = AddNumber(numbers, QStringLiteral("Mapped total"), "mapped");
    rayTraced_ = AddNumber(numbers, QStringLiteral("Ray-traced total"), "rayTraced");
    progress_ = AddNumber(numbers, QStringLiteral("Measured"), "progress");

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(pages_, 1);
    layout->addLayout(numbers);
    resize(900, 420);

    measureTimer_.setInterval(0);
    connect(&measureTimer_, &QTimer::timeout, this, &LightCurveWindow::MeasureSome);
    connect(&form_, &TMainForm::FrameComposed, this, [this] {
        if (isVisible()) {
            Follow();
        }
    });
    connect(&form_, &TMainForm::BodyChanged, this, [this] { ++bodyGeneration_; });
}

QLabel* LightCurveWindow::AddNumber(QFormLayout* layout, const QString& name,
                                    const char* objectName)
{
    auto* value = new QLabel(QStringLiteral("\u2013"));
    value->setObjectName(QString::fromLatin1(objectName));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for any number, so the layout does not shift as they change.
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("-00000.0000")));
    layout->addRow(name, value);
    return value;
}

void LightCurveWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Follow();
}

void LightCurveWindow::hideEvent(QHideEvent* event)
{
    measureTimer_.stop();
    QWidget::hideEvent(event);
}

LightCurveWindow::Basis LightCurveWindow::CurrentBasis() const
{
    Basis basis;
    basis.imageWidth = form_.ImageSize().width();
    basis.imageHeight = form_.ImageSize().height();
    basis.centerX = RunState.CenterX;
    basis.centerY = RunState.CenterY;
    basis.ringRadius = RunState.RingRadius;
    basis.verticalOffset = RunState.VerticalOffset;
    basis.body = bodyGeneration_;
    return basis;
}

void LightCurveWindow::Follow()
{
    if (!form_.RunStarted()) {
        pages_->setCurrentWidget(notice_);
        return;
    }
    pages_->setCurrentWidget(plot_);
    const Basis basis = CurrentBasis();
    const bool fresh = basis_ != basis;
    if (fresh) {
        Recompute(basis);
    }
    cursor_.reset();
    if (!positions_.empty()) {
        const std::int64_t index = std::int64_t(RunState.BodyPosition) - positions_.front();
        if (index >= 0 && std::size_t(index) < positions_.size()) {
            cursor_ = std::size_t(index);
        }
    }
    if (fresh && cursor_) {
        nextToMeasure_ = *cursor_;  // fill in from where the body is
    }
    if (cursor_ && !Measured(*cursor_)) {
        MeasureAt(*cursor_);  // the numbers beside the plot are always measured ones
        plot_->CurvesChanged();
    }
    ShowNumbers();
    plot_->update();
    if (!Complete()) {
        measureTimer_.start();
    }
}

void LightCurveWindow::Recompute(const Basis& basis)
{
    basis_ = basis;
    const lens::SpriteBitmap& body = RunState.BodyBitmap;
    positions_ = lens::SweepOrder(basis.imageWidth, body.Width());
    std::sort(positions_.begin(), positions_.end());
    const std::vector<double> analytic =
        lens::AnalyticCurve(body, positions_, static_cast<double>(basis.verticalOffset),
                            static_cast<double>(basis.ringRadius));
    rows_.assign(positions_.size(), lens::LightCurveRow{});
    for (std::size_t k = 0; k < rows_.size(); ++k) {
        rows_[k].BodyPosition = positions_[k];
        rows_[k].Analytic = analytic[k];
        rows_[k].CentreU = rows_[k].CentreOuter = rows_[k].CentreInner = NaN;
        rows_[k].Mapped = rows_[k].RayTraced = NaN;
    }
    measured_.assign(positions_.size(), 0);
    unmeasured_ = positions_.size();
    nextToMeasure_ = 0;
    plot_->CurvesChanged();
}

void LightCurveWindow::MeasureAt(std::size_t index)
{
    const lens::LightCurveGeometry geometry{basis_->imageWidth,  basis_->imageHeight,
                                            basis_->centerX,     basis_->centerY,
                                            basis_->ringRadius,  basis_->verticalOffset};
    const double analytic = rows_[index].Analytic;
    rows_[index] = lens::MeasureFrame(RunState.BodyBitmap, geometry, positions_[index]);
    // The whole curve's analytic numbers come from one computation; keep them alike.
    rows_[index].Analytic = analytic;
    measured_[index] = 1;
    --unmeasured_;
}

void LightCurveWindow::MeasureSome()
{
    // The basis may have changed since the last frame (a new picture while holding); measure
    // nothing against a stale one.
    if (!basis_ || !(CurrentBasis() == *basis_)) {
        measureTimer_.stop();
        return;
    }
    QElapsedTimer spent;
    spent.start();
    while (unmeasured_ > 0) {
        while (Measured(nextToMeasure_)) {
            nextToMeasure_ = (nextToMeasure_ + 1) % positions_.size();
        }
        MeasureAt(nextToMeasure_);
        if (spent.nsecsElapsed() >= MeasureBudgetNanoseconds) {
            break;
        }
    }
    if (unmeasured_ == 0) {
        measureTimer_.stop();
    }
    ShowProgress();
    plot_->CurvesChanged();
}

void LightCurveWindow::ShowProgress()
{
    progress_->setText(
        QStringLiteral("%1 / %2").arg(positions_.size() - unmeasured_).arg(positions_.size()));
}

void LightCurveWindow::ShowNumbers()
{
    position_->setText(QString::number(RunState.BodyPosition));
    const lens::LightCurveRow row =
        cursor_ ? rows_[*cursor_]
                : lens::LightCurveRow{RunState.BodyPosition, NaN, NaN, NaN, NaN, NaN, NaN};
    centreU_->setText(Number(row.CentreU, 4));
    outer_->setText(Number(row.CentreOuter, 4));
    inner_->setText(Number(row.CentreInner, 4));
    analytic_->setText(Number(row.Analytic, 4));
    mapped_->setText(Number(row.Mapped, 4));
    rayTraced_->setText(Number(row.RayTraced, 4));
    ShowProgress();
}
