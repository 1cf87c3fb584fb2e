/*
 * Keeps at most one VR device loaded and moves it through creation, initialisation, rendering and
 * unloading. The manager holds no device pointer: its methods fetch the published device with
 * GetVRDevice, and PublishDevice is where that pointer changes. Plain callback functions reach the
 * manager through s_Manager. PreCreateDevice makes a device, LoadStartupDevice initialises or
 * replaces it, and from then on Update carries out the load requests that LoadVRDevicesByName has
 * stored. The loaded name and the initialised flag must change together with the device.
 */
#include "Modules/VR/VRDeviceManager.h"

#include <algorithm>
#include <cstring>
#include "Modules/VR/Tracking/VRTrackingNodes.h"
#include "Modules/VR/VRCameraAdapter.h"
#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRDeviceDefinitions.h"
#include "Modules/VR/VRFrameHooks.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace
{
// A static literal, so m_LoadedDeviceName can point at it when there is no definition to point
// into.
const char* const kNoDevice = "None";
// The registered callbacks take no context argument, so this is their way to the manager. It is
// null outside the manager's life, and they test for that.
VRDeviceManager* s_Manager = nullptr;

bool SameNameIgnoringCase(const core::string& a, const core::string& b)
{
    return VRDeviceNamesMatch(a.c_str(), a.size(), b.c_str(), b.size());
}

// "None" is compared over the whole 64-byte field, letter case significant.
bool IsNoDeviceDefinition(const TovanVRDeviceDefinition& definition)
{
    // The comparison includes the terminator of "None", so "None2" does not match, and a field
    // filled without a terminator is not read past its end.
    return strncmp(definition.deviceName, kNoDevice, sizeof(definition.deviceName)) == 0;
}

// The camera adapter follows the published pointer: it is installed after a device is published
// and removed after null is.
void PublishDevice(VRDevice* device)
{
    SetVRDeviceInterface(device);
    if (device != nullptr)
        InstallVRCameraAdapter();
    else
        RemoveVRCameraAdapter();
}

// The order matters: Shutdown runs while the device is still published, and the pointer is
// withdrawn before the memory goes, so GetVRDevice does not hand out a deleted object. The
// argument must be the published device, because null is published whatever was passed.
void DestroyDevice(VRDevice* device)
{
    device->Shutdown();
    PublishDevice(nullptr);
    TOVAN_DELETE(device, kMemVR);
}

void OnBeforeGfxDeviceCreation()
{
    if (s_Manager != nullptr)
        s_Manager->PreCreateDevice();
}

// Registered on two callbacks. A repeated call leaves an initialised device alone when its name is
// the first in the device list.
void OnBeforeFirstScene()
{
    if (s_Manager != nullptr)
        s_Manager->LoadStartupDevice();
}

// Quitting only stops the rendering; the device object stays until DestroyVRDeviceManager unloads
// it.
void OnVRQuit()
{
    if (VRDevice* device = GetVRDevice())
        device->StopRenderingIfActive();
}

void OnVRExitPlayMode()
{
    if (s_Manager != nullptr)
        s_Manager->ExitPlayMode();
}

// While paused the device still hears from its provider and may sleep.
void OnVRPaused()
{
    VRDevice* device = GetVRDevice();
    if (device == nullptr)
        return;
    // A true result is taken as a wish to quit and passed to the input manager; the sleep check is
    // then skipped, just as in Update.
    if (device->UpdateProvider())
    {
        if (InputManager* input = GetInputManager())
            input->RequestQuit();
    }
    else
        device->UpdateSleep();
}

void OnVRAudioConfigurationChanged()
{
    if (VRDevice* device = GetVRDevice())
        device->ApplyAudioDevices();
}

// A single-scene load puts the tracked Transforms back and empties the node table.
void OnVRSceneIntegrated(int32_t, void*, int32_t loadMode)
{
    // Only load mode 0 resets the table; other modes leave the nodes as they are. A device may
    // have no tracking nodes, hence the last test.
    if (VRDevice* device = GetVRDevice(); device != nullptr && loadMode == 0 && device->GetTrackingNodes() != nullptr)
        device->GetTrackingNodes()->Reset();
}

void VRDeviceManagerUpdate()
{
    if (s_Manager != nullptr)
        s_Manager->Update();
}
} // namespace

// Built afresh on each call, and with at least one entry on every path. Duplicates are kept, so a
// name given on the command line and in the build appears twice.
VRDeviceNameList GetVRDeviceList()
{
    VRDeviceNameList list(kMemVR);
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build == nullptr || build->enabledVRDevices.empty())
    {
        list.push_back(core::string(kNoDevice));
        return list;
    }
    const core::string option("vrmode");
    if (HasCommandLineOption(option))
    {
        const core::string value = GetCommandLineOptionValue(option);
        size_t start = 0;
        // With the value "A,,B" the passes cover 0 to 1, 2 to 2 and 3 to 4: "A" and "B" are added
        // and the empty middle part is not. The last pass sets start to size + 1, which ends the
        // loop; an empty value takes one pass and adds nothing.
        while (start <= value.size())
        {
            const char* comma = static_cast<const char*>(memchr(value.c_str() + start, ',', value.size() - start));
            const size_t end = comma != nullptr ? size_t(comma - value.c_str()) : value.size();
            if (end > start)
                list.push_back(core::string(value.c_str() + start, end - start));
            start = end + 1;
        }
    }
    for (const core::string& name : build->enabledVRDevices)
        list.push_back(name);
    return list;
}

VRDeviceManager::VRDeviceManager() : m_RequestedDevices(kMemVR), m_LoadedDeviceName(kNoDevice), m_SavedDeviceSettings(kMemVR)
{
    RegisterHandlers();
}

// Takes back the handlers but does not unload a device, so DestroyVRDeviceManager calls
// ExitPlayMode first.
VRDeviceManager::~VRDeviceManager()
{
    UnregisterHandlers();
}

void VRDeviceManager::RegisterHandlers()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    (void)callbacks.beforeGfxDeviceCreation.Register(&OnBeforeGfxDeviceCreation);
    (void)callbacks.willQuit.Register(&OnVRQuit);
    (void)callbacks.unraised33.Register(&OnBeforeFirstScene);
    (void)callbacks.beforeFirstScene.Register(&OnBeforeFirstScene);
    (void)callbacks.unraised37.Register(&OnVRExitPlayMode);
    (void)callbacks.whilePaused.Register(&OnVRPaused);
    (void)callbacks.didChangeAudioConfiguration.Register(&OnVRAudioConfigurationChanged);
    (void)INSTALL_PLAYER_LOOP_SLOT(kVRManagerUpdateSlot, VRDeviceManagerUpdate, "VR");
    (void)callbacks.beforeLoadedSceneAwake.Register(&OnVRSceneIntegrated);
}

// Mirrors RegisterHandlers entry by entry, the player-loop slot included. A handler added there
// needs its line here, or it stays registered after the manager is gone.
void VRDeviceManager::UnregisterHandlers()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.beforeGfxDeviceCreation.Unregister(&OnBeforeGfxDeviceCreation);
    callbacks.willQuit.Unregister(&OnVRQuit);
    callbacks.unraised33.Unregister(&OnBeforeFirstScene);
    callbacks.beforeFirstScene.Unregister(&OnBeforeFirstScene);
    callbacks.unraised37.Unregister(&OnVRExitPlayMode);
    callbacks.whilePaused.Unregister(&OnVRPaused);
    callbacks.didChangeAudioConfiguration.Unregister(&OnVRAudioConfigurationChanged);
    ClearPlayerLoopSlot(kVRManagerUpdateSlot);
    callbacks.beforeLoadedSceneAwake.Unregister(&OnVRSceneIntegrated);
}

void VRDeviceManager::SetVREnabled(bool enabled)
{
    VRDevice* device = GetVRDevice();
    if (device == nullptr)
        return;
    if (device->GetCallbacks().cannotUnload != 0)
    {
        WarningStringFormat("VRDevice %s cannot be disabled on this platform.", device->GetDeviceName().c_str());
        return;
    }
    device->SetEnabled(enabled);
}

// Only records the request; the next Update does the work, so a caller running inside the current
// device does not have it destroyed beneath it. A second call before that Update replaces the
// first. A device that cannot be unloaded refuses the request at once.
void VRDeviceManager::LoadVRDevicesByName(const VRDeviceNameList& names, bool enableAfterLoad)
{
    VRDevice* device = GetVRDevice();
    if (device != nullptr && device->GetCallbacks().cannotUnload != 0)
    {
        WarningStringFormat("VRDevice %s cannot be unloaded on this platform. Requested VRDevice %s will not be loaded.", device->GetDeviceName().c_str(),
                            names.empty() ? kNoDevice : names[0].c_str());
        return;
    }
    m_LoadRequested = true;
    m_RequestedDevices = names;
    m_EnableAfterLoad = enableAfterLoad;
}

void VRDeviceManager::GetSupportedVRDevices(VRDeviceNameList& out) const
{
    out = GetVRDeviceList();
}

// The result points into m_SavedDeviceSettings, and SaveSettings may move that array when it adds
// an entry, so use the pointer before the next unload.
const SavedVRDeviceSettings* VRDeviceManager::FindSavedSettings(const core::string& name) const
{
    for (const SavedEntry& entry : m_SavedDeviceSettings)
        if (SameNameIgnoringCase(entry.name, name))
            return &entry.settings;
    return nullptr;
}

// Keeps one entry for a name, ignoring case: a later save overwrites the earlier values instead of
// adding a second entry.
void VRDeviceManager::SaveSettings(const core::string& name, const SavedVRDeviceSettings& settings)
{
    for (SavedEntry& entry : m_SavedDeviceSettings)
        if (SameNameIgnoringCase(entry.name, name))
        {
            entry.settings = settings;
            return;
        }
    m_SavedDeviceSettings.push_back(SavedEntry{name, settings});
}

// Without a device this returns before touching the loaded name or the initialised flag, so
// callers that need them reset do it themselves.
void VRDeviceManager::UnloadCurrentDevice()
{
    VRDevice* device = GetVRDevice();
    if (device == nullptr)
        return;
    // Must come before DestroyDevice, since the name and both scales are read from the device.
    SaveSettings(device->GetDeviceName(), SavedVRDeviceSettings{device->GetRenderScale(), device->GetViewportScale()});
    // The loaded name points into the definition, which need not outlive the device.
    m_LoadedDeviceName = kNoDevice;
    m_DeviceInitialized = false;
    DestroyDevice(device);
}

// Unloads the current device first, so a list with no usable name ends with no device. Unknown
// names are skipped, while a "None" definition ends the search: in "X,None,B" with X unknown, B is
// not tried. With initialize false the first known name is taken without a test.
void VRDeviceManager::CreateDevice(const VRDeviceNameList& names, bool initialize)
{
    m_DeviceInitialized = false;
    m_LoadedDeviceName = kNoDevice;
    UnloadCurrentDevice();
    VRDevice* device = nullptr;
    // Points into names, so the caller's list must stay unchanged until this method returns.
    const core::string* requested = nullptr;
    for (const core::string& name : names)
    {
        TovanVRDeviceDefinition* definition = FindVRDeviceDefinition(name);
        if (definition == nullptr)
            continue;
        if (IsNoDeviceDefinition(*definition))
        {
            // The same text as the definition's name, which a later registration may replace.
            m_LoadedDeviceName = kNoDevice;
            return;
        }
        VRDevice* candidate = TOVAN_NEW_ALIGNED(VRDevice, kMemVR, 16)(definition);
        // Published before Initialize, so code that runs during initialisation already finds the
        // device through GetVRDevice.
        PublishDevice(candidate);
        // A stored load request passes on its own enable flag; at start-up, without a request, the
        // flag is true.
        if (!initialize || candidate->Initialize(m_LoadRequested ? m_EnableAfterLoad : true))
        {
            device = candidate;
            requested = &name;
            break;
        }
        DestroyDevice(candidate);
    }
    if (device == nullptr)
        return;
    m_LoadedDeviceName = device->GetDefinition().deviceName;
    m_DeviceInitialized = initialize;
    // The settings are remembered under the definition's name, so a request in other letter case
    // finds them too.
    if (const SavedVRDeviceSettings* saved = FindSavedSettings(device->GetDeviceName()))
    {
        device->SetRenderScale(saved->renderScale);
        device->SetViewportScale(saved->renderViewportScale);
    }
    if (initialize)
        PrintConsole("[VRDevice] Successfully created device %s.\n", requested->c_str());
}

void VRDeviceManager::PreCreateDevice()
{
    // Must come first: CreateDevice finds names only among registered definitions.
    VRDevice::RegisterBuiltInDevices();
    CreateDevice(GetVRDeviceList(), false);
}

// With the list "A,B" and A pre-created, A is initialised, and if that fails only B is tried. If A
// was unknown and B was pre-created, B is unloaded and the whole list is tried again with
// initialisation.
void VRDeviceManager::LoadStartupDevice()
{
    if (VRDevice* device = GetVRDevice())
    {
        const VRDeviceNameList list = GetVRDeviceList();
        // The pre-created device stays when the list's first name is its own in any letter case.
        if (list.empty() || !SameNameIgnoringCase(device->GetDeviceName(), list[0]))
        {
            m_LoadedDeviceName = kNoDevice;
            m_DeviceInitialized = false;
            UnloadCurrentDevice();
        }
    }
    if (m_DeviceInitialized)
        return;
    if (VRDevice* device = GetVRDevice())
    {
        m_DeviceInitialized = device->Initialize(m_LoadRequested ? m_EnableAfterLoad : true);
        // The pre-created device's creation completes with its initialisation: the one success
        // line of the start-up is printed here, with the list's name for it.
        if (m_DeviceInitialized)
        {
            const VRDeviceNameList list = GetVRDeviceList();
            PrintConsole("[VRDevice] Successfully created device %s.\n", list.empty() ? device->GetDeviceName().c_str() : list[0].c_str());
            return;
        }
        // A device that just failed to start is not started a second time (its provider would
        // report the same failure again): the other names are tried.
        VRDeviceNameList rest = GetVRDeviceList();
        const core::string failed = device->GetDeviceName();
        // Removes every entry with the failed name, repeats included: "a,B,A" without "A" leaves
        // "B". The failed device itself is unloaded by CreateDevice, which ends with no device if
        // the list is now empty.
        rest.erase(std::remove_if(rest.begin(), rest.end(), [&failed](const core::string& name) { return SameNameIgnoringCase(name, failed); }), rest.end());
        CreateDevice(rest, true);
        return;
    }
    CreateDevice(GetVRDeviceList(), true);
}

void VRDeviceManager::Update()
{
    if (VRDevice* device = GetVRDevice())
    {
        if (device->UpdateProvider())
        {
            if (InputManager* input = GetInputManager())
                input->RequestQuit();
        }
        else
            device->UpdateSleep();
    }
    // Fetched again, because the provider and sleep calls above run device code and an older
    // pointer might no longer be the loaded device.
    if (VRDevice* device = GetVRDevice())
        device->Update();
    if (m_LoadRequested)
    {
        // Without a renderer no device can show anything: the request is dropped.
        if (IsGfxDevice() && GetGfxDevice().GetRenderer() != kVRRendererNull)
        {
            // A copy, because CreateDevice keeps references into the list while devices
            // initialise, and a LoadVRDevicesByName call from there would replace
            // m_RequestedDevices.
            const VRDeviceNameList requested = m_RequestedDevices;
            CreateDevice(requested, true);
        }
        // Cleared whether the load succeeded, failed or was dropped: a request gets one attempt.
        m_LoadRequested = false;
    }
    // CreateDevice above may have destroyed the earlier device, so the pointer must be fetched
    // after it.
    VRDevice* device = GetVRDevice();
    if (m_EnableAfterLoad && device != nullptr)
    {
        // The flag is cleared only once the device reports itself active, so a start that does not
        // take effect is tried again next frame.
        if (!device->IsActive())
            device->StartRendering();
        if (device->IsActive())
            m_EnableAfterLoad = false;
    }
    if (device != nullptr)
        device->ReleaseSplashWhenDone();
}

// Drops a pending request as well, so a later Update does not bring a device back. Name and flag
// are reset here because UnloadCurrentDevice leaves them alone when no device exists.
void VRDeviceManager::ExitPlayMode()
{
    m_LoadRequested = false;
    m_EnableAfterLoad = false;
    m_LoadedDeviceName = kNoDevice;
    m_DeviceInitialized = false;
    UnloadCurrentDevice();
}

VRDeviceManager* GetVRDeviceManager()
{
    return s_Manager;
}

void CreateVRDeviceManager()
{
    if (s_Manager == nullptr)
        s_Manager = TOVAN_NEW_ALIGNED(VRDeviceManager, kMemVR, 16)();
}

void DestroyVRDeviceManager()
{
    if (s_Manager == nullptr)
        return;
    // Unloads the device while the manager is still reachable through s_Manager, which is cleared
    // last; a second call then does nothing.
    s_Manager->ExitPlayMode();
    TOVAN_DELETE(s_Manager, kMemVR);
    s_Manager = nullptr;
}

void SetVREnabled(bool enabled)
{
    if (s_Manager != nullptr)
        s_Manager->SetVREnabled(enabled);
}

void LoadVRDevicesByName(const VRDeviceNameList& names, bool enableAfterLoad)
{
    if (s_Manager != nullptr)
        s_Manager->LoadVRDevicesByName(names, enableAfterLoad);
}

// Without a manager, out keeps whatever it held; with one, its contents are replaced.
void GetSupportedVRDevices(VRDeviceNameList& out)
{
    if (s_Manager != nullptr)
        s_Manager->GetSupportedVRDevices(out);
}
