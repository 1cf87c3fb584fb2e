// Camera stacks: building them from a render list, the stack's target decision, its intermediate
// and built-in temporary textures, and the one-camera scope of cameras rendering on their own.
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include <cmath>
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/CameraRender/CameraTargetBuffers.h"
#include "Runtime/Camera/CommandBuffers/RenderEventsContext.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Camera/Component/CameraVRDevice.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const int32_t kTexDimension2D = 2;
const int32_t kTexDimension2DArray = 5;
const uint32_t kIntermediateFlags = 0x86;
const uint32_t kEyeIntermediateFlags = 0x82;
const uint32_t kStereoArrayRequestFlag = 0x20;

bool TierAllowsHDR()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    // Without graphics settings HDR counts as not allowed.
    return settings != nullptr && settings->GetActiveTierSettings().useHDR;
}

bool DeviceMakesMultisampledTextures()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.hasMultisampledRenderTargets || caps.hasMultisampledRenderToTexture;
}

bool IsDeferred(Camera& camera)
{
    const int32_t path = camera.CalculateRenderingPath();
    return path == kRenderingPathLegacyDeferred || path == kRenderingPathDeferred;
}

bool HasCommandBuffers(Camera& camera)
{
    const RenderEventsContext* events = static_cast<const RenderEventsContext*>(camera.GetRenderEvents());
    return events != nullptr && events->GetCommandBufferCount() > 0;
}

// The tolerance absorbs rounding in a rect meant to be (0, 0, 1, 1). Stack keys, by contrast,
// compare their rects exactly.
bool IsFullRect(const Rectf& rect)
{
    const float kTolerance = 1e-6f;
    return std::fabs(rect.x) <= kTolerance && std::fabs(rect.y) <= kTolerance && std::fabs(rect.width - 1.0f) <= kTolerance &&
           std::fabs(rect.height - 1.0f) <= kTolerance;
}

// Formats that already hold what an HDR stack renders, or depth only.
bool KeepsHDROrDepth(int32_t format)
{
    const bool floating = format == 2 || (format >= 11 && format <= 15) || format == 22;
    return floating || format == kRTFormatDefaultHDR || format == kRTFormatDepth || format == kRTFormatShadowMap;
}

// Works on the joined flags of a stack, so one deferred camera takes multisampling from all
// cameras in it. Both bits are only ever removed here: the device and the tier can veto what
// cameras ask for, not add to it.
uint32_t AdjustStackFlags(uint32_t flags)
{
    if ((flags & kStackDeferred) || !DeviceMakesMultisampledTextures() || GetQualityAntiAliasingSamples() <= 1)
        flags &= ~uint32_t(kStackMSAA);
    if (!TierAllowsHDR())
        flags &= ~uint32_t(kStackHDR);
    return flags;
}

int32_t IntermediateAntiAliasing(uint32_t flags)
{
    // 1 means no multisampling, the answer whenever the flag was removed or the device cannot make
    // such textures.
    return (flags & kStackMSAA) && DeviceMakesMultisampledTextures() ? GetQualityAntiAliasingSamples() : 1;
}

// Treats an inactive device like a missing one, so callers need a single null test.
CameraVRDevice* GetActiveVRDevice()
{
    CameraVRDevice* vr = GetCameraVRInterface();
    return vr != nullptr && vr->IsActive() ? vr : nullptr;
}
}

bool CameraStackKey::operator==(const CameraStackKey& other) const
{
    if (targetDisplay != other.targetDisplay || stereo != other.stereo || targetTexture != other.targetTexture || depthSurface != other.depthSurface)
        return false;
    // Exact float equality: cameras whose rects differ at all draw different regions.
    if (rect.x != other.rect.x || rect.y != other.rect.y || rect.width != other.rect.width || rect.height != other.rect.height)
        return false;
    // The count of explicit buffers is left out of the comparison, since it is derived from these
    // surfaces.
    for (int i = 0; i < 8; ++i)
        if (colorSurfaces[i] != other.colorSurfaces[i])
            return false;
    return true;
}

int32_t GetQualityAntiAliasingSamples()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int32_t samples = quality != nullptr ? quality->GetCurrent().antiAliasing : 1;
    // Kept within 1 to 8: a setting of 0 becomes 1, and 16 becomes 8. Missing settings also give
    // 1.
    return samples < 1 ? 1 : samples > 8 ? 8 : samples;
}

void ComputeCameraStackKey(Camera& camera, CameraStackKey& out)
{
    out = CameraStackKey();
    out.rect = camera.GetNormalizedViewportRect();
    out.targetTexture = camera.GetTargetTexture();
    // Without a graphics device there is no back buffer to compare with, and each non-null surface
    // below counts as explicit.
    const RenderSurfaceHandle backBuffer = IsGfxDevice() ? GetGfxDevice().GetBackBufferColorSurface() : nullptr;
    for (int i = 0; i < 8; ++i)
    {
        out.colorSurfaces[i] = camera.GetTargetColorBuffer(i);
        // The back buffer's own surface does not count, so a camera that merely names it can still
        // get the back-buffer target type.
        if (out.colorSurfaces[i] != nullptr && out.colorSurfaces[i] != backBuffer)
            ++out.explicitColorBufferCount;
    }
    out.depthSurface = camera.GetTargetDepthBuffer();
    out.targetDisplay = camera.GetTargetDisplay();
    out.stereo = camera.GetStereoEnabled();
    out.reserved = 0;
}

// Collects what the camera asks for, without regard to the device or the tier; BuildCameraStacks
// and InitForCamera take away what cannot be had.
uint32_t ComputeCameraStackFlags(Camera& camera)
{
    uint32_t flags = 0;
    // A camera forced into a render texture is treated as if it had effects, since both need the
    // intermediate.
    if (HasImageEffects(camera) || camera.GetForceIntoRT())
        flags |= kStackImageEffects;
    if (camera.GetAllowHDR())
        flags |= kStackHDR;
    if (IsDeferred(camera))
        flags |= kStackDeferred;
    if (camera.GetAllowMSAA())
        flags |= kStackMSAA;
    if (HasCommandBuffers(camera))
        flags |= kStackCommandBuffers;
    return flags;
}

// Only neighbours in the list are joined, which keeps the render order: cameras with the keys A,
// B, A make three stacks, not two.
void BuildCameraStacks(const InstanceID* cameras, uint32_t count, dynamic_array<CameraStackInfo>& out)
{
    out.clear_dealloc();
    CameraStackKey previous;
    for (uint32_t i = 0; i < count; ++i)
    {
        Camera* camera = DerefCameraPPtr(cameras[i]);
        if (camera == nullptr || !camera->GetEnabled())
            continue;
        CameraStackKey key;
        ComputeCameraStackKey(*camera, key);
        // The empty test is needed for the first camera, whose key could equal the default one in
        // previous.
        if (out.empty() || key != previous)
            out.push_back(CameraStackInfo());
        CameraStackInfo& stack = out.back();
        stack.cameras.push_back(cameras[i]);
        stack.flags |= ComputeCameraStackFlags(*camera);
        stack.key = key;
        previous = key;
    }
    // Waits until each stack has the flags of all its cameras: a deferred camera late in the list
    // still has to remove the multisampling an earlier one asked for.
    for (CameraStackInfo& stack : out)
        stack.flags = AdjustStackFlags(stack.flags);
}

// ---- CameraStackRenderingState -------------------------------------------------------------------

void CameraStackRenderingState::Init()
{
    // The pointers are dropped without a release, so Init is for a new state, or for one whose
    // textures have gone back to the pool.
    for (RenderTexture*& slot : temporaries)
        slot = nullptr;
    intermediates[0] = intermediates[1] = nullptr;
    intermediateCount = 0;
    targetType = kStackTargetIntermediate;
    currentCamera = firstCamera = lastCamera = lastLeftEyeCamera = lastRightEyeCamera = nullptr;
    key = CameraStackKey();
    eyeIndex = 0;
    flags = 0;
    firstStack = false;
}

void CameraStackRenderingState::InitFromStack(const CameraStackInfo& stack, bool isFirstStack)
{
    // Flags, key and firstStack have to be set before ChooseTargetType, which decides from them.
    // The current camera is not set here, and until it is, the target queries treat no camera as
    // the last one.
    flags = stack.flags;
    key = stack.key;
    firstStack = isFirstStack;
    ChooseEyeCameras(stack);
    ChooseTargetType();
    firstCamera = stack.cameras.empty() ? nullptr : DerefCameraPPtr(stack.cameras.front());
    lastCamera = stack.cameras.empty() ? nullptr : DerefCameraPPtr(stack.cameras.back());
}

// Sets up a stack of one. As the camera is first, last and current at once, it both starts from
// the old picture when its clear mode keeps it and delivers the result to its own target.
void CameraStackRenderingState::InitForCamera(Camera& camera)
{
    firstStack = true;
    flags = ComputeCameraStackFlags(camera);
    // The same removals as in AdjustStackFlags, here for the flags of one camera.
    if (!TierAllowsHDR())
        flags &= ~uint32_t(kStackHDR);
    if ((flags & kStackDeferred) || !DeviceMakesMultisampledTextures() || GetQualityAntiAliasingSamples() <= 1)
        flags &= ~uint32_t(kStackMSAA);
    ComputeCameraStackKey(camera, key);
    currentCamera = firstCamera = lastCamera = &camera;
    ChooseTargetType();
    // This can already take an intermediate from the pool, which stays with the state until it is
    // released.
    camera.SetCurrentTargetTexture(GetStackTargetTexture());
}

// Finds the cameras that finish each eye when the eyes are drawn by separate cameras. With a
// left-eye camera followed by a right-eye one, the last has target eye 2 and becomes the right
// one, and the camera before it the left one. If the last camera draws neither eye alone, both
// stay null.
void CameraStackRenderingState::ChooseEyeCameras(const CameraStackInfo& stack)
{
    lastLeftEyeCamera = lastRightEyeCamera = nullptr;
    if (stack.cameras.empty())
        return;
    Camera* last = DerefCameraPPtr(stack.cameras.back());
    if (last == nullptr)
        return;
    if (last->GetTargetEye() == 2)
        lastRightEyeCamera = last;
    else if (last->GetTargetEye() == 1)
        lastLeftEyeCamera = last;
    if (stack.cameras.size() < 2)
        return;
    Camera* previous = DerefCameraPPtr(stack.cameras[stack.cameras.size() - 2]);
    // A camera outside stereo cannot finish the other eye.
    if (previous == nullptr || !previous->GetStereoEnabled())
        return;
    if (lastLeftEyeCamera != nullptr)
        lastRightEyeCamera = previous;
    else if (lastRightEyeCamera != nullptr)
        lastLeftEyeCamera = previous;
}

// The tests go from the strongest claim to the weakest: stereo, then a target texture, then
// explicit colour buffers, then features that need an intermediate. Only a stack with none of
// these draws straight to the back buffer. Command buffers matter only in the stereo case.
void CameraStackRenderingState::ChooseTargetType()
{
    const bool effects = (flags & kStackImageEffects) != 0;
    const bool hdr = (flags & kStackHDR) != 0;
    const bool deferred = (flags & kStackDeferred) != 0;
    const bool msaa = (flags & kStackMSAA) != 0;
    if (key.stereo)
    {
        CameraVRDevice* vr = GetCameraVRInterface();
        // Drawing straight into the eye texture is left to the first stack, with a full rect and
        // no feature that needs a separate texture.
        if (!IsFullRect(key.rect) || effects || hdr || deferred || (flags & kStackCommandBuffers) || !firstStack)
            targetType = kStackTargetStereoIntermediate;
        else if (!msaa || vr == nullptr)
            targetType = kStackTargetStereoEyeTexture;
        else
        {
            // Multisampled eye textures are resolved from intermediates when the device cannot
            // draw into multisampled textures of the eye texture's kind.
            const int32_t dimension = vr->GetEyeTextureDimension();
            const GraphicsCaps& caps = GetGraphicsCaps();
            // For any other dimension the eye texture is taken to be drawable directly.
            const bool direct = dimension == kTexDimension2D ? caps.hasMultisampledRenderToTexture
                                : dimension == kTexDimension2DArray ? caps.hasMultiviewMultisampledRenderToTexture
                                                                    : true;
            targetType = direct ? kStackTargetStereoEyeTexture : kStackTargetStereoResolve;
        }
        return;
    }
    if (key.targetTexture != nullptr)
    {
        const int32_t format = key.targetTexture->GetColorFormat();
        // An HDR stack needs a format that can hold its values; otherwise it goes through an
        // intermediate. Deferred rendering also needs one when the texture has two or more
        // samples.
        if (!hdr || KeepsHDROrDepth(format))
            targetType = !deferred || key.targetTexture->GetAntiAliasing() < 2 ? kStackTargetTexture : kStackTargetIntermediate;
        else
            targetType = kStackTargetIntermediate;
        return;
    }
    // Explicit buffers win over effects, HDR and multisampling, but not over deferred paths.
    if (!deferred && key.explicitColorBufferCount > 0)
        targetType = kStackTargetTexture;
    else if (effects || hdr || deferred || msaa)
        targetType = kStackTargetIntermediate;
    else
        targetType = kStackTargetBackBuffer;
}

// Intermediates are made on the first request and kept for the whole stack, so its cameras draw
// into the same texture. Null means the back buffer, a missing eye texture or a failed allocation,
// depending on the target type.
RenderTexture* CameraStackRenderingState::GetStackTargetTexture()
{
    switch (targetType)
    {
    case kStackTargetBackBuffer: return nullptr;
    case kStackTargetStereoEyeTexture: return EyeTexture();
    case kStackTargetTexture: return key.targetTexture;
    default: break;
    }
    // The resolve at the end of the stack needs each eye's own samples when the eyes have
    // textures of their own: the right eye draws into a second intermediate.
    CameraVRDevice* eyes = targetType == kStackTargetStereoResolve ? GetActiveVRDevice() : nullptr;
    // Two are wanted only while the right eye renders with a texture of its own; one serves
    // otherwise.
    const int32_t wanted = eyes != nullptr && eyeIndex == 1 && eyes->GetEyeTexture(1) != eyes->GetEyeTexture(0) ? 2 : 1;
    // Fills from the front: if the right eye asks first, the left one's intermediate is made as
    // well, so index and eye stay matched.
    while (intermediateCount < wanted)
    {
        TempRenderTexturePool* pool = GetTempRenderTexturePool();
        if (pool == nullptr)
            return nullptr;
        RenderTextureDesc desc;
        // Both sizes stay at -1, leaving them to the pool, unless a stereo type fills them in
        // below.
        desc.width = -1;
        desc.height = -1;
        desc.antiAliasing = IntermediateAntiAliasing(flags);
        desc.volumeDepth = 1;
        desc.format = ChooseCameraTargetFormat((flags & kStackHDR) != 0, (flags & kStackDeferred) != 0, true);
        desc.depth = kDepthFormat24Stencil;
        desc.dimension = kTexDimension2D;
        desc.shadowSamplingMode = 2;
        desc.vrUsage = 0;
        desc.flags = kIntermediateFlags;
        desc.memorylessMode = 0;
        if (targetType != kStackTargetIntermediate)
        {
            CameraVRDevice* vr = GetActiveVRDevice();
            desc.flags = kEyeIntermediateFlags | kRTFlagSRGB;
            // Adding 0.5 before the floor rounds to the nearest pixel: an eye 1001 wide with a
            // rect width of 0.5 gives 500.5, and so 501.
            desc.width = vr != nullptr ? int32_t(std::floor(float(vr->GetEyeTextureWidth()) * key.rect.width + 0.5f)) : 256;
            desc.height = vr != nullptr ? int32_t(std::floor(float(vr->GetEyeTextureHeight()) * key.rect.height + 0.5f)) : 256;
        }
        RenderTexture* made = pool->GetTempBufferFromDesc(desc);
        if (made == nullptr)
            return nullptr;
        // Counted only after success, so a failed request is tried again on the next call.
        intermediates[intermediateCount++] = made;
    }
    // With one shared intermediate the right eye falls back to the first.
    return intermediates[eyeIndex < intermediateCount ? eyeIndex : 0];
}

// As in GetCurrentTarget, 0 asks where the picture finally goes and any other value asks where the
// camera draws. The two differ only for the stereo intermediate, and only for cameras that finish
// the stack or an eye.
RenderTexture* CameraStackRenderingState::GetStereoTarget(int32_t intermediate)
{
    switch (targetType)
    {
    case kStackTargetStereoEyeTexture: return EyeTexture();
    case kStackTargetStereoResolve: return GetStackTargetTexture();
    case kStackTargetStereoIntermediate:
        if (intermediate == 0 && currentCamera != nullptr &&
            (currentCamera == lastCamera || currentCamera == lastLeftEyeCamera || currentCamera == lastRightEyeCamera))
            return EyeTexture();
        return GetStackTargetTexture();
    default:
        ErrorStringFormat("Unknown camera stack stereo target type: %d.", targetType);
        return nullptr;
    }
}

// Take cameras A and B in an intermediate stack. A gets the intermediate for both 1 and 0, as B
// still draws on it. B, the last, gets the intermediate for 1 and its own target for 0, and that
// difference triggers the final copy. The call may create the intermediate.
RenderTexture* CameraStackRenderingState::GetCurrentTarget(int32_t intermediate)
{
    switch (targetType)
    {
    case kStackTargetTexture:
        if (key.targetTexture != nullptr)
            return key.targetTexture;
        // Explicit buffers: the texture owning the current camera's first colour buffer.
        if (currentCamera != nullptr && !IsLastCamera())
            return currentCamera->GetTargetBufferTexture(0);
        return nullptr;
    case kStackTargetBackBuffer: return nullptr;
    case kStackTargetIntermediate:
        if (intermediate == 0 && IsLastCamera())
            return currentCamera != nullptr ? currentCamera->GetTargetTexture() : nullptr;
        return GetStackTargetTexture();
    default: return GetStereoTarget(intermediate);
    }
}

// Where the stack's picture ends up, whether or not the current camera is the last; unlike
// GetCurrentTarget it never creates an intermediate.
RenderTexture* CameraStackRenderingState::GetFinalTarget()
{
    switch (targetType)
    {
    case kStackTargetBackBuffer: return nullptr;
    case kStackTargetStereoIntermediate:
    case kStackTargetStereoEyeTexture:
    case kStackTargetStereoResolve: return EyeTexture();
    default: return currentCamera != nullptr ? currentCamera->GetTargetTexture() : nullptr;
    }
}

bool CameraStackRenderingState::IsLastCamera() const
{
    // The null test matters: before a camera is set, both pointers can be null and would compare
    // equal.
    return currentCamera != nullptr && currentCamera == lastCamera;
}

bool CameraStackRenderingState::NeedsTargetCopy() const
{
    // These types draw onto the target itself, so the old picture is already there.
    if (targetType == kStackTargetTexture || targetType == kStackTargetBackBuffer)
        return false;
    // Later cameras find the first one's picture in the intermediate; a second copy would
    // overwrite it.
    if (currentCamera == nullptr || currentCamera != firstCamera)
        return false;
    const uint32_t clear = currentCamera->GetClearFlags();
    return clear == kCameraClearDepth || clear == kCameraClearNothing;
}

RenderTexture* CameraStackRenderingState::GetTemporaryBuiltinRT(int32_t type, int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat,
                                                                uint32_t creationFlags, int32_t readWrite, int32_t, int32_t antiAliasing)
{
    // This type names the texture active right now, which the stack does not own and so never
    // stores in a slot.
    if (type == kBuiltinRTCurrentTarget)
        return RenderTexture::GetActive(0);
    if (type < 0 || type >= kBuiltinRTSlotCount)
        return nullptr;
    // A slot is matched by type alone: a second request for the same type gets the first texture,
    // even if it asks for another size or format.
    if (temporaries[type] != nullptr)
        return temporaries[type];
    int32_t volumeDepth = 1;
    int32_t requestWidth = width;
    int32_t requestHeight = height;
    if (targetType == kStackTargetStereoIntermediate)
    {
        if (CameraVRDevice* vr = GetActiveVRDevice())
        {
            // Only a size left at -1 is derived from the eye texture; an explicit one is kept.
            if (requestWidth == -1)
                requestWidth = int32_t(std::floor(float(vr->GetEyeTextureWidth()) * key.rect.width + 0.5f));
            if (requestHeight == -1)
                requestHeight = int32_t(std::floor(float(vr->GetEyeTextureHeight()) * key.rect.height + 0.5f));
            if (vr->GetEyeTextureDimension() == kTexDimension2DArray)
            {
                // One slice for each eye, to match an eye texture that is itself an array.
                volumeDepth = 2;
                creationFlags |= kStereoArrayRequestFlag;
            }
        }
    }
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* texture = pool != nullptr ? pool->GetTempBufferWithVolume(requestWidth, requestHeight, depthFormat, colorFormat, creationFlags,
                                                                             volumeDepth, readWrite == 1 ? 1 : 0, antiAliasing, 0)
                                             : nullptr;
    if (texture == nullptr)
    {
        // Reports the size as the caller asked for it, before the stereo adjustment. The slot
        // stays empty, so the next request tries again.
        WarningStringFormat("Failed to create temporary builtin render texture (type %i size %ix%i color format %i depth format %i)", type, width,
                            height, colorFormat, depthFormat);
        return nullptr;
    }
    // From here the stack owns the texture and gives it back in ReleaseTemporaries; callers must
    // not release it themselves.
    temporaries[type] = texture;
    return texture;
}

// Lookup only: an unused slot or a type out of range gives null and nothing is created.
RenderTexture* CameraStackRenderingState::FindTemporaryBuiltinRT(int32_t type) const
{
    if (type == kBuiltinRTCurrentTarget)
        return RenderTexture::GetActive(0);
    return type >= 0 && type < kBuiltinRTSlotCount ? temporaries[type] : nullptr;
}

bool CameraStackRenderingState::DrawsEyesThroughOneEyeIntermediate() const
{
    return targetType == kStackTargetStereoIntermediate && IsDoubleWideEyeTexture(EyeTexture());
}

bool GetEyeHalfOfDoubleWideTarget(const RenderTexture* target, Rectf& out)
{
    CameraStackRenderingState* stack = GetCurrentCameraStackState();
    Camera* camera = stack != nullptr ? stack->GetCurrentCamera() : nullptr;
    // Only the texture that receives the stack's picture is split. While the camera still draws
    // into its one-eye intermediate the answer is false and out is left untouched.
    if (camera == nullptr || target == nullptr || target != stack->GetFinalTarget() || !stack->DrawsEyesThroughOneEyeIntermediate())
        return false;
    const Rectf& n = camera->GetNormalizedViewportRect();
    const float width = float(target->GetWidth()), height = float(target->GetHeight());
    const float half = stack->eyeIndex == 1 ? 0.5f : 0.0f;
    // The camera's rect is squeezed to half the width and moved to its eye. On a 2000 by 1000
    // texture, a full rect for eye 1 gives x 1000, y 0, width 1000 and height 1000.
    out = Rectf((n.x * 0.5f + half) * width, n.y * height, n.width * 0.5f * width, n.height * height);
    return true;
}

RenderTexture* CameraStackRenderingState::EyeTexture() const
{
    CameraVRDevice* vr = GetActiveVRDevice();
    return vr != nullptr ? vr->GetEyeTexture(eyeIndex) : nullptr;
}

// Has work only for stereo stacks with an active device. It must run before the intermediates are
// released, since the resolve reads from them.
void CameraStackRenderingState::EndStack()
{
    const bool stereo = targetType == kStackTargetStereoIntermediate || targetType == kStackTargetStereoEyeTexture ||
                        targetType == kStackTargetStereoResolve;
    CameraVRDevice* vr = GetActiveVRDevice();
    if (!stereo || vr == nullptr)
        return;
    if (targetType == kStackTargetStereoResolve)
    {
        // Each eye's multisampled intermediate into its eye texture (one shared intermediate
        // serves both eyes when the device gives one texture for both).
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            RenderTexture* source = intermediates[eye < intermediateCount ? eye : 0];
            RenderTexture* destination = vr->GetEyeTexture(eye);
            // When both eyes share one texture the first pass has already filled it, so the second
            // is skipped.
            if (source == nullptr || destination == nullptr || (eye == 1 && destination == vr->GetEyeTexture(0)))
                continue;
            // If the source cannot be made active, its eye is left unresolved and the other one
            // still gets its turn.
            if (RenderTexture::SetActive(source, 0, -1, 0))
                source->ResolveAntiAliasedSurfaceInto(*destination);
        }
    }
    if (currentCamera != nullptr)
        vr->CheckEyeTextureAntiAliasing(*currentCamera);
    // The device is told only after the resolves, when the eye textures hold the finished picture.
    vr->FinishCameraStack();
}

void CameraStackRenderingState::ReleaseIntermediates()
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    for (int32_t i = 0; i < intermediateCount; ++i)
    {
        // Without a pool the pointers are merely forgotten. Clearing them and the count makes a
        // second call harmless.
        if (pool != nullptr && intermediates[i] != nullptr)
            pool->ReleaseTempBuffer(intermediates[i]);
        intermediates[i] = nullptr;
    }
    intermediateCount = 0;
}

// Gives back everything the stack took from the pool, intermediates included.
void CameraStackRenderingState::ReleaseTemporaries()
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    for (RenderTexture*& slot : temporaries)
    {
        if (slot != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(slot);
        slot = nullptr;
    }
    ReleaseIntermediates();
}

// ---- CameraStackScope ----------------------------------------------------------------------------

CameraStackScope::CameraStackScope(Camera& camera) : m_SavedCamera(nullptr), m_SavedState(nullptr)
{
    m_State.Init();
    if (RenderManager* manager = GetRenderManagerPtr())
    {
        // The previous camera and state are kept for the destructor, so scopes can nest as long as
        // they end in reverse order.
        m_SavedCamera = DerefCameraPPtr(manager->GetCurrentCameraID());
        m_SavedState = manager->GetCurrentCameraStackState();
        manager->SetCurrentCamera(&camera, &m_State);
    }
    // Runs after the manager has switched, so this camera and state are already current when an
    // intermediate is requested.
    m_State.InitForCamera(camera);
}

CameraStackScope::~CameraStackScope()
{
    // The textures go back while this state is still the manager's current one; only then is the
    // earlier one put in its place.
    m_State.ReleaseTemporaries();
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(m_SavedCamera, m_SavedState);
}

CameraStackRenderingState* GetCurrentCameraStackState()
{
    RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr ? manager->GetCurrentCameraStackState() : nullptr;
}

// Turns the stacks into index ranges over the original list. If IDs 7 and 8 share a stack and 9
// starts another, the ranges are first 0 with count 2, and first 2 with count 1.
void SplitCameraListIntoStacks(const InstanceID* cameras, uint32_t count, dynamic_array<CameraStack>& out)
{
    // Cameras that do not resolve or are disabled join the stack before them: the manager skips
    // them when it renders, and they never split a stack.
    dynamic_array<CameraStackInfo> stacks(kMemTempAlloc);
    BuildCameraStacks(cameras, count, stacks);
    out.clear_dealloc();
    uint32_t index = 0;
    for (size_t s = 0; s < stacks.size(); ++s)
    {
        const InstanceID last = stacks[s].cameras.back();
        const uint32_t first = s == 0 ? 0 : index;
        // Walks to the stack's last camera, passing over the entries in between, so each range
        // starts where the one before it ended.
        while (index < count && cameras[index] != last)
            ++index;
        ++index;
        out.push_back(CameraStack{first, index - first});
    }
    // Entries after the last usable camera are added to the last range. If no camera was usable,
    // the output stays empty.
    if (!out.empty() && index < count)
        out.back().count += count - index;
}

// Expects a list that forms one stack: only the first stack built from it is used. A list without
// usable cameras still gives a state, with null cameras. The caller owns the result and hands it
// to EndCameraStackRendering.
CameraStackRenderingState* BeginCameraStackRendering(const InstanceID* cameras, uint32_t count, bool firstStack)
{
    dynamic_array<CameraStackInfo> stacks(kMemTempAlloc);
    BuildCameraStacks(cameras, count, stacks);
    CameraStackRenderingState* state = TOVAN_NEW(CameraStackRenderingState, kMemRenderer);
    state->Init();
    if (!stacks.empty())
        state->InitFromStack(stacks.front(), firstStack);
    return state;
}

void EndCameraStackRendering(CameraStackRenderingState* state)
{
    if (state == nullptr)
        return;
    // The order is fixed: EndStack reads the intermediates, ReleaseTemporaries gives them back,
    // and only then may the state be deleted.
    state->EndStack();
    state->ReleaseTemporaries();
    TOVAN_DELETE(state, kMemRenderer);
}
