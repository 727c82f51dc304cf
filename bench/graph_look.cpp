// Renders the graph and strip-chart widgets to PNG files for a look at axes,
// grid, cursors, dashes and the zoom rectangle: graph_look <output directory>.
#include "platform/graph/graph_widget.h"
#include "platform/graph/strip_chart_widget.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

void save(const QImage& img, const QString& dir, const char* name)
{
    // The image is written into the directory from the command line. On failure an error goes to
    // stderr and the program carries on.
    const QString path = QDir(dir).filePath(name);
    if (!img.save(path, "PNG"))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

QPointF toPixel(const GraphWidget& g, double x, double y)
{
    // This maps data coordinates to widget pixels using the current plot area and the ranges of
    // axes 0 and 1.
    const graph_math::PixelRect a = g.plotArea();
    return QPointF(graph_math::dataToPixelX(x, g.axisRange(0), a),
                   graph_math::dataToPixelY(y, g.axisRange(1), a));
}

void sendMouse(GraphWidget& g, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons)
{
    // The button that changed is always Qt::LeftButton, `buttons` gives the held state, and every
    // event carries the Control modifier. sendEvent delivers the event synchronously.
    QMouseEvent e(type, pos, g.mapToGlobal(pos), Qt::LeftButton, buttons, Qt::ControlModifier);
    QApplication::sendEvent(&g, &e);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // With no argument, images go to the current directory.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    // The scope graph: a scan with two cursors, a dashed and a dotted reference,
    // and a zoom rectangle being dragged.
    GraphWidget scope;
    scope.resize(480, 300);
    // The fixed ranges hold the whole scan: y reaches at most 2048 + 1500 + 300 = 3848, which is
    // under 4100.
    scope.setAxisScaling(GraphWidget::X_AXIS, true, 0.0, 128.0);
    scope.setAxisScaling(GraphWidget::LEFT_Y_AXIS, true, 0.0, 4100.0);
    scope.setAxisLabel(GraphWidget::X_AXIS, "Samples");
    scope.setAxisLabel(GraphWidget::LEFT_Y_AXIS, "Digits");
    std::vector<double> x(128), y(128);
    for (int i = 0; i < 128; ++i) {
        x[size_t(i)] = i;
        // The sine has a period of about 75 samples, and a step of 300 is added after sample 64.
        y[size_t(i)] = 2048.0 + 1500.0 * std::sin(i / 12.0) + (i > 64 ? 300.0 : 0.0);
    }
    scope.addPlot(x, y, 0x00FF00, GraphWidget::THIN_LINE, GraphWidget::NO_POINT, GraphWidget::SOLID);
    // These are horizontal references across the full x range, at 3000 dashed and 1000 dotted.
    scope.addPlot({0, 128}, {3000, 3000}, 0x0000FF, GraphWidget::THIN_LINE, 0, GraphWidget::DASH);
    scope.addPlot({0, 128}, {1000, 1000}, 0x000000, GraphWidget::THIN_LINE, 0, GraphWidget::DOT);
    scope.addPlot({10, 30, 50}, {500, 800, 600}, 0xFF0000, GraphWidget::CONNECTED_POINTS,
                  GraphWidget::SOLID_CIRCLE, GraphWidget::SOLID);
    scope.setCursorCount(2);
    scope.setCursor(1, 20.0, 2500.0);
    scope.setCursor(2, 90.0, 1200.0);
    scope.show();
    // Pending show and resize events are handled here, before toPixel reads the plot area and the
    // mouse events are sent.
    app.processEvents();
    // The drag goes from data point (60, 3600) to (110, 2200). The first image is taken while the
    // button is still held.
    sendMouse(scope, QEvent::MouseButtonPress, toPixel(scope, 60, 3600), Qt::LeftButton);
    sendMouse(scope, QEvent::MouseMove, toPixel(scope, 110, 2200), Qt::LeftButton);
    save(scope.grab().toImage(), dir, "graph_scope.png");
    // The second image is taken after the release ends the drag.
    sendMouse(scope, QEvent::MouseButtonRelease, toPixel(scope, 110, 2200), Qt::NoButton);
    save(scope.grab().toImage(), dir, "graph_scope_zoomed.png");

    // The signal graph: 65536 two-point plots (envelope drawing), autoscaled.
    GraphWidget signal;
    signal.resize(480, 260);
    double prev = 2000.0;
    for (int i = 0; i < 65536; ++i) {
        const double next = 2000.0 + 900.0 * std::sin(i / 3000.0) + 300.0 * std::sin(i * 1.7);
        const double px[2] = {double(i), double(i + 1)};
        const double py[2] = {prev, next};
        signal.addPlot(px, py, 2, 0x00FF00, GraphWidget::CONNECTED_POINTS, GraphWidget::NO_POINT,
                       GraphWidget::SOLID);
        prev = next;
    }
    // No axis scaling is set, so both axes follow the 65536 plots.
    save(signal.renderToImage(), dir, "graph_signal_dense.png");

    // A bit graph under the scope graph: low, values 0 or 4096, with cursors.
    GraphWidget bits;
    bits.resize(480, 90);
    std::vector<double> b(128);
    for (int i = 0; i < 128; ++i)
        b[size_t(i)] = (i / 16) % 2 ? 4096.0 : 0.0;
    bits.setAxisScaling(GraphWidget::X_AXIS, true, 0.0, 128.0);
    // This reuses the scope's x values 0..127.
    bits.addPlot(x, b, 0x808080, GraphWidget::THIN_LINE, GraphWidget::NO_POINT, GraphWidget::SOLID);
    bits.setCursorCount(2);
    bits.setCursor(1, 20.0, 0.0);
    bits.setCursor(2, 90.0, 0.0);
    save(bits.renderToImage(), dir, "graph_bits.png");

    // A compensation page: measured points and fitted curves over 0..100 degrees.
    GraphWidget curves;
    curves.resize(480, 300);
    curves.setAxisScaling(GraphWidget::X_AXIS, true, 0.0, 100.0);
    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int ch = 0; ch < 3; ++ch) {
        std::vector<double> t, v, ct, cv;
        for (int i = 0; i < 60; ++i) {
            // There are 60 temperatures from 10 to 86.7 in steps of 1.3. The (i % 7) * 4 term adds
            // a ripple of 0..24.
            const double temp = 10.0 + i * 1.3;
            t.push_back(temp);
            v.push_back(1000.0 + ch * 150.0 + 2.0 * temp - 0.01 * temp * temp + (i % 7) * 4.0);
        }
        for (int i = 0; i < 100; ++i) {
            ct.push_back(i);
            // 1012 is 1000 plus 12, which is the average of the ripple over one full cycle of
            // seven.
            cv.push_back(1012.0 + ch * 150.0 + 2.0 * i - 0.01 * i * i);
        }
        curves.addPlot(t, v, colours[ch], GraphWidget::SCATTER, GraphWidget::SOLID_CIRCLE, 0);
        curves.addPlot(ct, cv, ch == 0 ? 0x000000 : 0xFF6600, GraphWidget::THIN_LINE, 0, 0);
    }
    save(curves.renderToImage(), dir, "graph_curves.png");

    // A widget with no plots, rendered at its defaults.
    GraphWidget empty;
    empty.resize(300, 200);
    save(empty.renderToImage(), dir, "graph_empty.png");

    // The six-trace strip chart: REF blue dashed, RAW green, thresholds red,
    // hysteresis black dashed.
    StripChartWidget chart;
    chart.resize(480, 260);
    chart.setTraces({{0x0000FF, GraphWidget::DASH},
                     {0x00FF00, GraphWidget::SOLID},
                     {0xFF0000, GraphWidget::SOLID},
                     {0xFF0000, GraphWidget::SOLID},
                     {0x000000, GraphWidget::DASH},
                     {0x000000, GraphWidget::DASH}});
    chart.setPointsPerScreen(101);
    std::vector<double> history;
    for (int k = 0; k < 100; ++k) {
        const double ref = 2000.0;
        const double raw = 2000.0 + 700.0 * std::sin(k / 8.0);
        // Each frame supplies six values in trace order: REF, RAW, the two thresholds at ±400 and
        // the two hysteresis lines at ±200.
        for (double v : {ref, raw, ref + 400.0, ref - 400.0, ref + 200.0, ref - 200.0})
            history.push_back(v);
    }
    chart.appendValues(history.data(), int(history.size()));
    save(chart.renderToImage(), dir, "strip_chart.png");
    // A second image is taken with the y range fixed at 0..4096.
    chart.setYScaling(true, 0.0, 4096.0);
    save(chart.renderToImage(), dir, "strip_chart_manual.png");
    return 0;
}
