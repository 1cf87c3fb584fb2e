/*
 * Turns a list of renderers and terrains into an albedo or emission image in lightmap UV space.
 * RenderGIAlbedo and RenderGIEmission go through RenderGIImage, which sizes an image, has
 * RenderMetaPassToImage fill it and hands the result to the albedo or emission writer.
 * RenderMetaPassToImage sets up the target, matrices and write state, calls DrawMetaPassObjects
 * twice and reads the texels back. The draws share the property names in s_Names, which must be
 * registered before use, and steer the shaders through the global properties of the default pass
 * context.
 */
#include "Runtime/GI/Enlighten/Inputs/GIAlbedoRenderer.h"
#include <cstring>
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GI/Enlighten/GIImageFilters.h"
#include "Runtime/GI/Enlighten/Inputs/GIObjectLookup.h"
#include "Runtime/Core/Modules/TerrainModuleInterface.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// SetBuiltinLightmapST skips an index that is still -1, so a missing built-in vector is never
// written.
struct MetaPassNames
{
    FastPropertyName vertexControl, fragmentControl, oneOverOutputBoost, maxOutputValue, useLinearSpace, mainTex;
    int lightmapST = -1, dynamicLightmapST = -1;
    bool initialized = false;
};
MetaPassNames s_Names;

// A null material is kept as an entry, so that its submesh is still drawn, with the default
// material.
struct MaterialEntry
{
    Material* material;
    int32_t subMesh;
};

// The flags, not the render kind, pick the format: with either emission flag, half floats hold
// values above 1 that 8-bit channels would clip. A caller that wants RotateARGBToRGBA must end up
// with the 4-byte format, since that function steps 4 bytes per texel.
TextureFormat ImageFormatForFlags(uint32_t flags)
{
    return (flags & (kGIMetaOutputRealtimeEmission | kGIMetaOutputBakedEmission)) != 0 ? TextureFormat::RGBAHalf : TextureFormat::ARGB32;
}

void SetBuiltinLightmapST(GfxDevice& device, const Vector4f& scaleOffset)
{
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    // Both vectors get the same value, so a shader places the object alike whichever of the two it
    // reads.
    const int indices[2] = {s_Names.lightmapST, s_Names.dynamicLightmapST};
    for (int index : indices)
        if (index >= 0)
            memcpy(builtins.GetVector(index), &scaleOffset, sizeof(float) * 4);
    builtins.changed = 1;
}

// The GI settings' albedo boost, at least 1: a boost of 0 (or below 1) would make the pass divide
// by zero or brighten beyond what the output range can hold.
float OneOverAlbedoBoost()
{
    LightmapSettings* settings = GetLightmapSettingsIfExists();
    const float boost = settings != nullptr ? settings->GetGISettings().m_AlbedoBoost : 1.0f;
    // A boost of 4 gives 0.25, while 0.5 gives 1. A NaN fails the comparison and gives 1 too.
    return 1.0f / (boost >= 1.0f ? boost : 1.0f);
}

const char* NameOfObjectOrNA(InstanceID id)
{
    Object* object = FindLoadedObject(id);
    return object != nullptr ? object->GetName() : "N/A";
}

// The renderer's materials: a reference of 0 gives null, any other is resolved or loaded.
void AppendRendererMaterials(MeshRenderer& renderer, dynamic_array<MaterialEntry>& entries)
{
    for (int32_t slot = 0; slot < renderer.GetMaterialCount(); ++slot)
    {
        const InstanceID id = renderer.GetMaterial(slot).GetInstanceID();
        Object* object = id != kInstanceIDNone ? DereferenceInstanceID(id) : nullptr;
        // The type is checked before the cast; an object of another type becomes a null entry,
        // just like an empty slot.
        Material* material = object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
        entries.push_back(MaterialEntry{material, renderer.GetSubsetIndex(slot)});
    }
}
}

void InitializeMetaPassPropertyNames()
{
    if (s_Names.initialized)
        return;
    s_Names.vertexControl = FastPropertyName::FromName("tovan_MetaVertexControl");
    s_Names.fragmentControl = FastPropertyName::FromName("tovan_MetaFragmentControl");
    s_Names.oneOverOutputBoost = FastPropertyName::FromName("tovan_OneOverOutputBoost");
    s_Names.maxOutputValue = FastPropertyName::FromName("tovan_MaxOutputValue");
    s_Names.useLinearSpace = FastPropertyName::FromName("tovan_UseLinearSpace");
    s_Names.mainTex = FastPropertyName::FromName("_MainTex");
    FindBuiltinVector("tovan_LightmapST", &s_Names.lightmapST);
    FindBuiltinVector("tovan_DynamicLightmapST", &s_Names.dynamicLightmapST);
    // Tied to the first name being valid, so a call that could not register it leaves the flag
    // clear and the next call tries again.
    s_Names.initialized = s_Names.vertexControl.IsValid();
}

// Finds the materials and mesh of each object, places it with its scale and offset, then draws one
// submesh per material. An object or material that cannot be drawn is skipped and the rest still
// go ahead.
void DrawMetaPassObjects(uint32_t flags, const MetaPassObjectList& objects, int32_t kind)
{
    InitializeMetaPassPropertyNames();
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = GetDefaultPassContext();

    Material* defaultMaterial = Material::GetDefaultPipelineMaterial();
    int32_t defaultPass = FindMetaPass(defaultMaterial);
    // The standard material stands in when the pipeline's default has no Meta pass. If neither has
    // one, defaultPass stays -1 and only materials with a Meta pass of their own are drawn.
    if (defaultPass == -1)
    {
        defaultMaterial = Material::GetStandardMaterial();
        defaultPass = FindMetaPass(defaultMaterial);
    }

    if (ShaderPropertySheet* globals = context.properties)
    {
        const Vector4f vertexControl = (flags & kGIMetaVertexControlX) != 0 ? Vector4f(1, 0, 0, 0) : Vector4f(0, 1, 0, 0);
        // An albedo render turns albedo on even without its flag, whereas emission depends on the
        // flags alone: kGIRenderAlbedo with flags 0 gives (1, 0, 0, 0), and kGIRenderEmission with
        // kGIMetaOutputBakedEmission gives (0, 1, 0, 0).
        const bool albedo = (flags & kGIMetaOutputAlbedo) != 0 || kind == kGIRenderAlbedo;
        const bool emission = (flags & (kGIMetaOutputRealtimeEmission | kGIMetaOutputBakedEmission)) != 0;
        const Vector4f fragmentControl(albedo ? 1.0f : 0.0f, emission ? 1.0f : 0.0f, 0.0f, 0.0f);
        globals->SetVector(s_Names.vertexControl, &vertexControl, 0);
        globals->SetVector(s_Names.fragmentControl, &fragmentControl, 0);
        globals->SetFloat(s_Names.oneOverOutputBoost, OneOverAlbedoBoost(), 0);
        globals->SetFloat(s_Names.maxOutputValue, 0.97f, 0);
        globals->SetFloat(s_Names.useLinearSpace, GetActiveColorSpace() == kLinearColorSpace ? 1.0f : 0.0f, 0);
    }

    dynamic_array<MaterialEntry> entries(kMemTempAlloc);
    for (const MetaPassObject& object : objects)
    {
        // The list is reused from object to object; entries left in it would draw the previous
        // object's materials on this mesh.
        entries.clear();
        Mesh* mesh = nullptr;
        const Mesh* secondMesh = nullptr;
        const ShaderPropertySheet* customProperties = nullptr;
        Object* terrain = nullptr;
        if (MeshRenderer* renderer = FindMeshRenderer(object.instanceID))
        {
            AppendRendererMaterials(*renderer, entries);
            mesh = renderer->GetCachedMesh();
            secondMesh = renderer->GetCachedAdditionalMesh();
            customProperties = renderer->GetRendererData().customProperties;
        }
        else if ((terrain = FindTerrain(object.instanceID)) != nullptr)
        {
            const TerrainModuleInterface& terrains = GetTerrainModule();
            if (Material* baseMap = terrains.GetTerrainBaseMapMaterial(terrain))
            {
                baseMap->SetTextureScaleAndOffset(s_Names.mainTex, object.textureScale, object.textureOffset);
                entries.push_back(MaterialEntry{baseMap, 0});
                mesh = terrains.GetTerrainGIQuadMesh(terrain);
                secondMesh = nullptr;
            }
        }
        // Catches an id that is neither a renderer nor a terrain, a terrain without a base map,
        // and a renderer without materials or mesh. It also guarantees that entries[0] exists for
        // the terrain reset at the end of the loop.
        if (entries.empty() || mesh == nullptr)
            continue;

        SetBuiltinLightmapST(device, object.lightmapScaleOffset);
        for (const MaterialEntry& entry : entries)
        {
            Material* material = nullptr;
            int32_t pass = -1;
            int32_t subShader = 0;
            const int32_t ownPass = entry.material != nullptr ? FindMetaPass(entry.material) : -1;
            if (ownPass != -1)
            {
                material = entry.material;
                pass = ownPass;
            }
            else if (defaultMaterial != nullptr && defaultPass != -1)
            {
                material = defaultMaterial;
                pass = defaultPass;
            }
            else
            {
                PrintConsole("GI: material '%s' does not have Meta pass, and could not find default material. Object '%s' will not be affecting GI.\n",
                             defaultMaterial != nullptr ? defaultMaterial->GetName() : "N/A", NameOfObjectOrNA(object.instanceID));
                continue;
            }
            subShader = material->GetShader()->GetParsedForm()->GetActiveSubShaderIndex();

            if (kind == kGIRenderEmission)
            {
                // The test looks at the material that will really be drawn, so a fallback default
                // must be emissive as well. With only the realtime flag set, a material that is
                // just baked-emissive gives false twice and is skipped; with both flags set,
                // either match is enough.
                const bool realtime = (flags & kGIMetaOutputRealtimeEmission) != 0 && IsRealtimeEmissive(*material);
                const bool baked = (flags & kGIMetaOutputBakedEmission) != 0 && IsBakedEmissive(*material);
                if (!realtime && !baked)
                    continue;
            }

            const int32_t channels = material->SetPass(pass, context, subShader, true);
            // The failure value has to be caught before the cast in the draw call, where -1 would
            // become a mask with all 32 bits set.
            if (channels == -1)
            {
                Object* loaded = FindLoadedObject(object.instanceID);
                ErrorStringObjectFormat(loaded != nullptr ? object.instanceID : 0,
                                        "GI: Setting up material '%s' failed. Does your shader have compilation errors? Object '%s' will not be affecting GI.",
                                        material->GetName(), loaded != nullptr ? loaded->GetName() : "N/A");
                continue;
            }
            if (customProperties != nullptr)
                device.SetShaderPropertiesCopied(customProperties);
            DrawMeshRaw(uint32_t(channels), *mesh, entry.subMesh, secondMesh);
        }
        // Only the terrain branch changes the texture transform. The base-map material is not
        // owned here, so it goes back to scale 1 and offset 0 instead of keeping this object's
        // values for its next user.
        if (terrain != nullptr)
        {
            const float scale[2] = {1.0f, 1.0f};
            const float offset[2] = {0.0f, 0.0f};
            entries[0].material->SetTextureScaleAndOffset(s_Names.mainTex, scale, offset);
        }
    }

    if (ShaderPropertySheet* globals = context.properties)
    {
        // With both controls at zero, later draws that share these globals find neither albedo nor
        // emission selected. The other three globals keep their values until the next call sets
        // them.
        const Vector4f zero(0, 0, 0, 0);
        globals->SetVector(s_Names.vertexControl, &zero, 0);
        globals->SetVector(s_Names.fragmentControl, &zero, 0);
    }
}

namespace
{
// Each 4-byte texel from A, R, G, B to R, G, B, A.
void RotateARGBToRGBA(ImageReference& image)
{
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        // The pointer is fetched anew for each row, because a row in memory may be longer than its
        // width times 4 bytes.
        uint8_t* texel = image.GetRowPtr(y);
        for (int x = 0; x < image.GetWidth(); ++x, texel += 4)
        {
            // Saved first because the next line overwrites it: the bytes 255, 10, 20, 30 become
            // 10, 20, 30, 255.
            const uint8_t alpha = texel[0];
            texel[0] = texel[1];
            texel[1] = texel[2];
            texel[2] = texel[3];
            texel[3] = alpha;
        }
    }
}
}

// The early exits come before any device state is touched, so a false from them needs no clean-up.
// After that the function runs to its end even when the read-back fails, so that the saved state
// is restored and the target released.
bool RenderMetaPassToImage(int32_t kind, const MetaPassObjectList& objects, uint32_t flags, ImageReference& image, bool rotateToRGBA)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    // The pool reads sides below 1 as fractions of the current camera: an empty image has no target.
    if (pool == nullptr || !IsGfxDevice() || image.GetWidth() < 1 || image.GetHeight() < 1 || image.GetImageData() == nullptr)
        return false;
    const int32_t colorFormat = kind == kGIRenderEmission ? 2 : kRTFormatARGB32;
    const int32_t readWrite = kind == kGIRenderAlbedo ? 2 : 1;
    RenderTexture* target = pool->GetTempBuffer(image.GetWidth(), image.GetHeight(), kDepthFormatNone, colorFormat, 0, readWrite, 1, 0);
    if (target == nullptr)
        return false;

    GfxDevice& device = GetGfxDevice();
    // A frame is begun only when the caller is not already inside one, and only a frame begun here
    // is ended; ending the caller's would cut its rendering short.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    const bool sRGBWrite = device.GetSRGBWrite();
    // Albedo is written with sRGB encoding, which spends more of the 8 bits on dark tones;
    // emission is written as it is.
    device.SetSRGBWrite(kind == kGIRenderAlbedo);
    RenderTexture::SetActive(target, 0, -1, 0);
    const float clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Texels that no object covers stay zero in all four channels, alpha included.
    device.Clear(kClearColor | kClearDepth | kClearStencil, clearColor, 1.0f, 0);

    // The three matrices must be read before the calls below replace them, so that the caller's
    // rendering can carry on with its own.
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f world = device.GetWorldMatrix();
    const Matrix4x4f projection = device.GetProjectionMatrix();
    device.SetInvertProjectionMatrix(false);
    Matrix4x4f ortho;
    // The unit square fills the whole target: with a width of 256 texels, u = 0.25 lands at x =
    // 64. The identity view and world matrices add no movement of their own.
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    device.SetProjectionMatrix(ortho);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);

    DrawMetaPassObjects(flags, objects, kind);
    // The fill reaches only texels whose centre lies inside a triangle; the lines also touch
    // texels along its edges. The previous mode is read first so that it can be put back.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(true);
    DrawMetaPassObjects(flags, objects, kind);
    device.SetWireframe(wireframe);

    // This reads the active target, so it has to come before the target goes back to the pool.
    const bool read = device.ReadbackImage(image, 0, 0, image.GetWidth(), image.GetHeight(), 0, 0);

    device.SetSRGBWrite(sRGBWrite);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    pool->ReleaseTempBuffer(target);
    if (beganFrame)
        device.EndFrame();
    // Works on the image in main memory only, so it can wait until the frame has ended; after a
    // failed read there is nothing to rotate.
    if (rotateToRGBA && read)
        RotateARGBToRGBA(image);
    RenderTexture::SetActive(nullptr);
    return read;
}

bool RenderMetaPassToImageResized(int32_t kind, int32_t width, int32_t height, const MetaPassObjectList& objects, uint32_t flags, Image& image,
                                  bool rotateToRGBA)
{
    image.ReformatImage(width, height, ImageFormatForFlags(flags));
    return RenderMetaPassToImage(kind, objects, flags, image, rotateToRGBA);
}

namespace
{
// The destination is written only after a successful render, so a false result leaves the caller's
// buffer as it was.
bool RenderGIImage(int32_t kind, int32_t width, int32_t height, const MetaPassObjectList& objects, void* destination, int32_t downsampleSteps,
                   int32_t dilationPasses, uint32_t flags, bool postProcess, const GIChartMap* chartMap)
{
    Image image;
    image.ReformatImage(width, height, ImageFormatForFlags(flags));
    // Only albedo asks for the rotation, as its writer is given R, G, B, A bytes while emission
    // texels are halves.
    if (!RenderMetaPassToImage(kind, objects, flags, image, kind == kGIRenderAlbedo))
        return false;
    if (kind == kGIRenderAlbedo)
        WriteAlbedoImage(image, destination, downsampleSteps, dilationPasses, postProcess, chartMap);
    else
        WriteEmissionImage(image, destination, downsampleSteps, dilationPasses, postProcess, chartMap);
    return true;
}
}

bool RenderGIAlbedo(int32_t width, int32_t height, const MetaPassObjectList& objects, void* destination, int32_t downsampleSteps,
                    int32_t dilationPasses, uint32_t flags, bool postProcess, const GIChartMap* chartMap)
{
    // The null renderer counts as a device but draws nothing, hence the second test.
    if (!IsGfxDevice() || GetGfxDevice().GetRenderer() == kGfxRendererNull)
    {
        ErrorString("Error: Global Illumination requires a graphics device to render albedo.");
        return false;
    }
    return RenderGIImage(kGIRenderAlbedo, width, height, objects, destination, downsampleSteps, dilationPasses, flags, postProcess, chartMap);
}

bool RenderGIEmission(int32_t width, int32_t height, const MetaPassObjectList& objects, void* destination, int32_t downsampleSteps,
                      int32_t dilationPasses, uint32_t flags, bool postProcess, const GIChartMap* chartMap)
{
    // There is no test for the null renderer here. Without a device, the false comes from
    // RenderMetaPassToImage and no error is logged.
    return RenderGIImage(kGIRenderEmission, width, height, objects, destination, downsampleSteps, dilationPasses, flags, postProcess, chartMap);
}
