/*
 * Places the game's persistent and cache folders under the user's base folders and reports the
 * bundle version. Both path calls share one helper that prefers an existing folder over creating a
 * new one, so files saved under an older naming stay in use.
 */
#include "Platform/Linux/ApplicationInfo.h"
#include "Platform/Linux/ApplicationFolderNames.h"
#include "Platform/Linux/PlayerSettingsAccess.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/ApplicationPaths.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/Files/PathFunctions.h"

namespace
{
core::string CompanyProductPathUnder(const core::string& base)
{
    if (base.empty())
        return core::string();
    core::string path;
    if (FindCompanyProductFolder(base, path))
        return path;
    // The lookup left the reserved-form path here without testing it, so this call also runs when
    // that folder already exists.
    return CreateDirectoryRecursive(path) ? path : core::string();
}
} // namespace

core::string GetPersistentDataPath()
{
    return CompanyProductPathUnder(GetUserConfigPath());
}

core::string GetTemporaryCachePath()
{
    return CompanyProductPathUnder(GetUserCachePath());
}

core::string ApplicationInfo::GetVersion() const
{
    PlayerSettingsNames names;
    if (!GetPlayerSettingsNames(names))
        return core::string();
    return names.bundleVersion;
}

const ApplicationInfo& GetApplicationInfo()
{
    // No state: nothing to create or free at run-time initialisation.
    static const ApplicationInfo s_Info;
    return s_Info;
}
