#pragma once
// Camera stacks: neighbouring cameras of one render list that draw into the same target share a
// decision where they render (back buffer, target texture, an intermediate, VR eye textures) and
// a cache of built-in temporary render textures their render loops take lazily. Everything the
// stack took goes back to the temporary pool when it ends. Main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Transfer/InstanceID.h"

class Camera;
class RenderTexture;

// What the cameras of one stack share.
struct CameraStackKey
{
    Rectf rect;
    RenderTexture* targetTexture = nullptr;
    RenderSurfaceHandle colorSurfaces[8] = {};
    RenderSurfaceHandle depthSurface = nullptr;
    int32_t targetDisplay = 0;
    // Colour surfaces set and other than the back buffer's; not compared.
    int32_t explicitColorBufferCount = 0;
    bool stereo = false;
    int32_t reserved = 0;

    // Exact: rects differing in the last bit are different stacks.
    bool operator==(const CameraStackKey& other) const;
    bool operator!=(const CameraStackKey& other) const { return !(*this == other); }
};

enum CameraStackFlags : uint32_t
{
    kStackImageEffects = 1,
    kStackHDR = 2,
    kStackDeferred = 4,
    kStackMSAA = 8,
    kStackCommandBuffers = 16,
};

struct CameraStackInfo
{
    dynamic_array<InstanceID> cameras;
    CameraStackKey key;
    uint32_t flags = 0;
};

enum CameraStackTargetType : int32_t
{
    kStackTargetIntermediate = 0,
    kStackTargetTexture = 1,
    kStackTargetBackBuffer = 2,
    kStackTargetStereoIntermediate = 3,
    kStackTargetStereoEyeTexture = 4,
    kStackTargetStereoResolve = 5,
};

// Built-in temporary kinds the render loops share within a stack (kind 1 is the bound target).
enum BuiltinTemporaryRT : int32_t
{
    kBuiltinRTCurrentTarget = 1,
    kBuiltinRTDepthNormals = 4,
    kBuiltinRTDeferredDepth = 5,
    kBuiltinRTBasePassDepth = 6,
    kBuiltinRTPrepassNormalsSpec = 7,
    kBuiltinRTLightBuffer = 8,
    kBuiltinRTGBuffer0 = 10,
    kBuiltinRTReflections = 14,
    kBuiltinRTMotionVectors = 15,
    kBuiltinRTGBuffer4 = 16,
    kBuiltinRTSlotCount = 20,
};

void ComputeCameraStackKey(Camera& camera, CameraStackKey& out);
// The camera's contribution to a stack's flags, before the stack-wide adjustments.
uint32_t ComputeCameraStackFlags(Camera& camera);
// Enabled cameras of the list, neighbours with equal keys in one stack.
void BuildCameraStacks(const InstanceID* cameras, uint32_t count, dynamic_array<CameraStackInfo>& out);
// Quality antialiasing clamped to 1..8.
int32_t GetQualityAntiAliasingSamples();

struct CameraStackRenderingState
{
    void Init();
    void InitFromStack(const CameraStackInfo& stack, bool isFirstStack);
    void InitForCamera(Camera& camera);

    RenderTexture* GetStackTargetTexture();
    // flag 0: what the current camera renders into; 1: the stack's intermediate.
    RenderTexture* GetCurrentTarget(int32_t intermediate);
    RenderTexture* GetFinalTarget();
    bool IsLastCamera() const;
    bool NeedsTargetCopy() const;

    void SetCurrentCamera(Camera* camera) { currentCamera = camera; }
    Camera* GetCurrentCamera() const { return currentCamera; }
    void SetTargetTexture(RenderTexture* texture) { key.targetTexture = texture; }
    void SetEyeIndex(int32_t eye) { eyeIndex = eye; }
    int32_t GetTargetType() const { return targetType; }
    // Each eye is drawn whole into an intermediate of one eye and then copied into its half of a
    // double-wide eye texture.
    bool DrawsEyesThroughOneEyeIntermediate() const;

    // Null, with a warning, when the pool cannot make one; the next call tries again.
    RenderTexture* GetTemporaryBuiltinRT(int32_t type, int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat,
                                         uint32_t creationFlags, int32_t readWrite, int32_t unused, int32_t antiAliasing);
    RenderTexture* FindTemporaryBuiltinRT(int32_t type) const;

    void EndStack();
    void ReleaseTemporaries();

    RenderTexture* temporaries[kBuiltinRTSlotCount];
    // The stack's own intermediates, one per eye (one only without stereo).
    RenderTexture* intermediates[2];
    int32_t intermediateCount;
    int32_t targetType;
    Camera* currentCamera;
    Camera* firstCamera;
    Camera* lastCamera;
    Camera* lastLeftEyeCamera;
    Camera* lastRightEyeCamera;
    CameraStackKey key;
    int32_t eyeIndex;
    uint32_t flags;
    bool firstStack;

private:
    void ChooseTargetType();
    void ChooseEyeCameras(const CameraStackInfo& stack);
    RenderTexture* GetStereoTarget(int32_t intermediate);
    // The VR device's eye texture for the eye being rendered; null without one.
    RenderTexture* EyeTexture() const;
    void ReleaseIntermediates();
};

// A one-camera stack for a camera rendering on its own; the render manager's current camera and
// stack state are put back when it ends.
class CameraStackScope
{
public:
    explicit CameraStackScope(Camera& camera);
    ~CameraStackScope();
    CameraStackScope(const CameraStackScope&) = delete;
    CameraStackScope& operator=(const CameraStackScope&) = delete;
    CameraStackRenderingState& GetState() { return m_State; }

private:
    CameraStackRenderingState m_State;
    Camera* m_SavedCamera;
    CameraStackRenderingState* m_SavedState;
};

// The render manager's published state, or null between stacks.
CameraStackRenderingState* GetCurrentCameraStackState();

// Where the current stack camera's picture goes in a double-wide eye texture, which holds both eyes
// side by side, when the stack draws each eye whole into an intermediate of one eye: the camera's
// rectangle halved and moved into the eye's half, in pixels. False for any other target, whose
// rectangle is the camera's own.
bool GetEyeHalfOfDoubleWideTarget(const RenderTexture* target, Rectf& out);

// A run of consecutive cameras of one list that share intermediate targets: the render
// manager's split of a render list into stacks, as index ranges of the list.
struct CameraStack
{
    uint32_t first;
    uint32_t count;
};
void SplitCameraListIntoStacks(const InstanceID* cameras, uint32_t count, dynamic_array<CameraStack>& out);
// A fresh state for the stack, begun (firstStack for the pass's first stack only); ending it
// releases its temporary and stereo textures and frees the state.
CameraStackRenderingState* BeginCameraStackRendering(const InstanceID* cameras, uint32_t count, bool firstStack);
void EndCameraStackRendering(CameraStackRenderingState* state);
