// Shared painting of the graph and strip-chart frames: layout of the plot area,
// background, grid, axes, ticks and labels. Internal to the graph library.
#pragma once

#include "platform/graph/graph_math.h"

#include <QColor>
#include <QFont>
#include <QPen>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>

class QPainter;

namespace graph_paint {

QColor rgbColor(uint32_t rgb);
uint32_t colorRgb(const QColor& c);

struct Style {
    QColor background{0xF0, 0xF0, 0xF0};
    QColor plotArea{0xFF, 0xFF, 0xFF};
    QColor grid{0xD0, 0xD0, 0xD0};
    QColor text{0x30, 0x30, 0x30};
    bool gridVisible = true;
    QString xLabel;
    QString yLabel;
    bool operator==(const Style&) const = default;
};

struct Frame {
    graph_math::PixelRect area; // through the centres of the frame lines
    graph_math::Range x;
    graph_math::Range y;
    graph_math::Ticks xTicks;
    graph_math::Ticks yTicks;
};

// Range of an axis given the number of tick intervals that fit.
using RangeFor = std::function<graph_math::Range(int maxTicks)>;

// Places the plot area inside a widget of the given size, leaving room for the
// tick labels and axis labels, and fixes the ranges and ticks.
Frame layoutFrame(QSizeF size, const QFont& font, const Style& style, const RangeFor& xRange,
                  const RangeFor& yRange);

// The pixels inside the frame, the frame lines included: the plot area's fill
// and the clip of the plots.
QRectF frameRect(const Frame& f);

// Background, plot area and grid.
void paintBackground(QPainter& p, QSizeF size, const Frame& f, const Style& style);
// Frame, ticks, tick labels and axis labels. Painted before the plots, so that
// a trace at the end of a range shows over the frame line.
void paintAxes(QPainter& p, const QFont& font, const Frame& f, const Style& style);

// A pen of the given line style (SOLID, DASH, DOT); dashes keep their pixel
// lengths whatever the width.
QPen linePen(const QColor& color, int lineStyle, double width = 1.0);

// Keeps pixel coordinates of far-off data within what the rasteriser handles.
double clampPixel(double v);

} // namespace graph_paint
