// After the cameras: carrying the engine eye textures into the frame's device textures, and the
// device view, which mirrors one or both eye images in the window or a render texture.
#include "Modules/VR/Rendering/VREyeTextureManager.h"

#include "Modules/VR/Rendering/VREyeBlits.h"
#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRSinglePass.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/PluginInterfaceRegistry.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TextureCopy.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// The rendering-extension query that asks whether a plug-in presents eye images itself.
const int32_t kPluginBlitQuery = 32;
const uint32_t kBlitFlagRightEyeView = 1;
// DrawDeviceViewToTarget looks for 1, 3 and 4 when it chooses what to draw; any other mode, 0
// included, draws the right eye alone.
const int32_t kViewLeftEye = 1;
const int32_t kViewRightEye = 2;
const int32_t kViewBothEyes = 3;
const int32_t kViewDistortion = 4;

bool IsDoubleWide(const VREyeTextureSet& set)
{
    return set.layout == kVRLayoutDoubleWide;
}

// Whole-texture copies of mip 0 at the origin, each covering the source's size.
void CopyWhole(RenderTexture* source, int32_t sourceElement, RenderTexture* destination, int32_t destinationElement)
{
    // A missing texture skips only its own copy, so in a two-eye loop the other eye still goes
    // across.
    if (source == nullptr || destination == nullptr)
        return;
    (void)CopyTexture(source, sourceElement, 0, 0, 0, source->GetWidth(), source->GetHeight(), destination, destinationElement, 0, 0, 0);
}

// Handles pairs whose first textures match in size and in kind. Array and separate sets can be
// exchanged, because an eye is either a texture index or an element index: from separate to array,
// eye 1 goes from element 0 of textures[1] to element 1 of textures[0].
void CopySameSize(const VREyeTextureSet& source, const VREyeTextureSet& destination)
{
    const int32_t s = source.layout;
    const int32_t d = destination.layout;
    if (s == kVRLayoutDoubleWide && d == kVRLayoutDoubleWide)
        CopyWhole(source.textures[0], 0, destination.textures[0], 0);
    else if (s == kVRLayoutSeparate && d == kVRLayoutSeparate)
        for (int eye = 0; eye < 2; ++eye)
            CopyWhole(source.textures[eye], 0, destination.textures[eye], 0);
    else if (s == kVRLayoutSeparate && d == kVRLayoutArray)
        for (int eye = 0; eye < 2; ++eye)
            CopyWhole(source.textures[eye], 0, destination.textures[0], eye);
    else if (s == kVRLayoutArray && d == kVRLayoutArray)
        for (int eye = 0; eye < 2; ++eye)
            CopyWhole(source.textures[0], eye, destination.textures[0], eye);
    else if (s == kVRLayoutArray && d == kVRLayoutSeparate)
        for (int eye = 0; eye < 2; ++eye)
            CopyWhole(source.textures[0], eye, destination.textures[eye], 0);
}

// The scaled array carry is flipped unless the eye textures allow the flip and the device does
// not project with the flipped clip depth; without a VR device, flipped.
bool ArrayDrawIsFlipped()
{
    VRDevice* device = GetVRDevice();
    if (device == nullptr)
        return true;
    RenderTextureDesc desc;
    device->GetEyeTextureDescriptor(desc);
    // With OpenGL clip depth the answer is true whatever the flag says; otherwise only a
    // descriptor without the allow flag asks for the flip.
    return (desc.flags & kRTFlagAllowVerticalFlip) == 0 || GetGraphicsCaps().usesOpenGLClipDepth;
}

// Handles pairs that differ in size or in kind; the caller has checked that both first textures
// exist. Splitting a double-wide image into slices is a plain copy at the source's size. The other
// branches draw, and a draw can scale to a target of another size.
void CarryConverted(const VREyeTextureSet& source, const VREyeTextureSet& destination)
{
    const int32_t s = source.layout;
    const int32_t d = destination.layout;
    RenderTexture* from = source.textures[0];
    if (s == kVRLayoutDoubleWide && d == kVRLayoutArray && from != nullptr)
    {
        // Each eye takes one half of the width. For a source 2160 wide, half is 1080: the left eye
        // is read from x 0 into element 0, the right eye from x 1080 into element 1.
        const int32_t half = from->GetWidth() / 2;
        (void)CopyTexture(from, 0, 0, 0, 0, half, from->GetHeight(), destination.textures[0], 0, 0, 0, 0);
        (void)CopyTexture(from, 0, 0, half, 0, half, from->GetHeight(), destination.textures[0], 1, 0, 0, 0);
    }
    else if (s == kVRLayoutArray && d == kVRLayoutArray)
    {
        // One draw per slice through the slice material: a single draw into all slices would
        // reach only the first one on a device without layered rendering, and would sample the
        // array through a two-dimensional sampler.
        const bool flip = ArrayDrawIsFlipped();
        for (int eye = 0; eye < 2; ++eye)
        {
            VRBlitRectRequest request;
            request.texture = from;
            request.target = destination.textures[0];
            request.slice = float(eye);
            request.targetDepthSlice = float(eye);
            request.flip = flip;
            request.material = kVRBlitArraySlice;
            BlitRect(request);
        }
    }
    else if (s == kVRLayoutDoubleWide && d == kVRLayoutSeparate)
    {
        for (int eye = 0; eye < 2; ++eye)
        {
            VRBlitRectRequest request;
            request.texture = from;
            // Source coordinates are fractions of the whole texture: eye 0 reads u from 0 to 0.5,
            // eye 1 from 0.5 to 1.
            request.sourceMin = Vector2f(0.5f * float(eye), 0.0f);
            request.sourceMax = Vector2f(0.5f * float(eye) + 0.5f, 1.0f);
            request.target = destination.textures[eye];
            BlitRect(request);
        }
    }
    else if (s == kVRLayoutSeparate && d == kVRLayoutDoubleWide)
        BlitEyesSideBySide(source.textures[0], source.textures[1], destination.textures[0]);
}
} // namespace

// Hands one texture of the set to the rendering plug-in, if it presents images itself. Only the
// address of the request is queued, so the request is a member: a local one could be gone by the
// time the render thread reads it.
void VREyeTextureManager::OfferPluginBlit(const VREyeTextureSet& set, uint32_t flags)
{
    if (!QueryRenderingExtensions(kPluginBlitQuery, 1))
        return;
    // The separate layout offers its right eye; the others their one texture.
    const RenderTexture* source = set.layout == kVRLayoutSeparate ? set.textures[1] : set.textures[0];
    if (source == nullptr)
        return;
    m_BlitRequest = VRBlitRequest{};
    m_BlitRequest.sourceTextureId = uint32_t(source->GetTextureID());
    m_BlitRequest.layout = set.layout;
    m_BlitRequest.flags = flags;
    QueueRenderingExtEventOnRenderThread(&m_BlitRequest);
}

// The plug-in is offered the device set even when nothing is carried. The carry itself runs only
// while the engine's own textures are in use; otherwise the method ends after the offer.
void VREyeTextureManager::CopyToDeviceTextures()
{
    if (m_CurrentDeviceSet == nullptr)
        return;
    const VREyeTextureSet& destination = *m_CurrentDeviceSet;
    OfferPluginBlit(destination, 0);
    if (!m_EngineTexturesInUse || destination.layout == 0 || m_CurrentRenderSet == nullptr)
        return;
    const VREyeTextureSet& source = *m_CurrentRenderSet;
    const RenderTexture* s = source.textures[0];
    const RenderTexture* d = destination.textures[0];
    if (s == nullptr || d == nullptr)
        return;
    // Only the first texture of each set is measured, so both eyes of a separate set are taken to
    // have one size.
    const bool sameSize = s->GetWidth() == d->GetWidth() && s->GetHeight() == d->GetHeight();
    // Array and separate sets count as one family, since each slice or texture holds a single eye.
    // A double-wide source of 2160 by 1200 going to separate textures of 1080 by 1200 fails both
    // tests and is converted.
    const bool sameFamily = IsDoubleWide(source) == IsDoubleWide(destination);
    if (sameSize && sameFamily)
        CopySameSize(source, destination);
    else
        CarryConverted(source, destination);
}

void VREyeTextureManager::DrawDeviceView(VRDeviceCallbacks& callbacks, const Rectf& leftEye, const Rectf& rightEye)
{
    DrawDeviceViewToTarget(callbacks, int32_t(callbacks.deviceViewAvailable), callbacks.deviceViewLetterbox != 0, leftEye, rightEye, nullptr);
}

void VREyeTextureManager::DrawDeviceViewToTarget(VRDeviceCallbacks& callbacks, int32_t mode, bool letterbox, const Rectf& leftEye,
                                                 const Rectf& rightEye, RenderTexture* target)
{
    if (m_CurrentRenderSet == nullptr || m_CurrentRenderSet->layout == 0)
        return;
    const VREyeTextureSet& set = *m_CurrentRenderSet;
    // Here the plug-in is offered the current render set, not the device set that
    // CopyToDeviceTextures offers.
    OfferPluginBlit(set, mode == kViewRightEye ? kBlitFlagRightEyeView : 0u);
    // The description gives the size of one eye, so a double-wide texture counts twice the width:
    // 1080 becomes 2160.
    const float sourceWidth = float(m_Description.width) * (IsDoubleWide(set) ? 2.0f : 1.0f);
    const float sourceHeight = float(m_Description.height);
    float targetWidth = 0.0f;
    float targetHeight = 0.0f;
    if (target != nullptr)
    {
        targetWidth = float(target->GetWidth());
        targetHeight = float(target->GetHeight());
    }
    else if (const ScreenManager* screen = GetScreenManagerPtr())
    {
        targetWidth = float(screen->GetWidth());
        targetHeight = float(screen->GetHeight());
    }
    // Distortion takes both eye textures in one draw and returns here, so the eye rectangles and
    // the letterbox setting play no part in it.
    if (mode == kViewDistortion)
    {
        BindEyeBlitTarget(nullptr, 0);
        const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        GetGfxDevice().Clear(kClearAll, black, 1.0f, 0);
        m_Distortion.Update(callbacks);
        m_Distortion.Draw(set.textures[0], set.textures[1], nullptr);
        return;
    }
    if (mode == kViewLeftEye)
        DrawEyeView(set, 0, leftEye, Rectf(0.0f, 0.0f, 1.0f, 1.0f), sourceWidth, sourceHeight, targetWidth, targetHeight, letterbox, target);
    else if (mode == kViewBothEyes)
    {
        // The second rectangle is x, y, width and height in fractions of the target. On a target
        // 1920 wide the left eye is given 0 to 960 and the right eye 960 to 1920.
        DrawEyeView(set, 0, leftEye, Rectf(0.0f, 0.0f, 0.5f, 1.0f), sourceWidth, sourceHeight, targetWidth, targetHeight, letterbox, target);
        DrawEyeView(set, 1, rightEye, Rectf(0.5f, 0.0f, 0.5f, 1.0f), sourceWidth, sourceHeight, targetWidth, targetHeight, letterbox, target);
    }
    else
        DrawEyeView(set, 1, rightEye, Rectf(0.0f, 0.0f, 1.0f, 1.0f), sourceWidth, sourceHeight, targetWidth, targetHeight, letterbox, target);
}

// Draws one eye into its share of the target. In the double-wide layout the eye index has no
// effect: the whole texture is bound with slice 0, so eyeRect alone decides which half is seen,
// and the caller must pass the rectangle of the eye it wants.
void VREyeTextureManager::DrawEyeView(const VREyeTextureSet& set, int32_t eye, const Rectf& eyeRect, const Rectf& targetRect, float sourceWidth,
                                      float sourceHeight, float targetWidth, float targetHeight, bool letterbox, RenderTexture* target) const
{
    const bool oneTexture = set.layout == kVRLayoutDoubleWide || set.layout == kVRLayoutArray;
    const VRFittedRects fit =
        FitRects(Vector2f(sourceWidth, sourceHeight), eyeRect, Vector2f(targetWidth, targetHeight), targetRect, letterbox ? 1 : 0);
    VRBlitRectRequest request;
    request.texture = oneTexture ? set.textures[0] : set.textures[eye];
    request.sourceMin = fit.sourceMin;
    request.sourceMax = fit.sourceMax;
    request.target = target;
    request.destinationMin = fit.destinationMin;
    request.destinationMax = fit.destinationMax;
    request.slice = set.layout == kVRLayoutArray ? float(eye) : 0.0f;
    request.flip = (m_Description.flags & kVREyeNoVerticalFlipFlag) != 0;
    request.material = set.layout == kVRLayoutArray ? kVRBlitArraySlice : kVRBlitPlain;
    BlitRect(request);
}
