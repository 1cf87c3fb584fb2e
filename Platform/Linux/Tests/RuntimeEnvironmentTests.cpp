/*
 * Checks the startup clock, the proxy lookup, the splitting of URL credentials and the scripting
 * runtime paths against fixed inputs. Three process-wide hooks stand in for the real sources: a
 * clock, an environment lookup and a data folder getter. The clock is set in a child process,
 * while the other two are set in the test process and put back before their test ends, so that
 * later tests see the real ones.
 */
#include "Platform/Linux/RuntimeEnvironment.h"
#include <cstring>
#include <gtest/gtest.h>
#include "Platform/Linux/Tests/PlatformTestSupport.h"
#include "Runtime/Files/PlayerDataFolder.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/FakeClock.h"

TEST(RuntimeEnvironment, TimeSinceStartupStartsAtZeroOnItsClock)
{
    ChildResult result = RunInChild([] {
        // Starting at 1000 tells elapsed time from a raw reading: 1002.5 - 1000 = 2.5, which is
        // exact in binary, so == can be used.
        static FakeClock clock(1000.0);
        GetPlatformSources().readClock = &FakeClock::Read;
        GetPlatformSources().clockUserData = &clock;
        if (GetTimeSinceStartup() != 0.0)
            return 1;
        clock.Advance(2.5);
        return GetTimeSinceStartup() == 2.5 ? 0 : 2;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

namespace
{
struct Variable { const char* name; const char* value; };
const Variable* s_Variables = nullptr;
size_t s_VariableCount = 0;

const char* FakeEnvironment(const char* name)
{
    for (size_t i = 0; i < s_VariableCount; ++i)
        if (strcmp(s_Variables[i].name, name) == 0)
            return s_Variables[i].value;
    return nullptr;
}

template<size_t N>
void UseEnvironment(const Variable (&variables)[N])
{
    // Only the pointer is kept, so the array must outlive every lookup; the test resets the
    // platform sources before its arrays go away.
    s_Variables = variables;
    s_VariableCount = N;
    GetPlatformSources().getEnvironment = &FakeEnvironment;
}
} // namespace

TEST(RuntimeEnvironment, ProxyFromTheEnvironment)
{
    const Variable variables[] = {
        {"HTTP_PROXY", "http://user:pa:ss@proxy:8080/p@th"},
        {"http_proxy", "http://lower:3128"},
        {"https_proxy", "proxy-without-scheme:3128"},
    };
    UseEnvironment(variables);
    core::string proxy("unchanged"), credentials("unchanged");
    // The upper-case name wins over http_proxy. The text before the @ in the host part becomes the
    // credentials, while the @ in the path stays.
    EXPECT_TRUE(GetProxyForURL(core::string("http://example.org/"), proxy, credentials));
    EXPECT_STREQ(proxy.c_str(), "http://proxy:8080/p@th");
    EXPECT_STREQ(credentials.c_str(), "user:pa:ss");
    // Refused in turn: a proxy value without a scheme, a URL scheme in capitals, and a scheme
    // other than http or https.
    EXPECT_FALSE(GetProxyForURL(core::string("https://example.org/"), proxy, credentials));
    EXPECT_FALSE(GetProxyForURL(core::string("HTTP://example.org/"), proxy, credentials));
    EXPECT_FALSE(GetProxyForURL(core::string("ftp://example.org/"), proxy, credentials));
    const Variable empty[] = {{"HTTPS_PROXY", ""}, {"https_proxy", "http://lower:3128"}};
    UseEnvironment(empty);
    // HTTPS_PROXY is set but empty, which means no proxy and hides the lower-case variable.
    EXPECT_FALSE(GetProxyForURL(core::string("https://example.org/"), proxy, credentials));
    ResetPlatformSources();
}

TEST(RuntimeEnvironment, SplitUrlCredentials)
{
    struct Case { const char* url; bool result; const char* out; const char* user; };
    // An output that still reads "keep" was left untouched. An @ after the first slash or question
    // mark of the address is no credential mark, and without a scheme the split fails and writes
    // nothing.
    const Case cases[] = {
        {"http://u:p@host:1", true, "http://host:1", "u:p"},
        {"http://host/a@b", true, "http://host/a@b", "keep"},
        {"http://host?x=a@b", true, "http://host?x=a@b", "keep"},
        {"host:80", false, "keep", "keep"},
        {"ab", false, "keep", "keep"},
    };
    for (const Case& c : cases)
    {
        core::string out("keep"), user("keep");
        EXPECT_EQ(SplitUrlCredentials(core::string(c.url), out, user), c.result) << c.url;
        EXPECT_STREQ(out.c_str(), c.out) << c.url;
        EXPECT_STREQ(user.c_str(), c.user) << c.url;
    }
}

namespace
{
core::string FakeDataFolder() { return core::string("/game/Player_Data"); }
}

class ScriptingRuntimePathsTest : public PlatformDiskTest
{
};

TEST_F(ScriptingRuntimePathsTest, BothRuntimes)
{
    SetPlayerDataFolderGetter(&FakeDataFolder);
    core::string library, folder;
    GetScriptingRuntimePaths(kScriptingRuntimeLegacy, library, folder);
    EXPECT_STREQ(library.c_str(), "/game/Player_Data/Mono/x86_64/libmono.so");
    EXPECT_STREQ(folder.c_str(), "/game/Player_Data/Mono");
    GetScriptingRuntimePaths(kScriptingRuntimeLatest, library, folder);
    EXPECT_STREQ(library.c_str(), "/game/Player_Data/MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so");
    EXPECT_STREQ(folder.c_str(), "/game/Player_Data/MonoBleedingEdge");
    SetPlayerDataFolderGetter(nullptr);
}
