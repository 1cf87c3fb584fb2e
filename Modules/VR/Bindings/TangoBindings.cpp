/*
 * Binds the Tango script calls to three shared stubs through one static table, so managed code
 * that calls them finds a native function and gets a fixed answer. The table is handed out by
 * GetTangoInternalCalls or registered as a block by RegisterTangoBindings; no state is kept
 * between calls.
 */
#include "Modules/VR/Bindings/TangoBindings.h"
#include <cstdint>

namespace
{
// The managed declarations pass their arguments in registers; the stubs read none of them.
void TangoDoesNothing() {}
// Zero in the whole return register: false, a zero count or rate, or a null pointer.
int64_t TangoAnswersNothing() { return 0; }
// The matching setter is a stub that stores nothing, so a script that sets another frame still
// reads 11 afterwards.
int32_t TangoBaseCoordinateFrame() { return 11; }

// For calls without a result only: the stub returns void, so a caller that read a result would
// find whatever the return register held.
#define TANGO_NOTHING(name) {name, reinterpret_cast<const void*>(TangoDoesNothing)}
// For calls whose result is read as a bool, an integer or a pointer. The TryGet calls answer false
// through it and leave their output arguments unwritten.
#define TANGO_ZERO(name) {name, reinterpret_cast<const void*>(TangoAnswersNothing)}

// The table carries no count; the pair of nulls marks its end, so new entries go before it. The
// cast to an untyped pointer drops the signatures, so the compiler cannot check an entry against
// its managed declaration: whether a call returns something has to be matched by hand when its
// macro is chosen.
const InternalCallEntry kTangoCalls[] = {
    TANGO_NOTHING("TovanEngine.XR.Tango.MeshReconstructionServer::Internal_ClearMeshes"),
    TANGO_NOTHING("TovanEngine.XR.Tango.MeshReconstructionServer::Internal_SetEnabled"),
    TANGO_NOTHING("TovanEngine.XR.Tango.MeshReconstructionServer::Destroy"),
    TANGO_NOTHING("TovanEngine.XR.Tango.MeshReconstructionServer::DestroyThreaded"),
    TANGO_NOTHING("TovanEngine.XR.Tango.MeshReconstructionServer::Internal_GetChangedSegments"),
    TANGO_NOTHING("TovanEngine.XR.Tango.MeshReconstructionServer::Internal_GenerateSegmentAsync_Injected"),
    TANGO_ZERO("TovanEngine.XR.Tango.MeshReconstructionServer::Internal_GetEnabled"),
    TANGO_ZERO("TovanEngine.XR.Tango.MeshReconstructionServer::Internal_GetNativeReconstructionContextPtr"),
    TANGO_ZERO("TovanEngine.XR.Tango.MeshReconstructionServer::Internal_GetNumGenerationRequests"),
    TANGO_ZERO("TovanEngine.XR.Tango.MeshReconstructionServer::Internal_Create_Injected"),
    TANGO_ZERO("TovanEngine.XR.Tango.TangoInputTracking::Internal_TryGetPoseAtTime"),
    TANGO_NOTHING("TovanEngine.XR.Tango.TangoDevice::set_baseCoordinateFrame"),
    TANGO_NOTHING("TovanEngine.XR.Tango.TangoDevice::Disconnect"),
    TANGO_NOTHING("TovanEngine.XR.Tango.TangoDevice::SetRenderMode"),
    TANGO_NOTHING("TovanEngine.XR.Tango.TangoDevice::set_depthCameraRate"),
    TANGO_NOTHING("TovanEngine.XR.Tango.TangoDevice::set_synchronizeFramerateWithColorCamera"),
    TANGO_NOTHING("TovanEngine.XR.Tango.TangoDevice::SetBackgroundMaterial"),
    TANGO_NOTHING("TovanEngine.XR.Tango.TangoDevice::Internal_ReleasePointCloud"),
    TANGO_NOTHING("TovanEngine.XR.Tango.TangoDevice::Internal_ReleaseImageBuffer"),
    TANGO_ZERO("TovanEngine.XR.Tango.TangoDevice::Connect"),
    TANGO_ZERO("TovanEngine.XR.Tango.TangoDevice::TryGetHorizontalFov"),
    TANGO_ZERO("TovanEngine.XR.Tango.TangoDevice::TryGetVerticalFov"),
    TANGO_ZERO("TovanEngine.XR.Tango.TangoDevice::get_depthCameraRate"),
    TANGO_ZERO("TovanEngine.XR.Tango.TangoDevice::get_synchronizeFramerateWithColorCamera"),
    TANGO_ZERO("TovanEngine.XR.Tango.TangoDevice::TryGetLatestPointCloudInternal"),
    TANGO_ZERO("TovanEngine.XR.Tango.TangoDevice::TryGetLatestImageDataInternal"),
    TANGO_ZERO("TovanEngine.XR.Tango.TangoDevice::get_isServiceConnected"),
    TANGO_ZERO("TovanEngine.XR.Tango.TangoDevice::get_isServiceAvailable"),
    TANGO_ZERO("TovanEngine.XR.Tango.TangoDevice::Internal_TryAcquireLatestImageBuffer"),
    TANGO_ZERO("TovanEngine.XR.Tango.TangoDevice::Internal_TryAcquireLatestPointCloud"),
    {"TovanEngine.XR.Tango.TangoDevice::get_baseCoordinateFrame", reinterpret_cast<const void*>(TangoBaseCoordinateFrame)},
    {nullptr, nullptr},
};

#undef TANGO_NOTHING
#undef TANGO_ZERO
} // namespace

const InternalCallEntry* GetTangoInternalCalls()
{
    return kTangoCalls;
}

void RegisterTangoBindings()
{
    RegisterInternalCallBlock(kTangoCalls);
}
