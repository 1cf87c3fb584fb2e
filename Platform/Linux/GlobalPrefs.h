#pragma once
// Settings of the player shared by every game of the user: "global.prefs" in the per-user
// configuration folder, in the player-prefs file format, text keys to text values. Each call
// reads the file afresh; main thread only.
#include "Runtime/Core/Containers/String.h"

// Empty when the file cannot be read or has no such key.
core::string GetGlobalPrefsValue(const char* key);
// True for "yes", false for "no" (exactly, case included), the default for anything else.
bool GetGlobalPrefsBool(const char* key, bool defaultValue);
// Reads the file, sets the key and writes the file back whole: a write that fails part way
// leaves the old file in place. Failures are logged.
void SetGlobalPrefsValue(const char* key, const char* value);
void SetGlobalPrefsBool(const char* key, bool value);
