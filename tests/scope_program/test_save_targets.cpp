// Where the saves the user asks for may go: the save dialogs refuse the program's own
// settings files (and open again), a file that cannot be written is told with its path
// and the reason and stays as it was: the settings file on ACCEPT in a message, on
// closing on standard error.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "scope_program/comm_page.h"
#include "scope_program/panel_settings.h"
#include "scope_program/recorder.h"
#include "scope_program/startup.h"
#include "scope_program/transfer.h"
#include "tests/scope_program/scope_fixture.h"
#include "tests/file_nodes.h"
#include "tests/other_user.h"
#include "tests/run_command.h"
#include "tests/small_fs.h"

namespace fs = std::filesystem;

namespace {

// One save dialog of the program, reached through its control.
struct SaveDialog {
    const char* name;
    std::function<void()> prepare;      // brings its control into reach
    std::function<int()> open;          // the user's press
    std::function<std::string()> remembered;
    std::string cancelled;              // what a cancel shows: a popup's text, or the log's
    bool cancelTold = true;             // the cancel's text is a popup (else in the log)
};

struct OwnFile {
    const char* name;
    std::string spelled;  // the path the user picks for it
    bool exists;
};

std::string RefusalText(const std::string& path)
{
    return "The file \n" + path +
           "\nis one of this program's own settings files and is not replaced.\nPlease choose another name.";
}

mode_t Mode(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// What a save must leave as it was: owner, group, rights and the access ACL (as the
// filesystem keeps it, and as getfacl shows it).
struct Attributes {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    std::string acl;
    std::string aclText;
};

Attributes AttributesOf(const std::string& path)
{
    Attributes a;
    struct stat info{};
    if (lstat(path.c_str(), &info) == 0) {
        a.uid = info.st_uid;
        a.gid = info.st_gid;
        a.mode = info.st_mode & 07777;
    }
    char acl[4096];
    const ssize_t n = lgetxattr(path.c_str(), "system.posix_acl_access", acl, sizeof acl);
    if (n > 0)
        a.acl.assign(acl, static_cast<size_t>(n));
    if (FILE* p = popen(("getfacl -cn '" + path + "' 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, p)) > 0)
            a.aclText.append(buffer, got);
        pclose(p);
    }
    return a;
}

class SaveTargetTest : public ScopeTest {
protected:
    void Start()
    {
        StartSensor(Transport::Tcp);
        ASSERT_EQ(StartProgram(), 0);
        ASSERT_EQ(ui_test::Toggle(panels.mainPanel, MAINP_FILE), 0);
        ui_test::ClearPopups();
    }

    // The parameter file (SEND with the FILE target), the hardware information file
    // and the record file.
    std::vector<SaveDialog> Dialogs()
    {
        return {
            {"parameter file", [] { ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_COMM), 0); },
             [] { return ui_test::Commit(panels.mainPanel, MAINP_SEND); },
             [] { return std::string(panelSettings.parameterFilePath); }, "No file was selected!"},
            {"hardware information file",
             [] {
                 ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_COMM), 0);
                 ASSERT_EQ(ui_test::Commit(panels.commPage, COMM_TRY_TO_CONNECT), 0);
                 ASSERT_FALSE(ui_test::Ctrl(panels.commPage, COMM_HW_INFO_FILE).dimmed);
                 ResetTextBox(panels.commPage, COMM_MESSAGES, "");
             },
             [] { return ui_test::Commit(panels.commPage, COMM_HW_INFO_FILE); },
             [] { return std::string(panelSettings.hardwareFilePath); }, "ATTENTION!   NO FILE WAS SELECTED!\n\n",
             false},
            {"record file", [] { ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_RECORDER), 0); },
             [] { return ui_test::Commit(panels.recorderPage, RECORDER_SELECT_FILE); },
             [] { return std::string(panelSettings.recordFilePath); },
             "No filename was selected! \nRecording will not be done! "},
        };
    }

    // The four own files, each picked as another spelling of its path; LogoSettings.ini
    // does not exist.
    std::vector<OwnFile> OwnFiles()
    {
        WriteFileBytes(Path("AccessCodes.ini"), "; no codes yet\r\n");
        chmod(Path("AccessCodes.ini").c_str(), 0600);
        std::error_code ec;
        fs::create_directory_symlink(dir_, Path("here"), ec);
        return {
            {"PanelSettings.cfg", Path("PanelSettings.cfg"), true},
            {"AccessCodes.ini", dir_ + "/./AccessCodes.ini", true},
            {"SerialPorts.ini", Path("here/SerialPorts.ini"), true},
            {"LogoSettings.ini", Path("LogoSettings.ini"), false},
        };
    }
};

} // namespace

// Each save dialog refuses each own file with a message naming it and opens again; the
// name chosen then is saved, the own file is left as it was (or not made). A cancel of
// the dialog that opened again is a cancel.
TEST_F(SaveTargetTest, SaveDialogsKeepTheProgramsOwnFiles)
{
    Start();
    const std::vector<OwnFile> own = OwnFiles();
    std::vector<std::string> before;
    for (const OwnFile& f : own)
        before.push_back(ReadFileBytes(Path(f.name)));
    int n = 0;
    for (const SaveDialog& d : Dialogs()) {
        for (const OwnFile& f : own) {
            SCOPED_TRACE(std::string(d.name) + " onto " + f.name);
            d.prepare();
            ui_test::ClearPopups();
            const std::string other = Path("saved-" + std::to_string(++n) + ".ini");
            ui_test::AnswerFile(f.exists ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED, f.spelled);
            ui_test::AnswerFile(VAL_NEW_FILE_SELECTED, other);
            ASSERT_EQ(d.open(), 0);
            const auto& shown = ui_test::Popups();
            ASSERT_EQ(shown.size(), 3u);
            EXPECT_EQ(shown[0].kind, ui_test::PopupKind::File);
            EXPECT_EQ(shown[1].kind, ui_test::PopupKind::Message);
            EXPECT_EQ(shown[1].title, "ATTENTION!");
            EXPECT_EQ(shown[1].text, RefusalText(f.spelled));
            EXPECT_EQ(shown[2].kind, ui_test::PopupKind::File);
            EXPECT_EQ(shown[2].directory, shown[0].directory);
            EXPECT_EQ(shown[2].text, shown[0].text);
            EXPECT_EQ(d.remembered(), other);
            EXPECT_GT(ReadFileBytes(other).size(), 0u);
        }
        // Refused, then cancelled: nothing saved, the remembered path as it was.
        SCOPED_TRACE(std::string(d.name) + ", cancelled after a refusal");
        d.prepare();
        ui_test::ClearPopups();
        const std::string remembered = d.remembered();
        ui_test::AnswerFile(VAL_EXISTING_FILE_SELECTED, Path("PanelSettings.cfg"));
        ASSERT_EQ(d.open(), 0);
        const auto& shown = ui_test::Popups();
        ASSERT_GE(shown.size(), 3u);
        EXPECT_EQ(shown[1].text, RefusalText(Path("PanelSettings.cfg")));
        EXPECT_EQ(shown[2].kind, ui_test::PopupKind::File);
        if (d.cancelTold) {
            ASSERT_EQ(shown.size(), 4u);
            EXPECT_EQ(shown[3].text, d.cancelled);
        } else {
            EXPECT_EQ(shown.size(), 3u);
            EXPECT_EQ(Log(), d.cancelled);
        }
        EXPECT_EQ(d.remembered(), remembered);
    }
    for (size_t i = 0; i < own.size(); ++i) {
        EXPECT_EQ(ReadFileBytes(Path(own[i].name)), before[i]) << own[i].name;
        EXPECT_EQ(GetFileInfo(Path(own[i].name).c_str(), nullptr), own[i].exists ? 1 : 0) << own[i].name;
    }
}

// A save that cannot be written tells which file and why, and the old file stays as it
// was: on a full filesystem, a file made read-only (kept also as root, whom the system
// would let write it) and a read-only filesystem. What is no plain file in its place (a
// FIFO, a device) stays what it was; the dialog takes it for a new name. An existing
// record file whose old recording cannot go is not selected.
TEST_F(SaveTargetTest, FailedSavesAreToldAndKeepTheOldFile)
{
    SmallFilesystem small(64 * 1024);
    if (!small.Mounted())
        GTEST_SKIP() << small.WhyNot();
    Start();
    struct Target {
        const char* name;
        std::string reason;
        std::function<std::string(const std::string&)> arrange;  // the path for a file name, the old file made
        std::function<void()> undo;
        bool plain = true;  // else a node the dialog takes for a new name
    };
    const std::string old = "old contents\r\n";
    const auto node = [&](NodeKind kind) {
        return [this, kind](const std::string& name) {
            const std::string path = Path(name);
            const std::string why = MakeNode(kind, path);
            EXPECT_EQ(why, "");
            return path;
        };
    };
    const std::vector<Target> targets = {
        {"full filesystem", "No space left on device",
         [&](const std::string& name) {
             const std::string path = small.Path(name);
             WriteFileBytes(path, old);
             EXPECT_TRUE(small.Fill(0));
             return path;
         },
         [&] { small.Release(); }},
        {"read-only file", "Permission denied",
         [&](const std::string& name) {
             const std::string path = Path(name);
             WriteFileBytes(path, old);
             EXPECT_EQ(chmod(path.c_str(), 0444), 0);
             return path;
         },
         [] {}},
        {"read-only filesystem", "Read-only file system",
         [&](const std::string& name) {
             const std::string path = small.Path(name);
             WriteFileBytes(path, old);
             EXPECT_TRUE(small.ReadOnly(true));
             return path;
         },
         [&] { EXPECT_TRUE(small.ReadOnly(false)); }},
        {"FIFO", "not a regular file", node(NodeKind::Fifo), [] {}, false},
        {"character device", "not a regular file", node(NodeKind::Device), [] {}, false},
    };
    struct Told {
        const char* what;
        std::function<std::string(const std::string& path, const std::string& reason)> text;
        bool inLog;
        // For an existing file, when it differs.
        std::function<std::string(const std::string& path, const std::string& reason)> existing = nullptr;
    };
    const std::vector<Told> told = {
        {"parameter file",
         [](const std::string& p, const std::string& r) {
             return "The parameter file \n" + p + "\ncould not be written: " + r +
                    ".\nAn existing file of that name is left as it was.";
         },
         false},
        {"hardware information file",
         [](const std::string& p, const std::string& r) {
             return "ATTENTION!   HARDWARE INI FILE COULD NOT BE WRITTEN:\n" + p + "\n" + r + "\n\n";
         },
         true},
        {"record file",
         [](const std::string& p, const std::string& r) {
             return "The record file \n" + p + "\ncould not be written: " + r + ".";
         },
         false,
         [](const std::string& p, const std::string& r) {
             return "The record file \n" + p + "\ncould not be overwritten: " + r +
                    ".\nIt is left as it was and was not selected.";
         }},
    };
    const std::vector<SaveDialog> dialogs = Dialogs();
    int n = 0;
    for (size_t i = 0; i < dialogs.size(); ++i) {
        for (const Target& t : targets) {
            // Choosing an existing record file deletes it, which gives its space back.
            if (std::string(dialogs[i].name) == "record file" && std::string(t.name) == "full filesystem")
                continue;
            SCOPED_TRACE(std::string(dialogs[i].name) + " on a " + t.name);
            dialogs[i].prepare();
            const std::string path = t.arrange("target-" + std::to_string(++n) + ".ini");
            const mode_t mode = Mode(path);
            const NodeId before = IdOf(path);
            const std::string remembered = dialogs[i].remembered();
            ui_test::ClearPopups();
            ui_test::AnswerFile(t.plain ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED, path);
            if (t.plain)
                ui_test::AnswerConfirm(1);  // the record file: yes, take the existing file
            ASSERT_EQ(dialogs[i].open(), 0);
            const bool overwrite = t.plain && told[i].existing != nullptr;
            const std::string expected = (overwrite ? told[i].existing : told[i].text)(path, t.reason);
            if (overwrite) {
                EXPECT_EQ(dialogs[i].remembered(), remembered);
            }
            if (told[i].inLog) {
                EXPECT_EQ(Log(), expected);
            } else {
                ASSERT_FALSE(ui_test::Popups().empty());
                EXPECT_EQ(ui_test::Popups().back().title, "ATTENTION!");
                EXPECT_EQ(ui_test::Popups().back().text, expected);
            }
            t.undo();
            if (t.plain) {
                EXPECT_EQ(ReadFileBytes(path), old);
                EXPECT_EQ(Mode(path), mode);
            }
            EXPECT_EQ(IdOf(path), before);
            // No temporary file stays beside it.
            for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
                EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
            fs::remove(path);
        }
    }
    // A new record file whose header does not fit: told the same way.
    ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_RECORDER), 0);
    ASSERT_TRUE(small.Fill(0));
    ui_test::ClearPopups();
    const std::string fresh = small.Path("RecordFile.dat");
    ui_test::AnswerFile(VAL_NEW_FILE_SELECTED, fresh);
    ASSERT_EQ(ui_test::Commit(panels.recorderPage, RECORDER_SELECT_FILE), 0);
    ASSERT_EQ(ui_test::Popups().size(), 2u);
    EXPECT_EQ(ui_test::Popups()[1].text,
              "The record file \n" + fresh + "\ncould not be written: No space left on device.");
    EXPECT_EQ(ReadFileBytes(fresh), "");
}

// The settings file saved on closing and on ACCEPT: a read-only one is kept (also as
// root), and so is what is no plain file in its place; on ACCEPT that is said in a
// message, on closing on standard error.
TEST_F(SaveTargetTest, SettingsFileThatCannotBeWrittenIsToldWhereTheUserLooks)
{
    Start();
    const std::string path = Path("PanelSettings.cfg");
    const std::string saved = ReadFileBytes(path);
    struct Row {
        const char* name;
        std::string reason;
        std::function<std::string()> arrange;  // "" or why it cannot be made
        bool plain;
    };
    const auto node = [&](NodeKind kind) {
        return [&path, kind] {
            std::remove(path.c_str());
            return MakeNode(kind, path);
        };
    };
    const std::vector<Row> rows = {
        {"read-only file", "Permission denied",
         [&] {
             std::remove(path.c_str());
             WriteFileBytes(path, saved);
             return chmod(path.c_str(), 0444) == 0 ? "" : std::string("chmod failed");
         },
         true},
        {"FIFO", "not a regular file", node(NodeKind::Fifo), false},
        {"character device", "not a regular file", node(NodeKind::Device), false},
    };
    // ACCEPT for every row first: closing ends the program.
    for (const bool onAccept : {true, false}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (onAccept ? ", ACCEPT" : ", closing"));
            ASSERT_EQ(row.arrange(), "");
            const NodeId before = IdOf(path);
            ui_test::ClearPopups();
            testing::internal::CaptureStderr();
            if (onAccept) {
                ASSERT_EQ(ui_test::Commit(panels.commPage, COMM_ACCEPT), 0);
                EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
                ASSERT_EQ(ui_test::Popups().size(), 1u);
                EXPECT_EQ(ui_test::Popups()[0].title, "ATTENTION!");
                EXPECT_EQ(ui_test::Popups()[0].text, "The settings file \n" + path + "\ncould not be written: " +
                                                         row.reason +
                                                         ".\nThe settings are in use, but they were not saved.");
            } else {
                ASSERT_EQ(ui_test::ClosePanel(panels.mainPanel), 0);
                EXPECT_NE(testing::internal::GetCapturedStderr().find(path + " could not be written: " + row.reason +
                                                                      "; the settings were not saved\n"),
                          std::string::npos);
                for (const auto& p : ui_test::Popups())
                    EXPECT_NE(p.kind, ui_test::PopupKind::Message) << p.text;
            }
            EXPECT_EQ(IdOf(path), before);
            if (row.plain) {
                EXPECT_EQ(ReadFileBytes(path), saved);
                EXPECT_EQ(Mode(path), 0444u);
            }
            for (const auto& entry : fs::directory_iterator(dir_))
                EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
        }
    }
}

// The system decides who may write it, and a save leaves the file what it was: run as
// root, another user's file keeps its owner, group, rights and ACL, saved as the
// settings file on ACCEPT and on closing, and as a parameter file with FILE and SEND.
TEST_F(SaveTargetTest, AnotherUsersFileIsSavedWhereTheSystemAllowsItAndStaysTheirs)
{
    Start();
    const OtherUser user;
    if (!user.Usable())
        GTEST_SKIP() << user.WhyNot();
    struct Layout {
        const char* name;
        mode_t mode;
        const char* acl;  // an entry for a third user, or nullptr
        bool privateDir;  // the program directory is the user's own, 0700
    };
    const Layout layouts[] = {
        {"0644", 0644, nullptr, false},
        {"0600 in the user's 0700 directory", 0600, nullptr, true},
        {"0640 shared with a third user by an ACL", 0640, "u:61234:rw", false},
    };
    struct Save {
        const char* name;
        std::string file;
        std::function<int()> run;
        std::string written;  // what the saved file then holds
    };
    const std::vector<Save> saves = {
        {"ACCEPT", "PanelSettings.cfg", [] { return ui_test::Commit(panels.commPage, COMM_ACCEPT); },
         "[COMMUNICATION SETTINGS]"},
        {"FILE and SEND", "Parameter.ini",
         [this] {
             ui_test::AnswerFile(VAL_EXISTING_FILE_SELECTED, Path("Parameter.ini"));
             return ui_test::Commit(panels.mainPanel, MAINP_SEND);
         },
         "[PARAMETER]"},
        {"closing", "PanelSettings.cfg", [] { return ui_test::ClosePanel(panels.mainPanel); },
         "[COMMUNICATION SETTINGS]"},
    };
    for (const Save& save : saves) {
        for (const Layout& layout : layouts) {
            SCOPED_TRACE(std::string(save.name) + " over another user's " + layout.name);
            const std::string path = Path(save.file);
            WriteFileBytes(path, "");
            ASSERT_EQ(chown(path.c_str(), user.Uid(), user.Gid()), 0);
            ASSERT_EQ(chmod(path.c_str(), layout.mode), 0);
            if (layout.acl != nullptr && RunCommand({"setfacl", "-m", layout.acl, path}) != 0)
                GTEST_SKIP() << "no ACL here (setfacl, Debian package acl)";
            ASSERT_EQ(chown(dir_.c_str(), layout.privateDir ? user.Uid() : 0, layout.privateDir ? user.Gid() : 0), 0);
            ASSERT_EQ(chmod(dir_.c_str(), layout.privateDir ? 0700 : 0755), 0);
            const Attributes before = AttributesOf(path);
            ui_test::ClearPopups();
            testing::internal::CaptureStderr();
            ASSERT_EQ(save.run(), 0);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            for (const auto& p : ui_test::Popups())
                EXPECT_NE(p.kind, ui_test::PopupKind::Message) << p.text;
            EXPECT_NE(ReadFileBytes(path).find(save.written), std::string::npos);
            const Attributes after = AttributesOf(path);
            EXPECT_EQ(after.uid, before.uid);
            EXPECT_EQ(after.gid, before.gid);
            EXPECT_EQ(after.mode, before.mode);
            EXPECT_EQ(after.acl, before.acl);
            if (layout.acl != nullptr) {
                EXPECT_NE(after.aclText.find("user:61234:rw-"), std::string::npos) << after.aclText;
            }
            // The user can still read the file.
            EXPECT_EQ(user.Run([&] { return access(path.c_str(), R_OK) == 0 ? 0 : errno; }), 0);
        }
    }
}
