// "PanelSettings.cfg": the file ACCEPT writes, byte for byte, and the rules by which
// the start reads it.
#include <functional>

#include "platform/ini/ini.h"
#include "platform/ui/ui.h"
#include "scope_program/comm_page.h"
#include "scope_program/panel_settings.h"
#include "scope_program/recorder.h"
#include "scope_program/startup.h"
#include "sensor_link/link.h"
#include "tests/scope_program/scope_fixture.h"

namespace {

// Reads one attribute of the main panel; v starts at 0, so the caller sees 0 if the call leaves it
// untouched.
int Geometry(int attribute)
{
    int v = 0;
    GetPanelAttribute(panels.mainPanel, attribute, &v);
    return v;
}

// Returns the server combo's items in list order, index 0 first; the ServerHistory test shows that
// index 0 holds the most recently committed server.
std::vector<std::string> History()
{
    std::vector<std::string> items;
    int n = 0;
    Combo_GetComboAttribute(panels.commPage, COMM_SERVER, ATTR_COMBO_ITEM_COUNT, &n);
    for (int i = 0; i < n; ++i) {
        char text[1024] = {};
        Combo_GetValueFromIndex(panels.commPage, COMM_SERVER, i, text, sizeof text);
        items.emplace_back(text);
    }
    return items;
}

} // namespace

TEST_F(ScopeTest, AcceptWritesTheSettingsFileByteForByte)
{
    // The sensor must be reachable so that TRY TO CONNECT succeeds before ACCEPT writes the file.
    StartSensor(Transport::Tcp);
    ASSERT_EQ(StartProgram(), 0);
    const int c = panels.commPage;
    // The id contains quotes, so in the file's PANEL ID line they must appear escaped with
    // backslashes inside the quoted value.
    ASSERT_EQ(ui_test::SetValueAndCommit(c, COMM_SENSOR_ID, "LINE 7 \"EAST\""), 0);
    ASSERT_EQ(ui_test::SetValueAndCommit(c, COMM_SERVER, "localhost"), 0);
    ASSERT_EQ(ui_test::SetValueAndCommit(c, COMM_SERVER, "127.0.0.1"), 0);
    ASSERT_EQ(ui_test::Commit(c, COMM_TRY_TO_CONNECT), 0);
    ASSERT_EQ(ui_test::Commit(c, COMM_ACCEPT), 0);
    int page = -1;
    GetActiveTabPage(panels.mainPanel, TAB_MAIN, &page);
    // After a successful ACCEPT the main tab switches to the first parameter page.
    EXPECT_EQ(page, PAGE_PARA1);

    // Every line ends in CR LF, and each section is followed by an empty line, so the file ends
    // with two CR LF pairs.
    const std::string n = "\r\n";
    // LEFT and TOP are read back from the live panel because the window system decides them; WIDTH
    // and HEIGHT are the defaults 790 and 548. PARAMETER FILE and HARDWARE INI FILE are the
    // fixture directory itself, while RECORDER FILE is RecordFile.dat inside it. The key "IP
    // ADRESS" is spelled exactly as the program writes it, and PORT NUMBER is the simulator's port
    // as a quoted string.
    const std::string expected =
        "[GENERAL INFO]" + n + "FILE TYPE: = \"Panel Settings\"" + n + "SCOPE VERSION: = \"LUMORA1-Scope V2.0\"" + n +
        "PANEL ID: = \"LINE 7 \\\"EAST\\\"\"" + n + n +
        "[PANEL POSITION]" + n + "MAINPANEL FULLSCREEN = 0" + n +
        "MAINPANEL LEFT = " + std::to_string(Geometry(ATTR_LEFT)) + n +
        "MAINPANEL TOP = " + std::to_string(Geometry(ATTR_TOP)) + n + "MAINPANEL WIDTH = 790" + n +
        "MAINPANEL HEIGHT = 548" + n + n +
        "[DIRECTORIES]" + n + "PARAMETER FILE = \"" + dir_ + "\"" + n + "RECORDER FILE = \"" + dir_ +
        "/RecordFile.dat\"" + n + "HARDWARE INI FILE = \"" + dir_ + "\"" + n + n +
        "[IP ADDRESSES]" + n + "LIST ITEMS = 2" + n + "IP ADDR 1 = \"127.0.0.1\"" + n + "IP ADDR 2 = \"localhost\"" +
        n + n +
        "[COMMUNICATION SETTINGS]" + n + "COMPROTOCOL = 1" + n + "COMPORT = 1" + n + "BAUDRATE = 4" + n +
        "IP ADRESS = \"127.0.0.1\"" + n + "PORT NUMBER = \"" + std::to_string(sim_->Port()) + "\"" + n + n;
    EXPECT_EQ(ReadFileBytes(Path("PanelSettings.cfg")), expected);
    // ACCEPT also copies the sensor id to the recorder page, where it appears unescaped.
    EXPECT_EQ(ui_test::Ctrl(panels.recorderPage, RECORDER_SENSOR_ID).text, "LINE 7 \"EAST\"");
    EXPECT_EQ(sim_->RequestCount(), 4u);  // two identifications and parameter reads; ACCEPT asks nothing
}

// Each row writes a settings file with the INI library (or none), starts the program and
// checks what it took from the file.
TEST_F(ScopeTest, SettingsReadRules)
{
    using Put = std::function<void(IniText)>;
    // Builds a writer for the file-type entry in GENERAL INFO under the given key, so a row can
    // use "FILE TYPE" without the colon to produce a file the program must not accept.
    auto general = [](const char* key) {
        return [key](IniText ini) { Ini_PutString(ini, "GENERAL INFO", key, "Panel Settings"); };
    };
    // Runs the given writers in order; the vector is captured by copy, so the returned writer
    // still works after the row table is built.
    auto all = [](std::vector<Put> puts) {
        return [puts](IniText ini) {
            for (const Put& p : puts)
                p(ini);
        };
    };
    auto integer = [](const char* section, const char* tag, long v) {
        return [=](IniText ini) { Ini_PutInt(ini, section, tag, v); };
    };
    // Takes tag and value as std::string by value, so texts built with std::to_string stay alive
    // inside the closure; c_str is taken only when the writer runs.
    auto text = [](const char* section, std::string tag, std::string v) {
        return [=](IniText ini) { Ini_PutString(ini, section, tag.c_str(), v.c_str()); };
    };
    // Writes the valid file type, LIST ITEMS = listItems, and "IP ADDR k" = "hostk" for each k in
    // present. This lets a row declare more entries than are present, or leave gaps in the
    // numbering.
    auto history = [&](int listItems, std::vector<int> present) {
        std::vector<Put> puts{general("FILE TYPE:"), integer("IP ADDRESSES", "LIST ITEMS", listItems)};
        for (int k : present)
            puts.push_back(text("IP ADDRESSES", "IP ADDR " + std::to_string(k), "host" + std::to_string(k)));
        return all(puts);
    };
    // Puts the valid file type first, so the communication keys that follow are actually read.
    auto comm = [&](std::vector<Put> items) {
        items.insert(items.begin(), general("FILE TYPE:"));
        return all(items);
    };
    // 5 + 120 + 15 = 140 characters; the row checks that the recorder path is kept whole rather
    // than cut.
    const std::string longPath = "/tmp/" + std::string(120, 'p') + "/RecordFile.dat";
    const char* CS = COM_SETTINGS_SECTION;
    const char* PP = "PANEL POSITION";

    struct Row {
        const char* name;
        // A null writer means the row starts with no settings file at all.
        Put file;  // null: no settings file
        std::function<void()> check;
    };
    // The rows below that have no check of their own work as follows: "maximised" writes
    // FULLSCREEN 2 and expects a maximised panel; "a gap in the history" declares 3 items but
    // writes only 1 and 3, expecting the missing one to be skipped, not left blank; "no history"
    // gives a count of -1, so even the present IP ADDR 1 is ignored.
    const std::vector<Row> rows = {
        {"no file", nullptr, [this] {
             // With no file, both paths default to the fixture directory, and the communication
             // rings and fields keep their built-in defaults.
             EXPECT_STREQ(panelSettings.parameterFilePath, dir_.c_str());
             EXPECT_EQ(ui_test::Ctrl(panels.recorderPage, RECORDER_FILE_PATH).text, dir_ + "/RecordFile.dat");
             EXPECT_EQ(ui_test::Ctrl(panels.commPage, COMM_SENSOR_ID).text, "");
             EXPECT_EQ(ui_test::Ctrl(panels.commPage, COMM_PROTOCOL).value, PROTOCOL_RS232);
             EXPECT_EQ(ui_test::Ctrl(panels.commPage, COMM_COM_PORT).value, 1);
             EXPECT_EQ(ui_test::Ctrl(panels.commPage, COMM_BAUDRATE).value, 4);
             EXPECT_EQ(ui_test::Ctrl(panels.commPage, COMM_PORT_NUMBER).text, "10001");
             EXPECT_EQ(Geometry(ATTR_WIDTH), 790);
             EXPECT_TRUE(History().empty());
         }},
        {"the compensation program's file", all({general("FILE TYPE"), text("GENERAL INFO", "PANEL ID:", "X"),
                                                 integer(CS, "COMPROTOCOL", 1), text(CS, "PORT NUMBER", "5")}),
         [] {
             // The file type key lacks the colon, so nothing in the file is taken, not even
             // COMPROTOCOL, PORT NUMBER or PANEL ID.
             EXPECT_EQ(ui_test::Ctrl(panels.commPage, COMM_PROTOCOL).value, PROTOCOL_RS232);
             EXPECT_EQ(ui_test::Ctrl(panels.commPage, COMM_PORT_NUMBER).text, "10001");
             EXPECT_EQ(ui_test::Ctrl(panels.commPage, COMM_SENSOR_ID).text, "");
         }},
        {"maximised", all({general("FILE TYPE:"), integer(PP, "MAINPANEL FULLSCREEN", 2),
                           integer(PP, "MAINPANEL WIDTH", 600)}),
         [] { EXPECT_EQ(ui_test::PanelInfo(panels.mainPanel).zoom, VAL_MAXIMIZE); }},
        {"width missing", all({general("FILE TYPE:"), integer(PP, "MAINPANEL FULLSCREEN", 0),
                               integer(PP, "MAINPANEL LEFT", 30), integer(PP, "MAINPANEL TOP", 50),
                               integer(PP, "MAINPANEL HEIGHT", 500)}),
         [] {
             // Only the missing width falls back to 790; the height of 500 from the file is still
             // taken.
             EXPECT_EQ(Geometry(ATTR_WIDTH), 790);
             EXPECT_EQ(Geometry(ATTR_HEIGHT), 500);
         }},
        {"no zoom state", all({general("FILE TYPE:"), integer(PP, "MAINPANEL LEFT", 30),
                               integer(PP, "MAINPANEL TOP", 50), integer(PP, "MAINPANEL WIDTH", 600),
                               integer(PP, "MAINPANEL HEIGHT", 500)}),
         [] {
             // Without the FULLSCREEN key the whole geometry is ignored, so the width and height
             // in the file give way to 790 by 548.
             EXPECT_EQ(Geometry(ATTR_WIDTH), 790);
             EXPECT_EQ(Geometry(ATTR_HEIGHT), 548);
         }},
        {"15 history entries", history(15, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}), [] {
             // Fifteen entries are listed and present, but only the first ten are read, in file
             // order.
             EXPECT_EQ(History(), (std::vector<std::string>{"host1", "host2", "host3", "host4", "host5", "host6",
                                                            "host7", "host8", "host9", "host10"}));
         }},
        {"a gap in the history", history(3, {1, 3}),
         [] { EXPECT_EQ(History(), (std::vector<std::string>{"host1", "host3"})); }},
        {"no history", history(-1, {1}), [] { EXPECT_TRUE(History().empty()); }},
        {"a long path", all({general("FILE TYPE:"), text("DIRECTORIES", "RECORDER FILE", longPath)}),
         [&] { EXPECT_EQ(panelSettings.recordFilePath, longPath); }},
        {"server missing", comm({integer(CS, "COMPROTOCOL", 1), integer(CS, "COMPORT", 65537),
                                 integer(CS, "BAUDRATE", 2), text(CS, "PORT NUMBER", std::string(40, '7'))}),
         [] {
             // The row calls LoadComSettings itself and then inspects linkState.settings, which
             // that call fills. COMPROTOCOL 1 reads as TCP/IP, and a COMPORT of 65537 ends as 1. A
             // missing IP ADRESS gives an empty string, and the 40-digit port text is cut to 31
             // characters.
             LoadComSettings();
             EXPECT_EQ(linkState.settings.comProtocol, PROTOCOL_TCPIP);
             EXPECT_EQ(linkState.settings.comPort, 1);
             EXPECT_EQ(linkState.settings.baudrateIndex, 2);
             EXPECT_STREQ(linkState.settings.ipAdress, "");
             EXPECT_EQ(std::string(linkState.settings.portNumberText), std::string(31, '7'));
         }},
        {"a baud index outside the rates", comm({integer(CS, "BAUDRATE", 9), text(CS, "IP ADRESS", "h")}), [] {
             // A baud index of 9 is kept as written even though it lies outside the rates; a
             // missing PORT NUMBER falls back to "10001".
             LoadComSettings();
             EXPECT_EQ(linkState.settings.baudrateIndex, 9);
             EXPECT_STREQ(linkState.settings.ipAdress, "h");
             EXPECT_STREQ(linkState.settings.portNumberText, "10001");
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The file is written before the start, because the start is when the program reads it.
        if (r.file) {
            IniText ini = Ini_New(0);
            r.file(ini);
            ASSERT_EQ(Ini_WriteToFile(ini, Path("PanelSettings.cfg").c_str()), 0);
            Ini_Dispose(ini);
        }
        ASSERT_EQ(StartProgram(), 0);
        r.check();
        // Resetting the fixture between rows keeps one row's started program and settings from
        // carrying into the next.
        TearDown();
        SetUp();
    }
}

// Geometry from the file is bounded to the screen it is on: a size that fits and a place
// where the title bar can be reached; what is within that (and above the window's
// minimum size) is kept. Closing saves what was taken.
TEST_F(ScopeTest, WindowGeometryFromTheFileIsBoundedToTheScreen)
{
    // A first start is used only to learn the screen area; the fixture is then reset so that each
    // row starts fresh. The variables are passed in the order top, left, height, width.
    ASSERT_EQ(StartProgram(), 0);
    int at = 0, al = 0, ah = 0, aw = 0;
    ASSERT_EQ(GetScreenArea(0, 0, 1, 1, &at, &al, &ah, &aw), 0);
    TearDown();
    SetUp();
    // ar and ab are the right and bottom edges of that area.
    const int ar = al + aw;
    const int ab = at + ah;
    struct Geometry {
        int left, top, width, height;
    };
    struct Row {
        const char* name;
        Geometry file;
        Geometry taken;
    };
    // The expected values show the bounding rules. A size larger than the area shrinks to aw by
    // ah. A window past the right keeps its left 100 pixels inside, e.g. left ar + 10 becomes ar -
    // 100. A window past the bottom keeps 40 pixels of its top inside (ab - 40). A window off the
    // left keeps 100 pixels: al - 790 + 100 for width 790. Top above the area goes to at, while al
    // - 300 with width 800 is left as is.
    const Row rows[] = {
        {"a huge size", {al + 10, at + 40, 2000000000, 2000000000}, {al + 10, at + 40, aw, ah}},
        {"off every screen", {-50000, 90000, 790, 500}, {al - 790 + 100, ab - 40, 790, 500}},
        {"beyond the right and the bottom", {ar + 10, ab + 10, 800, 560}, {ar - 100, ab - 40, 800, 560}},
        {"above the top", {al + 20, at - 500, 800, 560}, {al + 20, at, 800, 560}},
        {"partly off, title bar within reach", {al - 300, at + 100, 800, 560}, {al - 300, at + 100, 800, 560}},
        {"within the screen", {al + 30, at + 50, 800, 560}, {al + 30, at + 50, 800, 560}},
    };
    const char* PP = "PANEL POSITION";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        IniText ini = Ini_New(0);
        Ini_PutString(ini, "GENERAL INFO", "FILE TYPE:", "Panel Settings");
        Ini_PutInt(ini, PP, "MAINPANEL FULLSCREEN", 0);
        Ini_PutInt(ini, PP, "MAINPANEL LEFT", r.file.left);
        Ini_PutInt(ini, PP, "MAINPANEL TOP", r.file.top);
        Ini_PutInt(ini, PP, "MAINPANEL WIDTH", r.file.width);
        Ini_PutInt(ini, PP, "MAINPANEL HEIGHT", r.file.height);
        ASSERT_EQ(Ini_WriteToFile(ini, Path("PanelSettings.cfg").c_str()), 0);
        Ini_Dispose(ini);
        ASSERT_EQ(StartProgram(), 0);
        // The offscreen platform keeps a window's frame (2 pixels) off a screen edge.
        constexpr int kFrame = 2;
        const ui_test::PanelState w = ui_test::PanelInfo(panels.mainPanel);
        // Position may differ by the frame width, but the size must match exactly.
        EXPECT_NEAR(w.left, r.taken.left, kFrame);
        EXPECT_NEAR(w.top, r.taken.top, kFrame);
        EXPECT_EQ(w.width, r.taken.width);
        EXPECT_EQ(w.height, r.taken.height);
        // Closing saves the settings; the saved geometry must equal what the window actually took,
        // not what the file asked for.
        ASSERT_EQ(ui_test::ClosePanel(panels.mainPanel), 0);
        IniText saved = Ini_New(0);
        ASSERT_EQ(Ini_ReadFromFile(saved, Path("PanelSettings.cfg").c_str()), 0);
        int left = 0, top = 0, width = 0, height = 0;
        Ini_GetInt(saved, PP, "MAINPANEL LEFT", &left);
        Ini_GetInt(saved, PP, "MAINPANEL TOP", &top);
        Ini_GetInt(saved, PP, "MAINPANEL WIDTH", &width);
        Ini_GetInt(saved, PP, "MAINPANEL HEIGHT", &height);
        Ini_Dispose(saved);
        EXPECT_EQ(left, w.left);
        EXPECT_EQ(top, w.top);
        EXPECT_EQ(width, w.width);
        EXPECT_EQ(height, w.height);
        TearDown();
        SetUp();
    }
}

TEST_F(ScopeTest, SavedHistoryKeepsTenEntries)
{
    // All fifteen entries are the same text, so the history limit is tested apart from any removal
    // of duplicates.
    IniText ini = Ini_New(0);
    Ini_PutString(ini, "GENERAL INFO", "FILE TYPE:", "Panel Settings");
    Ini_PutInt(ini, "IP ADDRESSES", "LIST ITEMS", 15);
    for (int k = 1; k <= 15; ++k)
        Ini_PutString(ini, "IP ADDRESSES", ("IP ADDR " + std::to_string(k)).c_str(), "h");
    ASSERT_EQ(Ini_WriteToFile(ini, Path("PanelSettings.cfg").c_str()), 0);
    Ini_Dispose(ini);
    ASSERT_EQ(StartProgram(), 0);
    EXPECT_EQ(History().size(), 10u);  // duplicates from the file are kept
    ASSERT_EQ(ui_test::ClosePanel(panels.mainPanel), 0);
    const std::string saved = ReadFileBytes(Path("PanelSettings.cfg"));
    // The saved file lists exactly ten entries: LIST ITEMS is 10, IP ADDR 10 is present, and IP
    // ADDR 11 is not.
    EXPECT_NE(saved.find("LIST ITEMS = 10\r\n"), std::string::npos);
    EXPECT_NE(saved.find("IP ADDR 10 = \"h\"\r\n"), std::string::npos);
    EXPECT_EQ(saved.find("IP ADDR 11"), std::string::npos);
}

// Commits of the server field: the text on top, no second copy, ten at most.
TEST_F(ScopeTest, ServerHistory)
{
    ASSERT_EQ(StartProgram(), 0);
    // The server field is only shown with TCP/IP, so the protocol is switched before committing
    // servers.
    ASSERT_EQ(ui_test::SetValueAndCommit(panels.commPage, COMM_PROTOCOL, PROTOCOL_TCPIP), 0);
    auto commit = [](const std::string& t) {
        ASSERT_EQ(ui_test::SetValueAndCommit(panels.commPage, COMM_SERVER, t.c_str()), 0);
    };
    commit("A");
    commit("B");
    // Committing "A" again moves it to the top instead of adding a second copy, giving {A, B}.
    commit("A");
    EXPECT_EQ(History(), (std::vector<std::string>{"A", "B"}));
    // Eight more commits fill the list to ten: h8 down to h1, then A, then B.
    for (int i = 1; i <= 8; ++i)
        commit("h" + std::to_string(i));
    EXPECT_EQ(History().size(), 10u);
    EXPECT_EQ(History().back(), "B");
    // A new text at the top pushes the oldest entry, B, out, so A becomes the last.
    commit("new");
    EXPECT_EQ(History().size(), 10u);
    EXPECT_EQ(History().front(), "new");
    EXPECT_EQ(History().back(), "A");
    // "h4" is already in the list, so it moves to the top and the count stays at 10.
    commit("h4");
    EXPECT_EQ(History().size(), 10u);
    EXPECT_EQ(History().front(), "h4");
    // In the order traced above, index 3 is h7; after the choice, the top entry and the link's
    // server address must agree.
    ASSERT_EQ(ui_test::ChooseComboItem(panels.commPage, COMM_SERVER, 3), 0);
    EXPECT_EQ(History()[0], linkState.settings.ipAdress);
}
