#pragma once
// What every libcurl transfer of the player shares: the once-only global set-up of libcurl and of
// OpenSSL, and the proxy options applied to each easy handle before its transfer starts.
#include "Runtime/Core/Containers/String.h"
typedef void CURL;

// Initialises libcurl globally (with SSL) the first time; a failure is logged once and not retried.
void InitializeCurlOnce();
// Global clean-up of libcurl, for the last holder of it; a later first user initialises it again.
void CleanupCurl();
// Whether libcurl's global set-up is in place.
bool IsCurlInitialized();

// OpenSSL 3 serialises its own state: all the player does is initialise it once, with libcurl's
// set-up for the first transfer.
void InitializeTlsLocking();
void CleanupTlsLocking();
// Whether OpenSSL's initialisation has run.
bool IsTlsInitialized();

// Proxy options for a transfer of url: none for "file://" URLs; the no-proxy list from
// "TOVAN_NOPROXY" (else "localhost"); the proxy from "TOVAN_PROXYSERVER", else the system's.
// Credentials in a logged proxy URL are printed as "(hidden)"; the system proxy's credentials are
// never logged.
void ConfigureProxy(CURL* handle, const char* url);

// url with the user-info of its authority ("user:password@") replaced by "(hidden)@".
core::string HideUrlCredentials(const char* url);
