/*
 * Holds INI settings in memory as sections of tag/value items and converts them to and from text.
 * Parse splits the input into lines, cuts each to the object's line limit and hands it to
 * ParseLine, which opens sections and stores items through IniObject::Put, the same path the
 * public put calls take. Getters go through IniObject::Find and the number parsers. Both the
 * object and each section keep a map from a trimmed, lower-case name to a position, which must be
 * rebuilt whenever items are erased. Serialize writes sections and items in stored order, or
 * sorted by key for a sorted object, and splits long string values into numbered continuation
 * items that Find joins again.
 */
#include "platform/ini/ini.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/utility/read_file.h"
#include "platform/utility/replace_file.h"

namespace {

// The read limit a new object starts with; Ini_SetMaxLineLength changes it per object.
constexpr size_t DEFAULT_LINE_LIMIT = 255;
// Written characters per piece of a string value; EscapedPieces never lets a piece exceed it.
constexpr size_t LONG_VALUE_PIECE = 80;
// Settings files are small; this only keeps a stray huge file from exhausting memory.
constexpr size_t MAX_FILE_SIZE = 64u * 1024u * 1024u;

// One stored item: value holds the unescaped text of a string, or the number text as written.
struct IniItem {
    std::string tag;
    std::string value;
    bool quoted = false;  // strings are quoted and escaped, numbers are written as they are
};

// name keeps the first spelling seen, trimmed; because index holds positions into items, any erase
// shifts them and needs Reindex.
struct IniSection {
    std::string name;
    std::vector<IniItem> items;
    std::unordered_map<std::string, size_t> index;  // key: trimmed, lower-case tag

    void Reindex();
};

// The blanks Trim removes; CR and LF are not among them because Parse splits lines on them and
// ValidName refuses names holding them.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string Trim(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

// Names compare without regard to ASCII case or surrounding blanks.
std::string Key(std::string_view name)
{
    // Only ASCII letters are folded; other bytes, UTF-8 included, must match exactly.
    std::string key = Trim(name);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return key;
}

// Rebuilds the map from scratch so each key points at its item's current position.
void IniSection::Reindex()
{
    index.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        index[Key(items[i].tag)] = i;
    }
}

// Tag "Gain" and number 1 give "Gain Line0001"; numbers above 9999 get more digits.
std::string ContinuationTag(const std::string& tag, size_t number)
{
    char counter[24];
    snprintf(counter, sizeof counter, " Line%04zu", number);
    return tag + counter;
}

// Produces only escapes Unquote reverses: the five named ones, \xhh for other control bytes and
// DEL (byte 0x01 becomes \x01), and every other byte, UTF-8 bytes included, as it is.
std::string Escape(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size() + 2);
    for (char c : raw) {
        unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                char hex[8];
                snprintf(hex, sizeof hex, "\\x%02x", byte);
                out += hex;
            } else {
                out += c;
            }
        }
    }
    return out;
}

// The value of one hexadecimal digit in either case, or -1.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// text starts with the opening quote; the value ends at the first unescaped quote (or
// the end of the line when a limit cut it off). An unknown escape stays as written.
std::string Unquote(std::string_view text)
{
    std::string out;
    // Index 0 is the opening quote.
    size_t i = 1;
    while (i < text.size()) {
        char c = text[i];
        // Anything after the closing quote, such as a trailing comment, is dropped.
        if (c == '"') {
            break;
        }
        // A backslash as the last character is kept as an ordinary one.
        if (c == '\\' && i + 1 < text.size()) {
            char next = text[i + 1];
            switch (next) {
            case 't': out += '\t'; i += 2; continue;
            case 'n': out += '\n'; i += 2; continue;
            case 'r': out += '\r'; i += 2; continue;
            case '"': out += '"'; i += 2; continue;
            case '\\': out += '\\'; i += 2; continue;
            case 'x':
                // \x needs two hex digits after it; "\x4" or "\xg1" leaves the backslash as text
                // and the loop goes on with x as an ordinary character.
                if (i + 3 < text.size() && HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
                    out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
                    i += 4;
                    continue;
                }
                break;
            default: break;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// A name holding CR or LF would split its line on reading.
bool ValidName(const char* name)
{
    return name != nullptr && std::strpbrk(name, "\r\n") == nullptr;
}

}  // namespace

// The object behind an IniText; sections keep first-creation order and are never erased, so the
// positions in index stay valid.
struct IniObject {
    bool sorted = false;
    size_t lineLimit = DEFAULT_LINE_LIMIT;
    bool ignoreEmptyValues = false;
    std::vector<IniSection> sections;
    std::unordered_map<std::string, size_t> index;  // key: trimmed, lower-case name

    // The pointer goes into sections, so a later AddSection that grows the vector can invalidate
    // it.
    IniSection* FindSection(std::string_view name)
    {
        auto found = index.find(Key(name));
        return found == index.end() ? nullptr : &sections[found->second];
    }

    // An equal key returns the existing section, so "[ Main ]" and "[main]" share one; a new
    // section keeps the trimmed spelling.
    IniSection& AddSection(std::string_view name)
    {
        std::string key = Key(name);
        auto found = index.find(key);
        if (found != index.end()) {
            return sections[found->second];
        }
        index.emplace(key, sections.size());
        sections.push_back(IniSection{Trim(name), {}, {}});
        return sections.back();
    }

    // A put of an existing tag replaces it in place; one stored as continuation items
    // takes the place of its first piece and the others go.
    void Put(std::string_view sectionName, std::string_view tag, std::string value, bool quoted)
    {
        IniSection& section = AddSection(sectionName);
        std::string trimmedTag = Trim(tag);
        std::string key = Key(trimmedTag);
        auto found = section.index.find(key);
        if (found != section.index.end()) {
            // The first spelling of the tag stays, like its place.
            IniItem& item = section.items[found->second];
            item.value = std::move(value);
            item.quoted = quoted;
            return;
        }
        // No item with this key: look for a value held as pieces, e.g. key "gain line0001", as a
        // file with a long string reads back.
        auto first = section.index.find(Key(ContinuationTag(trimmedTag, 1)));
        if (first != section.index.end()) {
            size_t position = first->second;
            section.items[position] = IniItem{trimmedTag, std::move(value), quoted};
            std::vector<size_t> stale;
            // Collects pieces 2, 3, ... up to the first missing number; pieces after a gap stay.
            for (size_t n = 2;; ++n) {
                auto piece = section.index.find(Key(ContinuationTag(trimmedTag, n)));
                if (piece == section.index.end()) {
                    break;
                }
                stale.push_back(piece->second);
            }
            // Erased from the highest position down, so each erase leaves the positions still to
            // be erased unchanged.
            std::sort(stale.rbegin(), stale.rend());
            for (size_t i : stale) {
                section.items.erase(section.items.begin() + static_cast<std::ptrdiff_t>(i));
            }
            section.Reindex();
            return;
        }
        // A new tag goes to the end of the section with its trimmed spelling.
        section.index.emplace(key, section.items.size());
        section.items.push_back(IniItem{trimmedTag, std::move(value), quoted});
    }

    // The value of a tag, joined from its continuation items when it has no item of its own.
    bool Find(const char* sectionName, const char* tag, std::string* value)
    {
        IniSection* section = FindSection(sectionName);
        if (section == nullptr) {
            return false;
        }
        std::string key = Key(tag);
        auto found = section->index.find(key);
        if (found != section->index.end()) {
            *value = section->items[found->second].value;
            return true;
        }
        // Pieces are joined in number order from Line0001 up to the first missing number; with no
        // piece the value is left empty and false is answered.
        std::string trimmedTag = Trim(tag);
        value->clear();
        bool any = false;
        for (size_t n = 1;; ++n) {
            auto piece = section->index.find(Key(ContinuationTag(trimmedTag, n)));
            if (piece == section->index.end()) {
                break;
            }
            *value += section->items[piece->second].value;
            any = true;
        }
        return any;
    }
};

namespace {

// current: the name of the section the next items belong to, or nullptr before the first.
void ParseLine(IniObject& target, std::string*& current, std::string& currentName,
               std::string_view line)
{
    std::string text = Trim(line);
    if (text.empty() || text[0] == ';') {
        return;
    }
    if (text[0] == '[') {
        // A header cut short by the line limit still opens its section, so its
        // items do not fall into the one before.
        size_t close = text.find(']', 1);
        // For "[abc]" close is 4 and the name is "abc"; without "]" the rest of the line is the
        // name.
        size_t length = close == std::string::npos ? std::string::npos : close - 1;
        // The name is copied into currentName rather than pointed to, because a later AddSection
        // may move the sections vector.
        currentName = target.AddSection(std::string_view(text).substr(1, length)).name;
        current = &currentName;
        return;
    }
    size_t equals = text.find('=');
    // A line without "=" and any item before the first header are skipped.
    if (equals == std::string::npos || current == nullptr) {
        return;
    }
    std::string tag = Trim(std::string_view(text).substr(0, equals));
    std::string raw = Trim(std::string_view(text).substr(equals + 1));
    // An empty raw value is stored as an empty unquoted item unless the object ignores empty
    // values.
    if (tag.empty() || (raw.empty() && target.ignoreEmptyValues)) {
        return;
    }
    // Read items go through the put rules, so a repeated section merges and a
    // repeated tag replaces the earlier one in place.
    if (!raw.empty() && raw[0] == '"') {
        target.Put(*current, tag, Unquote(raw), true);
    } else {
        target.Put(*current, tag, std::move(raw), false);
    }
}

// Lines end in CR LF, a lone CR or a lone LF.
void Parse(IniObject& target, const char* data, size_t size)
{
    std::string* current = nullptr;
    std::string currentName;
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && data[end] != '\r' && data[end] != '\n') {
            ++end;
        }
        // The limit cuts the line before parsing, so a quoted value cut short loses its closing
        // quote and Unquote keeps what is left.
        std::string_view line(data + start, std::min(end - start, target.lineLimit));
        ParseLine(target, current, currentName, line);
        // CR LF counts as one line end; "a\r\r\nb" holds one empty line between a and b.
        if (end < size && data[end] == '\r' && end + 1 < size && data[end + 1] == '\n') {
            ++end;
        }
        start = end + 1;
    }
}

// The written pieces of a string value: escaped, each at most LONG_VALUE_PIECE characters
// as written, so that every piece's line stays within the shortest read limit whatever
// the value holds. An escape or a UTF-8 character is never cut.
std::vector<std::string> EscapedPieces(std::string_view raw)
{
    // Starts with one empty piece, so an empty value is written as a single item with the plain
    // tag and "".
    std::vector<std::string> pieces(1);
    size_t i = 0;
    while (i < raw.size()) {
        size_t end = i + 1;
        // A UTF-8 lead byte takes up to three following continuation bytes into the same unit, so
        // no piece boundary falls inside the character.
        if (static_cast<unsigned char>(raw[i]) >= 0xC0) {
            while (end < raw.size() && end - i < 4 &&
                   (static_cast<unsigned char>(raw[end]) & 0xC0) == 0x80) {
                ++end;
            }
        }
        std::string unit = Escape(raw.substr(i, end - i));
        // A unit is at most four written characters, so no piece passes the limit; a value of 100
        // plain letters gives pieces of 80 and 20.
        if (pieces.back().size() + unit.size() > LONG_VALUE_PIECE) {
            pieces.emplace_back();
        }
        pieces.back() += unit;
        i = end;
    }
    return pieces;
}

void AppendItem(std::string& out, const IniItem& item)
{
    if (item.quoted) {
        std::vector<std::string> pieces = EscapedPieces(item.value);
        for (size_t n = 0; n < pieces.size(); ++n) {
            // One piece keeps the plain tag; several become "tag Line0001", "tag Line0002", ...,
            // which Find joins back, while the enumeration calls see each piece as its own item.
            out += pieces.size() == 1 ? item.tag : ContinuationTag(item.tag, n + 1);
            out += " = \"";
            out += pieces[n];
            out += "\"\r\n";
        }
        return;
    }
    // Numbers are written bare, so on reading only the quotes tell a string from a number.
    out += item.tag;
    out += " = ";
    out += item.value;
    out += "\r\n";
}

std::string Serialize(const IniObject& ini)
{
    // Sorting orders a list of positions, not the stored vectors, so memory order and the Nth
    // enumeration keep creation order.
    std::vector<size_t> sectionOrder(ini.sections.size());
    std::iota(sectionOrder.begin(), sectionOrder.end(), size_t{0});
    if (ini.sorted) {
        // stable_sort keeps creation order among names with equal keys.
        std::stable_sort(sectionOrder.begin(), sectionOrder.end(), [&](size_t a, size_t b) {
            return Key(ini.sections[a].name) < Key(ini.sections[b].name);
        });
    }
    std::string out;
    for (size_t s : sectionOrder) {
        const IniSection& section = ini.sections[s];
        out += '[';
        out += section.name;
        out += "]\r\n";
        std::vector<size_t> itemOrder(section.items.size());
        std::iota(itemOrder.begin(), itemOrder.end(), size_t{0});
        if (ini.sorted) {
            std::stable_sort(itemOrder.begin(), itemOrder.end(), [&](size_t a, size_t b) {
                return Key(section.items[a].tag) < Key(section.items[b].tag);
            });
        }
        for (size_t i : itemOrder) {
            AppendItem(out, section.items[i]);
        }
        // Every section, even one without items, ends with an empty line.
        out += "\r\n";
    }
    return out;
}

// The number text of a value: trimmed, its sign taken off. Answers 0 for a blank value,
// INI_ERROR_BAD_NUMBER when nothing or another sign follows the sign, else 1.
int NumberText(const std::string& value, std::string* digits, bool* negative)
{
    *digits = Trim(value);
    if (digits->empty()) {
        return 0;
    }
    *negative = (*digits)[0] == '-';
    if ((*digits)[0] == '+' || (*digits)[0] == '-') {
        digits->erase(0, 1);
    }
    if (digits->empty() || (*digits)[0] == '+' || (*digits)[0] == '-') {
        return INI_ERROR_BAD_NUMBER;
    }
    return 1;
}

// An optional sign and decimal digits with blanks around them.
int ParseInt(const std::string& value, int* out)
{
    std::string digits;
    bool negative = false;
    int result = NumberText(value, &digits, &negative);
    if (result != 1) {
        return result;
    }
    // The loop stops once the magnitude passes INT_MAX + 1, so no long digit string can overflow
    // long long.
    long long magnitude = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return INI_ERROR_BAD_NUMBER;
        }
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > static_cast<long long>(INT_MAX) + 1) {
            return INI_ERROR_BAD_NUMBER;
        }
    }
    // INT_MAX + 1 is let through the loop so that, with a 32-bit int, "-2147483648" gives INT_MIN
    // while "2147483648" is refused here.
    long long number = negative ? -magnitude : magnitude;
    if (number < INT_MIN || number > INT_MAX) {
        return INI_ERROR_BAD_NUMBER;
    }
    *out = static_cast<int>(number);
    return 1;
}

// Decimal numbers as "%.16g" writes them (and inf or nan); no hexadecimal.
int ParseDouble(const std::string& value, double* out)
{
    std::string digits;
    bool negative = false;
    int result = NumberText(value, &digits, &negative);
    if (result != 1) {
        return result;
    }
    double number = 0.0;
    const char* end = digits.data() + digits.size();
    // from_chars takes no leading "+", hence the sign stripped beforehand; the whole text must be
    // consumed, so "1.5x" is a bad number, and an out-of-range one such as "1e999" is too.
    auto [next, error] = std::from_chars(digits.data(), end, number, std::chars_format::general);
    if (error != std::errc() || next != end) {
        return INI_ERROR_BAD_NUMBER;
    }
    *out = negative ? -number : number;
    return 1;
}

}  // namespace

// The caller owns the object and frees it with Ini_Dispose; sorted only affects writing.
IniText Ini_New(int sorted)
{
    IniText ini = new IniObject;
    ini->sorted = sorted != 0;
    return ini;
}

void Ini_Dispose(IniText ini)
{
    delete ini;
}

void Ini_SetMaxLineLength(IniText ini, int characters)
{
    if (ini != nullptr) {
        // Values below 1 become 1.
        ini->lineLimit = characters < 1 ? 1 : static_cast<size_t>(characters);
    }
}

void Ini_SetIgnoreEmptyValues(IniText ini, bool ignore)
{
    if (ini != nullptr) {
        ini->ignoreEmptyValues = ignore;
    }
}

int Ini_ReadFromMemory(IniText ini, const char* data, size_t size)
{
    // A null data with size 0 is an empty input; reading adds to what the object holds and never
    // clears it.
    if (ini == nullptr || (data == nullptr && size > 0)) {
        return INI_ERROR_ARGUMENT;
    }
    Parse(*ini, data, size);
    return 0;
}

int Ini_ReadFromFile(IniText ini, const char* path)
{
    if (ini == nullptr || path == nullptr) {
        errno = EINVAL;
        return INI_ERROR_ARGUMENT;
    }
    // Everything is read before the object changes: a failed read leaves it as it was.
    std::string data;
    if (ReadPlainFile(path, &data, MAX_FILE_SIZE) != 0) {
        return INI_ERROR_READ;
    }
    return Ini_ReadFromMemory(ini, data.data(), data.size());
}

int Ini_WriteToString(IniText ini, std::string* text)
{
    if (ini == nullptr || text == nullptr) {
        return INI_ERROR_ARGUMENT;
    }
    *text = Serialize(*ini);
    return 0;
}

int Ini_WriteToFile(IniText ini, const char* path)
{
    // strlen is reached only for a non-null, non-empty path; a path ending in "/" names a
    // directory and sets EISDIR when the object is present, the other refusals EINVAL.
    if (ini == nullptr || path == nullptr || path[0] == '\0' || path[std::strlen(path) - 1] == '/') {
        errno = path != nullptr && path[0] != '\0' && ini != nullptr ? EISDIR : EINVAL;
        return INI_ERROR_ARGUMENT;
    }
    return ReplaceFileContents(path, Serialize(*ini)) ? 0 : INI_ERROR_WRITE;
}

namespace {

// Names the reader would take for something else cannot be stored.
bool StorableNames(const char* section, const char* tag)
{
    // A "]" in a section name would end its header early; a tag holding "=" or starting with "["
    // or ";" would read back split elsewhere, as a header or as a comment.
    if (!ValidName(section) || !ValidName(tag) || std::strchr(section, ']') != nullptr) {
        return false;
    }
    std::string trimmedTag = Trim(tag);
    return !trimmedTag.empty() && trimmedTag.find('=') == std::string::npos &&
           trimmedTag[0] != '[' && trimmedTag[0] != ';';
}

int Put(IniText ini, const char* section, const char* tag, std::string value, bool quoted)
{
    if (ini == nullptr || !StorableNames(section, tag)) {
        return INI_ERROR_ARGUMENT;
    }
    ini->Put(section, tag, std::move(value), quoted);
    return 0;
}

}  // namespace

int Ini_PutString(IniText ini, const char* section, const char* tag, const char* value)
{
    if (value == nullptr) {
        return INI_ERROR_ARGUMENT;
    }
    return Put(ini, section, tag, value, true);
}

int Ini_PutInt(IniText ini, const char* section, const char* tag, long value)
{
    char text[32];
    // Stored unquoted, exactly as the reader will see it.
    snprintf(text, sizeof text, "%ld", value);
    return Put(ini, section, tag, text, false);
}

int Ini_PutDouble(IniText ini, const char* section, const char* tag, double value)
{
    // "%.16g" independent of the process locale (the UI layer may set one with a decimal comma).
    char text[64];
    // Sixteen significant digits in general format, so 0.1 is written as "0.1".
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 16);
    return Put(ini, section, tag, std::string(text, result.ptr), false);
}

int Ini_GetStringIntoBuffer(IniText ini, const char* section, const char* tag, char* buffer,
                            size_t bufferSize)
{
    // Emptied first, so a missing item and a refused call both leave an empty string.
    if (buffer != nullptr && bufferSize > 0) {
        buffer[0] = '\0';
    }
    if (ini == nullptr || section == nullptr || tag == nullptr) {
        return INI_ERROR_ARGUMENT;
    }
    std::string value;
    if (!ini->Find(section, tag, &value)) {
        return 0;
    }
    // A null buffer still gets 1, which makes the call an existence test.
    if (buffer != nullptr && bufferSize > 0) {
        // bufferSize 4 with value "abcdef" stores "abc".
        size_t length = std::min(value.size(), bufferSize - 1);
        std::memcpy(buffer, value.data(), length);
        buffer[length] = '\0';
    }
    return 1;
}

int Ini_GetInt(IniText ini, const char* section, const char* tag, int* value)
{
    if (ini == nullptr || section == nullptr || tag == nullptr || value == nullptr) {
        return INI_ERROR_ARGUMENT;
    }
    std::string text;
    if (!ini->Find(section, tag, &text)) {
        return 0;
    }
    // A blank value makes ParseInt answer 0, the missing case, and *value stays as it was.
    return ParseInt(text, value);
}

int Ini_GetDouble(IniText ini, const char* section, const char* tag, double* value)
{
    if (ini == nullptr || section == nullptr || tag == nullptr || value == nullptr) {
        return INI_ERROR_ARGUMENT;
    }
    std::string text;
    if (!ini->Find(section, tag, &text)) {
        return 0;
    }
    return ParseDouble(text, value);
}

int Ini_SectionExists(IniText ini, const char* section)
{
    if (ini == nullptr || section == nullptr) {
        return 0;
    }
    return ini->FindSection(section) != nullptr ? 1 : 0;
}

int Ini_NumberOfSections(IniText ini)
{
    // Clamped so the count fits the int answer.
    return ini == nullptr ? 0 : static_cast<int>(std::min<size_t>(ini->sections.size(), INT_MAX));
}

int Ini_NthSectionName(IniText ini, int index, const char** name)
{
    // index is 1-based; 0, negatives and indices past the end answer 0.
    if (ini == nullptr || name == nullptr || index < 1 ||
        static_cast<size_t>(index) > ini->sections.size()) {
        return 0;
    }
    *name = ini->sections[static_cast<size_t>(index) - 1].name.c_str();
    return 1;
}

int Ini_NumberOfItems(IniText ini, const char* section)
{
    if (ini == nullptr || section == nullptr) {
        return 0;
    }
    IniSection* found = ini->FindSection(section);
    return found == nullptr ? 0 : static_cast<int>(std::min<size_t>(found->items.size(), INT_MAX));
}

// Pieces of a long string read from a file count here as separate items with their Line tags.
int Ini_NthItemName(IniText ini, const char* section, int index, const char** name)
{
    if (ini == nullptr || section == nullptr || name == nullptr || index < 1) {
        return 0;
    }
    IniSection* found = ini->FindSection(section);
    if (found == nullptr || static_cast<size_t>(index) > found->items.size()) {
        return 0;
    }
    *name = found->items[static_cast<size_t>(index) - 1].tag.c_str();
    return 1;
}
