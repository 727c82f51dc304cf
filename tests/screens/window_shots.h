// What the two programs' screenshot tools share: the window sizes of their
// command line and saving a window, by its title, as a PNG file.
#pragma once

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/test_driver.h"

namespace window_shots {

using Sizes = std::vector<std::pair<int, int>>;

// argv[first..] as "WxH" sizes; none gives the main windows' default 790 x 548.
inline bool ParseSizes(int argc, char** argv, int first, const char* tool, Sizes* sizes)
{
    for (int i = first; i < argc; ++i) {
        int w = 0, h = 0;
        if (std::sscanf(argv[i], "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) {
            std::fprintf(stderr, "%s: %s is no size WxH\n", tool, argv[i]);
            return false;
        }
        sizes->emplace_back(w, h);
    }
    if (sizes->empty())
        sizes->emplace_back(790, 548);
    return true;
}

inline std::string SizeName(std::pair<int, int> size)
{
    return std::to_string(size.first) + "x" + std::to_string(size.second);
}

inline QWidget* WindowTitled(const QString& title)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            return w;
    return nullptr;
}

// Lets the last step's layout and repaints happen, then saves the window.
inline bool Save(const QString& title, const std::string& path, const char* tool)
{
    ui_test::RunFor(120);
    QWidget* w = WindowTitled(title);
    if (!w || !w->grab().save(QString::fromStdString(path), "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

} // namespace window_shots
