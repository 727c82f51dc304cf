// Shows the gallery panel, or renders it to a PNG file:
//   ui_gallery [--png out.png] [--seconds n] [--size WIDTHxHEIGHT]
#include "gallery.h"

#include "platform/ui/ui.h"
#include "platform/ui/ui_internal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int galleryPanel = 0;

int OnPanel(int, int event, void*, int, int)
{
    if (event == EVENT_CLOSE)
        QuitUserInterface(0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const char* png = nullptr;
    double seconds = -1;
    int width = 0, height = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--png"))
            png = argv[++i];
        else if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--size"))
            std::sscanf(argv[++i], "%dx%d", &width, &height);
    }
    CallbackTable table;
    table.panels = {{"OnPanel", &OnPanel}};
    if (!InitRunTime(argc, argv, table))
        return 1;
    galleryPanel = LoadGallery(UI_TEST_DATA_DIR);
    if (galleryPanel < 0)
        return 1;
    if (width > 0 && height > 0)
        SetPanelSize(galleryPanel, height, width);
    DisplayPanel(galleryPanel);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300)
        ProcessSystemEvents();
    if (seconds > 0) {
        while (t.elapsed() < seconds * 1000)
            ProcessSystemEvents();
    } else if (!png) {
        RunUserInterface();
    }
    if (png) {
        QPixmap shot = PanelWidget(galleryPanel)->grab();
        if (!shot.save(png)) {
            std::fprintf(stderr, "cannot write %s\n", png);
            return 1;
        }
        std::printf("%s: %dx%d\n", png, shot.width(), shot.height());
    }
    return 0;
}
