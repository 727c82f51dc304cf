#include "platform/ui/widgets.h"

#include "platform/ui/runtime.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSignalBlocker>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextCursor>
#include <QTextDocument>
#include <QValidator>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace ui_impl;

// ---- PanelSurface -------------------------------------------------------------

PanelSurface::PanelSurface(int handle, QWidget* parent) : QWidget(parent), handle_(handle)
{
    setAutoFillBackground(true);
}

void PanelSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (Panel* p = FindPanel(handle_))
        LayoutPanel(*p);
}

void PanelSurface::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (Panel* p = FindPanel(handle_))
        LayoutPanel(*p);
}

void PanelSurface::closeEvent(QCloseEvent* event)
{
    // The window stays: closing is the program's decision, told by EVENT_CLOSE.
    event->ignore();
    UserClose(handle_);
}

void PanelSurface::mouse(QMouseEvent* event, bool dbl)
{
    Panel* p = FindPanel(handle_);
    if (!p || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton))
        return;
    bool left = event->button() == Qt::LeftButton;
    int ev = left ? (dbl ? EVENT_LEFT_DOUBLE_CLICK : EVENT_LEFT_CLICK)
                  : (dbl ? EVENT_RIGHT_DOUBLE_CLICK : EVENT_RIGHT_CLICK);
    QPointF pos = event->position();
    event->accept();
    UserMouse(handle_, 0, ev, static_cast<int>(std::lround(pos.y() / ScaleY(*p))),
              static_cast<int>(std::lround(pos.x() / ScaleX(*p))));
}

void PanelSurface::mousePressEvent(QMouseEvent* event) { mouse(event, false); }
void PanelSurface::mouseDoubleClickEvent(QMouseEvent* event) { mouse(event, true); }
void PanelSurface::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

// ---- LED, decoration, picture -------------------------------------------------

void LedWidget::setColors(int on, int off, int frame)
{
    onColor_ = on;
    offColor_ = off;
    frameColor_ = frame;
    looksSize_ = QSize();
    update();
}

void LedWidget::paintLed(QPainter& painter, bool on) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    double d = std::min(width(), height()) - 2.0;
    if (d < 2.0)
        return;
    QRectF r((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    QColor base = Rgb(on ? onColor_ : offColor_);
    if (!isEnabled())
        base = base.lighter(150);
    QRadialGradient g(r.center() - QPointF(d * 0.18, d * 0.18), d * 0.65);
    g.setColorAt(0.0, base.lighter(on ? 160 : 135));
    g.setColorAt(1.0, base);
    QColor frame = frameColor_ >= 0 ? Rgb(frameColor_) : QColor(0x50, 0x50, 0x50);
    painter.setPen(QPen(frame, std::max(1.0, d / 14.0)));
    painter.setBrush(g);
    painter.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
}

void LedWidget::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    if (looksSize_ != size() || looksRatio_ != ratio || looksEnabled_ != isEnabled()) {
        for (int on = 0; on < 2; ++on) {
            QPixmap look(size() * ratio);
            look.setDevicePixelRatio(ratio);
            look.fill(Qt::transparent);
            QPainter p(&look);
            paintLed(p, on != 0);
            looks_[on] = look;
        }
        looksSize_ = size();
        looksRatio_ = ratio;
        looksEnabled_ = isEnabled();
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, looks_[on_ ? 1 : 0]);
}

void DecorationWidget::setColors(int frame, int fill)
{
    frame_ = frame;
    fill_ = fill;
    update();
}

void DecorationWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(frame_ >= 0 ? QPen(Rgb(frame_), 1.0) : QPen(Qt::NoPen));
    painter.setBrush(fill_ >= 0 ? QBrush(Rgb(fill_)) : QBrush(Qt::NoBrush));
    painter.drawRoundedRect(r, 3.0, 3.0);
}

void PictureWidget::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QSize s = image_.size().scaled(size(), Qt::KeepAspectRatio);
    QRect target(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
    painter.drawImage(target, image_);
}

// ---- NumericBox ---------------------------------------------------------------

NumericBox::NumericBox(QWidget* parent) : QAbstractSpinBox(parent)
{
    setKeyboardTracking(false);
    setAccelerated(true);
    setStyle(ScaledControlStyle::instance());
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { edited_ = true; });
}

void NumericBox::setShownTexts(const QStringList& texts)
{
    texts_ = texts;
    edited_ = false;
    // An entry in progress shows the whole value at once; otherwise the text is
    // fitted when the field paints.
    if (hasFocus() && !isReadOnly()) {
        refit();
        return;
    }
    // One repaint request stands until the field paints; it then shows the latest texts.
    if (!fitPending_) {
        fitPending_ = true;
        lineEdit()->update();
    }
}

void NumericBox::fitIfPending()
{
    if (fitPending_)
        refit();
}

void NumericBox::setFloorPixelSize(int pixels)
{
    if (pixels != floorPixels_) {
        floorPixels_ = std::max(1, pixels);
        refit();
    }
}

void NumericBox::showText(const QString& text, const QFont& font)
{
    QLineEdit* e = lineEdit();
    if (e->font() != font)
        e->setFont(font);
    if (e->text() == text)
        return;
    int cursor = e->cursorPosition();
    e->setText(text);
    if (hasFocus())
        e->setCursorPosition(std::min(cursor, static_cast<int>(text.size())));
}

void NumericBox::refit()
{
    fitPending_ = false;
    QFont f = font();
    if (edited_) { // what the user typed stands until it is taken or replaced
        if (lineEdit()->font() != f)
            lineEdit()->setFont(f);
        return;
    }
    const QString full = texts_.value(0);
    if (hasFocus() && !isReadOnly()) {
        showText(full, f); // an entry in progress works on the whole value
        return;
    }
    const QLineEdit* e = lineEdit();
    const QMargins m = e->textMargins();
    // QLineEdit keeps two pixels clear on either side of its text.
    const int room = e->contentsRect().width() - m.left() - m.right() - 5;
    const int base = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    const int floor = std::min(base, floorPixels_);
    for (const QString& t : texts_) {
        for (int size = base; size >= floor; --size) {
            f.setPixelSize(size);
            if (QFontMetrics(f).horizontalAdvance(t) <= room) {
                showText(t, f);
                return;
            }
        }
    }
    if (texts_.isEmpty()) {
        showText(QString(), font());
        return;
    }
    f.setPixelSize(floor);
    const int mark = std::max(1, QFontMetrics(f).horizontalAdvance(QLatin1Char('#')));
    showText(QString(std::max(1, room / mark), QLatin1Char('#')), f);
}

void NumericBox::stepBy(int steps)
{
    if (isReadOnly())
        return;
    emit stepped(steps);
}

QPoint NumericBox::arrowCentre(bool up) const
{
    QStyleOptionSpinBox o;
    initStyleOption(&o);
    return style()->subControlRect(QStyle::CC_SpinBox, &o, up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown, this)
        .center();
}

QAbstractSpinBox::StepEnabled NumericBox::stepEnabled() const
{
    return isReadOnly() ? StepNone : (StepUpEnabled | StepDownEnabled);
}

void NumericBox::keyPressEvent(QKeyEvent* event)
{
    if (!isReadOnly() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        emit committed();
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void NumericBox::focusInEvent(QFocusEvent* event)
{
    refit(); // the whole value, before the field selects it
    QAbstractSpinBox::focusInEvent(event);
}

void NumericBox::focusOutEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusOutEvent(event);
    // The run-time takes the entry, or shows the value in force again.
    if (edited_)
        emit left();
    refit();
}

void NumericBox::resizeEvent(QResizeEvent* event)
{
    QAbstractSpinBox::resizeEvent(event);
    refit();
}

void NumericBox::changeEvent(QEvent* event)
{
    QAbstractSpinBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ReadOnlyChange)
        refit();
}

// ---- ScaledControlStyle ---------------------------------------------------------

namespace {

// A paint device that only reports a resolution: the style sizes its arrows and
// buttons by the resolution of the option's font metrics.
class ResolutionDevice : public QPaintDevice {
public:
    explicit ResolutionDevice(int dpi) : dpi_(dpi) {}
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return dpi_;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 1;
        }
    }

private:
    int dpi_;
};

template <typename Option>
Option Scaled(const QStyleOptionComplex* option, const QWidget* widget)
{
    Option o(*qstyleoption_cast<const Option*>(option));
    double scale = widget ? widget->property(ScaledControlStyle::kScaleProperty).toDouble() : 0.0;
    if (scale > 0.0) {
        ResolutionDevice device(static_cast<int>(std::lround(96.0 * scale)));
        o.fontMetrics = QFontMetrics(widget->font(), &device);
    }
    return o;
}

bool Scales(QStyle::ComplexControl control, const QStyleOptionComplex* option)
{
    return (control == QStyle::CC_SpinBox && qstyleoption_cast<const QStyleOptionSpinBox*>(option)) ||
           (control == QStyle::CC_ComboBox && qstyleoption_cast<const QStyleOptionComboBox*>(option));
}

// Runs call with the option at the widget's scale (spin boxes and rings only).
template <typename Call>
auto AtScale(QStyle::ComplexControl control, const QStyleOptionComplex* option, const QWidget* widget,
             Call call)
{
    if (control == QStyle::CC_SpinBox) {
        const QStyleOptionSpinBox o = Scaled<QStyleOptionSpinBox>(option, widget);
        return call(&o);
    }
    const QStyleOptionComboBox o = Scaled<QStyleOptionComboBox>(option, widget);
    return call(&o);
}

} // namespace

ScaledControlStyle* ScaledControlStyle::instance()
{
    // Shared by every spin box and ring; lives as long as the process.
    static ScaledControlStyle* style = [] {
        auto* s = new ScaledControlStyle;
        s->setBaseStyle(QStyleFactory::create("Fusion"));
        return s;
    }();
    return style;
}

int ScaledControlStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                    const QWidget* widget) const
{
    const int size = QProxyStyle::pixelMetric(metric, option, widget);
    // The style asks some of these without the widget, with its option only.
    const QObject* asker = widget ? widget : option ? option->styleObject : nullptr;
    const double scale = asker ? asker->property(kScaleProperty).toDouble() : 0.0;
    switch (metric) {
    case PM_SmallIconSize: // a line edit's drop-down button
    case PM_SliderThickness:
    case PM_SliderLength:
    case PM_SliderControlThickness:
        if (scale > 0.0)
            return static_cast<int>(std::lround(size * scale));
        return size;
    default:
        return size;
    }
}

void ScaledControlStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                            QPainter* painter, const QWidget* widget) const
{
    if (!Scales(control, option))
        return QProxyStyle::drawComplexControl(control, option, painter, widget);
    AtScale(control, option, widget, [&](const QStyleOptionComplex* o) {
        QProxyStyle::drawComplexControl(control, o, painter, widget);
    });
}

QRect ScaledControlStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                         SubControl sub, const QWidget* widget) const
{
    if (!Scales(control, option))
        return QProxyStyle::subControlRect(control, option, sub, widget);
    return AtScale(control, option, widget, [&](const QStyleOptionComplex* o) {
        return QProxyStyle::subControlRect(control, o, sub, widget);
    });
}

QStyle::SubControl ScaledControlStyle::hitTestComplexControl(ComplexControl control,
                                                             const QStyleOptionComplex* option,
                                                             const QPoint& pos,
                                                             const QWidget* widget) const
{
    if (!Scales(control, option))
        return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
    return AtScale(control, option, widget, [&](const QStyleOptionComplex* o) {
        return QProxyStyle::hitTestComplexControl(control, o, pos, widget);
    });
}

// ---- Text limits ----------------------------------------------------------------

int Utf8Length(QStringView text)
{
    int bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80)
            bytes += 1;
        else if (u < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else
            bytes += 3; // a lone surrogate goes out as the replacement character
    }
    return bytes;
}

namespace {

// The length of the character that ends at end (a surrogate pair counts as one).
int CharBefore(QStringView text, qsizetype end)
{
    return end >= 2 && text[end - 1].isLowSurrogate() && text[end - 2].isHighSurrogate() ? 2 : 1;
}

// Where to cut before end so that removing [start, end) takes away at least excess
// bytes, or as many as there are before end.
qsizetype CutStart(QStringView text, qsizetype end, int* excess)
{
    qsizetype start = end;
    while (*excess > 0 && start > 0) {
        const int n = CharBefore(text, start);
        *excess -= Utf8Length(text.mid(start - n, n));
        start -= n;
    }
    return start;
}

bool IsLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// A one-line field's text: line breaks become blanks, and text past the field's limit
// is cut where it went in (before the cursor), else at its end.
class OneLineText : public QValidator {
public:
    explicit OneLineText(StringField* field) : QValidator(field), field_(field) {}

    State validate(QString& input, int& pos) const override
    {
        if (std::any_of(input.cbegin(), input.cend(), IsLineBreak)) {
            QString one;
            one.reserve(input.size());
            int newPos = pos;
            for (qsizetype i = 0; i < input.size(); ++i) {
                if (input[i] == u'\r' && i + 1 < input.size() && input[i + 1] == u'\n') {
                    if (i + 1 < pos)
                        --newPos; // CR LF is one break, one blank
                    ++i;
                    one += u' ';
                } else {
                    one += IsLineBreak(input[i]) ? QChar(u' ') : input[i];
                }
            }
            input = one;
            pos = newPos;
        }
        const int limit = field_->limit();
        if (limit <= 0)
            return Acceptable;
        int excess = Utf8Length(input) - limit;
        if (excess <= 0)
            return Acceptable;
        const qsizetype end = std::clamp<qsizetype>(pos, 0, input.size());
        const qsizetype start = CutStart(input, end, &excess);
        input.remove(start, end - start);
        pos = static_cast<int>(start);
        if (excess > 0) {
            const qsizetype tail = CutStart(input, input.size(), &excess);
            input.truncate(tail);
            pos = std::min(pos, static_cast<int>(input.size()));
        }
        return Acceptable;
    }

private:
    StringField* field_;
};

} // namespace

QString CutToUtf8(const QString& text, int bytes)
{
    int excess = Utf8Length(text) - std::max(0, bytes);
    if (excess <= 0)
        return text;
    return text.left(CutStart(text, text.size(), &excess));
}

// ---- StringField --------------------------------------------------------------

namespace {

QIcon ArrowIcon()
{
    // Drawn like the rings' arrows, so a combo box reads as their kin; large, so
    // that it stays sharp at the sizes the window's scale asks for.
    constexpr int kScale = 4;
    QPixmap pm(16 * kScale, 16 * kScale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kScale, kScale);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x50, 0x50, 0x50));
    QPainterPath path;
    path.moveTo(4.5, 6.5);
    path.lineTo(11.5, 6.5);
    path.lineTo(8, 10);
    path.closeSubpath();
    p.drawPath(path);
    return QIcon(pm);
}

} // namespace

StringField::StringField(QWidget* parent) : QLineEdit(parent)
{
    setStyle(ScaledControlStyle::instance());
    setValidator(new OneLineText(this));
    connect(this, &QLineEdit::textEdited, this, [this] { edited_ = true; });
    // An edit puts one undo entry for each character it removes or inserts, and a
    // separator or a selection with them.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        undoEntries_ = std::min(undoEntries_ + shownLength_ + static_cast<int>(text.size()) + 2, kMaxLength);
        shownLength_ = static_cast<int>(text.size());
    });
}

void StringField::setLimit(int bytes)
{
    limit_ = std::max(0, bytes);
    // Every UTF-16 unit takes at least one byte: the field's own count never cuts
    // below the limit, and it stops a long paste early.
    setMaxLength(limit_ > 0 ? std::min(limit_, kMaxLength) : kMaxLength);
    if (limit_ > 0 && Utf8Length(text()) > limit_)
        setText(text()); // a text already there is held to the limit too
}

void StringField::wipe()
{
    const QSignalBlocker block(this);
    // The blanks below fill memory the field used: no limit may cut them.
    const int limit = limit_;
    limit_ = 0;
    {
        // text() shares the field's own storage: write over it in place.
        QString held = text();
        if (!held.isEmpty() && held.data_ptr().isMutable())
            explicit_bzero(const_cast<QChar*>(held.constData()), static_cast<size_t>(held.size()) * sizeof(QChar));
    }
    // Emptying the field forgets its undo entries, but their memory keeps the typed
    // characters until it is written again: fill as many entries with a blank first.
    const int keep = maxLength();
    setMaxLength(kMaxLength);
    setText(QString());
    if (undoEntries_ > 0)
        insert(QString(undoEntries_, QLatin1Char(' ')));
    setText(QString());
    setMaxLength(keep);
    limit_ = limit;
    undoEntries_ = 0;
    shownLength_ = 0;
    edited_ = false;
    inForce_.clear();
}

void StringField::keepInForce()
{
    if (echoMode() == QLineEdit::Password)
        inForce_.clear(); // no second copy of a password
    else
        inForce_ = text();
}

void StringField::setShownText(const QString& text)
{
    setText(text);
    edited_ = false;
    keepInForce();
}

bool StringField::changed() const
{
    return edited_ && (echoMode() == QLineEdit::Password || text() != inForce_);
}

QString StringField::valueText() const
{
    return edited_ && echoMode() != QLineEdit::Password ? inForce_ : text();
}

void StringField::taken()
{
    edited_ = false;
    keepInForce();
}

void StringField::setDropDown(bool present, bool visible)
{
    if (present && !drop_) {
        drop_ = addAction(ArrowIcon(), QLineEdit::TrailingPosition);
        connect(drop_, &QAction::triggered, this, [this] {
            if (listItems && !isReadOnly())
                openList(listItems());
        });
    } else if (!present && drop_) {
        removeAction(drop_);
        delete drop_;
        drop_ = nullptr;
    }
    if (drop_)
        drop_->setVisible(visible);
}

bool StringField::dropDownShown() const { return drop_ && drop_->isVisible(); }

void StringField::openList(const QStringList& items)
{
    if (items.isEmpty())
        return;
    QMenu menu(this);
    menu.setMinimumWidth(width());
    for (int i = 0; i < items.size(); ++i)
        menu.addAction(items[i])->setData(i);
    QAction* picked = ui_impl::ExecMenu(menu, mapToGlobal(QPoint(0, height())));
    if (picked)
        emit chosen(picked->data().toInt());
}

void StringField::keyPressEvent(QKeyEvent* event)
{
    if (!isReadOnly() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // The run-time marks the text taken when the commit runs.
        emit committed();
        event->accept();
        return;
    }
    if (drop_ && drop_->isVisible() && listItems && !isReadOnly() &&
        (event->key() == Qt::Key_Down || event->key() == Qt::Key_F4)) {
        openList(listItems());
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void StringField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // The drop-down list takes the focus while open; that is not the end of an entry.
    if (edited_ && !isReadOnly() && event->reason() != Qt::PopupFocusReason)
        emit left();
}

// ---- TextBoxWidget ------------------------------------------------------------

TextBoxWidget::TextBoxWidget(QWidget* parent) : QPlainTextEdit(parent)
{
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // Programmatic changes block signals; whatever arrives here is the user's.
        edited_ = true;
        keepWithinLimit();
    });
}

void TextBoxWidget::keepWithinLimit()
{
    if (limit_ <= 0)
        return;
    const QString text = toPlainText();
    int excess = Utf8Length(text) - limit_;
    if (excess <= 0)
        return;
    // What the user typed or pasted ends at the cursor: it is cut there, in the same
    // undo step as the edit itself.
    const qsizetype end = std::clamp<qsizetype>(textCursor().position(), 0, text.size());
    const qsizetype start = CutStart(text, end, &excess);
    const QSignalBlocker block(this);
    QTextCursor cut(document());
    cut.joinPreviousEditBlock();
    cut.setPosition(static_cast<int>(start));
    cut.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    if (excess > 0) {
        const QString rest = toPlainText();
        cut.setPosition(static_cast<int>(CutStart(rest, rest.size(), &excess)));
        cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
    }
    cut.endEditBlock();
}

void TextBoxWidget::focusOutEvent(QFocusEvent* event)
{
    bool wasEdited = edited_;
    edited_ = false;
    QPlainTextEdit::focusOutEvent(event);
    if (wasEdited && !isReadOnly())
        emit committed();
}

// ---- TabStyle -----------------------------------------------------------------

int TabStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                          const QWidget* widget) const
{
    if (metric == QStyle::PM_TabBarTabHSpace)
        return 6;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

// ---- MaskStyle ----------------------------------------------------------------

int MaskStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                         QStyleHintReturn* returnData) const
{
    if (hint == QStyle::SH_LineEdit_PasswordCharacter)
        return mask_.unicode();
    if (hint == QStyle::SH_LineEdit_PasswordMaskDelay)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
