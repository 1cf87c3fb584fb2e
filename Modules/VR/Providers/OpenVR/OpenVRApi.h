#pragma once
// The OpenVR client library as the provider uses it: six entry points resolved by name from the
// "openvr_api" plug-in in the data folder, and interface methods reached by their slot in the
// interface's table of virtual functions (the library's documented binary interface).
#include <cstdint>

struct OpenVRApi
{
    void* (*init)(int32_t* error, int32_t applicationType) = nullptr;
    void (*shutdown)() = nullptr;
    bool (*isHmdPresent)() = nullptr;
    void* (*getInterface)(const char* version, int32_t* error) = nullptr;
    const char* (*errorSymbol)(int32_t error) = nullptr;
    const char* (*errorDescription)(int32_t error) = nullptr;
    void* system = nullptr;
    void* chaperone = nullptr;
    void* chaperoneSetup = nullptr;
    void* compositor = nullptr;
    bool loaded = false;
};

// Loads the library and resolves every entry point; each one missing is logged. True when all six
// resolved.
bool LoadOpenVRApi(OpenVRApi& api);
// The error's symbol and English description ("" where the entry points are missing).
const char* OpenVRErrorSymbol(const OpenVRApi& api, int32_t error);
const char* OpenVRErrorDescription(const OpenVRApi& api, int32_t error);

// Calls method `slot` of an interface with the interface as its first argument.
template<class Result, class... Args>
Result CallOpenVRSlot(void* anInterface, int slot, Args... args)
{
    void** table = *static_cast<void***>(anInterface);
    return reinterpret_cast<Result (*)(void*, Args...)>(table[slot])(anInterface, args...);
}

// The slots used, by interface.
enum OpenVRSystemSlot : int
{
    kOpenVRRecommendedSize = 0,
    kOpenVRProjectionRaw = 2,
    kOpenVRResetSeatedZeroPose = 11,
    kOpenVRDeviceConnected = 20,
    kOpenVRFloatProperty = 22,
    kOpenVRStringProperty = 26,
};
enum OpenVRCompositorSlot : int
{
    kOpenVRTrackingSpace = 1,
    kOpenVRSubmit = 5,
    kOpenVRLowResources = 29,
};
