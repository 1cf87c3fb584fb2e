// The VR module's registration, the XR library's one connection to the engine: the device manager
// and the registered device definitions live from engine initialisation to engine clean-up, and
// the XR script calls join the internal calls.
#include "Modules/VR/Bindings/TangoBindings.h"
#include "Modules/VR/Bindings/XRDeviceBindings.h"
#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRDeviceDefinitions.h"
#include "Modules/VR/VRDeviceManager.h"
#include "Modules/VR/VRFrameHooks.h"
#include "Modules/VR/XRSettingsBindings.h"
#include "Runtime/Core/Modules/EngineModules.h"

namespace
{
void RegisterVRInternalCalls()
{
    RegisterXRSettingsBindings();
    RegisterXRDeviceBindings();
    RegisterVRTestMockBindings();
    RegisterTangoBindings();
}

// The frame's device steps and the render viewport scale ask for the loaded device each time, so
// they are connected once, at the module's start, whenever a device comes or goes. The VR
// interface joins the plug-in interface registry here too: plug-ins load only once scripts or a
// device provider ask for them, after the engine has started.
void StartVRModule()
{
    RegisterVRInterface();
    CreateVRDeviceManager();
    InstallVRFrameHooks();
    InstallVRRenderingHooks();
}

void ShutdownVRModule()
{
    ClearVRRenderingHooks();
    ClearVRFrameHooks();
    DestroyVRDeviceManager();
    ForgetCachedVRNodeStates();
    ClearVRDeviceDefinitions();
}
} // namespace

DEFINE_ENGINE_MODULE(VR, RegisterVRInternalCalls, StartVRModule, ShutdownVRModule)
