// LoadPanel: reads a resource file and builds one panel, its controls and its
// tab pages. Every problem becomes a LoadError; nothing half-built stays behind.
#include "platform/ui/resource.h"

#include "platform/ui/widgets.h"
#include "platform/utility/read_file.h"
#include "platform/utility/utility.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

using nlohmann::json;

namespace ui_impl {

// ---- Typed reads --------------------------------------------------------------

namespace {

// Every malformed-input error leaves the loader through this throw. The message is prefixed with
// the location, such as "control 5 of panel 2". Being [[noreturn]] lets the typed readers below
// end on a call to it without a return.
[[noreturn]] void Malformed(const std::string& where, const std::string& what)
{
    throw LoadError(UIE_BAD_FILE, where + ": " + what);
}

// Returns a pointer into the object, or null when the key is absent. Each typed reader can then
// tell "absent, use the fallback" apart from "present but of the wrong type, refuse".
const json* Member(const json& j, const char* key)
{
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

} // namespace

int JsonInt(const json& j, const char* key, const std::string& where, int fallback)
{
    const json* v = Member(j, key);
    if (!v)
        return fallback;
    if (!v->is_number_integer())
        Malformed(where, std::string("\"") + key + "\" must be an integer");
    auto n = v->get<long long>();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        Malformed(where, std::string("\"") + key + "\" is out of range");
    return static_cast<int>(n);
}

// Accepts integers as well as floating numbers, since is_number covers both. Only a missing key
// gives the fallback.
double JsonDouble(const json& j, const char* key, const std::string& where, double fallback)
{
    const json* v = Member(j, key);
    if (!v)
        return fallback;
    if (!v->is_number())
        Malformed(where, std::string("\"") + key + "\" must be a number");
    return v->get<double>();
}

// Accepts JSON true/false and also the integers 0 and 1. Any other value, such as 2 or "yes",
// throws.
bool JsonBool(const json& j, const char* key, const std::string& where, bool fallback)
{
    const json* v = Member(j, key);
    if (!v)
        return fallback;
    if (v->is_boolean())
        return v->get<bool>();
    if (v->is_number_integer() && (v->get<long long>() == 0 || v->get<long long>() == 1))
        return v->get<long long>() == 1;
    Malformed(where, std::string("\"") + key + "\" must be true or false");
}

// Only a JSON string is accepted. A number is refused, not converted to text.
std::string JsonString(const json& j, const char* key, const std::string& where,
                       const std::string& fallback)
{
    const json* v = Member(j, key);
    if (!v)
        return fallback;
    if (!v->is_string())
        Malformed(where, std::string("\"") + key + "\" must be a text");
    return v->get<std::string>();
}

// Parses exactly "#RRGGBB" into 0xRRGGBB, with hex digits in either case. For example "#FF8000"
// gives 255*65536 + 128*256 + 0 = 16744448. A non-string value becomes an empty string and so
// fails the length check. An absent key returns the fallback unchanged.
int JsonColor(const json& j, const char* key, const std::string& where, int fallback)
{
    const json* v = Member(j, key);
    if (!v)
        return fallback;
    std::string s = v->is_string() ? v->get<std::string>() : std::string();
    bool ok = s.size() == 7 && s[0] == '#';
    int rgb = 0;
    for (size_t i = 1; ok && i < s.size(); ++i) {
        char ch = s[i];
        int d = (ch >= '0' && ch <= '9')   ? ch - '0'
                : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10
                : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10
                                           : -1;
        // The loop stops at the first bad digit because ok is part of the loop condition. rgb is
        // only returned when every digit was good.
        ok = d >= 0;
        rgb = rgb * 16 + d;
    }
    if (!ok)
        Malformed(where, std::string("\"") + key + "\" must be a colour \"#RRGGBB\"");
    return rgb;
}

// ---- Building -----------------------------------------------------------------

namespace {

// One row per control kind accepted in a resource file. The name is matched against "kind", and
// keys lists what that kind may carry on top of kCommonKeys.
struct KindInfo {
    const char* name;
    Kind kind;
    std::set<std::string> keys; // beyond the common ones
};

// Built once on first use and shared by every load. CheckKeys rejects any key not listed here or
// in kCommonKeys, so a new key for a kind must be added to its row before files may use it.
const std::vector<KindInfo>& Kinds()
{
    static const std::vector<KindInfo> kinds = {
        {"command_button", Kind::CommandButton, {"shortcut", "color"}},
        {"toggle_button", Kind::ToggleButton, {"default"}},
        {"numeric",
         Kind::Numeric,
         {"type", "min", "max", "increment", "precision", "default", "unit"}},
        {"string", Kind::String, {"default", "max_length"}},
        {"text_box", Kind::TextBox, {"default", "max_length"}},
        {"text_message", Kind::TextMessage, {"text", "font_size", "bold", "color"}},
        {"ring", Kind::Ring, {"items", "default"}},
        {"slide", Kind::Slide, {"min", "max", "increment", "default", "type"}},
        {"led", Kind::Led, {"on_color", "off_color", "default"}},
        {"picture", Kind::Picture, {"file"}},
        {"decoration", Kind::Decoration, {"frame_color", "fill_color"}},
        {"graph",
         Kind::Graph,
         {"cursors", "cursors_movable", "x_min", "x_max", "y_min", "y_max", "x_autoscale", "y_autoscale",
          "x_label", "y_label", "background"}},
        {"strip_chart",
         Kind::StripChart,
         {"traces", "points_per_screen", "trace_length", "y_min", "y_max", "y_autoscale", "y_label"}},
        {"tab", Kind::Tab, {"pages"}},
    };
    return kinds;
}

// Keys every control may carry, whatever its kind. BuildControl reads each of them with a fallback
// or as required.
const std::set<std::string> kCommonKeys = {"kind",  "id",      "constant", "left",   "top",
                                           "width", "height",  "callback", "label",  "visible",
                                           "dimmed", "mode"};

// Keys starting with "_" are comments.
void CheckKeys(const json& j, const std::set<std::string>& a, const std::set<std::string>& b,
               const std::string& where)
{
    // A key is allowed if either set contains it, so a caller with one list of allowed keys passes
    // an empty second set. Unknown keys throw, so a misspelt key is reported instead of silently
    // ignored.
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        if (!k.empty() && k[0] == '_')
            continue;
        if (!a.count(k) && !b.count(k))
            Malformed(where, "unknown key \"" + k + "\"");
    }
}

// Makes a key mandatory. The presence test comes first because JsonInt alone would return the
// fallback 0 for a missing key; that fallback is never used here.
int RequireInt(const json& j, const char* key, const std::string& where)
{
    if (!j.contains(key))
        Malformed(where, std::string("\"") + key + "\" is missing");
    return JsonInt(j, key, where, 0);
}

// Converts UTF-8 text from the JSON document into a QString.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Tab controls on tab pages, counted from the panel: the programs use one level. A
// limit keeps a crafted file from exhausting the stack or the processor while loading.
constexpr int kMaxTabNesting = 4;

// Builds one panel, its controls and any tab pages from parsed JSON. It only creates objects and
// never registers them, so LoadPanel can either adopt everything in made or drop it all. The
// callback table is held by reference and must outlive the builder.
class Builder {
public:
    // Callback names in the file are looked up in this table. Nothing is copied.
    explicit Builder(const CallbackTable& table) : table_(table) {}

    // Panels made so far, in the order made; the caller registers or drops them.
    std::vector<std::unique_ptr<Panel>> made;

    // The location text is computed before the panel's own checks run, so the id is read with the
    // generic "panel" location and a fallback of 0. For example, a panel with constant "MAIN" is
    // reported as "panel MAIN", and one without a constant and with id 3 as "panel 3".
    Panel* BuildPanel(const json& pj, Panel* parent)
    {
        std::string constant = JsonString(pj, "constant", "panel", "");
        std::string where = "panel " + (constant.empty() ? std::to_string(JsonInt(pj, "id", "panel", 0))
                                                         : constant);
        CheckKeys(pj,
                  {"constant", "id", "title", "callback", "left", "top", "width", "height",
                   "min_width", "min_height", "controls"},
                  {}, where);
        auto p = std::make_unique<Panel>();
        // Takes a fresh handle from the run-time counter. The counter has already advanced even if
        // the build later fails.
        p->handle = RT().nextHandle++;
        p->resourceId = RequireInt(pj, "id", where);
        p->constant = Q(constant);
        p->title = Q(JsonString(pj, "title", where, ""));
        p->parent = parent;
        int w = RequireInt(pj, "width", where);
        int h = RequireInt(pj, "height", where);
        // Width and height are required and must be positive: the panel's design size is built
        // from them.
        if (w <= 0 || h <= 0)
            Malformed(where, "width and height must be positive");
        p->designSize = QSizeF(w, h);
        int left = JsonInt(pj, "left", where, 0);
        int top = JsonInt(pj, "top", where, 0);
        p->geometry = QRectF(left, top, w, h);
        // Binding happens before any widget exists, so an unknown callback name throws before
        // anything on screen is created.
        BindPanelCallback(*p, pj, where);

        // A child panel's surface is created inside the parent panel's widget. A top-level panel
        // has no widget parent and becomes its own window.
        QWidget* parentWidget = parent ? parent->widget.data() : nullptr;
        p->widget = new PanelSurface(p->handle, parentWidget);
        if (!parent) {
            p->widget->setWindowTitle(p->title);
            // Below its minimum a window's labels and values would overlap or cut.
            int minW = JsonInt(pj, "min_width", where, 0);
            int minH = JsonInt(pj, "min_height", where, 0);
            // The minimum may be 0 but may not exceed the design size. For example, width 400 with
            // min_width 500 is refused.
            if (minW < 0 || minH < 0 || minW > w || minH > h)
                Malformed(where, "\"min_width\" and \"min_height\" must be 0 to the panel's size");
            p->widget->setMinimumSize(minW, minH);
            p->widget->resize(w, h);
            p->widget->move(left, top);
        }
        // The panel starts hidden. It is pushed into made before its controls are built, so
        // made.front() is always the top panel and LoadPanel can delete its surface if a later
        // control fails.
        p->widget->hide();
        Panel* raw = p.get();
        made.push_back(std::move(p));
        BuildControls(*raw, pj, where);
        return raw;
    }

private:
    // An empty or absent name means no callback. A name missing from the table is a distinct error
    // code, UIE_UNKNOWN_CALLBACK, so a file naming a callback the program lacks is told apart from
    // a malformed file.
    void BindPanelCallback(Panel& p, const json& j, const std::string& where)
    {
        std::string name = JsonString(j, "callback", where, "");
        if (name.empty())
            return;
        for (auto& [n, f] : table_.panels)
            if (n == name) {
                p.callback = f;
                return;
            }
        throw LoadError(UIE_UNKNOWN_CALLBACK, where + ": callback \"" + name +
                                                  "\" is not in the program's callback table");
    }

    // Same lookup as for panels, but against the control callback table. The first entry with a
    // matching name wins.
    void BindControlCallback(Control& c, const json& j, const std::string& where)
    {
        std::string name = JsonString(j, "callback", where, "");
        if (name.empty())
            return;
        for (auto& [n, f] : table_.controls)
            if (n == name) {
                c.callback = f;
                return;
            }
        throw LoadError(UIE_UNKNOWN_CALLBACK, where + ": callback \"" + name +
                                                  "\" is not in the program's callback table");
    }

    // A panel without "controls" is valid and stays empty. A present "controls" must be a list of
    // objects. Used both for panels and for tab pages.
    void BuildControls(Panel& p, const json& pj, const std::string& where)
    {
        auto it = pj.find("controls");
        if (it == pj.end())
            return;
        if (!it->is_array())
            Malformed(where, "\"controls\" must be a list");
        for (const json& cj : *it) {
            if (!cj.is_object())
                Malformed(where, "a control must be an object");
            BuildControl(p, cj, where);
        }
        // Decorations frame other controls: keep them underneath.
        for (auto& [id, c] : p.controls)
            if (c->kind == Kind::Decoration && c->widget)
                c->widget->lower();
    }

    // The id is first read with a fallback of 0 only to name the location in errors. It is then
    // required and checked properly once the kind and keys are known to be valid.
    void BuildControl(Panel& p, const json& cj, const std::string& panelWhere)
    {
        std::string kindName = JsonString(cj, "kind", panelWhere, "");
        int id = JsonInt(cj, "id", panelWhere, 0);
        std::string where = "control " + std::to_string(id) + " of " + panelWhere;
        const KindInfo* info = nullptr;
        for (const KindInfo& k : Kinds())
            if (kindName == k.name)
                info = &k;
        // An absent kind and an unknown kind give different messages. Both throw before any widget
        // for this control is created.
        if (!info)
            Malformed(where, kindName.empty() ? "\"kind\" is missing"
                                              : "unknown kind \"" + kindName + "\"");
        CheckKeys(cj, kCommonKeys, info->keys, where);
        id = RequireInt(cj, "id", where);
        if (id <= 0)
            Malformed(where, "\"id\" must be positive");
        // Ids are unique within one panel or page only. Separate tab pages are separate panels and
        // may reuse an id.
        if (p.controls.count(id))
            Malformed(where, "the id is used twice");

        auto c = std::make_unique<Control>();
        c->id = id;
        c->kind = info->kind;
        c->panel = &p;
        c->constant = Q(JsonString(cj, "constant", where, ""));
        int left = RequireInt(cj, "left", where);
        int top = RequireInt(cj, "top", where);
        int width = RequireInt(cj, "width", where);
        int height = RequireInt(cj, "height", where);
        if (width < 0 || height < 0)
            Malformed(where, "width and height must not be negative");
        c->design = QRectF(left, top, width, height);
        c->labelText = Q(JsonString(cj, "label", where, ""));
        c->visible = JsonBool(cj, "visible", where, true);
        c->dimmed = JsonBool(cj, "dimmed", where, false);
        // Passive kinds default to indicator mode and all others to hot. An explicit "mode"
        // overrides this either way.
        bool passive = c->kind == Kind::Led || c->kind == Kind::TextMessage ||
                       c->kind == Kind::Picture || c->kind == Kind::Decoration;
        std::string mode = JsonString(cj, "mode", where, passive ? "indicator" : "hot");
        if (mode == "hot")
            c->mode = VAL_HOT;
        else if (mode == "validate")
            c->mode = VAL_VALIDATE;
        else if (mode == "indicator")
            c->mode = VAL_INDICATOR;
        else
            Malformed(where, "\"mode\" must be \"hot\", \"validate\" or \"indicator\"");
        c->fontName = RT().defaultFamily;
        // Binding happens before the widget is made, so an unknown callback throws before this
        // control gets a widget.
        BindControlCallback(*c, cj, where);

        QWidget* surface = p.widget;
        QWidget* body = nullptr;
        // Set for kinds that draw their own label text. Otherwise a separate QLabel is created
        // after the switch when the label is not empty.
        bool labelInside = false;
        switch (c->kind) {
        case Kind::CommandButton: {
            auto* b = new QPushButton(c->labelText, surface);
            b->setFocusPolicy(Qt::TabFocus);
            c->buttonColor = JsonColor(cj, "color", where, -1);
            std::string key = JsonString(cj, "shortcut", where, "");
            if (!key.empty()) {
                static const std::pair<const char*, int> keys[] = {
                    {"F9", Qt::Key_F9}, {"F10", Qt::Key_F10}, {"F11", Qt::Key_F11},
                    {"F12", Qt::Key_F12}};
                // Only these four names are accepted. A name not in the list leaves shortcutKey
                // unset, and the check after the loop refuses it.
                for (auto& [n, k] : keys)
                    if (key == n)
                        c->shortcutKey = k;
                if (!c->shortcutKey)
                    Malformed(where, "\"shortcut\" must be one of F9, F10, F11, F12");
            }
            body = b;
            labelInside = true;
            break;
        }
        case Kind::ToggleButton: {
            auto* b = new QPushButton(c->labelText, surface);
            b->setCheckable(true);
            b->setFocusPolicy(Qt::TabFocus);
            c->type = ValueType::Int;
            // A toggle's value is stored as an int, 1 or 0, from the boolean default.
            c->value = JsonBool(cj, "default", where, false) ? 1 : 0;
            body = b;
            labelInside = true;
            break;
        }
        case Kind::Numeric:
        case Kind::Slide: {
            // "unsigned" is accepted only for numeric controls. A slide with "unsigned" falls to
            // the error branch with the slide's shorter message.
            std::string type = JsonString(cj, "type", where, "int");
            if (type == "int")
                c->type = ValueType::Int;
            else if (type == "unsigned" && c->kind == Kind::Numeric)
                c->type = ValueType::Unsigned;
            else if (type == "double")
                c->type = ValueType::Double;
            else
                Malformed(where, c->kind == Kind::Numeric
                                     ? "\"type\" must be \"int\", \"unsigned\" or \"double\""
                                     : "\"type\" must be \"int\" or \"double\"");
            // lo and hi are the limits of the value type; the file's min and max are clamped into
            // them. For example, an unsigned control with "min": -5 gets min 0.
            double lo = c->type == ValueType::Int        ? std::numeric_limits<int>::min()
                        : c->type == ValueType::Unsigned ? 0.0
                                                         : -std::numeric_limits<double>::max();
            double hi = c->type == ValueType::Int        ? std::numeric_limits<int>::max()
                        : c->type == ValueType::Unsigned ? std::numeric_limits<unsigned>::max()
                                                         : std::numeric_limits<double>::max();
            // A slide always has a range, defaulting to 0 to 100. A numeric control has one only
            // if the file gives min or max; otherwise the whole type range is used, even if the
            // fallbacks above were applied.
            c->hasRange = cj.contains("min") || cj.contains("max") || c->kind == Kind::Slide;
            c->min = std::max(lo, JsonDouble(cj, "min", where, c->kind == Kind::Slide ? 0.0 : lo));
            c->max = std::min(hi, JsonDouble(cj, "max", where, c->kind == Kind::Slide ? 100.0 : hi));
            if (!c->hasRange) {
                c->min = lo;
                c->max = hi;
            }
            if (c->min > c->max)
                Malformed(where, "\"min\" is above \"max\"");
            c->increment = JsonDouble(cj, "increment", where, 1.0);
            // Written as a negated comparison so that NaN is also refused, because NaN > 0 is
            // false.
            if (!(c->increment > 0))
                Malformed(where, "\"increment\" must be positive");
            // Double defaults to 2 decimals and the integer types to 0. Only numeric controls may
            // override this, which is why "precision" appears only in the numeric kind's allowed
            // keys.
            c->precision = c->type == ValueType::Double ? 2 : 0;
            if (c->kind == Kind::Numeric) {
                c->precision = JsonInt(cj, "precision", where, c->precision);
                if (c->precision < 0 || c->precision > 15)
                    Malformed(where, "\"precision\" must be 0 to 15");
                c->unit = Q(JsonString(cj, "unit", where, ""));
            }
            // Without a "default", the starting value is min when min is above zero, else 0.
            // Either way it passes through CoerceValue before being stored.
            c->value = CoerceValue(*c, JsonDouble(cj, "default", where, c->min > 0 ? c->min : 0.0));
            if (c->kind == Kind::Numeric) {
                auto* n = new NumericBox(surface);
                n->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                body = n;
            } else {
                auto* s = new QSlider(Qt::Horizontal, surface);
                s->setStyle(ScaledControlStyle::instance());
                // The slider works in whole steps from min, rounded to the nearest step and capped
                // at one million. For example, min 0, max 100 and increment 0.5 give (100 - 0) /
                // 0.5 = 200 steps, so a range of 0 to 200.
                double steps = std::floor((c->max - c->min) / c->increment + 0.5);
                s->setRange(0, static_cast<int>(std::min(steps, 1e6)));
                body = s;
            }
            break;
        }
        case Kind::String:
        case Kind::TextBox: {
            // An absent max_length gives 0. Only negative values are refused.
            c->maxLength = JsonInt(cj, "max_length", where, 0);
            if (c->maxLength < 0)
                Malformed(where, "\"max_length\" must not be negative");
            QString text = Q(JsonString(cj, "default", where, ""));
            if (c->kind == Kind::String) {
                auto* s = new StringField(surface);
                s->setLimit(c->maxLength);
                s->setShownText(text);
                body = s;
            } else {
                auto* t = new TextBoxWidget(surface);
                t->setLimit(c->maxLength);
                t->setPlainText(text);
                t->clearEdited();
                body = t;
            }
            break;
        }
        case Kind::TextMessage: {
            auto* l = new QLabel(surface);
            l->setTextFormat(Qt::PlainText); // texts from files and the sensor are never markup
            // The "text" key defaults to the label, and labelText is then replaced by what the
            // label shows. The two stay equal for a text message.
            l->setText(Q(JsonString(cj, "text", where, c->labelText.toStdString())));
            c->labelText = l->text();
            l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            c->pointSize = JsonDouble(cj, "font_size", where, 9.0);
            if (c->pointSize <= 0 || c->pointSize > 200)
                Malformed(where, "\"font_size\" must be 1 to 200");
            c->bold = JsonBool(cj, "bold", where, false);
            c->textColor = JsonColor(cj, "color", where, -1);
            body = l;
            labelInside = true;
            break;
        }
        case Kind::Ring: {
            auto* r = new QComboBox(surface);
            r->setStyle(ScaledControlStyle::instance());
            // A ring needs at least one item. This is also what makes items.front() below valid as
            // the default.
            auto it = cj.find("items");
            if (it == cj.end() || !it->is_array() || it->empty())
                Malformed(where, "\"items\" must be a list of {\"label\", \"value\"}");
            for (const json& ij : *it) {
                if (!ij.is_object() || !ij.contains("label") || !ij.contains("value"))
                    Malformed(where, "\"items\" must be a list of {\"label\", \"value\"}");
                // An item may carry only "label" and "value"; keys starting with "_" are still
                // allowed as comments.
                CheckKeys(ij, {"label", "value"}, {}, where + ", ring item");
                RingItem item{Q(JsonString(ij, "label", where, "")),
                              JsonDouble(ij, "value", where, 0.0)};
                r->addItem(item.label);
                c->items.push_back(item);
            }
            c->type = ValueType::Double;
            // Without "default", the ring starts at the first item's value.
            c->value = JsonDouble(cj, "default", where, c->items.front().value);
            body = r;
            break;
        }
        case Kind::Led: {
            auto* l = new LedWidget(surface);
            c->onColor = JsonColor(cj, "on_color", where, 0x30D040);
            c->offColor = JsonColor(cj, "off_color", where, 0x303030);
            c->type = ValueType::Int;
            c->value = JsonBool(cj, "default", where, false) ? 1 : 0;
            body = l;
            break;
        }
        case Kind::Picture: {
            auto* pic = new PictureWidget(surface);
            std::string file = JsonString(cj, "file", where, "");
            if (!file.empty()) {
                // A missing picture leaves the control empty, as DisplayImageFile would.
                char dir[MAX_PATHNAME_LEN];
                std::string path = file;
                // A relative file name is joined to the project directory. If that directory
                // cannot be found, the relative name is used as it stands. The read's result is
                // not checked, so an unreadable file gives an empty image.
                if (file[0] != '/' && GetProjectDir(dir) == 0)
                    path = std::string(dir) + "/" + file;
                QImage image;
                ReadImageFile(path, &image);
                pic->setImage(image);
            }
            body = pic;
            break;
        }
        case Kind::Decoration: {
            auto* d = new DecorationWidget(surface);
            c->frameColor = JsonColor(cj, "frame_color", where, 0xA0A0A0);
            c->fillColor = JsonColor(cj, "fill_color", where, -1);
            body = d;
            break;
        }
        case Kind::Graph:
            body = MakeGraph(*c, cj, where, surface);
            break;
        case Kind::StripChart:
            body = MakeStripChart(*c, cj, where, surface);
            break;
        case Kind::Tab: {
            auto* t = new QTabWidget(surface);
            // Every page stays in sight: long labels are shortened, never scrolled away.
            t->setUsesScrollButtons(false);
            t->setElideMode(Qt::ElideRight);
            // The style is parented to the tab widget, so it is deleted together with it.
            auto* style = new TabStyle;
            style->setParent(t);
            t->tabBar()->setStyle(style);
            body = t;
            labelInside = true;
            break;
        }
        }
        c->widget = body;
        // Set so that clicks on a control are not passed on to the panel surface underneath.
        body->setAttribute(Qt::WA_NoMousePropagation);
        if (!labelInside && !c->labelText.isEmpty()) {
            auto* l = new QLabel(c->labelText, surface);
            l->setTextFormat(Qt::PlainText); // texts from files and the sensor are never markup
            l->setAttribute(Qt::WA_NoMousePropagation);
            // The separate label ignores the mouse, so a click on it falls through to whatever
            // lies below.
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
            c->label = l;
        }
        Control* raw = c.get();
        // The map now owns the control. raw stays valid because moving the unique_ptr does not
        // move the object.
        p.controls[id] = std::move(c);
        // Pages are built after the tab control is in the panel's map and before the four calls
        // below, so those calls see the tab with its pages attached.
        if (raw->kind == Kind::Tab)
            BuildPages(p, *raw, cj, where);
        ApplyLook(*raw);
        ShowValue(*raw);
        ApplyState(*raw);
        WireControl(*raw);
    }

    // Builds one panel per entry in "pages". Each page is parented to the panel holding the tab
    // control and points back to that control by id.
    void BuildPages(Panel& p, Control& c, const json& cj, const std::string& where)
    {
        // The check runs before the increment: with a limit of 4, tab controls nested four deep
        // load, and a fifth level throws. When a throw happens the counter is not restored, but
        // the whole builder is then abandoned.
        if (tabNesting_ == kMaxTabNesting)
            Malformed(where, "tab controls nest deeper than " + std::to_string(kMaxTabNesting) +
                                 " levels");
        ++tabNesting_;
        auto* tabs = static_cast<QTabWidget*>(c.widget.data());
        auto it = cj.find("pages");
        // A tab control needs at least one page. This is also why selecting index 0 below is
        // valid.
        if (it == cj.end() || !it->is_array() || it->empty())
            Malformed(where, "\"pages\" must be a list of pages");
        int index = 0;
        for (const json& pg : *it) {
            std::string pwhere = "page " + std::to_string(index) + " of " + where;
            if (!pg.is_object())
                Malformed(pwhere, "a page must be an object");
            CheckKeys(pg, {"label", "constant", "callback", "controls"}, {}, pwhere);
            auto page = std::make_unique<Panel>();
            page->handle = RT().nextHandle++;
            page->constant = Q(JsonString(pg, "constant", pwhere, ""));
            page->title = Q(JsonString(pg, "label", pwhere, ""));
            page->parent = &p;
            page->isPage = true;
            page->tabControl = c.id;
            // A page gets the control's width and its height minus the tab bar, each at least 1.
            // For example, a tab control 300 by 20 with a tab bar taller than 19 units gets pages
            // 300 by 1.
            page->designSize =
                QSizeF(std::max(1.0, c.design.width()),
                       std::max(1.0, c.design.height() - TAB_BAR_UNITS));
            page->geometry = QRectF(QPointF(0, 0), page->designSize);
            // Pages count as displayed as soon as they are built, unlike the top panel.
            page->displayed = true;
            BindPanelCallback(*page, pg, pwhere);
            // Created without a parent: addTab then places the page inside the tab widget, so it
            // is deleted with the panel's surface.
            page->widget = new PanelSurface(page->handle, nullptr);
            tabs->addTab(page->widget, page->title);
            Panel* raw = page.get();
            c.pages.push_back(raw->handle);
            // The page joins made like the top panel, so LoadPanel registers it or drops it along
            // with everything else.
            made.push_back(std::move(page));
            // Recursion: a page's controls may include further tab controls, which is what
            // tabNesting_ bounds.
            BuildControls(*raw, pg, pwhere);
            ++index;
        }
        tabs->setCurrentIndex(0);
        c.lastTab = 0;
        --tabNesting_;
    }

    // Kept by reference; LoadPanel passes the run-time's table, which outlives the builder.
    const CallbackTable& table_;
    int tabNesting_ = 0;
};

// Reports a failed load on stderr with the file name as the caller gave it. The caller then
// returns the error code.
void Fail(const char* file, const LoadError& e)
{
    std::fprintf(stderr, "LoadPanel: %s: %s\n", file, e.what());
}

} // namespace

} // namespace ui_impl

using namespace ui_impl;

// Returns the new panel's handle, or a negative UIE_ error code. Nothing is registered unless the
// whole panel builds, pages included. The preconditions are checked in order: the run-time is
// initialised, a non-zero parent exists, and a file is named.
int LoadPanel(int parentPanel, const char* resourceFile, int panelId)
{
    const char* file = resourceFile ? resourceFile : "";
    try {
        if (!RT().initialised)
            throw LoadError(UIE_NOT_INITIALISED, "the run-time is not initialised");
        Panel* parent = nullptr;
        if (parentPanel != 0) {
            parent = FindPanel(parentPanel);
            if (!parent)
                throw LoadError(UIE_BAD_PANEL,
                                "parent panel " + std::to_string(parentPanel) + " does not exist");
        }
        if (!*file)
            throw LoadError(UIE_FILE_NOT_FOUND, "no resource file named");
        std::string path = file;
        // A relative resource path is resolved against the project directory. An unknown project
        // directory is a file-not-found error, not a fallback to the current directory.
        if (path[0] != '/') {
            char dir[MAX_PATHNAME_LEN];
            if (GetProjectDir(dir) != 0)
                throw LoadError(UIE_FILE_NOT_FOUND, "the program directory is unknown");
            path = std::string(dir) + "/" + path;
        }
        std::string text;
        // No size limit is set on the read. errno is read right after the failed call so that its
        // message describes that failure.
        if (ReadPlainFile(path.c_str(), &text, std::numeric_limits<size_t>::max()) != 0)
            throw LoadError(UIE_FILE_NOT_FOUND, "cannot open " + path + ": " + FileErrorText(errno));
        json root;
        try {
            // Parse errors are turned into UIE_BAD_FILE so that callers see one error code for any
            // malformed file.
            root = json::parse(text);
        } catch (const json::exception& e) {
            throw LoadError(UIE_BAD_FILE, std::string("not valid JSON: ") + e.what());
        }
        if (!root.is_object() || !root.contains("panels") || !root["panels"].is_array())
            throw LoadError(UIE_BAD_FILE, "no \"panels\" list");
        const json* found = nullptr;
        // Every panel entry must be an object with an integer "id" if it has one, even those not
        // being loaded. Only the requested id is checked for being used twice.
        for (const json& pj : root["panels"]) {
            if (!pj.is_object())
                throw LoadError(UIE_BAD_FILE, "a panel must be an object");
            if (JsonInt(pj, "id", "panel", 0) == panelId) {
                if (found)
                    throw LoadError(UIE_BAD_FILE,
                                    "panel id " + std::to_string(panelId) + " is used twice");
                found = &pj;
            }
        }
        if (!found)
            throw LoadError(UIE_PANEL_NOT_IN_FILE,
                            "no panel with id " + std::to_string(panelId));

        Builder builder(RT().table);
        try {
            // If the build throws, the first made panel's surface is deleted. For a child panel
            // this also removes it from the parent's widget. The Panel records themselves are
            // destroyed with the builder, and the exception is rethrown to the outer handlers.
            builder.BuildPanel(*found, parent);
        } catch (...) {
            // Every widget built, tab pages included, lies under the first surface.
            if (!builder.made.empty() && builder.made.front()->widget)
                delete builder.made.front()->widget.data();
            throw;
        }
        // made.front() is the top panel because BuildPanel records it before building any controls
        // or pages.
        Panel* top = builder.made.front().get();
        int handle = top->handle;
        // Only the top panel is listed as a child of the parent. Its pages are reached through
        // their tab control.
        if (parent)
            parent->children.push_back(handle);
        // Ownership moves to the run-time's panel map, keyed by handle. From here on the panels
        // are found by handle.
        for (auto& p : builder.made)
            RT().panels[p->handle] = std::move(p);
        // The first top-level panel ever loaded is remembered, and later loads do not replace it.
        if (!parent && RT().firstTopLevel == 0)
            RT().firstTopLevel = handle;
        // Layout runs only after registration, so every panel and page of this load can be found
        // by handle.
        LayoutPanel(*FindPanel(handle));
        return handle;
    } catch (const LoadError& e) {
        Fail(file, e);
        return e.code;
    } catch (const std::exception& e) {
        // Other standard exceptions, such as a JSON type error not caught by the typed readers,
        // are reported and returned as UIE_BAD_FILE.
        Fail(file, LoadError(UIE_BAD_FILE, e.what()));
        return UIE_BAD_FILE;
    }
}
