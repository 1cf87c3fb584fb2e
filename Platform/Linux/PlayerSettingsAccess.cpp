#include "Platform/Linux/PlayerSettingsAccess.h"
#include <atomic>

static std::atomic<PlayerSettingsNamesFunction> s_PlayerSettingsNames{nullptr};

void SetPlayerSettingsNamesFunction(PlayerSettingsNamesFunction function)
{
    s_PlayerSettingsNames.store(function);
}

bool GetPlayerSettingsNames(PlayerSettingsNames& out)
{
    PlayerSettingsNamesFunction function = s_PlayerSettingsNames.load();
    return function != nullptr && function(out);
}
