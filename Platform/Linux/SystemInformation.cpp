#include "Platform/Linux/SystemInformation.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>
#include "Platform/Linux/Internal/SystemFiles.h"
#include "Platform/Linux/PlatformSources.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringBuild.h"
#include "Runtime/Core/Strings/StringSplit.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
const int kUnknownLanguage = 42;
const size_t kHostNameCapacity = 8192;

struct LanguageCode
{
    const char* code;
    int value;
};

const LanguageCode kLanguageCodes[] = {
    {"af", 0}, {"ar", 1}, {"eu", 2}, {"be", 3}, {"bg", 4}, {"ca", 5}, {"zh", 6}, {"cs", 7}, {"da", 8},
    {"nl", 9}, {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14}, {"de", 15}, {"el", 16},
    {"he", 17}, {"iw", 17}, {"hu", 18}, {"is", 19}, {"id", 20}, {"in", 20}, {"it", 21}, {"ja", 22},
    {"ko", 23}, {"lv", 24}, {"lt", 25}, {"no", 26}, {"pl", 27}, {"pt", 28}, {"ro", 29}, {"ru", 30},
    {"hr", 31}, {"sr", 31}, {"sk", 32}, {"sl", 33}, {"es", 34}, {"sv", 35}, {"th", 36}, {"tr", 37},
    {"uk", 38}, {"vi", 39},
};

// The answers kept for the run, filled on first use by whichever thread asks first.
Mutex s_CacheMutex;
char s_KernelRelease[sizeof(utsname::release)];
char s_HostName[kHostNameCapacity];
bool s_HostNameRead = false;
int s_SystemLanguage = -1;
core::string* s_Distribution = nullptr;

core::string FirstValueOf(const char* key)
{
    core::string text;
    if (!ReadWholeFile(GetPlatformSources().cpuInfoPath, text))
        return core::string();
    dynamic_array<KeyValueLine> pairs(kMemTempAlloc);
    ReadKeyValueLines(text, pairs);
    for (const KeyValueLine& pair : pairs)
        if (pair.key == key)
            return pair.value;
    return core::string();
}

core::string LastValueOf(const dynamic_array<KeyValueLine>& pairs, const char* key)
{
    core::string value;
    for (const KeyValueLine& pair : pairs)
        if (pair.key == key)
            value = pair.value;
    return value;
}

// "Distributor Release" from the distribution program, run once and only for a bounded time:
// a program that hangs must not hang every caller.
core::string ReadDistribution()
{
    const PlatformSources& sources = GetPlatformSources();
    struct stat info;
    if (stat(sources.lsbReleasePath, &info) != 0)
        return core::string("unknown");
    const char* const argv[] = {sources.lsbReleasePath, "--id", "--release", nullptr};
    core::string output;
    int exitStatus = -1;
    if (RunProgramForOutput(argv, sources.lsbReleaseTimeoutMilliseconds, output, exitStatus) != kProgramExited || exitStatus != 0)
        return core::string("unknown");
    dynamic_array<KeyValueLine> pairs(kMemTempAlloc);
    ReadKeyValueLines(output, pairs);
    return FormatString("%s %s", LastValueOf(pairs, "Distributor ID").c_str(), LastValueOf(pairs, "Release").c_str());
}

core::string CachedDistribution()
{
    Mutex::AutoLock lock(s_CacheMutex);
    if (s_Distribution == nullptr)
        s_Distribution = TOVAN_NEW(core::string, kMemUtility)(ReadDistribution());
    return *s_Distribution;
}

bool ReadUname(utsname& out)
{
    return GetPlatformSources().readUname(&out) == 0;
}
} // namespace

void ReadKeyValueLines(const core::string& text, dynamic_array<KeyValueLine>& pairs)
{
    const core::string blanks(" \t");
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = start;
        while (end < text.size() && text[end] != '\n')
            ++end;
        core::string line(text.c_str() + start, end - start);
        const char* colon = strchr(line.c_str(), ':');
        if (colon != nullptr && colon[1] != 0)
        {
            size_t keyLength = size_t(colon - line.c_str());
            KeyValueLine pair;
            pair.key = TrimString(core::string(line.c_str(), keyLength), blanks);
            pair.value = TrimString(core::string(colon + 1), blanks);
            pairs.push_back(pair);
        }
        start = end + 1;
    }
}

core::string GetOperatingSystem()
{
    utsname names;
    if (!ReadUname(names))
        return core::string();
    const char* word = strcmp(names.machine, "x86_64") == 0 ? "64bit" : "32bit";
    StringArray parts(kMemTempAlloc);
    SplitString(core::string(names.release), '.', parts);
    while (parts.size() < 2)
        parts.push_back(core::string("000"));
    return FormatString("%s %s.%s %s %s", names.sysname, parts[0].c_str(), parts[1].c_str(), CachedDistribution().c_str(), word);
}

core::string GetProcessorType()
{
    return FirstValueOf("model name");
}

int GetProcessorFrequencyMHz()
{
    return int(StringToInt(FirstValueOf("cpu MHz").c_str()));
}

int GetProcessorCount()
{
    // The processors this process may run on (its affinity mask), not the machine's.
    int64_t count = CountProcessorsForThisProcess();
    return count <= 0 ? 1 : int(count);
}

int GetPhysicalMemoryMB()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf answers -1 when it cannot tell; that must not wrap into a huge size.
    uint64_t bytes = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
    if (bytes < (uint64_t(64) << 20))
        return 64;
    return int(bytes >> 20);
}

int GetUsedMemoryMB()
{
    struct sysinfo info;
    if (sysinfo(&info) != 0)
    {
        LogStringFormat("Could not retrieve amount of used RAM, using 0MB. (%s)", strerror(errno));
        return 0;
    }
    return int((uint64_t(info.totalram - info.freeram) * info.mem_unit) >> 20);
}

int GetUsedMemoryFromPagesMB()
{
    long physical = sysconf(_SC_PHYS_PAGES);
    long available = sysconf(_SC_AVPHYS_PAGES);
    if (available <= 0)
        return 0;
    if (available < physical)
        return int(uint64_t(physical - available) * uint64_t(sysconf(_SC_PAGESIZE)) / 1048576);
    return GetPhysicalMemoryMB();
}

int GetExecutableSizeMB()
{
    struct stat info;
    if (stat("/proc/self/exe", &info) != 0)
        return 0;
    return int(uint64_t(info.st_size) >> 20);
}

int GetKernelVersionNumber()
{
    utsname names;
    if (!ReadUname(names))
        return -1;
    char* end = nullptr;
    long major = strtol(names.release, &end, 10);
    long minor = 0;
    if (const char* dot = strchr(names.release, '.'))
        minor = strtol(dot + 1, nullptr, 10);
    return int(major * 100 + minor);
}

const char* GetKernelRelease()
{
    Mutex::AutoLock lock(s_CacheMutex);
    if (s_KernelRelease[0] == 0)
    {
        utsname names;
        if (!ReadUname(names))
            return "";
        memcpy(s_KernelRelease, names.release, sizeof(s_KernelRelease));
        s_KernelRelease[sizeof(s_KernelRelease) - 1] = 0;
    }
    return s_KernelRelease;
}

const char* GetHostName()
{
    Mutex::AutoLock lock(s_CacheMutex);
    if (!s_HostNameRead)
    {
        s_HostNameRead = true;
        if (gethostname(s_HostName, sizeof(s_HostName) - 1) != 0)
        {
            ErrorStringFormat("Error getting hostname: %s", strerror(errno));
            s_HostName[0] = 0;
        }
    }
    return s_HostName;
}

const char* GetDeviceModel() { return "PC"; }
const char* GetPlatformName() { return "Linux"; }

core::string GetLocaleLanguageCode()
{
    const PlatformSources& sources = GetPlatformSources();
    for (const char* name : {"LC_MESSAGES", "LC_ALL", "LANG"})
    {
        const char* value = sources.getEnvironment(name);
        if (value == nullptr)
            continue;
        // An empty value counts as set and ends the search.
        return strlen(value) >= 2 ? core::string(value, size_t(2)) : core::string("en");
    }
    return core::string("en");
}

int LanguageValueForCode(const core::string& code)
{
    for (const LanguageCode& entry : kLanguageCodes)
        if (code == entry.code)
            return entry.value;
    return kUnknownLanguage;
}

int GetSystemLanguage()
{
    Mutex::AutoLock lock(s_CacheMutex);
    if (s_SystemLanguage == -1)
        s_SystemLanguage = LanguageValueForCode(GetLocaleLanguageCode());
    return s_SystemLanguage;
}
