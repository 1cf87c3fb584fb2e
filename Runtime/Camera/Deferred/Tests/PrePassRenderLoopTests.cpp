// The light pre-pass path on the recording device: the order of its camera events and the
// buffers it makes, the objects it hands back to the forward loop, the stencil states of its base
// pass and of each light, the shapes its lights are drawn with, and what it does when the pool,
// the built-in shader or a volume mesh is missing.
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
#include "Runtime/Camera/Deferred/PrePassRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderObject.h"
#include "Runtime/Camera/RenderLoops/ShadowCache.h"
#include "Runtime/Camera/RenderLoops/Tests/StagePrograms.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GfxRenderStateDesc.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/RendererType.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Light/SharedLightData.h"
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
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Runtime/Material.h"
#include "Runtime/Shaders/Runtime/Shader.h"
#include "Runtime/Shaders/Runtime/ShaderPassContext.h"
#include "Runtime/Shaders/Runtime/SharedMaterialData.h"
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
    std::string what;
    std::string target;
    GfxStencilStateDesc stencil;
    int32_t reference;
    GfxDepthStateDesc depth;
    GfxRasterStateDesc raster;
    uint32_t indexCount;
    bool softShadows;
};

struct DeviceWatch
{
    std::vector<SeenDraw> draws;
    std::vector<int32_t> events;
    std::deque<GfxStencilStateDesc> stencils;
    std::deque<GfxDepthStateDesc> depths;
    std::deque<GfxRasterStateDesc> rasters;
    GfxStencilStateDesc stencil = {};
    int32_t reference = 0;
    GfxDepthStateDesc depth = {};
    GfxRasterStateDesc raster = {};
};
DeviceWatch* s_Watch = nullptr;

std::string ActiveTargetName()
{
    RenderTexture* active = RenderTexture::GetActive(0);
    return active != nullptr ? active->GetName() : "camera";
}

void See(const std::string& what, uint32_t indexCount = 0)
{
    const ShaderPassContext* context = GetDefaultPassContextPtr();
    s_Watch->draws.push_back({what, ActiveTargetName(), s_Watch->stencil, s_Watch->reference, s_Watch->depth, s_Watch->raster, indexCount,
                              context != nullptr && context->keywords.IsEnabled(kKeywordShadowsSoft)});
}

void SeeNodeDraw(const RenderNodeQueue&, uint32_t nodeIndex, const RenderNodeDrawArgs&)
{
    See("node " + std::to_string(nodeIndex));
}

std::vector<std::string> Whats(const std::vector<SeenDraw>& draws)
{
    std::vector<std::string> out;
    for (const SeenDraw& draw : draws)
        out.push_back(draw.what + " @" + draw.target);
    return out;
}

struct LightDesc
{
    int32_t type = kLightPoint;
    float range = 5.0f;
    bool near = false;
    bool far = false;
    float screenHeight = 0.1f;
    int32_t bakeKind = 0;
    uint32_t cullingMask = 0xFFFFFFFFu;
    int32_t shadowType = 0;
};

class PrePassTest : public lighttest::LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        s_Watch = &watch;
        SetMainThreadId();
        InitShaderKeywords();
        shaderruntimetests::EnsureShaderObjectModel();
        (void)shaderruntimetests::InstallErrorShader();
        SetThreadGfxDevice(device);
        AnswerGpuPrograms(*device);
        WatchDevice();
        madePassContext = GetDefaultPassContextPtr() == nullptr;
        if (madePassContext)
            CreateDefaultPassContext();
        CreateTempRenderTexturePool();
        // Render textures by their bound surfaces, texture properties by their textures' ids.
        CreateRenderSurfaceMap();
        InstallTextureSheetQueries();
        InstallGraphicsSettings();
        ResetPrePassMaterials();

        prePassShader = NewShader("PrePassTest/Lit", {{"LightMode", "PrePassBase"}, {"LightMode", "PrePassFinal"}});
        forwardShader = NewShader("PrePassTest/ForwardOnly", {{"LightMode", "ForwardBase"}});
        lightShader = NewShader("PrePassTest/LegacyDeferred", {{}, {}});
        UseLegacyDeferredShader(lightShader);

        camera = NewCamera();
        results = CreateCullResults();
        shared = &results->GetOrCreateSharedData();
        loop = CreateForwardRenderLoop(camera, *shared);
        stack = std::make_unique<CameraStackScope>(*camera);
        slots.reserve(64);
        events = std::make_unique<cameratest::CameraEventRecorder>(*camera, *device, [](int32_t event) { s_Watch->events.push_back(event); });
    }
    void TearDown() override
    {
        events.reset();
        stack.reset();
        ForwardRenderLoop::Release(loop);
        DestroyCullResults(results);
        for (SharedLightData* light : lights)
            light->Release();
        for (Material* material : materials)
            DestroySingleObject(material);
        for (Object* object : objectsToDestroy)
            DestroySingleObject(object);
        ResetPrePassMaterials();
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
        device->answers.CreateStencilState = [](const GfxStencilStateDesc& desc) {
            s_Watch->stencils.push_back(desc);
            return reinterpret_cast<DeviceStencilState*>(&s_Watch->stencils.back());
        };
        device->answers.SetStencilState = [](const DeviceStencilState* state, int reference) {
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
            See("clear " + std::to_string(flags) + " " + (color != nullptr ? std::to_string(int(color[0])) : "-"));
        };
        device->answers.ImmediateEnd = []() { See("quad"); };
        device->answers.DrawBuffers = [](GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange* ranges, int count, VertexDeclaration*) {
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
        objectsToDestroy.push_back(shader);
        return shader;
    }
    void UseLegacyDeferredShader(Shader* shader)
    {
        BuiltinShaderSettings& builtin = settings->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferred);
        builtin.m_Mode = shader != nullptr ? 1 : 0;
        builtin.m_Shader = PPtr<Shader>(shader);
    }
    void AddObject(Shader* shader, int32_t layer = 0, uint16_t lightmapIndex = 0xFFFF, float z = 5.0f, bool receives = false)
    {
        Material* material = Material::CreateMaterial(shader, 0);
        materials.push_back(material);
        slots.push_back({material->AcquireSharedMaterialData(), -1});
        RenderNode node;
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
        shared->nodeQueue.SetRendererNodeCount(int32_t(shared->nodeQueue.GetNodeCount()));

        ForwardRenderObject object;
        std::memset(static_cast<void*>(&object), 0, sizeof(object));
        object.shader = shader;
        object.nodeIndex = int32_t(shared->nodeQueue.GetNodeCount() - 1);
        object.subShaderIndex = -1;
        object.renderQueue = 2000;
        object.materialKey = uint32_t(object.nodeIndex) << 20;
        opaque.push_back(object);
    }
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
        data->m_OwnerInstanceID = InstanceID(1000 + int32_t(lights.size()));
        lights.push_back(data);
        ActiveLight light;
        std::memset(static_cast<void*>(&light), 0, sizeof(light));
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
    void ClearLights()
    {
        for (ActiveLight& light : shared->lights.lights)
            light.light->Release();
        shared->lights.lights.clear();
    }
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
        for (const SeenDraw& draw : watch.draws)
            if (draw.what.compare(0, prefix.size(), prefix) == 0)
                out.push_back(draw);
        return out;
    }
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
        const uint16_t indices[9] = {0, 1, 2, 0, 2, 1, 1, 2, 0};
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        for (int which : present)
        {
            const InstanceID id = GetBuiltinResourceManager().FindInstanceID(Mesh::GetTypeStatic(), core::string(kLightVolumeMeshNames[which]));
            ASSERT_NE(id, kInstanceIDNone);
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
    std::vector<SharedLightData*> lights;
    dynamic_array<ForwardRenderObject> opaque{kMemTempAlloc};
    dynamic_array<ForwardRenderObject> leftovers{kMemTempAlloc};
};

TEST_F(PrePassTest, EmptyListRunsEveryEventAndClearsTheFakeLightBuffer)
{
    for (bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr ? "HDR" : "LDR");
        watch.draws.clear();
        watch.events.clear();
        camera->SetUsingHDRTarget(hdr);
        (void)Render();
        EXPECT_EQ(watch.events, (std::vector<int32_t>{4, 5, 6, 7, 8, 9}));
        const std::string clearValue = hdr ? "0" : "1";
        const std::vector<std::string> expected = {"clear 7 0 @Deferred NormalsSpec", "clear 7 " + clearValue + " @Fake Light Buffer"};
        std::vector<std::string> seen = Whats(watch.draws);
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 2), expected);
        RenderTexture* fake = GetCurrentCameraStackState()->FindTemporaryBuiltinRT(kBuiltinRTLightBuffer);
        ASSERT_NE(fake, nullptr);
        EXPECT_EQ(fake->GetWidth(), 16);
        EXPECT_EQ(fake->GetHeight(), 16);
        EXPECT_EQ(GlobalTextureID("_LightBuffer"), fake->GetTextureID());
        GetCurrentCameraStackState()->ReleaseTemporaries();
    }
}

TEST_F(PrePassTest, WithoutAUsableLegacyShaderTheLightingPhaseIsSkipped)
{
    CreateBuiltinTextures();
    Shader* onePass = NewShader("PrePassTest/OnePass", {{}});
    for (Shader* shader : {static_cast<Shader*>(nullptr), onePass})
    {
        SCOPED_TRACE(shader != nullptr ? "one pass" : "no shader");
        UseLegacyDeferredShader(shader);
        watch.events.clear();
        AddLight({kLightDirectional});
        (void)Render();
        EXPECT_EQ(watch.events, (std::vector<int32_t>{4, 5, 8, 9}));
        EXPECT_EQ(GetCurrentCameraStackState()->FindTemporaryBuiltinRT(kBuiltinRTLightBuffer), nullptr);
        EXPECT_EQ(GlobalTextureID("_LightBuffer"), GetBuiltinWhiteTexture()->GetTextureID());
        camera->SetUsingHDRTarget(true);
        (void)Render();
        EXPECT_EQ(GlobalTextureID("_LightBuffer"), GetBuiltinBlackTexture()->GetTextureID());
        camera->SetUsingHDRTarget(false);
    }
}

TEST_F(PrePassTest, ObjectsWithoutAPrePassSubShaderGoForwardAndStillGrowTheReceiverBounds)
{
    AddObject(prePassShader);
    AddObject(forwardShader, 0, 0xFFFF, 8.0f, true);
    (void)Render();
    ASSERT_EQ(leftovers.size(), 1u);
    EXPECT_EQ(leftovers[0].nodeIndex, 1);
    // Node 0 is drawn by both passes, node 1 by neither.
    EXPECT_EQ(Whats(DrawsOf("node")), (std::vector<std::string>{"node 0 @Deferred NormalsSpec", "node 0 @camera"}));

    LayerStencilChannels channels;
    BuildLayerStencilChannels(0, channels);
    PrePassReceivers receivers;
    dynamic_array<ForwardRenderObject> handedBack(kMemTempAlloc);
    // A shadow distance that takes in the receiver.
    PrePassContext context;
    context.camera = camera;
    context.results = results;
    context.shared = shared;
    context.nodes = &shared->nodeQueue;
    context.passContext = &GetDefaultPassContext();
    context.device = device;
    context.viewMatrix.SetIdentity();
    context.viewMatrix.Get(2, 2) = -1.0f;
    context.shadowDistance = 20.0f;
    (void)RenderPrePassBasePass(context, opaque.data(), uint32_t(opaque.size()), channels, handedBack, receivers);
    EXPECT_TRUE(receivers.present);
    EXPECT_FLOAT_EQ(receivers.bounds.m_Min.z, 7.5f);
    EXPECT_FLOAT_EQ(receivers.bounds.m_Max.z, 8.5f);
}

TEST_F(PrePassTest, ClearFlagsNothingKeepsTheCameraDepthAndStencil)
{
    struct Case
    {
        uint32_t clearFlags;
        std::string clear;
    };
    for (const Case& c : {Case{kCameraClearNothing, "clear 1 0 @Deferred NormalsSpec"}, Case{kCameraClearSkybox, "clear 7 0 @Deferred NormalsSpec"}})
    {
        watch.draws.clear();
        camera->SetClearFlags(c.clearFlags);
        (void)Render();
        ASSERT_FALSE(watch.draws.empty());
        EXPECT_EQ(Whats(watch.draws)[0], c.clear);
    }
}

TEST_F(PrePassTest, BasePassWritesEachObjectsReferenceWithMask239)
{
    // Lights excluding layers 3 and 7: layer 3 gets channel 3 (8), layer 7 channel 2 (4).
    AddLight({kLightPoint, 5.0f, false, false, 0.1f, 0, ~(1u << 3)});
    AddLight({kLightPoint, 5.0f, false, false, 0.1f, 0, ~(1u << 7)});
    AddObject(prePassShader, 3);
    AddObject(prePassShader, 7, 0);
    AddObject(prePassShader, 1);
    camera->SetFar(1000.0f);
    (void)Render();
    std::vector<SeenDraw> base;
    for (const SeenDraw& draw : DrawsOf("node"))
        if (draw.target == "Deferred NormalsSpec")
            base.push_back(draw);
    ASSERT_EQ(base.size(), 3u);
    std::vector<int32_t> references;
    for (const SeenDraw& draw : base)
    {
        EXPECT_EQ(draw.stencil.writeMask, 239);
        EXPECT_EQ(draw.stencil.front.passOperation, 2);
        references.push_back(draw.reference);
    }
    // Beyond the shadow distance (0 without a quality level): bit 32; not lightmapped: bit 64.
    std::sort(references.begin(), references.end());
    EXPECT_EQ(references, (std::vector<int32_t>{128 + 32 + 4, 128 + 64 + 32, 128 + 64 + 32 + 8}));
}

struct LightPassCase
{
    const char* name;
    LightDesc light;
    std::vector<std::pair<int32_t, int32_t>> referenceAndReadMask;
};

TEST_F(PrePassTest, LightDrawsCompareTheirStencilBitsByBakeKind)
{
    ProvideVolumeMeshes();
    const LightPassCase cases[] = {
        {"realtime", {kLightDirectional, 5.0f, false, false, 0.1f, 0}, {{128, 128}}},
        {"mixed", {kLightDirectional, 5.0f, false, false, 0.1f, 1}, {{192, 192}}},
        {"baked", {kLightDirectional, 5.0f, false, false, 0.1f, 2}, {{192, 128}, {128, 128}}},
        {"all-ones mask", {kLightDirectional, 5.0f, false, false, 0.1f, 0, 0xFFFFFFFFu}, {{128, 128}}},
        {"volume pre-pass", {kLightPoint, 5.0f, false, false, 0.1f, 0}, {{144, 144}}},
    };
    for (const LightPassCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearLights();
        watch.draws.clear();
        AddLight(c.light);
        (void)Render();
        std::vector<SeenDraw> lightDraws;
        for (const SeenDraw& draw : watch.draws)
            // The volume pre-pass's draw (depth-fail invert) is not one of the light's.
            if ((draw.what == "quad" || draw.what == "mesh") && draw.target == "Light Buffer" && draw.stencil.front.depthFailOperation != 5)
                lightDraws.push_back(draw);
        ASSERT_EQ(lightDraws.size(), c.referenceAndReadMask.size());
        for (size_t i = 0; i < lightDraws.size(); ++i)
        {
            EXPECT_EQ(lightDraws[i].reference, c.referenceAndReadMask[i].first) << "draw " << i;
            EXPECT_EQ(lightDraws[i].stencil.readMask, c.referenceAndReadMask[i].second) << "draw " << i;
            EXPECT_EQ(lightDraws[i].stencil.front.compareFunction, 3) << "equal";
        }
    }
}

TEST_F(PrePassTest, ASpotLightInsideNeitherPlaneMarksItsVolumeFirst)
{
    ProvideVolumeMeshes();
    AddLight({kLightSpot, 5.0f, false, false, 0.1f, 0});
    (void)Render();
    std::vector<SeenDraw> meshes = DrawsOf("mesh");
    ASSERT_EQ(meshes.size(), 2u);
    // The stencil pre-pass: write mask 16, depth-fail invert on both faces, reference 0xC0.
    EXPECT_EQ(meshes[0].stencil.writeMask, 16);
    EXPECT_EQ(meshes[0].stencil.front.depthFailOperation, 5);
    EXPECT_EQ(meshes[0].stencil.back.depthFailOperation, 5);
    EXPECT_EQ(meshes[0].reference, 0xC0);
    // The light itself then adds 16 to reference and read mask and clears the bit it lit.
    EXPECT_EQ(meshes[1].reference, 128 + 16);
    EXPECT_EQ(meshes[1].stencil.readMask, 128 + 16);
    EXPECT_EQ(meshes[1].stencil.writeMask, 16);
    EXPECT_EQ(meshes[1].stencil.front.passOperation, 1);
    // The pyramid (3 indices here).
    EXPECT_EQ(meshes[1].indexCount, 3u);
}

struct ShapeCase
{
    const char* name;
    LightDesc light;
    std::string shape;
    uint32_t indexCount;
    float lightAsQuad;
};

TEST_F(PrePassTest, LightsAreDrawnWithTheirVolumeOrAQuad)
{
    ProvideVolumeMeshes();
    const ShapeCase cases[] = {
        {"directional", {kLightDirectional}, "quad", 0, 1.0f},
        {"point crossing both planes", {kLightPoint, 5.0f, true, true}, "quad", 0, 1.0f},
        {"tall point", {kLightPoint, 5.0f, true, false, 0.3f}, "mesh", 9, 0.0f},
        {"small point", {kLightPoint, 5.0f, true, false, 0.2f}, "mesh", 6, 0.0f},
        {"spot", {kLightSpot, 5.0f, true, false, 0.2f}, "mesh", 3, 0.0f},
    };
    for (const ShapeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearLights();
        watch.draws.clear();
        AddLight(c.light);
        (void)Render();
        std::vector<SeenDraw> shapes;
        for (const SeenDraw& draw : watch.draws)
            if ((draw.what == "quad" || draw.what == "mesh") && draw.target == "Light Buffer")
                shapes.push_back(draw);
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(shapes[0].what, c.shape);
        EXPECT_EQ(shapes[0].indexCount, c.indexCount);
        const ShaderPropertySheet* sheet = GetDefaultPassContext().properties;
        EXPECT_EQ(sheet->GetFloatAt(sheet->Find(FastPropertyName::FromName("_LightAsQuad"), kShaderPropFloat)), c.lightAsQuad);
        // A light that holds the camera (near plane only) shows its back faces, depth test greater.
        const bool inside = c.light.near && !c.light.far && c.shape == "mesh";
        EXPECT_EQ(shapes[0].raster.cullMode, inside ? 1 : 2);
        EXPECT_EQ(shapes[0].depth.compareFunction, inside ? 5 : 4);
        EXPECT_EQ(shapes[0].depth.write, 0);
    }
}

TEST_F(PrePassTest, TheFirstLightMakesAndClearsTheLightBufferLaterOnesOnlyRebindIt)
{
    AddLight({kLightDirectional});
    AddLight({kLightDirectional});
    camera->SetUsingHDRTarget(false);
    (void)Render();
    std::vector<std::string> lightBuffer;
    for (const std::string& what : Whats(watch.draws))
        if (what.find("Light Buffer") != std::string::npos)
            lightBuffer.push_back(what);
    EXPECT_EQ(lightBuffer, (std::vector<std::string>{"clear 1 1 @Light Buffer", "quad @Light Buffer", "quad @Light Buffer"}));
}

TEST_F(PrePassTest, AMissingVolumeMeshDrawsAQuadAndIsReportedOnce)
{
    ProvideVolumeMeshes({0, 2});
    AddLight({kLightPoint, 5.0f, true, false, 0.1f});
    LogCapture log;
    for (int frame = 0; frame < 2; ++frame)
    {
        watch.draws.clear();
        (void)Render();
        std::vector<SeenDraw> shapes;
        for (const SeenDraw& draw : watch.draws)
            if ((draw.what == "quad" || draw.what == "mesh") && draw.target == "Light Buffer")
                shapes.push_back(draw);
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(shapes[0].what, "quad");
        // A quad in every respect: its shader takes the quad's rays, and the raster state of a
        // light holding the camera would cull it.
        const ShaderPropertySheet* sheet = GetDefaultPassContext().properties;
        EXPECT_EQ(sheet->GetFloatAt(sheet->Find(FastPropertyName::FromName("_LightAsQuad"), kShaderPropFloat)), 1.0f);
        EXPECT_EQ(shapes[0].raster.cullMode, 2);
        EXPECT_EQ(shapes[0].depth.compareFunction, 4);
    }
    EXPECT_EQ(log.Count("The built-in light volume mesh 'icosahedron.fbx' is missing; lights that need it are drawn as screen quads."), 1u);
}

TEST_F(PrePassTest, ALightOfRangeZeroDrawsNothing)
{
    ProvideVolumeMeshes();
    for (int32_t type : {kLightPoint, kLightSpot})
    {
        ClearLights();
        watch.draws.clear();
        AddLight({type, 0.0f, true, false, 0.5f});
        (void)Render();
        EXPECT_TRUE(DrawsOf("mesh").empty());
        EXPECT_TRUE(DrawsOf("quad").empty());
        // No light drawn: the fake light buffer stands in.
        EXPECT_FALSE(DrawsOf("clear 7 1").empty());
    }
}

TEST_F(PrePassTest, QualityShadowsHardDrawsASoftLightHard)
{
    QualitySettings* quality = NewObject<QualitySettings>();
    quality->Reset();
    SetManagerInContext(kQualitySettingsSlot, quality);
    objectsToDestroy.push_back(quality);
    ProvideVolumeMeshes();
    SharedLightData& light = AddLight({kLightPoint, 5.0f, true, false, 0.1f, 0, 0xFFFFFFFFu, 2});
    // A shadow map kept from earlier in the frame.
    CachedShadowRecord record;
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    record.shadowMap = GetTempRenderTexturePool()->GetTempBuffer(64, 64, kDepthFormat16, 0, 0, 1, 1, 0);
    ASSERT_NE(record.shadowMap, nullptr);
    ShadowCache* cache = static_cast<ShadowCache*>(camera->GetShadowCache());
    ASSERT_EQ(cache->Insert(record, light.m_OwnerInstanceID), ShadowCacheInsertResult::kStored);
    for (int32_t mode : {2, 1})
    {
        SCOPED_TRACE(mode);
        quality->SetShadows(mode);
        watch.draws.clear();
        (void)Render();
        std::vector<SeenDraw> meshes = DrawsOf("mesh");
        ASSERT_EQ(meshes.size(), 1u);
        EXPECT_EQ(meshes[0].softShadows, mode == 2);
    }
    cache->Clear();
    SetManagerInContext(kQualitySettingsSlot, nullptr);
}
}

namespace
{
TEST_F(PrePassTest, DepthTextureByRenderer)
{
    AddObject(prePassShader);
    // Depth-format render textures can be made.
    GetGraphicsCaps().renderTextureFormatSupport[kRTFormatDepth] = true;
    struct Case
    {
        int32_t renderer;
        const char* depthTexture;
        size_t resolves;
    };
    const Case cases[] = {
        {kGfxRendererOpenGLCore, "Deferred Depth", 1},
        {kGfxRendererOpenGLES3x, "Deferred Depth", 1},
        // The base pass drawn again, without a resolve.
        {kGfxRendererOpenGLES20, "Deferred BasePassDepth", 0},
        // Other renderers bind the camera target's own depth.
        {kGfxRendererVulkan, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.renderer);
        device->SetRenderer(c.renderer);
        device->ClearCalls();
        watch.draws.clear();
        const PrePassOutputs outputs = Render();
        EXPECT_EQ(device->Count("ResolveDepthSurface"), c.resolves);
        if (c.depthTexture == nullptr)
        {
            EXPECT_EQ(outputs.depthTexture, nullptr);
            EXPECT_FALSE(outputs.depthFromDeferred);
            continue;
        }
        ASSERT_NE(outputs.depthTexture, nullptr);
        EXPECT_STREQ(outputs.depthTexture->GetName(), c.depthTexture);
        EXPECT_TRUE(outputs.depthFromDeferred);
        const bool redrawn = c.renderer == kGfxRendererOpenGLES20;
        const std::vector<std::string> nodes = Whats(DrawsOf("node"));
        EXPECT_EQ(std::count(nodes.begin(), nodes.end(), "node 0 @Deferred BasePassDepth"), redrawn ? 1 : 0);
        GetCurrentCameraStackState()->ReleaseTemporaries();
    }
}

TEST_F(PrePassTest, ForwardLeftoversWithACasterPassJoinTheDepth)
{
    Shader* casting = NewShader("PrePassTest/ForwardCaster", {{"LightMode", "ForwardBase"}, {"LightMode", "ShadowCaster"}});
    AddObject(prePassShader);
    AddObject(casting, 0, 0xFFFF, 5.0f, true);
    AddObject(casting, 0, 0xFFFF, 5.0f, false);
    AddObject(forwardShader, 0, 0xFFFF, 5.0f, true);
    GetGraphicsCaps().hasDepthTextures = true;
    struct Case
    {
        const char* name;
        uint32_t depthMode;
        bool shadowedSun;
        std::vector<std::string> depthDraws;
    };
    const Case cases[] = {
        {"neither wanted", 0, false, {}},
        // Screen-space shadows need the depth of what receives them.
        {"shadowed sun", 0, true, {"node 1"}},
        // The camera's own depth texture takes every forward object with a caster pass.
        {"depth texture", kDepthTextureModeDepth, false, {"node 1", "node 2"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearLights();
        if (c.shadowedSun)
        {
            AddLight({kLightDirectional, 5.0f, false, false, 0.1f, 0, 0xFFFFFFFFu, 1});
            shared->lights.hasMainLight = true;
        }
        else
            shared->lights.hasMainLight = false;
        camera->SetDepthTextureMode(c.depthMode);
        watch.draws.clear();
        (void)Render();
        // Between the base pass and the lighting, forward nodes drawn on the camera target.
        std::vector<std::string> seen;
        for (const SeenDraw& draw : DrawsOf("node"))
            if (draw.target == "camera" && draw.what != "node 0")
                seen.push_back(draw.what);
        // The depth job draws in its own order.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, c.depthDraws);
    }
    GetGraphicsCaps().hasDepthTextures = false;
}

TEST_F(PrePassTest, WithoutTheCombineShaderThereIsNoDepthNormalsTextureAndNoMessage)
{
    camera->SetDepthTextureMode(kDepthTextureModeDepthNormals);
    LogCapture log;
    for (int frame = 0; frame < 2; ++frame)
        EXPECT_EQ(Render().depthNormalsTexture, nullptr);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(PrePassTest, WithoutANormalsBufferEveryObjectGoesForward)
{
    AddObject(prePassShader);
    AddObject(forwardShader);
    // No pool: no built-in temporaries at all.
    stack.reset();
    DeleteTempRenderTexturePool();
    stack = std::make_unique<CameraStackScope>(*camera);
    LogCapture log;
    watch.events.clear();
    (void)Render();
    EXPECT_EQ(leftovers.size(), 2u);
    EXPECT_TRUE(DrawsOf("node").empty());
    EXPECT_EQ(log.Count("The light pre-pass has no normals buffer this frame; its objects are drawn forward."), 1u);
    CreateTempRenderTexturePool();
}

TEST_F(PrePassTest, WithoutALightBufferTheLightsAreSkippedAndTheFinalPassReadsTheBuiltinTexture)
{
    CreateBuiltinTextures();
    AddObject(prePassShader);
    AddLight({kLightDirectional});
    AddLight({kLightDirectional});
    // The device's HDR format cannot be made here: the pool refuses the light buffer.
    const int32_t kHalfFloatFormat = 2;
    GetGraphicsCaps().renderTextureFormatSupport[kHalfFloatFormat] = false;
    device->answers.GetDefaultHDRRTFormat = []() { return 2; };
    camera->SetUsingHDRTarget(true);
    LogCapture log;
    (void)Render();
    EXPECT_TRUE(DrawsOf("quad").empty());
    EXPECT_EQ(log.Count("The light pre-pass has no light buffer this frame; its lights are not drawn."), 1u);
    EXPECT_EQ(GlobalTextureID("_LightBuffer"), GetBuiltinBlackTexture()->GetTextureID());
    device->answers.GetDefaultHDRRTFormat = nullptr;
}
}

namespace
{
TEST_F(PrePassTest, TheFinalPassDrawsInTheCamerasViewportOfItsTarget)
{
    AddObject(prePassShader);
    RectInt viewport;
    viewport.x = 10;
    viewport.y = 20;
    viewport.width = 300;
    viewport.height = 200;
    device->viewport = viewport;
    RectInt atFinalDraw;
    device->answers.SetViewport = [&](const RectInt& rect) { device->viewport = rect; };
    (void)Render();
    // The final pass's draw of node 0 is the last node draw; the viewport then is the camera's.
    atFinalDraw = device->viewport;
    EXPECT_EQ(atFinalDraw.x, 10);
    EXPECT_EQ(atFinalDraw.y, 20);
    EXPECT_EQ(atFinalDraw.width, 300);
    EXPECT_EQ(atFinalDraw.height, 200);
    device->answers.SetViewport = nullptr;
}
}
