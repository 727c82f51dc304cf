// The logo picture and the info texts: "LogoSettings.ini" and "Logo.bmp" in the
// program directory, read once at start.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/ui.h"
#include "scope_program/logo.h"
#include "scope_program/startup.h"
#include "tests/scope_program/scope_fixture.h"

namespace {

using nlohmann::json;

// The observed state of one added main-panel text control. The defaulted == compares every field,
// so a whole vector of these can be checked with one EXPECT_EQ.
struct InfoText {
    std::string text;
    int left = 0, top = 0, size = 0, bgColor = 0, textColor = 0;
    std::string font;
    bool operator==(const InfoText&) const = default;
};

// Found by GoogleTest for failure output. Colours print in hex, and std::dec is restored
// afterwards because the stream keeps its base for anything printed later.
void PrintTo(const InfoText& t, std::ostream* os)
{
    *os << "{\"" << t.text << "\" left " << t.left << " top " << t.top << " size " << t.size << " bg 0x"
        << std::hex << t.bgColor << " fg 0x" << t.textColor << std::dec << " font " << t.font << "}";
}

InfoText Text(const std::string& text, int left, int top, int size, int bg, int fg)
{
    // Every expected info text uses the font "NIDialog", so the cases only give text, place, size
    // and the two colours.
    return {text, left, top, size, bg, fg, "NIDialog"};
}

int Attr(int panel, int control, int attribute)
{
    // If GetCtrlAttribute does not write v, the result stays -12345. No expectation uses that
    // value, so a failed read shows as a mismatch.
    int v = -12345;
    GetCtrlAttribute(panel, control, attribute, &v);
    return v;
}

// A 24-bit Windows bitmap of one colour.
std::string Bitmap(int width, int height, uint32_t rgb)
{
    // Each pixel row is padded to a multiple of 4 bytes. For width 26: 78 bytes round up to 80,
    // giving 2 pad bytes per row and 400 data bytes for height 5.
    const int row = (width * 3 + 3) / 4 * 4;
    const uint32_t data = static_cast<uint32_t>(row * height);
    std::string b;
    auto u16 = [&b](uint32_t v) { b += char(v & 0xFF); b += char((v >> 8) & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    b += "BM";
    // File header: total size is the 54 header bytes plus the pixel data, the reserved field is 0,
    // and pixels start at offset 54 (a 14-byte file header plus a 40-byte info header).
    u32(54 + data); u32(0); u32(54);
    u32(40); u32(static_cast<uint32_t>(width)); u32(static_cast<uint32_t>(height));
    // One plane, 24 bits per pixel, no compression, the pixel data size, the resolution in pixels
    // per metre, and no palette entries.
    u16(1); u16(24); u32(0); u32(data); u32(2835); u32(2835); u32(0); u32(0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Pixels are stored blue, green, red, which is the low byte of rgb first. So 0xC02020
            // is written as 20 20 C0.
            b += char(rgb & 0xFF);
            b += char((rgb >> 8) & 0xFF);
            b += char((rgb >> 16) & 0xFF);
        }
        // Zero bytes fill each row up to the padded length computed above.
        b.append(static_cast<size_t>(row - width * 3), '\0');
    }
    return b;
}

// These differ from the logo defaults the settings file brings in, so the tests can tell whether
// start-up kept the resource's values or replaced them.
constexpr int kResourceLogoLeft = 40;
constexpr int kResourceLogoTop = 8;
constexpr int kResourceFrame = 0x336699;

class LogoTest : public ScopeTest {
protected:
    void SetUp() override
    {
        // Each test calls StartProgram after SetUp, so the rewritten resource is in place before
        // the program reads it.
        ScopeTest::SetUp();
        // The resource's logo away from the defaults and hidden, so every default shows.
        std::ifstream in(Path(RESOURCE_FILE));
        resource_ = json::parse(in);
        for (json& p : resource_["panels"])
            if (p["constant"] == "MAINP")
                for (json& c : p["controls"]) {
                    // The ids of all resource controls on the main panel are recorded, so that
                    // InfoTexts counts only controls that start-up added.
                    resourceIds_.insert(c["id"].get<int>());
                    if (c["id"] == MAINP_LOGO) {
                        c["left"] = kResourceLogoLeft;
                        c["top"] = kResourceLogoTop;
                        // The logo is hidden in the resource, so a visible logo later can only
                        // come from Logo.bmp.
                        c["visible"] = false;
                    } else if (c["id"] == MAINP_LOGO_FRAME) {
                        // This matches kResourceFrame, so expectations can tell the resource frame
                        // colour apart from the white default.
                        c["frame_color"] = "#336699";
                    }
                }
        WriteFileBytes(Path(RESOURCE_FILE), resource_.dump(1));
        StartSensor(Transport::Tcp);
    }

    // The controls the start-up added to the main panel, in the order they were made.
    std::vector<InfoText> InfoTexts() const
    {
        std::vector<InfoText> texts;
        const int m = panels.mainPanel;
        // Ids 1 to 999 are scanned in ascending order. Any existing control that is not in the
        // resource counts as an info text.
        for (int id = 1; id < 1000; ++id) {
            if (resourceIds_.count(id) || !ui_test::Ctrl(m, id).exists)
                continue;
            InfoText t;
            t.text = ui_test::Ctrl(m, id).text;
            t.left = Attr(m, id, ATTR_LEFT);
            t.top = Attr(m, id, ATTR_TOP);
            t.size = Attr(m, id, ATTR_TEXT_POINT_SIZE);
            t.bgColor = Attr(m, id, ATTR_TEXT_BGCOLOR);
            t.textColor = Attr(m, id, ATTR_TEXT_COLOR);
            // The buffer starts empty, so a font that could not be read compares as "".
            char font[64] = "";
            GetCtrlAttribute(m, id, ATTR_TEXT_FONT, font, sizeof font);
            t.font = font;
            texts.push_back(t);
        }
        return texts;
    }

    json resource_;
    std::set<int> resourceIds_;
};

TEST_F(LogoTest, WithoutFilesOneDefaultInfoTextAndTheResourceLogo)
{
    ASSERT_EQ(StartProgram(), 0);
    EXPECT_EQ(InfoTexts(), std::vector<InfoText>{Text("LUMORA1-Scope V2.0", 286, 20, 22, 0xFFFFFF, 0)});
    const int m = panels.mainPanel;
    EXPECT_EQ(Attr(m, MAINP_LOGO, ATTR_LEFT), kResourceLogoLeft);
    EXPECT_EQ(Attr(m, MAINP_LOGO, ATTR_TOP), kResourceLogoTop);
    EXPECT_FALSE(ui_test::Ctrl(m, MAINP_LOGO).visible);
    EXPECT_EQ(Attr(m, MAINP_LOGO_FRAME, ATTR_FRAME_COLOR), kResourceFrame);
    EXPECT_TRUE(ui_test::Popups().empty());
}

// The defaults are what the cases expect when the file sets none of these items. Once a settings
// file exists, white and 10,5 replace the resource's 0x336699 and 40,8.
struct SettingsCase {
    const char* name;
    std::string file;
    std::vector<InfoText> texts;
    int frameColor = 0xFFFFFF;
    int logoLeft = 10;
    int logoTop = 5;
};

// Only the name is printed, so a failing parameter is reported briefly.
void PrintTo(const SettingsCase& c, std::ostream* os)
{
    *os << c.name;
}

// One complete info-text section.
std::string Section(const std::string& name, const std::string& items)
{
    // Each section ends with a blank line, so concatenated sections stay separate.
    return "[" + name + "]\r\n" + items + "\r\n";
}
// A complete set of the five numeric items. 16777215 is expected as 0xFFFFFF and 255 as 0x0000FF.
const std::string kPlace = "TOP = 30\r\nLEFT = 400\r\nSIZE = 12\r\nBG_COLOR = 16777215\r\nTEXT_COLOR = 255\r\n";
// kPlace with the value of one item replaced.
std::string PlaceWith(const std::string& tag, const std::string& value)
{
    std::string items = kPlace;
    // This locates "TAG = " and replaces it, up to the line end, with "TAG =" plus the value.
    // PlaceWith("LEFT", "40px") gives "LEFT = 40px", while an empty value leaves "TOP =" with
    // nothing after it.
    const size_t at = items.find(tag + " = ");
    const size_t end = items.find("\r\n", at);
    return items.replace(at, end - at, tag + " =" + (value.empty() ? "" : " " + value));
}

class LogoSettingsTest : public LogoTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(LogoSettingsTest, ReadsTheSettingsFile)
{
    const SettingsCase& c = GetParam();
    // The file is written before the start because it is read only then.
    WriteFileBytes(Path(LOGO_SETTINGS_FILE_NAME), c.file);
    ASSERT_EQ(StartProgram(), 0);
    EXPECT_EQ(InfoTexts(), c.texts);
    const int m = panels.mainPanel;
    EXPECT_EQ(Attr(m, MAINP_LOGO_FRAME, ATTR_FRAME_COLOR), c.frameColor);
    EXPECT_EQ(Attr(m, MAINP_LOGO, ATTR_LEFT), c.logoLeft);
    EXPECT_EQ(Attr(m, MAINP_LOGO, ATTR_TOP), c.logoTop);
    EXPECT_FALSE(ui_test::Ctrl(m, MAINP_LOGO).visible);  // no Logo.bmp
    EXPECT_TRUE(ui_test::Popups().empty());
}

// 120 characters, longer than the 99 that are kept.
const std::string k120(120, 'x');

// Cases show the following. A file without info sections gives no text, not even the version text.
// A rejected item (hex, fraction, trailing letters, out of int range) falls back alone: frame
// white while TOP 7 applies, or the whole info text is dropped. A section without TEXT shows the
// version text, and one without TEXT_COLOR shows nothing. Only sections 1 to 5, spelled with a
// blank, count, and they are made in section number order. Signs are accepted, and names match in
// any case.
INSTANTIATE_TEST_SUITE_P(
    Files, LogoSettingsTest,
    ::testing::Values(
        SettingsCase{"NoInfoSectionsNotEvenTheDefault", "; nothing but a comment\r\n", {}},
        SettingsCase{"EmptyFile", "", {}},
        SettingsCase{"FrameAndPosition",
                     Section("DECORATION", "ATTR_FRAME_COLOR = 16711680\r\n") +
                         Section("LOGO FILE POSITION", "ATTR_TOP = 7\r\nATTR_LEFT = 300\r\n"),
                     {},
                     0xFF0000,
                     300,
                     7},
        SettingsCase{"HexadecimalFrameColourIsMalformed",
                     Section("DECORATION", "ATTR_FRAME_COLOR = 0xFF0000\r\n") +
                         Section("LOGO FILE POSITION", "ATTR_TOP = 7\r\nATTR_LEFT = 12.5\r\n"),
                     {},
                     0xFFFFFF,
                     10,
                     7},
        SettingsCase{"CompleteSection",
                     Section("SHOW INFO TEXT 1", "TEXT = \"Sensor lab 4 ; bench 2\"\r\n" + kPlace),
                     {Text("Sensor lab 4 ; bench 2", 400, 30, 12, 0xFFFFFF, 0x0000FF)}},
        SettingsCase{"WithoutTextTheVersionText", Section("SHOW INFO TEXT 3", kPlace),
                     {Text("LUMORA1-Scope V2.0", 400, 30, 12, 0xFFFFFF, 0x0000FF)}},
        SettingsCase{"WithoutTextColourNothing",
                     Section("SHOW INFO TEXT 2",
                             "TEXT = \"a\"\r\nTOP = 30\r\nLEFT = 400\r\nSIZE = 12\r\nBG_COLOR = 0\r\n"),
                     {}},
        SettingsCase{"AnEmptyOrMalformedNumberSuppressesTheText",
                     Section("SHOW INFO TEXT 1", "TEXT = \"a\"\r\n" + PlaceWith("TOP", "")) +
                         Section("SHOW INFO TEXT 2", "TEXT = \"b\"\r\n" + PlaceWith("LEFT", "40px")) +
                         Section("SHOW INFO TEXT 3", "TEXT = \"c\"\r\n" + PlaceWith("SIZE", "99999999999")) +
                         Section("SHOW INFO TEXT 4", "TEXT = \"d\"\r\n" + PlaceWith("BG_COLOR", "0xFFFFFF")) +
                         Section("SHOW INFO TEXT 5", "TEXT = \"e\"\r\n" + kPlace),
                     {Text("e", 400, 30, 12, 0xFFFFFF, 0x0000FF)}},
        SettingsCase{"OnlySectionsOneToFiveInThatOrder",
                     Section("SHOW INFO TEXT 6", "TEXT = \"six\"\r\n" + kPlace) +
                         Section("SHOW INFO TEXT 0", "TEXT = \"zero\"\r\n" + kPlace) +
                         Section("SHOW INFO TEXT 5", "TEXT = \"five\"\r\n" + kPlace) +
                         Section("SHOW INFO TEXT 1",
                                 "TEXT = \"one\"\r\nTOP = -3\r\nLEFT = +2\r\nSIZE = 30\r\n"
                                 "BG_COLOR = 0\r\nTEXT_COLOR = 16777215\r\n") +
                         Section("SHOW INFO TEXT3", "TEXT = \"no blank\"\r\n" + kPlace),
                     {Text("one", 2, -3, 30, 0, 0xFFFFFF), Text("five", 400, 30, 12, 0xFFFFFF, 0x0000FF)}},
        SettingsCase{"LongTextKeepsItsFirst99Characters",
                     Section("SHOW INFO TEXT 1", "TEXT = \"" + k120 + "\"\r\n" + kPlace),
                     {Text(k120.substr(0, 99), 400, 30, 12, 0xFFFFFF, 0x0000FF)}},
        // The limit falls inside the two bytes of "é": the cut character goes, not half of it.
        SettingsCase{"TheLimitNeverSplitsACharacter",
                     Section("SHOW INFO TEXT 1", "TEXT = \"" + std::string(98, 'x') + "é\"\r\n" + kPlace) +
                         Section("SHOW INFO TEXT 2", "TEXT = \"20 °C\"\r\n" + kPlace),
                     {Text(std::string(98, 'x'), 400, 30, 12, 0xFFFFFF, 0x0000FF),
                      Text("20 °C", 400, 30, 12, 0xFFFFFF, 0x0000FF)}},
        // A place far off every screen is kept as the file says, and laid out without overflow.
        SettingsCase{"PlacesAtTheEndsOfTheIntegerRange",
                     Section("SHOW INFO TEXT 1",
                             "TEXT = \"far\"\r\nTOP = -2147483648\r\nLEFT = 2147483647\r\nSIZE = 12\r\n"
                             "BG_COLOR = 0\r\nTEXT_COLOR = 0\r\n"),
                     {Text("far", 2147483647, -2147483647 - 1, 12, 0, 0)}},
        SettingsCase{"NamesInAnyCase",
                     "[decoration]\r\nattr_frame_color = 255\r\n\r\n[Logo File Position]\r\nAttr_Left = 20\r\n\r\n"
                     "[show info text 2]\r\ntext = \"lower\"\r\ntop = 1\r\nleft = 2\r\nsize = 9\r\n"
                     "bg_color = 65280\r\ntext_color = 0\r\n\r\n",
                     {Text("lower", 2, 1, 9, 0x00FF00, 0)},
                     0x0000FF,
                     20,
                     5}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

// A file the reader refuses (over the INI reader's size limit) acts like one without items.
TEST_F(LogoTest, UnreadableSettingsFileActsLikeOneWithoutItems)
{
    const std::string path = Path(LOGO_SETTINGS_FILE_NAME);
    WriteFileBytes(path, Section("SHOW INFO TEXT 1", "TEXT = \"a\"\r\n" + kPlace) +
                             Section("DECORATION", "ATTR_FRAME_COLOR = 255\r\n"));
    // Extending the file this way adds zero bytes after the sections, pushing its size past the
    // reader's limit while the sections stay at its start.
    ASSERT_EQ(truncate(path.c_str(), 65L * 1024 * 1024), 0);  // sparse: no disk used
    ASSERT_EQ(StartProgram(), 0);
    EXPECT_TRUE(InfoTexts().empty());
    // The file's DECORATION entry of 255 is not applied. Because the file exists, the defaults
    // replace the resource's frame colour and logo place.
    EXPECT_EQ(Attr(panels.mainPanel, MAINP_LOGO_FRAME, ATTR_FRAME_COLOR), 0xFFFFFF);
    EXPECT_EQ(Attr(panels.mainPanel, MAINP_LOGO, ATTR_TOP), LOGO_DEFAULT_TOP);
    EXPECT_TRUE(ui_test::Popups().empty());
}

TEST_F(LogoTest, BitmapAloneShowsWhereTheResourcePlacesItWithTheDefaultText)
{
    // This is a 26 by 5 picture in one colour, with no settings file.
    WriteFileBytes(Path(LOGO_FILE_NAME), Bitmap(26, 5, 0xC02020));
    ASSERT_EQ(StartProgram(), 0);
    const int m = panels.mainPanel;
    EXPECT_TRUE(ui_test::Ctrl(m, MAINP_LOGO).visible);
    // Without a settings file the resource's place and frame colour are kept, and the default
    // version text is made.
    EXPECT_EQ(Attr(m, MAINP_LOGO, ATTR_LEFT), kResourceLogoLeft);
    EXPECT_EQ(Attr(m, MAINP_LOGO, ATTR_TOP), kResourceLogoTop);
    EXPECT_EQ(Attr(m, MAINP_LOGO_FRAME, ATTR_FRAME_COLOR), kResourceFrame);
    EXPECT_EQ(InfoTexts(), std::vector<InfoText>{Text("LUMORA1-Scope V2.0", 286, 20, 22, 0xFFFFFF, 0)});
    EXPECT_TRUE(ui_test::Popups().empty());
}

TEST_F(LogoTest, BitmapWithSettingsGoesWhereTheFileSays)
{
    WriteFileBytes(Path(LOGO_FILE_NAME), Bitmap(26, 5, 0xC02020));
    WriteFileBytes(Path(LOGO_SETTINGS_FILE_NAME), Section("LOGO FILE POSITION", "ATTR_TOP = 6\r\n"));
    ASSERT_EQ(StartProgram(), 0);
    const int m = panels.mainPanel;
    EXPECT_TRUE(ui_test::Ctrl(m, MAINP_LOGO).visible);
    // TOP comes from the file. LEFT, which the file leaves out, falls to the default rather than
    // the resource's 40.
    EXPECT_EQ(Attr(m, MAINP_LOGO, ATTR_TOP), 6);
    EXPECT_EQ(Attr(m, MAINP_LOGO, ATTR_LEFT), LOGO_DEFAULT_LEFT);
    // The settings file has no info sections, so not even the version text is made.
    EXPECT_TRUE(InfoTexts().empty());
}

// A picture that cannot be shown is not reported; the start goes on.
TEST_F(LogoTest, BrokenBitmapIsNotReported)
{
    // The file begins with the bitmap signature but holds no valid headers or pixels.
    WriteFileBytes(Path(LOGO_FILE_NAME), "BM not a picture");
    ASSERT_EQ(StartProgram(), 0);
    EXPECT_TRUE(ui_test::Popups().empty());
    // The default version text is still made, and the main panel is shown.
    EXPECT_EQ(InfoTexts().size(), 1u);
    EXPECT_TRUE(ui_test::PanelInfo(panels.mainPanel).displayed);
}

// Start-up only reads the two files.
TEST_F(LogoTest, FilesAreNeverWritten)
{
    const std::string settings = Section("SHOW INFO TEXT 1", "TEXT = \"a\"\r\n" + kPlace);
    const std::string bitmap = Bitmap(4, 4, 0x112233);
    WriteFileBytes(Path(LOGO_SETTINGS_FILE_NAME), settings);
    WriteFileBytes(Path(LOGO_FILE_NAME), bitmap);
    // The bytes are compared after the main panel closes, so any write during the run or on
    // closing would show.
    ASSERT_EQ(StartProgram(), 0);
    ASSERT_EQ(ui_test::ClosePanel(panels.mainPanel), 0);
    EXPECT_EQ(ReadFileBytes(Path(LOGO_SETTINGS_FILE_NAME)), settings);
    EXPECT_EQ(ReadFileBytes(Path(LOGO_FILE_NAME)), bitmap);
    // Whatever the program stores in its panel settings file must carry no info-text entries.
    EXPECT_EQ(ReadFileBytes(Path("PanelSettings.cfg")).find("INFO TEXT"), std::string::npos);
}

} // namespace
