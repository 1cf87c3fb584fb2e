// Blits: a unit quad in an orthographic view over (0..1, 0..1) drawn with each pass of a material
// whose "_MainTex" is the source, into the destination bound as the render target.
#include "Runtime/Camera/CameraRender/ImageEffectBlits.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"

namespace
{
// Indexed by BuiltinBlitMaterial: GetBlitMaterial uses one index for both this table and
// s_BlitMaterials, so a new enumerator needs its name at the same position. The array is sized by
// kBlitMaterialCount, so a forgotten name would be a null pointer, not a compile error.
const char* const kBlitShaderNames[kBlitMaterialCount] = {"Hidden/BlitCopy", "Hidden/VR/BlitTexArraySlice", "Hidden/BlitCopyDepth",
                                                          "Hidden/ConvertTexture"};
// Kept as references: a material destroyed behind our back is made again rather than used.
PPtr<Material> s_BlitMaterials[kBlitMaterialCount];

// Hide and do not save, unload or show the built-in materials.
const uint32_t kBuiltinMaterialHideFlags = 61;
// Position and the first texture coordinate: what a pass without a vertex program is drawn with.
const uint32_t kBlitFallbackChannels = 9;
// Immediate vertices carry this many texture coordinate units.
const int32_t kImmediateTexCoordUnits = 4;
const float kBlitQuadDepth = 0.1f;

FastPropertyName MainTexName()
{
    // Looked up on the first call only; later blits copy the stored name and skip the text lookup.
    // The other name functions here work the same way.
    static const FastPropertyName s_Name = FastPropertyName::FromName("_MainTex");
    return s_Name;
}

FastPropertyName MainTexSTName()
{
    static const FastPropertyName s_Name = FastPropertyName::FromName("_MainTex_ST");
    return s_Name;
}

// The source's texture name with its companions' names, which the sheet would otherwise compose
// from the text on every blit.
TexturePropertyNames MainTexNames()
{
    static const TexturePropertyNames s_Names = {MainTexName(), MainTexSTName(), FastPropertyName::FromName("_MainTex_TexelSize"),
                                                 FastPropertyName::FromName("_MainTex_HDR")};
    return s_Names;
}

FastPropertyName BlurOffsetsName()
{
    static const FastPropertyName s_Name = FastPropertyName::FromName("_BlurOffsets");
    return s_Name;
}

bool IsBoundTargetMultisampled()
{
    const RenderTexture* bound = RenderTexture::GetActive(0);
    return bound != nullptr && bound->GetAntiAliasing() > 1;
}

// Binds the destination with the flags a blit uses; `force` binds even when nothing else asks.
void BindBlitDestination(RenderTexture* destination, int32_t depthSlice, int32_t cubeFace, uint32_t blitFlags, bool force)
{
    // Asked before the bind below, since the answer has to describe the target being left, not the
    // destination.
    const bool multisampled = IsBoundTargetMultisampled();
    // A multisampled target brings about a bind even without kBlitSetRenderTarget, because the
    // bind is what carries the resolve flag. With none of the three reasons the current target
    // stays bound, and destination, slice and face are ignored.
    if (!force && !multisampled && (blitFlags & kBlitSetRenderTarget) == 0)
        return;
    uint32_t bindFlags = multisampled ? uint32_t(kRTBindResolveStayingTargets) : 0u;
    if (blitFlags & kBlitKeepViewport)
        bindFlags |= kRTBindKeepViewport;
    SetRenderTargetTexture(destination, depthSlice, bindFlags, cubeFace);
}

// The source's region and orientation in texture coordinates.
struct BlitSource
{
    Rectf rect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    bool flip = false;
};

BlitSource DescribeSource(const Texture* source)
{
    BlitSource out;
    if (source == nullptr)
        return out;
    out.flip = source->GetTexelSize().y < 0.0f;
    // A padded texture's image covers only part of its storage.
    const int32_t kUsagePadded = 6;
    // The size tests keep a zero divisor out of the divisions below. An image 100 wide in storage
    // 128 wide gives 100 / 128 = 0.78125, so the quad samples just the part that holds the image.
    if (source->GetUsageMode() == kUsagePadded && source->GetGPUWidth() > 0 && source->GetGPUHeight() > 0)
    {
        out.rect.width = float(source->GetDataWidth()) / float(source->GetGPUWidth());
        out.rect.height = float(source->GetDataHeight()) / float(source->GetGPUHeight());
    }
    return out;
}

// Whether `text` is `base` followed by "_ST".
bool IsScaleOffsetNameOf(const char* text, const char* base)
{
    // The prefix is compared first: a match proves that text has at least length characters, so
    // text + length still points into it. For the base "_MainTex", "_MainTex_ST" passes while
    // "_MainTex_ST2" and "_MainTex" fail.
    const size_t length = strlen(base);
    return strncmp(text, base, length) == 0 && strcmp(text + length, "_ST") == 0;
}

// The "_ST" name of the sheet's texture at `index`. The shader's defaults mostly hold it already,
// as the texture's scale-offset companion: taking it from there saves composing and looking up
// the text on every blit.
FastPropertyName ScaleOffsetNameOf(const ShaderPropertySheet& defaults, int32_t index)
{
    const FastPropertyName texture = defaults.GetName(index);
    const TexturePropertyEntry* entry = defaults.GetTextureEntryAt(int32_t(ShaderPropertySheet::GetOffset(defaults.GetDescriptor(index))));
    // The companion counts from the start of the vector range, hence the addition. It is used only
    // if it lies before the range's end and its text really is the texture's name plus "_ST";
    // otherwise the name is composed below.
    if (entry != nullptr && entry->scaleOffsetCompanion >= 0)
    {
        const int32_t companion = defaults.GetRangeBegin(kShaderPropVector) + entry->scaleOffsetCompanion;
        if (companion < defaults.GetRangeEnd(kShaderPropVector))
        {
            const FastPropertyName name = defaults.GetName(companion);
            if (name.IsValid() && IsScaleOffsetNameOf(name.GetName(), texture.GetName()))
                return name;
        }
    }
    core::string scaleName(texture.GetName(), kMemTempAlloc);
    scaleName += "_ST";
    return FastPropertyName::FromName(scaleName.c_str());
}

// The properties SetScreenTextureScales adds: the screen textures' and one per shader texture.
int32_t ScreenTextureScaleCount(Shader* shader)
{
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    const ShaderPropertySheet* defaults = parsed != nullptr ? parsed->m_DefaultProperties : nullptr;
    const int32_t textures = defaults != nullptr ? defaults->GetRangeEnd(kShaderPropTexture) - defaults->GetRangeBegin(kShaderPropTexture) : 0;
    // The 4 matches the length of s_ScreenScales in SetScreenTextureScales; a name added there has
    // to be counted here too, or the space BlitWithPasses reserves runs short.
    return 4 + textures;
}

// Scale and offset of every screen texture, and of the shader's textures other than the source's,
// set to the identity: no render viewport scale applies without a VR device.
void SetScreenTextureScales(ShaderPropertySheet& sheet, Shader* shader, bool sourceIsMainTex)
{
    static const FastPropertyName s_ScreenScales[4] = {
        FastPropertyName::FromName("_CameraDepthTexture_ST"), FastPropertyName::FromName("_CameraDepthNormalsTexture_ST"),
        FastPropertyName::FromName("_LastCameraDepthTexture_ST"), FastPropertyName::FromName("_LastCameraDepthNormalsTexture_ST")};
    const Vector4f identity(1.0f, 1.0f, 0.0f, 0.0f);
    for (const FastPropertyName& name : s_ScreenScales)
        sheet.SetVector(name, &identity, 0);
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    const ShaderPropertySheet* defaults = parsed != nullptr ? parsed->m_DefaultProperties : nullptr;
    if (defaults == nullptr)
        return;
    for (int32_t i = defaults->GetRangeBegin(kShaderPropTexture); i < defaults->GetRangeEnd(kShaderPropTexture); ++i)
    {
        const FastPropertyName name = defaults->GetName(i);
        // The source's "_MainTex_ST" is left alone: BlitWithPasses has just put the caller's scale
        // and offset there, and the identity would overwrite them.
        if (sourceIsMainTex && name == MainTexName())
            continue;
        sheet.SetVector(ScaleOffsetNameOf(*defaults, i), &identity, 0);
    }
}

void EmitBlitQuad(GfxDevice& device, uint32_t channels, const BlitSource& source)
{
    // The corners run round the edge of the square, the order a quad needs; swapping two
    // neighbours would make its sides cross.
    static const float kCorners[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (const float* corner : kCorners)
    {
        // Mirrored in the unit range, before the rect is applied, so that a flip stays inside a
        // padded image. With a rect height of 0.75, the corner at y = 0 reads v = 0.75 when
        // flipped and 0 when not.
        const float v = source.flip ? 1.0f - corner[1] : corner[1];
        device.ImmediateTexCoordAll(source.rect.x + corner[0] * source.rect.width, source.rect.y + v * source.rect.height, 0.0f);
        device.ImmediateVertex(corner[0], corner[1], kBlitQuadDepth);
    }
    device.ImmediateEnd();
}

// The device state a blit replaces and puts back: matrices, wireframe and the context's keywords.
class BlitStateScope
{
public:
    // The initializers read the old state before the body changes it. Construct this before
    // touching context.keywords, or the altered set is what gets restored.
    BlitStateScope(GfxDevice& device, ShaderPassContext& context)
        : m_Device(device), m_Matrices(device), m_Context(context), m_Keywords(context.keywords), m_Wireframe(device.GetWireframe())
    {
        device.SetWireframe(false);
        LoadPixelOrtho(device, Rectf(0.0f, 0.0f, 1.0f, 1.0f), true);
    }
    ~BlitStateScope()
    {
        // The matrices come back through m_Matrices, whose destructor runs after this body. The
        // render target is not saved here.
        m_Context.keywords = m_Keywords;
        m_Device.SetWireframe(m_Wireframe);
    }
    BlitStateScope(const BlitStateScope&) = delete;
    BlitStateScope& operator=(const BlitStateScope&) = delete;

private:
    GfxDevice& m_Device;
    DeviceMatricesState m_Matrices;
    ShaderPassContext& m_Context;
    ShaderKeywordSet m_Keywords;
    bool m_Wireframe;
};

// The arguments of one blit. Passes run from firstPass up to but not including passEnd;
// BlitChecked fills in both. scale and offset each point at two floats owned by the caller.
struct BlitRequest
{
    Texture* source;
    RenderTexture* destination;
    int32_t depthSlice;
    int32_t firstPass;
    int32_t passEnd;
    uint32_t flags;
    int32_t cubeFace;
    const float* scale;
    const float* offset;
};

// Draws one quad per pass in the requested range. The sheet of overrides is built once and handed
// to the device again for each pass. The shader's form and the pass range must have been checked
// beforehand, as BlitChecked does: neither is tested here.
void BlitWithPasses(ShaderPassContext& context, SharedMaterialData& data, Shader* shader, const BlitRequest& request)
{
    GfxDevice& device = GetGfxDevice();
    BlitStateScope state(device, context);
    BindBlitDestination(request.destination, request.depthSlice, request.cubeFace, request.flags, false);
    const BlitSource source = DescribeSource(request.source);
    // The material's keywords are added to those already on, not put in their place; the scope
    // above saved the earlier set.
    for (int w = 0; w < 4; ++w)
        context.keywords.words[w] |= data.m_Keywords[w];

    ShaderPropertySheet sheet(kMemTempAlloc);
    // The value buffer grows exactly: sized up front, the sheet is allocated once per blit
    // instead of once per property. The source adds its texture and three companions.
    const int32_t vectorCount = ScreenTextureScaleCount(shader) + 3;
    // For a shader with two textures, 4 + 2 screen scales and 3 companions give 9 vectors, and the
    // source's texture makes 10 properties. This is an upper bound, since a "_MainTex" among the
    // shader's textures is skipped when the source is set.
    sheet.Reserve(size_t(std::max(vectorCount + 1, 8)));
    sheet.ReserveValueBytes(size_t(vectorCount) * sizeof(Vector4f) + sizeof(TexturePropertyEntry));
    const bool setsMainTex = (request.flags & kBlitSetMainTexture) != 0;
    if (setsMainTex)
    {
        sheet.SetTexture(MainTexNames(), request.source);
        const Vector4f scaleOffset(request.scale[0], request.scale[1], request.offset[0], request.offset[1]);
        sheet.SetVector(MainTexSTName(), &scaleOffset, 0);
    }
    SetScreenTextureScales(sheet, shader, setsMainTex);

    ParsedShader* parsed = shader->GetParsedForm();
    SubShader& subShader = parsed->GetSubShader(parsed->GetActiveSubShaderIndex());
    for (int32_t pass = request.firstPass; pass < request.passEnd; ++pass)
    {
        const int32_t applied = data.ApplyPass(context, shader, subShader.GetPass(pass), pass, true, nullptr, nullptr, nullptr);
        device.SetShaderPropertiesCopied(&sheet);
        EmitBlitQuad(device, applied == -1 ? kBlitFallbackChannels : uint32_t(applied), source);
    }
}

// The active sub-shader's pass count, or -1 when the shader has no usable form.
int32_t ActivePassCount(Shader* shader)
{
    // The index is tested at both ends before it is used, so a shader without a chosen sub-shader
    // gives -1. That differs from 0, a usable form that has no passes.
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (parsed == nullptr || parsed->GetActiveSubShaderIndex() < 0 || parsed->GetActiveSubShaderIndex() >= parsed->GetSubShaderCount())
        return -1;
    return parsed->GetSubShader(parsed->GetActiveSubShaderIndex()).GetPassCount();
}

// Checks the pass, then blits; `name` names the material in the refusal.
void BlitChecked(ShaderPassContext& context, SharedMaterialData& data, Shader* shader, const char* name, int32_t pass, BlitRequest request)
{
    const int32_t passCount = ActivePassCount(shader);
    if (passCount < 0)
        return;
    if (pass != -1 && (pass < 0 || pass >= passCount))
    {
        ErrorStringFormat("Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)", pass, name, passCount);
        return;
    }
    // With 3 passes, -1 becomes the range 0 to 3 and draws all of them, while 1 becomes 1 to 2 and
    // draws a single one. Pass numbers -2 and 3 were refused above.
    request.firstPass = pass == -1 ? 0 : pass;
    request.passEnd = pass == -1 ? passCount : pass + 1;
    BlitWithPasses(context, data, shader, request);
}

void BlitMaterialChecked(ShaderPassContext& context, Texture* source, RenderTexture* destination, int32_t depthSlice, Material& material,
                         int32_t pass, uint32_t flags, int32_t cubeFace, const float scale[2], const float offset[2])
{
    material.EnsureBuilt();
    Shader* shader = material.GetShader();
    if (shader == nullptr)
        return;
    // Callers need not ask for it: a material that has "_MainTex" gets the source there. Without
    // the property or the flag the source is not bound, though its region and orientation still
    // shape the quad's coordinates.
    if ((flags & kBlitSetMainTexture) == 0 && material.HasProperty(MainTexName()))
        flags |= kBlitSetMainTexture;
    SharedMaterialData* data = material.AcquireSharedMaterialData();
    if (data == nullptr)
        return;
    BlitChecked(context, *data, shader, material.GetName(), pass,
                BlitRequest{source, destination, depthSlice, 0, 0, flags, cubeFace, scale, offset});
    // Pairs with the acquire above. BlitChecked returns here after a refusal as well, so the
    // reference is given back on those paths too.
    data->Release();
}

Material* CopyMaterialFor(const Texture* source)
{
    return GetBlitMaterial(source != nullptr && source->IsDepthTexture() ? kBlitMaterialCopyDepth : kBlitMaterialCopy);
}
}

Material* GetBlitMaterial(int32_t index)
{
    if (index < 0 || index >= kBlitMaterialCount)
        return nullptr;
    // Get gives null for a slot never filled and for a material destroyed since; both lead to
    // making a new one.
    if (Material* cached = s_BlitMaterials[index].Get())
        return cached;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(kBlitShaderNames[index]) : nullptr;
    if (shader == nullptr)
    {
        ErrorString("Unable to blit. Shader is not yet initialized!");
        return nullptr;
    }
    Material* material = Material::CreateMaterial(shader, kBuiltinMaterialHideFlags);
    s_BlitMaterials[index] = PPtr<Material>(material);
    return material;
}

void CleanupBlitMaterials()
{
    for (PPtr<Material>& slot : s_BlitMaterials)
    {
        if (Material* material = slot.Get())
            DestroySingleObject(material);
        slot = PPtr<Material>();
    }
}

void ForgetBlitMaterials()
{
    for (PPtr<Material>& slot : s_BlitMaterials)
        slot = PPtr<Material>();
}

void BlitTextureWithMaterial(ShaderPassContext& context, Texture* source, RenderTexture* destination, int32_t depthSlice, Material& material,
                             int32_t pass, uint32_t flags, int32_t cubeFace, const float scale[2], const float offset[2])
{
    BlitMaterialChecked(context, source, destination, depthSlice, material, pass, flags, cubeFace, scale, offset);
}

// Skips what the material path does first: "_MainTex" is not looked for, so the source is bound
// only if flags has kBlitSetMainTexture, and no reference is taken, so the caller must keep data
// alive through the call.
void BlitTextureWithMaterialData(ShaderPassContext& context, Texture* source, RenderTexture* destination, int32_t depthSlice,
                                 SharedMaterialData& data, const char* name, Shader* shader, int32_t pass, uint32_t flags, int32_t cubeFace,
                                 const float scale[2], const float offset[2])
{
    if (shader == nullptr)
        shader = data.m_BuiltForShader;
    if (shader == nullptr)
        return;
    BlitChecked(context, data, shader, name != nullptr ? name : "", pass,
                BlitRequest{source, destination, depthSlice, 0, 0, flags, cubeFace, scale, offset});
}

void BlitTexture(ShaderPassContext& context, Texture* source, RenderTexture* destination, int32_t depthSlice, const float scale[2],
                 const float offset[2], bool keepViewport)
{
    if (source == nullptr)
    {
        if (destination != nullptr)
            GrabCameraPixelsIntoTexture(*destination);
        return;
    }
    // A texture cannot be sampled reliably while it is the render target. The slice is not looked
    // at, so a copy into another slice of the same texture is skipped too.
    if (source == destination)
        return;
    Material* material = CopyMaterialFor(source);
    if (material == nullptr)
        return;
    const uint32_t flags = kBlitSetRenderTarget | (keepViewport ? kBlitKeepViewport : 0u);
    BlitMaterialChecked(context, source, destination, depthSlice, *material, -1, flags, -1, scale, offset);
}

void BlitTextureForImageEffects(ShaderPassContext& context, Texture* source, RenderTexture* destination, int32_t depthSlice, bool keepViewport)
{
    static const float kUnitScale[2] = {1.0f, 1.0f};
    static const float kZeroOffset[2] = {0.0f, 0.0f};
    BlitTexture(context, source, destination, depthSlice, kUnitScale, kZeroOffset, keepViewport);
}

// Unlike the other blits, this one writes the source and "_BlurOffsets" into the material itself
// and applies passes through SetPass, so the caller's material is changed.
void BlitMultiTap(ShaderPassContext& context, RenderTexture* destination, Texture* source, int32_t depthSlice, Material& material,
                  int32_t tapCount, const Vector2f* taps, int32_t cubeFace)
{
    if (tapCount > kImmediateTexCoordUnits)
    {
        ErrorStringFormat("Graphics.BlitMultiTap: %d offsets given, but a vertex carries only %d texture coordinates; the rest are ignored",
                          tapCount, kImmediateTexCoordUnits);
        tapCount = kImmediateTexCoordUnits;
    }
    // Together with the cap above this keeps the count in 0 to 4. At 0 nothing below reads taps,
    // so it may be null then.
    tapCount = std::max(tapCount, 0);
    material.EnsureBuilt();
    Shader* shader = material.GetShader();
    const int32_t passCount = ActivePassCount(shader);
    // Leaves before anything is bound or changed. A null shader ends here too, since
    // ActivePassCount answers -1 for it.
    if (passCount < 0)
        return;
    GfxDevice& device = GetGfxDevice();
    BindBlitDestination(destination, depthSlice, cubeFace, kBlitSetRenderTarget, true);

    const bool hasMainTex = material.HasProperty(MainTexName());
    if (source != nullptr && hasMainTex)
        material.SetTexture(MainTexName(), source);
    // Turns tap offsets from texels into texture coordinates; the max with 1 avoids dividing by a
    // zero size. In a source 200 wide, a tap x of 2 moves u by 2 / 200 = 0.01.
    const Vector2f texel = source != nullptr ? Vector2f(1.0f / float(std::max(source->GetDataWidth(), 1)), 1.0f / float(std::max(source->GetDataHeight(), 1)))
                                             : Vector2f(0.0f, 0.0f);
    const bool flip = source != nullptr && source->GetTexelSize().y < 0.0f;
    {
        BlitStateScope state(device, context);
        ShaderPropertySheet sheet(kMemTempAlloc);
        SetScreenTextureScales(sheet, shader, hasMainTex);
        static const float kCorners[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
        for (int32_t pass = 0; pass < passCount; ++pass)
        {
            const Vector2f first = tapCount > 0 ? taps[0] : Vector2f(0.0f, 0.0f);
            // Set before SetPass so that the pass picks up the new value. The shader gets just the
            // first tap here, and w = 1 tells it that the source is flipped.
            material.SetVector(BlurOffsetsName(), Vector4f(first.x, first.y, 0.0f, flip ? 1.0f : 0.0f));
            const int32_t applied = material.SetPass(pass, context, material.GetShader()->GetActiveSubShaderIndex(), false);
            device.SetShaderPropertiesCopied(&sheet);
            device.ImmediateBegin(kPrimitiveQuads, applied == -1 ? kBlitFallbackChannels : uint32_t(applied));
            for (const float* corner : kCorners)
            {
                for (int32_t k = 0; k < tapCount; ++k)
                {
                    const float u = corner[0] + taps[k].x * texel.x;
                    // The tap's y is mirrored along with the picture, keeping its direction
                    // relative to the image. For a height of 100 and a tap y of 3, the corner at y
                    // = 0 reads v = 1 - 0 - 0.03 = 0.97 if flipped and 0.03 if not.
                    const float v = flip ? 1.0f - corner[1] - taps[k].y * texel.y : corner[1] + taps[k].y * texel.y;
                    device.ImmediateTexCoord(k, u, v, 0.0f);
                }
                device.ImmediateVertex(corner[0], corner[1], kBlitQuadDepth);
            }
            device.ImmediateEnd();
        }
    }
    // The material would otherwise go on referring to the source after the blit, even to one that
    // was only temporary.
    if (hasMainTex)
        material.SetTexture(MainTexName(), nullptr);
}
