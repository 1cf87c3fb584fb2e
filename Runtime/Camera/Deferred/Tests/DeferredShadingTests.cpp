// Deferred shading on the recording device: the G-buffer it makes for the device and the camera,
// the objects it hands to the forward loop, the stencil references of the G-buffer pass, the
// draws of each light into G-buffer 3, the final pass, and what happens when the pool or the
// built-in shader is missing.
#include "Runtime/Camera/Deferred/Tests/DeferredPathTestFixture.h"
#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>
#include "Runtime/Camera/Deferred/DeferredReflections.h"
#include "Runtime/Camera/Deferred/DeferredShadingContext.h"
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Camera/ReflectionProbesContext.h"
#include "Runtime/Camera/RenderNodeLighting.h"
#include "Runtime/Testing/Graphics/CameraTestSupport.h"

namespace
{
// Used both as the index into the device's table of supported render texture formats and as the
// colour format expected of the normals buffer, so the two uses must stay the same number.
const int32_t kRTFormatARGB2101010 = 8;

// Adds to the path fixture a device with eight render targets and 10-10-10-2 support, a lit shader
// with a Deferred pass and a two-pass shading shader. Deferred reflections stay off here; the
// derived reflections fixture turns them on.
class DeferredShadingTest : public DeferredPathFixture
{
protected:
    void SetUp() override
    {
        DeferredPathFixture::SetUp();
        // The caps are shared by the whole process and the tests write to them freely, so the copy
        // has to be taken before the first change below.
        savedCaps = GetGraphicsCaps();
        GetGraphicsCaps().maxRenderTargets = 8;
        GetGraphicsCaps().renderTextureFormatSupport[kRTFormatARGB2101010] = true;
        deferredShader = NewShader("DeferredTest/Lit", {{"LightMode", "Deferred"}});
        // Two passes are the least the path accepts:
        // WithoutAUsableShadingShaderThePathDrawsNothing shows a one-pass shader being refused.
        shadingShader = NewShader("DeferredTest/Shading", {{}, {}});
        UseBuiltinShader(kBuiltinShaderDeferred, shadingShader);
        // Without a reflections shader the frame raises no events 21 and 22, and G-buffer objects
        // sample reflection probes themselves. The event lists expected by the tests of this
        // fixture depend on it.
        UseBuiltinShader(kBuiltinShaderDeferredReflections, nullptr);
        camera->SetFar(1000.0f);
    }
    void TearDown() override
    {
        GetGraphicsCaps() = savedCaps;
        DeferredPathFixture::TearDown();
    }

    // The shadow mask has a built-in type of its own, while the other slots follow on from
    // kBuiltinRTGBuffer0 by number. The result is null when the frame did not make that buffer,
    // and after ReleaseFrame it can no longer be looked up.
    RenderTexture* GBuffer(int32_t slot) const
    {
        const int32_t type = slot == kGBufferShadowMask ? kBuiltinRTGBuffer4 : kBuiltinRTGBuffer0 + slot;
        return GetCurrentCameraStackState()->FindTemporaryBuiltinRT(type);
    }
    // Quads and meshes drawn into the render texture (null: the camera's target).
    std::vector<SeenDraw> ShapesInto(const RenderTexture* target) const
    {
        std::vector<SeenDraw> out;
        // Draws whose front depth-fail operation is 5 are left out. A test that also has to count
        // the stencil mark of a volume must filter watch.draws itself, as
        // ProbesAreDrawnAsTheirBoxOrAQuad does.
        for (const SeenDraw& draw : watch.draws)
            if ((draw.what == "quad" || draw.what == "mesh") && draw.active == target && draw.stencil.front.depthFailOperation != 5)
                out.push_back(draw);
        return out;
    }
    std::vector<SeenDraw> NodeDraws() const { return DrawsOf("node"); }
    // A missing material gives -1, which differs from each blend factor the tests expect (0, 1 and
    // 2), so the check fails instead of crashing.
    float MaterialFloat(const char* name) const
    {
        Material* material = GetDeferredShadingMaterial();
        return material != nullptr ? material->GetFloat(FastPropertyName::FromName(name)) : -1.0f;
    }
    // Called between two renders of one test, after the last look at the buffers, so that the next
    // lookup finds the textures of the new frame and not those of the old one.
    void ReleaseFrame() { GetCurrentCameraStackState()->ReleaseTemporaries(); }

    GraphicsCaps savedCaps;
    Shader* deferredShader = nullptr;
    Shader* shadingShader = nullptr;
};

struct GBufferFormatCase
{
    const char* name;
    bool wideFormat;
    bool hdr;
    // Also the format expected of G-buffer 3 when the target is not HDR.
    int32_t expectedNormalsFormat;
};

// Renders the same single object three times and changes only the device's format support and the
// camera's HDR flag, so any difference in the buffers comes from those two.
TEST_F(DeferredShadingTest, TheGBufferFollowsTheDeviceAndTheCameraTarget)
{
    const GBufferFormatCase cases[] = {
        {"10-10-10-2 renderable", true, false, kRTFormatARGB2101010},
        {"no 10-10-10-2", false, false, kRTFormatARGB32},
        {"HDR target", true, true, kRTFormatARGB2101010},
    };
    AddObject(deferredShader);
    for (const GBufferFormatCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetGraphicsCaps().renderTextureFormatSupport[kRTFormatARGB2101010] = c.wideFormat;
        camera->SetUsingHDRTarget(c.hdr);
        // The watch keeps adding to its lists from one render to the next; without clearing them
        // the exact event list and draw counts below would fail from the second case on.
        watch.events.clear();
        watch.draws.clear();
        (void)RenderDeferred();
        // These three must stop the test, because the lines below dereference the buffers.
        ASSERT_NE(GBuffer(kGBufferAlbedo), nullptr);
        ASSERT_NE(GBuffer(kGBufferSpecular), nullptr);
        ASSERT_NE(GBuffer(kGBufferNormals), nullptr);
        EXPECT_EQ(GBuffer(kGBufferAlbedo)->GetColorFormat(), kRTFormatARGB32);
        EXPECT_EQ(GBuffer(kGBufferNormals)->GetColorFormat(), c.expectedNormalsFormat);
        EXPECT_STREQ(GBuffer(kGBufferNormals)->GetName(), "Deferred GBuffer");
        // No shadow mask lightmaps are in use in this test, so there is no fifth buffer even
        // though the device allows eight targets.
        EXPECT_EQ(GBuffer(kGBufferShadowMask), nullptr);
        // An HDR camera's own target is G-buffer 3, and it needs no final pass.
        if (c.hdr)
            EXPECT_EQ(GBuffer(kGBufferLight), nullptr);
        else
            EXPECT_EQ(GBuffer(kGBufferLight)->GetColorFormat(), c.expectedNormalsFormat);
        EXPECT_EQ(GlobalTextureID("_CameraGBufferTexture2"), GBuffer(kGBufferNormals)->GetTextureID());
        // A null target means the camera's own. With no lights in the scene, the only quad that
        // can land there is the final pass, which copies G-buffer 3 when the camera is not HDR.
        EXPECT_EQ(ShapesInto(nullptr).size(), c.hdr ? 0u : 1u) << "final pass";
        // The order counts as well as the set, and it is the same for an HDR camera although that
        // one has no final pass.
        EXPECT_EQ(watch.events, (std::vector<int32_t>{4, 5, 6, 7, 8, 9}));
        ASSERT_EQ(NodeDraws().size(), 1u);
        EXPECT_EQ(NodeDraws()[0].active, GBuffer(kGBufferAlbedo));
        ReleaseFrame();
    }
}

TEST_F(DeferredShadingTest, AnEmptyListStillMakesAndClearsTheGBufferAndRunsEveryEvent)
{
    (void)RenderDeferred();
    EXPECT_EQ(watch.events, (std::vector<int32_t>{4, 5, 6, 7, 8, 9}));
    ASSERT_FALSE(watch.draws.empty());
    // The first number is the clear mask. ClearFlagsNothingClearsTheGBufferColourOnly shows 1 for
    // colour alone; 7 has that bit and two more.
    EXPECT_EQ(watch.draws[0].what, "clear 7 0");
    EXPECT_EQ(watch.draws[0].active, GBuffer(kGBufferAlbedo));
    EXPECT_TRUE(leftovers.empty());
}

TEST_F(DeferredShadingTest, ClearFlagsNothingClearsTheGBufferColourOnly)
{
    struct Case
    {
        uint32_t clearFlags;
        std::string clear;
    };
    // The skybox case is the control: it shows that the smaller mask comes from the camera's clear
    // flags and not from the G-buffer pass as such.
    for (const Case& c : {Case{kCameraClearNothing, "clear 1 0"}, Case{kCameraClearSkybox, "clear 7 0"}})
    {
        watch.draws.clear();
        camera->SetClearFlags(c.clearFlags);
        (void)RenderDeferred();
        ASSERT_FALSE(watch.draws.empty());
        EXPECT_EQ(watch.draws[0].what, c.clear);
        ReleaseFrame();
    }
}

struct ShadowMaskCase
{
    const char* name;
    // The number of colour targets the device can bind at once. Five is just enough for G-buffers
    // 0 to 4, and four leaves no room for the shadow mask.
    int32_t renderTargets;
    bool shadowMaskBuffer;
    // How many of the three objects are left to the forward loop; the rest must appear as node
    // draws, so four targets give 3 - 2 = 1.
    size_t forwardObjects;
};

TEST_F(DeferredShadingTest, ShadowMaskLightmapsUseGBufferFourOrGoForward)
{
    // Declared before the objects and held to the end of the test, so that both renders run with
    // shadow mask lightmaps.
    const cameratest::ShadowMaskLightmaps shadowMaskLightmaps;
    AddObject(deferredShader, 0, 0);
    // Index 0xFFFE still counts as lightmapped: only 0xFFFF, which the third object has by
    // default, means no baked lightmap.
    AddObject(deferredShader, 0, 0xFFFE);
    AddObject(deferredShader);
    const ShadowMaskCase cases[] = {
        {"five targets", 5, true, 0},
        // Every object whose baked lightmap index is not 0xFFFF: both lightmapped ones.
        {"four targets", 4, false, 2},
    };
    for (const ShadowMaskCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetGraphicsCaps().maxRenderTargets = c.renderTargets;
        watch.draws.clear();
        (void)RenderDeferred();
        RenderTexture* mask = GBuffer(kGBufferShadowMask);
        EXPECT_EQ(mask != nullptr, c.shadowMaskBuffer);
        EXPECT_EQ(leftovers.size(), c.forwardObjects);
        EXPECT_EQ(NodeDraws().size(), 3u - c.forwardObjects);
        if (mask != nullptr)
        {
            EXPECT_STREQ(mask->GetName(), "Deferred GBuffer");
            EXPECT_EQ(GlobalTextureID("_CameraGBufferTexture4"), mask->GetTextureID());
            ASSERT_FALSE(watch.draws.empty());
            // With a shadow mask the first clear of the frame goes to G-buffer 4 on its own, with
            // a different second number from the "clear 7 0" that starts a frame without one.
            EXPECT_EQ(watch.draws[0].what, "clear 7 1");
            EXPECT_EQ(watch.draws[0].active, mask);
        }
        ReleaseFrame();
    }
}

// Each reference is a sum of bits: 128 for every object drawn, 64 more when it has no baked
// lightmap, 32 when it is beyond the shadow distance, and a channel bit when a light excludes its
// layer.
TEST_F(DeferredShadingTest, GBufferStencilReferencesMarkLightingShadowDistanceAndLayers)
{
    // A light excluding layer 3 gives it channel 3 (8); layer 9 is excluded by no light.
    ProvideVolumeMeshes();
    // The last value is the culling mask: all bits but bit 3, so the light reaches every layer
    // except layer 3.
    AddLight({kLightPoint, 5.0f, false, false, 0.1f, 0, ~(1u << 3)});
    AddObject(deferredShader, 3);
    AddObject(deferredShader, 9, 0);
    AddObject(deferredShader, 9);
    (void)RenderDeferred();
    std::vector<int32_t> references;
    for (const SeenDraw& draw : NodeDraws())
    {
        // 0xEF is every bit but 16, so the G-buffer pass leaves that bit of the stencil as it was.
        EXPECT_EQ(draw.stencil.writeMask, 0xEF);
        EXPECT_EQ(draw.stencil.front.compareFunction, 8);
        EXPECT_EQ(draw.stencil.front.passOperation, 2);
        references.push_back(draw.reference);
    }
    // Without a quality level the shadow distance is 0: every object is beyond it (32).
    std::sort(references.begin(), references.end());
    // Sorted: 160 is the lightmapped object in layer 9, 224 the plain object in layer 9, and 232
    // the object in layer 3, whose excluded layer adds 8.
    EXPECT_EQ(references, (std::vector<int32_t>{128 + 32, 192 + 32, 192 + 32 + 8}));
}

// Draws the same list once on a device with one job and once on a device with four, then compares
// names and references in order. Splitting the list must change neither the order of the draws nor
// their stencil references.
TEST_F(DeferredShadingTest, GBufferRangesOfADeviceWithSeveralJobsAreRecordedAsDeviceJobsWithTheSerialDraws)
{
    // 300 objects: ranges of at least 128 records, three of them when the device takes four jobs.
    // (The nodes point into the slots: room for all of them first.)
    ASSERT_TRUE(slots.empty());
    slots.reserve(300);
    // The distance grows by 0.01 per object, from 5.0 to 7.99, so no two objects tie when they are
    // sorted by distance.
    for (int i = 0; i < 300; ++i)
        AddObject(deferredShader, i % 2 != 0 ? 3 : 9, 0xFFFF, 5.0f + float(i) * 0.01f);
    std::vector<std::tuple<std::string, int32_t>> serial;
    (void)RenderDeferred();
    for (const SeenDraw& draw : NodeDraws())
        serial.emplace_back(draw.what, draw.reference);
    EXPECT_EQ(device->Count("ExecuteAsync"), 0u) << "a device of one job draws its one range directly";
    ASSERT_EQ(serial.size(), 300u);

    // The second render must start from empty records: the draws of the first would double the
    // list, and its device calls would count in the ExecuteAsync check.
    ReleaseFrame();
    watch.draws.clear();
    device->ClearCalls();
    // Four jobs are allowed, but 300 records at 128 or more per range fill only three ranges, so
    // the record count sets the split here and not the device.
    device->answers.GetRenderJobCount = [](int) { return 4; };
    (void)RenderDeferred();
    std::vector<std::tuple<std::string, int32_t>> jobs;
    for (const SeenDraw& draw : NodeDraws())
        jobs.emplace_back(draw.what, draw.reference);
    ASSERT_EQ(device->Count("ExecuteAsync"), 1u);
    // The arguments begin with the number of ranges. The comma is part of the comparison so that
    // 30 or 31 would not pass for 3.
    EXPECT_EQ(device->CallsNamed("ExecuteAsync")[0].arguments.substr(0, 2), "3,");
    // Compared without sorting, because the order of the draws is part of what has to match.
    EXPECT_EQ(jobs, serial);
    device->answers.GetRenderJobCount = nullptr;
}

TEST_F(DeferredShadingTest, OnlyLayersOfGBufferObjectsTakeStencilChannels)
{
    // Layers 1 and 2 are excluded by lights; only layer 2 holds a G-buffer object, so it takes
    // the first channel (8) although layer 1 is the lower number.
    ProvideVolumeMeshes();
    // The mask clears bits 1 and 2, so this one light excludes both layers and both would be
    // candidates for a channel.
    AddLight({kLightPoint, 5.0f, false, false, 0.1f, 0, ~((1u << 1) | (1u << 2))});
    // This object makes layer 1 occupied, but only by something the G-buffer pass does not draw,
    // so it must not use up a channel.
    AddObject(forwardShader, 1);
    AddObject(deferredShader, 2);
    (void)RenderDeferred();
    ASSERT_EQ(NodeDraws().size(), 1u);
    // 232: drawn and without lightmap (192), beyond the shadow distance (32), first channel (8).
    // Had layer 1 taken the first channel, the last part would be a different bit.
    EXPECT_EQ(NodeDraws()[0].reference, 192 + 32 + 8);
    ASSERT_EQ(leftovers.size(), 1u);
    EXPECT_EQ(leftovers[0].nodeIndex, 0);
}

TEST_F(DeferredShadingTest, AMixedMainLightSendsLightmappedObjectsForward)
{
    // The last value is the bake kind: 0 is realtime, 1 mixed and 2 baked, as the names in
    // LightsDrawIntoGBufferThreeByShapeAndBakeKind show.
    AddLight({kLightDirectional, 5.0f, false, false, 0.1f, 1});
    shared->lights.hasMainLight = true;
    AddObject(deferredShader, 0, 0);
    AddObject(deferredShader);
    (void)RenderDeferred();
    ASSERT_EQ(leftovers.size(), 1u);
    EXPECT_EQ(leftovers[0].nodeIndex, 0);
    ASSERT_EQ(NodeDraws().size(), 1u);
    // The object without a lightmap is the second one added, hence node 1; the lightmapped node 0
    // is the one left to the forward loop.
    EXPECT_EQ(NodeDraws()[0].what, "node 1");
}

// Even the object with a Deferred pass must come back in the leftovers. If the path dropped it
// along with the G-buffer, it would vanish from the picture.
TEST_F(DeferredShadingTest, WithoutAGBufferEveryObjectGoesForwardAndNothingIsDrawn)
{
    AddObject(deferredShader);
    AddObject(forwardShader);
    // The camera stack is closed before the pool goes away and opened again without one, so the
    // frame starts with no source of temporary textures.
    stack.reset();
    DeleteTempRenderTexturePool();
    stack = std::make_unique<CameraStackScope>(*camera);
    LogCapture log;
    (void)RenderDeferred();
    EXPECT_EQ(leftovers.size(), 2u);
    EXPECT_TRUE(NodeDraws().empty());
    EXPECT_TRUE(watch.events.empty());
    EXPECT_EQ(log.Count("Deferred shading has no G-buffer this frame; its objects are drawn forward."), 1u);
    // The pool is shared, so it is made again here; the tests that follow would otherwise find no
    // G-buffer either.
    CreateTempRenderTexturePool();
}

TEST_F(DeferredShadingTest, WithoutAUsableShadingShaderThePathDrawsNothing)
{
    Shader* onePass = NewShader("DeferredTest/OnePass", {{}});
    // The cast gives both elements the type Shader*, which the braced list needs to have its type
    // deduced.
    for (Shader* shader : {static_cast<Shader*>(nullptr), onePass})
    {
        SCOPED_TRACE(shader != nullptr ? "one pass" : "no shader");
        UseBuiltinShader(kBuiltinShaderDeferred, shader);
        // Each round adds its own object. Without the clear the second round would hold two, and
        // two leftovers would be counted instead of one.
        opaque.clear();
        AddObject(deferredShader);
        watch.draws.clear();
        (void)RenderDeferred();
        EXPECT_TRUE(watch.draws.empty());
        EXPECT_TRUE(watch.events.empty());
        EXPECT_EQ(leftovers.size(), 1u);
    }
}

struct DeferredLightCase
{
    const char* name;
    LightDesc light;
    // The shape each draw of the light uses: "quad" for the whole screen or "mesh" for the light's
    // volume.
    std::string shape;
    // Reference and read mask of each draw of the light.
    std::vector<std::pair<int32_t, int32_t>> stencil;
    // True when the camera stands inside the light's volume, where the front faces cannot be
    // relied on to cover the lit pixels and the back faces are drawn instead.
    bool inside;
};

TEST_F(DeferredShadingTest, LightsDrawIntoGBufferThreeByShapeAndBakeKind)
{
    ProvideVolumeMeshes();
    // The read mask decides which bits count. For the mixed light (192, 192) a lightmapped pixel
    // of 160 gives 128 and a plain one of 224 gives 192, so the two can be told apart. For the
    // first baked draw (192, 128) bit 64 is masked out, so it tests the same bit as the second.
    const DeferredLightCase cases[] = {
        {"directional", {kLightDirectional}, "quad", {{128, 128}}, false},
        {"point crossing both planes", {kLightPoint, 5.0f, true, true}, "quad", {{128, 128}}, false},
        // Holding the camera: back faces, depth greater, no stencil volume.
        {"point crossing the near plane", {kLightPoint, 5.0f, true, false, 0.3f}, "mesh", {{128, 128}}, true},
        {"mixed", {kLightDirectional, 5.0f, false, false, 0.1f, 1}, "quad", {{192, 192}}, false},
        {"baked", {kLightDirectional, 5.0f, false, false, 0.1f, 2}, "quad", {{192, 128}, {128, 128}}, false},
    };
    AddObject(deferredShader);
    for (const DeferredLightCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Lights stay in the shared list between renders; each case must see only its own.
        ClearLights();
        watch.draws.clear();
        AddLight(c.light);
        (void)RenderDeferred();
        const std::vector<SeenDraw> shapes = ShapesInto(GBuffer(kGBufferLight));
        // The loop below indexes the expected list by draw, so a different count has to stop the
        // test here.
        ASSERT_EQ(shapes.size(), c.stencil.size());
        for (size_t i = 0; i < shapes.size(); ++i)
        {
            EXPECT_EQ(shapes[i].what, c.shape);
            EXPECT_EQ(shapes[i].reference, c.stencil[i].first) << "draw " << i;
            EXPECT_EQ(shapes[i].stencil.readMask, c.stencil[i].second) << "draw " << i;
            EXPECT_EQ(shapes[i].stencil.front.compareFunction, 3);
            // Inside the volume, culling 1 keeps the back faces and depth comparison 5 is
            // "greater"; the other lights use the pair 2 and 4.
            EXPECT_EQ(shapes[i].raster.cullMode, c.inside ? 1 : 2);
            EXPECT_EQ(shapes[i].depth.compareFunction, c.inside ? 5 : 4);
        }
        // LDR: lights multiply the target (destination colour, zero).
        EXPECT_EQ(MaterialFloat("_SrcBlend"), 2.0f);
        EXPECT_EQ(MaterialFloat("_DstBlend"), 0.0f);
        ReleaseFrame();
    }
}

// The lights of one frame share the states they have in common: each still draws with its own.
TEST_F(DeferredShadingTest, LightsOfOneFrameEachDrawWithTheirOwnStencilDepthAndCulling)
{
    ProvideVolumeMeshes();
    AddObject(deferredShader);
    // Shape, reference, read mask and whether the camera is inside the volume, per draw.
    typedef std::tuple<std::string, int32_t, int32_t, bool> Draw;
    // Neighbouring lights differ in shape, culling, depth or stencil, so a state carried over from
    // one light to another shows up as a wrong tuple. Together they make five draws: 1 + 2 + 1 +
    // 1.
    const std::pair<LightDesc, std::vector<Draw>> lightsOfTheFrame[] = {
        {{kLightPoint, 5.0f, true, false, 0.3f}, {Draw{"mesh", 128, 128, true}}},
        {{kLightDirectional, 5.0f, false, false, 0.1f, 2}, {Draw{"quad", 192, 128, false}, Draw{"quad", 128, 128, false}}},
        {{kLightPoint, 5.0f, true, true}, {Draw{"quad", 128, 128, false}}},
        {{kLightDirectional, 5.0f, false, false, 0.1f, 1}, {Draw{"quad", 192, 192, false}}},
    };
    std::vector<Draw> expected;
    for (const auto& light : lightsOfTheFrame)
    {
        AddLight(light.first);
        expected.insert(expected.end(), light.second.begin(), light.second.end());
    }
    (void)RenderDeferred();
    std::vector<Draw> seen;
    for (const SeenDraw& shape : ShapesInto(GBuffer(kGBufferLight)))
    {
        const bool inside = shape.raster.cullMode == 1 && shape.depth.compareFunction == 5;
        const bool outside = shape.raster.cullMode == 2 && shape.depth.compareFunction == 4;
        // Culling and depth have to change together. A mixed pair such as culling 1 with depth 4
        // would otherwise be stored as plain "not inside" and could go unnoticed.
        EXPECT_TRUE(inside || outside) << shape.what << ": cull " << shape.raster.cullMode << ", depth " << shape.depth.compareFunction;
        EXPECT_EQ(shape.stencil.front.compareFunction, 3);
        seen.push_back(Draw{shape.what, shape.reference, shape.stencil.readMask, inside});
    }
    // The order of the lights is the loop's (the main light last): compared as sets.
    std::sort(expected.begin(), expected.end());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, expected);
    ReleaseFrame();
}

TEST_F(DeferredShadingTest, TheSecondDrawOfABakedLightTakesTheWholeFadeVector)
{
    AddLight({kLightDirectional, 5.0f, false, false, 0.1f, 2});
    AddObject(deferredShader);
    (void)RenderDeferred();
    // Without shadow input the fade vector is (0, 0, 0, 1); the first draw has z and w zeroed.
    const std::vector<SeenDraw> shapes = ShapesInto(GBuffer(kGBufferLight));
    ASSERT_EQ(shapes.size(), 2u);
    // Only w tells the two draws apart here: x, y and z of the vector are 0 in either case.
    EXPECT_EQ(shapes[0].lightmapFade.w, 0.0f);
    EXPECT_EQ(shapes[1].lightmapFade.w, 1.0f);
}

// One directional light gives exactly one quad into the camera's target. A final pass would make
// it two, so the count checks both halves of the test's name.
TEST_F(DeferredShadingTest, AnHDRTargetAddsLightsAndHasNoFinalPass)
{
    AddLight({kLightDirectional});
    AddObject(deferredShader);
    camera->SetUsingHDRTarget(true);
    (void)RenderDeferred();
    // The lights go into the camera's own target.
    EXPECT_EQ(ShapesInto(nullptr).size(), 1u);
    // Source and destination factors of one: the light is added to what is there, whereas the LDR
    // case multiplies (2 and 0).
    EXPECT_EQ(MaterialFloat("_SrcBlend"), 1.0f);
    EXPECT_EQ(MaterialFloat("_DstBlend"), 1.0f);
    EXPECT_EQ(watch.events, (std::vector<int32_t>{4, 5, 6, 7, 8, 9}));
}

TEST_F(DeferredShadingTest, AnEmptyLightListStillRunsTheLightingEvents)
{
    AddObject(deferredShader);
    (void)RenderDeferred();
    EXPECT_TRUE(ShapesInto(GBuffer(kGBufferLight)).empty());
    EXPECT_EQ(watch.events, (std::vector<int32_t>{4, 5, 6, 7, 8, 9}));
}

// The cube each G-buffer draw saw, by node.
std::map<uint32_t, int32_t> s_SpecCubeOfNode;
// A draw callback is a plain function pointer and cannot capture the test, so it writes to a map
// at namespace scope. It runs during the draw, when the built-in values are those set for this
// node.
void SeeNodeSpecCube(const RenderNodeQueue&, uint32_t nodeIndex, const RenderNodeDrawArgs&)
{
    s_SpecCubeOfNode[nodeIndex] = GetGfxDevice().GetBuiltinParamValues().textures[kBuiltinTexSpecCube0].textureID;
}
const int32_t kFoundCubeID = 7;

// This relies on deferred reflections being off. With them on, G-buffer objects see the black cube
// instead, as GBufferObjectsSampleTheBlackCubeWhileReflectionsAreDeferred shows.
TEST_F(DeferredShadingTest, GBufferObjectsTakeTheirOwnProbesOrTheDefaultAgainAfterOthers)
{
    // Drawn in the order added (one material each, same distance): default, own probes, default,
    // default. The node after the one with probes must get the default blend back.
    const int32_t kDefaultCubeID = 777;
    shared->reflectionProbes.defaultBlend.probes[0].textureID = kDefaultCubeID;
    for (int i = 0; i < 4; ++i)
        AddObject(deferredShader);
    // Taken after the last AddObject, so the loop reaches all four nodes.
    dynamic_array<RenderNode>& nodes = shared->nodeQueue.GetNodeArray();
    for (RenderNode& node : nodes)
        node.drawCallback = &SeeNodeSpecCube;
    GiveNodeItsOwnProbe(1, kFoundCubeID);
    // The map outlives a test, so it must be emptied before the render or old entries could stand
    // in for draws that never happened.
    s_SpecCubeOfNode.clear();
    (void)RenderDeferred();
    // Node 2 catches a default that is not put back after the probes of node 1; node 3 catches one
    // that is put back for a single draw only.
    EXPECT_EQ(s_SpecCubeOfNode, (std::map<uint32_t, int32_t>{{0, kDefaultCubeID}, {1, kFoundCubeID}, {2, kDefaultCubeID}, {3, kDefaultCubeID}}));
}

// The first SH vector and the probe occlusion each G-buffer draw saw, by node.
struct NodeProbeLighting
{
    Vector4f shAr;
    Vector4f occlusion;
};
std::map<uint32_t, NodeProbeLighting> s_ProbeLightingOfNode;
void SeeNodeProbeLighting(const RenderNodeQueue&, uint32_t nodeIndex, const RenderNodeDrawArgs&)
{
    BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    const float* sh = builtins.GetVector(kBuiltinVecSHAr);
    const float* occlusion = builtins.GetVector(kBuiltinVecProbesOcclusion);
    // The values are copied, because the pointers lead into the device's current parameters, which
    // the next node's setup may overwrite.
    s_ProbeLightingOfNode[nodeIndex] = {Vector4f(sh[0], sh[1], sh[2], sh[3]), Vector4f(occlusion[0], occlusion[1], occlusion[2], occlusion[3])};
}

TEST_F(DeferredShadingTest, GBufferObjectsTakeTheirProbeOrTheAmbientAgainAfterOthers)
{
    // Drawn in the order added: ambient, a fixed probe with occlusion in the shadow mask's first
    // channel, ambient, ambient. The nodes after the probe-lit one must get the ambient SH and no
    // occlusion back.
    const cameratest::ShadowMaskLightmaps shadowMaskLightmaps;
    // Five targets are the least that leave room for G-buffer 4, the shadow mask.
    GetGraphicsCaps().maxRenderTargets = 5;
    SphericalHarmonicsL2 probeSH;
    probeSH.Clear();
    // 2.0 against the ambient 0.5 below, so the two sources give different SH vectors and cannot
    // be mistaken for each other.
    probeSH.sh[0] = 2.0f;
    const ProbeOcclusionRecord occlusion = {{0, -1, -1, -1}, {0.25f, 0.0f, 0.0f, 0.0f}, {0, -1, -1, -1}};
    LightProbeContext& probes = shared->lightProbeContext;
    probes.ambientProbe.Clear();
    probes.ambientProbe.sh[0] = 0.5f;
    // The context keeps pointers to these locals, so they have to stay alive until the render is
    // done.
    probes.coefficients = &probeSH;
    probes.coefficientCount = 1;
    probes.occlusion = &occlusion;
    probes.occlusionCount = 1;
    probes.flags = kLightProbeContextHasProbes;
    for (int i = 0; i < 4; ++i)
        AddObject(deferredShader);
    dynamic_array<RenderNode>& nodes = shared->nodeQueue.GetNodeArray();
    for (RenderNode& node : nodes)
        node.drawCallback = &SeeNodeProbeLighting;
    // The flag makes the node use the fixed probe index set on the next line, here 0, the only
    // entry. The cast is needed because the OR is computed as int.
    nodes[1].rendererData.flags = uint8_t(nodes[1].rendererData.flags | kFixedLightProbeBit);
    nodes[1].rendererData.lightProbeIndex = 0;
    s_ProbeLightingOfNode.clear();
    (void)RenderDeferred();
    // Checked first because operator[] on the map would add a zeroed entry for a node that was
    // never drawn.
    ASSERT_EQ(s_ProbeLightingOfNode.size(), 4u);
    const Vector4f ambient = s_ProbeLightingOfNode[0].shAr;
    // If the ambient vector were zero, nodes that got no SH at all would pass the comparisons
    // below.
    EXPECT_NE(ambient, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_NE(s_ProbeLightingOfNode[1].shAr, ambient);
    EXPECT_EQ(s_ProbeLightingOfNode[1].occlusion, Vector4f(0.25f, 0.0f, 0.0f, 0.0f));
    for (uint32_t node : {0u, 2u, 3u})
    {
        SCOPED_TRACE(node);
        EXPECT_EQ(s_ProbeLightingOfNode[node].shAr, ambient);
        // No occlusion is all ones, not zeros. A value of 0.25 in x would be left over from node
        // 1.
        EXPECT_EQ(s_ProbeLightingOfNode[node].occlusion, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    }
}
}

namespace
{
// The same setup with deferred reflections switched on: a two-pass reflections shader, a default
// cube and one G-buffer object already added, so the tests here only add probes and lights.
class DeferredReflectionsTest : public DeferredShadingTest
{
protected:
    void SetUp() override
    {
        DeferredShadingTest::SetUp();
        // The black cube and the white texture that some tests compare with or assign come from
        // here.
        CreateBuiltinTextures();
        reflectionsShader = NewShader("DeferredTest/Reflections", {{}, {}});
        UseBuiltinShader(kBuiltinShaderDeferredReflections, reflectionsShader);
        // The pass remembers things from one frame to the next, such as having reported the
        // missing cube mesh, so each test starts from a fresh state.
        ResetDeferredReflectionsState();
        // Any non-zero id stands for the scene's default cube.
        shared->reflectionProbes.defaultBlend.probes[0].textureID = kDefaultCubeID;
        AddObject(deferredShader);
    }
    // Creates a mesh under the instance ID the built-in resource manager gives for Cube.fbx, so
    // that the pass finds it there. One triangle is enough, since the tests only look at the kind
    // of draw and not at its geometry.
    void ProvideCubeMesh()
    {
        const InstanceID id = GetBuiltinResourceManager().FindInstanceID(Mesh::GetTypeStatic(), core::string("Cube.fbx"));
        // A failed assertion here returns from this helper only; the calling test goes on.
        ASSERT_NE(id, kInstanceIDNone);
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetTypeStatic(), Mesh::GetTypeStatic(), id, kMemBaseObject, kCreateObjectDefault));
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        const uint16_t indices[3] = {0, 1, 2};
        mesh->SetVertices(positions, 3);
        (void)mesh->SetIndices16(indices, 3, 0, kMeshTopologyTriangles);
        objectsToDestroy.push_back(mesh);
    }
    // The box reaches from centre - extent to centre + extent. Data and bounds are parallel
    // arrays: entry i of one belongs to entry i of the other, so both are always pushed together.
    void AddProbe(const Vector3f& centre, const Vector3f& extent, float blendDistance = 0.0f, int32_t importance = 1, int32_t textureID = 0)
    {
        ReflectionProbeData data;
        // Zeroed before the fields are set, so that whatever is not assigned below has a known
        // value.
        std::memset(static_cast<void*>(&data), 0, sizeof(data));
        data.textureID = textureID;
        data.blendDistance = blendDistance;
        data.importance = importance;
        data.localToWorld.SetIdentity();
        data.valid = 1;
        shared->reflectionProbes.data.push_back(data);
        shared->reflectionProbes.bounds.push_back(AABB(centre, extent));
    }
    // Null when the frame made no reflections texture or has already been released.
    RenderTexture* Reflections() const { return GetCurrentCameraStackState()->FindTemporaryBuiltinRT(kBuiltinRTReflections); }
    Vector4f BuiltinVector(int32_t index) const
    {
        const float* v = GetGfxDevice().GetBuiltinParamValues().GetVector(index);
        return Vector4f(v[0], v[1], v[2], v[3]);
    }

    static constexpr int32_t kDefaultCubeID = 777;
    Shader* reflectionsShader = nullptr;
};

TEST_F(DeferredReflectionsTest, WithoutProbesOnlyTheDefaultReflectionIsDrawnAndBlended)
{
    (void)RenderDeferred();
    ASSERT_NE(Reflections(), nullptr);
    EXPECT_STREQ(Reflections()->GetName(), "Deferred Reflections");
    const std::vector<SeenDraw> drawn = ShapesInto(Reflections());
    // The single quad is the default reflection. Each probe would add at least one more draw.
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].what, "quad");
    // Only pixels the G-buffer pass drew.
    EXPECT_EQ(drawn[0].reference, 128);
    EXPECT_EQ(drawn[0].stencil.readMask, 128);
    // Events 21 and 22 belong to the reflections and fall between the G-buffer pass (5) and the
    // lights (6).
    EXPECT_EQ(watch.events, (std::vector<int32_t>{4, 5, 21, 22, 6, 7, 8, 9}));
    // The compose pass: one quad into G-buffer 3 reading the reflections.
    EXPECT_EQ(ShapesInto(GBuffer(kGBufferLight)).size(), 1u);
    EXPECT_EQ(GlobalTextureID("_CameraReflectionsTexture"), Reflections()->GetTextureID());
}

// The pool cannot make the reflections texture, the one colour surface asked for between the
// end of the G-buffer pass (event 5) and the lights (event 6): only the reflections are skipped,
// with one warning; the lights and the final pass go on.
TEST_F(DeferredReflectionsTest, WithoutAReflectionsTextureOnlyTheReflectionsAreSkipped)
{
    // Copied to a local because the lambda captures it by value and does not need the fixture.
    RecordingGfxDevice* recording = device;
    device->answers.CreateRenderColorSurface = [recording](TextureID texture, int width, int height, int samples, int depth, int dimension, int format,
                                                           uint32_t flags) -> RenderSurfaceHandle {
        const std::vector<int32_t>& seen = s_Watch->events;
        // True only after event 5 and before event 6, so the G-buffer surfaces made earlier and
        // anything made later still succeed.
        if (std::find(seen.begin(), seen.end(), 5) != seen.end() && std::find(seen.begin(), seen.end(), 6) == seen.end())
            return nullptr;
        // The qualified name calls the base device directly and does not go through the recording
        // device again, where this answer is installed.
        return recording->NullGfxDevice::CreateRenderColorSurface(texture, width, height, samples, depth, dimension, format, flags);
    };
    LogCapture log;
    (void)RenderDeferred();
    device->answers.CreateRenderColorSurface = nullptr;
    EXPECT_EQ(log.Count("Deferred shading has no reflections texture this frame; reflections are not drawn."), 1u);
    ASSERT_NE(GBuffer(kGBufferLight), nullptr);
    // No reflection events, no compose quad into G-buffer 3, no reflections texture published.
    EXPECT_EQ(watch.events, (std::vector<int32_t>{4, 5, 6, 7, 8, 9}));
    // The scene has no lights, so any shape in G-buffer 3 could only be the compose quad.
    EXPECT_TRUE(ShapesInto(GBuffer(kGBufferLight)).empty());
    EXPECT_NE(GlobalTextureID("_CameraReflectionsTexture"), GBuffer(kGBufferLight)->GetTextureID());
    // The final pass still draws into the camera's target.
    EXPECT_EQ(ShapesInto(nullptr).size(), 1u);
    EXPECT_EQ(NodeDraws().size(), 1u);
}

int32_t s_SpecCubeAtDraw = 0;
void SeeSpecCube(const RenderNodeQueue&, uint32_t, const RenderNodeDrawArgs&)
{
    s_SpecCubeAtDraw = GetGfxDevice().GetBuiltinParamValues().textures[kBuiltinTexSpecCube0].textureID;
}

TEST_F(DeferredReflectionsTest, GBufferObjectsSampleTheBlackCubeWhileReflectionsAreDeferred)
{
    shared->nodeQueue.GetNodeArray().back().drawCallback = &SeeSpecCube;
    // No draw can leave -1 here by chance, so a callback that never ran is told apart from one
    // that saw texture 0.
    s_SpecCubeAtDraw = -1;
    (void)RenderDeferred();
    EXPECT_EQ(s_SpecCubeAtDraw, GetBuiltinBlackCubeTextureID());
}

struct ProbeShapeCase
{
    const char* name;
    Vector3f centre;
    Vector3f extent;
    // The draws expected into the reflections texture in order, starting with the quad of the
    // default reflection.
    std::vector<std::string> shapes;
    bool inside;
};

TEST_F(DeferredReflectionsTest, ProbesAreDrawnAsTheirBoxOrAQuad)
{
    ProvideCubeMesh();
    Matrix4x4f cameraToWorld;
    camera->GetCameraToWorldMatrix(cameraToWorld);
    // The camera looks along its negative z axis, so the view direction is the third column of its
    // matrix negated.
    const Vector3f forward(-cameraToWorld.Get(0, 2), -cameraToWorld.Get(1, 2), -cameraToWorld.Get(2, 2));
    // The far plane is at 1000. A box 50 ahead with extent 1 spans 49 to 51 and crosses neither
    // plane, while an extent of 5000 passes both and leaves only a full-screen quad.
    const ProbeShapeCase cases[] = {
        // Around the camera: the box's back faces, depth test greater.
        {"holding the camera", Vector3f(0, 0, 0), Vector3f(1, 1, 1), {"quad", "mesh"}, true},
        // Between the planes: a stencil mark of the box, then the box.
        {"between the planes", forward * 50.0f, Vector3f(1, 1, 1), {"quad", "mesh", "mesh"}, false},
        {"reaching both planes", forward * 50.0f, Vector3f(5000, 5000, 5000), {"quad", "quad"}, false},
    };
    for (const ProbeShapeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both arrays are emptied, or their entries would no longer belong together.
        shared->reflectionProbes.data.clear();
        shared->reflectionProbes.bounds.clear();
        AddProbe(c.centre, c.extent);
        watch.draws.clear();
        (void)RenderDeferred();
        std::vector<SeenDraw> drawn;
        // Unlike ShapesInto this keeps the stencil marks, which is why the box between the planes
        // counts as two meshes.
        for (const SeenDraw& draw : watch.draws)
            if ((draw.what == "quad" || draw.what == "mesh") && draw.active == Reflections())
                drawn.push_back(draw);
        std::vector<std::string> shapes;
        for (const SeenDraw& draw : drawn)
            shapes.push_back(draw.what);
        EXPECT_EQ(shapes, c.shapes);
        // The size check protects the index below. Draw 0 is the default reflection and draw 1 the
        // probe's box.
        if (c.inside && drawn.size() == 2)
        {
            EXPECT_EQ(drawn[1].raster.cullMode, 1);
            EXPECT_EQ(drawn[1].depth.compareFunction, 5);
        }
        ReleaseFrame();
    }
}

TEST_F(DeferredReflectionsTest, ABlendDistanceOfZeroStillGivesTheMinimumBlend)
{
    ProvideCubeMesh();
    AddProbe(Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.0f);
    (void)RenderDeferred();
    // A blend distance of 0 reaches the shader as 0.001, in w of the eighth vector counted from
    // kBuiltinVecSpecCube0HDR.
    EXPECT_FLOAT_EQ(BuiltinVector(kBuiltinVecSpecCube0HDR + 7).w, 0.001f);
    // Centre 0 plus extent 1. The minimum blend does not widen the box that is passed on, which
    // would give 1.001.
    EXPECT_FLOAT_EQ(BuiltinVector(kBuiltinVecSpecCube0HDR + 1).x, 1.0f) << "box max";
}

// Uses the built-in white texture, which is 2D, as the probe's cube. The mismatch may cost the
// texture but not the pass: the quad and the box are still drawn and the events still run.
TEST_F(DeferredReflectionsTest, AProbeTextureThatIsNoCubeIsReportedAndThePassGoesOn)
{
    ProvideCubeMesh();
    AddProbe(Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.0f, 1, GetBuiltinWhiteTexture()->GetTextureID());
    LogCapture log;
    (void)RenderDeferred();
    EXPECT_EQ(log.Count("Error assigning 2D texture to Cube texture property 'tovan_SpecCube0': Dimensions must match"), 1u);
    EXPECT_EQ(ShapesInto(Reflections()).size(), 2u);
    EXPECT_EQ(watch.events, (std::vector<int32_t>{4, 5, 21, 22, 6, 7, 8, 9}));
}

TEST_F(DeferredReflectionsTest, AMissingCubeMeshSkipsTheBoxesAndIsReportedOnce)
{
    AddProbe(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    LogCapture log;
    // Two frames under one log capture, since a single frame could not show that the warning is
    // not repeated.
    for (int frame = 0; frame < 2; ++frame)
    {
        watch.draws.clear();
        (void)RenderDeferred();
        EXPECT_EQ(ShapesInto(Reflections()).size(), 1u) << "the default reflection only";
        ReleaseFrame();
    }
    EXPECT_EQ(log.Count("The built-in mesh 'Cube.fbx' is missing; deferred reflections draw only the default reflection."), 1u);
}

// Two probes and which one is drawn first. The boxes share their centre, so only importance and
// extent differ.
struct ProbeOrderCase
{
    const char* name;
    int32_t importanceA;
    Vector3f extentA;
    int32_t importanceB;
    Vector3f extentB;
    bool aFirst;
};

TEST(DeferredProbeOrder, ImportanceFirstThenTheLargerBox)
{
    // In the first case 0 comes before 1 although b's box is far larger, so size counts only when
    // the importances are equal. The negative case checks that the values are compared as signed:
    // -2 comes before -1.
    const ProbeOrderCase cases[] = {
        {"lower importance first", 0, Vector3f(1, 1, 1), 1, Vector3f(9, 9, 9), true},
        {"equal importance, larger first", 1, Vector3f(2, 2, 2), 1, Vector3f(1, 1, 1), true},
        {"equal importance, smaller second", 1, Vector3f(1, 1, 1), 1, Vector3f(2, 2, 2), false},
        {"negative importance", -2, Vector3f(1, 1, 1), -1, Vector3f(1, 1, 1), true},
    };
    for (const ProbeOrderCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const AABB a(Vector3f(0, 0, 0), c.extentA);
        const AABB b(Vector3f(0, 0, 0), c.extentB);
        // The records hold pointers to the two boxes above. The third members, 0 and 1, are the
        // same in every case, and b still comes first in the third one, so they do not override
        // size.
        EXPECT_EQ(DeferredProbeDrawnBefore({c.importanceA, &a, 0}, {c.importanceB, &b, 1}), c.aFirst);
    }
}
}
