#pragma once
// The system's proxy for a URL, as the platform reports it. This platform reports none for now;
// tests install an answer through the seam below.
#include "Runtime/Core/Containers/String.h"

struct SystemProxy
{
    core::string proxy;
    // "user:password" for the proxy, empty when none. Secret: never logged.
    core::string credentials;
};

// True with the proxy filled when the platform has one for url.
bool GetSystemProxyForURL(const char* url, SystemProxy& out);

typedef bool (*SystemProxyLookup)(const char* url, SystemProxy& out);
// Tests only: replaces the platform's answer; null restores it.
void SetSystemProxyLookupForTests(SystemProxyLookup lookup);
