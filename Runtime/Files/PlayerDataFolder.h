#pragma once
// The game's data folder belongs to the player start-up, which sets this hook once it can find
// the folder; tests set it too. Without a hook the folder is the empty text.
#include "Runtime/Core/Containers/String.h"

typedef core::string (*PlayerDataFolderGetter)();
void SetPlayerDataFolderGetter(PlayerDataFolderGetter getter);
core::string GetPlayerDataFolder();

// The data folder joined with "StreamingAssets".
core::string GetStreamingAssetsPath();
