// Controls: values, attributes, look and state, NewCtrl and DisplayImageFile.
#include "platform/ui/runtime.h"
#include "platform/ui/widgets.h"

#include "platform/graph/graph_widget.h"
#include "platform/graph/strip_chart_widget.h"
#include "platform/utility/read_file.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace ui_impl {

// Splits 0xRRGGBB into channels, e.g. 0xFF8000 gives 255, 128, 0; bits above the low 24 are
// ignored.
QColor Rgb(int rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Matches a font name case-insensitively against the installed families and keeps every answer,
// misses included, per name. The family list is read once, at the first call, so fonts installed
// later are not seen.
QString FamilyFor(const QString& name)
{
    // Asked on every numeric update: the answers are kept (empty: not installed).
    static const QStringList families = QFontDatabase::families();
    static QHash<QString, QString> known;
    auto it = known.constFind(name);
    if (it == known.constEnd()) {
        QString found;
        for (const QString& f : families)
            if (f.compare(name, Qt::CaseInsensitive) == 0) {
                found = f;
                break;
            }
        it = known.insert(name, found);
    }
    return it->isEmpty() ? RT().defaultFamily : *it;
}

namespace {

// At scale 1, 9 points give 9 * 96 / 72 = 12 pixels; tiny sizes still give at least 1 pixel.
int PixelSize(double points, const Panel& p)
{
    // Resource points are at 96 dots per inch, whatever the screen reports.
    return std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0 * FontScale(p))));
}

// Labels use the default family at a fixed 9 points, whatever font the control itself has.
QFont LabelFont(const Control& c)
{
    QFont f(RT().defaultFamily);
    f.setPixelSize(PixelSize(9.0, *c.panel));
    return f;
}

void SetFontIfChanged(QWidget* w, const QFont& f)
{
    // Comparing first avoids a font change, and the relayout it brings, when nothing differs.
    if (w && w->font() != f)
        w->setFont(f);
}

bool IsEdit(const Control& c)
{
    return c.kind == Kind::Numeric || c.kind == Kind::String || c.kind == Kind::TextBox;
}

QString FrameSheet(const Control& c, int frame)
{
    // A negative colour gives an empty sheet, which removes any frame set before.
    if (frame < 0)
        return QString();
    QString cls = c.kind == Kind::TextBox ? "QPlainTextEdit" : "QLineEdit";
    // E.g. a string control with frame 0xFF0000 gets "QLineEdit { border: 1px solid #ff0000; ...
    // }".
    return QString("%1 { border: 1px solid %2; border-radius: 2px; padding: 1px 2px; }")
        .arg(cls, Rgb(frame).name());
}

} // namespace

// Takes the pixel size from pointSize. For buttons, rings, fixed-size text messages and tabs, it
// then shrinks the font one pixel at a time until the text fits the control's scaled width or a
// floor is reached.
QFont ControlFont(const Control& c)
{
    QFont f(FamilyFor(c.fontName));
    int size = PixelSize(c.pointSize, *c.panel);
    f.setPixelSize(size);
    f.setBold(c.bold);
    if (c.kind == Kind::CommandButton || c.kind == Kind::ToggleButton) {
        // A label a little too long for its button is set smaller rather than cut.
        int room = static_cast<int>(c.design.width() * ScaleX(*c.panel)) - 8;
        // The floor is three quarters of the size, but never below 8: 16 gives 12, and 10 gives 8.
        int smallest = std::max(8, size * 3 / 4);
        while (size > smallest && QFontMetrics(f).horizontalAdvance(c.labelText) > room)
            f.setPixelSize(--size);
    } else if (c.kind == Kind::Ring || (c.kind == Kind::TextMessage && !c.autoSize)) {
        // Likewise a ring's items (the longest, so the size stays when the choice
        // changes) and a text in its box. Numeric fields fit their own text.
        QStringList texts{c.labelText};
        int room = static_cast<int>(c.design.width() * ScaleX(*c.panel));
        if (c.kind == Kind::Ring) {
            texts.clear();
            for (const RingItem& item : c.items)
                texts << item.label;
            // The arrow scales with the font: at scale 1, 28 pixels come off the room.
            room -= static_cast<int>(std::lround(22 * FontScale(*c.panel))) + 6; // arrow, margins
        }
        auto widest = [&texts](const QFont& font) {
            QFontMetrics fm(font);
            int w = 0;
            for (const QString& t : texts)
                w = std::max(w, fm.horizontalAdvance(t));
            return w;
        };
        // Two thirds here: 18 shrinks at most to 12, and 12 to 8.
        int smallest = std::max(8, size * 2 / 3);
        while (size > smallest && widest(f) > room)
            f.setPixelSize(--size);
    } else if (c.kind == Kind::Tab) {
        // Likewise the labels of the pages in sight, before the tab bar shortens them.
        const QTabBar* bar = static_cast<QTabWidget*>(c.widget.data())->tabBar();
        // A tab is its text and the margins and frame the style gives it, which the
        // bar's own size hint tells (the hint is its business, hence the access).
        struct BarHint : QTabBar {
            using QTabBar::tabSizeHint;
        };
        const auto hint = &BarHint::tabSizeHint;
        const QFontMetrics now(bar->font());
        int margins = 0;
        // Margins are measured once with the bar's current font and are taken to stay the same as
        // the font shrinks; hidden tabs count for nothing.
        for (int i = 0; i < bar->count(); ++i)
            if (bar->isTabVisible(i))
                margins += (bar->*hint)(i).width() - now.horizontalAdvance(bar->tabText(i));
        auto need = [bar, margins](const QFont& font) {
            QFontMetrics fm(font);
            int sum = margins;
            for (int i = 0; i < bar->count(); ++i)
                if (bar->isTabVisible(i))
                    sum += fm.horizontalAdvance(bar->tabText(i));
            return sum;
        };
        // The bar stands a few pixels inside the tab control's frame.
        int room = static_cast<int>(c.design.width() * ScaleX(*c.panel)) - 4;
        int smallest = std::max(8, size * 2 / 3);
        while (size > smallest && need(f) > room)
            f.setPixelSize(--size);
    }
    return f;
}

// Rebuilds font, palette and frame from the control's fields. It does nothing while the control
// has no widget.
void ApplyLook(Control& c)
{
    QWidget* w = c.widget;
    if (!w)
        return;
    QFont font = ControlFont(c);
    if (c.kind == Kind::Numeric || c.kind == Kind::Ring || c.kind == Kind::String ||
        c.kind == Kind::Slide) {
        // Arrows keep their proportion to the text (before the new font refits it).
        const double scale = FontScale(*c.panel);
        // Set only on change, like the font and palette below, so an unchanged look triggers no
        // restyling.
        if (w->property(ScaledControlStyle::kScaleProperty).toDouble() != scale)
            w->setProperty(ScaledControlStyle::kScaleProperty, scale);
    }
    if (c.kind == Kind::Numeric)
        static_cast<NumericBox*>(w)->setFloorPixelSize(std::max(8, font.pixelSize() * 2 / 3));
    SetFontIfChanged(w, font);
    if (c.label)
        SetFontIfChanged(c.label, LabelFont(c));

    // Starting from the parent's palette means that a colour set back to -1 returns to the panel's
    // colour instead of keeping the old one.
    QPalette pal = w->parentWidget() ? w->parentWidget()->palette() : w->palette();
    if (c.textColor >= 0) {
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            pal.setColor(role, Rgb(c.textColor));
    }
    // An explicit button colour wins over the tint of a toggle that is on.
    if (c.buttonColor >= 0 && (c.kind == Kind::CommandButton || c.kind == Kind::ToggleButton))
        pal.setColor(QPalette::Button, Rgb(c.buttonColor));
    else if (c.kind == Kind::ToggleButton && c.value != 0)
        pal.setColor(QPalette::Button, QColor(0xB8, 0xD4, 0xF0)); // on, at a glance
    bool indicatorEdit = IsEdit(c) && c.mode == VAL_INDICATOR;
    if (c.textBgColor >= 0) {
        // Both roles take the colour, so edit fields and filled labels alike show it.
        pal.setColor(QPalette::Base, Rgb(c.textBgColor));
        pal.setColor(QPalette::Window, Rgb(c.textBgColor));
    } else if (indicatorEdit) {
        // Displays read as displays: the panel's colour, not an entry field's white.
        pal.setColor(QPalette::Base, pal.color(QPalette::Window).lighter(104));
    }
    if (w->palette() != pal)
        w->setPalette(pal);
    if (c.kind == Kind::TextMessage)
        w->setAutoFillBackground(c.textBgColor >= 0);

    switch (c.kind) {
    case Kind::Led:
        static_cast<LedWidget*>(w)->setColors(c.onColor, c.offColor, c.frameColor);
        break;
    case Kind::Decoration:
        static_cast<DecorationWidget*>(w)->setColors(c.frameColor, c.fillColor);
        break;
    case Kind::String:
    case Kind::TextBox: {
        // While a combo has its own frame colour it overrides the control's, and the control's
        // returns after the combo is discarded.
        int frame = c.combo && c.comboFrameColor >= 0 ? c.comboFrameColor : c.frameColor;
        QString sheet = FrameSheet(c, frame);
        if (w->styleSheet() != sheet)
            w->setStyleSheet(sheet);
        break;
    }
    default:
        break;
    }
}

// Applies visibility, dimming and the mode's read-only and focus settings, then the look.
// Attribute setters that change state call this rather than ApplyLook alone.
void ApplyState(Control& c)
{
    QWidget* w = c.widget;
    if (!w)
        return;
    w->setVisible(c.visible);
    w->setEnabled(!c.dimmed);
    if (c.label) {
        c.label->setVisible(c.visible);
        c.label->setEnabled(!c.dimmed);
    }
    // VAL_HOT and VAL_VALIDATE both leave the control editable; only the indicator mode locks it.
    bool indicator = c.mode == VAL_INDICATOR;
    switch (c.kind) {
    case Kind::Numeric: {
        auto* n = static_cast<NumericBox*>(w);
        n->setReadOnly(indicator);
        n->setButtonSymbols(indicator ? QAbstractSpinBox::NoButtons
                                      : QAbstractSpinBox::UpDownArrows);
        n->setFocusPolicy(indicator ? Qt::NoFocus : Qt::StrongFocus);
        break;
    }
    case Kind::String: {
        auto* s = static_cast<StringField*>(w);
        s->setReadOnly(indicator);
        s->setFocusPolicy(indicator ? Qt::NoFocus : Qt::StrongFocus);
        s->setDropDown(c.combo, c.comboDropVisible);
        s->setEchoMode(c.password ? QLineEdit::Password : QLineEdit::Normal);
        break;
    }
    case Kind::TextBox:
        static_cast<TextBoxWidget*>(w)->setReadOnly(indicator);
        break;
    case Kind::CommandButton:
    case Kind::ToggleButton:
        // Buttons take focus by Tab only, not by click, unless they are indicators, which take
        // none.
        w->setFocusPolicy(indicator ? Qt::NoFocus : Qt::TabFocus);
        break;
    case Kind::Ring:
    case Kind::Slide:
        w->setFocusPolicy(indicator ? Qt::NoFocus : Qt::StrongFocus);
        break;
    default:
        break;
    }
    // Last, because the look of an indicator edit field depends on the mode just applied.
    ApplyLook(c);
}

double CoerceValue(const Control& c, double v)
{
    switch (c.kind) {
    case Kind::ToggleButton:
    case Kind::Led:
        return v != 0 ? 1.0 : 0.0;
    case Kind::Ring:
        return v;
    default:
        break;
    }
    if (c.type != ValueType::Double) {
        // NaN has no integer form, so the current value stands.
        if (std::isnan(v))
            return c.value;
        v = std::trunc(v);
    }
    if (c.hasRange || c.type != ValueType::Double) {
        if (v < c.min)
            v = c.min;
        if (v > c.max)
            v = c.max;
    }
    return v;
}

namespace {

QString Number(double v, char format, int digits)
{
    QString t = QString::number(v, format, digits);
    // E.g. -0.001 with 2 digits gives "-0.00", which loses its sign.
    if (t.startsWith('-') && QString(t).remove('-').remove('0').remove('.').isEmpty())
        t.remove(0, 1); // "-0.00" reads as "0.00"
    return t;
}

// A coefficient of 1e-7 shown as 0.00 would hide the value: such values take an exponent.
bool ExponentForm(const Control& c, double v)
{
    // Precision 2 gives a threshold of 0.005: 0.004 takes an exponent and 0.005 does not. 1e15 and
    // above take one too; infinities and NaN never do.
    const double a = std::fabs(v);
    const bool tiny = v != 0 && a < 0.5 * std::pow(10.0, -c.precision);
    return std::isfinite(v) && (tiny || a >= 1e15);
}
bool ExponentForm(const Control& c) { return ExponentForm(c, c.value); }

// A numeric's number as its field shows it in full, without the unit.
QString NumberText(const Control& c, double v)
{
    // Integer types show as whole numbers, whatever the precision.
    if (c.type != ValueType::Double)
        return QString::number(static_cast<long long>(v));
    if (ExponentForm(c, v))
        return Number(v, 'e', std::max(1, c.precision));
    return Number(v, 'f', c.precision);
}

} // namespace

// Gives the value as the field prints it, read back: with precision 2, 3.14159 gives 3.14. Other
// kinds, non-finite values and text that does not parse come back unchanged.
double ShownNumber(const Control& c, double v)
{
    if (c.kind != Kind::Numeric || !std::isfinite(v))
        return v;
    bool ok = false;
    const double shown = NumberText(c, v).toDouble(&ok);
    return ok ? shown : v;
}

// Coerces, then lets the entry rule replace the value. A non-finite result of the rule is ignored,
// and any other is coerced again, so the rule cannot leave the range.
double EntryValue(const Control& c, double v)
{
    v = CoerceValue(c, v);
    if (c.kind != Kind::Numeric || !c.entryRule || !std::isfinite(v))
        return v;
    const double held = c.entryRule(v);
    return std::isfinite(held) ? CoerceValue(c, held) : v;
}

// Returns the full text first, then ever shorter forms. E.g. 123456789012.5 with precision 1 gives
// "123456789012.5", "123456789012", then "1.235e+11", "1.23e+11", "1.2e+11" and "1e+11", since
// each exponent form must be shorter than the last text added.
QStringList NumericTexts(const Control& c)
{
    QStringList texts{ValueText(c)};
    if (c.kind != Kind::Numeric || c.type != ValueType::Double || !std::isfinite(c.value))
        return texts;
    const QString unit = c.unit.isEmpty() ? QString() : ' ' + c.unit;
    const bool exponent = ExponentForm(c);
    // Matches NumberText, so the first fallback has exactly one digit fewer than the full text.
    const int digits = exponent ? std::max(1, c.precision) : c.precision;
    for (int d = digits - 1; d >= 0; --d)
        texts << Number(c.value, exponent ? 'e' : 'f', d) + unit;
    if (!exponent) // a large number may still fit with an exponent
        for (int d = 3; d >= 0; --d)
            if (QString e = Number(c.value, 'e', d) + unit; e.size() < texts.back().size())
                texts << e;
    return texts;
}

QString ValueText(const Control& c)
{
    switch (c.kind) {
    case Kind::Numeric: {
        QString t = NumberText(c, c.value);
        if (!c.unit.isEmpty())
            t += ' ' + c.unit;
        return t;
    }
    case Kind::Slide:
        // Without a fixed precision: 0.1 reads "0.1", and integer types read without decimals.
        return c.type == ValueType::Double ? QString::number(c.value)
                                           : QString::number(static_cast<long long>(c.value));
    case Kind::Ring:
        // First item whose value equals exactly; a value without an item reads as its number.
        for (const RingItem& item : c.items)
            if (item.value == c.value)
                return item.label;
        return QString::number(c.value);
    case Kind::ToggleButton:
    case Kind::Led:
        return QString::number(c.value != 0 ? 1 : 0);
    case Kind::String:
        return static_cast<StringField*>(c.widget.data())->valueText();
    case Kind::TextBox:
        return static_cast<TextBoxWidget*>(c.widget.data())->toPlainText();
    case Kind::TextMessage:
        return static_cast<QLabel*>(c.widget.data())->text();
    case Kind::CommandButton:
        return c.labelText;
    default:
        return QString();
    }
}

// Writes c.value into the widget. Signals are blocked while setting it, so the widget emits no
// change signals for a value set from code.
void ShowValue(Control& c)
{
    QWidget* w = c.widget;
    if (!w)
        return;
    switch (c.kind) {
    case Kind::Numeric: {
        auto* n = static_cast<NumericBox*>(w);
        // The same number again (most values of a live loop): font and text stand.
        // Look and scale changes refit the text through the box's font and size.
        QStringList texts = NumericTexts(c);
        if (!n->edited() && n->fullText() == texts.front())
            break;
        n->setShownTexts(texts);
        break;
    }
    case Kind::Slide: {
        auto* s = static_cast<QSlider*>(w);
        QSignalBlocker block(s);
        // The slider counts steps of increment from min: min 0, increment 0.5 and value 2.2 give
        // 4.4, so position 4.
        s->setValue(static_cast<int>(std::lround((c.value - c.min) / c.increment)));
        break;
    }
    case Kind::Ring: {
        auto* r = static_cast<QComboBox*>(w);
        QSignalBlocker block(r);
        int index = -1;
        for (size_t i = 0; i < c.items.size(); ++i)
            if (c.items[i].value == c.value) {
                index = static_cast<int>(i);
                break;
            }
        // A value without an item stays the ring's value and shows as its number.
        r->setPlaceholderText(index < 0 ? QString::number(c.value) : QString());
        r->setCurrentIndex(index);
        break;
    }
    case Kind::ToggleButton: {
        auto* b = static_cast<QPushButton*>(w);
        QSignalBlocker block(b);
        b->setChecked(c.value != 0);
        // A toggle's tint depends on its value, so the look is applied again.
        ApplyLook(c);
        break;
    }
    case Kind::Led:
        static_cast<LedWidget*>(w)->setOn(c.value != 0);
        break;
    default:
        break;
    }
}

// The size must be at least 1, and the callers in these files check for 0 first. The text is cut
// to size - 1 bytes, then backed up over continuation bytes, so no character is split: "é" into 2
// bytes gives an empty string, not a half character.
void CopyText(const QString& text, char* buffer, size_t size)
{
    QByteArray utf8 = text.toUtf8();
    size_t n = std::min(static_cast<size_t>(utf8.size()), size - 1);
    if (n < static_cast<size_t>(utf8.size()))
        while (n > 0 && (static_cast<unsigned char>(utf8[static_cast<int>(n)]) & 0xC0) == 0x80)
            --n;
    std::memcpy(buffer, utf8.constData(), n);
    buffer[n] = '\0';
    // A password passes here too: its copy is written over before it is freed.
    if (!utf8.isEmpty())
        explicit_bzero(utf8.data(), static_cast<size_t>(utf8.size()));
}

} // namespace ui_impl

using namespace ui_impl;

namespace {

bool HasNumber(const Control& c)
{
    switch (c.kind) {
    case Kind::Numeric:
    case Kind::Slide:
    case Kind::Ring:
    case Kind::ToggleButton:
    case Kind::Led:
        return true;
    default:
        return false;
    }
}

// Kinds without a number and NaN for integer types give UIE_BAD_VALUE instead of being kept
// silently.
int SetNumber(int panel, int control, double v)
{
    Control* c;
    if (int e = Lookup(panel, control, &c))
        return e;
    if (!HasNumber(*c))
        return UIE_BAD_VALUE;
    if (std::isnan(v) && c->type != ValueType::Double)
        return UIE_BAD_VALUE;
    const double coerced = CoerceValue(*c, v);
    // The same value again (most values of a live loop) shows already; only a numeric
    // the user is typing into takes it back.
    const bool typing = c->kind == Kind::Numeric && c->widget && static_cast<NumericBox*>(c->widget.data())->edited();
    // Compared after coercion, so on an integer control 12.7 and 12 count as the same value.
    if (coerced == c->value && !typing)
        return 0;
    c->value = coerced;
    ShowValue(*c);
    return 0;
}

// Integer targets are truncated toward zero, then clamped: 3e9 into an int gives its maximum, -1
// into an unsigned gives 0, and NaN gives 0.
template <typename T>
int GetNumber(int panel, int control, T* out)
{
    Control* c;
    if (int e = Lookup(panel, control, &c))
        return e;
    if (!out)
        return UIE_BAD_VALUE;
    if (!HasNumber(*c))
        return UIE_BAD_VALUE;
    if constexpr (std::is_floating_point_v<T>) {
        *out = static_cast<T>(c->value);
    } else {
        // Toward zero, then held within the target type.
        double v = std::trunc(c->value);
        if (std::isnan(v))
            v = 0;
        v = std::clamp(v, static_cast<double>(std::numeric_limits<T>::min()),
                       static_cast<double>(std::numeric_limits<T>::max()));
        *out = static_cast<T>(v);
    }
    return 0;
}

// Appends with no newline of its own, emits no signals and scrolls to the end so the newest text
// is in sight.
void AppendText(TextBoxWidget* t, const QString& text)
{
    QSignalBlocker block(t);
    QTextCursor cursor(t->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum());
}

} // namespace

// int and unsigned values convert to double exactly, so all three overloads share one path.
int SetCtrlVal(int panel, int control, int value) { return SetNumber(panel, control, value); }
int SetCtrlVal(int panel, int control, unsigned value) { return SetNumber(panel, control, value); }
int SetCtrlVal(int panel, int control, double value) { return SetNumber(panel, control, value); }

int SetCtrlVal(int panel, int control, const char* value)
{
    Control* c;
    if (int e = Lookup(panel, control, &c))
        return e;
    if (!value)
        return UIE_BAD_VALUE;
    QString text = QString::fromUtf8(value);
    switch (c->kind) {
    case Kind::String:
        static_cast<StringField*>(c->widget.data())->setShownText(text);
        return 0;
    case Kind::TextBox:
        // Text boxes grow with each call; ResetTextBox replaces their whole text.
        AppendText(static_cast<TextBoxWidget*>(c->widget.data()), text);
        return 0;
    case Kind::TextMessage: {
        auto* l = static_cast<QLabel*>(c->widget.data());
        l->setText(text);
        c->labelText = text;
        // An auto-sized message takes the size of its new text, so the panel is laid out again.
        if (c->autoSize)
            LayoutPanel(*c->panel);
        return 0;
    }
    case Kind::Ring:
        // The first item whose label matches exactly gives its value; an unknown label changes
        // nothing.
        for (const RingItem& item : c->items)
            if (item.label == text) {
                c->value = item.value;
                ShowValue(*c);
                return 0;
            }
        return UIE_NOT_FOUND;
    case Kind::Numeric: {
        bool ok = false;
        QString t = text.trimmed();
        // The unit is optional, and spaces around the number and unit are dropped: with unit "V",
        // "3.5 V" and "3.5" both give 3.5.
        if (!c->unit.isEmpty() && t.endsWith(c->unit))
            t.chop(c->unit.size());
        double v = t.trimmed().toDouble(&ok);
        if (!ok)
            return UIE_BAD_VALUE;
        // Through SetNumber, so the number is coerced and compared like a numeric value.
        return SetNumber(panel, control, v);
    }
    default:
        return UIE_BAD_VALUE;
    }
}

int GetCtrlVal(int panel, int control, int* value) { return GetNumber(panel, control, value); }
int GetCtrlVal(int panel, int control, unsigned short* value)
{
    return GetNumber(panel, control, value);
}
int GetCtrlVal(int panel, int control, unsigned* value) { return GetNumber(panel, control, value); }
int GetCtrlVal(int panel, int control, double* value) { return GetNumber(panel, control, value); }

int GetCtrlVal(int panel, int control, char* buffer, size_t bufferSize)
{
    Control* c;
    if (int e = Lookup(panel, control, &c))
        return e;
    if (!buffer || bufferSize == 0)
        return UIE_BAD_VALUE;
    QString text = ValueText(*c);
    // A password field's generic value is its echo; the typed text is the password API's.
    if (c->password)
        text = QString(text.size(), c->maskChar);
    CopyText(text, buffer, bufferSize);
    return 0;
}

// A null text counts as empty. A text box is replaced and its edited flag cleared, while strings
// and messages take the text as SetCtrlVal would.
int ResetTextBox(int panel, int control, const char* text)
{
    Control* c;
    if (int e = Lookup(panel, control, &c))
        return e;
    QString t = QString::fromUtf8(text ? text : "");
    switch (c->kind) {
    case Kind::TextBox: {
        auto* box = static_cast<TextBoxWidget*>(c->widget.data());
        QSignalBlocker block(box);
        box->setPlainText(t);
        box->clearEdited();
        return 0;
    }
    case Kind::String:
    case Kind::TextMessage:
        return SetCtrlVal(panel, control, text ? text : "");
    default:
        return UIE_BAD_VALUE;
    }
}

int SetCtrlEntryRule(int panel, int control, EntryRulePtr rule)
{
    Control* c;
    if (int e = LookupKind(panel, control, Kind::Numeric, &c))
        return e;
    // A null rule turns the rule off, since EntryValue checks for one.
    c->entryRule = rule;
    return 0;
}

// ---- Attributes ---------------------------------------------------------------

namespace {

// The button colour belongs only to buttons; for other kinds it yields null and ends as
// UIE_BAD_ATTRIBUTE.
int* ColorSlot(Control& c, int attribute)
{
    switch (attribute) {
    case ATTR_FRAME_COLOR:
        return &c.frameColor;
    case ATTR_TEXT_COLOR:
        return &c.textColor;
    case ATTR_TEXT_BGCOLOR:
        return &c.textBgColor;
    case ATTR_CMD_BUTTON_COLOR:
        return (c.kind == Kind::CommandButton || c.kind == Kind::ToggleButton) ? &c.buttonColor
                                                                               : nullptr;
    default:
        return nullptr;
    }
}

// Buttons show the label as their text, and text messages and tabs keep it only in labelText.
// Other kinds get a separate QLabel, made at the first non-empty text and only once the panel has
// a widget.
void SetLabel(Control& c, const QString& text)
{
    c.labelText = text;
    switch (c.kind) {
    case Kind::CommandButton:
    case Kind::ToggleButton:
        static_cast<QPushButton*>(c.widget.data())->setText(text);
        return;
    case Kind::TextMessage:
    case Kind::Tab:
        return;
    default:
        break;
    }
    if (!c.label && !text.isEmpty() && c.panel->widget) {
        c.label = new QLabel(c.panel->widget);
        c.label->setTextFormat(Qt::PlainText); // texts from files and the sensor are never markup
        c.label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (c.label) {
        c.label->setText(text);
        // An empty text hides the label but keeps it for a later text.
        c.label->setVisible(c.visible && !text.isEmpty());
        LayoutPanel(*c.panel);
    }
}

} // namespace

int SetCtrlAttribute(int panel, int control, int attribute, int value)
{
    Control* c;
    if (int e = Lookup(panel, control, &c))
        return e;
    if (int* slot = ColorSlot(*c, attribute)) {
        // -1 clears the colour and falls back to the inherited one.
        if (value < -1 || value > 0xFFFFFF)
            return UIE_BAD_VALUE;
        *slot = value;
        ApplyLook(*c);
        // A graph takes only real colours; -1 leaves its text colour as it was.
        if (c->kind == Kind::Graph && attribute == ATTR_TEXT_COLOR && value >= 0)
            static_cast<GraphWidget*>(c->widget.data())->setTextColor(value);
        return 0;
    }
    switch (attribute) {
    case ATTR_DIMMED:
        c->dimmed = value != 0;
        ApplyState(*c);
        return 0;
    case ATTR_VISIBLE:
        c->visible = value != 0;
        ApplyState(*c);
        return 0;
    case ATTR_CTRL_MODE:
        if (value != VAL_INDICATOR && value != VAL_HOT && value != VAL_VALIDATE)
            return UIE_BAD_VALUE;
        c->mode = value;
        ApplyState(*c);
        return 0;
    case ATTR_LEFT:
    case ATTR_TOP:
    case ATTR_WIDTH:
    case ATTR_HEIGHT: {
        QRectF& r = c->design;
        // Negative positions are allowed; only the size must not be negative.
        if ((attribute == ATTR_WIDTH || attribute == ATTR_HEIGHT) && value < 0)
            return UIE_BAD_VALUE;
        if (attribute == ATTR_LEFT)
            r.moveLeft(value);
        else if (attribute == ATTR_TOP)
            r.moveTop(value);
        else if (attribute == ATTR_WIDTH)
            r.setWidth(value);
        else
            r.setHeight(value);
        // An explicit size turns auto-sizing off, so the layout keeps the size given.
        if (attribute == ATTR_WIDTH || attribute == ATTR_HEIGHT)
            c->autoSize = false;
        LayoutPanel(*c->panel);
        return 0;
    }
    case ATTR_TEXT_POINT_SIZE:
        if (value <= 0 || value > 200)
            return UIE_BAD_VALUE;
        c->pointSize = value;
        ApplyLook(*c);
        if (c->autoSize)
            LayoutPanel(*c->panel);
        return 0;
    case ATTR_PRECISION:
        if (c->kind != Kind::Numeric)
            return UIE_BAD_ATTRIBUTE;
        if (value < 0 || value > 15)
            return UIE_BAD_VALUE;
        c->precision = value;
        ShowValue(*c);
        return 0;
    case ATTR_POINTS_PER_SCREEN:
        if (c->kind != Kind::StripChart)
            return UIE_BAD_ATTRIBUTE;
        if (value < 2)
            return UIE_BAD_VALUE;
        static_cast<StripChartWidget*>(c->widget.data())->setPointsPerScreen(value);
        return 0;
    default:
        return UIE_BAD_ATTRIBUTE;
    }
}

// Fractions are cut toward zero, 12.9 to 12. Values that are not finite or do not fit an int are
// refused, but the missing panel or control is reported first, as the int overload would.
int SetCtrlAttribute(int panel, int control, int attribute, double value)
{
    if (!std::isfinite(value) || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max())
        return FindControl(panel, control) ? UIE_BAD_VALUE
               : FindPanel(panel)          ? UIE_BAD_CONTROL
                                           : UIE_BAD_PANEL;
    return SetCtrlAttribute(panel, control, attribute, static_cast<int>(value));
}

int SetCtrlAttribute(int panel, int control, int attribute, const char* value)
{
    Control* c;
    if (int e = Lookup(panel, control, &c))
        return e;
    if (!value)
        return UIE_BAD_VALUE;
    switch (attribute) {
    case ATTR_TEXT_FONT:
        c->fontName = QString::fromUtf8(value);
        ApplyLook(*c);
        if (c->autoSize)
            LayoutPanel(*c->panel);
        return 0;
    case ATTR_LABEL_TEXT:
        SetLabel(*c, QString::fromUtf8(value));
        return 0;
    default:
        return UIE_BAD_ATTRIBUTE;
    }
}

int GetCtrlAttribute(int panel, int control, int attribute, int* value)
{
    Control* c;
    if (int e = Lookup(panel, control, &c))
        return e;
    if (!value)
        return UIE_BAD_VALUE;
    if (int* slot = ColorSlot(*c, attribute)) {
        *value = *slot;
        return 0;
    }
    // Position and size come after the colours and before the other attributes.
    if (RectAttribute(c->design, attribute, value))
        return 0;
    switch (attribute) {
    case ATTR_DIMMED:
        *value = c->dimmed ? 1 : 0;
        return 0;
    case ATTR_VISIBLE:
        *value = c->visible ? 1 : 0;
        return 0;
    case ATTR_CTRL_MODE:
        *value = c->mode;
        return 0;
    case ATTR_TEXT_POINT_SIZE:
        *value = static_cast<int>(std::lround(c->pointSize));
        return 0;
    case ATTR_PRECISION:
        if (c->kind != Kind::Numeric)
            return UIE_BAD_ATTRIBUTE;
        *value = c->precision;
        return 0;
    case ATTR_POINTS_PER_SCREEN:
        if (c->kind != Kind::StripChart)
            return UIE_BAD_ATTRIBUTE;
        *value = static_cast<StripChartWidget*>(c->widget.data())->pointsPerScreen();
        return 0;
    case ATTR_COMBO_ITEM_COUNT:
        if (!c->combo)
            return UIE_BAD_ATTRIBUTE;
        *value = static_cast<int>(c->comboItems.size());
        return 0;
    default:
        return UIE_BAD_ATTRIBUTE;
    }
}

int GetCtrlAttribute(int panel, int control, int attribute, double* value)
{
    int v = 0;
    int r = GetCtrlAttribute(panel, control, attribute, &v);
    if (r == 0 && value)
        *value = v;
    // A null value gives UIE_BAD_VALUE whatever the int overload returned.
    return value ? r : UIE_BAD_VALUE;
}

int GetCtrlAttribute(int panel, int control, int attribute, char* buffer, size_t bufferSize)
{
    Control* c;
    if (int e = Lookup(panel, control, &c))
        return e;
    if (!buffer || bufferSize == 0)
        return UIE_BAD_VALUE;
    switch (attribute) {
    case ATTR_TEXT_FONT:
        CopyText(c->fontName, buffer, bufferSize);
        return 0;
    case ATTR_LABEL_TEXT:
        CopyText(c->labelText, buffer, bufferSize);
        return 0;
    default:
        return UIE_BAD_ATTRIBUTE;
    }
}

// ---- Run-time controls --------------------------------------------------------

int NewCtrl(int panel, int style, const char* label, int top, int left)
{
    Panel* p = FindPanel(panel);
    if (!p || !p->widget)
        return UIE_BAD_PANEL;
    if (style != CTRL_TEXT_MSG)
        return UIE_BAD_VALUE;
    // The new id is one past the panel's highest, e.g. 8 after ids 1, 2 and 7, or 1 on an empty
    // panel.
    int id = p->controls.empty() ? 1 : p->controls.rbegin()->first + 1;
    auto c = std::make_unique<Control>();
    c->id = id;
    c->kind = Kind::TextMessage;
    c->panel = p;
    c->mode = VAL_INDICATOR;
    c->fontName = RT().defaultFamily;
    c->labelText = QString::fromUtf8(label ? label : "");
    // Zero size with autoSize on: the layout gives the message the size of its text.
    c->design = QRectF(left, top, 0, 0);
    c->autoSize = true;
    auto* l = new QLabel(c->labelText, p->widget);
    l->setTextFormat(Qt::PlainText); // texts from files and the sensor are never markup
    l->setAttribute(Qt::WA_NoMousePropagation);
    c->widget = l;
    // Taken before the move, since c is empty afterwards.
    Control* raw = c.get();
    // Placed in the panel before look, wiring and layout, so the layout sees the new control.
    p->controls[id] = std::move(c);
    ApplyLook(*raw);
    ApplyState(*raw);
    WireControl(*raw);
    LayoutPanel(*p);
    return id;
}

namespace ui_impl {

// A missing file or directory gives UIE_FILE_NOT_FOUND, while any other read failure, a file above
// MAX_PICTURE_FILE_SIZE or bytes Qt cannot decode give UIE_BAD_FILE.
int ReadImageFile(const std::string& path, QImage* image)
{
    std::string bytes;
    if (ReadPlainFile(path.c_str(), &bytes, MAX_PICTURE_FILE_SIZE) != 0)
        return errno == ENOENT || errno == ENOTDIR ? UIE_FILE_NOT_FOUND : UIE_BAD_FILE;
    // The bytes, not the path: Qt would open the path itself, and wait on a FIFO.
    if (!image->loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())))
        return UIE_BAD_FILE;
    return 0;
}

} // namespace ui_impl

// Only Picture controls take an image, and a null path counts as empty. The picture changes only
// when the file was read and decoded, so a failed call leaves the old image showing.
int DisplayImageFile(int panel, int control, const char* path)
{
    Control* c;
    if (int e = LookupKind(panel, control, Kind::Picture, &c))
        return e;
    QImage image;
    if (int e = ReadImageFile(path ? path : "", &image))
        return e;
    static_cast<PictureWidget*>(c->widget.data())->setImage(image);
    return 0;
}
