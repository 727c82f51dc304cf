// "AccessCodes.ini" read by the access-code store: both codes' states, a typed code
// checked against them and the guard value; then the guard is set, which writes the
// file again and must keep both codes as they were (or, when it fails, the file).
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "scope_access/access_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzz::InProgramDir(ACCESS_CODES_FILE_NAME);
    fuzz::WriteFile(path, data, size);
    chmod(path.c_str(), 0600);

    const int first = AccessCodeState(ACCESS_LEVEL_FIRST);
    const int second = AccessCodeState(ACCESS_LEVEL_SECOND);
    for (int state : {first, second})
        fuzz::Check(state == ACCESS_CODE_UNUSABLE || state == ACCESS_CODE_NOT_SET || state == ACCESS_CODE_SET,
                    "a code's state is one of the three");
    AccessCodesConfigured();
    const int level = CheckAccessCode("lumora");
    fuzz::Check(level >= ACCESS_LEVEL_NONE && level <= ACCESS_LEVEL_SECOND, "a typed code gives a level");
    fuzz::Check(level == ACCESS_LEVEL_NONE || first == ACCESS_CODE_SET || second == ACCESS_CODE_SET,
                "only a stored code opens a level");

    uint16_t guard = 0;
    const int found = ReadHardwareInfoGuard(&guard);
    fuzz::Check(found == 1 || found == 0 || found == ACCESS_ERROR_READ || found == ACCESS_ERROR_GUARD,
                "the guard is valid, absent, unreadable or malformed");
    fuzz::Check(found == 1 || guard == DEFAULT_HARDWARE_INFO_GUARD, "without a valid guard, the default");
    fuzz::Check(HardwareInfoGuard() == guard, "the guard sent is the one read");

    const std::string before = fuzz::ReadFile(path);
    const uint16_t newGuard = static_cast<uint16_t>(guard ^ 0x5A5A);
    if (SetHardwareInfoGuard(newGuard) == 0) {
        fuzz::Check(AccessCodeState(ACCESS_LEVEL_FIRST) == first, "setting the guard keeps the first code");
        fuzz::Check(AccessCodeState(ACCESS_LEVEL_SECOND) == second, "setting the guard keeps the second code");
        fuzz::Check(ReadHardwareInfoGuard(&guard) == 1 && guard == newGuard, "the guard set reads back");
    } else {
        fuzz::Check(fuzz::ReadFile(path) == before, "a failed change leaves the file as it was");
    }
    return 0;
}
