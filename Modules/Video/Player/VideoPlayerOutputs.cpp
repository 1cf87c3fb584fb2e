// Where a video player's frames go: the output texture the playback presents into, its
// composition into a target render texture (late in the frame) or a camera's far or near plane
// (from the camera's render), the renderer texture override, and the settings a prepared playback
// takes from the player. Main thread only; the graphics device is the calling thread's.
#include "Modules/Video/Player/VideoPlayer.h"

#include "Modules/Video/Player/VideoAspectFit.h"
#include "Modules/Video/Playback/VideoDecodePasses.h"
#include "Modules/Video/Playback/VideoPlayback.h"
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ImmediateMode.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Depths of the two camera planes in the full-screen projection (near -1, far 100).
const float kFarPlaneDepth = -100.0f;
// Depths are negated distances: far 100 gives -100 and near -1 gives 1. This value stays just
// short of 1, inside the near plane.
const float kNearPlaneDepth = 0.999999f;

template<class T>
T* ResolveInstance(InstanceID id)
{
    // The player records ids instead of pointers, so an object that has since been destroyed, or
    // an id that now names another type, resolves to null and is skipped.
    if (id == 0)
        return nullptr;
    Object* object = InstanceIDToObjectThreadSafe(id, false);
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

// A texture property whose companions (scale-offset, texel size, HDR) the override leaves alone.
TexturePropertyNames OverrideNames(int32_t property)
{
    return TexturePropertyNames{FastPropertyName(property), FastPropertyName(-1), FastPropertyName(-1), FastPropertyName(-1)};
}
} // namespace

bool VideoPlayer::IsEnabledOnActiveObject() const
{
    GameObject* go = GetGameObjectPtr();
    return GetEnabled() && go != nullptr && go->IsActive();
}

RenderTexture* VideoPlayer::GetOutputTexture() const
{
    return m_OutputTexture;
}

Texture* VideoPlayer::GetTexture() const
{
    if (m_Playback == nullptr || !m_IsPrepared)
        return nullptr;
    return GetOutputTexture();
}

void VideoPlayer::EnsureOutputTexture()
{
    // An existing output is no obstacle, since CreateOutputTexture gives the previous one back
    // before taking another.
    if (IsEnabledOnActiveObject() && HasSourceToPlay() && m_Playback != nullptr)
        CreateOutputTexture();
}

void VideoPlayer::CreateOutputTexture()
{
    const uint32_t width = m_Playback != nullptr ? m_Playback->GetWidth() : 0;
    const uint32_t height = m_Playback != nullptr ? m_Playback->GetHeight() : 0;
    // Without a known video size the current output stays as it is.
    if (width == 0 || height == 0)
        return;
    RenderTexture* direct = nullptr;
    if (m_RenderMode == kRenderToTargetTexture)
    {
        RenderTexture* target = GetTargetTexture();
        // Frames go straight into the target only when its size matches exactly. A 1920x1080 video
        // uses a 1920x1080 target directly, while a 1280x720 target gets an intermediate texture
        // that BlitToTargetTexture later draws into it.
        if (target != nullptr && uint32_t(target->GetWidth()) == width && uint32_t(target->GetHeight()) == height)
            direct = target;
    }
    RenderTexture* previous = GetOutputTexture();
    // m_OutputIsTargetTexture still describes the previous output here, so this has to come before
    // the assignment below. Otherwise the user's own target could be released into the pool, or a
    // pool texture kept from it.
    if (!m_OutputIsTargetTexture && previous != nullptr)
    {
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            pool->ReleaseTempBuffer(previous);
    }
    m_OutputIsTargetTexture = direct != nullptr;
    RenderTexture* output = direct;
    if (output == nullptr)
    {
        // A plain colour texture without depth buffer of the video's size.
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            output = pool->GetTempBuffer(int(width), int(height), 0, 0, 0, 2, 1, 0);
    }
    // Null when there is no pool; UpdatePlayback then presents nothing.
    m_OutputTexture = output;
}

void VideoPlayer::ReleaseOutputTexture()
{
    RenderTexture* output = GetOutputTexture();
    // Only a texture taken from the pool goes back to it; a target texture is merely forgotten. A
    // second call finds no output and changes nothing.
    if (!m_OutputIsTargetTexture && output != nullptr)
    {
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            pool->ReleaseTempBuffer(output);
    }
    m_OutputTexture = PPtr<RenderTexture>();
    m_OutputIsTargetTexture = false;
}

void VideoPlayer::UpdateCameraHook(int32_t mode)
{
    // A camera that is gone keeps nothing to remove; the record stays until another hook.
    if (m_HookedCamera != 0)
    {
        if (Camera* hooked = ResolveInstance<Camera>(m_HookedCamera))
        {
            // The callback was registered with this function, player and kind, so the recorded
            // kind is passed rather than one computed from the present settings.
            RemoveRenderCallback(*hooked, &VideoPlayer::OnCameraRender, this, m_HookKind);
            m_HookedCamera = 0;
            m_HookKind = kNoHook;
        }
    }
    Camera* camera = GetTargetCamera();
    // Modes outside the two camera planes end here, which is how Stop withdraws the hook by
    // passing kNoRenderOutput.
    if (camera == nullptr || mode > kRenderToNearPlane || mode < kRenderToFarPlane)
        return;
    // The far plane keeps this kind: the picture is drawn before the transparent pass.
    int32_t kind = kHookBeforeTransparent;
    if (mode == kRenderToNearPlane)
    {
        const int32_t alphaLayout = m_Playback != nullptr ? m_Playback->GetAlphaLayout() : 0;
        const bool pictureHasAlpha = alphaLayout == 1 || alphaLayout == 3;
        // A near-plane picture that shows the scene through it has to be drawn after the scene.
        // With alpha 0.5, or alpha layout 1 or 3, it goes after the transparent pass; with alpha 1
        // and layout 0 it goes before the opaque pass.
        kind = (1.0f > m_TargetCameraAlpha || pictureHasAlpha) ? kHookAfterTransparent : kHookBeforeOpaque;
    }
    // The camera now holds a raw pointer to this player, so the hook must be withdrawn before the
    // player goes away.
    AddRenderCallback(*camera, &VideoPlayer::OnCameraRender, this, kind);
    m_HookKind = kind;
    m_HookedCamera = camera->GetInstanceID();
}

void VideoPlayer::OnCameraRender(Camera& camera, void* userData)
{
    VideoPlayer& player = *static_cast<VideoPlayer*>(userData);
    // The hook may stay installed while the player is disabled or its game object inactive;
    // drawing is skipped here instead.
    if (!player.IsEnabledOnActiveObject())
        return;
    const Rectf rect = camera.GetRenderRectangle();
    player.ComposeFrame(rect.width, rect.height);
}

void VideoPlayer::BlitToTargetTexture()
{
    // When the output is the target itself, the playback has already written the frame there, and
    // composing would draw the texture onto itself.
    if (m_RenderMode != kRenderToTargetTexture || m_OutputIsTargetTexture)
        return;
    if (RenderTexture* target = GetTargetTexture())
        ComposeFrame(float(target->GetWidth()), float(target->GetHeight()));
}

void VideoPlayer::ComposeFrame(float width, float height)
{
    // Until m_FramePresented is set, the playback has put no frame of this preparation into the
    // output, so there is nothing to show.
    if (m_Playback == nullptr || !m_Playback->IsPlayingOrPaused() || !m_FramePresented || !IsGfxDevice())
        return;
    // Remembered so that the caller's render target can be restored after drawing.
    RenderTexture* previous = RenderTexture::GetActive(0);
    RenderTexture* target = m_RenderMode == kRenderToTargetTexture ? GetTargetTexture() : nullptr;
    if (target != nullptr)
    {
        RenderTexture::SetActive(target, 0, -1);
        // The target's own size replaces the one passed in, so the fit matches the surface drawn
        // to.
        width = float(target->GetWidth());
        height = float(target->GetHeight());
    }
    float videoWidth = float(m_Playback->GetWidth());
    // For the camera planes, non-square pixels are turned into a display width: 720x576 with a
    // pixel aspect of 16/15 becomes 768x576, which is 4:3. A denominator of 0 leaves the width
    // unchanged.
    if ((m_RenderMode == kRenderToFarPlane || m_RenderMode == kRenderToNearPlane) && m_Playback->GetPixelAspectRatioDenominator() != 0)
        videoWidth = videoWidth * float(m_Playback->GetPixelAspectRatioNumerator()) / float(m_Playback->GetPixelAspectRatioDenominator());
    const float videoHeight = float(m_Playback->GetHeight());

    GfxDevice& device = GetGfxDevice();
    {
        // Puts the device's matrices back at the end of this block, so the projection loaded next
        // does not leak into the caller's rendering.
        DeviceMatricesState saved(device);
        device.LoadFullScreenOrtho(-1.0f, 100.0f);
        RenderTexture* output = GetOutputTexture();
        VideoCompositeRect rect;
        if (m_IsPrepared && output != nullptr)
        {
            // Areas that the fitted picture leaves uncovered become transparent black instead of
            // keeping the last frame. The camera modes skip the clear, as it would wipe what the
            // camera has already drawn.
            if (target != nullptr)
            {
                const float transparentBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                ClearRenderTarget(7, transparentBlack, 0, 1.0f);
            }
            float depth = 0.0f;
            // The camera alpha applies to the plane modes; a target texture gets the picture at
            // full alpha.
            float alpha = m_TargetCameraAlpha;
            if (m_RenderMode == kRenderToFarPlane)
                depth = kFarPlaneDepth;
            else if (m_RenderMode == kRenderToNearPlane)
                depth = kNearPlaneDepth;
            else if (m_RenderMode == kRenderToTargetTexture)
                alpha = 1.0f;
            // A picture or target without size (not yet prepared) draws nothing rather than
            // dividing by 0.
            if (ComputeVideoCompositeRect(m_AspectRatio, videoWidth, videoHeight, width, height, &rect))
                (void)DrawVideoComposite(output, rect.x0, rect.y0, rect.x1, rect.y1, depth, 0.0f, 0.0f, 1.0f, 1.0f, alpha);
        }
        RenderTexture::SetActive(previous, 0, -1);
    }
}

void VideoPlayer::UpdateMaterialOverride(int32_t mode)
{
    // The old override is withdrawn through the recorded renderer and property, not the current
    // settings, so it is found even after either setting has changed.
    if (m_OverriddenProperty != -1 && m_OverriddenRenderer != 0)
    {
        if (Renderer* renderer = ResolveInstance<Renderer>(m_OverriddenRenderer))
        {
            ShaderPropertySheet& sheet = renderer->GetWritableCustomProperties();
            // Texture id 0 takes the video texture out of the property.
            sheet.SetTextureIdWithSize(OverrideNames(m_OverriddenProperty), 0, 0, 0, 0.0f, 0.0f);
            sheet.ComputeHash();
        }
    }
    // Cleared even if the renderer is gone, so a stale id is not looked up again.
    m_OverriddenRenderer = 0;
    m_OverriddenProperty = -1;
    RenderTexture* output = GetOutputTexture();
    // Without an output, or in another mode, the call ends as a plain withdrawal.
    if (output == nullptr || mode != kRenderToRendererMaterial)
        return;
    Renderer* renderer = GetTargetMaterialRenderer();
    if (renderer == nullptr)
    {
        // With no renderer set, the one on the player's own game object is used. It is not stored
        // as the target, so the search is repeated on each call.
        GameObject* go = GetGameObjectPtr();
        renderer = go != nullptr ? go->QueryComponent<Renderer>() : nullptr;
    }
    if (renderer == nullptr)
        return;
    ShaderPropertySheet& sheet = renderer->GetWritableCustomProperties();
    const Vector2f texel = output->GetTexelSize();
    sheet.SetTextureIdWithSize(OverrideNames(m_TargetMaterialProperty.index), output->GetTextureID(), output->GetWidth(), output->GetHeight(), texel.x,
                               texel.y);
    // The hash is recomputed after the last change to the sheet, so that it covers the new
    // texture.
    sheet.ComputeHash();
    // Recorded only after the override is in place, for the next call to undo.
    m_OverriddenRenderer = renderer->GetInstanceID();
    m_OverriddenProperty = m_TargetMaterialProperty.index;
}

void VideoPlayer::ApplyPlaybackSettings()
{
    // The hook and the override are renewed even without a playback; the settings after the check
    // need one. Prepare hooked the camera earlier, and repeating it here picks the hook kind again
    // from the alpha layout of the prepared playback.
    UpdateCameraHook(m_RenderMode);
    UpdateMaterialOverride(m_RenderMode);
    if (m_Playback == nullptr)
        return;
    m_Playback->SetPlaybackSpeed(m_PlaybackSpeed);
    m_Playback->SetLooping(m_Looping);
    // The volume list decides how many tracks are visited, and the mute list may be shorter. With
    // 3 volumes and 2 mutes, track 2 gets its volume and its mute state is left alone.
    const uint16_t count = uint16_t(m_DirectAudioVolumes.size());
    for (uint16_t track = 0; track < count; ++track)
    {
        m_Playback->SetDirectAudioVolume(track, m_DirectAudioVolumes[track]);
        if (track < m_DirectAudioMutes.size())
            m_Playback->SetDirectAudioMute(track, m_DirectAudioMutes[track]);
    }
}
