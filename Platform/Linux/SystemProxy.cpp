#include "Platform/Linux/SystemProxy.h"

namespace
{
SystemProxyLookup s_LookupForTests = nullptr;
}

bool GetSystemProxyForURL(const char* url, SystemProxy& out)
{
    if (s_LookupForTests != nullptr)
        return s_LookupForTests(url, out);
    return false;
}

void SetSystemProxyLookupForTests(SystemProxyLookup lookup) { s_LookupForTests = lookup; }
