// For the platform's own libraries only (the report library's screen shots and
// print dialog): the Qt widget behind a panel handle, and the one way to run a dialog
// modally. Program code never includes this.
#pragma once

class QDialog;
class QWidget;

// The panel's widget with its controls and child panels, or nullptr for a bad handle.
QWidget* PanelWidget(int panel);

// The body widget of a control (for tests that click the real widgets), or nullptr.
QWidget* ControlWidget(int panel, int control);

// Runs a dialog modally as the platform's own popups run: the program's quit closes it
// as cancelled (QDialog::Rejected), and once the program is quitting it is not shown at
// all and answers Rejected at once.
int ExecModalDialog(QDialog& dialog);
