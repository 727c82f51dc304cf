/*
 * Saves a picture of a panel as a bitmap file. SavePanelDisplayToFile looks up the panel's widget
 * and passes it to SaveWidgetToBitmap. That function checks the arguments, clips the requested
 * area to the widget, grabs it, and shrinks it to the size limits. It then writes the image
 * through BeginFileReplacement and commits only after the save and flush succeed.
 */
#include "platform/report/report.h"

#include "platform/report/report_internal.h"
#include "platform/utility/replace_file.h"

#include <QImage>
#include <QPixmap>
#include <QFile>
#include <QWidget>

#include <algorithm>

// The widget behind a panel handle, from the user-interface library.
QWidget* PanelWidget(int panel);

namespace {

// The negative codes answered; 0 means the bitmap was written.
constexpr int kBadPanel = -1;
constexpr int kBadArea = -2;
constexpr int kGrabFailed = -3;
constexpr int kWriteFailed = -4;
constexpr int kBadPath = -5;

} // namespace

Rect MakeRect(int top, int left, int height, int width)
{
    return Rect{top, left, height, width};
}

namespace report_impl {

int SaveWidgetToBitmap(QWidget* widget, int scope, Rect area, int maxHeight, int maxWidth,
                       const char* path)
{
    if (widget == nullptr)
        return kBadPanel;
    if (path == nullptr || *path == '\0')
        return kBadPath;
    if (scope != VAL_VISIBLE_AREA && scope != VAL_FULL_PANEL)
        return kBadArea;
    const QRect whole = widget->rect();
    if (area.top < 0 || area.left < 0 || area.height < -1 || area.width < -1)
        return kBadArea;
    if (maxWidth == 0 || maxHeight == 0 || maxWidth < -1 || maxHeight < -1)
        return kBadArea;
    // With -1, the size runs to the widget's edge. For a 400x300 widget with top 50 and left 20,
    // that gives width 380 and height 250. An area lying wholly outside the widget clips to empty
    // and answers kBadArea.
    const int height = area.height == -1 ? whole.height() - area.top : area.height;
    const int width = area.width == -1 ? whole.width() - area.left : area.width;
    const QRect cut = QRect(area.left, area.top, width, height).intersected(whole);
    if (cut.isEmpty())
        return kBadArea;

    QImage image = widget->grab(cut).toImage();
    if (image.isNull())
        return kGrabFailed;
    // Shrunk to fit the limits, never enlarged.
    const int limitW = maxWidth > 0 ? maxWidth : image.width();
    const int limitH = maxHeight > 0 ? maxHeight : image.height();
    // For an 800x600 grab with maxWidth 400 and maxHeight -1, the limits are 400x600, and keeping
    // the aspect ratio gives 400x300.
    if (image.width() > limitW || image.height() > limitH)
        image = image.scaled(std::min(limitW, image.width()), std::min(limitH, image.height()),
                             Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // 24-bit colour: no alpha channel in the bitmap.
    image = image.convertToFormat(QImage::Format_RGB32);

    FileReplacement replacement;
    if (!BeginFileReplacement(path, &replacement))
        return kWriteFailed;
    QFile file;
    // DontCloseHandle leaves the descriptor to the replacement, so close only detaches the QFile.
    bool ok = file.open(replacement.fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle) &&
              image.save(&file, "BMP") && file.flush();
    file.close();
    if (!ok) {
        // Any failure in opening, saving or flushing abandons the replacement instead of
        // committing it.
        AbandonFileReplacement(&replacement);
        return kWriteFailed;
    }
    return CommitFileReplacement(&replacement) ? 0 : kWriteFailed;
}

} // namespace report_impl

int SavePanelDisplayToFile(int panel, int scope, Rect area, int maxHeight, int maxWidth,
                           const char* path)
{
    // A null widget from PanelWidget comes back as kBadPanel.
    return report_impl::SaveWidgetToBitmap(PanelWidget(panel), scope, area, maxHeight, maxWidth,
                                           path);
}
