/*
 * Backs the shared fuzz helpers: one temporary program directory per process, made on the first
 * call that needs it and passed to the code under test through SetProjectDirOverride. It also
 * holds file writing and reading in that directory, a copy of a resource file, a three-round
 * comparison and a check that aborts. Every InProgramDir call goes through ProgramDir, so the
 * first path asked for creates the directory.
 */
#include "fuzz/support/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "platform/utility/utility.h"

namespace fuzz {

namespace {

// A function-local static, empty until ProgramDir fills it. RemoveDir reads the same string at
// exit.
std::string& Dir()
{
    static std::string dir;
    return dir;
}

void RemoveDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(Dir(), ignored);
}

} // namespace

const std::string& ProgramDir()
{
    if (Dir().empty()) {
        // In memory where the machine has it: the programs flush every file they save.
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/lumora-fuzz-XXXXXX";
        // mkdtemp replaces the six X in place, so the string's own buffer is passed. Without a
        // directory no target can run, so the process aborts.
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("fuzz: mkdtemp");
            std::abort();
        }
        Dir() = pattern;
        // Registered once, only after the directory exists, so exit removes it with everything the
        // runs wrote.
        std::atexit(RemoveDir);
        SetProjectDirOverride(Dir().c_str());
    }
    return Dir();
}

std::string InProgramDir(const std::string& name) { return ProgramDir() + "/" + name; }

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // A failed open or a short write leaves the stream failed, and that ends the run.
    Check(static_cast<bool>(out), "the input file is written");
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    WriteFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void CopyResource(const char* name)
{
    std::filesystem::copy_file(std::filesystem::path(LUMORA_PANELS_DIR) / name,
                               std::filesystem::path(ProgramDir()) / name,
                               std::filesystem::copy_options::overwrite_existing);
}

void CheckRoundsAgree(const std::string& path, const uint8_t* data, size_t size,
                      const std::function<void()>& round)
{
    WriteFile(path, data, size);
    // The first round turns the input into the program's own form. The file after the second round
    // is the reference, and the third must write it byte for byte.
    round();
    round();
    const std::string normal = ReadFile(path);
    round();
    const std::string again = ReadFile(path);
    if (again != normal) {
        std::fprintf(stderr, "written:\n%s\nthen:\n%s\n", normal.c_str(), again.c_str());
        Check(false, "a file the program wrote reads back as it was");
    }
}

void MapComPortsAway()
{
    WriteFile(InProgramDir("SerialPorts.ini"), "[PORTS]\r\nCOM1 = \"" + InProgramDir("no-such-port") + "\"\r\n");
}

void UseOffscreenPlatform() { setenv("QT_QPA_PLATFORM", "offscreen", 0); }

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

} // namespace fuzz
