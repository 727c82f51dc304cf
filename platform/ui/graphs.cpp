// Graphs and strip charts: resource entries and the plot calls, mapped onto the
// graph library's widgets.
#include "platform/ui/resource.h"

#include "platform/graph/graph_widget.h"
#include "platform/graph/strip_chart_widget.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace ui_impl {

// Reads the graph's keys, each with its default when absent, and builds a GraphWidget from them.
// Only "cursors" is range-checked here; a count outside 0 to 2 fails the load with UIE_BAD_FILE.
// The control's value type is set to Double.
QWidget* MakeGraph(Control& c, const nlohmann::json& j, const std::string& where, QWidget* parent)
{
    int cursors = JsonInt(j, "cursors", where, 0);
    if (cursors < 0 || cursors > 2)
        throw LoadError(UIE_BAD_FILE, where + ": \"cursors\" must be 0, 1 or 2");
    double xMin = JsonDouble(j, "x_min", where, 0.0);
    double xMax = JsonDouble(j, "x_max", where, 100.0);
    double yMin = JsonDouble(j, "y_min", where, 0.0);
    double yMax = JsonDouble(j, "y_max", where, 100.0);
    bool xAuto = JsonBool(j, "x_autoscale", where, false);
    bool yAuto = JsonBool(j, "y_autoscale", where, false);
    std::string xLabel = JsonString(j, "x_label", where, "");
    std::string yLabel = JsonString(j, "y_label", where, "");
    // The default -1 is below zero, so the plot area keeps the widget's own colour unless the
    // entry names one.
    int background = JsonColor(j, "background", where, -1);
    bool cursorsMovable = JsonBool(j, "cursors_movable", where, true);

    auto* g = new GraphWidget(parent);
    g->setCursorCount(cursors);
    g->setCursorsMovable(cursorsMovable);
    // The autoscale flag is passed inverted as the manual-scaling flag. For example,
    // "x_autoscale": true gives false, while x_min and x_max are still passed along.
    g->setAxisScaling(GraphWidget::X_AXIS, !xAuto, xMin, xMax);
    g->setAxisScaling(GraphWidget::LEFT_Y_AXIS, !yAuto, yMin, yMax);
    g->setAxisLabel(GraphWidget::X_AXIS, QString::fromStdString(xLabel));
    g->setAxisLabel(GraphWidget::LEFT_Y_AXIS, QString::fromStdString(yLabel));
    if (background >= 0)
        g->setPlotAreaColor(static_cast<uint32_t>(background));
    c.type = ValueType::Double;
    return g;
}

// Builds a strip chart from the optional "traces" list plus the point, length and y-axis keys. A
// missing list yields one default StripTrace. A list that is present must be a non-empty array of
// objects, each using only "color" and "line". Any other shape fails the load with UIE_BAD_FILE.
QWidget* MakeStripChart(Control& c, const nlohmann::json& j, const std::string& where,
                        QWidget* parent)
{
    std::vector<StripTrace> traces;
    auto it = j.find("traces");
    if (it != j.end()) {
        // An empty array is rejected rather than treated like a missing key, so the chart always
        // gets at least one trace.
        if (!it->is_array() || it->empty())
            throw LoadError(UIE_BAD_FILE, where + ": \"traces\" must be a list of traces");
        for (const nlohmann::json& t : *it) {
            if (!t.is_object())
                throw LoadError(UIE_BAD_FILE, where + ": a trace must be an object");
            // Each key is checked before any value is read, so a misspelled key fails the load
            // instead of being silently ignored.
            for (auto k = t.begin(); k != t.end(); ++k)
                if (k.key() != "color" && k.key() != "line")
                    throw LoadError(UIE_BAD_FILE,
                                    where + ": trace: unknown key \"" + k.key() + "\"");
            StripTrace trace;
            // A trace without "color" draws in 0x000000.
            trace.rgb = static_cast<uint32_t>(JsonColor(t, "color", where, 0x000000));
            std::string line = JsonString(t, "line", where, "solid");
            if (line == "solid")
                trace.lineStyle = GraphWidget::SOLID;
            else if (line == "dash")
                trace.lineStyle = GraphWidget::DASH;
            else if (line == "dot")
                trace.lineStyle = GraphWidget::DOT;
            else
                throw LoadError(UIE_BAD_FILE,
                                where + ": \"line\" must be \"solid\", \"dash\" or \"dot\"");
            traces.push_back(trace);
        }
    } else {
        traces.push_back(StripTrace{});
    }
    int points = JsonInt(j, "points_per_screen", where, 100);
    // Defaults to 100 points. Fewer than 2 points is refused.
    if (points < 2)
        throw LoadError(UIE_BAD_FILE, where + ": \"points_per_screen\" must be at least 2");
    int length = JsonInt(j, "trace_length", where, 0);
    if (length < 0)
        throw LoadError(UIE_BAD_FILE, where + ": \"trace_length\" must not be negative");
    double yMin = JsonDouble(j, "y_min", where, 0.0);
    double yMax = JsonDouble(j, "y_max", where, 100.0);
    bool yAuto = JsonBool(j, "y_autoscale", where, false);
    std::string yLabel = JsonString(j, "y_label", where, "");

    auto* s = new StripChartWidget(parent);
    s->setTraces(traces);
    s->setPointsPerScreen(points);
    s->setTraceLength(length);
    s->setYScaling(!yAuto, yMin, yMax);
    s->setAxisLabel(1, QString::fromStdString(yLabel));
    c.type = ValueType::Double;
    return s;
}

} // namespace ui_impl

using namespace ui_impl;

namespace {

// Resolves a control that must be of the given kind and casts its widget to W. When LookupKind
// fails, its error is returned and *out is left unset.
template <typename W>
int Find(int panel, int control, Kind kind, W** out)
{
    Control* c;
    if (int e = LookupKind(panel, control, kind, &c))
        return e;
    *out = static_cast<W*>(c->widget.data());
    return 0;
}

// Reads n values of the given type, taking every step-th from start.
bool ToDoubles(const void* data, int n, int type, int start, int step, std::vector<double>* out)
{
    // The caller's array must hold at least start + (n-1)*step + 1 elements of the type. For
    // example, n=3, start=2, step=2 reads indices 2, 4 and 6.
    if (!data || n < 0 || start < 0 || step < 1)
        return false;
    out->resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The index is computed in size_t so that i*step cannot overflow int for long strided
        // reads.
        size_t k = static_cast<size_t>(start) + static_cast<size_t>(i) * static_cast<size_t>(step);
        switch (type) {
        case VAL_DOUBLE:
            (*out)[i] = static_cast<const double*>(data)[k];
            break;
        case VAL_INTEGER:
            (*out)[i] = static_cast<const int32_t*>(data)[k];
            break;
        case VAL_UNSIGNED_SHORT_INTEGER:
            (*out)[i] = static_cast<const uint16_t*>(data)[k];
            break;
        // An unknown type returns false with out already resized and partly filled. Callers
        // discard it on false.
        default:
            return false;
        }
    }
    return true;
}

// Inclusive range checks on each style code, and on a colour within 24-bit RGB (0 to 0xFFFFFF).
bool ValidStyle(int plotStyle, int pointStyle, int lineStyle, int color)
{
    return plotStyle >= VAL_THIN_LINE && plotStyle <= VAL_SCATTER && pointStyle >= VAL_NO_POINT &&
           pointStyle <= VAL_SOLID_SQUARE && lineStyle >= VAL_SOLID && lineStyle <= VAL_DOT &&
           color >= 0 && color <= 0xFFFFFF;
}

} // namespace

// Converts both arrays to doubles and adds them as one plot. On success it returns the graph's
// plot handle, which is always positive. A count of zero or less, a bad style or colour, an
// unknown data type, or a nonpositive handle from addPlot gives UIE_BAD_VALUE.
int PlotXY(int panel, int control, const void* xArray, const void* yArray, int numberOfPoints,
           int xDataType, int yDataType, int plotStyle, int pointStyle, int lineStyle,
           int pointFrequency, int color)
{
    (void)pointFrequency; // markers on every point
    GraphWidget* g;
    if (int e = Find(panel, control, Kind::Graph, &g))
        return e;
    std::vector<double> x, y;
    if (numberOfPoints <= 0 || !ValidStyle(plotStyle, pointStyle, lineStyle, color) ||
        !ToDoubles(xArray, numberOfPoints, xDataType, 0, 1, &x) ||
        !ToDoubles(yArray, numberOfPoints, yDataType, 0, 1, &y))
        return UIE_BAD_VALUE;
    int handle = g->addPlot(x, y, static_cast<uint32_t>(color), plotStyle, pointStyle, lineStyle);
    return handle > 0 ? handle : UIE_BAD_VALUE;
}

int PlotY(int panel, int control, const void* yArray, int numberOfPoints, int yDataType,
          int plotStyle, int pointStyle, int lineStyle, int pointFrequency, int color)
{
    (void)pointFrequency;
    GraphWidget* g;
    if (int e = Find(panel, control, Kind::Graph, &g))
        return e;
    std::vector<double> y;
    if (numberOfPoints <= 0 || !ValidStyle(plotStyle, pointStyle, lineStyle, color) ||
        !ToDoubles(yArray, numberOfPoints, yDataType, 0, 1, &y))
        return UIE_BAD_VALUE;
    // The x values are the sample indices. For example, 4 points plot at x = 0, 1, 2, 3.
    std::vector<double> x(y.size());
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<double>(i);
    int handle = g->addPlot(x, y, static_cast<uint32_t>(color), plotStyle, pointStyle, lineStyle);
    return handle > 0 ? handle : UIE_BAD_VALUE;
}

// A handle of -1 removes every plot: on a graph it deletes them all, and on a strip chart it
// clears the traces. A strip chart given any other handle fails the Graph-kind lookup below.
int DeleteGraphPlot(int panel, int control, int plotHandle, int refresh)
{
    (void)refresh; // the widgets repaint once, on the next paint
    Control* c = FindControl(panel, control);
    // This is tested before Find, because Find accepts only Graph controls.
    if (c && c->kind == Kind::StripChart && plotHandle == -1) {
        static_cast<StripChartWidget*>(c->widget.data())->clear();
        return 0;
    }
    GraphWidget* g;
    if (int e = Find(panel, control, Kind::Graph, &g))
        return e;
    if (plotHandle == -1) {
        g->deleteAllPlots();
        return 0;
    }
    // A handle the graph does not hold gives UIE_NOT_FOUND.
    return g->deletePlot(plotHandle) ? 0 : UIE_NOT_FOUND;
}

// Sets manual or automatic scaling on one axis. Manual mode needs finite bounds. Autoscale accepts
// any min and max and passes them on unchanged.
int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max)
{
    if (mode != VAL_MANUAL && mode != VAL_AUTOSCALE)
        return UIE_BAD_VALUE;
    if (mode == VAL_MANUAL && (!std::isfinite(min) || !std::isfinite(max)))
        return UIE_BAD_VALUE;
    Control* c = FindControl(panel, control);
    if (c && c->kind == Kind::StripChart) {
        // A strip chart accepts only the left y axis.
        if (axis != VAL_LEFT_YAXIS)
            return UIE_BAD_VALUE;
        static_cast<StripChartWidget*>(c->widget.data())->setYScaling(mode == VAL_MANUAL, min, max);
        return 0;
    }
    GraphWidget* g;
    if (int e = Find(panel, control, Kind::Graph, &g))
        return e;
    // A graph accepts the x axis or the left y axis. Any other axis code is UIE_BAD_VALUE.
    if (axis != VAL_XAXIS && axis != VAL_LEFT_YAXIS)
        return UIE_BAD_VALUE;
    g->setAxisScaling(axis == VAL_XAXIS ? GraphWidget::X_AXIS : GraphWidget::LEFT_Y_AXIS,
                      mode == VAL_MANUAL, min, max);
    return 0;
}

// Cursors are numbered from 1 up to the graph's cursor count, which the resource limits to 0, 1 or
// 2. A graph with no cursors answers UIE_NOT_FOUND for every number.
int GetGraphCursor(int panel, int control, int cursor, double* x, double* y)
{
    GraphWidget* g;
    if (int e = Find(panel, control, Kind::Graph, &g))
        return e;
    if (!x || !y)
        return UIE_BAD_VALUE;
    if (cursor < 1 || cursor > g->cursorCount())
        return UIE_NOT_FOUND;
    graph_math::DataPoint p = g->cursor(cursor);
    *x = p.x;
    *y = p.y;
    return 0;
}

int SetGraphCursor(int panel, int control, int cursor, double x, double y)
{
    GraphWidget* g;
    if (int e = Find(panel, control, Kind::Graph, &g))
        return e;
    // The widget's setCursor decides which cursor numbers are valid. A false result is reported as
    // UIE_NOT_FOUND.
    return g->setCursor(cursor, x, y) ? 0 : UIE_NOT_FOUND;
}

// Appends values to the chart, taking every (skipCount+1)-th value from startingIndex. For
// example, skipCount 1, startingIndex 0 and 3 points take indices 0, 2 and 4.
int PlotStripChart(int panel, int control, const void* values, int numberOfPoints, int startingIndex,
                   int skipCount, int dataType)
{
    StripChartWidget* s;
    if (int e = Find(panel, control, Kind::StripChart, &s))
        return e;
    if (skipCount < 0)
        return UIE_BAD_VALUE;
    // Doubles side by side (the live loop's histories) go in as they stand.
    if (dataType == VAL_DOUBLE && skipCount == 0 && values && numberOfPoints >= 0 && startingIndex >= 0) {
        s->appendValues(static_cast<const double*>(values) + startingIndex, numberOfPoints);
        return 0;
    }
    std::vector<double> v;
    if (!ToDoubles(values, numberOfPoints, dataType, startingIndex, skipCount + 1, &v))
        return UIE_BAD_VALUE;
    s->appendValues(v.data(), static_cast<int>(v.size()));
    return 0;
}
