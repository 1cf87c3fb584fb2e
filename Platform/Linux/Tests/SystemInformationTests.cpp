/*
 * Checks the reported system, processor, language and memory values. Fixed inputs come through the
 * platform sources: a fake uname, small shell programs in place of the distribution program, and a
 * written cpuinfo file. The distribution and the language are kept for the whole run once read, so
 * their cases each get a fresh child; tests that change the sources in the test process reset them
 * before they end. The last two tests read the real machine, where memory and processor figures
 * can only be bounded or compared.
 */
#include "Platform/Linux/SystemInformation.h"
#include <cstring>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/utsname.h>
#include "Platform/Linux/Tests/PlatformTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"

namespace
{
const char* s_Release = "4.19.0-6-amd64";

int FakeUname(utsname* out)
{
    memset(out, 0, sizeof(*out));
    strcpy(out->sysname, "Linux");
    strcpy(out->release, s_Release);
    strcpy(out->machine, "x86_64");
    return 0;
}

int FailingUname(utsname*)
{
    // Fails as uname does, with -1, and leaves the structure unwritten.
    return -1;
}

// The distribution is read once per run: each case runs in a child.
std::string OperatingSystemWith(const std::string& lsbRelease, const char* release)
{
    ChildResult result = RunInChild([&] {
        s_Release = release;
        GetPlatformSources().readUname = &FakeUname;
        GetPlatformSources().lsbReleasePath = lsbRelease.c_str();
        // Keeps the hanging program from holding up the test: it is given 0.3 s, not its 30 s of
        // sleep.
        GetPlatformSources().lsbReleaseTimeoutMilliseconds = 300;
        core::string first = GetOperatingSystem();
        core::string second = GetOperatingSystem();
        printf("%s", first.c_str());
        return first == second ? 0 : 1;
    });
    EXPECT_EQ(result.exitCode, 0);
    return result.output;
}
} // namespace

TEST(SystemInformation, OperatingSystemFromUnameAndTheDistributionProgram)
{
    TemporaryFolder folder;
    // Answers only to these two options; other arguments end in code 3, and a failing program
    // reads as unknown.
    WriteProgram(folder, "debian", "[ \"$1 $2\" = \"--id --release\" ] || exit 3\nprintf 'Distributor ID:\\tDebian\\nRelease:\\t10\\n'\n");
    WriteProgram(folder, "failing", "echo 'Distributor ID: Debian'\nexit 1\n");
    WriteProgram(folder, "noRelease", "echo 'Distributor ID: Debian'\n");
    WriteProgram(folder, "nothing", "echo hello\n");
    // exec lets the sleep take over the shell's process, so stopping that process stops the sleep
    // as well.
    WriteProgram(folder, "hanging", "echo 'Distributor ID: Debian'\nexec sleep 30\n");
    EXPECT_EQ(OperatingSystemWith(folder.Join("debian"), "4.19.0-6-amd64"), "Linux 4.19 Debian 10 64bit");
    EXPECT_EQ(OperatingSystemWith(folder.Join("missing"), "4.19.0-6-amd64"), "Linux 4.19 unknown 64bit");
    EXPECT_EQ(OperatingSystemWith(folder.Join("failing"), "4.19.0-6-amd64"), "Linux 4.19 unknown 64bit");
    // A program that ends well but leaves out a field gives an empty field, hence the doubled
    // spaces; a missing or failing one gives the word unknown. A release of 5, without a minor
    // part, prints as 5.000.
    EXPECT_EQ(OperatingSystemWith(folder.Join("noRelease"), "5"), "Linux 5.000 Debian  64bit");
    EXPECT_EQ(OperatingSystemWith(folder.Join("nothing"), "5.10"), "Linux 5.10   64bit");
    // A program that never ends is stopped after its time.
    EXPECT_EQ(OperatingSystemWith(folder.Join("hanging"), "6.1.0"), "Linux 6.1 unknown 64bit");
}

TEST(SystemInformation, KernelNumbers)
{
    GetPlatformSources().readUname = &FakeUname;
    s_Release = "4.19.0-6-amd64";
    // Major times 100 plus minor: 4 x 100 + 19 = 419. A missing minor counts as 0, so 5 gives 500.
    EXPECT_EQ(GetKernelVersionNumber(), 419);
    s_Release = "5";
    EXPECT_EQ(GetKernelVersionNumber(), 500);
    GetPlatformSources().readUname = &FailingUname;
    EXPECT_EQ(GetKernelVersionNumber(), -1);
    EXPECT_STREQ(GetOperatingSystem().c_str(), "");
    ResetPlatformSources();
    EXPECT_GT(GetKernelVersionNumber(), 0);
    EXPECT_GT(strlen(GetKernelRelease()), 0u);
}

TEST(SystemInformation, ProcessorTable)
{
    TemporaryFolder folder;
    folder.WriteFile("cpuinfo", "processor\t: 0\nmodel name\t: Test CPU @ 2.40GHz\ncpu MHz\t\t: 2394.454\nflags\t\t:\n\nprocessor\t: 1\nmodel name\t: Other\ncpu MHz\t\t: 1000.000\n");
    std::string path = folder.Join("cpuinfo");
    GetPlatformSources().cpuInfoPath = path.c_str();
    // The first processor's entry wins over the second, and 2394.454 is reported as the whole
    // number 2394.
    EXPECT_STREQ(GetProcessorType().c_str(), "Test CPU @ 2.40GHz");
    EXPECT_EQ(GetProcessorFrequencyMHz(), 2394);
    GetPlatformSources().cpuInfoPath = "/nonexistent/cpuinfo";
    EXPECT_STREQ(GetProcessorType().c_str(), "");
    EXPECT_EQ(GetProcessorFrequencyMHz(), 0);
    ResetPlatformSources();
}

TEST(SystemInformation, KeyValueLines)
{
    dynamic_array<KeyValueLine> pairs;
    ReadKeyValueLines(core::string("flags:\na: b: c\nno colon\n\n  key \t:\t value  \nlast:line"), pairs);
    // Three pairs remain: flags has no value, one line has no colon and one is blank. The split is
    // at the first colon, so a gets "b: c"; blanks and tabs around key and value are cut, and the
    // last line counts without a newline.
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_STREQ(pairs[0].key.c_str(), "a");
    EXPECT_STREQ(pairs[0].value.c_str(), "b: c");
    EXPECT_STREQ(pairs[1].key.c_str(), "key");
    EXPECT_STREQ(pairs[1].value.c_str(), "value");
    EXPECT_STREQ(pairs[2].value.c_str(), "line");
}

TEST(SystemInformation, LanguageFromTheLocaleVariables)
{
    struct Case { const char* messages; const char* all; const char* lang; const char* code; int value; };
    // A null leaves the variable unset, while "" sets it: an empty LC_MESSAGES still hides de_DE
    // and gives en. Apart from that and the name C, the code is the first two letters as written,
    // without a change of case: EN_us yields EN, whose value is 42 and not the 10 of en.
    const Case cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "de", 15},
        {"fr_FR", nullptr, "de_DE", "fr", 14},
        {"", nullptr, "de_DE", "en", 10},
        {nullptr, "iw_IL", nullptr, "iw", 17},
        {nullptr, nullptr, "C", "en", 10},
        {nullptr, nullptr, "POSIX", "PO", 42},
        {nullptr, nullptr, "EN_us", "EN", 42},
        {nullptr, nullptr, nullptr, "en", 10},
    };
    for (const Case& c : cases)
    {
        ChildResult result = RunInChild([&] {
            const char* names[] = {"LC_MESSAGES", "LC_ALL", "LANG"};
            const char* values[] = {c.messages, c.all, c.lang};
            for (int i = 0; i < 3; ++i)
                values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
            bool ok = GetLocaleLanguageCode() == c.code && GetSystemLanguage() == c.value;
            if (!ok)
                printf("got %s %d\n", GetLocaleLanguageCode().c_str(), GetSystemLanguage());
            // Kept for the run.
            setenv("LC_MESSAGES", "ru_RU", 1);
            return ok && GetSystemLanguage() == c.value ? 0 : 1;
        });
        EXPECT_EQ(result.exitCode, 0) << c.code << result.output;
    }
    EXPECT_EQ(LanguageValueForCode(core::string("sr")), 31);
    EXPECT_EQ(LanguageValueForCode(core::string("vi")), 39);
}

TEST(SystemInformation, MachineFiguresAreSane)
{
    EXPECT_GE(GetProcessorCount(), 1);
    EXPECT_GE(GetPhysicalMemoryMB(), 64);
    EXPECT_GE(GetUsedMemoryMB(), 0);
    EXPECT_GE(GetUsedMemoryFromPagesMB(), 0);
    EXPECT_GE(GetExecutableSizeMB(), 0);
    // The name depends on the machine, so the check is only that two calls agree.
    EXPECT_STREQ(GetHostName(), GetHostName());
    EXPECT_STREQ(GetDeviceModel(), "PC");
    EXPECT_STREQ(GetPlatformName(), "Linux");
}

// A process held to two processors (as under "taskset -c 0,1") counts those two. The mask is
// process-wide, hence the child; it keeps at most two of the processors already allowed.
TEST(SystemInformation, ProcessorCountFollowsTheAffinityMask)
{
    ChildResult result = RunInChild([] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        CHILD_CHECK_CODE(sched_getaffinity(0, sizeof(allowed), &allowed) == 0, 10);
        cpu_set_t limited;
        CPU_ZERO(&limited);
        int kept = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
        {
            if (CPU_ISSET(cpu, &allowed))
            {
                CPU_SET(cpu, &limited);
                ++kept;
            }
        }
        CHILD_CHECK_CODE(sched_setaffinity(0, sizeof(limited), &limited) == 0, 11);
        // Compared with kept and not with 2, because a machine that allows a single processor
        // gives 1.
        CHILD_CHECK_CODE(GetProcessorCount() == kept, 12);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
