#pragma once
// For readers that take a path: the input as a file in memory (a memory file descriptor opened
// through /proc), rewritten for every input, so no disk is touched and nothing is left behind.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace fuzzsupport
{
class FuzzFile
{
public:
    // The path now names a file holding exactly these bytes.
    const char* Hold(const void* data, size_t size)
    {
        if (m_Descriptor < 0)
        {
            m_Descriptor = memfd_create("fuzz-input", MFD_CLOEXEC);
            FUZZ_CHECK(m_Descriptor >= 0);
            snprintf(m_Path, sizeof(m_Path), "/proc/self/fd/%d", m_Descriptor);
        }
        FUZZ_CHECK(ftruncate(m_Descriptor, 0) == 0);
        FUZZ_CHECK(size == 0 || pwrite(m_Descriptor, data, size, 0) == ssize_t(size));
        return m_Path;
    }

private:
    int m_Descriptor = -1;
    char m_Path[40] = {};
};

// For readers that take a folder: a fresh folder under /tmp for the whole run, named after the
// target, removed with everything in it when the process ends.
inline std::string MakeRunFolder(const char* name)
{
    static std::string* s_Folder = nullptr;
    FUZZ_CHECK(s_Folder == nullptr);
    std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    s_Folder = new std::string(pattern);
    atexit([] {
        (void)nftw(s_Folder->c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
                   FTW_DEPTH | FTW_PHYS);
    });
    return pattern;
}
}
