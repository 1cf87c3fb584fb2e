#pragma once
// The game's preferences: one process-wide store (created by the runtime initialisers) kept in
// the file "prefs" of the per-user prefs folder. Main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

namespace PlayerPrefs
{
// The setters always answer true.
bool SetInt(const core::string& key, int32_t value);
bool SetFloat(const core::string& key, float value);
bool SetString(const core::string& key, const core::string& value);
int32_t GetInt(const core::string& key, int32_t defaultValue);
float GetFloat(const core::string& key, float defaultValue);
core::string GetString(const core::string& key, const core::string& defaultValue);
bool HasKey(const core::string& key);
void DeleteKey(const core::string& key);
void DeleteAll();
// Brings the store and the file together. The first call for a folder loads the file, keeping
// what was set before (start-up stores options before the first call); then the store is
// written when it has ever changed, otherwise the file is read again, picking up what another
// process wrote. Without a prefs folder prints "Unable to synchronize player prefs\n".
void Sync();
}

// The per-user configuration folder joined with the company and the product made valid as file
// names, both created when missing. Before the player settings are loaded both names are
// "unknown" and the folder is not remembered; the first folder made from loaded settings is
// kept for the rest of the run. Empty when there is no per-user configuration folder. It holds
// the prefs file, "Player.log" and the single-instance "Lock".
core::string GetPrefsFolder();
