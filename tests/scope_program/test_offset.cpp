// The access-code popup and the offset page: access levels, the four offset exchanges.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/ini/ini.h"
#include "platform/ui/ui.h"
#include "scope_access/access_codes.h"
#include "scope_program/comm_page.h"
#include "scope_program/live_data.h"
#include "scope_program/offset.h"
#include "scope_program/parameters.h"
#include "scope_program/startup.h"
#include "sensor_link/link.h"
#include "tests/scope_program/scope_fixture.h"
#include "tests/wait_step.h"

using namespace sensor_sim;

namespace {

// Neither the test's user nor root.
uid_t OtherUser()
{
    // Picks 65534, or 65533 when the test already runs as 65534, so the id is never the test's own
    // effective user and never 0.
    return geteuid() == 65534 ? 65533 : 65534;
}

constexpr const char* kFirstCode = "firstcode";
// Exactly 20 letters, the field's length, so the 23 letters typed later and cut to 20 give this
// same code.
constexpr const char* kSecondCode = "abcdefghijklmnopqrst";  // the field's 20 characters

int ActivePage()
{
    int page = -1;
    GetActiveTabPage(panels.mainPanel, TAB_MAIN, &page);
    return page;
}

bool OffsetPageVisible()
{
    // Starts at -1 so a failed attribute read counts as hidden rather than as visible.
    int visible = -1;
    GetTabPageAttribute(panels.mainPanel, TAB_MAIN, PAGE_OFFSET, ATTR_VISIBLE, &visible);
    return visible == 1;
}

// 0 page hidden, 1 factor box read-only and its button hidden, 2 both operable; -1 otherwise.
int AccessLevelShown()
{
    // Level 0 is judged only by the page being hidden; the controls on it are not looked at then.
    if (!OffsetPageVisible())
        return 0;
    const auto box = ui_test::Ctrl(panels.offsetPage, OFFSET_PAGE_SETTING_TIME_FACTOR);
    const auto button = ui_test::Ctrl(panels.offsetPage, OFFSET_PAGE_SEND_FACTOR);
    // Level 1 needs all three: the factor box an indicator, not operable, and the send-factor
    // button hidden.
    if (box.mode == VAL_INDICATOR && !box.operable && !button.visible)
        return 1;
    if (box.mode == VAL_VALIDATE && box.operable && button.visible && button.operable)
        return 2;
    // A mixed state, such as a visible button beside a read-only box, matches no level and gives
    // -1, so a half-applied level fails the comparison.
    return -1;
}

bool PopupOpen()
{
    // True only while the password panel is the active popup, not merely loaded.
    return ui_test::ActivePopupPanel() == panels.passwordPanel;
}

std::string CodeField()
{
    return ui_test::Ctrl(panels.passwordPanel, PASSWORDP_CODE).text;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports AddressSanitizer through __has_feature; GCC defines __SANITIZE_ADDRESS__ instead,
// which the test checks beside this macro.
#define LUMORA_HAS_ASAN 1
#endif
#endif
#ifndef LUMORA_HAS_ASAN
// Without either sign the macro is 0, so the preprocessor test in the skip always has a value to
// read.
#define LUMORA_HAS_ASAN 0
#endif

// Where this process's writable memory holds text as UTF-16 characters a fixed stride
// apart: 2 bytes for a string, more for an array of records (undo entries, say).
std::vector<std::string> Utf16Copies(const std::string& text)
{
    // Each entry is the maps line of a region holding a match, with the stride found; an empty
    // result means no copy.
    std::vector<std::string> found;
    constexpr size_t kMaxStride = 32;
    // Longest byte span a match can cover: for the 17-letter test code, 16 * 32 + 2 = 514 bytes.
    const size_t span = (text.size() - 1) * kMaxStride + 2;
    std::ifstream maps("/proc/self/maps");
    const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    // Reads 16 MiB at a time so large regions are not copied whole.
    std::vector<unsigned char> chunk(16u << 20);
    std::string line;
    // If /proc/self/mem cannot be opened, the loop never runs and the search reports nothing.
    while (mem >= 0 && std::getline(maps, line)) {
        unsigned long from = 0, to = 0;
        char perms[5] = {};
        // Parses "start-end perms" from each maps line; regions that are not both readable and
        // writable are skipped.
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, perms) != 3 || perms[0] != 'r' || perms[1] != 'w')
            continue;
        // In pieces that overlap by a match's length.
        for (unsigned long at = from; at < to; at += chunk.size() - span) {
            // Reads no further than the region's end; the last piece may be shorter than the
            // buffer.
            const ssize_t n = pread(mem, chunk.data(), std::min<unsigned long>(chunk.size(), to - at),
                                    static_cast<off_t>(at));
            // A region that cannot be read is left at its first failing piece.
            if (n <= 0)
                break;
            const size_t size = static_cast<size_t>(n);
            for (size_t p = 0; p + 1 < size; ++p) {
                // A candidate start is the first letter as a low byte followed by a zero byte, the
                // little-endian UTF-16 form of an ASCII character.
                if (chunk[p] != static_cast<unsigned char>(text[0]) || chunk[p + 1] != 0)
                    continue;
                // Tries every even stride from 2 to 32: stride 2 is a plain UTF-16 string, larger
                // strides catch one letter per fixed-size record.
                for (size_t stride = 2; stride <= kMaxStride; stride += 2) {
                    size_t k = 1;
                    for (; k < text.size(); ++k) {
                        const size_t q = p + k * stride;
                        // A match running past the bytes read is dropped here; because pieces
                        // overlap by span bytes, the next piece holds it whole.
                        if (q + 1 >= size || chunk[q] != static_cast<unsigned char>(text[k]) || chunk[q + 1] != 0)
                            break;
                    }
                    // Each stride that matches is recorded, so one place can be listed more than
                    // once.
                    if (k == text.size())
                        found.push_back(line + " (stride " + std::to_string(stride) + ")");
                }
            }
            // Stops once this piece reached the region's end, instead of stepping into a further
            // overlapping read.
            if (at + size >= to)
                break;
        }
    }
    if (mem >= 0)
        close(mem);
    return found;
}

class OffsetTest : public ScopeTest {
protected:
    // Each test starts its own TCP sensor and program and clears the requests the startup made, so
    // later checks count only the test's own exchanges.
    void Start()
    {
        StartSensor(Transport::Tcp);
        ASSERT_EQ(StartProgram(), 0);
        sim_->ClearRequests();
    }
    double Value(int control) const { return ui_test::Ctrl(panels.offsetPage, control).value; }
    // The offset requests since the last ClearRequests.
    std::vector<SimRequest> OffsetRequests() const
    {
        // Keeps the requests in their arrival order, with other orders left out.
        std::vector<SimRequest> r;
        for (const auto& q : sim_->Requests())
            if (q.order == ORDER_OFFSET)
                r.push_back(q);
        return r;
    }
};

} // namespace

// A code typed key by key and accepted leaves no copy behind: not in the field's text,
// nor in its undo history.
TEST_F(OffsetTest, AnAcceptedCodeLeavesNoCopyInMemory)
{
#if defined(__SANITIZE_ADDRESS__) || LUMORA_HAS_ASAN
    // AddressSanitizer keeps freed memory, contents and all, in its quarantine, and its
    // shadow spans terabytes: the search tells something only in a plain build.
    GTEST_SKIP() << "not meaningful under AddressSanitizer";
#endif
    // A code no other test types, so any copy found can only come from this test's typing.
    const std::string code = "quixoticzebrawolf";  // typed in no other test
    Start();
    ASSERT_EQ(SetAccessCode(ACCESS_LEVEL_FIRST, code.c_str()), 0);
    ASSERT_EQ(ui_test::RightDoubleClick(panels.paraPage1, PARA1_DECORATION), 0);
    ASSERT_TRUE(PopupOpen());
    // Typed key by key with a closing newline, which commits the field as a user's Enter would.
    ASSERT_EQ(ui_test::TypeKeys(panels.passwordPanel, PASSWORDP_CODE, (code + "\n").c_str()), 0);
    ASSERT_EQ(AccessLevelShown(), 1);
    // Every entry names a writable region and stride where the code still lay in UTF-16.
    EXPECT_EQ(Utf16Copies(code), std::vector<std::string>{});
}

// Every level and its transitions, in one run: each accepted or refused code costs a hash check.
TEST_F(OffsetTest, AccessLevelsAndTheirTransitions)
{
    Start();
    // Taken as a local so the lambdas below can name it.
    const int deco = PARA1_DECORATION;
    // At start the page cannot be reached, and a right click on the decoration shows nothing.
    EXPECT_EQ(AccessLevelShown(), 0);
    // Without access the offset page's buttons refuse a commit.
    EXPECT_EQ(ui_test::Commit(panels.offsetPage, OFFSET_PAGE_GET), UIE_REFUSED);
    // A single right click must not open the popup; only the double click does.
    ASSERT_EQ(ui_test::RightClick(panels.paraPage1, deco), 0);
    EXPECT_TRUE(ui_test::Popups().empty());
    EXPECT_FALSE(PopupOpen());

    auto open = [] {
        // Whatever the field held, it opens empty.
        PasswordCtrl_SetAttribute(panels.passwordPanel, PASSWORDP_CODE, ATTR_PASSWORD_VAL, "leftover");
        ASSERT_EQ(ui_test::RightDoubleClick(panels.paraPage1, deco), 0);
        ASSERT_TRUE(PopupOpen());
        EXPECT_EQ(CodeField(), "");
        // Over the middle of the main window.
        const auto main = ui_test::PanelInfo(panels.mainPanel);
        const auto popup = ui_test::PanelInfo(panels.passwordPanel);
        // Centres are compared within one pixel, allowing for integer halving of odd widths.
        EXPECT_NEAR(popup.left + popup.width / 2, main.left + main.width / 2, 1);
        EXPECT_NEAR(popup.top + popup.height / 2, main.top + main.height / 2, 1);
    };
    auto type = [](const char* text) {
        // Returns a closure, so a row can store the typing and run it later.
        return [text] { ASSERT_EQ(ui_test::SetValueAndCommit(panels.passwordPanel, PASSWORDP_CODE, text), 0); };
    };
    auto openAndType = [open, type](const char* text) {
        // Opens the popup and then types into it, as one row action.
        return [open, type, text] { open(); type(text)(); };
    };
    auto configure = [] {
        ASSERT_EQ(SetAccessCode(ACCESS_LEVEL_FIRST, kFirstCode), 0);
        ASSERT_EQ(SetAccessCode(ACCESS_LEVEL_SECOND, kSecondCode), 0);
    };
    struct Row {
        const char* what;
        std::function<void()> act;
        int level;
        bool popupOpen;
        bool wrongMessage;
    };
    // Rows run in order, each from the state the previous row left: the first two come before any
    // code is configured, so even the first code is wrong, and the second row types into the popup
    // still open from the first.
    const std::vector<Row> rows = {
        {"nothing configured: the first code", openAndType(kFirstCode), 0, true, true},
        {"nothing configured: an empty text", type(""), 0, true, true},
        {"closing the popup", [] { ASSERT_EQ(ui_test::ClosePanel(panels.passwordPanel), 0); }, 0, false, false},
        {"codes configured", configure, 0, false, false},
        {"first code", openAndType(kFirstCode), 1, false, false},
        {"second code", openAndType(kSecondCode), 2, false, false},
        {"first code after the second", openAndType(kFirstCode), 1, false, false},
        {"a wrong code", openAndType("wrongcode"), 1, true, true},
        {"one upper-case letter", type("firstCode"), 1, true, true},
        {"23 letters typed: the field keeps 20, the second code",
         [] {
             // Sets 23 letters straight into the field to show that it keeps only its first 20.
             PasswordCtrl_SetAttribute(panels.passwordPanel, PASSWORDP_CODE, ATTR_PASSWORD_VAL,
                                       "abcdefghijklmnopqrstuvw");
             // The field shows one asterisk per kept letter, never the letters themselves.
             EXPECT_EQ(CodeField(), std::string(20, '*'));
             ASSERT_EQ(ui_test::Commit(panels.passwordPanel, PASSWORDP_CODE), 0);
         },
         2, false, false},
        {"closing the popup keeps the level",
         [open] { open(); ASSERT_EQ(ui_test::ClosePanel(panels.passwordPanel), 0); }, 2, false, false},
        {"the close button",
         [] {
             // The close button is found by name; the ASSERT_GT fails the row if no such control
             // exists.
             const int close = ui_test::ControlId(panels.offsetPage, "CLOSE_OFFSET");
             ASSERT_GT(close, 0);
             ASSERT_EQ(ui_test::Commit(panels.offsetPage, close), 0);
         },
         0, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Cleared for each row so the popup count below belongs to that row alone.
        ui_test::ClearPopups();
        r.act();
        EXPECT_EQ(AccessLevelShown(), r.level);
        EXPECT_EQ(PopupOpen(), r.popupOpen);
        EXPECT_EQ(CodeField(), "");  // no code stays in the field, accepted or not
        if (r.wrongMessage) {
            ASSERT_EQ(ui_test::Popups().size(), 1u);
            EXPECT_EQ(ui_test::Popups()[0].title, "ATTENTION!");
            EXPECT_EQ(ui_test::Popups()[0].text, "Wrong password. \nPlease try again.");
        } else {
            EXPECT_TRUE(ui_test::Popups().empty());
        }
        // Whenever a code is accepted and the popup has closed, the program has brought the offset
        // page to the front.
        if (r.level > 0 && !r.popupOpen) {
            EXPECT_EQ(ActivePage(), PAGE_OFFSET);
        }
    }
    // After the close button, the active page is the first parameter page again, and access is
    // gone.
    EXPECT_EQ(ActivePage(), PAGE_PARA1);
    EXPECT_EQ(ui_test::Commit(panels.offsetPage, OFFSET_PAGE_GET), UIE_REFUSED);
    // Neither code went anywhere a user or a file could read it.
    const std::string codes = ReadFileBytes(Path("AccessCodes.ini"));
    // The file holds an argon2id hash rather than either code.
    EXPECT_NE(codes.find("$argon2id$"), std::string::npos);
    for (const char* code : {kFirstCode, kSecondCode}) {
        EXPECT_EQ(codes.find(code), std::string::npos);
        EXPECT_EQ(Log().find(code), std::string::npos);
    }
    // Access handling never talked to the sensor.
    EXPECT_TRUE(sim_->Requests().empty());
}

// While the access-code file is refused, cannot be read or holds a malformed code, the
// right code is not called wrong: the message names the file and why it is not used, and
// the code appears nowhere.
TEST_F(OffsetTest, ARefusedCodeFileIsNamedInsteadOfAWrongPassword)
{
    Start();
    ASSERT_EQ(SetAccessCode(ACCESS_LEVEL_FIRST, kFirstCode), 0);
    const std::string file = Path("AccessCodes.ini");
    const std::string original = ReadFileBytes(file);
    const struct {
        const char* what;
        // Returns 0 when the file was changed, or the errno that stopped the change.
        std::function<int()> refuse;  // 0, or the errno that stops it
        std::function<void()> mend;
        std::string reason;
    } rows[] = {
        {"writable by others", [&] { return chmod(file.c_str(), 0666) == 0 ? 0 : errno; },
         [&] { chmod(file.c_str(), 0600); }, "others than its owner can write it (rights 0666)"},
        {"another user's", [&] { return chown(file.c_str(), OtherUser(), static_cast<gid_t>(-1)) == 0 ? 0 : errno; },
         [&] { ASSERT_EQ(chown(file.c_str(), geteuid(), getegid()), 0); },
         "it belongs to another user (user id " + std::to_string(OtherUser()) + ")"},
        {"in a directory anyone can write", [&] { return chmod(dir_.c_str(), 0777) == 0 ? 0 : errno; },
         [&] { chmod(dir_.c_str(), 0700); }, "others than its owner can write its directory (rights 0777)"},
        // Larger than any file of ours: it cannot be read, and that is its reason.
        {"too large to be read", [&] { return truncate(file.c_str(), 65 * 1024) == 0 ? 0 : errno; },
         [&] { WriteFileBytes(file, original); }, "it cannot be read (File too large)"},
        {"a malformed second code",
         [&] {
             // Reads the whole file, replaces only the second code's hash with text in no hash
             // form, and writes it back.
             IniText ini = Ini_New(0);
             Ini_ReadFromFile(ini, file.c_str());
             Ini_PutString(ini, "ACCESS CODES", "SECOND ACCESS CODE HASH", "not a hash");
             const int written = Ini_WriteToFile(ini, file.c_str());
             Ini_Dispose(ini);
             return written == 0 ? 0 : errno;
         },
         [&] { WriteFileBytes(file, original); }, "its second access code is malformed (not a hash this program stores)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const int error = row.refuse();
        // Giving the file to another user fails with EPERM unless the test runs as root, so that
        // row is left out then.
        if (error == EPERM)
            continue;  // giving a file away needs root
        ASSERT_EQ(error, 0);
        ui_test::ClearPopups();
        ASSERT_EQ(ui_test::RightDoubleClick(panels.paraPage1, PARA1_DECORATION), 0);
        ASSERT_TRUE(PopupOpen());
        // Captures stderr so the reason the program prints there can be checked as well as the
        // popup.
        testing::internal::CaptureStderr();
        ASSERT_EQ(ui_test::SetValueAndCommit(panels.passwordPanel, PASSWORDP_CODE, kFirstCode), 0);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(AccessLevelShown(), 0);
        // The popup stays open after a refusal, so the same code is typed again below without
        // reopening it.
        EXPECT_TRUE(PopupOpen());
        EXPECT_EQ(CodeField(), "");
        ASSERT_EQ(ui_test::Popups().size(), 1u);
        EXPECT_EQ(ui_test::Popups()[0].title, "ATTENTION!");
        EXPECT_EQ(ui_test::Popups()[0].text, "The access-code file \n" + file + "\nis not used: " + row.reason +
                                                 ".\nNo access code is accepted until this is corrected.");
        EXPECT_NE(said.find(row.reason), std::string::npos) << said;
        // The typed code must not show in the popup, on stderr, or in the log.
        for (const std::string& text : {ui_test::Popups()[0].text, said, Log()})
            EXPECT_EQ(text.find(kFirstCode), std::string::npos) << text;

        // Mended, the same code opens the page.
        row.mend();
        ui_test::ClearPopups();
        ASSERT_EQ(ui_test::SetValueAndCommit(panels.passwordPanel, PASSWORDP_CODE, kFirstCode), 0);
        EXPECT_TRUE(ui_test::Popups().empty());
        EXPECT_EQ(AccessLevelShown(), 1);
        // Closes the page so access drops back to level 0 before the next row.
        const int close = ui_test::ControlId(panels.offsetPage, "CLOSE_OFFSET");
        ASSERT_GT(close, 0);
        ASSERT_EQ(ui_test::Commit(panels.offsetPage, close), 0);
    }
}

TEST_F(OffsetTest, ReadingFillsTheRawOffsetAndTheFactorAtTheFirstLevel)
{
    Start();
    ShowOffsetPage(ACCESS_LEVEL_FIRST);
    // A factor of 10 tenths must show as 1.0 in the factor box.
    sim_->Modify([](SensorState& s) { s.offset = 120; s.factor10 = 10; });
    // Presets show what the read replaces: raw offset and factor change, while the calculated box
    // keeps 7.
    SetCtrlVal(panels.offsetPage, OFFSET_PAGE_CALCULATED, 7);
    SetCtrlVal(panels.offsetPage, OFFSET_PAGE_SETTING_TIME_FACTOR, 2.5);
    ASSERT_EQ(ui_test::Commit(panels.offsetPage, OFFSET_PAGE_GET), 0);
    EXPECT_EQ(Value(OFFSET_PAGE_RAW), 120);
    EXPECT_DOUBLE_EQ(Value(OFFSET_PAGE_SETTING_TIME_FACTOR), 1.0);
    EXPECT_EQ(Value(OFFSET_PAGE_CALCULATED), 7);
    const auto r = OffsetRequests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].argument, OFFSET_READ);
    // The read request carries no data words.
    EXPECT_EQ(r[0].length, 0);
}

TEST_F(OffsetTest, CalculationAsksFirstAndSendsNothingBack)
{
    Start();
    ShowOffsetPage(ACCESS_LEVEL_FIRST);
    sim_->Modify([](SensorState& s) { s.offset = 300; s.calculatedOffset = 55; });
    // A raw value of 9 tells whether a cancelled calculation touched the box.
    SetCtrlVal(panels.offsetPage, OFFSET_PAGE_RAW, 9u);
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        ui_test::ClearPopups();
        sim_->ClearRequests();
        ui_test::AnswerConfirm(answer);
        // Answer 0 cancels: raw stays 9, calculated reads 0 and nothing is sent; answer 1 sends
        // one calculate request and puts 55 in both boxes.
        ASSERT_EQ(ui_test::Commit(panels.offsetPage, OFFSET_PAGE_CALCULATE), 0);
        ASSERT_EQ(ui_test::Popups().size(), 1u);
        EXPECT_EQ(ui_test::Popups()[0].kind, ui_test::PopupKind::Confirm);
        EXPECT_EQ(ui_test::Popups()[0].title, "CALCULATE OFFSET");
        EXPECT_EQ(ui_test::Popups()[0].text,
                  "Make sure, that the receiver of the sensor is covered! \nOffset value should be lower than 100!");
        const auto r = OffsetRequests();
        EXPECT_EQ(Value(OFFSET_PAGE_RAW), answer ? 55 : 9);
        EXPECT_EQ(Value(OFFSET_PAGE_CALCULATED), answer ? 55 : 0);
        ASSERT_EQ(r.size(), answer ? 1u : 0u);
        if (answer) {
            EXPECT_EQ(r[0].argument, OFFSET_CALCULATE);
        }
    }
    // Over both passes the only request was the one calculation.
    EXPECT_EQ(sim_->Requests().size(), 1u);  // no write followed the calculation
}

TEST_F(OffsetTest, SendOffsetWritesTheBoxAsOneWord)
{
    Start();
    ShowOffsetPage(ACCESS_LEVEL_FIRST);
    // 65535 is the largest value one 16-bit word holds; it goes out as a 2-byte word.
    ASSERT_EQ(ui_test::SetValueAndCommit(panels.offsetPage, OFFSET_PAGE_RAW, 65535.0), 0);
    ASSERT_EQ(ui_test::Commit(panels.offsetPage, OFFSET_PAGE_SEND), 0);
    const auto r = OffsetRequests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].argument, OFFSET_WRITE);
    EXPECT_EQ(r[0].length, 2);
    EXPECT_EQ(r[0].words, std::vector<uint16_t>{65535});
    EXPECT_EQ(sim_->State().offset, 65535);
    EXPECT_TRUE(ui_test::Popups().empty());
}

TEST_F(OffsetTest, FactorIsSentInTenthsTruncated)
{
    Start();
    ShowOffsetPage(ACCESS_LEVEL_SECOND);
    // Each factor is multiplied by ten and truncated: 2.57 gives 25.7, sent as 25.
    const std::pair<double, uint16_t> rows[] = {{2.5, 25}, {2.3, 23}, {2.57, 25}, {0.0, 0}};
    for (const auto& [factor, word] : rows) {
        SCOPED_TRACE(factor);
        sim_->ClearRequests();
        ASSERT_EQ(ui_test::SetValueAndCommit(panels.offsetPage, OFFSET_PAGE_SETTING_TIME_FACTOR, factor), 0);
        ASSERT_EQ(ui_test::Commit(panels.offsetPage, OFFSET_PAGE_SEND_FACTOR), 0);
        const auto r = OffsetRequests();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].argument, OFFSET_WRITE_FACTOR);
        EXPECT_EQ(r[0].words, std::vector<uint16_t>{word});
        EXPECT_EQ(sim_->State().factor10, word);
    }
}

TEST(SettingTimeFactorWord, TruncatesAndKeepsTheLow16Bits)
{
    // Rows as expected: 6553.5 gives 65535; 6553.6 gives 65536, whose low 16 bits are 0; 6553.7
    // gives 1; negatives, 1e300 and 0.09 (0.9 tenths) give 0.
    const std::pair<double, uint16_t> rows[] = {{1.0, 10},      {6553.5, 65535}, {6553.6, 0},
                                                {6553.7, 1},    {-0.5, 0},       {-3.0, 0},
                                                {1e300, 0},     {0.09, 0}};
    for (const auto& [factor, word] : rows)
        EXPECT_EQ(SettingTimeFactorWord(factor), word) << factor;
}

// Each exchange runs with the command buttons dimmed; afterwards they are operable again,
// except the link-dependent ones only a good identification enables.
TEST_F(OffsetTest, EachExchangeDimsTheCommandButtons)
{
    Start();
    ShowOffsetPage(ACCESS_LEVEL_SECOND);
    const int buttons[] = {OFFSET_PAGE_GET, OFFSET_PAGE_CALCULATE, OFFSET_PAGE_SEND, OFFSET_PAGE_SEND_FACTOR};
    for (int button : buttons) {
        SCOPED_TRACE(button);
        // Delays the offset reply by 800 ms so the controls can be read while the exchange waits.
        sim_->SetLateReply(800, {ORDER_OFFSET, 1});
        // Lets the calculation's confirmation go ahead, so that button too reaches the sensor.
        ui_test::AnswerConfirm(1);
        std::vector<bool> during;
        const size_t asked = OffsetRequests().size();
        // Fires once a new offset request shows, and records dimming of the four offset buttons,
        // GO and the hardware-file button: six values.
        wait_step::When("offset request", [&] { return OffsetRequests().size() > asked; }, [&] {
            for (int b : buttons)
                during.push_back(ui_test::Ctrl(panels.offsetPage, b).dimmed);
            during.push_back(ui_test::Ctrl(panels.mainPanel, MAINP_GO).dimmed);
            during.push_back(ui_test::Ctrl(panels.commPage, COMM_HW_INFO_FILE).dimmed);
        });
        ASSERT_EQ(ui_test::Commit(panels.offsetPage, button), 0);
        EXPECT_EQ(during, std::vector<bool>(6, true));
        for (int b : buttons)
            EXPECT_FALSE(ui_test::Ctrl(panels.offsetPage, b).dimmed);
        EXPECT_FALSE(ui_test::Ctrl(panels.mainPanel, MAINP_GO).dimmed);
        // The hardware-file button stays dimmed afterwards because only an identification enables
        // it, while ACCEPT returns.
        EXPECT_TRUE(ui_test::Ctrl(panels.commPage, COMM_HW_INFO_FILE).dimmed);
        EXPECT_FALSE(ui_test::Ctrl(panels.commPage, COMM_ACCEPT).dimmed);
    }
    // One exchange per button, four in all.
    EXPECT_EQ(OffsetRequests().size(), 4u);
}

// A failed exchange or an error reply leaves the boxes alone: the error reply carries
// no offset, and what earlier replies left in txWords (parameter words) must not show
// as one, where SEND OFFSET would write it into the sensor.
TEST_F(OffsetTest, FailuresAndErrorRepliesLeaveTheBoxes)
{
    Start();
    ShowOffsetPage(ACCESS_LEVEL_SECOND);
    struct Row {
        const char* what;
        std::function<void()> fault;
        int button;
        const char* message;
    };
    const std::vector<Row> rows = {
        {"read, error reply 1", [this] { sim_->SetErrorReply(REPLY_ERROR_INVALID_ORDER, {ORDER_OFFSET, 1}); },
         OFFSET_PAGE_GET, "INVALIDE ORDER NUMBER!\nVERIFY PC AND SENSOR SOFTWARE!\n\n"},
        {"read, error reply 9", [this] { sim_->SetErrorReply(9, {ORDER_OFFSET, 1}); }, OFFSET_PAGE_GET, ""},
        {"read, bad header", [this] { sim_->SetBadHeaderCrc({ORDER_OFFSET, 1}); }, OFFSET_PAGE_GET,
         "ATTENTION! \nRECEIVED HEADER FRAME IS INCORRECT!\n\n"},
        {"calculation, error reply 2", [this] { sim_->SetErrorReply(REPLY_ERROR_CONTROL_UNIT, {ORDER_OFFSET, 1}); },
         OFFSET_PAGE_CALCULATE, "COMMUNICATION ERROR ON CONTROL UNIT!\nYOU MAY HAVE TO REDUCE THE BAUDRATE!\n\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Empties the messages box so each row's log text is compared on its own.
        ResetTextBox(panels.commPage, COMM_MESSAGES, "");
        // Known values in all three boxes; after the failed exchange each must still hold its
        // value.
        SetCtrlVal(panels.offsetPage, OFFSET_PAGE_RAW, 5u);
        SetCtrlVal(panels.offsetPage, OFFSET_PAGE_CALCULATED, 6);
        SetCtrlVal(panels.offsetPage, OFFSET_PAGE_SETTING_TIME_FACTOR, 2.5);
        r.fault();
        // The calculation row needs its confirmation answered to reach the faulted exchange.
        ui_test::AnswerConfirm(1);
        ASSERT_EQ(ui_test::Commit(panels.offsetPage, r.button), 0);
        EXPECT_EQ(Value(OFFSET_PAGE_RAW), 5);
        EXPECT_EQ(Value(OFFSET_PAGE_CALCULATED), 6);
        EXPECT_DOUBLE_EQ(Value(OFFSET_PAGE_SETTING_TIME_FACTOR), 2.5);
        EXPECT_EQ(Log(), r.message);
    }
}
