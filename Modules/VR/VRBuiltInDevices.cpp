// The built-in definitions and their registration through the VR interface.
#include "Modules/VR/VRBuiltInDevices.h"

#include <cstring>
#include "Modules/VR/Providers/OpenVR/OpenVRProvider.h"
#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRDeviceDefinitions.h"
#include "Runtime/GfxDevice/Interface/PluginInterfaceRegistry.h"

namespace
{
// Both built-in definitions need this function: VRDevice::RefreshPresence counts a definition
// without a presence function as absent.
bool AlwaysPresent()
{
    return true;
}

// A name fills at most the whole field; a shorter one is terminated inside it.
void CopyName(char (&field)[64], const char* text)
{
    // strnlen stops at the field's 64 bytes. "split" copies 5 characters and puts the terminator
    // at index 5; a text of 64 or more characters fills the field and leaves no terminator.
    const size_t length = strnlen(text, sizeof(field));
    std::memcpy(field, text, length);
    if (length < sizeof(field))
        field[length] = '\0';
}

// Through the registry, as a plug-in would: a provider never calls the engine's list directly.
void RegisterThroughInterface(const TovanVRDeviceDefinition& definition)
{
    // Looked up on each call. Without a registered interface the definition is dropped silently,
    // and the callers still answer their names.
    void* found = GetPluginInterfaceRegistry()->GetInterfaceByGuidHalves(TOVAN_VR_INTERFACE_GUID_HIGH, TOVAN_VR_INTERFACE_GUID_LOW);
    if (found != nullptr)
        static_cast<TovanVRInterface*>(found)->registerDevice(definition);
}

TovanVRDeviceDefinition MakeDefinition(const char* name, const char* model)
{
    TovanVRDeviceDefinition definition;
    // Zeroing leaves each provider function null until a caller sets it, and VRDevice tests these
    // pointers for null before it calls them.
    std::memset(&definition, 0, sizeof(definition));
    CopyName(definition.deviceName, name);
    CopyName(definition.deviceModel, model);
    return definition;
}
} // namespace

bool InitializeStereoDisplay(VRDeviceCallbacks* callbacks, bool)
{
    // A false answer makes VRDevice::Initialize fail before it changes any state of its own. The
    // enable flag plays no part here.
    if (callbacks == nullptr)
        return false;
    callbacks->notHeadMounted = 1;
    callbacks->swapEyeOffset = 1;
    return true;
}

const char* RegisterStereoDisplay()
{
    TovanVRDeviceDefinition definition = MakeDefinition("stereo", "Stereo Display (non head-mounted)");
    definition.rendersToGameWindow = true;
    definition.initializeDevice = &InitializeStereoDisplay;
    definition.isDevicePresent = &AlwaysPresent;
    RegisterThroughInterface(definition);
    return "stereo";
}

const char* RegisterMockHMD()
{
    TovanVRDeviceDefinition definition = MakeDefinition("split", "Mock HMD - Vive");
    definition.isHeadMounted = true;
    definition.initializeDevice = &InitializeMockHMD;
    definition.isDevicePresent = &AlwaysPresent;
    RegisterThroughInterface(definition);
    return "split";
}

void VRDevice::RegisterBuiltInDevices()
{
    (void)RegisterOpenVRDevice();
    (void)RegisterStereoDisplay();
    (void)RegisterMockHMD();
    // This definition has no functions at all, so a device made from it counts as absent and
    // StartRendering returns early for it.
    RegisterThroughInterface(MakeDefinition("None", "None"));
}
