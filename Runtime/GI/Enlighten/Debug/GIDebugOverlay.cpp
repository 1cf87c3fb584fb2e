// The GI debug view's drawing on the device: its four materials, the texture overlay with its
// border, the UV-layout wireframe of a renderer and the bounds box.
#include <algorithm>
#include <cstring>
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/TerrainModuleInterface.h"
#include "Runtime/GI/Enlighten/Runtime/GITextures.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/GI/Enlighten/Debug/GIDebugDrawing.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"

namespace
{
const uint32_t kDebugMaterialHideFlags = 61;
const int32_t kRGB9e5Format = 22;

// The values index both kShaderNames and s_Materials, so a new entry needs its shader name at the
// same position, before the count.
enum DebugMaterial
{
    kTextureUV,
    kUV1sAsPositions,
    kVertexColors,
    kUnlitColor,
    kDebugMaterialCount,
};
const char* const kShaderNames[kDebugMaterialCount] = {"Hidden/GIDebug/TextureUV", "Hidden/GIDebug/UV1sAsPositions", "Hidden/GIDebug/VertexColors",
                                                       "Unlit/Color"};
// Filled on first use by GetDebugMaterial and emptied by ReleaseGIDebugMaterials.
PPtr<Material> s_Materials[kDebugMaterialCount];

// Returns the cached material or makes it from its shader. A failed shader lookup is not
// remembered, so the next call searches again; callers must handle null.
Material* GetDebugMaterial(DebugMaterial which)
{
    if (Material* material = s_Materials[which].Get())
        return material;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(core::string(kShaderNames[which])) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kDebugMaterialHideFlags);
    s_Materials[which] = PPtr<Material>(material);
    return material;
}

// Applies the first pass. The result is the vertex channel mask that the draw calls need, and
// callers treat -1 as nothing to draw with.
int32_t ApplyPass(Material& material) { return material.SetPass(0, GetDefaultPassContext(), 0, true); }

Vector4f ToVector(const float v[4]) { return Vector4f(v[0], v[1], v[2], v[3]); }

Matrix4x4f Identity()
{
    Matrix4x4f identity;
    identity.SetIdentity();
    return identity;
}

// Draws the square from (0, 0) to (1, 1). Where it lands on the screen is decided by the viewport
// and matrices the caller has set, and a pass must already be applied; channels is that pass's
// result.
void DrawUnitQuad(uint32_t channels)
{
    GfxDevice& device = GetGfxDevice();
    device.ImmediateBegin(kPrimitiveQuads, channels);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& corner : corners)
    {
        // The corner's position doubles as its texture coordinate, so the whole texture covers the
        // square. It is set before the vertex because an immediate vertex takes the current
        // coordinate.
        device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
}
}  // namespace

void SetGILightmapSTBuiltins(const float st[4])
{
    // -2 means not looked up yet and -1 means not found. The search by name therefore happens once
    // for each vector, and a missing one is skipped below.
    static int s_Static = -2, s_Dynamic = -2;
    if (s_Static == -2 && !FindBuiltinVector("tovan_LightmapST", &s_Static))
        s_Static = -1;
    if (s_Dynamic == -2 && !FindBuiltinVector("tovan_DynamicLightmapST", &s_Dynamic))
        s_Dynamic = -1;
    BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    // Both vectors get the same value, so the caller need not know which of them the shader reads
    // for its UV set.
    for (int index : {s_Static, s_Dynamic})
        if (index >= 0)
            memcpy(builtins.GetVector(index), st, sizeof(float) * 4);
    // The values were copied straight into the block's memory, so the change has to be flagged by
    // hand.
    builtins.changed = 1;
}

// Sets the properties and the scale-offset before applying the pass, so the pass sees this call's
// values. The material is shared between calls, which is why each property is written every time,
// including the ones that are 0.
int32_t ApplyGITextureMaterial(Texture* texture, int32_t kind, const float st[4], const float decode[4])
{
    Material* material = GetDebugMaterial(kTextureUV);
    if (material == nullptr)
        return -1;
    static const FastPropertyName s_MainTex = FastPropertyName::FromName("_MainTex");
    static const FastPropertyName s_StaticUV1 = FastPropertyName::FromName("_StaticUV1");
    static const FastPropertyName s_Decode = FastPropertyName::FromName("_Decode_HDR");
    static const FastPropertyName s_ToLinear = FastPropertyName::FromName("_ConvertToLinearSpace");
    float values[4];
    // The caller's decode values are only candidates here: the kind and the device's format
    // support decide which set reaches the shader.
    GetGIOverlayDecode(kind, GetGraphicsCaps().textureFormatSupport[kRGB9e5Format], decode, values);
    material->SetTexture(s_MainTex, texture);
    material->SetFloat(s_StaticUV1, GIKindUsesStaticLightmapUVs(kind) ? 1.0f : 0.0f);
    material->SetVector(s_Decode, ToVector(values));
    material->SetFloat(s_ToLinear, GIKindConvertsToLinear(kind, GetActiveColorSpace()) ? 1.0f : 0.0f);
    SetGILightmapSTBuiltins(st);
    return ApplyPass(*material);
}

// An uvKind of -1 is refused before a material is looked up. Of the other values, 0 selects the
// static UVs and anything else the realtime ones.
int32_t ApplyUVLayoutMaterialWithColor(const float colour[4], const float st[4], int32_t uvKind)
{
    if (uvKind == -1)
        return -1;
    Material* material = GetDebugMaterial(kUV1sAsPositions);
    if (material == nullptr)
        return -1;
    static const FastPropertyName s_Color = FastPropertyName::FromName("_Color");
    static const FastPropertyName s_StaticUV1 = FastPropertyName::FromName("_StaticUV1");
    material->SetVector(s_Color, ToVector(colour));
    material->SetFloat(s_StaticUV1, uvKind == 0 ? 1.0f : 0.0f);
    SetGILightmapSTBuiltins(st);
    return ApplyPass(*material);
}

int32_t ApplyUVLayoutMaterial(const float st[4], int32_t uvKind)
{
    float colour[4];
    GetGILayoutColour(colour);
    return ApplyUVLayoutMaterialWithColor(colour, st, uvKind);
}

int32_t ApplyColorMaterial(const float colour[4])
{
    Material* material = GetDebugMaterial(kUnlitColor);
    if (material == nullptr)
        return -1;
    static const FastPropertyName s_Color = FastPropertyName::FromName("_Color");
    material->SetVector(s_Color, ToVector(colour));
    return ApplyPass(*material);
}

// This material takes no properties, so it only has to be found and applied.
int32_t ApplyVertexColorMaterial()
{
    Material* material = GetDebugMaterial(kVertexColors);
    return material != nullptr ? ApplyPass(*material) : -1;
}

// Draws the mesh with a material that places vertices by their lightmap UVs, so the triangles
// appear as a flat map. Viewport and matrices are the caller's: the overlay functions set them up
// so that the map falls on the texture.
void DrawRendererUVLayout(int32_t uvKind, Renderer& renderer)
{
    // A renderer of another type ends up with a null mesh and leaves here, before device state is
    // touched.
    MeshRenderer* meshRenderer = renderer.Is<MeshRenderer>() ? static_cast<MeshRenderer*>(&renderer) : nullptr;
    Mesh* mesh = meshRenderer != nullptr ? meshRenderer->GetCachedMesh() : nullptr;
    if (mesh == nullptr)
        return;
    // Scale 1 and offset 0 leave the UVs as they are. This stays in force for a realtime layout
    // without a mapping entry, and for a static layout when the renderer belongs to a static
    // batch.
    Vector4f st(1.0f, 1.0f, 0.0f, 0.0f);
    if (uvKind == 1)
    {
        // The layout lies over the system's own image: the renderer's place in its system.
        LightmapSettings* settings = GetLightmapSettingsIfExists();
        const EnlightenRendererInformation* entry = settings != nullptr ? settings->GetEnlightenSceneMapping().FindRendererInformation(renderer.GetInstanceID()) : nullptr;
        if (entry != nullptr)
            st = entry->dynamicLightmapSTInSystem;
    }
    else if (uvKind == 0 && renderer.GetRendererData().staticBatchInfo.subMeshCount == 0)
        st = renderer.GetLightmapScaleOffset(kBakedLightmap);
    const float values[4] = {st.x, st.y, st.z, st.w};
    const int32_t channels = ApplyUVLayoutMaterial(values, uvKind);
    // Leaving before wireframe is switched on means there is nothing to undo.
    if (channels == -1)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWireframe(true);
    // One draw for each material slot, with the slot translated to its mesh subset; a renderer
    // with three materials gives three draws. The additional mesh goes along so that its vertex
    // data can take part.
    for (int32_t slot = 0; slot < renderer.GetMaterialCount(); ++slot)
        DrawMeshRaw(uint32_t(channels), *mesh, renderer.GetSubsetIndex(slot), meshRenderer->GetCachedAdditionalMesh());
    device.SetWireframe(false);
}

// The terrain counterpart of DrawRendererUVLayout: the GI quad stands in for a mesh and has a
// single subset to draw.
void DrawTerrainUVLayout(int32_t uvKind, Object& terrain)
{
    TerrainModuleInterface* terrains = GetTerrainInterface();
    if (terrains == nullptr || uvKind == -1)
        return;
    float st[4];
    // Fills st first, so a terrain without a mapping entry keeps its own scale-offset, where a
    // renderer would fall back to 1, 1, 0, 0.
    terrains->GetTerrainLightmapScaleOffset(&terrain, uvKind == 1 ? 1 : 0, st);
    if (uvKind == 1)
    {
        LightmapSettings* settings = GetLightmapSettingsIfExists();
        const EnlightenRendererInformation* entry = settings != nullptr ? settings->GetEnlightenSceneMapping().FindRendererInformation(terrain.GetInstanceID()) : nullptr;
        if (entry != nullptr)
        {
            const Vector4f& inSystem = entry->dynamicLightmapSTInSystem;
            st[0] = inSystem.x, st[1] = inSystem.y, st[2] = inSystem.z, st[3] = inSystem.w;
        }
    }
    // The quad is asked for only once the pass is applied; one null test then covers both a
    // missing material and a missing quad.
    const int32_t channels = ApplyUVLayoutMaterial(st, uvKind);
    Mesh* quad = channels != -1 ? terrains->GetTerrainGIQuadMesh(&terrain) : nullptr;
    if (quad == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWireframe(true);
    DrawMeshRaw(uint32_t(channels), *quad, 0, nullptr);
    device.SetWireframe(false);
}

// Emits the lines only: the caller applies a material and sets the world matrix beforehand, as
// DrawSystemBounds does.
void DrawBoundsBox(const AABB& box)
{
    // An extent of 10 becomes 10.1, which keeps the lines off surfaces that lie exactly on the
    // box's faces.
    const Vector3f e = box.m_Extent * 1.01f;
    const Vector3f lo = box.m_Center - e, hi = box.m_Center + e;
    // The corners run around the rectangle, so neighbours in the array share an edge. The top ring
    // repeats the same order at hi.y, which lets equal indices form the uprights.
    const Vector3f bottom[4] = {Vector3f(lo.x, lo.y, lo.z), Vector3f(hi.x, lo.y, lo.z), Vector3f(hi.x, lo.y, hi.z), Vector3f(lo.x, lo.y, hi.z)};
    Vector3f top[4];
    for (int i = 0; i < 4; ++i)
        top[i] = Vector3f(bottom[i].x, hi.y, bottom[i].z);
    GfxDevice& device = GetGfxDevice();
    device.ImmediateBegin(kPrimitiveLines, ~0u);
    const auto segment = [&device](const Vector3f& a, const Vector3f& b) {
        device.ImmediateVertex(a.x, a.y, a.z);
        device.ImmediateVertex(b.x, b.y, b.z);
    };
    // The modulo closes the ring: 0-1, 1-2, 2-3, then 3-0.
    for (int i = 0; i < 4; ++i)
        segment(bottom[i], bottom[(i + 1) % 4]);
    for (int i = 0; i < 4; ++i)
        segment(top[i], top[(i + 1) % 4]);
    for (int i = 0; i < 4; ++i)
        segment(bottom[i], top[i]);
    device.ImmediateEnd();
}

void DrawSystemBounds(const AABB& box)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f world = device.GetWorldMatrix();
    // The box is already in world space, so a leftover object matrix would move it.
    device.SetWorldMatrix(Identity());
    float colour[4];
    GetGILayoutColour(colour);
    // Without the material only the drawing is skipped; the world matrix is still put back.
    if (ApplyColorMaterial(colour) != -1)
        DrawBoundsBox(box);
    device.SetWorldMatrix(world);
}

// Saves the device state, draws border, texture and UV layout in that order, each over the last,
// and restores the state at a single exit.
void DrawGITextureOverlay(Texture* texture, int32_t uvKind, Object* object, int32_t kind, float scale)
{
    if (texture == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const RectInt viewport = device.GetViewport();
    const Matrix4x4f world = device.GetWorldMatrix();
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f projection = device.GetProjectionMatrix();

    // The current viewport serves as the screen size, so it must be read before it is changed
    // below.
    const GIOverlayRects rects = ComputeGIOverlayRects(texture->GetDataWidth(), texture->GetDataHeight(), viewport.width, viewport.height, scale);
    Matrix4x4f ortho;
    // Fits the unit square to the whole viewport. Bottom is 1 and top is 0, so y grows downwards.
    // From here on, setting the viewport alone is enough to place a quad.
    ortho.SetOrtho(0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Identity());
    device.SetWorldMatrix(Identity());

    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float orange[4] = {242.0f / 255.0f, 184.0f / 255.0f, 68.0f / 255.0f, 1.0f};
    // White marks a texture scaled to the screen, orange one shown at its own size.
    const int32_t borderChannels = ApplyColorMaterial(scale > 0.0f ? white : orange);
    // The texture and the layout depend on this material too: without it nothing is drawn, and
    // control goes straight to the restore.
    if (borderChannels != -1)
    {
        // The border is a filled quad, not an outline. It starts one pixel earlier and is two
        // pixels larger each way, so the texture drawn next leaves a one-pixel rim visible.
        device.SetViewport(RectInt{rects.borderX, rects.borderY, rects.borderWidth, rects.borderHeight});
        DrawUnitQuad(uint32_t(borderChannels));
        // These values stand when there are no lightmap settings to supply others.
        Vector4f decode(-1.0f, 1.0f, 0.0f, 0.0f);
        if (LightmapSettings* settings = GetLightmapSettingsIfExists())
            settings->GetLightmapDecodeValues(decode);
        const float st[4] = {1.0f, 1.0f, 0.0f, 0.0f};
        const float decodeValues[4] = {decode.x, decode.y, decode.z, decode.w};
        device.SetViewport(RectInt{rects.x, rects.y, rects.width, rects.height});
        const int32_t channels = ApplyGITextureMaterial(texture, kind, st, decodeValues);
        if (channels != -1)
            DrawUnitQuad(uint32_t(channels));
        // The viewport is still the texture's, so the UV range 0 to 1 lines up with the image.
        // Mesh renderers are tested first; another object is drawn only if the terrain module
        // recognises it.
        if (scale > 0.0f && object != nullptr && object->Is<MeshRenderer>())
            DrawRendererUVLayout(uvKind, *static_cast<Renderer*>(object));
        else if (scale > 0.0f && object != nullptr)
            if (GetTerrainModule().AsTerrainObject(object) != nullptr)
                DrawTerrainUVLayout(uvKind, *object);
    }
    device.SetViewport(viewport);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
}

// Cuts the target to the clip, then narrows viewport and projection together so the visible part
// keeps its scale. Every early return comes before the first state change, so only the full path
// has to restore.
void DrawGITextureInRect(Texture* texture, GameObject* object, const Rectf& clip, const Rectf& target, int32_t kind)
{
    // The sizes are divisors below, so they must be above 0; written this way the test also turns
    // away NaN.
    if (texture == nullptr || !(target.width > 0.0f) || !(target.height > 0.0f))
        return;
    // Intersection of the two rectangles. A target of x 0, width 200 and a clip of x 50, width 100
    // give x0 = 50 and x1 = 150.
    const float x0 = std::max(target.x, clip.x), y0 = std::max(target.y, clip.y);
    const float x1 = std::min(target.x + target.width, clip.x + clip.width), y1 = std::min(target.y + target.height, clip.y + clip.height);
    // Also refuses NaN.
    if (!(x1 - x0 >= 1.0f) || !(y1 - y0 >= 1.0f))
        return;
    GfxDevice& device = GetGfxDevice();
    const RectInt viewport = device.GetViewport();
    const Matrix4x4f world = device.GetWorldMatrix();
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f projection = device.GetProjectionMatrix();
    // The visible part's share of the target, in the target's unit square.
    const float u0 = (x0 - target.x) / target.width, u1 = (x1 - target.x) / target.width;
    // Same as for u: with the widths above, u0 = 50 / 200 = 0.25 and u1 = 150 / 200 = 0.75.
    const float v0 = (y0 - target.y) / target.height, v1 = (y1 - target.y) / target.height;
    Matrix4x4f ortho;
    // Only the visible share of the unit square is projected. In the example 0.25 to 0.75 fills
    // the 100 visible pixels, so the full quad spans 200 and its outer quarters fall outside the
    // view. The layouts are cut in the same way.
    ortho.SetOrtho(u0, u1, v1, v0, -1.0f, 1.0f);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Identity());
    device.SetWorldMatrix(Identity());
    // The viewport covers the visible part, not the target; it has to match the projection's range
    // or the image would be stretched.
    device.SetViewport(RectToPixelRect(Rectf(x0, y0, x1 - x0, y1 - y0)));
    Vector4f decode(-1.0f, 1.0f, 0.0f, 0.0f);
    if (LightmapSettings* settings = GetLightmapSettingsIfExists())
        settings->GetLightmapDecodeValues(decode);
    const float st[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    const float decodeValues[4] = {decode.x, decode.y, decode.z, decode.w};
    const int32_t channels = ApplyGITextureMaterial(texture, kind, st, decodeValues);
    if (channels != -1)
        DrawUnitQuad(uint32_t(channels));
    if (object != nullptr)
    {
        // The UV set follows the kind of texture shown, since a layout drawn with the other set
        // would not match the image.
        const bool baked = kind == kGITextureBaked || kind == kGITextureBakedDirectional || kind == kGITextureBakedAlbedo ||
                           kind == kGITextureBakedEmissive || kind == kGITextureBakedCharting || kind == kGITextureBakedTexelValidity;
        const int32_t uvKind = baked ? 0 : 1;
        if (MeshRenderer* renderer = object->QueryComponent<MeshRenderer>())
            DrawRendererUVLayout(uvKind, *renderer);
        // All components are walked, so an object with several terrains gets each layout drawn.
        // This is independent of the mesh renderer above: an object with both shows both.
        for (size_t i = 0; i < object->GetComponentCount(); ++i)
        {
            Object* component = &object->GetComponentAtIndex(i);
            if (GetTerrainModule().AsTerrainObject(component) != nullptr)
                DrawTerrainUVLayout(uvKind, *component);
        }
    }
    // Reached even when no material could be applied, so the caller's state comes back in that
    // case as well.
    device.SetViewport(viewport);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
}

// Can be called more than once: entries never made or already gone resolve to null and are
// skipped.
void ReleaseGIDebugMaterials()
{
    for (PPtr<Material>& material : s_Materials)
    {
        if (Material* existing = material.Get())
            DestroySingleObject(existing);
        // With the reference emptied, GetDebugMaterial makes a new material if drawing starts
        // again.
        material = PPtr<Material>();
    }
}
