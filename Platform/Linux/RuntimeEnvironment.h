#pragma once
// Small services of the machine: time since start-up, where the scripting runtime lies in the
// data folder, and the web proxy the environment names.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

// Seconds since the first call, which start-up makes first thing (that call answers 0). On a
// clock that never steps back, so a change of the system time cannot make a frame take
// negative time. Any thread after the first call.
double GetTimeSinceStartup();

enum ScriptingRuntimeVersion : int32_t
{
    kScriptingRuntimeLegacy = 0,
    kScriptingRuntimeLatest = 1,
};

// library: data folder/runtime/x86_64/library, folder: data folder/runtime, where runtime and
// library are "MonoBleedingEdge" and "libmonobdwgc-2.0.so" for the latest runtime, "Mono" and
// "libmono.so" otherwise.
void GetScriptingRuntimePaths(ScriptingRuntimeVersion version, core::string& library, core::string& folder);

// The proxy for a request: "HTTP_PROXY", else "http_proxy" for "http://" URLs, "HTTPS_PROXY",
// else "https_proxy" for "https://" URLs (schemes matched exactly). False when none applies.
// The proxy comes without its user information, which goes to credentials.
bool GetProxyForURL(const core::string& url, core::string& proxy, core::string& credentials);
// Takes "user:password@" out of the URL's authority (between "://" and the next '/', '?' or
// '#'); an '@' further on belongs to the path. False, outputs untouched, without "://".
bool SplitUrlCredentials(const core::string& url, core::string& out, core::string& user);
