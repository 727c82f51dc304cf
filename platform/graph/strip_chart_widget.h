// A scrolling strip chart: values are shared among the traces in turn, and each
// trace keeps its last values, at most one per position of the screen.
#pragma once

#include "platform/graph/graph_math.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct StripTrace {
    uint32_t rgb = 0x000000;
    int lineStyle = 0; // GraphWidget::SOLID, DASH or DOT
};

class StripChartWidget : public QWidget {
    Q_OBJECT

public:
    explicit StripChartWidget(QWidget* parent = nullptr);
    ~StripChartWidget() override;

    // Replaces the traces (at least one is kept) and clears the history.
    void setTraces(const std::vector<StripTrace>& traces);
    int traceCount() const;
    StripTrace trace(int index) const;

    // Positions of one screen (at least 2): the X axis runs from 0 to points - 1 and
    // the newest value stands at its end. The newest values that fit are kept.
    void setPointsPerScreen(int points);
    int pointsPerScreen() const;
    // The values each trace keeps and draws, the newest at the screen's right end:
    // at most a screen; 0 (the default) a whole screen. A chart whose plots each bring
    // a trace's whole history draws that history and nothing older.
    void setTraceLength(int values);
    int traceLength() const; // in force

    // Value i goes to the next trace in turn, starting where the last call
    // stopped (trace i % traceCount when every call brings whole rounds).
    // Non-finite values are kept as gaps.
    void appendValues(const double* values, int count);
    // Empties every trace.
    void clear();
    // The kept values of a trace, oldest first.
    std::vector<double> traceValues(int trace) const;

    void setYScaling(bool manual, double min, double max);
    bool yManual() const;
    graph_math::Range yRange() const; // in force (autoscaled when not manual)

    void setAxisLabel(int axis, const QString& text); // 0 x, 1 y
    void setBackgroundColor(uint32_t rgb);
    void setPlotAreaColor(uint32_t rgb);
    void setGridColor(uint32_t rgb);
    void setGridVisible(bool visible);
    void setTextColor(uint32_t rgb);

    graph_math::PixelRect plotArea() const;
    QImage renderToImage();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    void scheduleRepaint();
};
