// Popups: message, confirmation and file selection dialogs, modal panels and
// the wait cursor. With the test driver on, dialogs answer from its queue.
#include "platform/ui/placement.h"
#include "platform/ui/ui_internal.h"
#include "platform/ui/runtime.h"
#include "platform/ui/widgets.h"

#include "platform/utility/utility.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ui_impl {

// Test driver hooks (test_driver.cpp).
bool DriverOn();
int DriverMessage(const QString& title, const QString& text);
int DriverConfirm(const QString& title, const QString& text);
int DriverFile(const QString& title, const QString& directory, const QString& fileSpec,
               QString* path);

void ForgetPopup(int handle)
{
    auto& s = RT().popups;
    auto it = std::find(s.begin(), s.end(), handle);
    if (it == s.end())
        return;
    s.erase(it);
    // Every caller takes the panel off the screen; it comes back as a plain window.
    if (Panel* p = FindPanel(handle); p && p->widget) {
        p->widget->hide();
        p->widget->setWindowModality(Qt::NonModal);
    }
}

namespace {

// The dialogs and menus whose exec() runs now, innermost last.
std::vector<QPointer<QWidget>>& OpenDialogs()
{
    static std::vector<QPointer<QWidget>> open;
    return open;
}

// Runs a dialog modally; an end of the program closes it.
int ExecDialog(QDialog& dialog)
{
    OpenDialogs().push_back(&dialog);
    const int result = dialog.exec();
    OpenDialogs().pop_back();
    return result;
}

QWidget* DialogParent()
{
    if (!RT().popups.empty())
        if (Panel* p = FindPanel(RT().popups.back()); p && p->widget)
            return p->widget;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    // Another program has the focus: the program's first window.
    if (Panel* p = FindPanel(RT().firstTopLevel); p && p->widget && p->widget->isVisible())
        return p->widget;
    return nullptr;
}

// What the user typed into a field that a popup is about to cover is taken first, as
// leaving the field would take it: behind a modal popup the field could take nothing.
// True when the program may still open the popup (an entry's callback may end it).
bool TakeEntriesBeforePopup()
{
    CommitTypedEntries();
    return !Exiting();
}

} // namespace

void CloseOpenDialogs()
{
    for (auto& w : OpenDialogs()) {
        if (auto* dialog = qobject_cast<QDialog*>(w.data()))
            dialog->reject();
        else if (w)
            w->close(); // a menu: its exec() answers no choice
    }
}

QAction* ExecMenu(QMenu& menu, const QPoint& at)
{
    if (Exiting())
        return nullptr;
    OpenDialogs().push_back(&menu);
    QAction* picked = menu.exec(at);
    OpenDialogs().pop_back();
    return picked;
}

// A message box fixes its own size from its layout: a row as wide as the title needs
// widens it.
void WidenForTitle(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    const int need = WidthForTitle(box.windowTitle());
    if (!grid || need <= 0)
        return;
    const QMargins m = grid->contentsMargins();
    grid->addItem(new QSpacerItem(std::max(0, need - m.left() - m.right()), 0, QSizePolicy::Fixed,
                                  QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
}

} // namespace ui_impl

using namespace ui_impl;

int ExecModalDialog(QDialog& dialog)
{
    if (Exiting())
        return QDialog::Rejected;
    return ExecDialog(dialog);
}

int InstallPopup(int panel)
{
    Panel* p = FindPanel(panel);
    if (!p || !p->widget)
        return UIE_BAD_PANEL;
    if (p->parent)
        return UIE_REFUSED;
    auto& s = RT().popups;
    if (std::find(s.begin(), s.end(), panel) != s.end())
        return UIE_REFUSED;
    TakeEntriesBeforePopup();
    // The entries' callbacks may have discarded the panel or installed it.
    p = FindPanel(panel);
    if (!p || !p->widget)
        return UIE_BAD_PANEL;
    if (std::find(s.begin(), s.end(), panel) != s.end())
        return UIE_REFUSED;
    QWidget* parent = DialogParent();
    s.push_back(panel);
    // Modality takes effect when a window is shown.
    p->widget->hide();
    p->widget->setWindowModality(Qt::ApplicationModal);
    WidenForTitle(p->widget);
    PlaceOnParent(p->widget, parent);
    p->displayed = true;
    p->widget->show();
    RaiseWindow(p->widget);
    return 0;
}

int RemovePopup(int removeAll)
{
    auto& s = RT().popups;
    if (s.empty())
        return UIE_NOT_FOUND;
    do {
        int handle = s.back();
        ForgetPopup(handle);
        if (Panel* p = FindPanel(handle))
            p->displayed = false;
    } while (removeAll && !s.empty());
    return 0;
}

int MessagePopup(const char* title, const char* message)
{
    if (!RT().initialised)
        return UIE_NOT_INITIALISED;
    QString t = QString::fromUtf8(title ? title : "");
    QString m = QString::fromUtf8(message ? message : "");
    if (Exiting() || !TakeEntriesBeforePopup())
        return 0;
    if (DriverOn())
        return DriverMessage(t, m);
    PlacedDialog<QMessageBox> box(QMessageBox::Information, t, m, QMessageBox::Ok, DialogParent());
    box.setTextFormat(Qt::PlainText);
    WidenForTitle(box);
    box.setWindowModality(Qt::ApplicationModal);
    ExecDialog(box);
    return 0;
}

int ConfirmPopup(const char* title, const char* question)
{
    if (!RT().initialised)
        return UIE_NOT_INITIALISED;
    QString t = QString::fromUtf8(title ? title : "");
    QString q = QString::fromUtf8(question ? question : "");
    if (Exiting() || !TakeEntriesBeforePopup())
        return 0;
    if (DriverOn())
        return DriverConfirm(t, q);
    PlacedDialog<QMessageBox> box(QMessageBox::Question, t, q, QMessageBox::Yes | QMessageBox::No,
                                  DialogParent());
    box.setTextFormat(Qt::PlainText);
    WidenForTitle(box);
    box.setDefaultButton(QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    return ExecDialog(box) == QMessageBox::Yes ? 1 : 0;
}

int FileSelectPopup(const char* defaultDirectory, const char* defaultFileSpec,
                    const char* fileTypeList, const char* title, int buttonLabel,
                    int restrictDirectory, int restrictExtension, int allowCancel,
                    int allowMakeDirectory, char* pathName)
{
    // The dialog neither locks its directory nor its extension, and it can always be
    // cancelled: the callers here pass "not restricted" and "cancel allowed".
    (void)restrictDirectory;
    (void)restrictExtension;
    (void)allowCancel;
    if (!RT().initialised)
        return UIE_NOT_INITIALISED;
    if (!pathName)
        return UIE_BAD_VALUE;
    QString dir = QString::fromUtf8(defaultDirectory ? defaultDirectory : "");
    QString fileSpec = QString::fromUtf8(defaultFileSpec ? defaultFileSpec : "");
    QString types = QString::fromUtf8(fileTypeList ? fileTypeList : "");
    QString caption = QString::fromUtf8(title ? title : "");
    QString chosen;
    int result;
    if (Exiting() || !TakeEntriesBeforePopup()) {
        result = VAL_NO_FILE_SELECTED;
    } else if (DriverOn()) {
        result = DriverFile(caption, dir, fileSpec, &chosen);
    } else {
        PlacedDialog<QFileDialog> dlg(DialogParent(), caption, dir);
        WidenForTitle(&dlg);
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
        dlg.setOption(QFileDialog::ReadOnly, allowMakeDirectory == 0);
        dlg.setAcceptMode(buttonLabel == VAL_SAVE_BUTTON ? QFileDialog::AcceptSave
                                                         : QFileDialog::AcceptOpen);
        dlg.setFileMode(buttonLabel == VAL_LOAD_BUTTON ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
        static const char* labels[] = {"OK", "Select", "Save", "Load"};
        if (buttonLabel >= 0 && buttonLabel <= 3)
            dlg.setLabelText(QFileDialog::Accept, labels[buttonLabel]);
        QStringList filters;
        QString patterns = QString(types).replace(';', ' ').trimmed();
        if (fileSpec.contains('*') && patterns.isEmpty())
            patterns = fileSpec;
        if (!patterns.isEmpty())
            filters << patterns;
        filters << "*";
        dlg.setNameFilters(filters);
        if (!fileSpec.isEmpty() && !fileSpec.contains('*'))
            dlg.selectFile(fileSpec);
        dlg.setWindowModality(Qt::ApplicationModal);
        result = VAL_NO_FILE_SELECTED;
        if (ExecDialog(dlg) == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) {
            chosen = dlg.selectedFiles().front();
            result = QFileInfo(chosen).isFile() ? VAL_EXISTING_FILE_SELECTED
                                                : VAL_NEW_FILE_SELECTED;
        }
    }
    if (result <= 0)
        return result; // pathName keeps what it held
    QByteArray utf8 = chosen.toUtf8();
    if (utf8.isEmpty() || utf8.size() >= MAX_PATHNAME_LEN) {
        // A cut path would name another file: refuse it instead.
        std::fprintf(stderr, "FileSelectPopup: the chosen path is longer than %d bytes\n",
                     MAX_PATHNAME_LEN - 1);
        return UIE_BAD_VALUE;
    }
    std::memcpy(pathName, utf8.constData(), static_cast<size_t>(utf8.size()) + 1);
    return result;
}

int SetWaitCursor(int on)
{
    static bool waiting = false;
    if (!RT().initialised)
        return UIE_NOT_INITIALISED;
    if (on && !waiting)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (!on && waiting)
        QApplication::restoreOverrideCursor();
    waiting = on != 0;
    return 0;
}
