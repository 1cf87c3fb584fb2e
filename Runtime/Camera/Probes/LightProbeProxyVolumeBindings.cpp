// The script calls of light probe proxy volumes: setters store a different value and dirty the
// volume; Update always dirties it.
#include "Runtime/Camera/Probes/LightProbeProxyVolume.h"
#include "Runtime/Camera/Probes/LightProbeProxyVolumeManager.h"
#include "Runtime/Camera/Probes/ProbeBindings.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// Connects script calls to the native volume. Each instance call first goes through
// VolumeReceiver, which raises a null exception when the script object has no native object or one
// of another class; the cast after it relies on that exception leaving the function. Settings pass
// straight to the component's getters and setters, and the frame update turns them into boxes and
// a grid later. The table at the end ties script names to these functions for registration.
LightProbeProxyVolume& VolumeReceiver(ScriptingObjectPtr self)
{
    Object* object = GetEngineObjectFromScriptingObject(self);
    if (object == nullptr || !object->Is<LightProbeProxyVolume>())
        RaiseNullException();
    return static_cast<LightProbeProxyVolume&>(*object);
}

// A static call, so there is no receiver to check. Platform support and the active tier's setting
// must both hold, and missing settings give false.
bool LightProbeProxyVolume_get_isFeatureSupported()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return IsProxyVolumeSupported() && settings != nullptr && settings->GetActiveTierSettings().enableLPPV;
}

void LightProbeProxyVolume_Update(ScriptingObjectPtr self) { VolumeReceiver(self).SetDirty(true); }
// Returns the box of the last UpdateBounds, so a setting changed since then does not show yet.
void LightProbeProxyVolume_INTERNAL_get_boundsGlobal(ScriptingObjectPtr self, AABB* out) { *out = VolumeReceiver(self).GetBoundsGlobal(); }
// Gives infinity on all three axes until a size is set or taken from the renderers.
void LightProbeProxyVolume_INTERNAL_get_sizeCustom(ScriptingObjectPtr self, Vector3f* out) { *out = VolumeReceiver(self).GetBoundingBoxSize(); }
void LightProbeProxyVolume_INTERNAL_set_sizeCustom(ScriptingObjectPtr self, const Vector3f* value) { VolumeReceiver(self).SetBoundingBoxSize(*value); }
void LightProbeProxyVolume_INTERNAL_get_originCustom(ScriptingObjectPtr self, Vector3f* out) { *out = VolumeReceiver(self).GetBoundingBoxOrigin(); }
// The origin is in the volume's local space and takes effect in custom box mode.
void LightProbeProxyVolume_INTERNAL_set_originCustom(ScriptingObjectPtr self, const Vector3f* value)
{
    VolumeReceiver(self).SetBoundingBoxOrigin(*value);
}

// Modes are not checked against the enums: a resolution mode of 7 acts as custom. A density of 5
// reads back as 5 although the grid uses 1.
#define VOLUME_VALUE(name, Type, getter, setter)                                                           \
    Type LightProbeProxyVolume_get_##name(ScriptingObjectPtr self) { return Type(VolumeReceiver(self).getter()); } \
    void LightProbeProxyVolume_set_##name(ScriptingObjectPtr self, Type value) { VolumeReceiver(self).setter(value); }
VOLUME_VALUE(boundingBoxMode, int32_t, GetBoundingBoxMode, SetBoundingBoxMode)
VOLUME_VALUE(resolutionMode, int32_t, GetResolutionMode, SetResolutionMode)
VOLUME_VALUE(probePositionMode, int32_t, GetProbePositionMode, SetProbePositionMode)
VOLUME_VALUE(refreshMode, int32_t, GetRefreshMode, SetRefreshMode)
VOLUME_VALUE(probeDensity, float, GetProbeDensity, SetProbeDensity)
#undef VOLUME_VALUE

// Script ints go in as they are: a negative one is a large unsigned value, used as 32.
int32_t LightProbeProxyVolume_get_gridResolutionX(ScriptingObjectPtr self) { return int32_t(VolumeReceiver(self).GetResolutionX()); }
// Storing -1 keeps 4294967295, which reads back as -1 until a consistency check clamps it to 32.
void LightProbeProxyVolume_set_gridResolutionX(ScriptingObjectPtr self, int32_t value) { VolumeReceiver(self).SetResolutionX(uint32_t(value)); }
int32_t LightProbeProxyVolume_get_gridResolutionY(ScriptingObjectPtr self) { return int32_t(VolumeReceiver(self).GetResolutionY()); }
void LightProbeProxyVolume_set_gridResolutionY(ScriptingObjectPtr self, int32_t value) { VolumeReceiver(self).SetResolutionY(uint32_t(value)); }
int32_t LightProbeProxyVolume_get_gridResolutionZ(ScriptingObjectPtr self) { return int32_t(VolumeReceiver(self).GetResolutionZ()); }
void LightProbeProxyVolume_set_gridResolutionZ(ScriptingObjectPtr self, int32_t value) { VolumeReceiver(self).SetResolutionZ(uint32_t(value)); }

// The script name and the function name come from the same token, so renaming a function renames
// its call. The cast drops the signature, so nothing here checks the parameters against the script
// declaration.
#define VOLUME_CALL(name) {"TovanEngine.LightProbeProxyVolume::" #name, reinterpret_cast<const void*>(LightProbeProxyVolume_##name)}
#define VOLUME_PAIR(name) VOLUME_CALL(get_##name), VOLUME_CALL(set_##name)
// New entries go before the closing null pair.
const InternalCallEntry kLightProbeProxyVolumeCalls[] = {
    VOLUME_CALL(get_isFeatureSupported),
    VOLUME_CALL(Update),
    VOLUME_CALL(INTERNAL_get_boundsGlobal),
    VOLUME_CALL(INTERNAL_get_sizeCustom),
    VOLUME_CALL(INTERNAL_set_sizeCustom),
    VOLUME_CALL(INTERNAL_get_originCustom),
    VOLUME_CALL(INTERNAL_set_originCustom),
    VOLUME_PAIR(boundingBoxMode),
    VOLUME_PAIR(resolutionMode),
    VOLUME_PAIR(probePositionMode),
    VOLUME_PAIR(refreshMode),
    VOLUME_PAIR(probeDensity),
    VOLUME_PAIR(gridResolutionX),
    VOLUME_PAIR(gridResolutionY),
    VOLUME_PAIR(gridResolutionZ),
    {nullptr, nullptr},
};
#undef VOLUME_PAIR
#undef VOLUME_CALL
}

void RegisterLightProbeProxyVolumeBindings()
{
    RegisterInternalCallBlock(kLightProbeProxyVolumeCalls);
}
