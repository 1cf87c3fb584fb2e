#include "Platform/Linux/RuntimeEnvironment.h"
#include <cstring>
#include <mutex>
#include "Platform/Linux/PlatformSources.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Files/ApplicationPaths.h"

namespace
{
std::once_flag s_StartOnce;
double s_StartTime = 0.0;

double ReadClock()
{
    const PlatformSources& sources = GetPlatformSources();
    return sources.readClock(sources.clockUserData);
}

// The first of the two variables that is set, even to the empty text.
const char* ProxyVariable(const char* upper, const char* lower)
{
    const PlatformSources& sources = GetPlatformSources();
    const char* value = sources.getEnvironment(upper);
    return value != nullptr ? value : sources.getEnvironment(lower);
}
} // namespace

double GetTimeSinceStartup()
{
    bool first = false;
    std::call_once(s_StartOnce, [&first] {
        s_StartTime = ReadClock();
        first = true;
    });
    return first ? 0.0 : ReadClock() - s_StartTime;
}

void GetScriptingRuntimePaths(ScriptingRuntimeVersion version, core::string& library, core::string& folder)
{
    bool latest = version == kScriptingRuntimeLatest;
    core::string runtime(latest ? "MonoBleedingEdge" : "Mono");
    core::string libraryName(latest ? "libmonobdwgc-2.0.so" : "libmono.so");
    core::string dataFolder = GetApplicationContentsPath();
    folder = JoinPath(dataFolder, runtime);
    library = JoinPath(dataFolder, JoinPath(runtime, JoinPath(core::string("x86_64"), libraryName)));
}

bool GetProxyForURL(const core::string& url, core::string& proxy, core::string& credentials)
{
    const char* value = nullptr;
    if (StartsWith(url.c_str(), "http://"))
        value = ProxyVariable("HTTP_PROXY", "http_proxy");
    else if (StartsWith(url.c_str(), "https://"))
        value = ProxyVariable("HTTPS_PROXY", "https_proxy");
    if (value == nullptr)
        return false;
    return SplitUrlCredentials(core::string(value), proxy, credentials);
}

bool SplitUrlCredentials(const core::string& url, core::string& out, core::string& user)
{
    const char* text = url.c_str();
    const char* scheme = url.size() < 3 ? nullptr : strstr(text, "://");
    if (scheme == nullptr)
        return false;
    out = url;
    const char* authority = scheme + 3;
    size_t authorityLength = strcspn(authority, "/?#");
    const char* at = static_cast<const char*>(memrchr(authority, '@', authorityLength));
    if (at == nullptr)
        return true;
    user.assign(authority, size_t(at - authority));
    out.assign(text, size_t(authority - text));
    out.append(at + 1);
    return true;
}
