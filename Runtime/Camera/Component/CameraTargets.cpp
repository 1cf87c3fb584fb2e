// The camera's textures and targets: built-in texture kinds, the depth-texture mode, the per-frame
// depth textures, explicit target buffers, binding one texture as the target, and the warnings
// about buffers the camera's settings ask for but cannot get.
#include <algorithm>
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/CameraVRDevice.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"

// Hands out the camera's or the stack's own pointer, and null when that texture is not set or no
// stack is rendering.
RenderTexture* Camera::GetBuiltinRenderTexture(int kind) const
{
    switch (kind)
    {
    case kCameraTargetTexture: return m_CurrentTargetTexture;
    case kCameraDepthTexture: return m_DepthTexture;
    case kCameraDepthNormalsTexture: return m_DepthNormalsTexture;
    default:
    {
        // The other built-in kinds are the temporaries of the stack being rendered.
        const CameraStackRenderingState* stack = GetCurrentCameraStackState();
        return stack != nullptr ? stack->FindTemporaryBuiltinRT(kind) : nullptr;
    }
    }
}

// The old pointers are overwritten without going back to the pool, so ReleaseDepthTextures has to
// run first if the camera still holds pooled textures.
void Camera::SetDepthTextures(RenderTexture* depth, RenderTexture* depthNormals)
{
    m_DepthTexture = depth;
    m_DepthNormalsTexture = depthNormals;
}

void Camera::ReleaseDepthTextures()
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    // Looping over the members' addresses lets the body clear the members themselves, which makes
    // a second call do nothing. Without a pool the pointers are only forgotten.
    for (RenderTexture** texture : {&m_DepthTexture, &m_DepthNormalsTexture})
    {
        if (*texture != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(*texture);
        *texture = nullptr;
    }
}

bool Camera::IsCurrentTargetHDR() const
{
    return m_CurrentTargetTexture != nullptr && IsHDRRenderTextureFormat(m_CurrentTargetTexture->GetColorFormat());
}

void Camera::SetDepthTextureMode(uint32_t mode)
{
    // A mode with only the motion vector bit is stored with the depth bit added, so code reading
    // m_DepthTextureMode may rely on depth whenever motion vectors are on.
    if ((mode & kDepthTextureModeMotionVectors) != 0 && (mode & kDepthTextureModeDepth) == 0)
    {
        WarningStringObject("Motion vectors require depth texture. Adding this flag to depthTexureMode", GetInstanceID());
        mode |= kDepthTextureModeDepth;
    }
    m_DepthTextureMode = mode;
}

void Camera::GetCameraBufferWarnings(dynamic_array<core::string>& out)
{
    out.clear_dealloc();
    QualitySettings* quality = GetQualitySettingsPtr();
    // Stays true for a camera that allows MSAA even when the quality level has it off, so a
    // deferred camera can receive both MSAA warnings.
    bool checkDeferredMSAA = m_AllowMSAA;
    if (quality != nullptr && quality->GetCurrent().antiAliasing == 0)
    {
        if (m_AllowMSAA)
            out.push_back(core::string("MSAA is requested by the camera but not enabled in quality settings. This camera will render without MSAA buffers. If you want MSAA enable it in the quality settings."));
        else
            checkDeferredMSAA = false;
    }
    if (checkDeferredMSAA)
    {
        const int32_t path = CalculateRenderingPath();
        if (path == kRenderingPathLegacyDeferred || path == kRenderingPathDeferred)
            out.push_back(core::string("Deferred and MultisampleAntiAliasing is not supported. This camera will render without MSAA buffers. Disable Deferred if you want to use MSAA."));
    }
    // Without a graphics device the format is -1, which counts as unsupported. The range tests
    // below must stay ahead of the table lookup that uses this value as its index.
    const int hdrFormat = IsGfxDevice() ? GetGfxDevice().GetDefaultHDRRTFormat() : -1;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (hdrFormat < 0 || hdrFormat >= kRenderTextureFormatCount || !caps.renderTextureFormatSupport[hdrFormat])
        out.push_back(core::string("HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers."));
}

void Camera::SetTargetBuffers(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, RenderTexture* const* owners)
{
    // Clearing first leaves the slots past count null, so nothing survives from an earlier, longer
    // set.
    ClearRenderTargetState();
    // Between one and eight buffers are taken: 0 becomes 1 and 12 becomes 8. The colors array must
    // therefore hold at least one handle, and owners, when given, as many entries as the clamped
    // count.
    count = count < 1 ? 1 : count > 8 ? 8 : count;
    for (int i = 0; i < count; ++i)
    {
        m_TargetColorBuffers[i] = colors[i];
        m_TargetBufferTextures[i] = owners != nullptr ? owners[i] : nullptr;
    }
    m_TargetColorBufferCount = count;
    m_TargetDepthBuffer = depth;
    m_TargetBuffersSetExplicitly = true;
    // Runs last, once the new buffers and the explicit flag are in place.
    UpdateImplicitAspect();
}

// Returns to one null colour buffer and no explicit targets; m_TargetTexture is a separate setting
// and stays as it is.
void Camera::ClearRenderTargetState()
{
    for (int i = 0; i < 8; ++i)
    {
        m_TargetColorBuffers[i] = nullptr;
        m_TargetBufferTextures[i] = nullptr;
    }
    m_TargetColorBufferCount = 1;
    m_TargetDepthBuffer = nullptr;
    m_TargetBuffersSetExplicitly = false;
}

void Camera::DropSurfaceReference(RenderSurfaceHandle surface)
{
    bool uses = m_TargetDepthBuffer == surface;
    for (int i = 0; i < m_TargetColorBufferCount; ++i)
        uses = uses || m_TargetColorBuffers[i] == surface;
    // One matching surface drops the whole set, depth and colours alike, so the camera is never
    // left with a partly valid group of explicit targets.
    if (uses)
        ClearRenderTargetState();
}

// Removes the camera's pointers to a texture before it goes away. The explicit surface handles are
// not touched here; DropSurfaceReference deals with those.
void Camera::ForgetTexture(RenderTexture& texture)
{
    // The stored target is compared by instance ID and cleared through its setter, while the raw
    // pointers below are simply nulled.
    if (m_TargetTexture.GetInstanceID() == texture.GetInstanceID())
        SetTargetTexture(nullptr);
    for (RenderTexture** held : {&m_CurrentTargetTexture, &m_DepthTexture, &m_DepthNormalsTexture})
    {
        if (*held == &texture)
            *held = nullptr;
    }
    // The loop variable is a reference to the array element, so the assignment clears the camera's
    // own slot.
    for (RenderTexture*& owner : m_TargetBufferTextures)
    {
        if (owner == &texture)
            owner = nullptr;
    }
}

bool SetRenderTargetTexture(RenderTexture* texture, int depthSlice, uint32_t flags, int cubeFace)
{
    const int dimension = texture != nullptr ? texture->GetDimension() : 0;
    // Only these dimensions pass the slice on. A slice of 4 stays 4 for dimension 5 but becomes 0
    // for dimension 2, and a null texture counts as dimension 0.
    const bool layered = dimension == 3 || dimension == 5 || dimension == 6;
    return RenderTexture::SetActive(texture, 0, cubeFace, layered ? depthSlice : 0, flags);
}

void GrabCameraPixelsIntoTexture(RenderTexture& texture)
{
    // The surfaces used below need a created texture; if creation fails, the grab is skipped
    // silently.
    if (!texture.IsCreated() && !texture.Create())
        return;
    const Camera* camera = RenderManagerGetCurrentCamera();
    const Rectf area = camera != nullptr ? camera->GetRenderRectangle() : Rectf(0.0f, 0.0f, float(texture.GetWidth()), float(texture.GetHeight()));
    RectInt pixels = RectToPixelRect(area);
    // The origin is clamped before the size because the size limits depend on it; this also keeps
    // the upper bounds from going negative, which std::clamp requires. In a texture 256 wide, x
    // 200 with width 100 is cut to width 56, and x 300 becomes 256 with width 0.
    pixels.x = std::clamp(pixels.x, 0, texture.GetWidth());
    pixels.y = std::clamp(pixels.y, 0, texture.GetHeight());
    pixels.width = std::clamp(pixels.width, 0, texture.GetWidth() - pixels.x);
    pixels.height = std::clamp(pixels.height, 0, texture.GetHeight() - pixels.y);
    GetGfxDevice().GrabIntoRenderTexture(texture.GetColorSurface(), texture.GetDepthSurface(), pixels.x, pixels.y, pixels.width, pixels.height);
}
