#pragma once
// The platform layer sits below the settings managers; what it needs of the player settings
// (company, product and bundle version) reaches it through this hook, which the settings'
// owner installs once the global settings are loaded.
#include "Runtime/Core/Containers/String.h"

struct PlayerSettingsNames
{
    core::string companyName;
    core::string productName;
    core::string bundleVersion;
};

// Fills the names and answers true while the player settings exist; false before they are
// loaded (and after they are gone).
typedef bool (*PlayerSettingsNamesFunction)(PlayerSettingsNames& out);
void SetPlayerSettingsNamesFunction(PlayerSettingsNamesFunction function);

// The installed hook's answer; false without a hook.
bool GetPlayerSettingsNames(PlayerSettingsNames& out);
