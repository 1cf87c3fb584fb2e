/*
 * Reads and writes single settings by loading the whole preferences file into a temporary store on
 * each call. No state is kept between calls, so a value written by another game is seen at the
 * next read.
 */
#include "Platform/Linux/GlobalPrefs.h"
#include <cstring>
#include "Platform/Linux/PrefsStore.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/ApplicationPaths.h"

namespace
{
core::string GlobalPrefsPath()
{
    core::string folder = GetUserConfigPath();
    return folder.empty() ? core::string() : JoinPath(folder, "global.prefs");
}
}

// A missing file, a missing key and a stored empty text all look the same to the caller.
core::string GetGlobalPrefsValue(const char* key)
{
    core::string path = GlobalPrefsPath();
    PrefsStore store;
    if (path.empty() || !store.LoadFromFile(path))
        return core::string();
    return store.GetString(key, core::string());
}

bool GetGlobalPrefsBool(const char* key, bool defaultValue)
{
    core::string value = GetGlobalPrefsValue(key);
    if (value == "yes")
        return true;
    if (value == "no")
        return false;
    return defaultValue;
}

void SetGlobalPrefsValue(const char* key, const char* value)
{
    core::string path = GlobalPrefsPath();
    if (path.empty())
    {
        ErrorString("Cannot save global.prefs: there is no user configuration folder");
        return;
    }
    // A missing or unreadable file starts empty, as on first use.
    PrefsStore store;
    // Loading comes before setting so that the other keys are in the store when the file is
    // written back whole.
    store.LoadFromFile(path);
    store.SetString(key, value);
    if (store.WriteToFile(path) != kPrefsWritten)
        ErrorStringFormat("Cannot save global.prefs to %s", path.c_str());
}

void SetGlobalPrefsBool(const char* key, bool value)
{
    // These two words must match the ones GetGlobalPrefsBool compares with, or the value would
    // read back as the default.
    SetGlobalPrefsValue(key, value ? "yes" : "no");
}
