/*
 * Exercises the base graphics device through the recording device that the fixture installs. Most
 * tests set state, then read it back from the built-in shader values or compare the counts of
 * recorded platform calls. Where a test needs the platform to fail or to show its input, it
 * replaces an entry in the device's answers. Plug-in and graphics-job behaviour comes in through a
 * global hook table, which the fixture does not reset, so those tests clear their hook themselves.
 * Calls qualified with a class name run that class's implementation rather than an override.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/GfxDevice/Interface/DefaultVertexStreams.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
class GfxDeviceBase : public RecordingDeviceTest
{
};

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

TEST_F(GfxDeviceBase, ViewMatrixResetsWorldAndStoresItsInverse)
{
    // A world matrix that is not the identity goes in first, so the identity read back below
    // proves that setting the view reset it.
    device->SetWorldMatrix(Translation(5, 0, 0));
    device->SetViewMatrix(Translation(0, 0, -10));
    EXPECT_TRUE(device->GetWorldMatrix().IsIdentity());
    // The view moves z by -10, so its inverse moves it by +10, found in row 2 of the translation
    // column 3.
    EXPECT_EQ(10.0f, device->GetBuiltinParamValues().GetMatrix(kShaderMatInvView).Get(2, 3));
    EXPECT_EQ(kViewMatrixChanged, device->GetMatricesChanged() & kViewMatrixChanged);
    EXPECT_EQ(1, device->GetBuiltinParamValues().changed);
    device->SetWorldMatrix(Translation(1, 0, 0));
    // World-view is view times world: x comes from the world's 1 and z from the view's -10.
    EXPECT_EQ(1.0f, device->GetWorldViewMatrix().Get(0, 3));
    EXPECT_EQ(-10.0f, device->GetWorldViewMatrix().Get(2, 3));
}

// Each view's stored inverse has the bits of a fresh general inverse, however the views come
// round again: the identity between two uses of a view, a view that returns after another, one
// that differs only in a zero's sign, and singular ones (a zero inverse).
TEST_F(GfxDeviceBase, ViewInverseIsTheGeneralInverseWhicheverViewsCameBefore)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    Matrix4x4f camera;
    camera.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    camera *= Translation(1.0f, -2.0f, -8.0f);
    Matrix4x4f signedZeroIdentity = identity;
    // This matrix equals the identity under float comparison but has different bits. A shortcut
    // that recognises the identity by value could store an inverse whose zero signs differ from
    // the general one.
    signedZeroIdentity.Get(1, 0) = -0.0f;
    Matrix4x4f singular;
    singular.SetZero();
    Matrix4x4f flattened = Translation(3.0f, 0.0f, 0.0f);
    // With the diagonal entry gone, row 1 is all zeros, so the matrix has no inverse although the
    // rest of it is an ordinary translation.
    flattened.Get(1, 1) = 0.0f;
    // The order matters: the camera returns after the identity, after another view and after a
    // singular one, and the flattened view comes twice running. An inverse kept from an earlier
    // view would show up as a mismatch at one of these steps.
    const Matrix4x4f views[] = {camera, identity, camera, Translation(0, 0, -10), camera, signedZeroIdentity, identity, singular, camera,
                                flattened, flattened, identity};
    for (size_t i = 0; i < sizeof(views) / sizeof(views[0]); ++i)
    {
        Matrix4x4f expected;
        // A failed inversion is expected to be stored as zeros, whatever it left in the output.
        if (!views[i].InvertGeneral(expected))
            expected.SetZero();
        device->SetViewMatrix(views[i]);
        // Compared as bytes, since a float comparison would accept 0 for -0.
        EXPECT_EQ(0, std::memcmp(expected.m_Data, device->GetBuiltinParamValues().GetMatrix(kShaderMatInvView).m_Data, sizeof(expected.m_Data)))
            << "view " << i;
    }
}

TEST_F(GfxDeviceBase, InvertProjectionFlipsTheSecondRowOnlyOnChange)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.1f, 100.0f);
    device->SetProjectionMatrix(projection);
    const float y = device->GetDeviceProjectionMatrix().Get(1, 1);
    // Cleared by hand so that the next check shows whether the call itself marks the state dirty.
    // Setting the flag to the value it already has must not.
    device->SetStateDirty(false);
    device->GfxDevice::SetInvertProjectionMatrix(false);
    EXPECT_FALSE(device->IsStateDirty());

    device->GfxDevice::SetInvertProjectionMatrix(true);
    EXPECT_TRUE(device->IsStateDirty());
    // Turning the flag on negates the y scale and the sign in the first projection parameter
    // together. Turning it off must bring back exactly y and 1, so the flip may not build up over
    // repeated changes.
    EXPECT_EQ(-y, device->GetDeviceProjectionMatrix().Get(1, 1));
    EXPECT_EQ(-1.0f, device->GetBuiltinParamValues().vectors[kShaderVecProjectionParams][0]);
    device->GfxDevice::SetInvertProjectionMatrix(false);
    EXPECT_EQ(y, device->GetDeviceProjectionMatrix().Get(1, 1));
    EXPECT_EQ(1.0f, device->GetBuiltinParamValues().vectors[kShaderVecProjectionParams][0]);
}

// Under OpenGL's clip depth the device projection is never turned over, so neither is one set
// before the flag changes (a blit's projection loaded before its target is bound).
TEST_F(GfxDeviceBase, InvertProjectionLeavesTheProjectionUnderOpenGLClipDepth)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool savedClip = caps.usesOpenGLClipDepth;
    caps.usesOpenGLClipDepth = true;
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device->SetProjectionMatrix(projection);
    const Matrix4x4f loaded = device->GetDeviceProjectionMatrix();
    const float projectionSign = device->GetBuiltinParamValues().vectors[kShaderVecProjectionParams][0];
    // Covers a change in each direction and a second switch on. The flag itself must still follow
    // each call, although the matrix and the projection sign stay as loaded.
    for (const bool invert : {true, false, true})
    {
        device->GfxDevice::SetInvertProjectionMatrix(invert);
        EXPECT_EQ(invert, device->GetInvertProjectionMatrix());
        EXPECT_EQ(0, std::memcmp(&loaded, &device->GetDeviceProjectionMatrix(), sizeof(loaded))) << "invert " << invert;
        EXPECT_EQ(projectionSign, device->GetBuiltinParamValues().vectors[kShaderVecProjectionParams][0]) << "invert " << invert;
        // Loading the projection again while the flag is set takes the other path to the device
        // matrix, which must give the same bytes.
        device->SetProjectionMatrix(projection);
        EXPECT_EQ(0, std::memcmp(&loaded, &device->GetDeviceProjectionMatrix(), sizeof(loaded))) << "set again, invert " << invert;
    }
    device->GfxDevice::SetInvertProjectionMatrix(false);
    caps.usesOpenGLClipDepth = savedClip;
}

TEST_F(GfxDeviceBase, DeviceProjectionFollowsTheClipConventions)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.1f, 100.0f);
    Matrix4x4f converted = projection;
    // With the first flag true and the second false the matrix passes through untouched, byte for
    // byte.
    device->CalculateDeviceProjectionMatrix(converted, true, false);
    EXPECT_EQ(0, memcmp(&converted, &projection, sizeof(projection)));

    converted = projection;
    device->CalculateDeviceProjectionMatrix(converted, false, true);
    EXPECT_EQ(-projection.Get(1, 1), converted.Get(1, 1));
    // The new z row is half the old z row plus half the w row. This takes clip depth from -w..w to
    // 0..w: z = -w gives 0 and z = w gives w.
    EXPECT_FLOAT_EQ(projection.Get(2, 2) * 0.5f + projection.Get(3, 2) * 0.5f, converted.Get(2, 2));
}

TEST_F(GfxDeviceBase, TextureAndComputeBufferIdsCountFromTheirFirstValues)
{
    // Each process starts its counters once; run in a fresh child to see the first values.
    ChildResult result = RunInChild([] {
        CreateGraphicsCapsInstance();
        RecordingGfxDevice* d = TOVAN_NEW(RecordingGfxDevice, kMemGfxDevice)();
        // The && fixes the order of the two calls, so 11 must come first and 12 second. Each check
        // has its own bit in the exit code: 1 for textures, 2 for compute buffers, 3 when both
        // fail.
        const int first = d->CreateTextureID() == 11 && d->CreateTextureID() == 12 ? 0 : 1;
        const int compute = d->CreateComputeBufferID() == 1 ? 0 : 2;
        TOVAN_DELETE(d, kMemGfxDevice);
        return first | compute;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST_F(GfxDeviceBase, DefaultVertexBuffersGrowToPowersOfTwoAndAreReused)
{
    uint32_t elementSize = 0;
    // Asking with 0 still gives room for one element of 28 bytes.
    GfxBuffer* one = device->GetDefaultVertexBuffer(2, 0, &elementSize);
    ASSERT_NE(nullptr, one);
    EXPECT_EQ(28u, elementSize);
    EXPECT_EQ(28u, one->GetDesc().size);

    // Asking with 3 gives four elements, 112 bytes. The buffer of this kind is replaced, not
    // extended: the old one is deleted as the new one is made, so the pointer in one must not be
    // used from here on.
    GfxBuffer* four = device->GetDefaultVertexBuffer(2, 3, &elementSize);
    EXPECT_EQ(4u * 28u, four->GetDesc().size);
    EXPECT_EQ(2u, device->Count("CreateGpuBuffer"));
    EXPECT_EQ(1u, device->Count("DeleteGpuBuffer"));

    // A smaller request is served by the buffer already there, so the creation count stays at 2.
    EXPECT_EQ(four, device->GetDefaultVertexBuffer(2, 2, &elementSize));
    EXPECT_EQ(2u, device->Count("CreateGpuBuffer"));
    device->GetDefaultVertexBuffer(0, 5, &elementSize);
    EXPECT_EQ(8u, elementSize);
    device->ReleaseImmediateAndDefaultBuffers();
    // Growth deleted one buffer; the release deletes the two still held, of kinds 2 and 0, which
    // makes three.
    EXPECT_EQ(3u, device->Count("DeleteGpuBuffer"));
}

TEST_F(GfxDeviceBase, DefaultBufferContentsMatchTheirKind)
{
    std::vector<uint8_t> seen;
    // Stands in for the platform's buffer creation and keeps a copy of the initial bytes. Each
    // creation overwrites the copy, so it has to be checked before the next buffer is requested.
    device->answers.CreateGpuBuffer = [&seen](const GfxBufferDesc& desc, const void* data, uint32_t) -> GfxBuffer* {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        seen.assign(bytes, bytes + desc.size);
        return TOVAN_NEW(GfxBuffer, kMemGfxDevice)(desc);
    };
    uint32_t elementSize = 0;
    device->GetDefaultVertexBuffer(2, 1, &elementSize);
    // Seven floats are the 28 bytes of one kind 2 element: three for the normal, then four for the
    // tangent. Only the first element is compared.
    float tangentSpace[7];
    memcpy(tangentSpace, seen.data(), sizeof(tangentSpace));
    const float expected[7] = {0, 0, -1, 1, 0, 0, -1};
    EXPECT_EQ(0, memcmp(expected, tangentSpace, sizeof(expected)));

    device->GetDefaultVertexBuffer(1, 1, &elementSize);
    const uint8_t colors[8] = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00};
    // Stops the test here if the size is wrong, because the comparison below reads eight bytes.
    ASSERT_EQ(8u, seen.size());
    EXPECT_EQ(0, memcmp(colors, seen.data(), 8));
}

// A draw whose vertices lack what its shader reads gets the default buffers: white and zeros for
// colours and texture coordinates, the normal-and-tangent one (kind 2) for normals and tangents,
// each once.
TEST_F(GfxDeviceBase, MissingChannelsGetTheDefaultBufferOfTheirKind)
{
    const uint32_t kNormal = 1u << 1, kColor = 1u << 2, kTexCoord0 = 1u << 3, kTangent = 1u << 7;
    GraphicsCaps& caps = GetGraphicsCaps();
    const uint32_t savedMask = caps.vertexChannelMask;
    // Covers bits 0 to 7, which takes in the four channels asked for here, up to the tangent's bit
    // 7.
    caps.vertexChannelMask = 0xFFu;
    VertexStreamSource streams[4] = {};
    int32_t count = 0;
    ASSERT_TRUE(AppendDefaultVertexStreams(*device, streams, count, 4, 3, kNormal | kColor | kTexCoord0 | kTangent, kColor));
    // Four missing channels need only two streams, because normal and tangent share one buffer and
    // colour and texture coordinate share the other.
    ASSERT_EQ(2, count);
    uint32_t elementSize = 0;
    // Asking again with the same size returns the buffer already made, so comparing pointers tells
    // which kind the stream was given.
    EXPECT_EQ(streams[0].buffer, device->GetDefaultVertexBuffer(2, 3, &elementSize));
    EXPECT_EQ(streams[0].stride, 28u);
    EXPECT_EQ(streams[1].buffer, device->GetDefaultVertexBuffer(0, 3, &elementSize));
    EXPECT_EQ(streams[1].stride, 8u);
    caps.vertexChannelMask = savedMask;
}

TEST_F(GfxDeviceBase, GpuBufferListCountsVertexBuffers)
{
    GfxBufferDesc vertex;
    vertex.size = 100;
    GfxBufferDesc compute;
    compute.size = 50;
    compute.kind = 3;
    GfxBuffer a(vertex), b(compute), c(vertex);
    device->RegisterGpuBuffer(&a);
    device->RegisterGpuBuffer(&b);
    device->RegisterGpuBuffer(&c);
    device->RegisterGpuBuffer(&a);   // moves to the tail, not listed twice
    // Only a and c count, at 100 bytes each. The buffer of kind 3 is listed too but adds neither
    // to the count nor to the 200 bytes.
    EXPECT_EQ(2u, device->GetGpuBufferCount());
    EXPECT_EQ(200u, device->GetGpuBufferBytes());
    // The buffers are locals, so they have to leave the device's list before the test returns.
    device->UnregisterGpuBuffer(&a);
    device->UnregisterGpuBuffer(&b);
    device->UnregisterGpuBuffer(&c);
    EXPECT_EQ(0u, device->GetGpuBufferCount());
}

TEST_F(GfxDeviceBase, FrameStatisticsSaveAndRestoreOnlyCounters)
{
    device->AddSetPassStat();
    device->SaveFrameStats();
    device->AddSetPassStat();
    device->GetFrameStats().SetScreenParams(10, 10, 4, -1, 0);
    EXPECT_EQ(10 * 10 * 8, device->GetFrameStats().screenBytes);
    device->RestoreFrameStats();
    // One call was counted before the save and one after it, so restoring goes back from 2 to 1.
    // The screen size was also set after the save, yet it stays.
    EXPECT_EQ(1u, device->GetFrameStats().counters.setPassCalls);
    EXPECT_EQ(10, device->GetFrameStats().screenWidth);
}

TEST_F(GfxDeviceBase, ContextDataCopiesBetweenDevices)
{
    // A second device that is never installed as the current one; it only supplies the state to
    // copy.
    RecordingGfxDevice* other = TOVAN_NEW(RecordingGfxDevice, kMemGfxDevice)();
    other->SetViewMatrix(Translation(0, 3, 0));
    other->SetStereoEyeIndex(1);
    device->CopyContextDataFrom(*other);
    EXPECT_EQ(3.0f, device->GetViewMatrix().Get(1, 3));
    EXPECT_EQ(1.0f, device->GetBuiltinParamValues().vectors[kShaderVecStereoEyeIndex][0]);
    TOVAN_DELETE(other, kMemGfxDevice);
}

TEST_F(GfxDeviceBase, RenderSurfacesThatCannotBeCreatedStayAsPlaceholders)
{
    device->answers.CreateColorSurfacePlatform = [](RenderSurfaceBase*, int) { return false; };
    RenderSurfaceHandle surface = device->CreateRenderColorSurface(42, 64, 32, 1, 1, 2, 0, 0);
    // A refusal by the platform does not give a null handle. The caller gets a surface that keeps
    // its texture ID and carries the never-used flag.
    ASSERT_NE(nullptr, surface);
    EXPECT_TRUE(surface->colorSurface);
    EXPECT_EQ(kSurfaceCreateNeverUsed, surface->flags & kSurfaceCreateNeverUsed);
    EXPECT_EQ(42, surface->textureID);
    // The handle is passed by reference and set to null on destruction. The back buffer below is
    // the exception: its handle survives the same call.
    device->DestroyRenderSurface(surface);
    EXPECT_EQ(nullptr, surface);
    RenderSurfaceHandle backBuffer = device->GetBackBufferColorSurface();
    device->DestroyRenderSurface(backBuffer);
    EXPECT_NE(nullptr, backBuffer);
}

TEST_F(GfxDeviceBase, ThreadableDevicesRefuseMainThreadProgramBinding)
{
    LogCapture log;
    RecordingGfxDevice& d = *device;
    alignas(16) static char passStorage[64];
    // The qualified call reaches the threadable class's own version, which is expected to log the
    // error.
    d.ThreadableGfxDevice::SetShadersMainThread(reinterpret_cast<const GpuProgramShaderPass&>(passStorage), nullptr, nullptr);
    EXPECT_TRUE(log.Contains("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"));
}
}

namespace
{
// The hooks are plain function pointers and cannot capture a test's locals, so events are gathered
// here. A test has to clear the list before it issues any.
std::vector<int> s_PluginEvents;
void PluginRenderEvent(int eventId)
{
    s_PluginEvents.push_back(eventId);
}
void VisitTwoPlugins(void (*visit)(RenderPluginEventFunc, void*), void* context)
{
    visit(PluginRenderEvent, context);
    visit(nullptr, context);   // a plug-in without a render-event function
    visit(PluginRenderEvent, context);
}
bool s_GraphicsJobsOn = false;
bool GraphicsJobsOn() { return s_GraphicsJobsOn; }

TEST_F(GfxDeviceBase, PluginEventsAreBracketedByStateInvalidation)
{
    GetGfxDeviceHooks().forEachPluginRenderEvent = VisitTwoPlugins;
    s_PluginEvents.clear();
    device->IssuePluginEvent(7);
    ClearHook(GetGfxDeviceHooks().forEachPluginRenderEvent);
    // Three visits give two events, because the null function is skipped. The calls before and
    // after are counted per function run, so there are two of each and none for the null one.
    EXPECT_EQ((std::vector<int>{7, 7}), s_PluginEvents);
    EXPECT_EQ(2u, device->Count("BeforePluginEvent"));
    EXPECT_EQ(2u, device->Count("AfterPluginEvent"));
}

TEST_F(GfxDeviceBase, FinishPendingJobsRunsTheGraphicsJobsHookOnlyWhenOn)
{
    GetGfxDeviceHooks().graphicsJobsEnabled = GraphicsJobsOn;
    s_GraphicsJobsOn = false;
    device->FinishPendingJobs();
    EXPECT_EQ(0u, device->Count("AfterPendingJobsFinished"));
    s_GraphicsJobsOn = true;
    device->FinishPendingJobs();
    EXPECT_EQ(1u, device->Count("AfterPendingJobsFinished"));
    // Left in place, the hook would still answer in later tests, since tear-down does not touch
    // the table.
    ClearHook(GetGfxDeviceHooks().graphicsJobsEnabled);
}

// Render loops split their items over the job workers only while graphics jobs are on.
TEST_F(GfxDeviceBase, RenderJobsSpreadOverTheWorkersOnlyWithGraphicsJobs)
{
    // A job system that was already running is used as it is and left running; only one created
    // here is destroyed at the end.
    const bool ownJobSystem = !JobSystemExists();
    if (ownJobSystem)
        CreateJobSystem(2);
    GetGfxDeviceHooks().graphicsJobsEnabled = GraphicsJobsOn;
    s_GraphicsJobsOn = false;
    EXPECT_EQ(1, device->GfxDevice::GetRenderJobCount(1000));
    s_GraphicsJobsOn = true;
    EXPECT_EQ(int(GetJobWorkerCount()), device->GfxDevice::GetRenderJobCount(1000));
    // Without this, the check above could pass by comparing zero with zero.
    EXPECT_GT(GetJobWorkerCount(), 0u);
    ClearHook(GetGfxDeviceHooks().graphicsJobsEnabled);
    if (ownJobSystem)
        DestroyJobSystem();
}

TEST_F(GfxDeviceBase, InvalidationKeepsAnOpenImmediateBatch)
{
    device->ImmediateBegin(kPrimitiveTriangles, 0xFFFFFFFFu);
    device->ImmediateVertex(0, 0, 0);
    // Invalidated in the middle of a triangle. The vertex sent before must still be there, so the
    // one draw has 1 + 2 = 3 vertices, while the state is marked dirty all the same.
    device->InvalidateState();
    device->ImmediateVertex(1, 0, 0);
    device->ImmediateVertex(2, 0, 0);
    device->ImmediateEnd();
    ASSERT_EQ(1u, device->ChunkDraws().size());
    EXPECT_EQ(3u, device->ChunkDraws()[0].vertexCount);
    EXPECT_TRUE(device->IsStateDirty());
}
}
