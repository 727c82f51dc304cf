// For the platform's own libraries only (the report library's screen shots):
// the Qt widget behind a panel handle. Program code never includes this.
#pragma once

class QWidget;

// The panel's widget with its controls and child panels, or nullptr for a bad handle.
QWidget* PanelWidget(int panel);

// The body widget of a control (for tests that click the real widgets), or nullptr.
QWidget* ControlWidget(int panel, int control);
