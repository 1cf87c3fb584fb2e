/*
 * Lets tests run the pre-pass or deferred path against a recording device and then inspect what
 * reached it. The device's answers copy each state description into a DeviceWatch and remember the
 * one last set, and a draw or clear goes through See, which stores that state with the target and
 * fade. A test adds objects and lights, calls Render or RenderDeferred, and reads the draws
 * through DrawsOf or Whats. The answers reach the watch through a file-wide pointer, so it must be
 * set before the device is used.
 */
#pragma once
// The recording-device fixture of the deferred paths' tests: a camera with its cull, render nodes
// with one material each, lights, the built-in shader settings, and a watch over what the device
// sees (clears, object draws, light draws with the target and the render states in force).
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Deferred/LightBufferLights.h"
#include "Runtime/Camera/Deferred/LightPrePassStencil.h"
#include "Runtime/Camera/Deferred/PrePassContext.h"
#include "Runtime/Camera/Deferred/DeferredShading.h"
#include "Runtime/Camera/Deferred/PrePassRenderLoop.h"
#include "Runtime/Camera/ReflectionProbesContext.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderObject.h"
#include "Runtime/Camera/RenderLoops/ShadowCache.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowBuiltins.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/Testing/Camera/StagePrograms.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GfxRenderStateDesc.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/RenderSurfaceMap.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture/TextureSheetQueries.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/Graphics/CameraEventRecorder.h"
#include "Runtime/Testing/Graphics/LightTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
using shaderruntimetests::PassDesc;
using shaderruntimetests::SubShaderDesc;

// What the device saw, in order: clears, object draws and light draws, each with the target and
// the stencil state in force.
struct SeenDraw
{
    // Kind of draw followed by its details: "node 3", "clear" with flags and red value, "quad" or
    // "mesh".
    std::string what;
    // Copied as text at draw time, so it stays readable after the texture is released or renamed.
    std::string target;
    GfxStencilStateDesc stencil;
    int32_t reference;
    GfxDepthStateDesc depth;
    GfxRasterStateDesc raster;
    // Nonzero just for mesh draws, where it tells the light volumes apart.
    uint32_t indexCount;
    // Taken from the default pass context's keywords at the time of the draw; false when there is
    // no context.
    bool softShadows;
    // The render texture of colour slot 0 (null: the camera's target).
    const RenderTexture* active;
    // "tovan_LightmapFade" as the draw saw it.
    Vector4f lightmapFade;
};

// Holds the log and the state currently in force. The log is not cleared between renders, so a
// test that renders twice finds both runs in it.
struct DeviceWatch
{
    std::vector<SeenDraw> draws;
    std::vector<int32_t> events;
    // The addresses of these elements serve as the device's state handles. A deque keeps them
    // valid while more are appended at the back; a vector would move them.
    std::deque<GfxStencilStateDesc> stencils;
    std::deque<GfxDepthStateDesc> depths;
    std::deque<GfxRasterStateDesc> rasters;
    // Zeroed until the first state is set, so a draw made before that shows an all-zero
    // description.
    GfxStencilStateDesc stencil = {};
    int32_t reference = 0;
    GfxDepthStateDesc depth = {};
    GfxRasterStateDesc raster = {};
};
// Captureless lambdas cannot hold the fixture, so they find the running test's watch here. Being
// in an unnamed namespace, each source that includes this header has its own pointer.
DeviceWatch* s_Watch = nullptr;

// "camera" stands for no active render texture in slot 0.
std::string ActiveTargetName()
{
    RenderTexture* active = RenderTexture::GetActive(0);
    return active != nullptr ? active->GetName() : "camera";
}

// Copies the four floats, because the built-in value is overwritten as the frame goes on.
Vector4f FadeSeen()
{
    const float* fade = GetGfxDevice().GetBuiltinParamValues().GetVector(kBuiltinVecLightmapFade);
    return Vector4f(fade[0], fade[1], fade[2], fade[3]);
}

void See(const std::string& what, uint32_t indexCount = 0)
{
    const ShaderPassContext* context = GetDefaultPassContextPtr();
    // Aggregate initialisation follows the declaration order of SeenDraw, so a field added there
    // needs its value at the same place here.
    s_Watch->draws.push_back({what, ActiveTargetName(), s_Watch->stencil, s_Watch->reference, s_Watch->depth, s_Watch->raster, indexCount,
                              context != nullptr && context->keywords.IsEnabled(kKeywordShadowsSoft), RenderTexture::GetActive(0),
                              FadeSeen()});
}

// Stands in for a renderer's draw callback: it issues no geometry and just logs the node's index.
void SeeNodeDraw(const RenderNodeQueue&, uint32_t nodeIndex, const RenderNodeDrawArgs&)
{
    See("node " + std::to_string(nodeIndex));
}

// Joins description and target for comparing whole sequences, for example "node 0 @camera".
std::vector<std::string> Whats(const std::vector<SeenDraw>& draws)
{
    std::vector<std::string> out;
    for (const SeenDraw& draw : draws)
        out.push_back(draw.what + " @" + draw.target);
    return out;
}

// Defaults describe an unshadowed point light that crosses neither the near nor the far plane and
// lights all layers. A test overrides just the fields it is about.
struct LightDesc
{
    int32_t type = kLightPoint;
    float range = 5.0f;
    bool near = false;
    bool far = false;
    // Height of the light's screen rectangle; its position and its width of 0.5 are fixed in
    // AddLight.
    float screenHeight = 0.1f;
    int32_t bakeKind = 0;
    uint32_t cullingMask = 0xFFFFFFFFu;
    // Any nonzero value also sets the culled light's castsShadows flag.
    int32_t shadowType = 0;
};

class DeferredPathFixture : public lighttest::LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        // The camera library's wiring row makes it in the player.
        RenderManager::Create();
        // Must precede WatchDevice's first answer and the event recorder, both of which write
        // through this pointer.
        s_Watch = &watch;
        SetMainThreadId();
        InitShaderKeywords();
        shaderruntimetests::EnsureShaderObjectModel();
        (void)shaderruntimetests::InstallErrorShader();
        SetThreadGfxDevice(device);
        AnswerGpuPrograms(*device);
        WatchDevice();
        // Remembers whether this fixture made the context, so that TearDown destroys it just in
        // that case.
        madePassContext = GetDefaultPassContextPtr() == nullptr;
        if (madePassContext)
            CreateDefaultPassContext();
        CreateTempRenderTexturePool();
        // Render textures by their bound surfaces, texture properties by their textures' ids.
        CreateRenderSurfaceMap();
        InstallTextureSheetQueries();
        InstallGraphicsSettings();
        // Drops a material cached by an earlier test, whose shader has been destroyed since.
        ResetPrePassMaterials();

        // Three kinds of shader: one with both pre-pass light modes, one with a forward pass
        // alone, whose objects should end up in the leftovers, and one with two untagged passes,
        // the minimum the lighting stage accepts.
        prePassShader = NewShader("PrePassTest/Lit", {{"LightMode", "PrePassBase"}, {"LightMode", "PrePassFinal"}});
        forwardShader = NewShader("PrePassTest/ForwardOnly", {{"LightMode", "ForwardBase"}});
        lightShader = NewShader("PrePassTest/LegacyDeferred", {{}, {}});
        UseLegacyDeferredShader(lightShader);

        camera = NewCamera();
        results = CreateCullResults();
        shared = &results->GetOrCreateSharedData();
        loop = CreateForwardRenderLoop(camera, *shared);
        stack = std::make_unique<CameraStackScope>(*camera);
        // Nodes keep pointers to elements of this vector, so it must not reallocate. A test can
        // therefore add up to 64 objects.
        slots.reserve(64);
        events = std::make_unique<cameratest::CameraEventRecorder>(*camera, *device, [](int32_t event) { s_Watch->events.push_back(event); });
    }
    // Undoes SetUp from the users down to what they use: the recorder and camera stack, then the
    // loop before the cull results whose shared data it was made with, then materials before their
    // shaders. The watch pointer is cleared after the device is detached.
    void TearDown() override
    {
        events.reset();
        stack.reset();
        ForwardRenderLoop::Release(loop);
        DestroyCullResults(results);
        // Gives back the reference taken at creation; the one held by the culled light is
        // separate.
        for (SharedLightData* light : lights)
            light->Release();
        for (Material* material : materials)
            DestroySingleObject(material);
        for (Object* object : objectsToDestroy)
            DestroySingleObject(object);
        // The cached materials refer to shaders destroyed just above, so the next test must not
        // find them.
        ResetPrePassMaterials();
        ResetDeferredShadingMaterials();
        DeleteTempRenderTexturePool();
        RemoveTextureSheetQueries();
        DestroyRenderSurfaceMap();
        if (madePassContext)
            DestroyDefaultPassContext();
        shaderruntimetests::UninstallErrorShader();
        SetThreadGfxDevice(nullptr);
        s_Watch = nullptr;
        LightTest::TearDown();
    }

    void WatchDevice()
    {
        // Returns the address of the stored copy as an opaque handle; SetStencilState casts it
        // back to read the description.
        device->answers.CreateStencilState = [](const GfxStencilStateDesc& desc) {
            s_Watch->stencils.push_back(desc);
            return reinterpret_cast<DeviceStencilState*>(&s_Watch->stencils.back());
        };
        device->answers.SetStencilState = [](const DeviceStencilState* state, int reference) {
            // A null state leaves the last description in force, but the reference value is still
            // updated.
            if (state != nullptr)
                s_Watch->stencil = *reinterpret_cast<const GfxStencilStateDesc*>(state);
            s_Watch->reference = reference;
        };
        device->answers.CreateDepthState = [](const GfxDepthStateDesc& desc) {
            s_Watch->depths.push_back(desc);
            return reinterpret_cast<DeviceDepthState*>(&s_Watch->depths.back());
        };
        device->answers.SetDepthState = [](const DeviceDepthState* state) {
            if (state != nullptr)
                s_Watch->depth = *reinterpret_cast<const GfxDepthStateDesc*>(state);
        };
        device->answers.CreateRasterState = [](const GfxRasterStateDesc& desc) {
            s_Watch->rasters.push_back(desc);
            return reinterpret_cast<DeviceRasterState*>(&s_Watch->rasters.back());
        };
        device->answers.SetRasterState = [](const DeviceRasterState* state) {
            if (state != nullptr)
                s_Watch->raster = *reinterpret_cast<const GfxRasterStateDesc*>(state);
        };
        device->answers.Clear = [](uint32_t flags, const float* color, float, uint32_t) {
            // Logs the flags as a decimal number and the red channel cut to an integer, so a clear
            // to 1.0 ends in "1" and one to 0.5 in "0". A missing colour is shown as "-".
            See("clear " + std::to_string(flags) + " " + (color != nullptr ? std::to_string(int(color[0])) : "-"));
        };
        device->answers.ImmediateEnd = []() { See("quad"); };
        device->answers.DrawBuffers = [](GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange* ranges, int count, VertexDeclaration*) {
            // Just the first range counts, which is enough for meshes drawn with one range; with
            // no range the count is 0.
            See("mesh", count > 0 ? ranges[0].indexCount : 0);
        };
    }

    // One sub-shader with one pass per light mode given (an empty pair: a pass without one).
    Shader* NewShader(const char* name, std::vector<std::pair<std::string, std::string>> passTags)
    {
        std::vector<PassDesc> passes;
        for (const auto& tag : passTags)
        {
            PassDesc pass;
            if (!tag.first.empty())
                pass.tags = {tag};
            passes.push_back(pass);
        }
        Shader* shader = shaderruntimetests::MakeLoadedShader(name, {SubShaderDesc{passes}});
        GiveStagePrograms(*shader);
        // The fixture owns the shader from here on and destroys it in TearDown, after the
        // materials.
        objectsToDestroy.push_back(shader);
        return shader;
    }
    void UseLegacyDeferredShader(Shader* shader) { UseBuiltinShader(kBuiltinShaderLegacyDeferred, shader); }
    // Passing null sets the mode to 0, which the pre-pass treats as no shader: lighting is then
    // skipped.
    void UseBuiltinShader(int32_t kind, Shader* shader)
    {
        BuiltinShaderSettings& builtin = settings->GetBuiltinShaderSettings(kind);
        builtin.m_Mode = shader != nullptr ? 1 : 0;
        builtin.m_Shader = PPtr<Shader>(shader);
    }
    // Adds a render node with one material and the matching entry in the opaque list. The defaults
    // give layer 0, no lightmap and a box at depth 5 that receives no shadows.
    void AddObject(Shader* shader, int32_t layer = 0, uint16_t lightmapIndex = 0xFFFF, float z = 5.0f, bool receives = false)
    {
        Material* material = Material::CreateMaterial(shader, 0);
        materials.push_back(material);
        // The node points at this slot, so the slot has to be in place before the node is filled
        // in.
        slots.push_back({material->AcquireSharedMaterialData(), -1});
        RenderNode node;
        // Fields not set below must be zero, as the queue stores the node as it stands.
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.rendererData.worldMatrix.SetIdentity();
        node.rendererData.worldBounds = AABB(Vector3f(0.0f, 0.0f, z), Vector3f(0.5f, 0.5f, 0.5f));
        node.rendererData.sortingGroupWord = kNoSortingGroupWord;
        node.rendererData.lightmapIndex = lightmapIndex;
        node.rendererData.realtimeLightmapIndex = 0xFFFF;
        node.rendererData.flags = receives ? kReceiveShadowsBit : 0;
        node.layer = layer;
        node.materialCount = 1;
        node.materials = &slots.back();
        node.drawCallback = &SeeNodeDraw;
        shared->nodeQueue.GetNodeArray().push_back(node);
        // The renderer count has to follow the array, since the node was pushed directly into it.
        shared->nodeQueue.SetRendererNodeCount(int32_t(shared->nodeQueue.GetNodeCount()));

        ForwardRenderObject object;
        std::memset(static_cast<void*>(&object), 0, sizeof(object));
        object.shader = shader;
        object.nodeIndex = int32_t(shared->nodeQueue.GetNodeCount() - 1);
        object.subShaderIndex = -1;
        object.renderQueue = 2000;
        // Distinct for each node: node 0 gives 0, node 1 gives 1048576, node 2 gives 2097152.
        object.materialKey = uint32_t(object.nodeIndex) << 20;
        opaque.push_back(object);
    }
    // One reflection probe slot around every node, with the cube cubeID, which the given node finds
    // as its own blend; the others keep the default one.
    void GiveNodeItsOwnProbe(uint32_t nodeIndex, int32_t cubeID)
    {
        RenderNode& node = shared->nodeQueue.GetNodeArray()[nodeIndex];
        // The bits are or-ed in, so a receive-shadows bit set by AddObject survives.
        node.rendererData.flags = uint8_t(node.rendererData.flags | (1u << kReflectionProbeUsageShift));
        ReflectionProbeData probe;
        std::memset(static_cast<void*>(&probe), 0, sizeof(probe));
        probe.textureID = cubeID;
        probe.localToWorld.SetIdentity();
        probe.valid = 1;
        shared->reflectionProbes.data.push_back(probe);
        // Data and bounds are parallel arrays, so both grow together and share the slot index.
        shared->reflectionProbes.bounds.push_back(AABB(Vector3f(0, 0, 0), Vector3f(1000, 1000, 1000)));
        node.reflectionProbeQueryBounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        node.ownReflectionProbeSlot = -1;
    }
    // Makes the light's data and a culled entry for it, always marked on screen. The entry goes to
    // the end of the list and hasMainLight is not touched, so a test that wants a main light adds
    // it first and sets that flag itself.
    SharedLightData& AddLight(const LightDesc& desc)
    {
        SharedLightData* data = SharedLightData::Create(kMemRenderer);
        data->m_Type = desc.type;
        data->m_Range = desc.range;
        data->m_SpotAngle = 60.0f;
        data->m_LocalToWorld.SetIdentity();
        data->m_WorldToLocal.SetIdentity();
        data->m_Shadows.m_Type = desc.shadowType;
        data->m_Shadows.m_Strength = 1.0f;
        data->ComputeDerived();
        data->UpdateSpotAngleValues();
        // The first light gets 1000, the next 1001. The shadow cache is searched by this ID.
        // ClearLights does not shrink the fixture's list, so IDs are not reused within a test.
        data->m_OwnerInstanceID = InstanceID(1000 + int32_t(lights.size()));
        lights.push_back(data);
        ActiveLight light;
        std::memset(static_cast<void*>(&light), 0, sizeof(light));
        // The list entry holds a reference of its own, apart from the fixture's; ClearLights
        // releases it.
        data->AddRef();
        light.light = data;
        light.lightType = desc.type;
        light.cullingMask = desc.cullingMask;
        light.lightmapBakeType = desc.bakeKind;
        light.intersectsNear = desc.near;
        light.intersectsFar = desc.far;
        light.isOnScreen = true;
        light.shadowCasterIndex = -1;
        light.castsShadows = desc.shadowType != 0;
        light.screenRect[0] = Rectf(0.25f, 0.25f, 0.5f, desc.screenHeight);
        shared->lights.lights.push_back(light);
        return *data;
    }
    // Removes the culled entries and their references. The data stays alive through the fixture's
    // own references until TearDown, so a reference returned by AddLight can still be read.
    void ClearLights()
    {
        for (ActiveLight& light : shared->lights.lights)
            light.light->Release();
        shared->lights.lights.clear();
    }
    // Runs the deferred shading path on the same scene as Render, so both can be compared.
    PrePassOutputs RenderDeferred()
    {
        PrePassOutputs outputs;
        leftovers.clear();
        RenderDeferredShading(*loop, *results, opaque, leftovers, outputs);
        return outputs;
    }
    // The leftovers start empty on each call, but `opaque` stays and is left in sorted order;
    // identify objects by nodeIndex and not by position.
    PrePassOutputs Render()
    {
        PrePassOutputs outputs;
        leftovers.clear();
        DoPrePassRenderLoop(*loop, *results, opaque, leftovers, outputs);
        return outputs;
    }
    // The draws whose description starts with the prefix.
    std::vector<SeenDraw> DrawsOf(const std::string& prefix) const
    {
        std::vector<SeenDraw> out;
        // A plain prefix test: "node 1" also selects "node 10", and an empty prefix selects all
        // draws.
        for (const SeenDraw& draw : watch.draws)
            if (draw.what.compare(0, prefix.size(), prefix) == 0)
                out.push_back(draw);
        return out;
    }
    // Reads the default context's sheet, for example "_CameraNormalsTexture" after a render. The
    // result is -1 when the sheet or the property is absent.
    int32_t GlobalTextureID(const char* name) const
    {
        const ShaderPropertySheet* sheet = GetDefaultPassContext().properties;
        const int32_t index = sheet != nullptr ? sheet->Find(FastPropertyName::FromName(name), kShaderPropTexture) : -1;
        if (index < 0)
            return -1;
        return sheet->GetTextureEntryAt(int32_t(ShaderPropertySheet::GetOffset(sheet->GetDescriptor(index))))->textureId;
    }
    // Meshes of the built-in table's volume names, each drawn with its own index count.
    void ProvideVolumeMeshes(std::vector<int> present = {0, 1, 2})
    {
        // The count shrinks by three per volume: entry 0 is drawn with 9 indices, entry 1 with 6
        // and entry 2 with 3. SeenDraw::indexCount thus shows which volume a light used. Call this
        // before rendering, as the path looks the meshes up during the frame.
        const uint16_t indices[9] = {0, 1, 2, 0, 2, 1, 1, 2, 0};
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        for (int which : present)
        {
            const InstanceID id = GetBuiltinResourceManager().FindInstanceID(Mesh::GetTypeStatic(), core::string(kLightVolumeMeshNames[which]));
            ASSERT_NE(id, kInstanceIDNone);
            // Produced under the built-in resource's own ID, so a lookup by name finds this small
            // mesh.
            Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetTypeStatic(), Mesh::GetTypeStatic(), id, kMemBaseObject, kCreateObjectDefault));
            mesh->SetVertices(positions, 3);
            (void)mesh->SetIndices16(indices, uint32_t(9 - 3 * which), 0, kMeshTopologyTriangles);
            objectsToDestroy.push_back(mesh);
        }
    }

    DeviceWatch watch;
    bool madePassContext = false;
    Shader* prePassShader = nullptr;
    Shader* forwardShader = nullptr;
    Shader* lightShader = nullptr;
    Camera* camera = nullptr;
    CullResults* results = nullptr;
    CullResultsSharedData* shared = nullptr;
    ForwardRenderLoop* loop = nullptr;
    std::unique_ptr<CameraStackScope> stack;
    std::unique_ptr<cameratest::CameraEventRecorder> events;
    std::vector<RenderNodeMaterial> slots;
    std::vector<Material*> materials;
    std::vector<Object*> objectsToDestroy;
    // One creation reference per light made in this test, including those already removed from the
    // culled list.
    std::vector<SharedLightData*> lights;
    dynamic_array<ForwardRenderObject> opaque{kMemTempAlloc};
    dynamic_array<ForwardRenderObject> leftovers{kMemTempAlloc};
};
}
