// The combo box and the password control: two faces of a string control.
#include "platform/ui/runtime.h"
#include "platform/ui/widgets.h"

using namespace ui_impl;

namespace {

// Fails with the lookup's own error unless the control exists and is of the String kind. The combo
// and password helpers below build on it and add one flag check each.
int StringControl(int panel, int control, Control** out)
{
    return LookupKind(panel, control, Kind::String, out);
}

// A String control that is not a combo box, or is no longer one after Combo_DiscardComboBox, is
// refused with UIE_BAD_CONTROL. This is why every combo call except Combo_NewComboBox goes through
// here.
int ComboControl(int panel, int control, Control** out)
{
    if (int e = StringControl(panel, control, out))
        return e;
    return (*out)->combo ? 0 : UIE_BAD_CONTROL;
}

int PasswordControl(int panel, int control, Control** out)
{
    if (int e = StringControl(panel, control, out))
        return e;
    return (*out)->password ? 0 : UIE_BAD_CONTROL;
}

// The cast holds only for String controls, so callers reach it after StringControl or one of its
// two narrowers.
StringField* Field(Control* c) { return static_cast<StringField*>(c->widget.data()); }

} // namespace

// ---- Combo box ----------------------------------------------------------------

int Combo_NewComboBox(int panel, int control)
{
    Control* c;
    if (int e = StringControl(panel, control, &c))
        return e;
    // A string control is a combo or a password field, never both; PasswordCtrl_ConvertFromString
    // refuses combos the same way.
    if (c->password)
        return UIE_REFUSED;
    c->combo = true;
    // A new combo shows its drop-down at once. Calling this on a combo again keeps its items but
    // makes the drop-down visible again.
    c->comboDropVisible = true;
    ApplyState(*c);
    return 0;
}

int Combo_DiscardComboBox(int panel, int control)
{
    Control* c;
    if (int e = ComboControl(panel, control, &c))
        return e;
    c->combo = false;
    // Items and the combo's own frame colour are cleared. A later Combo_NewComboBox starts empty,
    // and ApplyLook falls back to the control's frameColor.
    c->comboItems.clear();
    c->comboFrameColor = -1;
    ApplyState(*c);
    return 0;
}

int Combo_InsertComboItem(int panel, int control, int index, const char* text)
{
    Control* c;
    if (int e = ComboControl(panel, control, &c))
        return e;
    if (!text)
        return UIE_BAD_VALUE;
    int count = static_cast<int>(c->comboItems.size());
    // -1 appends. With 3 items, -1 becomes 3 and the text goes last; 4 or -2 are refused.
    if (index == -1)
        index = count;
    if (index < 0 || index > count)
        return UIE_BAD_VALUE;
    c->comboItems.insert(index, QString::fromUtf8(text));
    return 0;
}

int Combo_DeleteComboItem(int panel, int control, int index, int count)
{
    Control* c;
    if (int e = ComboControl(panel, control, &c))
        return e;
    int size = static_cast<int>(c->comboItems.size());
    // The index is checked before the count, so an empty combo gives UIE_NOT_FOUND whatever count
    // is.
    if (index < 0 || index >= size)
        return UIE_NOT_FOUND;
    if (count < -1)
        return UIE_BAD_VALUE;
    // -1 deletes to the end, and a count past the end is cut. With 5 items, index 3 and count 10
    // remove 2; count 0 removes nothing.
    int n = count == -1 ? size - index : std::min(count, size - index);
    c->comboItems.remove(index, n);
    return 0;
}

int Combo_GetIndexFromValue(int panel, int control, int* index, const char* text)
{
    Control* c;
    if (int e = ComboControl(panel, control, &c))
        return e;
    if (!index || !text)
        return UIE_BAD_VALUE;
    // Exact, case-sensitive match; with duplicate texts the first index wins. On failure *index is
    // left untouched.
    int i = c->comboItems.indexOf(QString::fromUtf8(text));
    if (i < 0)
        return UIE_NOT_FOUND;
    *index = i;
    return 0;
}

int Combo_GetValueFromIndex(int panel, int control, int index, char* buffer, size_t bufferSize)
{
    Control* c;
    if (int e = ComboControl(panel, control, &c))
        return e;
    if (!buffer || bufferSize == 0)
        return UIE_BAD_VALUE;
    if (index < 0 || index >= c->comboItems.size())
        return UIE_NOT_FOUND;
    // Longer items are cut to bufferSize - 1 bytes without splitting a UTF-8 character.
    CopyText(c->comboItems[index], buffer, bufferSize);
    return 0;
}

int Combo_SetComboAttribute(int panel, int control, int attribute, int value)
{
    Control* c;
    if (int e = ComboControl(panel, control, &c))
        return e;
    switch (attribute) {
    case ATTR_FRAME_COLOR:
        // -1 means no frame colour of the combo's own; otherwise the value is 0xRRGGBB.
        if (value < -1 || value > 0xFFFFFF)
            return UIE_BAD_VALUE;
        c->comboFrameColor = value;
        ApplyLook(*c);
        return 0;
    case ATTR_VISIBLE:
        // Any nonzero value shows the drop-down.
        c->comboDropVisible = value != 0;
        ApplyState(*c);
        return 0;
    default:
        return UIE_BAD_ATTRIBUTE;
    }
}

int Combo_GetComboAttribute(int panel, int control, int attribute, int* value)
{
    Control* c;
    if (int e = ComboControl(panel, control, &c))
        return e;
    if (!value)
        return UIE_BAD_VALUE;
    switch (attribute) {
    case ATTR_FRAME_COLOR:
        *value = c->comboFrameColor;
        return 0;
    case ATTR_VISIBLE:
        *value = c->comboDropVisible ? 1 : 0;
        return 0;
    case ATTR_COMBO_ITEM_COUNT:
        *value = static_cast<int>(c->comboItems.size());
        return 0;
    default:
        return UIE_BAD_ATTRIBUTE;
    }
}

// ---- Password control ---------------------------------------------------------

int PasswordCtrl_ConvertFromString(int panel, int control)
{
    Control* c;
    if (int e = StringControl(panel, control, &c))
        return e;
    if (c->combo)
        return UIE_REFUSED;
    // Converting twice succeeds and changes nothing, so no second style is stacked.
    if (c->password)
        return 0;
    c->password = true;
    StringField* f = Field(c);
    // The style takes the current mask character and is parented to the field, so it goes with it;
    // ApplyState then switches the echo mode to Password.
    auto* style = new MaskStyle(c->maskChar);
    style->setParent(f);
    f->setStyle(style);
    ApplyState(*c);
    return 0;
}

namespace {

int SetMask(Control* c, QChar mask)
{
    // A tab or other non-printing character is refused, as is a null one.
    if (mask.isNull() || !mask.isPrint())
        return UIE_BAD_VALUE;
    c->maskChar = mask;
    StringField* f = Field(c);
    // The field reads its echo character when its style changes: give it a new one.
    QStyle* old = f->style();
    auto* style = new MaskStyle(mask);
    style->setParent(f);
    f->setStyle(style);
    // Only a MaskStyle is released, after the field has switched; any other style the field had is
    // left as it is.
    if (dynamic_cast<MaskStyle*>(old))
        old->deleteLater();
    return 0;
}

} // namespace

int PasswordCtrl_SetAttribute(int panel, int control, int attribute, int value)
{
    Control* c;
    if (int e = PasswordControl(panel, control, &c))
        return e;
    switch (attribute) {
    case ATTR_PASSWORD_MAX_LENGTH:
        // Zero is accepted; the limit is kept in maxLength for the getter and handed to the field.
        if (value < 0)
            return UIE_BAD_VALUE;
        c->maxLength = value;
        Field(c)->setLimit(value);
        return 0;
    case ATTR_PASSWORD_MASK_CHARACTER:
        // Only values that fit in one UTF-16 unit pass here, and SetMask still refuses
        // non-printing ones.
        if (value <= 0 || value > 0xFFFF)
            return UIE_BAD_VALUE;
        return SetMask(c, QChar(static_cast<char16_t>(value)));
    default:
        return UIE_BAD_ATTRIBUTE;
    }
}

int PasswordCtrl_SetAttribute(int panel, int control, int attribute, const char* value)
{
    Control* c;
    if (int e = PasswordControl(panel, control, &c))
        return e;
    if (!value)
        return UIE_BAD_VALUE;
    QString text = QString::fromUtf8(value);
    switch (attribute) {
    case ATTR_PASSWORD_VAL:
        // What the field held is a password too: nothing of it may stay behind.
        Field(c)->wipe();
        Field(c)->setShownText(text); // cut to the maximum length by the field
        return 0;
    case ATTR_PASSWORD_MASK_CHARACTER:
        // The mask given as text must be a single UTF-16 unit, so a character outside the Basic
        // Multilingual Plane, which takes two, is refused.
        if (text.size() != 1)
            return UIE_BAD_VALUE;
        return SetMask(c, text[0]);
    default:
        return UIE_BAD_ATTRIBUTE;
    }
}

int PasswordCtrl_GetAttribute(int panel, int control, int attribute, char* buffer,
                              size_t bufferSize)
{
    Control* c;
    if (int e = PasswordControl(panel, control, &c))
        return e;
    if (!buffer || bufferSize == 0)
        return UIE_BAD_VALUE;
    switch (attribute) {
    case ATTR_PASSWORD_VAL:
        // Unlike GetCtrlVal, which gives only mask characters for a password field, this returns
        // the typed text.
        CopyText(Field(c)->text(), buffer, bufferSize);
        return 0;
    case ATTR_PASSWORD_MASK_CHARACTER:
        CopyText(QString(c->maskChar), buffer, bufferSize);
        return 0;
    case ATTR_PASSWORD_MAX_LENGTH:
        // The getter only fills a buffer, so the maximum length comes back as decimal text, e.g.
        // "32".
        CopyText(QString::number(c->maxLength), buffer, bufferSize);
        return 0;
    default:
        return UIE_BAD_ATTRIBUTE;
    }
}
