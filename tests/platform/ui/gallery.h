// The gallery panel with sample data in every control, for the look check.
#pragma once

#include <string>

// Loads panel 1 of gallery.uir from dir and fills it; answers the panel handle.
int LoadGallery(const std::string& dir);
