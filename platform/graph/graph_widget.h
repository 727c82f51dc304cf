// An x/y graph: plots kept as data, two optional cursors, Ctrl+drag zoom.
#pragma once

#include "platform/graph/graph_math.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Plots with equal colour and style share one vertex batch; a plot is a run of
// vertices in its batch, so a two-point plot costs two vertices and a record,
// never an object of its own. Handles stay valid until their plot is deleted.
class GraphWidget : public QWidget {
    Q_OBJECT

public:
    // Style codes of the plot calls.
    static constexpr int THIN_LINE = 0;        // lines between points
    static constexpr int CONNECTED_POINTS = 1; // lines and point markers
    static constexpr int SCATTER = 2;          // point markers only
    static constexpr int NO_POINT = 0;
    static constexpr int SOLID_CIRCLE = 1;
    static constexpr int SOLID_SQUARE = 2;
    static constexpr int SOLID = 0;
    static constexpr int DASH = 1;
    static constexpr int DOT = 2;
    static constexpr int X_AXIS = 0;
    static constexpr int LEFT_Y_AXIS = 1;

    explicit GraphWidget(QWidget* parent = nullptr);
    ~GraphWidget() override;

    // ---- Plots ----
    // Answers a handle > 0, or -1 when the arrays differ in length or are empty.
    // Points with a non-finite coordinate are kept but not drawn.
    int addPlot(const std::vector<double>& x, const std::vector<double>& y, uint32_t rgb,
                int plotStyle, int pointStyle, int lineStyle);
    int addPlot(const double* x, const double* y, std::size_t count, uint32_t rgb, int plotStyle,
                int pointStyle, int lineStyle);
    // Answers true when the handle named a plot of this graph.
    bool deletePlot(int handle);
    void deleteAllPlots();
    std::size_t plotCount() const;
    bool hasPlot(int handle) const;
    // The data of a plot (for tests and cursor snapping); false for an unknown handle.
    bool plotData(int handle, std::vector<double>* x, std::vector<double>* y,
                  uint32_t* rgb = nullptr) const;
    // The handles of the plots there are, oldest first.
    std::vector<int> plotHandles() const;

    // ---- Axes ----
    // axis X_AXIS or LEFT_Y_AXIS; manual uses min..max (ordered, widened when
    // equal), autoscale follows the data of the plots.
    void setAxisScaling(int axis, bool manual, double min, double max);
    bool axisManual(int axis) const;
    // The range in force (autoscaled from the data when not manual).
    graph_math::Range axisRange(int axis) const;
    void setAxisLabel(int axis, const QString& text);
    QString axisLabel(int axis) const;

    // ---- Look ----
    void setBackgroundColor(uint32_t rgb);   // around the plot area
    void setPlotAreaColor(uint32_t rgb);
    void setGridColor(uint32_t rgb);
    void setGridVisible(bool visible);
    void setTextColor(uint32_t rgb);         // ticks, labels, frame
    void setCursorColor(uint32_t rgb);
    uint32_t backgroundColor() const;
    uint32_t plotAreaColor() const;

    // ---- Cursors (crosshairs, numbered 1 and 2) ----
    // 0..2; new cursors stand at one third and two thirds of the ranges in
    // force, and follow new axis scaling until set or dragged.
    void setCursorCount(int count);
    int cursorCount() const;
    // Answers false for an index outside 1..cursorCount(). Values are kept as
    // given; dragging keeps a cursor inside the ranges in force.
    bool setCursor(int index, double x, double y);
    // (0, 0) for an index outside 1..cursorCount().
    graph_math::DataPoint cursor(int index) const;
    // When set, a dragged cursor jumps to the nearest plotted point.
    void setCursorSnapToPoints(bool snap);
    // Unless movable (the default), the user's clicks and drags leave the cursors where
    // setCursor put them: they follow another graph's.
    void setCursorsMovable(bool movable);
    bool cursorsMovable() const;
    // Ctrl+left drag zooms unless disabled.
    void setZoomEnabled(bool enabled);

    // The plot area in widget pixels (for tests and event mapping).
    graph_math::PixelRect plotArea() const;
    // Draws the graph as it would be painted now, at the widget's size.
    QImage renderToImage();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user moved cursor index (1 or 2); not emitted for setCursor.
    void cursorMoved(int index);
    // A Ctrl+left drag ended on a rectangle; both axes are then manual.
    void zoomed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    void scheduleRepaint(bool plotsChanged);
    void placeUnsetCursors();
};
