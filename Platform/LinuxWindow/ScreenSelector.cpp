/*
 * Runs the game's configuration dialog from a plug-in and answers its callbacks.
 * ShowScreenSelector loads the stored input bindings, opens the library, hands over the callback
 * table, builds the resolution lists and then opens the dialog's window, in that order. The
 * callbacks read and write the player prefs and return views of lists kept in one heap object,
 * made on first use and freed by ReleaseScreenSelectorLists. A view is three raw pointers into a
 * vector, so it has to be taken again after each change to that vector.
 */
#include "Platform/LinuxWindow/ScreenSelector.h"
#include <dlfcn.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Platform/Linux/PlayerPrefs.h"
#include "Platform/LinuxWindow/DisplayTable.h"
#include "Platform/LinuxWindow/ScreenManagerLinux.h"
#include "Platform/LinuxWindow/ScreenSelectorInputBindings.h"
#include "Platform/LinuxWindow/WindowSystem.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/PlayerDataFolder.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
// These strings are the storage keys themselves: changing one makes the player's saved choice
// unreachable.
const char* const kWidthKey = "Screenmanager Resolution Width";
const char* const kHeightKey = "Screenmanager Resolution Height";
const char* const kFullScreenKey = "Screenmanager Is Fullscreen mode";
const char* const kQualityKey = "TovanGraphicsQuality";
const char* const kMonitorKey = "TovanSelectMonitor";

// The dialog holds pointers into these while its window runs, so they live for the process.
struct SelectorLists
{
    // Indexed by display. The inner vectors own the entries, and resolutions holds pointers into
    // them at the same index.
    std::vector<std::vector<ScreenSelectorResolution>> resolutionStorage;
    std::vector<ScreenSelectorSequence<ScreenSelectorResolution>> resolutions;
    // Handed out for an unlisted display, so the dialog gets a pointer to a list rather than null.
    ScreenSelectorSequence<ScreenSelectorResolution> noResolutions;
    // Holds strings made by strdup, which the vector does not free; ReleaseNames does.
    std::vector<char*> qualityStorage;
    ScreenSelectorSequence<char*> qualityNames;
    std::vector<char*> displayStorage;
    ScreenSelectorSequence<char*> displayNames;
    // Refilled for each display, so after a build it holds the last display's entries, unfiltered.
    // GetSavedResolution searches it.
    dynamic_array<Resolution> nearest;
};
SelectorLists* s_SelectorLists = nullptr;

// Creates the lists on demand, so a call after ReleaseScreenSelectorLists starts with an empty
// set. There is no lock.
SelectorLists& SelectorListsNow()
{
    if (s_SelectorLists == nullptr)
        s_SelectorLists = new SelectorLists;
    return *s_SelectorLists;
}

// Mirrors a vector as begin, end and end of capacity: 3 elements with room for 4 give last = first
// + 3 and storageEnd = first + 4. An empty vector gives last equal to first.
template<class T>
void ViewOf(std::vector<T>& storage, ScreenSelectorSequence<T>& view)
{
    view.first = storage.data();
    view.last = storage.data() + storage.size();
    view.storageEnd = storage.data() + storage.capacity();
}

// Frees the strings, then empties the vector and its view together, so that the view never spans
// freed names. Pointers the dialog took from the view earlier are dead after this.
void ReleaseNames(std::vector<char*>& storage, ScreenSelectorSequence<char*>& view)
{
    for (char* name : storage)
        free(name);
    storage.clear();
    ViewOf(storage, view);
}

// Rebuilds each display's list. The size starts at 0 x 0, so if the first display reports no mode,
// no entry with a positive size passes the filter for it.
void BuildDisplayResolutions(WindowSystem& system)
{
    SelectorLists& lists = SelectorListsNow();
    lists.resolutionStorage.clear();
    int32_t width = 0;
    int32_t height = 0;
    const int32_t count = system.GetDisplayCount();
    for (int32_t display = 0; display < count; ++display)
    {
        lists.nearest.clear();
        int32_t refresh = 0;
        int32_t w = 0;
        int32_t h = 0;
        // A display without a mode keeps the desktop size last read.
        if (system.GetDesktopDisplayMode(display, &w, &h, &refresh))
        {
            width = w;
            height = h;
        }
        ScreenManagerLinux::BuildResolutionList(lists.nearest, width, height);
        std::vector<ScreenSelectorResolution> fitting;
        // Both dimensions must fit: at 1920 x 1080, an entry of 1920 x 1200 is dropped because
        // 1200 exceeds 1080.
        for (const Resolution& r : lists.nearest)
            if (r.width <= width && r.height <= height)
                fitting.push_back(ScreenSelectorResolution{r.width, r.height});
        lists.resolutionStorage.push_back(std::move(fitting));
    }
    // Views are taken only once the storage is complete. The assign also discards those of an
    // earlier build, whose vectors were cleared above.
    lists.resolutions.assign(lists.resolutionStorage.size(), ScreenSelectorSequence<ScreenSelectorResolution>());
    for (size_t i = 0; i < lists.resolutionStorage.size(); ++i)
        ViewOf(lists.resolutionStorage[i], lists.resolutions[i]);
}

core::string PrefName(const char* text)
{
    return core::string(text);
}
}

// The result belongs to the lists and must not be freed by the caller; the next build or release
// invalidates it.
ScreenSelectorSequence<ScreenSelectorResolution>* GetDisplayResolutions(int32_t display)
{
    SelectorLists& lists = SelectorListsNow();
    // The index comes from the plug-in: anything but a listed display gets an empty list.
    if (display < 0 || size_t(display) >= lists.resolutions.size())
        return &lists.noResolutions;
    return &lists.resolutions[size_t(display)];
}

// Missing prefs fall back to the player settings, then the size snaps to the closest listed one. A
// negative index from the search leaves the size as read. The pref holds full screen, so a stored
// 0 means windowed.
void GetSavedResolution(int32_t* width, int32_t* height, bool* windowed)
{
    const PlayerSettings& settings = GetPlayerSettings();
    *width = PlayerPrefs::GetInt(PrefName(kWidthKey), settings.defaultScreenWidth);
    *height = PlayerPrefs::GetInt(PrefName(kHeightKey), settings.defaultScreenHeight);
    *windowed = PlayerPrefs::GetInt(PrefName(kFullScreenKey), settings.defaultIsFullScreen ? 1 : 0) == 0;
    const dynamic_array<Resolution>& nearest = SelectorListsNow().nearest;
    const int closest = ScreenManager::FindClosestResolution(nearest, *width, *height);
    if (closest >= 0)
    {
        *width = nearest[size_t(closest)].width;
        *height = nearest[size_t(closest)].height;
    }
}

// The windowed flag is stored inverted, as GetSavedResolution expects: 1280, 720, true writes
// 1280, 720 and 0.
void SaveResolution(int32_t width, int32_t height, bool windowed)
{
    PlayerPrefs::SetInt(PrefName(kWidthKey), width);
    PlayerPrefs::SetInt(PrefName(kHeightKey), height);
    PlayerPrefs::SetInt(PrefName(kFullScreenKey), windowed ? 0 : 1);
}

// Each call frees the names of the call before, so the dialog may use only the newest result.
// Without quality settings the list is empty.
ScreenSelectorSequence<char*>* GetQualityLevelNames()
{
    SelectorLists& lists = SelectorListsNow();
    ReleaseNames(lists.qualityStorage, lists.qualityNames);
    if (QualitySettings* quality = GetQualitySettingsPtr())
        for (int32_t level = 0; level < quality->GetLevelCount(); ++level)
            lists.qualityStorage.push_back(strdup(quality->GetLevel(level).name.c_str()));
    // Taken after the last push_back, since growth can move the array.
    ViewOf(lists.qualityStorage, lists.qualityNames);
    return &lists.qualityNames;
}

// With nothing saved, the current level is the default, or 0 without quality settings.
int32_t GetSavedQualityLevel()
{
    QualitySettings* quality = GetQualitySettingsPtr();
    return PlayerPrefs::GetInt(PrefName(kQualityKey), quality != nullptr ? quality->GetQualityLevel() : 0);
}

// Also ends the life of the names from GetQualityLevelNames: they are freed here.
void SaveQualityLevel(int32_t level)
{
    PlayerPrefs::SetInt(PrefName(kQualityKey), level);
    SelectorLists& lists = SelectorListsNow();
    ReleaseNames(lists.qualityStorage, lists.qualityNames);
}

ScreenSelectorSequence<char*>* GetDisplayNames()
{
    SelectorLists& lists = SelectorListsNow();
    ReleaseNames(lists.displayStorage, lists.displayNames);
    // strndup stops at the size of the name field, so a name that fills it without a terminator is
    // still copied within bounds and terminated.
    for (int32_t display = 0; display < GetDisplayCount(); ++display)
        if (const DisplayInfo* info = GetDisplayInfo(display))
            lists.displayStorage.push_back(strndup(info->name, sizeof(info->name)));
    ViewOf(lists.displayStorage, lists.displayNames);
    return &lists.displayNames;
}

int32_t GetSavedDisplay()
{
    return PlayerPrefs::GetInt(PrefName(kMonitorKey), 0);
}

// Frees the display names too, as SaveQualityLevel does for its own.
void SaveDisplay(int32_t display)
{
    PlayerPrefs::SetInt(PrefName(kMonitorKey), display);
    SelectorLists& lists = SelectorListsNow();
    ReleaseNames(lists.displayStorage, lists.displayNames);
}

void ReleaseScreenSelectorLists()
{
    if (s_SelectorLists == nullptr)
        return;
    // The names go first, because deleting the vectors would drop the pointers without freeing the
    // strings.
    ReleaseNames(s_SelectorLists->qualityStorage, s_SelectorLists->qualityNames);
    ReleaseNames(s_SelectorLists->displayStorage, s_SelectorLists->displayNames);
    delete s_SelectorLists;
    s_SelectorLists = nullptr;
}

bool ShowScreenSelector()
{
    const PlayerSettings& settings = GetPlayerSettings();
    core::string title = settings.productName;
    title += " Configuration";
    const int32_t mode = settings.displayResolutionDialog;
    // Mode 1 shows the dialog, mode 2 only with the command-line option, and other values skip it.
    if (mode != 1 && !(mode == 2 && HasCommandLineOption(core::string("show-screen-selector"))))
        return true;

    // Done before the plug-in is opened, so the rows show the player's own bindings and these
    // apply even if loading fails.
    LoadInputBindingsFromPrefs();

    const core::string data = GetPlayerDataFolder();
    core::string pluginFolder = JoinPath(data, core::string("Plugins/x86"));
    pluginFolder += "_64";
    const core::string pluginPath = JoinPath(pluginFolder, core::string("ScreenSelector.so"));
    const core::string bannerPath = JoinPath(data, core::string("ScreenSelector.png"));
    const core::string iconPath = JoinPath(data, core::string("Resources/TovanPlayer.png"));

    // RTLD_NOW resolves the plug-in's functions here, so a missing one is reported now instead of
    // failing while the dialog runs.
    void* library = dlopen(pluginPath.c_str(), RTLD_NOW);
    if (library == nullptr)
    {
        PrintConsole("Error loading %s: %s\n", pluginPath.c_str(), dlerror());
        return true;
    }
    // Clears an older error, so that the text read after a failed dlsym belongs to that lookup.
    dlerror();
    SetupTovanCallbacksFunction setup = reinterpret_cast<SetupTovanCallbacksFunction>(dlsym(library, "SetupTovanCallbacks"));
    if (setup == nullptr)
    {
        const char* reason = dlerror();
        PrintConsole("Error looking up %s: %s\n", "SetupTovanCallbacks", reason != nullptr ? reason : "");
        return true;
    }
    // The plug-in receives these by position, so their order is part of its interface. They must
    // be in place before its window runs.
    setup(&GetInputBindingRow, &CaptureInputBinding, &GetDisplayResolutions, &GetSavedResolution, &SaveResolution, &GetQualityLevelNames,
          &GetSavedQualityLevel, &SaveQualityLevel, &GetDisplayNames, &GetSavedDisplay, &SaveDisplay);
    LoadScreenSelectorWindowFunction window = reinterpret_cast<LoadScreenSelectorWindowFunction>(dlsym(library, "LoadScreenSelectorWindow"));
    if (window == nullptr)
    {
        const char* reason = dlerror();
        PrintConsole("Error looking up %s: %s\n", "LoadScreenSelectorWindow", reason != nullptr ? reason : "");
        return true;
    }
    // Must precede the window call, which may ask for the lists at once.
    if (WindowSystem* system = GetWindowSystem())
        BuildDisplayResolutions(*system);
    (void)window(library, title.c_str(), iconPath.c_str(), bannerPath.c_str());
    // The library stays loaded: the dialog may have left threads or handlers behind.
    return true;
}
