#include "Platform/Linux/PlayerPrefs.h"
#include "Platform/Linux/PlayerSettingsAccess.h"
#include "Platform/Linux/PrefsStore.h"
#include "Runtime/Core/Encoding/SafeFileName.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/ApplicationPaths.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/Files/PathFunctions.h"

namespace
{
PrefsStore* s_Store = nullptr;
// The folder whose file the store has merged once; a first Sync in another folder merges again.
core::string* s_LoadedFolder = nullptr;
core::string* s_CachedPrefsFolder = nullptr;

void InitializePlayerPrefsStore(void*)
{
    if (s_Store == nullptr)
        s_Store = TOVAN_NEW_ALIGNED(PrefsStore, kMemUtility, 16)();
    if (s_LoadedFolder == nullptr)
        s_LoadedFolder = TOVAN_NEW(core::string, kMemUtility)();
    if (s_CachedPrefsFolder == nullptr)
        s_CachedPrefsFolder = TOVAN_NEW(core::string, kMemUtility)();
}

void CleanupPlayerPrefsStore(void*)
{
    TOVAN_DELETE(s_Store, kMemUtility);
    TOVAN_DELETE(s_LoadedFolder, kMemUtility);
    TOVAN_DELETE(s_CachedPrefsFolder, kMemUtility);
    s_Store = nullptr;
    s_LoadedFolder = nullptr;
    s_CachedPrefsFolder = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_PlayerPrefsRegistration(InitializePlayerPrefsStore, CleanupPlayerPrefsStore, 0);

PrefsStore& Store()
{
    // A call before the runtime initialisers (a tool, a test) still finds a store.
    if (s_Store == nullptr)
        InitializePlayerPrefsStore(nullptr);
    return *s_Store;
}

core::string EnsureFolder(const core::string& parent, const core::string& name)
{
    // A name with nothing valid in it ("con", "") must not leave the files in the parent itself.
    core::string valid = MakeValidFileName(name);
    core::string folder = JoinPath(parent, valid.empty() ? core::string("unknown") : valid);
    if (!DirectoryExists(folder))
    {
        PrintConsole("PlayerPrefs - Creating folder: %s\n", folder.c_str());
        // A folder that cannot be made shows when the prefs are written into it, so only the line
        // above is printed here.
        (void)CreateDirectoryRecursive(folder);
    }
    return folder;
}
} // namespace

namespace PlayerPrefs
{
bool SetInt(const core::string& key, int32_t value) { Store().SetInt(key, value); return true; }
bool SetFloat(const core::string& key, float value) { Store().SetFloat(key, value); return true; }
bool SetString(const core::string& key, const core::string& value) { Store().SetString(key, value); return true; }
int32_t GetInt(const core::string& key, int32_t defaultValue) { return Store().GetInt(key, defaultValue); }
float GetFloat(const core::string& key, float defaultValue) { return Store().GetFloat(key, defaultValue); }
core::string GetString(const core::string& key, const core::string& defaultValue)
{
    return core::string(Store().GetString(key, defaultValue), kMemString);
}
bool HasKey(const core::string& key) { return Store().HasKey(key); }
void DeleteKey(const core::string& key) { Store().DeleteKey(key); }
void DeleteAll() { Store().DeleteAll(); }

void Sync()
{
    PrefsStore& store = Store();
    core::string folder = GetPrefsFolder();
    if (folder.empty())
    {
        PrintConsole("Unable to synchronize player prefs\n");
        return;
    }
    core::string path = JoinPath(folder, core::string("prefs"));
    // Writing before the file was ever read would wipe every saved pref; changes made so far
    // win over the file's values for the same keys.
    if (*s_LoadedFolder != folder)
    {
        RemovePrefsLeftovers(path);
        store.LoadFromFile(path, kPrefsStoreWins);
        *s_LoadedFolder = folder;
        if (!store.IsDirty())
            return;
    }
    if (store.IsDirty())
        (void)store.WriteToFile(path); // a failed write is tried again by the next Sync
    else
        store.LoadFromFile(path, kPrefsFileWins);
}
} // namespace PlayerPrefs

core::string GetPrefsFolder()
{
    Store();
    if (!s_CachedPrefsFolder->empty())
        return *s_CachedPrefsFolder;
    core::string base = GetUserConfigPath();
    PlayerSettingsNames names;
    bool haveSettings = GetPlayerSettingsNames(names);
    if (!haveSettings)
    {
        names.companyName = "unknown";
        names.productName = "unknown";
    }
    if (base.empty())
        return base;
    core::string folder = EnsureFolder(EnsureFolder(base, names.companyName), names.productName);
    if (haveSettings)
        *s_CachedPrefsFolder = folder;
    return folder;
}
