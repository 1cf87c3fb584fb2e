// The VR module's registration: the device manager lives from engine initialisation to engine
// clean-up, and the XR script calls join the internal calls.
#include "Modules/VR/Bindings/TangoBindings.h"
#include "Modules/VR/Bindings/XRDeviceBindings.h"
#include "Modules/VR/VRDeviceManager.h"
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

void StartVRModule()
{
    CreateVRDeviceManager();
}

void ShutdownVRModule()
{
    DestroyVRDeviceManager();
    ForgetCachedVRNodeStates();
}
} // namespace

DEFINE_ENGINE_MODULE(VR, RegisterVRInternalCalls, StartVRModule, ShutdownVRModule)
