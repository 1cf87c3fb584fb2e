// Script entries of the shadow and motion-vector support queries.
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Camera/MotionVectorSupport.h"
#include "Runtime/Camera/ShadowMapSetup.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

namespace
{
// Exposes three support queries to scripts: each entry turns a bool into one byte, 1 or 0, and
// RegisterShadowSupportBindings hands the table that pairs these entries with their script names
// over as a single block.
uint8_t SystemInfo_get_supportsShadows()
{
    return SystemSupportsShadows() ? 1 : 0;
}

uint8_t SystemInfo_get_supportsRawShadowDepthSampling()
{
    return SystemSupportsRawShadowDepthSampling() ? 1 : 0;
}

uint8_t SystemInfo_get_supportsMotionVectors()
{
    return SupportsMotionVectors() ? 1 : 0;
}

// The last pair is null in both fields, so a walk over the table can stop there without a count.
const InternalCallEntry kShadowSupportCalls[] = {
    {"TovanEngine.SystemInfo::get_supportsShadows", reinterpret_cast<const void*>(SystemInfo_get_supportsShadows)},
    {"TovanEngine.SystemInfo::get_supportsRawShadowDepthSampling", reinterpret_cast<const void*>(SystemInfo_get_supportsRawShadowDepthSampling)},
    {"TovanEngine.SystemInfo::get_supportsMotionVectors", reinterpret_cast<const void*>(SystemInfo_get_supportsMotionVectors)},
    {nullptr, nullptr},
};

}

void RegisterShadowSupportBindings()
{
    RegisterInternalCallBlock(kShadowSupportCalls);
}
