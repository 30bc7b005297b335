/*
 * Shows a small text box over the picture's top-left corner, either a passing notice that fades or
 * a standing text that stays. One animation drives the fade, and whether it is running decides
 * which of the two has the box. A standing text set during a fade is only stored, and appears when
 * the fade ends.
 */
#include "notice.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int Margin = 8;   // from the picture's corner
constexpr int Padding = 6;  // around the text inside its box
/// The share of its time a notice stays fully opaque before it fades.
constexpr qreal SteadyShare = 0.6;

}  // namespace

Notice::Notice(QWidget* picture) : QWidget(picture)
{
    // Clicks and drags pass through to the picture beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    fade_.setStartValue(0.0);
    fade_.setEndValue(1.0);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const qreal progress = value.toReal();
        // With a share of 0.6, progress 0.8 gives 0.2 / 0.4, half opacity.
        opacity_ = progress < SteadyShare ? 1 : (1 - progress) / (1 - SteadyShare);
        update();
    });
    connect(&fade_, &QVariantAnimation::finished, this, &Notice::Finish);
}

void Notice::SetStandingText(const QString& text)
{
    // Worked out before standing_ is overwritten, since it compares the text on show with the old
    // one.
    const bool standingShown = !standing_.isEmpty() && isVisible() && text_ == standing_ &&
                               fade_.state() != QAbstractAnimation::Running;
    standing_ = text;
    if (fade_.state() == QAbstractAnimation::Running) {
        return;  // the notice showing now ends with Finish
    }
    if (!standing_.isEmpty()) {
        ShowSteady(standing_);
    } else if (standingShown) {
        hide();
    }
}

void Notice::ShowSteady(const QString& text)
{
    text_ = text;
    opacity_ = 1;
    FitToText();
    show();
    raise();
    update();
}

void Notice::Finish()
{
    if (standing_.isEmpty()) {
        hide();
    } else {
        ShowSteady(standing_);
    }
}

void Notice::Tell(const QString& text, int milliseconds)
{
    text_ = text;
    opacity_ = 1;
    FitToText();
    // start() does nothing on a running animation, so a second notice needs the stop to get its
    // full time; stop() does not emit finished, so Finish stays out of it.
    fade_.stop();
    fade_.setDuration(std::max(1, milliseconds));
    fade_.start();
    show();
    raise();
    update();
}

void Notice::FitToText()
{
    const QWidget* picture = parentWidget();
    const int widest = std::max(80, picture->width() - 2 * Margin - 2 * Padding);
    const QRect text =
        fontMetrics().boundingRect(QRect(0, 0, widest, 10000), Qt::TextWordWrap, text_);
    // Relies on text_ being set already.
    setGeometry(Margin, Margin, text.width() + 2 * Padding, text.height() + 2 * Padding);
}

void Notice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.fillPath(box, QColor(32, 32, 40, 210));
    painter.setPen(QColor(120, 120, 140));
    painter.drawPath(box);
    painter.setPen(QColor(240, 240, 240));
    painter.drawText(rect().adjusted(Padding, Padding, -Padding, -Padding), Qt::TextWordWrap,
                     text_);
}
