#pragma once
// Where the player keeps per-user files of the game, and what it reports about the installed
// application. The per-user base folders themselves are the file system's (GetUserConfigPath,
// GetUserCachePath in Runtime/Files/ApplicationPaths.h).
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

// The company/product folder under the per-user configuration folder: the first existing
// folder of forms 0, 1 and 2, else the form-3 folder, created when missing. Empty when there is
// no per-user folder or the folder cannot be created. Not cached: the settings may arrive later.
core::string GetPersistentDataPath();
// The same under the per-user cache folder.
core::string GetTemporaryCachePath();

// What the player reports about its installation. On Linux nothing is installed by an
// installer or sandboxed, so only the version says anything.
class ApplicationInfo
{
public:
    core::string GetIdentifier() const { return core::string(); }
    // The player settings' bundle version; empty before they are loaded.
    core::string GetVersion() const;
    core::string GetInstallerName() const { return core::string(); }
    int32_t GetInstallMode() const { return 0; }
    int32_t GetSandboxType() const { return 0; }
};

const ApplicationInfo& GetApplicationInfo();
