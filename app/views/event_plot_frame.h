#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

class QPainter;

/// The colour of the event's `index`th file: black for the first, then colours that colour-blind
/// readers tell apart.
QColor EventFileColour(std::size_t index);

/// A value range with a margin.
struct PlotRange {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    void Take(double value)
    {
        if (std::isfinite(value)) {
            low = std::min(low, value);
            high = std::max(high, value);
        }
    }
    bool Empty() const { return !(low <= high); }
    void Pad(double share);
};

/// Where the event plot's parts go and how they map values, as one paint lays them out.
struct EventPlotFrame {
    QRectF plot;    ///< the points and the model
    QRectF strip;   ///< the residuals below
    double tMin = 0;
    double tMax = 1;
    PlotRange values;
    double residualSpan = 1;  ///< the strip shows residuals from −span to +span
    bool magnitudes = false;  ///< brighter up: smaller values at the top
    double line = 12;         ///< the height of a line of text
    double left = 0;          ///< the room left of the plot for tick labels

    double X(double t) const { return plot.left() + (t - tMin) / (tMax - tMin) * plot.width(); }
    double Y(double value) const;
    double StripY(double residual) const;
};

/// The plot's frame for a widget of `width` × `height` with text lines of `line` pixels and
/// tick labels of `labelWidth`.
EventPlotFrame LayOutEventPlot(double width, double height, double line, double labelWidth);

/// How wide the strip is, from the residuals on show: most of them whole, a few wild points
/// leaving by its edges.
double ResidualSpan(std::vector<double> sizes);

/// The grid, ticks, frames and axis titles of `frame`.
void DrawEventPlotAxes(QPainter& painter, const EventPlotFrame& frame);

/// Which colour is which file, and the model's line, in the plot's top right corner.
void DrawEventPlotLegend(QPainter& painter, const EventPlotFrame& frame,
                         const std::vector<QString>& files);
