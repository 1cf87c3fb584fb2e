/*
 * Holds the folder hook in one atomic pointer and calls it on each request, so no path is cached
 * here.
 */
#include "Runtime/Files/PlayerDataFolder.h"
#include <atomic>
#include "Runtime/Core/Paths/PathText.h"

namespace
{
std::atomic<PlayerDataFolderGetter> s_Getter{nullptr};
} // namespace

void SetPlayerDataFolderGetter(PlayerDataFolderGetter getter)
{
    s_Getter.store(getter);
}

core::string GetPlayerDataFolder()
{
    // Loaded once, so the null test and the call use the same hook.
    PlayerDataFolderGetter getter = s_Getter.load();
    return getter ? getter() : core::string(kMemString);
}

core::string GetStreamingAssetsPath()
{
    return JoinPath(GetPlayerDataFolder(), core::string("StreamingAssets", kMemTempAlloc));
}
