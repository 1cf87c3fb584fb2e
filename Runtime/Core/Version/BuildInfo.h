#pragma once
// Which engine build is running. Every value is fixed when the player is built; nothing is
// computed at run time. Results are static texts: callers never free them.
#include <cstdint>

// The engine version: serialized files are compared with it, web requests and scripts report it.
inline constexpr char kEngineVersionText[] = "2017.2.0b11";

// "2017.2.0b11 (0123456789ab)"
const char* GetEngineVersionWithRevision();
// "2017.2.0b11_0123456789ab"
const char* GetEngineVersionUnderscoreRevision();
// Seconds since 1970-01-01 00:00 UTC.
uint32_t GetBuildTime();
// The first six hexadecimal digits of the source revision as a number (at most 0xffffff).
uint32_t GetNumericRevision();
// Version branch, platform and build configuration joined by "/".
const char* GetBuildBranch();
