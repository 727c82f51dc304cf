// Where popups go: centred on the window they belong to and wholly on that window's
// screen, frame included, and wide enough for their titles. The geometry is a pure
// function of rectangles, so it can be checked without a display.
#pragma once

#include <QPoint>
#include <QRect>
#include <QShowEvent>
#include <QSize>

class QMessageBox;
class QString;
class QWidget;

namespace ui_impl {

// The top-left of a frame of this size centred on the parent's frame and moved wholly
// into the area (the available part of a screen). A frame larger than the area keeps
// its top-left corner inside, where the title bar and the close box are. An empty
// parent centres the frame on the area.
QPoint CentredOnParent(const QRect& parentFrame, const QSize& frame, const QRect& area);

// Centres a top-level window on its parent's window and keeps its frame on the
// parent's screen. A window never shown has no frame yet: the parent's stands in,
// drawn by the same window manager. No parent: centred on the primary screen.
void PlaceOnParent(QWidget* window, QWidget* parent);

// The least width at which a window manager's title bar shows this title whole
// beside its icon and buttons (0 for no title).
int WidthForTitle(const QString& title);

// Raises the window's minimum width to fit its title; it only ever widens.
void WidenForTitle(QWidget* window);
// The same for a message box, which fixes its own size from its layout.
void WidenForTitle(QMessageBox& box);

// A dialog placed as every popup is, once it has the size it shows with (a message
// box sets its own size as it is shown).
template <class Dialog>
class PlacedDialog : public Dialog {
public:
    using Dialog::Dialog;

protected:
    void showEvent(QShowEvent* event) override
    {
        Dialog::showEvent(event);
        PlaceOnParent(this, this->parentWidget());
    }
};

} // namespace ui_impl
