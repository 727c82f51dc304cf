// Reading resource files: the panel of a file with its controls and tab pages.
// Private to platform/ui.
#pragma once

#include "platform/ui/runtime.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace ui_impl {

// A resource that cannot be built: the code LoadPanel answers and the line it prints.
struct LoadError : std::runtime_error {
    LoadError(int code, const std::string& what) : std::runtime_error(what), code(code) {}
    int code;
};

// Typed reads of a resource object; `where` names it in the error text.
int JsonInt(const nlohmann::json& j, const char* key, const std::string& where, int fallback);
double JsonDouble(const nlohmann::json& j, const char* key, const std::string& where,
                  double fallback);
bool JsonBool(const nlohmann::json& j, const char* key, const std::string& where, bool fallback);
std::string JsonString(const nlohmann::json& j, const char* key, const std::string& where,
                       const std::string& fallback);
// "#RRGGBB" as 0xRRGGBB, or fallback when the key is absent.
int JsonColor(const nlohmann::json& j, const char* key, const std::string& where, int fallback);

// Graph and strip chart bodies from their resource entries (graphs.cpp).
QWidget* MakeGraph(Control& c, const nlohmann::json& j, const std::string& where, QWidget* parent);
QWidget* MakeStripChart(Control& c, const nlohmann::json& j, const std::string& where,
                        QWidget* parent);

// The height of a tab control's page bar in resource units: a page's area is
// the tab control's width by its height less this.
constexpr double TAB_BAR_UNITS = 26.0;

} // namespace ui_impl
