/*
 * Sets up libcurl and OpenSSL for the process and chooses the proxy of a transfer. Two atomic
 * flags record what has been initialised; libcurl can be cleaned up and set up again, while
 * OpenSSL is set up once.
 */
#include "Modules/TovanWebRequest/CurlSetup.h"
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <openssl/ssl.h>
#include "Platform/Linux/SystemProxy.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringCompare.h"

namespace
{
// Read by transfer threads after the main thread set it; an atomic so that reading is defined.
std::atomic<bool> s_CurlInitialized{false};
// Set by the first transfer's libcurl set-up, not at runtime start: a game that never makes a
// request never pays for OpenSSL's initialisation.
std::atomic<bool> s_TlsInitialized{false};
}

void InitializeCurlOnce()
{
    if (s_CurlInitialized.exchange(true))
        return;
    InitializeTlsLocking();
    if (curl_global_init(CURL_GLOBAL_SSL) != CURLE_OK)
        ErrorString("Unable to initialize curl");
}

// The next first user initialises libcurl again.
void CleanupCurl()
{
    if (s_CurlInitialized.exchange(false))
        curl_global_cleanup();
}

bool IsCurlInitialized() { return s_CurlInitialized.load(); }

void InitializeTlsLocking()
{
    // CleanupCurl doesn't clear this flag, so a later set-up of libcurl skips OpenSSL.
    if (s_TlsInitialized.exchange(true))
        return;
    OPENSSL_init_ssl(0, nullptr);
}

// Nothing to do: OpenSSL frees its own state when the process exits.
void CleanupTlsLocking() {}

bool IsTlsInitialized() { return s_TlsInitialized.load(); }

// Makes a URL fit for the log: "user:pw@proxy:80" becomes "(hidden)@proxy:80". The search stops at
// the first slash, question mark or hash, so an @ in the path doesn't count, and it takes the last
// @, so a password containing one is covered too.
core::string HideUrlCredentials(const char* url)
{
    const char* authority = strstr(url, "://");
    authority = authority != nullptr ? authority + 3 : url;
    const size_t authorityLength = strcspn(authority, "/?#");
    const void* at = memrchr(authority, '@', authorityLength);
    if (at == nullptr)
        return core::string(url, kMemWebRequest);
    core::string hidden(url, size_t(authority - url), kMemWebRequest);
    hidden += "(hidden)";
    hidden += static_cast<const char*>(at);
    return hidden;
}

// The environment variable wins over the system's proxy. The exceptions are set first and so apply
// to both.
void ConfigureProxy(CURL* handle, const char* url)
{
    if (StartsWithIgnoreCase(url, "file://"))
        return;
    const char* noProxy = getenv("TOVAN_NOPROXY");
    if (noProxy != nullptr)
    {
        PrintConsole("Setting up noproxy from TOVAN_NOPROXY environment variable. Setting to: %s\n", noProxy);
        curl_easy_setopt(handle, CURLOPT_NOPROXY, noProxy);
    }
    else
        curl_easy_setopt(handle, CURLOPT_NOPROXY, "localhost");

    const char* proxyServer = getenv("TOVAN_PROXYSERVER");
    if (proxyServer != nullptr)
    {
        PrintConsole("Setting up proxyserver from TOVAN_PROXYSERVER environment variable. Setting to: %s\n",
                     HideUrlCredentials(proxyServer).c_str());
        // Gets the full text, credentials included; only the log line hides them. An empty
        // variable counts as set and makes libcurl use no proxy.
        curl_easy_setopt(handle, CURLOPT_PROXY, proxyServer);
        return;
    }
    SystemProxy system;
    if (!GetSystemProxyForURL(url, system))
        return;
    // libcurl copies string options, so the local may go when this returns.
    curl_easy_setopt(handle, CURLOPT_PROXY, system.proxy.c_str());
    if (!system.credentials.empty())
        curl_easy_setopt(handle, CURLOPT_PROXYUSERPWD, system.credentials.c_str());
}
