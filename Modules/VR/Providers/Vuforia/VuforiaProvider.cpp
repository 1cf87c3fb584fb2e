/*
 * Presents the Vuforia wrapper library to the engine as a VR device. RegisterVuforiaDevice hands
 * over the initialise and presence functions; VuforiaInitialize then creates the one shared state,
 * looks up the library's functions and points the engine's record at the callbacks here. Those
 * callbacks work through that state and refuse or skip their work until it is initialised.
 * Distortion meshes take two steps: a refresh fetches them from the library into the state, and a
 * later call per eye checks them and copies them out. The shutdown event frees the state and its
 * meshes.
 */
#include "Modules/VR/Providers/Vuforia/VuforiaProvider.h"

#include <dlfcn.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRProviderLibrary.h"
#include "Modules/VR/VRSinglePass.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/PluginInterfaceRegistry.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const float kVuforiaDegreesPerRadian = 57.29578f;
// With one column or row there would be no quads, and with none the "minus one" in the triangle
// count would wrap around.
const uint32_t kMinGridSide = 2;
// A 256 x 256 grid has 65536 vertices, so its last index, 65535, is the largest a 16-bit index can
// hold.
const uint32_t kMaxGridSide = 256;

// What the plug-in fills per eye (48 bytes).
struct VuforiaDistortionMesh
{
    // Three floats per vertex, of which x and y are used; the texture coordinates below have two
    // per vertex.
    const float* positions;
    // Not read here, but it has to stay: without it the later pointers would not be where the
    // plug-in writes them.
    const void* pluginData;
    const float* texCoords;
    const uint16_t* indices;
    uint32_t pluginValue;
    uint32_t indexCount;
    uint8_t reserved40[8];
};
// Holds with eight-byte pointers: four of them, two 32-bit values and eight reserved bytes make
// 48.
static_assert(sizeof(VuforiaDistortionMesh) == 48, "the plug-in's mesh record is 48 bytes");

// Any of these may be null after loading, because a function the library lacks is not treated as
// an error. Calls therefore go through CallWrapper or follow a null check.
struct VuforiaWrapperApi
{
    bool (*deviceConnectedCheck)() = nullptr;
    void (*prepare)() = nullptr;
    void (*cleanup)() = nullptr;
    bool (*meshNeedsRefresh)() = nullptr;
    void (*meshRefreshed)() = nullptr;
    void (*getFieldOfView)(float* out) = nullptr;
    void (*getEyeTextureSize)(int32_t* out) = nullptr;
    void (*getMeshSize)(int32_t* columns, int32_t* rows) = nullptr;
    void (*getMeshes)(VuforiaDistortionMesh* left, VuforiaDistortionMesh* right) = nullptr;
    void (*getEyeOffsets)(float* leftPosition, float* leftRotation, float* rightPosition, float* rightRotation) = nullptr;
    bool (*getProjection)(int32_t eye, float* matrix) = nullptr;
    bool (*getCullingMatrix)(float* projection, float* viewOffset) = nullptr;
    void (*setDeviceReady)(bool ready) = nullptr;
    bool loaded = false;
};

struct VuforiaProviderState
{
    VRDeviceCallbacks* record = nullptr;
    VuforiaWrapperApi api;
    bool initialised = false;
    // Owned by the state: VuforiaRefreshDistortionMesh allocates the pair and VuforiaFreeMeshes
    // releases it. Both are null until the first refresh.
    VuforiaDistortionMesh* meshes[2] = {nullptr, nullptr};
};

VuforiaProviderState* s_Vuforia = nullptr;
TovanVRInterface* s_VuforiaVRInterface = nullptr;

template<class Function>
void ResolveWrapperFunction(void* library, const char* name, Function& out)
{
    // dlsym gives null for a name the library does not export, and that null is what later checks
    // test.
    out = reinterpret_cast<Function>(dlsym(library, name));
}

// Fails only when the library itself cannot be loaded. The loaded flag lives in the state, so a
// new state looks the functions up again.
bool VuforiaLoadWrapper(VuforiaWrapperApi& api)
{
    if (api.loaded)
        return true;
    void* library = LoadVRProviderLibrary("VuforiaWrapper");
    if (library == nullptr)
        return false;
    ResolveWrapperFunction(library, "nativeTovan_DeviceConnectedCheck", api.deviceConnectedCheck);
    ResolveWrapperFunction(library, "nativeTovan_PrepareRP", api.prepare);
    ResolveWrapperFunction(library, "nativeTovan_CleanupRP", api.cleanup);
    ResolveWrapperFunction(library, "nativeTovan_GetFoVRP", api.getFieldOfView);
    ResolveWrapperFunction(library, "nativeTovan_GetEyeTextureSizeRP", api.getEyeTextureSize);
    ResolveWrapperFunction(library, "nativeTovan_GetDistortionMeshNeedsRefresh", api.meshNeedsRefresh);
    ResolveWrapperFunction(library, "nativeTovan_DistortionMeshRefreshed", api.meshRefreshed);
    ResolveWrapperFunction(library, "nativeTovan_GetDistortionMeshSize", api.getMeshSize);
    ResolveWrapperFunction(library, "nativeTovan_GetDistortionMeshSeparateRP", api.getMeshes);
    ResolveWrapperFunction(library, "nativeTovan_GetEyeOffsets", api.getEyeOffsets);
    ResolveWrapperFunction(library, "nativeTovan_GetStereoProjectionMatrix", api.getProjection);
    ResolveWrapperFunction(library, "nativeTovan_GetSingleCullingMatrix", api.getCullingMatrix);
    ResolveWrapperFunction(library, "nativeTovan_SetVuforiaVRDeviceReady", api.setDeviceReady);
    api.loaded = true;
    return true;
}

void VuforiaFreeMeshes()
{
    if (s_Vuforia == nullptr)
        return;
    // Taken by reference so that the null is stored in the state itself; a second call then finds
    // no old pointer to delete again.
    for (VuforiaDistortionMesh*& mesh : s_Vuforia->meshes)
    {
        TOVAN_DELETE(mesh, kMemVR);
        mesh = nullptr;
    }
}

void VuforiaDestroyState()
{
    // The meshes go first, as their pointers are stored in the state deleted next.
    VuforiaFreeMeshes();
    TOVAN_DELETE(s_Vuforia, kMemVR);
    s_Vuforia = nullptr;
}

bool VuforiaReady()
{
    return s_Vuforia != nullptr && s_Vuforia->initialised;
}

// A missing plug-in function leaves the step out.
template<class Function, class... Args>
void CallWrapper(Function function, Args... args)
{
    if (function != nullptr)
        function(args...);
}

void VuforiaOnMainThreadEvent(int32_t code, intptr_t)
{
    // After this VuforiaReady answers false, so callbacks that still arrive fail their first check
    // and do not touch freed memory.
    if (code == kVREventShutdown)
        VuforiaDestroyState();
}

void VuforiaOnRenderThreadEvent(int32_t, intptr_t)
{
}

void VuforiaUpdateDeviceInfo(VRDeviceCallbacks* record)
{
    if (!VuforiaReady() || record == nullptr)
    {
        ErrorString("VRVuforia: Update device info failed, can't update device info from VRVuforia.");
        return;
    }
    const VuforiaWrapperApi& api = s_Vuforia->api;
    std::memset(record->modelName, 0, sizeof(record->modelName));
    std::strncpy(record->modelName, "Vuforia", sizeof(record->modelName) - 1);
    // The size, field of view and mesh size are read between prepare and cleanup; the device is
    // reported ready only after cleanup.
    CallWrapper(api.prepare);
    int32_t size[2] = {0, 0};
    CallWrapper(api.getEyeTextureSize, size);
    // A height of 0, which is also what a missing size function leaves, gives an aspect of 1 and
    // avoids a division by zero.
    const float aspect = size[1] != 0 ? float(size[0]) / float(size[1]) : 1.0f;
    record->aspectRatio = aspect;
    float fov[2] = {0.0f, 0.0f};
    CallWrapper(api.getFieldOfView, fov);
    // The two half angles, in radians, form one horizontal angle, which the aspect turns into a
    // vertical one in degrees. Two halves of 45 degrees with an aspect of 2 give 2 * atan(1 / 2),
    // about 53 degrees.
    record->fieldOfView = 2.0f * std::atan(std::tan(0.5f * (fov[0] + fov[1])) / aspect) * kVuforiaDegreesPerRadian;
    int32_t columns = 0, rows = 0;
    CallWrapper(api.getMeshSize, &columns, &rows);
    // Also covers a missing size function: the 0 it leaves becomes 2, the smallest usable grid.
    record->distortionGridColumns = uint32_t(std::clamp(columns, int32_t(kMinGridSide), int32_t(kMaxGridSide)));
    record->distortionGridRows = uint32_t(std::clamp(rows, int32_t(kMinGridSide), int32_t(kMaxGridSide)));
    record->eyeTextureDescription.supportedLayouts = kVRLayoutSeparate;
    record->eyeTextureDescription.width = uint32_t(std::max(size[0], 0));
    record->eyeTextureDescription.height = uint32_t(std::max(size[1], 0));
    CallWrapper(api.cleanup);
    CallWrapper(api.setDeviceReady, true);
    record->eyeTextureDescription.textureCount = 1;
    record->eyeTextureDescription.flags = 0;
}

void VuforiaUpdateTracking(TovanVRTrackedObjectInfo* nodes, uint32_t capacity)
{
    static const char* const kNames[3] = {"Left Eye", "Right Eye", "Center Eye"};
    // The ready check sits inside the loop, so a call with no buffer or no capacity ends without
    // an error message.
    for (uint32_t i = 0; i < 3 && i < capacity && nodes != nullptr; ++i)
    {
        if (!VuforiaReady())
        {
            ErrorString("VRVuforia: Update tracking failed, can't update tracking from VRVuforia.");
            return;
        }
        TovanVRTrackedObjectInfo& node = nodes[i];
        std::memset(&node, 0, sizeof(node));
        // The rotations start as identity, so without the offset function both eyes sit unrotated
        // at the origin.
        float leftPosition[3] = {}, leftRotation[4] = {0, 0, 0, 1}, rightPosition[3] = {}, rightRotation[4] = {0, 0, 0, 1};
        CallWrapper(s_Vuforia->api.getEyeOffsets, leftPosition, leftRotation, rightPosition, rightRotation);
        std::strncpy(node.name, kNames[i], sizeof(node.name) - 1);
        node.uniqueID = i;
        node.nodeType = int32_t(i);
        node.availableFields = 3;
        node.isTracked = true;
        // Stays in effect for the centre eye, which gets no offset and remains at the origin; the
        // two eyes overwrite it below.
        node.rotation[3] = 1.0f;
        if (i < 2)
        {
            std::memcpy(node.position, i == 0 ? leftPosition : rightPosition, sizeof(node.position));
            std::memcpy(node.rotation, i == 0 ? leftRotation : rightRotation, sizeof(node.rotation));
        }
    }
}

bool VuforiaGetProjection(int32_t eye, float* outMatrix, float, float)
{
    if (!VuforiaReady() || (eye != 0 && eye != 1) || outMatrix == nullptr || s_Vuforia->api.getProjection == nullptr)
        return false;
    // Received in a local matrix, so the caller's matrix stays unchanged when the plug-in refuses.
    float matrix[16];
    if (!s_Vuforia->api.getProjection(eye, matrix))
        return false;
    std::memcpy(outMatrix, matrix, sizeof(matrix));
    return true;
}

bool VuforiaGetEyeView(float* inOutView, float* outProjection, float)
{
    if (!VuforiaReady() || s_Vuforia->api.getCullingMatrix == nullptr || inOutView == nullptr || outProjection == nullptr)
        return false;
    Matrix4x4f projection, offset, view;
    if (!s_Vuforia->api.getCullingMatrix(projection.m_Data, offset.m_Data))
        return false;
    std::memcpy(view.m_Data, inOutView, sizeof(view.m_Data));
    // The result is offset times view: the view is applied first and the plug-in's offset after
    // it. The caller's view is both input and output, and nothing is written to it before the
    // plug-in has answered.
    Matrix4x4f result = offset;
    result *= view;
    std::memcpy(outProjection, projection.m_Data, sizeof(projection.m_Data));
    std::memcpy(inOutView, result.m_Data, sizeof(result.m_Data));
    return true;
}

// True means that both meshes were fetched anew and should be read again; false means that there
// is nothing new or the device is not ready.
bool VuforiaRefreshDistortionMesh()
{
    if (!VuforiaReady() || s_Vuforia->api.meshNeedsRefresh == nullptr || !s_Vuforia->api.meshNeedsRefresh())
        return false;
    CallWrapper(s_Vuforia->api.prepare);
    // The old pair is released before the pointers are overwritten, otherwise each refresh would
    // leak two records.
    VuforiaFreeMeshes();
    for (VuforiaDistortionMesh*& mesh : s_Vuforia->meshes)
        mesh = TOVAN_NEW(VuforiaDistortionMesh, kMemVR)();
    CallWrapper(s_Vuforia->api.getMeshes, s_Vuforia->meshes[0], s_Vuforia->meshes[1]);
    CallWrapper(s_Vuforia->api.cleanup);
    return true;
}

// The grid is bounded, at most the grid's own triangles are copied, and a mesh that names a
// vertex outside the grid is dropped with one error rather than drawn from outside its buffer.
bool VuforiaGetDistortionMesh(int32_t eye, uint32_t columns, uint32_t rows, float* positions, float* texCoords, uint32_t* indices)
{
    if (!VuforiaReady())
    {
        ErrorString("VRVuforia: Get distortion mesh failed, can't get distortion mesh from VRVuforia.");
        return false;
    }
    // Null until VuforiaRefreshDistortionMesh has run once, in which case the call below returns
    // false without an error.
    const VuforiaDistortionMesh* mesh = s_Vuforia->meshes[eye == 0 ? 0 : 1];
    if (mesh == nullptr || positions == nullptr || texCoords == nullptr || indices == nullptr || mesh->positions == nullptr || mesh->texCoords == nullptr)
        return false;
    // The same limits as in VuforiaUpdateDeviceInfo, applied again because the caller passes the
    // sizes in. The output buffers must fit the limited grid, so at least 2 x 2 vertices.
    columns = std::clamp(columns, kMinGridSide, kMaxGridSide);
    rows = std::clamp(rows, kMinGridSide, kMaxGridSide);
    const uint32_t vertexCount = columns * rows;
    // Rounds down to whole quads of six indices and stops at the grid's own quads. For a 20 x 20
    // grid the limit is 6 * 19 * 19 = 2166; a mesh with 100 indices gives 96, and one with fewer
    // than six gives none.
    const uint32_t indexCount = mesh->indices != nullptr && mesh->indexCount > 5 ? std::min(mesh->indexCount / 6 * 6, 6 * (columns - 1) * (rows - 1)) : 0;
    // All indices are checked before the first write, so a rejected mesh leaves the caller's
    // buffers untouched.
    for (uint32_t i = 0; i < indexCount; ++i)
        if (mesh->indices[i] >= vertexCount)
        {
            ErrorStringFormat("VRVuforia: The distortion mesh of eye %d names vertex %u of a %u x %u grid; the mesh is not used.", eye, unsigned(mesh->indices[i]), columns, rows);
            return false;
        }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        // Moves positions from the range -1 to 1 into 0 to 1: -1 becomes 0 and 0 becomes 0.5. The
        // third coordinate is dropped.
        positions[2 * v] = mesh->positions[3 * v] * 0.5f + 0.5f;
        positions[2 * v + 1] = mesh->positions[3 * v + 1] * 0.5f + 0.5f;
        texCoords[2 * v] = mesh->texCoords[2 * v];
        texCoords[2 * v + 1] = mesh->texCoords[2 * v + 1];
    }
    for (uint32_t i = 0; i < indexCount; ++i)
        indices[i] = mesh->indices[i];
    // Reached only after a complete copy, so the plug-in is not told of a refresh when the mesh
    // was rejected.
    CallWrapper(s_Vuforia->api.meshRefreshed);
    return true;
}

void VuforiaFillRecord(VRDeviceCallbacks& record)
{
    record.onEvent = &VuforiaOnMainThreadEvent;
    record.onRenderThreadEvent = &VuforiaOnRenderThreadEvent;
    record.getNodeStates = &VuforiaUpdateTracking;
    record.refreshDeviceInfo = &VuforiaUpdateDeviceInfo;
    record.getProjection = &VuforiaGetProjection;
    record.getCullingMatrices = &VuforiaGetEyeView;
    record.getDistortionMesh = &VuforiaGetDistortionMesh;
    record.distortionMeshChanged = &VuforiaRefreshDistortionMesh;
    // The grid and the 1024 texture size below are starting values; VuforiaUpdateDeviceInfo
    // replaces them with the plug-in's own.
    record.distortionGridColumns = 20;
    record.distortionGridRows = 20;
    record.eyeTextureDescription.supportedLayouts = kVRLayoutSeparate;
    record.eyeTextureDescription.width = 1024;
    record.eyeTextureDescription.height = 1024;
    record.eyeTextureDescription.textureCount = 1;
    record.eyeTextureDescription.flags = 0;
    record.deviceViewAvailable = 4;
    record.frameSyncMode = 2;
    record.notHeadMounted = 1;
    record.hasTrackingNodes = 1;
    record.providesFieldOfView = 1;
    record.providesAspectRatio = 1;
    record.providesEyeSeparation = 1;
    record.swapEyeOffset = 0;
    record.providesEyeViewport = 0;
    record.providesDeviceViewRect = 0;
    record.runsWhilePaused = 0;
    record.cannotUnload = 0;
    record.nativePointer = nullptr;
}
} // namespace

bool VuforiaInitialize(VRDeviceCallbacks* callbacks, bool)
{
    if (callbacks == nullptr)
        return false;
    // Initialising again first frees the earlier state, so there is never more than one.
    VuforiaDestroyState();
    s_Vuforia = TOVAN_NEW(VuforiaProviderState, kMemVR)();
    s_Vuforia->record = callbacks;
    // On failure the record has not been filled yet, so it gets no callbacks that depend on the
    // state removed here.
    if (!VuforiaLoadWrapper(s_Vuforia->api))
    {
        ErrorString("VRVuforia: Loading Vuforia Plugin failed.");
        ErrorString("VRVuforia: Initialization failed, can't initialize VRVuforia.");
        VuforiaDestroyState();
        return false;
    }
    VuforiaFillRecord(*callbacks);
    // Set last, since this flag is what lets the callbacks through.
    s_Vuforia->initialised = true;
    return true;
}

bool VuforiaIsDeviceConnected()
{
    // Needs an initialised state as well as the plug-in's own answer, so it is false before
    // VuforiaInitialize has succeeded.
    return VuforiaReady() && s_Vuforia->api.deviceConnectedCheck != nullptr && s_Vuforia->api.deviceConnectedCheck();
}

// Returns the device name on every path; the result does not show whether the device was
// registered.
const char* RegisterVuforiaDevice()
{
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    if (registry == nullptr)
        return "Vuforia";
    TovanVRDeviceDefinition definition;
    // Zeroes the fields that are not set below and supplies the terminators for the names, which
    // are copied one byte short of their buffers.
    std::memset(&definition, 0, sizeof(definition));
    std::strncpy(definition.deviceName, "Vuforia", sizeof(definition.deviceName) - 1);
    std::strncpy(definition.deviceModel, "Vuforia", sizeof(definition.deviceModel) - 1);
    definition.isHeadMounted = true;
    definition.providerFlag = true;
    definition.initializeDevice = &VuforiaInitialize;
    definition.isDevicePresent = &VuforiaIsDeviceConnected;
    s_VuforiaVRInterface = static_cast<TovanVRInterface*>(registry->GetInterfaceByGuidHalves(TOVAN_VR_INTERFACE_GUID_HIGH, TOVAN_VR_INTERFACE_GUID_LOW));
    if (s_VuforiaVRInterface != nullptr && s_VuforiaVRInterface->registerDevice != nullptr)
        s_VuforiaVRInterface->registerDevice(definition);
    return "Vuforia";
}
