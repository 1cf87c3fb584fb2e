/*
 * Copies eye textures onto a render target or the back buffer as textured quads in immediate mode.
 * Both blits take the same path: pick a built-in material, bind the target with a viewport over
 * all of it, set the texture, load a full-screen projection, draw one quad per material pass and
 * take the texture off again. The distortion pass shares the binding step. FitRects draws nothing;
 * it works out source and destination corners in the form that a blit request takes.
 */
#include "Modules/VR/Rendering/VREyeBlits.h"

#include "Runtime/Camera/CameraRender/ImageEffectBlits.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
// Lies between the near and far values below, so the quad is not clipped.
const float kQuadDepth = 0.1f;
const float kOrthoNear = -1.0f;
const float kOrthoFar = 100.0f;
// Position and the first texture coordinate: what a pass without a vertex program is drawn with.
const uint32_t kFallbackChannels = 9;

FastPropertyName EyeBlitMainTex()
{
    static const FastPropertyName s_Name = FastPropertyName::FromName("_MainTex");
    return s_Name;
}

FastPropertyName EyeBlitArraySlice()
{
    static const FastPropertyName s_Name = FastPropertyName::FromName("_ArraySliceIndex");
    return s_Name;
}

// Sets "_MainTex" to the texture with unit scale and zero offset; true when it was set.
bool SetMainTexture(Material& material, Texture* texture)
{
    // False tells the caller that the material was not touched and needs no clearing afterwards.
    if (texture == nullptr || !material.HasProperty(EyeBlitMainTex()))
        return false;
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    material.SetTexture(EyeBlitMainTex(), texture);
    material.SetTextureScaleAndOffset(EyeBlitMainTex(), scale, offset);
    return true;
}

void LoadEyeOrtho(GfxDevice& device)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);
    device.LoadFullScreenOrtho(kOrthoNear, kOrthoFar);
}

// One quad per pass of the material; corners and texture coordinates in the order
// (min x, min y), (min x, max y), (max x, max y), (max x, min y).
void DrawQuadPerPass(Material& material, const Vector2f corners[4], const Vector2f coordinates[4])
{
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = GetDefaultPassContext();
    Shader* shader = material.GetShader();
    const int32_t subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    const int32_t passes = material.GetPassCount();
    for (int32_t pass = 0; pass < passes; ++pass)
    {
        const int32_t applied = material.SetPass(pass, context, subShader, false);
        // The mask returned by SetPass says which vertex channels the pass reads; -1 selects the
        // fallback.
        device.ImmediateBegin(kPrimitiveQuads, applied == -1 ? kFallbackChannels : uint32_t(applied));
        device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
        for (int k = 0; k < 4; ++k)
        {
            // Immediate mode attaches the current texture coordinate to the next vertex, so it has
            // to be set before the position.
            device.ImmediateTexCoordAll(coordinates[k].x, coordinates[k].y, 0.0f);
            device.ImmediateVertex(corners[k].x, corners[k].y, kQuadDepth);
        }
        device.ImmediateEnd();
    }
}
} // namespace

// Activates the target and then sets the viewport, in that order, so that the full rectangle is
// the one in force for the draw. A null target stands for the back buffer, whose size comes from
// the screen manager. If no size is known, the viewport is left as it is.
void BindEyeBlitTarget(RenderTexture* target, int32_t depthSlice)
{
    RenderTexture::SetActive(target, 0, -1, depthSlice);
    // The whole target, whatever viewport the last camera left: a camera still marked as
    // rendering would otherwise give the back buffer its own rectangle.
    RectInt whole;
    whole.x = whole.y = 0;
    whole.width = target != nullptr ? target->GetWidth() : 0;
    whole.height = target != nullptr ? target->GetHeight() : 0;
    if (target == nullptr)
        if (const ScreenManager* screen = GetScreenManagerPtr())
        {
            whole.width = screen->GetWidth();
            whole.height = screen->GetHeight();
        }
    if (whole.width > 0 && whole.height > 0)
        GetGfxDevice().SetViewport(whole);
}

void BlitEyesSideBySide(Texture* left, Texture* right, RenderTexture* target)
{
    Material* material = GetBlitMaterial(kBlitMaterialCopy);
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    BindEyeBlitTarget(target, 0);
    DeviceMatricesState matrices(device);
    LoadEyeOrtho(device);
    Texture* eyes[2] = {left, right};
    for (int eye = 0; eye < 2; ++eye)
    {
        Texture* texture = eyes[eye];
        // The left eye's quad spans x 0 to 0.5, the right eye's 0.5 to 1.
        const float x0 = 0.5f * float(eye);
        const bool set = SetMainTexture(*material, texture);
        // A negative texel height marks a texture stored upside down. Its v coordinates are
        // swapped, so the quad's lower corners read v 1 and the upper ones v 0.
        const bool flipped = texture != nullptr && texture->GetTexelSize().y < 0.0f;
        const float a = flipped ? 1.0f : 0.0f;
        const float b = flipped ? 0.0f : 1.0f;
        const Vector2f corners[4] = {{x0, 0.0f}, {x0, 1.0f}, {x0 + 0.5f, 1.0f}, {x0 + 0.5f, 0.0f}};
        const Vector2f coordinates[4] = {{0.0f, a}, {0.0f, b}, {1.0f, b}, {1.0f, a}};
        DrawQuadPerPass(*material, corners, coordinates);
        // Needed between the eyes as well: a null right texture is not set on the material, so
        // without this the left image would be drawn a second time in the right half.
        if (set)
            material->SetTexture(EyeBlitMainTex(), nullptr);
    }
}

void BlitRect(const VRBlitRectRequest& request)
{
    // The array-slice material reads one layer of a texture array, chosen by the float set below;
    // other requests use the plain copy.
    Material* material = GetBlitMaterial(request.material == kVRBlitArraySlice ? kBlitMaterialTexArraySlice : kBlitMaterialCopy);
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    BindEyeBlitTarget(request.target, int32_t(request.targetDepthSlice));
    const bool set = SetMainTexture(*material, request.texture);
    if (request.material == kVRBlitArraySlice)
        material->SetFloat(EyeBlitArraySlice(), request.slice);
    {
        // Lives only inside these braces, so its scope ends before the texture is taken off the
        // material.
        DeviceMatricesState matrices(device);
        LoadEyeOrtho(device);
        const Vector2f& dmin = request.destinationMin;
        const Vector2f& dmax = request.destinationMax;
        // A flip swaps only the vertical source range: with source y from 0.25 to 0.75, the lower
        // corners read 0.75 and the upper ones 0.25. The destination stays the same.
        const float sy0 = request.flip ? request.sourceMax.y : request.sourceMin.y;
        const float sy1 = request.flip ? request.sourceMin.y : request.sourceMax.y;
        const Vector2f corners[4] = {{dmin.x, dmin.y}, {dmin.x, dmax.y}, {dmax.x, dmax.y}, {dmax.x, dmin.y}};
        const Vector2f coordinates[4] = {{request.sourceMin.x, sy0}, {request.sourceMin.x, sy1}, {request.sourceMax.x, sy1}, {request.sourceMax.x, sy0}};
        DrawQuadPerPass(*material, corners, coordinates);
    }
    if (set)
        material->SetTexture(EyeBlitMainTex(), nullptr);
}

// Mode 1 shrinks the destination so that the whole source stays visible, leaving borders; other
// modes shrink the source, cropping it to fill the destination. Either way the shrunken rectangle
// is centred in the one passed in.
VRFittedRects FitRects(Vector2f sourceSize, const Rectf& source, Vector2f destinationSize, const Rectf& destination, int32_t mode)
{
    Rectf s = source;
    Rectf d = destination;
    const float sourceAspect = sourceSize.x * source.width / (sourceSize.y * source.height);
    const float destinationAspect = destinationSize.x * destination.width / (destinationSize.y * destination.height);
    // Above 1 the source is wider in shape than the destination. With full 0 to 1 rectangles, a
    // 2000 x 1000 source on a 1000 x 1000 destination gives 2.
    const float m = sourceAspect / destinationAspect;
    // An empty size or rectangle has no aspect: both rectangles are used as they are.
    const bool usable = m == m && m > 0.0f && m < 1e30f;
    if (usable && mode == 1)
    {
        // For a ratio of 2, a destination of height 1 becomes 0.5 high and, once centred, starts
        // at y 0.25.
        if (m > 1.0f)
            d.height = destination.height / m;
        else
            d.width = destination.width * m;
    }
    else if (usable)
    {
        // For the same ratio of 2, the source keeps its height and loses half its width, so x runs
        // from 0.25 to 0.75.
        if (m > 1.0f)
            s.width = source.width / m;
        else
            s.height = source.height * m;
    }
    // A side that was not shrunk gets an offset of 0 here, so these four lines serve both modes
    // and the unusable case.
    s.x = source.x + 0.5f * (source.width - s.width);
    s.y = source.y + 0.5f * (source.height - s.height);
    d.x = destination.x + 0.5f * (destination.width - d.width);
    d.y = destination.y + 0.5f * (destination.height - d.height);
    VRFittedRects out;
    out.sourceMin = Vector2f(s.x, s.y);
    out.sourceMax = Vector2f(s.x + s.width, s.y + s.height);
    out.destinationMin = Vector2f(d.x, d.y);
    out.destinationMax = Vector2f(d.x + d.width, d.y + d.height);
    out.halfDestinationSize = Vector2f(0.5f * d.width, 0.5f * d.height);
    return out;
}
