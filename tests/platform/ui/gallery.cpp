/*
 * Builds a filled sample panel for a visual check. LoadGallery loads panel 1 of gallery.uir from
 * the given directory, then fills it with generated data: a logo picture, a combo list on a tab
 * page, two graph traces with two cursors, and a strip chart. MakeLogo draws a rounded gradient
 * badge with centred white text into a PNG in the temp directory and returns that path for the
 * picture control.
 */
#include "gallery.h"

#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <vector>

namespace {

std::string MakeLogo()
{
    QImage image(240, 84, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 84);
    g.setColorAt(0, QColor(0x1F, 0x4E, 0x8C));
    g.setColorAt(1, QColor(0x12, 0x30, 0x5A));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 236, 80), 10, 10);
    QFont f("Liberation Sans");
    f.setPixelSize(44);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 240, 84), Qt::AlignCenter, "LUMORA");
    p.end();
    // The name is fixed, so each call overwrites the same file in the temp directory.
    std::string path = QDir::tempPath().toStdString() + "/lumora_gallery_logo.png";
    image.save(QString::fromStdString(path));
    return path;
}

} // namespace

int LoadGallery(const std::string& dir)
{
    SetProjectDirOverride(dir.c_str());
    int panel = LoadPanel(0, "gallery.uir", 1);
    // The override is cleared right after the load, whether or not it succeeded, so later file
    // lookups do not use dir.
    SetProjectDirOverride(nullptr);
    // A negative result from LoadPanel is an error code; it is returned unchanged and nothing is
    // filled.
    if (panel < 0)
        return panel;
    DisplayImageFile(panel, 3, MakeLogo().c_str());

    int comm = 0;
    GetPanelHandleFromTabPage(panel, 6, 0, &comm);
    Combo_NewComboBox(comm, 5);
    Combo_SetComboAttribute(comm, 5, ATTR_FRAME_COLOR, 0xE0E0E0);
    for (const char* s : {"127.0.0.1", "localhost"})
        Combo_InsertComboItem(comm, 5, -1, s);
    SetCtrlVal(comm, 2, 1);

    // A scan: a pulse over a noisy base, and its bit line.
    std::vector<double> scan(128), bit(128);
    for (int i = 0; i < 128; ++i) {
        // x is 0 at sample 52 and grows by 1 every 9 samples, so the pulse peaks at 600 + 2900 =
        // 3500 there (plus the ripple) and is near the 600 base by about sample 25 or 79.
        double x = (i - 52) / 9.0;
        scan[i] = 600 + 2900 * std::exp(-x * x) + 60 * std::sin(i * 0.9);
        // A two-level step: 3800 where the scan passes 2000, else 200. Sample 0 (x ≈ -5.8, scan ≈
        // 600) gives 200; sample 52 (scan ≈ 3500) gives 3800.
        bit[i] = scan[i] > 2000 ? 3800 : 200;
    }
    PlotY(panel, 7, scan.data(), 128, VAL_DOUBLE, VAL_CONNECTED_POINTS, VAL_SOLID_CIRCLE, VAL_SOLID, 1,
          0x0050C8);
    PlotY(panel, 7, bit.data(), 128, VAL_DOUBLE, VAL_THIN_LINE, VAL_NO_POINT, VAL_DASH, 1, 0xD04000);
    // Each cursor sits exactly on the scan's value at its sample, here 40 and 64.
    SetGraphCursor(panel, 7, 1, 40, scan[40]);
    SetGraphCursor(panel, 7, 2, 64, scan[64]);

    // Live data: REF, RAW and the threshold, 100 frames of three values.
    std::vector<double> live;
    for (int k = 0; k < 100; ++k) {
        // Each frame pushes three values in the order raw, 2500, 3100, so live ends up holding 300
        // doubles.
        double raw = 2400 + 900 * std::sin(k / 9.0) + 120 * std::sin(k * 1.7);
        live.push_back(raw);
        live.push_back(2500);
        live.push_back(2500 + 600);
    }
    // The count passed is all 300 values, which is 100 frames of three.
    PlotStripChart(panel, 16, live.data(), static_cast<int>(live.size()), 0, 0, VAL_DOUBLE);
    return panel;
}
