// Small helpers on the variant's controls; an absent control (panel 0) is skipped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ui/ui.h"
#include "sensor_link/link_variant.h"

namespace link_ui {

inline void SetVisible(const CtrlRef& c, int visible)
{
    if (c.panel)
        SetCtrlAttribute(c.panel, c.control, ATTR_VISIBLE, visible);
}

inline void SetDimmed(const CtrlRef& c, int dimmed)
{
    if (c.panel)
        SetCtrlAttribute(c.panel, c.control, ATTR_DIMMED, dimmed);
}

inline void SetInt(const CtrlRef& c, int value)
{
    if (c.panel)
        SetCtrlVal(c.panel, c.control, value);
}

// On a text box this appends.
inline void SetText(const CtrlRef& c, const char* text)
{
    if (c.panel)
        SetCtrlVal(c.panel, c.control, text);
}

// With panel 0 the value is not written, so whatever the caller stored in *value beforehand stands
// as the result.
inline void GetU16(const CtrlRef& c, uint16_t* value)
{
    if (c.panel)
        GetCtrlVal(c.panel, c.control, value);
}

// An absent control leaves buffer untouched, so the caller's prior contents stand.
inline void GetText(const CtrlRef& c, char* buffer, size_t size)
{
    if (c.panel)
        GetCtrlVal(c.panel, c.control, buffer, size);
}

// Each status field gets the same text; on text-box fields it is appended, since it goes through
// SetText.
inline void SetStatusFields(const char* text)
{
    for (const CtrlRef& f : linkVariant.statusFields)
        SetText(f, text);
}

// An absent messageLog makes this a no-op.
inline void AppendLog(const char* text)
{
    SetText(linkVariant.messageLog, text);
}

} // namespace link_ui
