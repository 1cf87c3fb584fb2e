// The light pre-pass path on the recording device: the order of its camera events and the
// buffers it makes, the objects it hands back to the forward loop, the stencil states of its base
// pass and of each light, the shapes its lights are drawn with, and what it does when the pool,
// the built-in shader or a volume mesh is missing.
#include <iterator>
#include <map>
#include "Runtime/Camera/Deferred/Tests/DeferredPathTestFixture.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
class PrePassTest : public DeferredPathFixture
{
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

TEST_F(PrePassTest, EachObjectIsDrawnOnceForEveryPassOfTheTypeInItsSubShader)
{
    std::vector<std::pair<std::string, std::string>> late(65, {"LightMode", "ForwardBase"});
    late.push_back({"LightMode", "PrePassBase"});
    late.push_back({"LightMode", "PrePassFinal"});
    const struct
    {
        Shader* shader;
        size_t basePasses;
    } shaders[] = {
        {NewShader("PrePassTest/AfterForward", {{"LightMode", "ForwardBase"}, {"LightMode", "PrePassBase"}, {"LightMode", "PrePassFinal"}}), 1},
        {NewShader("PrePassTest/TwoBasePasses", {{"LightMode", "PrePassBase"}, {"LightMode", "PrePassFinal"}, {"LightMode", "PrePassBase"}}), 2},
        {NewShader("PrePassTest/ManyPasses", late), 1},
    };
    // Objects of the three shaders in turn, so that every object changes the sub-shader.
    std::vector<size_t> shaderOfNode;
    for (int round = 0; round < 2; ++round)
        for (size_t s = 0; s < std::size(shaders); ++s)
        {
            AddObject(shaders[s].shader);
            shaderOfNode.push_back(s);
        }
    (void)Render();
    std::map<std::string, size_t> base, final;
    for (const SeenDraw& draw : DrawsOf("node"))
        ++(draw.target == "Deferred NormalsSpec" ? base : final)[draw.what];
    ASSERT_EQ(base.size(), shaderOfNode.size());
    for (size_t node = 0; node < shaderOfNode.size(); ++node)
    {
        SCOPED_TRACE(node);
        const std::string what = "node " + std::to_string(node);
        EXPECT_EQ(base[what], shaders[shaderOfNode[node]].basePasses);
        EXPECT_EQ(final[what], 1u);
    }
}

TEST_F(PrePassTest, AMaterialThatDisablesThePassTypeLeavesOnlyItsOwnObjectOutOfThatPass)
{
    // One shader, three materials in a row: the middle one turns its base pass off.
    for (int i = 0; i < 3; ++i)
        AddObject(prePassShader);
    slots[1].sharedMaterialData->m_DisabledPasses.push_back(g_PassTypeTagIDs[kPassTypePrepassBase]);
    (void)Render();
    std::map<std::string, size_t> base, final;
    for (const SeenDraw& draw : DrawsOf("node"))
        ++(draw.target == "Deferred NormalsSpec" ? base : final)[draw.what];
    EXPECT_EQ(base, (std::map<std::string, size_t>{{"node 0", 1}, {"node 2", 1}}));
    EXPECT_EQ(final, (std::map<std::string, size_t>{{"node 0", 1}, {"node 1", 1}, {"node 2", 1}}));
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
        {kGfxRendererVulkan, "Deferred Depth", 1},
        // The base pass drawn again, without a resolve.
        {kGfxRendererOpenGLES20, "Deferred BasePassDepth", 0},
        // Other renderers bind the camera target's own depth.
        {kGfxRendererNull, nullptr, 0},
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

// With the combine shader in the script mapper, each frame clears "Camera DepthNormals" to the
// encoding of an empty scene and blits the shader's pass into it, and both global names read it.
TEST_F(PrePassTest, WithTheCombineShaderEachFrameBlitsTheDepthNormalsTexture)
{
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    objectsToDestroy.push_back(mapper);
    mapper->AddShader(*NewShader("Hidden/Internal-CombineDepthNormals", {{}}));
    SetManagerInContext(kScriptMapperSlot, mapper);
    AddObject(prePassShader);
    camera->SetDepthTextureMode(kDepthTextureModeDepthNormals);
    LogCapture log;
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        watch.draws.clear();
        const RenderTexture* texture = Render().depthNormalsTexture;
        ASSERT_NE(texture, nullptr);
        EXPECT_STREQ(texture->GetName(), "Camera DepthNormals");
        EXPECT_EQ(texture->GetColorFormat(), kRTFormatARGB32);
        EXPECT_EQ(texture->GetDepthFormat(), kDepthFormatNone);
        // Point filtering.
        EXPECT_EQ(texture->GetFilterMode(), 0);
        std::vector<std::string> into;
        for (const SeenDraw& draw : watch.draws)
            if (draw.active == texture)
                into.push_back(draw.what);
        // Colour only, to (0.5, 0.5, 1, 1) (the watch prints the red channel as an integer).
        EXPECT_EQ(into, (std::vector<std::string>{"clear 1 0", "quad"}));
        EXPECT_EQ(GlobalTextureID("_CameraDepthNormalsTexture"), texture->GetTextureID());
        EXPECT_EQ(GlobalTextureID("_LastCameraDepthNormalsTexture"), texture->GetTextureID());
        GetCurrentCameraStackState()->ReleaseTemporaries();
    }
    EXPECT_TRUE(log.Entries().empty());
    SetManagerInContext(kScriptMapperSlot, nullptr);
}

// The reflection cube each base-pass draw saw, by node.
std::map<uint32_t, int32_t> s_BaseSpecCubeOfNode;
void SeeBaseSpecCube(const RenderNodeQueue&, uint32_t nodeIndex, const RenderNodeDrawArgs&)
{
    if (ActiveTargetName() == "Deferred NormalsSpec")
        s_BaseSpecCubeOfNode[nodeIndex] = GetGfxDevice().GetBuiltinParamValues().textures[kBuiltinTexSpecCube0].textureID;
}

TEST_F(PrePassTest, BasePassObjectsTakeTheirOwnReflectionProbesOrTheDefaultAgainAfterOthers)
{
    // Drawn in the order added (one material each, same distance): default, own probe, default,
    // default. The node after the one with a probe must get the default blend back.
    const int32_t kDefaultCubeID = 777;
    const int32_t kFoundCubeID = 7;
    shared->reflectionProbes.defaultBlend.probes[0].textureID = kDefaultCubeID;
    for (int i = 0; i < 4; ++i)
        AddObject(prePassShader);
    dynamic_array<RenderNode>& nodes = shared->nodeQueue.GetNodeArray();
    for (RenderNode& node : nodes)
        node.drawCallback = &SeeBaseSpecCube;
    GiveNodeItsOwnProbe(1, kFoundCubeID);
    s_BaseSpecCubeOfNode.clear();
    (void)Render();
    EXPECT_EQ(s_BaseSpecCubeOfNode, (std::map<uint32_t, int32_t>{{0, kDefaultCubeID}, {1, kFoundCubeID}, {2, kDefaultCubeID}, {3, kDefaultCubeID}}));
}

// Whether "INSTANCING_ON" was set at each node's base-pass and final-pass draw.
struct InstancingSeen
{
    bool base = false;
    bool final = false;
};
std::map<uint32_t, InstancingSeen> s_InstancingOfNode;
void SeeInstancing(uint32_t nodeIndex)
{
    const bool on = GetDefaultPassContext().keywords.IsEnabled(kKeywordInstancingOn);
    InstancingSeen& seen = s_InstancingOfNode[nodeIndex];
    (ActiveTargetName() == "Deferred NormalsSpec" ? seen.base : seen.final) = on;
}
void SeeInstancingAlone(const RenderNodeQueue&, uint32_t nodeIndex, const RenderNodeDrawArgs&)
{
    SeeInstancing(nodeIndex);
}
void SeeInstancingBatched(const RenderNodeQueue&, const uint32_t* nodeIndices, uint32_t count, const RenderNodeDrawArgs&)
{
    for (uint32_t i = 0; i < count; ++i)
        SeeInstancing(nodeIndices[i]);
}

// Instancing materials on passes with an instancing variant: a node that may be instanced (bit 1
// of its instancing word) is drawn instanced in both passes, except that a statically lightmapped
// one is not in the base pass and a probe-lit one in neither; a node without the bit never is.
TEST_F(PrePassTest, InstancingFollowsTheNodesWordLessLightmappedAndProbeLitObjects)
{
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().shaderCaps |= 0x800u;   // the device can instance
    for (int p = 0; p < 2; ++p)
        const_cast<ShaderPass*>(prePassShader->GetParsedForm()->GetSubShader(0).GetPass(p))->m_HasInstancingVariant = true;
    LightProbeContext& probes = shared->lightProbeContext;
    probes.flags = kLightProbeContextHasProbes;
    struct Case
    {
        const char* name;
        uint32_t word;
        uint16_t lightmapIndex;
        bool fixedProbe;
        InstancingSeen expected;
    };
    const Case cases[] = {
        {"may be instanced", kBatchPassInstanced, 0xFFFF, false, {true, true}},
        {"statically lightmapped", kBatchPassInstanced, 0, false, {false, true}},
        {"probe-lit", kBatchPassInstanced, 0xFFFF, true, {false, false}},
        {"not to be instanced", 0, 0xFFFF, false, {false, false}},
    };
    for (const Case& c : cases)
    {
        AddObject(prePassShader, 0, c.lightmapIndex);
        slots.back().sharedMaterialData->SetFlag(kMaterialDataInstancing, true);
        RenderNode& node = shared->nodeQueue.GetNodeArray().back();
        node.drawFlags = c.word;
        node.drawCallback = &SeeInstancingAlone;
        node.batchedDrawCallback = &SeeInstancingBatched;
        if (c.fixedProbe)
            node.rendererData.flags = uint8_t(node.rendererData.flags | kFixedLightProbeBit);
    }
    s_InstancingOfNode.clear();
    (void)Render();
    for (uint32_t i = 0; i < uint32_t(std::size(cases)); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        ASSERT_EQ(s_InstancingOfNode.count(i), 1u);
        EXPECT_EQ(s_InstancingOfNode[i].base, cases[i].expected.base);
        EXPECT_EQ(s_InstancingOfNode[i].final, cases[i].expected.final);
    }
    EXPECT_FALSE(GetDefaultPassContext().keywords.IsEnabled(kKeywordInstancingOn));
    GetGraphicsCaps() = savedCaps;
}

// Two objects of one material stay in one batch while their per-renderer property sheets are the
// same or hold the same values (equal content hashes): the frame applies its passes and binds its
// stencil as often as for one object. Other values start new batches.
TEST_F(PrePassTest, ObjectsWithEqualPropertySheetsShareTheirBatches)
{
    struct Case
    {
        int objects;
        uint32_t secondHash;
    };
    const Case cases[3] = {{1, 0}, {2, 0x1234u}, {2, 0x5678u}};
    size_t stencilBinds[3] = {};
    for (int c = 0; c < 3; ++c)
    {
        opaque.clear();
        shared->nodeQueue.GetNodeArray().clear();
        for (int i = 0; i < cases[c].objects; ++i)
            AddObject(prePassShader);
        dynamic_array<RenderNode>& nodes = shared->nodeQueue.GetNodeArray();
        const uint32_t hashes[2] = {0x1234u, cases[c].secondHash};
        for (int i = 0; i < cases[c].objects; ++i)
        {
            // One material for both, as two renderers sharing it.
            nodes[size_t(i)].materials = nodes[0].materials;
            nodes[size_t(i)].customPropertiesHash[0] = hashes[i];
            opaque[size_t(i)].materialKey = 0;
        }
        const size_t before = device->Count("SetStencilState");
        (void)Render();
        stencilBinds[c] = device->Count("SetStencilState") - before;
    }
    EXPECT_EQ(stencilBinds[1], stencilBinds[0]);
    EXPECT_GT(stencilBinds[2], stencilBinds[1]);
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
