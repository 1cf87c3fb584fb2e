#pragma once
// The calling contract between the player and the launcher's configuration dialog, a shared
// object the game ships ("Plugins/x86_64/ScreenSelector.so" in its data folder). The dialog is
// handed these callbacks, in this order, through "SetupTovanCallbacks", then shows its window
// through "LoadScreenSelectorWindow", which returns when the user is done.
#include <cstdint>

// A view of a list the player owns: first element, one past the last, end of the storage.
template<class T>
struct ScreenSelectorSequence
{
    T* first = nullptr;
    T* last = nullptr;
    T* storageEnd = nullptr;
};

struct ScreenSelectorResolution
{
    int32_t width;
    int32_t height;
};

typedef void (*GetInputBindingRowCallback)(int32_t row, char* name, char* primary, char* secondary);
typedef bool (*CaptureInputBindingCallback)(int32_t row, bool alternate);
typedef ScreenSelectorSequence<ScreenSelectorResolution>* (*GetDisplayResolutionsCallback)(int32_t display);
typedef void (*GetSavedResolutionCallback)(int32_t* width, int32_t* height, bool* windowed);
typedef void (*SaveResolutionCallback)(int32_t width, int32_t height, bool windowed);
typedef ScreenSelectorSequence<char*>* (*GetNamesCallback)();
typedef int32_t (*GetSavedIndexCallback)();
typedef void (*SaveIndexCallback)(int32_t index);

typedef void (*SetupTovanCallbacksFunction)(GetInputBindingRowCallback, CaptureInputBindingCallback, GetDisplayResolutionsCallback,
                                            GetSavedResolutionCallback, SaveResolutionCallback, GetNamesCallback qualityNames,
                                            GetSavedIndexCallback savedQuality, SaveIndexCallback saveQuality, GetNamesCallback displayNames,
                                            GetSavedIndexCallback savedDisplay, SaveIndexCallback saveDisplay);
typedef int32_t (*LoadScreenSelectorWindowFunction)(void* library, const char* title, const char* iconPath, const char* bannerPath);
