// The mock head-mounted display: per-eye frustum tangents, the field of view and aspect they
// give, a fixed eye-texture size and the hidden-area meshes of its lenses.
#include "Modules/VR/VRBuiltInDevices.h"

#include <cmath>
#include <cstring>
#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRSinglePass.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// The 26 triangles share no vertices: 26 times 3 is 78. Each table holds an x and a y per vertex,
// 156 floats.
const uint32_t kMockMeshVertexCount = 78;
// Degrees in one radian: multiplying turns radians into degrees, dividing turns them back.
const float kPiDegrees = 57.29577951f;

// Frustum tangents at distance 1: left, right, bottom, top; eyes left, right, centre.
const float kMockTangents[3][4] = {
    {-1.3911020f, 1.241438f, -1.4636310f, 1.462205f},
    {-1.2484480f, 1.40482f, -1.4814600f, 1.464724f},
    {-1.3911020f, 1.40482f, -1.4636310f, 1.462205f},
};
const float kMockDeviceViewRect[4] = {0.15f, 0.15f, 0.7f, 0.7f};
const float kMockEyeTextureWidth = 1512.0f;
const float kMockEyeTextureHeight = 1680.0f;

// Each mesh covers a band along the nasal edge of the eye image, fanned from that edge's
// midpoint, and the four corners, each fanned from its corner point: 26 triangles.
const float kLeftEyeHiddenArea[kMockMeshVertexCount * 2] = {
    1.0f, 0.4996f, 1.0f, 0.8037f, 0.9683f, 0.7175f,
    1.0f, 0.4996f, 0.9683f, 0.7175f, 0.9625f, 0.6711f,
    1.0f, 0.4996f, 0.9625f, 0.6711f, 0.9581f, 0.6179f,
    1.0f, 0.4996f, 0.9581f, 0.6179f, 0.9555f, 0.5599f,
    1.0f, 0.4996f, 0.9555f, 0.5599f, 0.9546f, 0.4996f,
    1.0f, 0.4996f, 0.9546f, 0.4996f, 0.9555f, 0.4393f,
    1.0f, 0.4996f, 0.9555f, 0.4393f, 0.9581f, 0.3813f,
    1.0f, 0.4996f, 0.9581f, 0.3813f, 0.9625f, 0.3281f,
    1.0f, 0.4996f, 0.9625f, 0.3281f, 0.9683f, 0.2817f,
    1.0f, 0.4996f, 0.9683f, 0.2817f, 1.0f, 0.1955f,
    0.0f, 0.0f, 0.0f, 0.2f, 0.0152f, 0.1235f,
    0.0f, 0.0f, 0.0152f, 0.1235f, 0.0586f, 0.0586f,
    0.0f, 0.0f, 0.0586f, 0.0586f, 0.1235f, 0.0152f,
    0.0f, 0.0f, 0.1235f, 0.0152f, 0.2f, 0.0f,
    1.0f, 0.0f, 1.0f, 0.2f, 0.9848f, 0.1235f,
    1.0f, 0.0f, 0.9848f, 0.1235f, 0.9414f, 0.0586f,
    1.0f, 0.0f, 0.9414f, 0.0586f, 0.8765f, 0.0152f,
    1.0f, 0.0f, 0.8765f, 0.0152f, 0.8f, 0.0f,
    1.0f, 1.0f, 1.0f, 0.8f, 0.9848f, 0.8765f,
    1.0f, 1.0f, 0.9848f, 0.8765f, 0.9414f, 0.9414f,
    1.0f, 1.0f, 0.9414f, 0.9414f, 0.8765f, 0.9848f,
    1.0f, 1.0f, 0.8765f, 0.9848f, 0.8f, 1.0f,
    0.0f, 1.0f, 0.0f, 0.8f, 0.0152f, 0.8765f,
    0.0f, 1.0f, 0.0152f, 0.8765f, 0.0586f, 0.9414f,
    0.0f, 1.0f, 0.0586f, 0.9414f, 0.1235f, 0.9848f,
    0.0f, 1.0f, 0.1235f, 0.9848f, 0.2f, 1.0f,
};
// The nasal edge is at x = 0 here and at x = 1 for the left eye. The ten band triangles are close
// to a mirror image of the left eye's but not an exact one, so neither table can be derived from
// the other; the sixteen corner triangles are the same in both.
const float kRightEyeHiddenArea[kMockMeshVertexCount * 2] = {
    0.0f, 0.497f, 0.0f, 0.8015f, 0.0336f, 0.7141f,
    0.0f, 0.497f, 0.0336f, 0.7141f, 0.0397f, 0.6677f,
    0.0f, 0.497f, 0.0397f, 0.6677f, 0.0442f, 0.6147f,
    0.0f, 0.497f, 0.0442f, 0.6147f, 0.047f, 0.557f,
    0.0f, 0.497f, 0.047f, 0.557f, 0.0479f, 0.497f,
    0.0f, 0.497f, 0.0479f, 0.497f, 0.047f, 0.437f,
    0.0f, 0.497f, 0.047f, 0.437f, 0.0442f, 0.3793f,
    0.0f, 0.497f, 0.0442f, 0.3793f, 0.0397f, 0.3263f,
    0.0f, 0.497f, 0.0397f, 0.3263f, 0.0336f, 0.2799f,
    0.0f, 0.497f, 0.0336f, 0.2799f, 0.0f, 0.1925f,
    0.0f, 0.0f, 0.0f, 0.2f, 0.0152f, 0.1235f,
    0.0f, 0.0f, 0.0152f, 0.1235f, 0.0586f, 0.0586f,
    0.0f, 0.0f, 0.0586f, 0.0586f, 0.1235f, 0.0152f,
    0.0f, 0.0f, 0.1235f, 0.0152f, 0.2f, 0.0f,
    1.0f, 0.0f, 1.0f, 0.2f, 0.9848f, 0.1235f,
    1.0f, 0.0f, 0.9848f, 0.1235f, 0.9414f, 0.0586f,
    1.0f, 0.0f, 0.9414f, 0.0586f, 0.8765f, 0.0152f,
    1.0f, 0.0f, 0.8765f, 0.0152f, 0.8f, 0.0f,
    1.0f, 1.0f, 1.0f, 0.8f, 0.9848f, 0.8765f,
    1.0f, 1.0f, 0.9848f, 0.8765f, 0.9414f, 0.9414f,
    1.0f, 1.0f, 0.9414f, 0.9414f, 0.8765f, 0.9848f,
    1.0f, 1.0f, 0.8765f, 0.9848f, 0.8f, 1.0f,
    0.0f, 1.0f, 0.0f, 0.8f, 0.0152f, 0.8765f,
    0.0f, 1.0f, 0.0152f, 0.8765f, 0.0586f, 0.9414f,
    0.0f, 1.0f, 0.0586f, 0.9414f, 0.1235f, 0.9848f,
    0.0f, 1.0f, 0.1235f, 0.9848f, 0.2f, 1.0f,
};

// Owns the four vertex and index arrays, which DestroyMockState frees; callbacks is only borrowed
// from the caller of InitializeMockHMD.
struct MockHMDState
{
    VRDeviceCallbacks* callbacks;
    float tangents[3][4];
    bool centreEyeAvailable;
    float deviceViewRect[4];
    float* vertices[2];
    uint32_t* indices[2];
    uint32_t vertexCount;
    float eyeTextureWidth;
    float eyeTextureHeight;
};

// Null before the first initialisation and after shutdown. The entry points that read the state
// test it first.
MockHMDState* s_Mock = nullptr;

// The sign is dropped because left and bottom tangents are negative and only the size of the angle
// counts: -1 and 1 both give 45 degrees.
float DegreesOfTangent(float tangent)
{
    return std::atan(std::fabs(tangent)) * kPiDegrees;
}

// Copies the constant tables into memory the state owns. s_Mock is set last, once the state is
// complete.
void CreateMockState(VRDeviceCallbacks* callbacks)
{
    MockHMDState* state = TOVAN_NEW(MockHMDState, kMemVR)();
    state->callbacks = callbacks;
    std::memcpy(state->tangents, kMockTangents, sizeof(kMockTangents));
    state->centreEyeAvailable = true;
    std::memcpy(state->deviceViewRect, kMockDeviceViewRect, sizeof(kMockDeviceViewRect));
    const float* tables[2] = {kLeftEyeHiddenArea, kRightEyeHiddenArea};
    for (int eye = 0; eye < 2; ++eye)
    {
        state->vertices[eye] = static_cast<float*>(TOVAN_MALLOC(kMemVR, sizeof(float) * 2 * kMockMeshVertexCount));
        std::memcpy(state->vertices[eye], tables[eye], sizeof(float) * 2 * kMockMeshVertexCount);
        state->indices[eye] = static_cast<uint32_t*>(TOVAN_MALLOC(kMemVR, sizeof(uint32_t) * kMockMeshVertexCount));
        // As no vertex is shared, index i simply names vertex i and the list runs from 0 to 77.
        for (uint32_t i = 0; i < kMockMeshVertexCount; ++i)
            state->indices[eye][i] = i;
    }
    state->vertexCount = kMockMeshVertexCount;
    state->eyeTextureWidth = kMockEyeTextureWidth;
    state->eyeTextureHeight = kMockEyeTextureHeight;
    s_Mock = state;
}

// Needs an existing state, which OnMockHMDEvent checks. The global is cleared before the memory is
// freed, and the arrays go before the struct that holds their pointers.
void DestroyMockState()
{
    MockHMDState* state = s_Mock;
    s_Mock = nullptr;
    for (int eye = 0; eye < 2; ++eye)
    {
        TOVAN_FREE(kMemVR, state->vertices[eye]);
        TOVAN_FREE(kMemVR, state->indices[eye]);
    }
    TOVAN_DELETE(state, kMemVR);
}

void FillMockCallbacks(VRDeviceCallbacks& callbacks)
{
    callbacks.eyeTextureDescription.supportedLayouts = kVRLayoutSeparate | kVRLayoutDoubleWide;
    callbacks.eyeTextureDescription.textureCount = 1;
    callbacks.deviceViewAvailable = 3;
    callbacks.pacesFrames = 1;
    callbacks.frameSyncMode = 2;
    callbacks.vulkanSyncMode = 2;
    callbacks.hasTrackingNodes = 0;
    // A flag set here promises a value that is filled in elsewhere: field of view and aspect ratio
    // by ComputeMockOptics, the device view rectangle by RefreshMockHMDInfo. Change flag and value
    // together.
    callbacks.providesFieldOfView = 1;
    callbacks.providesAspectRatio = 1;
    callbacks.providesEyeSeparation = 0;
    callbacks.providesDeviceViewRect = 1;
    callbacks.onEvent = &OnMockHMDEvent;
    callbacks.refreshDeviceInfo = &RefreshMockHMDInfo;
    callbacks.getProjection = &GetMockHMDProjection;
    callbacks.getOcclusionMesh = &GetMockHMDHiddenAreaMesh;
}

// The vertical field of view from the steepest top or bottom tangent of the two eyes; the aspect
// from the outer horizontal tangents.
void ComputeMockOptics(const MockHMDState& state, VRDeviceCallbacks& callbacks)
{
    const float* left = state.tangents[0];
    const float* right = state.tangents[1];
    // The steepest tangent of the left eye is 1.463631, about 55.66 degrees, and that of the right
    // eye 1.48146, about 55.98, so the field of view is twice the larger, about 111.96 degrees.
    const float leftVertical = std::fmax(DegreesOfTangent(left[2]), DegreesOfTangent(left[3]));
    const float rightVertical = std::fmax(DegreesOfTangent(right[2]), DegreesOfTangent(right[3]));
    const float fov = std::fmax(2.0f * leftVertical, 2.0f * rightVertical);
    // The mean of the two outer half angles, about 54.29 and 54.56 degrees, is 54.42. The aspect
    // is the ratio of the half-angle tangents, about 1.398 / 1.481 = 0.94.
    const float horizontal = 0.5f * (DegreesOfTangent(left[0]) + DegreesOfTangent(right[1]));
    callbacks.fieldOfView = fov;
    callbacks.aspectRatio = std::tan(horizontal / kPiDegrees) / std::tan(0.5f * fov / kPiDegrees);
}
} // namespace

// Can be called again without a shutdown between: the callback table is filled anew and the
// existing state is reused. The state must exist before ComputeMockOptics reads its tangents.
bool InitializeMockHMD(VRDeviceCallbacks* callbacks, bool)
{
    if (callbacks == nullptr)
        return false;
    FillMockCallbacks(*callbacks);
    if (s_Mock == nullptr)
        CreateMockState(callbacks);
    ComputeMockOptics(*s_Mock, *callbacks);
    return true;
}

// Supplies the eye-texture size, which InitializeMockHMD does not set. Until this has run, a zero
// size makes VRDevice fall back to the screen; afterwards its render scale applies to 1512 by
// 1680.
void RefreshMockHMDInfo(VRDeviceCallbacks* callbacks)
{
    if (s_Mock == nullptr || callbacks == nullptr)
        return;
    std::memcpy(callbacks->deviceViewRect, s_Mock->deviceViewRect, sizeof(s_Mock->deviceViewRect));
    callbacks->eyeTextureDescription.width = uint32_t(s_Mock->eyeTextureWidth);
    callbacks->eyeTextureDescription.height = uint32_t(s_Mock->eyeTextureHeight);
}

// Eye 2 is the centre eye and depends on centreEyeAvailable. outMatrix needs room for a whole 4x4
// matrix and is not written when the result is false.
bool GetMockHMDProjection(int32_t eye, float* outMatrix, float zNear, float zFar)
{
    if (s_Mock == nullptr || outMatrix == nullptr || eye < 0 || eye > 2 || (eye == 2 && !s_Mock->centreEyeAvailable))
        return false;
    const float* t = s_Mock->tangents[eye];
    Matrix4x4f projection;
    projection.SetIdentity();
    // The tangents hold for distance 1, so multiplying by the near distance gives the frustum's
    // edges on the near plane: with zNear 0.3 the left eye's left edge is -1.391102 * 0.3, about
    // -0.417.
    projection.SetFrustum(t[0] * zNear, t[1] * zNear, t[2] * zNear, t[3] * zNear, zNear, zFar);
    std::memcpy(outMatrix, projection.m_Data, sizeof(projection.m_Data));
    return true;
}

// Nothing is returned to report a failure and the outputs stay untouched then, so the caller
// should set count to zero beforehand. The pointers lead into the mock state, which keeps
// ownership; they end with the shutdown event.
void GetMockHMDHiddenAreaMesh(int32_t eye, const float** vertices, const uint32_t** indices, uint32_t* count)
{
    if (s_Mock == nullptr || vertices == nullptr || indices == nullptr || count == nullptr || eye < 0 || eye > 2)
        return;
    // The centre eye has no mesh of its own and shares the right eye's.
    const int side = eye == 0 ? 0 : 1;
    *vertices = s_Mock->vertices[side];
    *indices = s_Mock->indices[side];
    *count = s_Mock->vertexCount;
}

// Shutdown is the one event acted on, and the null test lets it arrive twice or without an
// initialisation.
void OnMockHMDEvent(int32_t code, intptr_t)
{
    if (code == kVREventShutdown && s_Mock != nullptr)
        DestroyMockState();
}

bool HasMockHMDState()
{
    return s_Mock != nullptr;
}
