// The small widgets the run-time builds panels from: the panel surface that
// scales its contents, LEDs, decorations, pictures and the edit fields that
// know when the user has finished an entry. Private to platform/ui.
#pragma once

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPixmap>
#include <QWidget>

#include <functional>

class QAction;

// A panel's widget: a window or a child widget whose controls sit at their
// resource geometry times the scale of the surface's size to the resource size.
class PanelSurface : public QWidget {
    Q_OBJECT
public:
    PanelSurface(int handle, QWidget* parent);
    int handle() const { return handle_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void mouse(QMouseEvent* event, bool dbl);
    int handle_;
};

class LedWidget : public QWidget {
public:
    explicit LedWidget(QWidget* parent) : QWidget(parent) {}
    void setOn(bool on)
    {
        if (on != on_) {
            on_ = on;
            update();
        }
    }
    void setColors(int on, int off, int frame);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void paintLed(QPainter& painter, bool on) const;

    bool on_ = false;
    int onColor_ = 0x30D040;
    int offColor_ = 0x303030;
    int frameColor_ = -1;
    // Both looks drawn once for the size and state they were drawn at: a live loop
    // switches the LED far more often than its look changes.
    QPixmap looks_[2];
    QSize looksSize_;
    qreal looksRatio_ = 0.0;
    bool looksEnabled_ = false;
};

class DecorationWidget : public QWidget {
public:
    explicit DecorationWidget(QWidget* parent) : QWidget(parent) {}
    void setColors(int frame, int fill);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int frame_ = 0xA0A0A0;
    int fill_ = -1;
};

class PictureWidget : public QWidget {
public:
    explicit PictureWidget(QWidget* parent) : QWidget(parent) {}
    void setImage(const QImage& image) { image_ = image; update(); }
    bool hasImage() const { return !image_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage image_;
};

// A numeric field with spin arrows. It keeps no value of its own: the run-time
// formats the text, and reads it back when the user finishes an entry. Text the
// user changed stays marked as edited until the run-time shows a value again, so
// a commit that keeps the value in force still replaces what was typed.
//
// A number cut at the field's edge reads as another number, so the field shows
// the first of its texts (the full one first, then ones with fewer digits) that
// fits, in a font no smaller than the floor; when none fits, a row of '#'. While
// the user edits, the full text stands.
class NumericBox : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit NumericBox(QWidget* parent);
    QLineEdit* edit() const { return lineEdit(); }
    void setShownText(const QString& text) { setShownTexts({text}); }
    // texts: the value's full text first, then shorter forms of the same value.
    void setShownTexts(const QStringList& texts);
    QString fullText() const { return texts_.value(0); }
    // The user changed the text since a value was last shown.
    bool edited() const { return edited_; }
    QString typedText() const { return lineEdit()->text(); }
    // The middle of the up or down arrow, in the field's coordinates.
    QPoint arrowCentre(bool up) const;
    // The smallest pixel size a text is shrunk to before a shorter one is taken.
    void setFloorPixelSize(int pixels);
    // The field's font and the fitted text follow the control's font, size and texts.
    void refit();
    // Texts set since the field last painted are fitted when it paints next (the
    // run-time calls this before the field's text paints): a value set thousands of
    // times a second is measured and laid out once a frame.
    void fitIfPending();

signals:
    void stepped(int steps);
    void committed(); // Enter
    void left();      // the focus left the field after an edit

protected:
    void stepBy(int steps) override;
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showText(const QString& text, const QFont& font);
    QStringList texts_;
    int floorPixels_ = 8;
    bool edited_ = false;
    bool fitPending_ = false;
};

// Spin boxes, rings, slides and the combo box's drop-down button, whose arrows and
// handles grow and shrink with the window's scale (the widget's "lumora_scale"
// property), as their text does.
class ScaledControlStyle : public QProxyStyle {
public:
    static ScaledControlStyle* instance();
    static constexpr const char* kScaleProperty = "lumora_scale";
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl sub, const QWidget* widget) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     const QPoint& pos, const QWidget* widget) const override;
};

// The bytes of text in UTF-8, counted without a copy of it (passwords pass here).
int Utf8Length(QStringView text);
// The longest start of text within bytes bytes of UTF-8, never cut inside a character.
QString CutToUtf8(const QString& text, int bytes);

// A one-line text field; Enter, or leaving it after an edit, finishes the entry.
// As a combo box it has a drop-down button listing its items. It keeps the text in
// force (the one last shown or taken), so an edit that comes back to it is no change.
class StringField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 32767; // the most a line edit holds
    explicit StringField(QWidget* parent);
    // The field holds at most bytes bytes of UTF-8 (0: no limit), what the program's
    // buffers keep of it: typed, pasted or written text past that is cut where it went
    // in, never inside a character. A line break in any text becomes a blank.
    void setLimit(int bytes);
    int limit() const { return limit_; }
    void setShownText(const QString& text);
    // The user changed the text since the field last committed.
    bool edited() const { return edited_; }
    // Edited, and no longer the text in force (a password: edited).
    bool changed() const;
    // The field's value: the text in force, while typed text waits to be taken (a
    // password: the text it holds).
    QString valueText() const;
    // The text as it stands is now the one in force.
    void taken();
    // Puts text in as the user's own typing (not yet taken).
    void typeText(const QString& text)
    {
        setText(text);
        edited_ = true;
    }
    // Empties the field after overwriting what it kept of its text: the text's own
    // storage and its undo history, so no copy of a typed password stays behind.
    void wipe();
    void setDropDown(bool present, bool visible);
    bool dropDownShown() const;
    // Opens the list of items under the field.
    void openList(const QStringList& items);

signals:
    void committed(); // Enter
    void left();      // the focus left the field after an edit
    void chosen(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void keepInForce();
    bool edited_ = false;
    QString inForce_; // never a password's text
    int limit_ = 0;
    QAction* drop_ = nullptr;
    int shownLength_ = 0;
    int undoEntries_ = 0; // at least as many as the undo history holds since the last wipe

public:
    // Set by the run-time: the items the drop-down button lists.
    std::function<QStringList()> listItems;
};

class TextBoxWidget : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextBoxWidget(QWidget* parent);
    bool edited() const { return edited_; }
    void clearEdited() { edited_ = false; }
    // At most bytes bytes of UTF-8 (0: no limit) of what the user types or pastes: past
    // that the text is cut where it went in, never inside a character.
    void setLimit(int bytes) { limit_ = bytes; }

signals:
    void committed();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void keepWithinLimit();
    bool edited_ = false;
    int limit_ = 0;
};

// Tab bars with narrower tab margins, so a row of page labels fits its control.
class TabStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override;
};

// Draws a password field's echo with a chosen mask character.
class MaskStyle : public QProxyStyle {
public:
    explicit MaskStyle(QChar mask) : mask_(mask) {}
    void setMask(QChar mask) { mask_ = mask; }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;

private:
    QChar mask_;
};
