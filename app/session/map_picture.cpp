/*
 * Colours a magnification map, adds a legend, and draws or copies the result for display.
 * MapPicture takes one top value from the map and passes it to both the colouring and the legend,
 * so that the labels fit the colours. The body's track and the copy onto a surface are separate
 * steps that work on a finished picture.
 */
#include "map_picture.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "lens/analysis/map_colors.h"
#include "lens/core/drawing_surface.h"
#include "surface_image.h"

namespace {

// The legend: a bar of the scale with its ends and a middle mark labelled, in a dark box.
constexpr int LegendMargin = 6;
constexpr int LegendBarWidth = 120;
constexpr int LegendBarHeight = 8;
constexpr int LegendPadding = 4;

QString MagnificationLabel(double value)
{
    // Small values keep two significant digits, larger ones become whole numbers: 3.16 reads 3.2
    // and 31.6 reads 32.
    return value < 10 ? QString::number(value, 'g', 2) : QString::number(std::lrint(value));
}

/// The bar of the scale from magnification 1 at the left to `top` at the right.
void DrawLegendBar(QPainter& painter, QRect bar, float top)
{
    for (int x = 0; x < bar.width(); ++x) {
        const double share = static_cast<double>(x) / (bar.width() - 1);
        // Equal steps along the bar multiply the value by equal factors: for a top of 100, shares
        // 0, 0.5 and 1 give 1, 10 and 100. Dividing by the width less one puts the top in the last
        // column, so the bar must be at least two pixels wide.
        const auto value = static_cast<float>(std::pow(static_cast<double>(top), share));
        painter.setPen(QColor::fromRgb(lens::MapColor(value, top)));
        painter.drawLine(bar.left() + x, bar.top(), bar.left() + x, bar.bottom());
    }
}

}  // namespace

void DrawMapLegend(QImage& picture, float top)
{
    QPainter painter(&picture);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    const int textHeight = painter.fontMetrics().height();
    // The three paddings lie above the bar, between bar and text, and below the text. With text 12
    // pixels high the box is 32 high and starts 38 rows above the picture's lower edge.
    const QRect box(
        LegendMargin,
        picture.height() - LegendMargin - LegendBarHeight - textHeight - 3 * LegendPadding,
        LegendBarWidth + 2 * LegendPadding, LegendBarHeight + textHeight + 3 * LegendPadding);
    painter.fillRect(box, QColor(0, 0, 0, 190));
    const QRect bar(box.left() + LegendPadding, box.top() + LegendPadding, LegendBarWidth,
                    LegendBarHeight);
    DrawLegendBar(painter, bar, top);
    painter.setPen(Qt::white);
    const QRect text(bar.left(), bar.bottom() + LegendPadding, bar.width(), textHeight);
    painter.drawText(text, Qt::AlignLeft, QStringLiteral("A = 1"));
    // The bar's middle is at share 0.5, where the value is the square root of the top, not half of
    // it.
    painter.drawText(text, Qt::AlignHCenter,
                     MagnificationLabel(std::sqrt(static_cast<double>(top))));
    painter.drawText(text, Qt::AlignRight, MagnificationLabel(top));
}

QImage MapColours(const lens::MagnificationMap& map, float top)
{
    if (map.Values.empty() || map.Area.Width <= 0 || map.Area.Height <= 0) {
        return {};
    }
    lens::DrawingSurface surface(map.Area.Width, map.Area.Height);
    lens::PaintMap(map, top, surface);
    // The surface ends with this function, so the picture needs pixels of its own.
    return ImageOfSurface(surface).copy();
}

QImage MapPicture(const lens::MagnificationMap& map)
{
    const float top = lens::MapTopOf(map);
    QImage picture = MapColours(map, top);
    // A map without values gives a null image, which QPainter cannot draw on.
    if (!picture.isNull()) {
        DrawMapLegend(picture, top);
    }
    return picture;
}

double BodyTrackY(const lens::RunState& state)
{
    // The body's row r lies at lens-plane y = VerticalOffset + r: its rows run up the screen from
    // surface row CenterY - VerticalOffset.
    const double rows = state.BodyBitmap.Height();
    // For CenterY 300, VerticalOffset 40 and a body 21 rows high, the rows run from 260 up to 240
    // and the centre is 250. An even height gives a half row, which DrawBodyTrack rounds.
    return state.CenterY - static_cast<double>(state.VerticalOffset) - (rows - 1) / 2;
}

void DrawBodyTrack(QImage& picture, double y)
{
    const auto row = static_cast<int>(std::lrint(y));
    if (row < 0 || row >= picture.height()) {
        return;
    }
    QPainter painter(&picture);
    painter.setPen(QColor(160, 220, 255, 150));
    painter.drawLine(0, row, picture.width() - 1, row);
}

void PaintBackground(const QImage& picture, lens::DrawingSurface& surface)
{
    const int width = std::min(picture.width(), static_cast<int>(surface.Width()));
    const int height = std::min(picture.height(), static_cast<int>(surface.Height()));
    // The loop below copies whole 32-bit pixels, so any other format has to be converted first.
    const QImage rgb = picture.format() == QImage::Format_RGB32
                           ? picture
                           : picture.convertToFormat(QImage::Format_RGB32);
    std::uint32_t* bits = surface.Bits();
    for (int y = 0; y < height; ++y) {
        const auto* from = reinterpret_cast<const std::uint32_t*>(rgb.constScanLine(y));
        // Surface rows lie a full surface width apart even when fewer pixels are copied; those
        // beyond the picture keep their contents.
        std::copy_n(from, width, bits + static_cast<std::size_t>(y) * surface.Width());
    }
}
