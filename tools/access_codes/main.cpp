// lumora-access-codes: sets, clears and reports the scope program's access codes
// and the hardware information guard value in the program directory's settings file.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sodium.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/utility/utility.h"
#include "scope_access/access_codes.h"

namespace {

// Printed to standard error with exit status 2 when the command line does not fit, and to standard
// output with status 0 for -h or --help.
const char kUsage[] =
    "usage: lumora-access-codes COMMAND [--dir DIR]\n"
    "\n"
    "  set 1|2          store the first or second access code, read from standard input\n"
    "                   (asked twice without echo on a terminal, one line from a pipe)\n"
    "  clear [1|2]      remove one access code, or both\n"
    "  status           tell which access codes are configured (never the codes)\n"
    "  set-guard VALUE  store the hardware information guard value (0..65535, 0x.. for hex)\n"
    "\n"
    "  --dir DIR        the scope program's directory (default: this tool's directory)\n"
    "\n"
    "An access code is a word of 1 to 20 lower-case letters a to z.\n";

// Exit statuses: 0 when the command did its work, 1 when it could not, 2 when the command line or
// the guard value was not understood.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Restored by the signal handler too, so an interrupted prompt does not leave echo off.
termios savedTerminal;
// Read by the signal handler, hence volatile sig_atomic_t; it is nonzero exactly while the saved
// settings still have to be put back.
volatile sig_atomic_t echoIsOff = 0;

// Puts back the terminal settings only when echo was turned off, then clears the flag, so a second
// call, from the handler or from ReadCode, does nothing.
void RestoreEcho()
{
    if (echoIsOff) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
        echoIsOff = 0;
    }
}

// Restores echo, then reinstates the default action and raises the signal again, so the process
// ends or stops as the signal would have it, with the terminal as it was.
void OnSignal(int signal)
{
    RestoreEcho();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Saves the terminal settings, installs the handler, then turns off ECHO but sets ECHONL so the
// line end still shows after the hidden code; false when the settings cannot be read or changed.
bool EchoOff()
{
    if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) {
        return false;
    }
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // The handlers go in before echo goes off, so no moment exists in which one of these signals
    // leaves the terminal silent. Without SA_RESTART a blocked read can fail with EINTR, which
    // ReadLine retries.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) {
        sigaction(signal, &action, nullptr);
    }
    termios quiet = savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    // Set before tcsetattr, so a signal that arrives during the change still restores the saved
    // settings.
    echoIsOff = 1;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
        echoIsOff = 0;
        return false;
    }
    return true;
}

// A buffer for a typed code: kept out of swap where possible, wiped when done.
struct SecretBuffer {
    // Two bytes over the maximum: one for the final NUL and one for a CR before LF. With a maximum
    // of 20, a CR LF line of 20 letters stores 21 bytes and the CR is then dropped, while 21
    // letters stay 21 long and are refused.
    char text[ACCESS_CODE_MAX_LENGTH + 2] = {};
    SecretBuffer() { sodium_mlock(text, sizeof text); }
    ~SecretBuffer() { sodium_munlock(text, sizeof text); }  // also wipes
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;
};

// End means input ended before any byte of the line; an empty line ending in LF is Ok with empty
// text.
enum class LineResult { Ok, Invalid, End, Error };

// One line from standard input, read byte by byte so that no copy of the code
// stays behind in a stdio buffer. The line end (LF or CR LF) is dropped.
LineResult ReadLine(SecretBuffer& buffer)
{
    // Starts from zeros, so the bytes stored are always followed by a NUL.
    WipeAccessCode(buffer.text, sizeof buffer.text);
    size_t length = 0;
    bool any = false;
    bool invalid = false;  // too long, or a NUL byte that would cut the code short
    for (;;) {
        char c = 0;
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            WipeAccessCode(buffer.text, sizeof buffer.text);
            return LineResult::Error;
        }
        // End of input after some bytes ends the line as LF does, so a last line without a line
        // end is taken.
        if (n == 0 || c == '\n') {
            c = 0;
            if (n == 0 && !any) {
                return LineResult::End;
            }
            break;
        }
        any = true;
        // Bytes past the buffer are still read up to the line end, so nothing of an over-long line
        // is left for the next read; the line is only marked invalid.
        if (c != '\0' && length < sizeof buffer.text - 1) {
            buffer.text[length++] = c;
        } else {
            invalid = true;
        }
        // Clears the local copy of the byte before the next one.
        c = 0;
    }
    // Only one CR directly before the line end is dropped.
    if (length > 0 && buffer.text[length - 1] == '\r') {
        buffer.text[--length] = '\0';
    }
    // A line that fits the buffer can still be one letter too long, as in the 21-letter example
    // above.
    if (invalid || length > static_cast<size_t>(ACCESS_CODE_MAX_LENGTH)) {
        WipeAccessCode(buffer.text, sizeof buffer.text);
        return LineResult::Invalid;
    }
    return LineResult::Ok;
}

// Reads the code into code; on a terminal twice and without echo.
bool ReadCode(int level, SecretBuffer& code)
{
    bool terminal = isatty(STDIN_FILENO) == 1;
    if (terminal && !EchoOff()) {
        std::fprintf(stderr, "lumora-access-codes: cannot turn off the terminal echo\n");
        return false;
    }
    if (terminal) {
        std::fprintf(stderr, "%s access code (1 to 20 lower-case letters): ",
                     level == ACCESS_LEVEL_FIRST ? "First" : "Second");
    }
    LineResult result = ReadLine(code);
    bool ok = result == LineResult::Ok;
    // Only a terminal asks for the code twice; from a pipe the single line is taken as it is.
    if (ok && terminal) {
        SecretBuffer again;
        std::fprintf(stderr, "The same access code again: ");
        // The lengths are compared first because sodium_memcmp compares only the given number of
        // bytes, which it does in time independent of where they differ.
        ok = ReadLine(again) == LineResult::Ok &&
             std::strlen(code.text) == std::strlen(again.text) &&
             sodium_memcmp(code.text, again.text, std::strlen(code.text)) == 0;
        if (!ok) {
            RestoreEcho();
            std::fprintf(stderr, "lumora-access-codes: the two entries differ; nothing was changed\n");
            return false;
        }
    }
    // Echo is back before any message, so the messages and the shell afterwards behave normally;
    // without a terminal this does nothing.
    RestoreEcho();
    // These messages concern only the first read; a failed second read or a mismatch has already
    // returned above.
    if (result == LineResult::End) {
        std::fprintf(stderr, "lumora-access-codes: no access code given; nothing was changed\n");
    } else if (result == LineResult::Error) {
        std::fprintf(stderr, "lumora-access-codes: cannot read standard input: %s\n",
                     std::strerror(errno));
    } else if (result == LineResult::Invalid) {
        std::fprintf(stderr, "lumora-access-codes: %s; nothing was changed\n",
                     AccessCodesErrorText(ACCESS_ERROR_CODE));
    }
    return ok;
}

// Used only in messages: "(unknown)" when the path cannot be found.
std::string SettingsPath()
{
    char path[MAX_PATHNAME_LEN];
    return AccessCodesFilePath(path) == 0 ? std::string(path) : std::string("(unknown)");
}

// Makes a sentence of the remedy text by turning an ASCII lower-case first letter into upper case;
// other text is unchanged.
std::string Capitalised(std::string text)
{
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

// Chooses the message by kind: a refused settings file is reported with its reason and remedy, a
// write error with the path and the system error, anything else with the error text alone. The
// return is always kExitFailure.
int Fail(int error)
{
    // Why the file could not be written, before anything else changes errno.
    const int cause = errno;
    const AccessCodesRefusal refusal = AccessCodesFileRefusal();
    if ((error == ACCESS_ERROR_UNSAFE || error == ACCESS_ERROR_READ) && refusal.reason != ACCESS_FILE_USABLE) {
        std::fprintf(stderr, "lumora-access-codes: %s is not used: %s; nothing was changed\n%s.\n",
                     SettingsPath().c_str(), AccessCodesRefusalText(refusal).c_str(),
                     Capitalised(AccessCodesRefusalRemedy(refusal)).c_str());
    } else if (error == ACCESS_ERROR_WRITE && cause != 0) {
        std::fprintf(stderr, "lumora-access-codes: %s (%s: %s); nothing was changed\n", AccessCodesErrorText(error),
                     SettingsPath().c_str(), FileErrorText(cause));
    } else {
        std::fprintf(stderr, "lumora-access-codes: %s; nothing was changed\n", AccessCodesErrorText(error));
    }
    return kExitFailure;
}

// Accepts exactly "1" or "2", giving level 1 or 2; otherwise level keeps its value.
bool ParseLevel(const std::string& text, int* level)
{
    if (text == "1" || text == "2") {
        *level = text[0] - '0';
        return true;
    }
    return false;
}

// The typed code lives only in code, which is wiped when it leaves scope on every return path.
int CommandSet(int level)
{
    SecretBuffer code;
    if (!ReadCode(level, code)) {
        return kExitFailure;
    }
    int result = SetAccessCode(level, code.text);
    if (result != 0) {
        return Fail(result);
    }
    std::printf("%s access code stored (as a hash) in %s\n",
                level == ACCESS_LEVEL_FIRST ? "First" : "Second", SettingsPath().c_str());
    return kExitOk;
}

// Level 0, from a clear without a number, removes both codes.
int CommandClear(int level)
{
    int result = ClearAccessCode(level);
    if (result != 0) {
        return Fail(result);
    }
    if (level == 0) {
        std::printf("Both access codes removed from %s\n", SettingsPath().c_str());
    } else {
        std::printf("%s access code removed from %s\n",
                    level == ACCESS_LEVEL_FIRST ? "First" : "Second", SettingsPath().c_str());
    }
    return kExitOk;
}

// Any state other than set or not set is explained by the file's refusal reason: unreadable,
// refused, or, when the file is used, a malformed entry.
const char* StateText(int state, const AccessCodesRefusal& refusal)
{
    switch (state) {
    case ACCESS_CODE_SET: return "configured";
    case ACCESS_CODE_NOT_SET: return "not configured";
    default:
        if (refusal.reason == ACCESS_FILE_UNREADABLE) {
            return "unknown (the settings file cannot be read)";
        }
        return refusal.reason != ACCESS_FILE_USABLE ? "refused (the settings file is not used)"
                                                    : "unusable (malformed; set or clear it again)";
    }
}

// Ends with status 0 even when the file is refused; the refusal then also goes to standard error.
int CommandStatus()
{
    std::printf("Settings file: %s\n", SettingsPath().c_str());
    const AccessCodesRefusal refusal = AccessCodesFileRefusal();
    const bool refused = refusal.reason != ACCESS_FILE_USABLE;
    int first = AccessCodeState(ACCESS_LEVEL_FIRST);
    int second = AccessCodeState(ACCESS_LEVEL_SECOND);
    std::printf("First access code: %s\n", StateText(first, refusal));
    std::printf("Second access code: %s\n", StateText(second, refusal));
    if (refused) {
        std::printf("No access code is accepted: the settings file is not used: %s.\n%s.\n",
                    AccessCodesRefusalText(refusal).c_str(), Capitalised(AccessCodesRefusalRemedy(refusal)).c_str());
        std::fprintf(stderr, "lumora-access-codes: %s is not used: %s; no access code is accepted\n",
                     SettingsPath().c_str(), AccessCodesRefusalText(refusal).c_str());
    } else if (first == ACCESS_CODE_UNUSABLE || second == ACCESS_CODE_UNUSABLE) {
        std::printf("No access code is accepted until the file is repaired.\n");
    } else if (!AccessCodesConfigured()) {
        std::printf("No access code is accepted: none is configured.\n");
    }
    // Starts at the default, so the default is shown unless the read stores a value; state 1 adds
    // no note, 0 marks the default, and a read error or any other state names why.
    uint16_t guard = DEFAULT_HARDWARE_INFO_GUARD;
    int guardState = ReadHardwareInfoGuard(&guard);
    std::printf("Hardware info guard: %u (0x%04X)%s\n", guard, guard,
                guardState == 1                   ? ""
                : guardState == 0                 ? ", the default"
                : guardState == ACCESS_ERROR_READ ? ", the default (the settings file cannot be read)"
                                                  : ", the default (the stored value is unusable)");
    return kExitOk;
}

int CommandSetGuard(const std::string& text)
{
    // Cleared first so that an ERANGE from strtoul can be told from an errno left by earlier
    // calls.
    errno = 0;
    char* end = nullptr;
    // Base 0 takes decimal, 0x hex and, with a leading 0, octal: "0x1F" gives 31 and "010" gives
    // 8. A leading sign is refused below because strtoul would turn "-1" into a huge value instead
    // of failing.
    unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || text[0] == '-' || text[0] == '+' || *end != '\0' || errno != 0 ||
        value > 0xFFFF) {
        std::fprintf(stderr, "lumora-access-codes: the guard value must be a number from 0 to 65535\n");
        return kExitUsage;
    }
    int result = SetHardwareInfoGuard(static_cast<uint16_t>(value));
    if (result != 0) {
        return Fail(result);
    }
    std::printf("Hardware info guard %lu (0x%04lX) stored in %s\n", value, value,
                SettingsPath().c_str());
    return kExitOk;
}

int Usage()
{
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

}  // namespace

// Options may come anywhere; -h or --help ends at once with the usage on standard output, and
// every other word is part of the command.
int main(int argc, char** argv)
{
    std::vector<std::string> words;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--dir") {
            if (i + 1 >= argc) {
                return Usage();
            }
            dir = argv[++i];
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        } else {
            words.push_back(arg);
        }
    }
    if (words.empty()) {
        return Usage();
    }
    // An empty --dir argument keeps the default directory; any other must be an existing directory
    // before it overrides the program directory.
    if (!dir.empty()) {
        struct stat st{};
        if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            std::fprintf(stderr, "lumora-access-codes: %s is not a directory\n", dir.c_str());
            return kExitFailure;
        }
        SetProjectDirOverride(dir.c_str());
    }
    // Runs before every command, including status, so a library that cannot start always ends with
    // status 1.
    if (sodium_init() < 0) {
        return Fail(ACCESS_ERROR_CRYPTO);
    }

    const std::string& command = words[0];
    int level = 0;
    // Each command needs its exact number of words; any other combination ends in the usage text.
    if (command == "set" && words.size() == 2 && ParseLevel(words[1], &level)) {
        return CommandSet(level);
    }
    // Without a number, level stays 0, which CommandClear takes as both codes.
    if (command == "clear" && (words.size() == 1 || (words.size() == 2 && ParseLevel(words[1], &level)))) {
        return CommandClear(level);
    }
    if (command == "status" && words.size() == 1) {
        return CommandStatus();
    }
    if (command == "set-guard" && words.size() == 2) {
        return CommandSetGuard(words[1]);
    }
    return Usage();
}
