/*
 * Loads the OpenVR client library and fills an OpenVRApi with its entry points, each looked up by
 * symbol name. LoadOpenVRApi has to succeed before the table's functions are called directly. The
 * two error-text functions test their own pointers, so they also work on a table that is only
 * partly filled.
 */
#include "Modules/VR/Providers/OpenVR/OpenVRApi.h"

#include <dlfcn.h>
#include "Modules/VR/VRProviderLibrary.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
const char* const kOpenVRLibrary = "openvr_api";

template<class Function>
bool Resolve(void* library, const char* name, Function& out)
{
    // Written even when the lookup fails, so a missing entry point ends up null and can be tested
    // for.
    out = reinterpret_cast<Function>(dlsym(library, name));
    if (out != nullptr)
        return true;
    ErrorStringFormat("XR: OpenVR could not be loaded: Failed to load symbol %s. This is likely due to an old version of the SteamVR package that "
                      "contains openvr_api.dll. You should update to the latest SteamVR package from the Tovan Asset Store.",
                      name);
    return false;
}
} // namespace

bool LoadOpenVRApi(OpenVRApi& api)
{
    if (api.loaded)
        return true;
    // Opened from the data folder's Plugins only; the loader reports its own failures.
    void* library = LoadVRProviderLibrary(kOpenVRLibrary);
    if (library == nullptr)
        return false;
    // The &= does not short-circuit, so one missing symbol does not keep the others from being
    // looked up and logged.
    bool all = true;
    all &= Resolve(library, "VR_InitInternal", api.init);
    all &= Resolve(library, "VR_ShutdownInternal", api.shutdown);
    all &= Resolve(library, "VR_IsHmdPresent", api.isHmdPresent);
    all &= Resolve(library, "VR_GetGenericInterface", api.getInterface);
    all &= Resolve(library, "VR_GetVRInitErrorAsSymbol", api.errorSymbol);
    all &= Resolve(library, "VR_GetVRInitErrorAsEnglishDescription", api.errorDescription);
    api.loaded = all;
    return all;
}

const char* OpenVRErrorSymbol(const OpenVRApi& api, int32_t error)
{
    // Falls back to an empty string because the provider passes the result to a %s format.
    const char* text = api.errorSymbol != nullptr ? api.errorSymbol(error) : nullptr;
    return text != nullptr ? text : "";
}

const char* OpenVRErrorDescription(const OpenVRApi& api, int32_t error)
{
    const char* text = api.errorDescription != nullptr ? api.errorDescription(error) : nullptr;
    return text != nullptr ? text : "";
}
