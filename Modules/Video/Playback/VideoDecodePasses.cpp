/*
 * Looks up the decode shader's passes by name and draws with them, either into a render texture or
 * as an immediate-mode quad. One static state holds the single material, the table of passes and
 * the composite pass; each is looked up on first use and remembered, even when the lookup fails,
 * until ReleaseVideoDecodeMaterials clears it. Since the blits and the composite share that
 * material, a property set for one draw is still there for the next, so each draw sets the ones it
 * depends on.
 */
#include "Modules/Video/Playback/VideoDecodePasses.h"

#include "Runtime/Camera/CameraRender/ImageEffectBlits.h"
#include "Runtime/Core/Callbacks/MaterialResetCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
const char* const kDecodeShaderName = "Hidden/VideoDecode";
const char* const kCompositePassName = "Composite_RGBA_TO_RGBA";
// The order must match VideoDecodePassKind, because the table is filled by index: kind 3 gets the
// pass named at index 3. Kinds from kNamedPassCount on have no name and start empty.
const char* const kPassNames[] = {
    "YCbCr_TO_RGB1",
    "YCbCrA_TO_RGBAFull",
    "YCbCrA_TO_RGBA",
    "Flip_RGBA_To_RGBA",
    "Flip_RGBASplit_To_RGBA",
    "Flip_SemiPlanarYCbCr_To_RGB1",
    "Flip_SemiPlanarYCbCrA_To_RGBA",
};
constexpr int32_t kNamedPassCount = int32_t(sizeof(kPassNames) / sizeof(kPassNames[0]));
// The blit sets the render target and the source as "_MainTex".
constexpr uint32_t kDecodeBlitFlags = kBlitSetRenderTarget | kBlitSetMainTexture;
// Hidden from scenes and never saved, like the other built-in shaders' materials.
constexpr uint32_t kDecodeMaterialHideFlags = 61;

struct DecodeState
{
    int32_t shaderID = 0;
    Material* material = nullptr;
    bool materialLookedUp = false;
    VideoDecodePass table[kDecodePassKindCount];
    bool tableBuilt = false;
    VideoDecodePass composite;
    bool compositeLookedUp = false;
};

DecodeState& State()
{
    static DecodeState s_State;
    return s_State;
}

// Resolves the text to a name on the first call only; each caller below owns the static that keeps
// the result.
FastPropertyName PropertyName(const char* text, FastPropertyName& cached)
{
    if (!cached.IsValid())
        cached = FastPropertyName::FromName(text);
    return cached;
}

FastPropertyName MainTex() { static FastPropertyName s_Name; return PropertyName("_MainTex", s_Name); }
FastPropertyName SecondTex() { static FastPropertyName s_Name; return PropertyName("_SecondTex", s_Name); }
FastPropertyName ThirdTex() { static FastPropertyName s_Name; return PropertyName("_ThirdTex", s_Name); }
FastPropertyName AlphaParam() { static FastPropertyName s_Name; return PropertyName("_AlphaParam", s_Name); }

// A material drawing with the shader, which needs at least one pass in its active sub-shader.
Material* MakeDecodeMaterial(Shader* shader)
{
    // A null shader or one without a parsed form leaves the index at -1, so the single test below
    // covers these cases before GetSubShader is called.
    const ParsedShader* parsed = shader ? shader->GetParsedForm() : nullptr;
    const int32_t active = parsed ? parsed->GetActiveSubShaderIndex() : -1;
    if (!parsed || active < 0 || active >= parsed->GetSubShaderCount() || parsed->GetSubShader(active).GetPassCount() < 1)
        return nullptr;
    return Material::CreateMaterial(shader, kDecodeMaterialHideFlags);
}

Material* DecodeMaterial()
{
    DecodeState& state = State();
    if (state.materialLookedUp)
        return state.material;
    // Set before the lookup, so a failure counts as an answer too: later calls return null without
    // searching or logging again.
    state.materialLookedUp = true;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper ? mapper->FindShader(core::string(kDecodeShaderName)) : nullptr;
    state.shaderID = shader ? shader->GetInstanceID() : 0;
    state.material = MakeDecodeMaterial(shader);
    if (!state.material)
        ErrorStringFormat("Could not find material %s", kDecodeShaderName);
    else if (!state.material->GetShader())
        ErrorStringFormat("Material %s contains no shader.", kDecodeShaderName);
    else if (!state.material->GetShader()->GetParsedForm())
        ErrorStringFormat("Shader %s in material %s contains no internal shader.", state.material->GetShader()->GetName(), kDecodeShaderName);
    return state.material;
}

// The pass of that name (ignoring ASCII case) in the decode material's shader.
VideoDecodePass FindPass(const char* name)
{
    Material* material = DecodeMaterial();
    Shader* shader = material ? material->GetShader() : nullptr;
    if (shader && shader->GetParsedForm())
    {
        const int32_t count = material->GetPassCount();
        for (int32_t pass = 0; pass < count; ++pass)
            if (StrICmp(material->GetPassName(pass).c_str(), name) == 0)
                return VideoDecodePass{pass, material};
    }
    // The empty result has a null material as well as pass -1, even if the material itself exists,
    // so callers can tell a missing pass by the material alone.
    ErrorStringFormat("Could not find video decode shader pass %s in shader %s", name, shader ? shader->GetName() : "<not found>");
    return VideoDecodePass{};
}

void EnsureComposite()
{
    DecodeState& state = State();
    if (state.compositeLookedUp)
        return;
    state.compositeLookedUp = true;
    state.composite = FindPass(kCompositePassName);
}
} // namespace

VideoDecodePass& GetVideoDecodePass(VideoDecodePassKind kind)
{
    DecodeState& state = State();
    if (!state.tableBuilt)
    {
        // FindPass logs each name it cannot find, and tableBuilt keeps that to one message per
        // name until the next release.
        for (int32_t i = 0; i < kDecodePassKindCount; ++i)
            state.table[i] = i < kNamedPassCount ? FindPass(kPassNames[i]) : VideoDecodePass{};
        state.tableBuilt = true;
    }
    // A kind outside the table, such as -1 or 13, gets the last entry, index 12, which the build
    // leaves empty. The caller receives a reference into the shared table, so a reset or release
    // changes what it sees.
    return state.table[kind >= 0 && kind < kDecodePassKindCount ? kind : kDecodePassKindCount - 1];
}

bool IsVideoDecodeShaderAvailable()
{
    // The first pass stands for the whole shader here: its entry has no material when the shader,
    // the material or that one pass is missing.
    return GetVideoDecodePass(kDecodeYCbCrToRGB1).material != nullptr;
}

bool BlitWithDecodePass(VideoDecodePassKind kind, Texture* source, RenderTexture* target, const float scale[2], const float offset[2])
{
    const VideoDecodePass& entry = GetVideoDecodePass(kind);
    if (!entry.material || entry.pass < 0)
        return false;
    // DrawVideoComposite leaves its own alpha in the shared material; without this line a blit
    // after a half-transparent draw would run with that factor.
    entry.material->SetFloat(AlphaParam(), 1.0f);
    if (target)
        target->DiscardContents();
    // The blit switches the active render target, so the caller's is kept and put back afterwards.
    RenderTexture* previous = RenderTexture::GetActive(0);
    BlitTextureWithMaterial(GetDefaultPassContext(), source, target, -1, *entry.material, entry.pass, kDecodeBlitFlags, -1, scale, offset);
    RenderTexture::SetActive(previous);
    return true;
}

bool BlitWithDecodePassTwoTextures(VideoDecodePassKind kind, Texture* source, Texture* second, RenderTexture* target)
{
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    // The second texture must be on the material before the blit draws. If the entry is empty,
    // this is skipped and the blit below returns false.
    if (Material* material = GetVideoDecodePass(kind).material)
        material->SetTexture(SecondTex(), second);
    return BlitWithDecodePass(kind, source, target, scale, offset);
}

void BlitPlanesWithDecodePass(VideoDecodePassKind kind, Texture* first, Texture* second, Texture* third, RenderTexture* target)
{
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    if (Material* material = GetVideoDecodePass(kind).material)
    {
        // Only kinds 0 to 2 read three separate planes; for the others `third` is ignored and the
        // material's third texture stays as it was.
        if (kind <= kDecodeYCbCrAToRGBA)
            material->SetTexture(ThirdTex(), third);
        material->SetTexture(SecondTex(), second);
    }
    BlitWithDecodePass(kind, first, target, scale, offset);
}

void InitVideoComposite()
{
    GetVideoDecodePass(kDecodeYCbCrToRGB1);
    EnsureComposite();
    (void)MaterialResetCallbacks().RegisterOnce(&ResetSpareDecodePasses);
}

void ResetSpareDecodePasses()
{
    // Goes to the state directly rather than through GetVideoDecodePass, so that a material reset
    // never triggers the shader lookup and the building of the table.
    State().table[kSpareDecodePassFirst] = VideoDecodePass();
    State().table[kSpareDecodePassFirst + 1] = VideoDecodePass();
}

bool DrawVideoComposite(Texture* source, float x0, float y0, float x1, float y1, float z, float s0, float t0, float s1, float t1, float alpha)
{
    EnsureComposite();
    const VideoDecodePass& composite = State().composite;
    if (!composite.material || composite.pass < 0)
        return false;
    Material& material = *composite.material;
    // Texture and alpha have to be set before SetPass, which applies the material for the quad
    // that follows.
    material.SetTexture(MainTex(), source);
    material.SetFloat(AlphaParam(), alpha);
    const int32_t channels = material.SetPass(composite.pass, GetDefaultPassContext(), material.GetShader()->GetActiveSubShaderIndex(), true);
    GfxDevice& device = GetGfxDevice();
    // SetPass may answer with a negative value; it is turned into an empty channel mask rather
    // than cast to a huge unsigned one.
    device.ImmediateBegin(kPrimitiveQuads, channels < 0 ? 0u : uint32_t(channels));
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    // Each row is s, t, x, y. The corners go round the edge, (x0, y0), (x0, y1), (x1, y1), (x1,
    // y0); a quad given in crossing order would fold over itself.
    const float corners[4][4] = {{s0, t0, x0, y0}, {s0, t1, x0, y1}, {s1, t1, x1, y1}, {s1, t0, x1, y0}};
    for (const float* c : corners)
    {
        device.ImmediateTexCoordAll(c[0], c[1], 0.0f);
        device.ImmediateVertex(c[2], c[3], z);
    }
    device.ImmediateEnd();
    // The material outlives this draw, so it must not go on pointing to a source texture that its
    // owner may destroy.
    material.SetTexture(MainTex(), nullptr);
    return true;
}

void ReleaseVideoDecodeMaterials()
{
    DecodeState& state = State();
    if (state.material)
        DestroySingleObject(state.material);
    state.material = nullptr;
    // With the flags cleared, the next use searches for the shader again, even if the earlier
    // search failed. The entries' pointers are cleared because they all referred to the material
    // just destroyed.
    state.materialLookedUp = false;
    for (VideoDecodePass& entry : state.table)
        entry.material = nullptr;
    state.tableBuilt = false;
    // The composite's material went with the decode one: the next draw looks it up again.
    state.composite = VideoDecodePass{};
    state.compositeLookedUp = false;
    MaterialResetCallbacks().Unregister(&ResetSpareDecodePasses);
}
