// The compensation program's variant of the sensor link.
#pragma once

// Fills linkVariant once the panels are loaded and the program paths are set.
void SetUpLinkVariant();
