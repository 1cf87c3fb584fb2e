/*
 * Drives a GfxDeviceClient against a recording back end and checks what reaches that back end, in
 * many tests both with a render worker and without one. The factory hook makes an OperationsProbe
 * while the client is created, and the fixture then holds both. A test issues client calls, waits
 * for the worker with Sync and only then reads the probe, whose plain vectors the worker fills. To
 * prove that an answer or a wait belongs to the client, HoldWorker parks the worker inside a Flush
 * until OpenGate. Two derived fixtures add a larger ring for bulk data and a one-stage shader pass
 * for display lists.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/GfxDevice/Interface/ComputeSkinning.h"
#include "Runtime/GfxDevice/Interface/DisplayList.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/Interface/RenderPassSetup.h"
#include "Runtime/GfxDevice/Interface/SkinPoseData.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/Threaded/ClientRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/StagingBlocks.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A recording back end that keeps what arrives by address: the first bytes of each stage's
// prepared values, and the data pointers and bytes of uploads.
struct OperationsProbe : RecordingGfxDevice
{
    void SetShadersPrepared(const PassProgramValues& values) override
    {
        Record("SetShadersPrepared", "");
        // Only the block at index 0 is kept, the stage that DisplayListTest fills. The bytes are
        // copied because the tests look at them after the call has returned; preparedBlockSize
        // must not exceed what the parameters of the test produce, and zero keeps an empty block.
        preparedBlocks.emplace_back(values.values[0], values.values[0] + preparedBlockSize);
    }
    void UploadTexture2D(TextureID texture, const TextureUploadDesc& upload) override
    {
        Record("UploadTexture2D", std::to_string(texture));
        // The address is kept for comparison only and is not read later. The bytes are copied
        // during the call, since ring memory may be reused afterwards, and uploadBytes holds just
        // the latest upload.
        uploadPointers.push_back(upload.data);
        const uint8_t* bytes = static_cast<const uint8_t*>(upload.data);
        uploadBytes.assign(bytes, bytes + upload.dataSize);
    }
    void UploadTextureSubData2D(TextureID texture, const TextureSubUploadDesc& upload) override
    {
        Record("UploadTextureSubData2D", std::to_string(texture));
        uploadPointers.push_back(upload.data);
        const uint8_t* bytes = static_cast<const uint8_t*>(upload.data);
        uploadBytes.assign(bytes, bytes + upload.dataSize);
    }

    void SetShaderPropertiesShared(const ShaderPropertySheet* properties) override { KeepSheet("SetShaderPropertiesShared", properties); }
    void SetShaderPropertiesCopied(const ShaderPropertySheet* properties) override { KeepSheet("SetShaderPropertiesCopied", properties); }
    // The first float value of a sheet that arrives.
    void KeepSheet(const char* operation, const ShaderPropertySheet* properties)
    {
        Record(operation, "");
        const int32_t first = properties->GetRangeBegin(kShaderPropFloat);
        // A sheet without floats is noted as -1, a value the tests never set, so it cannot pass
        // for a real one.
        sheetFloats.push_back(first < properties->GetRangeEnd(kShaderPropFloat) ? properties->GetFloatAt(first) : -1.0f);
    }

    void BeginDynamicBatching(uint32_t channelMask, uint32_t drawStride, uint32_t vertexStride, VertexDeclaration* declaration, uint32_t maxVertices,
                              uint32_t maxIndices, int topology) override
    {
        Record("BeginDynamicBatching", std::to_string(vertexStride));
        batchDeclaration = declaration;
    }
    void DynamicBatchMesh(const DynamicBatchSource& source, const Matrix4x4f& transform, uint32_t baseVertex, uint32_t vertexCount,
                          const uint16_t* indices, uint32_t indexCount) override
    {
        Record("DynamicBatchMesh", std::to_string(vertexCount));
        // Element (0, 3) is the x translation, which is the only part the batching test varies
        // between its calls.
        batchTranslations.push_back(transform.Get(0, 3));
        batchIndices = indices;
    }

    void AcquireThreadOwnership() override { Record("AcquireThreadOwnership", ""); }

    // The back end's own declaration: a token the client can never hand out.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout&) override { return reinterpret_cast<VertexDeclaration*>(&declarationToken); }

    // Its value is never read: the address, unique to this probe, stands for the back end's
    // declaration.
    uint64_t declarationToken = 0;
    VertexDeclaration* batchDeclaration = nullptr;
    std::vector<float> batchTranslations;
    const uint16_t* batchIndices = nullptr;
    std::vector<float> sheetFloats;
    size_t preparedBlockSize = 0;
    std::vector<std::vector<uint8_t>> preparedBlocks;
    std::vector<const void*> uploadPointers;
    std::vector<uint8_t> uploadBytes;
    // Set by the factory and not cleared when the probe goes away, so it is good only right after
    // a client was created.
    static OperationsProbe* s_Last;
};
OperationsProbe* OperationsProbe::s_Last = nullptr;

// The back-end factory that SetUp installs. Both arguments are ignored, so the renderer number the
// fixture passes has no influence on the device made. The fixture keeps the pointer for inspection
// but deletes only the client.
GfxDevice* CreateOperationsProbe(int32_t, uint32_t)
{
    OperationsProbe::s_Last = TOVAN_NEW(OperationsProbe, kMemGfxDevice)();
    return OperationsProbe::s_Last;
}

FastPropertyName PropertyName(const char* text) { return FastPropertyName::FromName(text); }

// Copies the value out because a byte offset need not be aligned for T. Nothing checks the range:
// offset + sizeof(T) must lie within the vector.
template<class T> T ValueAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    T value;
    memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

class ClientOperationsTest : public ::testing::Test
{
protected:
    // Puts in place what a client picks up when it is created, and creates none itself: most tests
    // run once per mode and call Create and Destroy in a loop.
    void SetUp() override
    {
        CreateGraphicsCapsInstance();
        // TearDown leaves the name registry alive, so from the second test on it is already there.
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        SetBackEndFactory(&CreateOperationsProbe);
        // The small ring is the default for these tests. ClientBulkDataTest sets its own size
        // after this, and TearDown puts 8 MiB back for whatever runs next in the process.
        SetGfxDeviceClientRingSize(64 * 1024);
        InstallProgramValuesWriter();
    }
    void TearDown() override
    {
        // A test that ended early on a failed assertion may have left the worker asleep in
        // HoldWorker's callback. The gate must open before the client is deleted, or the worker
        // could never leave that loop, and the callback uses members of this fixture.
        OpenGate();
        Destroy();
        SetWriteProgramValuesHook(nullptr);
        SetBackEndFactory(nullptr);
        SetGfxDeviceClientRingSize(8u * 1024u * 1024u);
        DestroyGraphicsCapsInstance();
    }
    // The probe is taken from s_Last straight after creation, while it still names the device made
    // for this client. A failed assertion leaves only this helper, with probe unchanged.
    void Create(bool threaded)
    {
        client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kRendererForTests, threaded ? kGfxCreateThreaded : 0u));
        ASSERT_NE(nullptr, client);
        probe = OperationsProbe::s_Last;
    }
    // May be called twice: tests destroy the client themselves inside their loops and TearDown
    // calls this again, finding null. The probe pointer is dropped along with the client it
    // belonged to.
    void Destroy()
    {
        if (client != nullptr)
            TOVAN_DELETE(client, kMemGfxDevice);
        client = nullptr;
        probe = nullptr;
    }
    // The fence is queued behind everything sent so far, so once the wait returns the worker has
    // run all of it and the probe can be read. Without a worker the calls have already reached the
    // back end and there is nothing to wait for.
    void Sync()
    {
        if (client->IsThreaded())
            client->WaitOnCpuFence(client->InsertCpuFence());
    }
    // Holds the worker inside a Flush until OpenGate: what the client answers meanwhile cannot
    // come from the worker.
    void HoldWorker()
    {
        // Both flags are reset before the Flush is sent, because the worker may enter the callback
        // at once. For threaded clients only: without a worker the callback would run on the
        // test's own thread and sleep there with nobody left to open the gate.
        m_Gate = false;
        m_Held = false;
        probe->answers.Flush = [this] {
            m_Held = true;
            while (!m_Gate.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        client->Flush();
        // Returning before the worker is inside the callback would let it go on serving commands
        // the test believes to be held back. After the gate opens, a later Flush passes through
        // the same callback without stopping.
        while (!m_Held.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void OpenGate() { m_Gate = true; }
    bool WorkerHeld() const { return m_Held.load() && !m_Gate.load(); }
    // Lets a published command reach the worker if it would; unpublished ones cannot.
    static void GiveTheWorkerTime() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

    RenderSurfaceBase* ColorSurface(int width, int height)
    {
        return client->CreateRenderColorSurface(client->CreateTextureID(), width, height, 1, 1, 2, 0, 0);
    }
    RenderSurfaceBase* DepthSurface(int width, int height)
    {
        return client->CreateRenderDepthSurface(client->CreateTextureID(), width, height, 1, 1, 2, 0, 0);
    }
    // Fills the colour slots from zero in list order, so the surface at position n is the one
    // GetActiveRenderColorSurface(n) should answer. The list must fit the setup's array, as no
    // bound is checked.
    void Bind(std::initializer_list<RenderSurfaceBase*> colors, RenderSurfaceBase* depth)
    {
        RenderSurfaceSetup setup;
        for (RenderSurfaceBase* color : colors)
            setup.color[setup.colorCount++] = color;
        setup.depth = depth;
        client->SetRenderTargets(setup);
    }

    static const int32_t kRendererForTests = 17;
    GfxDeviceClient* client = nullptr;
    OperationsProbe* probe = nullptr;

private:
    // Atomic because the worker polls the gate while the test thread writes it, and the other way
    // round for m_Held. The gate starts open, so a test that never holds the worker has nothing to
    // release.
    std::atomic<bool> m_Gate{true};
    std::atomic<bool> m_Held{false};
};

// ---- per-draw shader properties ----

// Pass sets bind programs through the threadable path only on a back end: the client, which
// forwards them, must not answer as one.
TEST_F(ClientOperationsTest, OnlyTheBackEndAnswersAsAThreadableDevice)
{
    Create(false);
    EXPECT_EQ(nullptr, client->AsThreadable());
    EXPECT_EQ(static_cast<ThreadableGfxDevice*>(probe), probe->AsThreadable());
}

// Runs both entry points through one body by way of a member pointer. Each case gets a new client,
// so the call count and the list of floats start from nothing.
TEST_F(ClientOperationsTest, ShaderPropertiesArriveAsTheyWereAtTheCallAndEmptySheetsSendNothing)
{
    typedef void (GfxDevice::*SetProperties)(const ShaderPropertySheet*);
    struct Case
    {
        const char* operation;
        SetProperties set;
    };
    const Case cases[] = {
        {"SetShaderPropertiesShared", &GfxDevice::SetShaderPropertiesShared},
        {"SetShaderPropertiesCopied", &GfxDevice::SetShaderPropertiesCopied},
    };
    for (const bool threaded : {false, true})
    {
        for (const Case& c : cases)
        {
            Create(threaded);
            ShaderPropertySheet sheet(kMemTempAlloc);
            (client->*c.set)(&sheet);
            (client->*c.set)(nullptr);
            // Callers refill their per-draw sheet right after handing it over.
            sheet.SetFloat(PropertyName("_Tint"), 2.0f, 0);
            (client->*c.set)(&sheet);
            // The sheet changes before the worker is waited for. Had the client sent only its
            // address, the threaded probe could find 5 in it; the expected 2 shows that the values
            // were taken during the call.
            sheet.Clear(true);
            sheet.SetFloat(PropertyName("_Tint"), 5.0f, 0);
            Sync();
            // Three calls were made, one with an empty sheet, one with null and one with a value.
            // Only the last may arrive.
            EXPECT_EQ(1u, probe->Count(c.operation)) << c.operation << (threaded ? " threaded" : "");
            ASSERT_EQ(1u, probe->sheetFloats.size()) << c.operation;
            EXPECT_EQ(2.0f, probe->sheetFloats[0]) << c.operation << (threaded ? " threaded" : "");
            Destroy();
        }
    }
}

// ---- dynamic batching ----

TEST_F(ClientOperationsTest, DynamicBatchesReachTheDeviceWithItsDeclarationAndTheTransformsOfTheCall)
{
    for (const bool threaded : {false, true})
    {
        Create(threaded);
        VertexChannelLayout layout;
        layout.channels[0] = ChannelInfo{0, 0, 0, 3};
        VertexDeclaration* declaration = client->GetVertexDeclaration(layout);
        const uint16_t indices[3] = {0, 1, 2};
        DynamicBatchSource source = {};
        client->BeginDynamicBatching(1, 12, 12, declaration, 64, 64, 0);
        Matrix4x4f transform;
        transform.SetIdentity();
        for (float x : {1.0f, 2.0f})
        {
            transform.SetTranslate(Vector3f(x, 0.0f, 0.0f));
            client->DynamicBatchMesh(source, transform, 0, 3, indices, 3);
        }
        // Changes the matrix both batch calls were given, before the worker is synchronised.
        // Commands that referred to the caller's matrix could then show 9 where the list must read
        // 1 and 2.
        transform.SetTranslate(Vector3f(9.0f, 0.0f, 0.0f));
        client->EndDynamicBatching(0);
        Sync();
        EXPECT_EQ(1u, probe->Count("EndDynamicBatching"));
        // The back end never sees the client's declaration, only its own.
        EXPECT_EQ(reinterpret_cast<VertexDeclaration*>(&probe->declarationToken), probe->batchDeclaration);
        EXPECT_EQ((std::vector<float>{1.0f, 2.0f}), probe->batchTranslations) << (threaded ? "threaded" : "direct");
        // Unlike the transforms, the indices arrive at the caller's own address. The array
        // therefore has to stay alive and unchanged until the worker has run the batch, which here
        // means past the Sync.
        EXPECT_EQ(indices, probe->batchIndices);
        Destroy();
    }
}

// ---- render targets and surface tracking ----

TEST_F(ClientOperationsTest, TargetQueriesAnswerFromTheClientWhileTheWorkerIsHeld)
{
    Create(true);
    RenderSurfaceBase* sized = client->AllocRenderSurface(true);
    // The device surface behind the record must exist before its width is written below, and with
    // the worker idle nothing else touches it meanwhile.
    Sync();
    // A record made without a size answers its device surface's size.
    static_cast<RenderSurfaceBase*>(client->GetNativeRenderBufferPointer(sized))->width = 320;
    RenderSurfaceBase* a = ColorSurface(64, 64);
    RenderSurfaceBase* b = ColorSurface(64, 64);
    RenderSurfaceBase* c = ColorSurface(64, 64);
    RenderSurfaceBase* depth = DepthSurface(64, 64);
    // From here until the gate opens a query that needed the worker would hang, so each answer
    // below has to come from the client's own records.
    HoldWorker();

    Bind({a, b, c}, depth);
    EXPECT_EQ(3, client->GetActiveRenderTargetCount());
    EXPECT_EQ(c, client->GetActiveRenderColorSurface(2));
    // Going from three targets to one must also empty the slots above the new count: b and c would
    // otherwise still be answered for slots 1 and 2.
    Bind({a}, depth);
    EXPECT_EQ(1, client->GetActiveRenderTargetCount());
    EXPECT_EQ(nullptr, client->GetActiveRenderColorSurface(1));
    EXPECT_EQ(nullptr, client->GetActiveRenderColorSurface(2));
    EXPECT_EQ(depth, client->GetActiveRenderDepthSurface());
    EXPECT_EQ(64, client->GetActiveRenderTargetWidth());
    EXPECT_FALSE(client->IsRenderingToBackBuffer());
    Bind({sized}, nullptr);
    EXPECT_EQ(320, client->GetActiveRenderTargetWidth());
    Bind({client->GetBackBufferColorSurface()}, nullptr);
    EXPECT_TRUE(client->IsRenderingToBackBuffer());
    // Confirms that the worker was still parked when the last query returned, so none of the
    // answers above can have waited for it.
    EXPECT_TRUE(WorkerHeld());

    OpenGate();
    Sync();
    for (RenderSurfaceBase* surface : {sized, a, b, c, depth})
        client->DestroyRenderSurface(surface);
    Sync();
}

// Compares client answers with those of the probe itself rather than with fixed values, so the
// test holds whatever the recording device answers by default.
TEST_F(ClientOperationsTest, DeviceQueriesAreAnsweredByTheRealDeviceWithoutTakingItOver)
{
    for (const bool threaded : {false, true})
    {
        Create(threaded);
        Sync();
        // Creating the client may record ownership changes of its own. The count is taken after a
        // Sync, and only growth beyond it would mean that a query took the device over.
        const size_t ownerChanges = probe->Count("AcquireThreadOwnership");
        EXPECT_EQ(probe->GetRenderJobCount(100), client->GetRenderJobCount(100));
        EXPECT_EQ(probe->GetMinRenderJobSize(), client->GetMinRenderJobSize());
        EXPECT_EQ(probe->IsRenderTextureSizeSupported(64, 64), client->IsRenderTextureSizeSupported(64, 64));
        EXPECT_EQ(probe->IsRenderTextureSizeSupported(1 << 30, 64), client->IsRenderTextureSizeSupported(1 << 30, 64));
        EXPECT_EQ(probe->GetDefaultRTFormat(), client->GetDefaultRTFormat());
        EXPECT_EQ(probe->GetDefaultHDRRTFormat(), client->GetDefaultHDRRTFormat());
        EXPECT_EQ(probe->IsVRDeviceReady(), client->IsVRDeviceReady());
        EXPECT_EQ(probe->IsValidState(), client->IsValidState());
        for (const bool clipMinusOneToOne : {false, true})
        {
            Matrix4x4f expected;
            expected.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
            // Both matrices start out the same and are converted in place, one by the probe and
            // one through the client. The comparison is bitwise, so even a rounding difference
            // would fail.
            Matrix4x4f converted = expected;
            probe->CalculateDeviceProjectionMatrix(expected, clipMinusOneToOne, true);
            client->CalculateDeviceProjectionMatrix(converted, clipMinusOneToOne, true);
            EXPECT_EQ(0, std::memcmp(&expected, &converted, sizeof(Matrix4x4f))) << "clip -1..1 " << clipMinusOneToOne;
        }
        Sync();
        EXPECT_EQ(ownerChanges, probe->Count("AcquireThreadOwnership")) << "threaded " << threaded;
        Destroy();
    }
}

TEST_F(ClientOperationsTest, ADepthSurfaceOfAnotherSizeIsReportedUnlessColorIsTheBackBuffer)
{
    Create(true);
    RenderSurfaceBase* color = ColorSurface(64, 64);
    RenderSurfaceBase* depth = DepthSurface(32, 32);
    // With the worker parked the message can only come from the client, and it must be there as
    // soon as the targets are set.
    HoldWorker();
    {
        LogCapture log;
        Bind({color}, depth);
        EXPECT_EQ(1u, log.Count("Dimensions of color surface does not match dimensions of depth surface"));
    }
    {
        // A second capture in its own scope, so that the message from the mismatch above does not
        // count here.
        LogCapture log;
        Bind({client->GetBackBufferColorSurface()}, depth);
        EXPECT_FALSE(log.Contains("Dimensions of color surface"));
    }
    // The targets were set anyway.
    EXPECT_EQ(depth, client->GetActiveRenderDepthSurface());
    OpenGate();
    Sync();
    client->DestroyRenderSurface(color);
    client->DestroyRenderSurface(depth);
    Sync();
}

TEST_F(ClientOperationsTest, ContentsAreTrackedOnlyWhileStatisticsRun)
{
    Create(true);
    RenderSurfaceBase* color = ColorSurface(16, 16);
    RenderSurfaceBase* other = ColorSurface(16, 16);
    RenderSurfaceBase* depth = DepthSurface(16, 16);
    // Reads the state from the client's record of the surface, so the checks need no Sync between
    // the calls.
    auto state = [](RenderSurfaceBase* surface) { return ClientSurfaceOf(surface)->contentsState; };
    Bind({color}, depth);
    // The same kinds of call change the states further down. Here, before BeginFrameStats, a clear
    // and a draw must leave both surfaces untracked.
    client->Clear(1, nullptr, 1.0f, 0);
    client->BeforeDrawCall();
    EXPECT_EQ(kSurfaceContentsUntracked, state(color));
    EXPECT_EQ(kSurfaceContentsUntracked, state(depth));

    client->BeginFrameStats();
    // The stencil bit alone clears the depth surface, not the colour surfaces.
    client->Clear(4, nullptr, 1.0f, 0);
    EXPECT_EQ(kSurfaceContentsCleared, state(depth));
    EXPECT_EQ(kSurfaceContentsUntracked, state(color));
    // The draw counts for each bound surface: the colour surface goes from untracked to drawn
    // without having been cleared.
    client->BeforeDrawCall();
    EXPECT_EQ(kSurfaceContentsDrawn, state(color));
    // Binding the same surfaces again keeps their states; unbinding keeps the contents.
    Bind({color}, depth);
    EXPECT_EQ(kSurfaceContentsDrawn, state(color));
    Bind({other}, depth);
    EXPECT_EQ(kSurfaceContentsLeftBound, state(color));
    // The surface is no longer bound at this point, yet the discard must still reach its record:
    // the state falls back to untracked and the load action says that the old contents are not
    // needed.
    client->DiscardContents(color);
    EXPECT_EQ(kSurfaceContentsUntracked, state(color));
    EXPECT_EQ(kRenderTargetDontCare, color->loadAction);
    client->EndFrameStats();

    Sync();
    for (RenderSurfaceBase* surface : {color, other, depth})
        client->DestroyRenderSurface(surface);
    Sync();
}

TEST_F(ClientOperationsTest, SurfacesReachTheDeviceAsDeviceSurfacesInEveryMode)
{
    for (bool threaded : {false, true})
    {
        Create(threaded);
        RenderSurfaceBase* color = ColorSurface(8, 8);
        Bind({color}, nullptr);
        Sync();
        const std::vector<RecordedCall> binds = probe->CallsNamed("SetRenderTargetsImpl");
        ASSERT_EQ(1u, binds.size()) << threaded;
        // Answers the device's surface and not the client's record. The two are separate objects,
        // and the width of 8 found in the device's one shows that the size given at creation
        // travelled to it.
        void* device = client->GetNativeRenderBufferPointer(color);
        ASSERT_NE(nullptr, device);
        EXPECT_NE(static_cast<void*>(color), device);
        EXPECT_EQ(8, static_cast<RenderSurfaceBase*>(device)->width) << "the device surface took the description";
        client->DestroyRenderSurface(color);
        Sync();
        EXPECT_EQ(1u, probe->Count("DeallocRenderSurface"));
        Destroy();
    }
}

TEST_F(ClientOperationsTest, ContextActivationRepointsTheBackBufferRecords)
{
    for (bool threaded : {false, true})
    {
        Create(threaded);
        RenderSurfaceBase realColor = RenderSurfaceBase();
        RenderSurfaceBase realDepth = RenderSurfaceBase();
        // The answers refer to the two local surfaces, so they hold good only while this pass of
        // the loop runs.
        probe->answers.GetBackBufferColorSurface = [&] { return &realColor; };
        probe->answers.GetBackBufferDepthSurface = [&] { return &realDepth; };
        client->OnContextActivated();
        // No Sync comes first. The back buffer records must name the new surfaces by the time
        // OnContextActivated returns, in the threaded mode as well.
        EXPECT_EQ(static_cast<void*>(&realColor), client->GetNativeRenderBufferPointer(client->GetBackBufferColorSurface())) << threaded;
        EXPECT_EQ(static_cast<void*>(&realDepth), client->GetNativeRenderBufferPointer(client->GetBackBufferDepthSurface())) << threaded;
        EXPECT_TRUE(client->GetBackBufferColorSurface()->backBuffer);
        Sync();
        EXPECT_EQ(1u, probe->Count("OnContextActivated"));
        // Takes the answers back while the locals they refer to still exist, so that nothing done
        // during the client's destruction can call them.
        probe->answers.GetBackBufferColorSurface = nullptr;
        probe->answers.GetBackBufferDepthSurface = nullptr;
        Destroy();
    }
}

// ---- state, matrices and render passes ----

TEST_F(ClientOperationsTest, StateCommandsAreWrittenOnlyWhenNeededAndSomeStayUnpublished)
{
    Create(true);
    // The client starts with the flag off, so asking for off again writes no command. The next
    // call changes the value and must arrive once.
    client->SetInvertProjectionMatrix(false);
    Sync();
    EXPECT_EQ(0u, probe->Count("SetInvertProjectionMatrix"));
    client->SetInvertProjectionMatrix(true);
    Sync();
    EXPECT_EQ(1u, probe->Count("SetInvertProjectionMatrix"));

    // Written to the stream but not published. The worker, although idle and given time, cannot
    // see it; the Sync that follows publishes it along with its fence, so it is delayed and not
    // lost.
    client->InvalidateState();
    GiveTheWorkerTime();
    EXPECT_EQ(0u, probe->Count("InvalidateState"));
    Sync();
    EXPECT_EQ(1u, probe->Count("InvalidateState"));
    // The client resets its own copies of the matrices too, since those are what its getters
    // answer from.
    EXPECT_TRUE(client->GetViewMatrix().IsIdentity());
    EXPECT_TRUE(client->GetBuiltinParamValues().GetMatrix(kShaderMatViewProj).IsIdentity());
}

TEST_F(ClientOperationsTest, CopyingTheContextFromItselfChangesNothing)
{
    Create(true);
    RenderSurfaceBase* a = ColorSurface(8, 8);
    RenderSurfaceBase* b = ColorSurface(8, 8);
    Bind({a, b}, nullptr);
    // Source and destination are one object. A copy that first cleared its destination would wipe
    // the very targets it was about to read, leaving a count of 0 instead of 2.
    client->CopyContextDataFrom(*client);
    EXPECT_EQ(2, client->GetActiveRenderTargetCount());
    EXPECT_EQ(b, client->GetActiveRenderColorSurface(1));
    Sync();
    client->DestroyRenderSurface(a);
    client->DestroyRenderSurface(b);
    Sync();
}

TEST_F(ClientOperationsTest, WithoutNativePassesAPassIsEmulatedWithTargetsAndClears)
{
    Create(true);
    RenderSurfaceBase* color = ColorSurface(8, 8);
    RenderPassSetup pass;
    // One attachment that is cleared on load and one sub-pass that draws to it, the least that
    // needs both a target binding and a clear when emulated.
    pass.attachments.resize_initialized(1);
    pass.attachments[0].surface = color;
    pass.attachments[0].loadAction = kRenderTargetClear;
    pass.subPasses.resize_initialized(1);
    pass.subPasses[0].colorAttachments.push_back(0);
    client->BeginRenderPass(pass);
    // Inside a pass the queries follow the current sub-pass.
    EXPECT_EQ(1, client->GetActiveRenderTargetCount());
    EXPECT_EQ(color, client->GetActiveRenderColorSurface(0));
    EXPECT_EQ(nullptr, client->GetActiveRenderColorSurface(1));
    EXPECT_EQ(nullptr, client->GetActiveRenderDepthSurface());
    client->EndRenderPass();
    Sync();
    // At least one of each is asked for, not an exact number, because the emulation is free to
    // bind or clear more often. What must not happen is a call to the native pass entry points.
    EXPECT_GE(probe->Count("SetRenderTargetsImpl"), 1u);
    EXPECT_GE(probe->Count("Clear"), 1u);
    EXPECT_EQ(0u, probe->Count("BeginRenderPassImpl"));
    EXPECT_EQ(0u, probe->Count("EndRenderPassImpl"));

    // The capability is switched on with the client already running, and the same pass must then
    // take the native path, so it is looked up per pass and not fixed at creation. The recorded
    // calls are dropped first to make the counts below start at zero.
    GetGraphicsCaps().hasNativeRenderPass = true;
    probe->ClearCalls();
    client->BeginRenderPass(pass);
    client->EndRenderPass();
    Sync();
    EXPECT_EQ(1u, probe->Count("BeginRenderPassImpl"));
    EXPECT_EQ(1u, probe->Count("EndRenderPassImpl"));
    client->DestroyRenderSurface(color);
    Sync();
}

TEST_F(ClientOperationsTest, ANullAttachmentReachesTheValidationWhileTheMainThreadOwnsTheDevice)
{
    GetGraphicsCaps().hasNativeRenderPass = true;
    Create(true);
    RenderPassSetup pass;
    // The attachment is initialised but given no surface, which is the null the validation has to
    // report.
    pass.attachments.resize_initialized(1);
    pass.subPasses.resize_initialized(1);
    LogCapture log;
    // While the calling thread owns the device the pass runs right here and not on the worker.
    // That is why the log can be checked without a Sync.
    client->AcquireThreadOwnership();
    client->BeginRenderPassImpl(pass);
    client->ReleaseThreadOwnership();
    EXPECT_TRUE(log.Contains("BeginRenderPass: Attachment surface == NULL"));
}

// ---- uploads, bulk data and the dynamic buffer ----

class ClientBulkDataTest : public ClientOperationsTest
{
protected:
    void SetUp() override
    {
        ClientOperationsTest::SetUp();
        // The base SetUp chose 64 KiB, so the larger size has to be set after it and before
        // Create, when the ring is made. InRing and the half-ring limit of 4 MiB in these tests
        // depend on this number.
        SetGfxDeviceClientRingSize(8u * 1024u * 1024u);
        Create(true);
    }
    // Tells bytes copied into the command stream from bytes that came by another road. The end of
    // the range is written out as 8 MiB and must match the ring size set in SetUp.
    bool InRing(const void* pointer) const
    {
        const uint8_t* ring = static_cast<const uint8_t*>(client->GetLiveStream()->GetReadBuffer());
        const uint8_t* at = static_cast<const uint8_t*>(pointer);
        return at >= ring && at < ring + 8u * 1024u * 1024u;
    }
    // Waits for the worker before returning, so the vector needs to live only as long as the call,
    // even when the flags make the client send its address.
    void Upload(const std::vector<uint8_t>& data, uint32_t flags)
    {
        TextureUploadDesc upload = TextureUploadDesc();
        upload.dimension = 2;
        upload.data = data.data();
        upload.dataSize = data.size();
        upload.uploadFlags = flags;
        client->UploadTexture2D(5, upload);
        Sync();
    }
};

TEST_F(ClientBulkDataTest, HalfTheRingIsCopiedInlineAndMoreIsStreamed)
{
    struct Case
    {
        uint32_t size;
        bool inRing;
    };
    // Below and above the size copied around the cache, with a tail that is no whole vector.
    for (const Case& c : {Case{(64u << 10) - 1, true}, Case{(64u << 10) + 7, true}, Case{4u << 20, true}, Case{(4u << 20) + 1, false}})
    {
        std::vector<uint8_t> data(c.size);
        // The factor 13 is odd, so the bytes run through all 256 values before they repeat. Data
        // shifted by anything but a multiple of 256 bytes, or a piece left out, shows up in the
        // comparison.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 13 + 1);
        probe->uploadPointers.clear();
        Upload(data, 0);
        ASSERT_EQ(1u, probe->uploadPointers.size());
        // Half of the 8 MiB ring is 4 MiB: an upload of exactly that size still lies in the ring,
        // and one byte more does not. With no flags set the caller's own address must not arrive
        // in either case.
        EXPECT_EQ(c.inRing, InRing(probe->uploadPointers[0])) << c.size;
        EXPECT_NE(static_cast<const void*>(data.data()), probe->uploadPointers[0]);
        EXPECT_TRUE(data == probe->uploadBytes) << c.size;
    }
}

TEST_F(ClientBulkDataTest, HandedOverDataArrivesByAddressExceptSubRectangles)
{
    std::vector<uint8_t> data(1000, 7);
    // The flag promises that the pixels outlive the command, which permits the client to send the
    // address alone. Without it, as in the test above, the bytes are copied.
    Upload(data, kTextureUploadPixelsStayValid);
    ASSERT_EQ(1u, probe->uploadPointers.size());
    EXPECT_EQ(static_cast<const void*>(data.data()), probe->uploadPointers[0]);

    TextureSubUploadDesc sub = TextureSubUploadDesc();
    sub.data = data.data();
    sub.dataSize = data.size();
    sub.uploadFlags = kTextureUploadPixelsStayValid;
    client->UploadTextureSubData2D(5, sub);
    Sync();
    ASSERT_EQ(2u, probe->uploadPointers.size());
    // The same flag is set, but a sub-rectangle is copied all the same, so the address differs
    // while the bytes agree.
    EXPECT_NE(static_cast<const void*>(data.data()), probe->uploadPointers[1]);
    EXPECT_TRUE(data == probe->uploadBytes);
}

TEST_F(ClientBulkDataTest, BufferDataIsHandedOverWithFlagBitZeroAndCopiedWithout)
{
    std::vector<const void*> received;
    std::vector<uint8_t> firstBytes;
    probe->answers.CreateGpuBuffer = [&](const GfxBufferDesc& desc, const void* data, uint32_t) -> GfxBuffer* {
        received.push_back(data);
        // The first byte is read during the call, because a copy in the ring may be overwritten
        // once the command is done.
        firstBytes.push_back(data != nullptr ? *static_cast<const uint8_t*>(data) : 0);
        return TOVAN_NEW(GfxBuffer, kMemGfxDevice)(desc);
    };
    std::vector<uint8_t> contents(256, 0x11);
    GfxBufferDesc desc;
    desc.size = 256;
    // The three calls cover flag bit zero set, the bit clear and no data at all. With the bit set
    // the caller must keep its memory valid until the worker has read it, which the Sync below
    // ensures.
    GfxBuffer* handed = client->CreateGpuBuffer(desc, contents.data(), 1);
    GfxBuffer* copied = client->CreateGpuBuffer(desc, contents.data(), 0);
    GfxBuffer* empty = client->CreateGpuBuffer(desc, nullptr, 0);
    Sync();
    ASSERT_EQ(3u, received.size());
    EXPECT_EQ(static_cast<const void*>(contents.data()), received[0]);
    EXPECT_NE(static_cast<const void*>(contents.data()), received[1]);
    EXPECT_EQ(0x11, firstBytes[1]);
    EXPECT_EQ(nullptr, received[2]);
    // The worker fills in the device's buffer when it runs the creation, so the record can be
    // checked only after the Sync.
    EXPECT_NE(nullptr, static_cast<ClientGpuBuffer*>(handed)->real);
    for (GfxBuffer* buffer : {handed, copied, empty})
        client->DeleteGpuBuffer(buffer);
    Sync();
    EXPECT_EQ(3u, probe->Count("DeleteGpuBuffer"));
}

// A size above 32 bits reaches the device whole; data of that size cannot travel through the
// command stream and is refused with an error, never sent with a cut size.
TEST_F(ClientBulkDataTest, BufferSizesAboveThirtyTwoBitsAreKeptAndTheirDataRefused)
{
    // 5 GiB is 0x140000000. Cut to 32 bits it would become 0x40000000, a believable 1 GiB, so the
    // test compares the whole number instead of merely looking for a failure.
    const uint64_t kSize = 5ull << 30;
    std::vector<uint64_t> sizes;
    std::vector<const void*> received;
    probe->answers.CreateGpuBuffer = [&](const GfxBufferDesc& desc, const void* data, uint32_t) -> GfxBuffer* {
        sizes.push_back(desc.size);
        received.push_back(data);
        return TOVAN_NEW(GfxBuffer, kMemGfxDevice)(desc);
    };
    GfxBufferDesc desc;
    desc.size = kSize;
    uint8_t never[16] = {};  // not read: the size is refused first
    LogCapture log;
    GfxBuffer* buffer = client->CreateGpuBuffer(desc, never, 0);
    client->UpdateGpuBuffer(buffer, never, 0);
    client->DeleteGpuBuffer(buffer);
    Sync();
    // The creation itself goes through with null in place of the data; only the contents are
    // refused.
    ASSERT_EQ(1u, sizes.size());
    EXPECT_EQ(kSize, sizes[0]);
    EXPECT_EQ(nullptr, received[0]);
    EXPECT_EQ(0u, probe->Count("UpdateGpuBuffer"));
    // One message for the data given at creation and one for the update.
    EXPECT_EQ(2u, log.Count("cannot be sent to the render thread"));
}

TEST_F(ClientBulkDataTest, MappedWritesAreCheckedByTheWorkerAndEmptyOnesSendNothing)
{
    std::vector<uint8_t> deviceMemory(64, 0);
    probe->answers.BeginBufferWrite = [&](GfxBuffer*, size_t offset, size_t) -> void* { return deviceMemory.data() + offset; };
    GfxBufferDesc desc;
    desc.size = 64;
    GfxBuffer* buffer = client->CreateGpuBuffer(desc, nullptr, 0);
    ClientGpuBuffer* record = static_cast<ClientGpuBuffer*>(buffer);

    // Mapped with 16 bytes but ended with none written: the client gives its staging memory back
    // and sends no command, so the device is never asked to map.
    ASSERT_NE(nullptr, client->BeginBufferWrite(buffer, 0, 16));
    client->EndBufferWrite(buffer, 0);
    EXPECT_EQ(nullptr, record->staging);
    Sync();
    EXPECT_EQ(0u, probe->Count("BeginBufferWrite"));

    {
        LogCapture log;
        // Offset 1 plus 64 bytes ends at 65, one past the 64-byte buffer. The client hands out
        // memory to write into regardless, and the range is judged when the worker runs the
        // command: it logs, maps nothing and leaves the device memory at zero.
        uint8_t* mapped = static_cast<uint8_t*>(client->BeginBufferWrite(buffer, 1, 64));
        memset(mapped, 0xAB, 64);
        client->EndBufferWrite(buffer, 64);
        Sync();
        EXPECT_TRUE(log.Contains("Illegal offset/size in BeginBufferWrite()"));
        EXPECT_EQ(0u, probe->Count("BeginBufferWrite"));
        EXPECT_EQ(std::vector<uint8_t>(64, 0), deviceMemory);
    }

    // A valid write of bytes 8 to 23. Byte 8 changed and byte 7 untouched show that the offset was
    // applied on the device side.
    uint8_t* mapped = static_cast<uint8_t*>(client->BeginBufferWrite(buffer, 8, 16));
    memset(mapped, 0x5C, 16);
    client->EndBufferWrite(buffer, 16);
    Sync();
    EXPECT_EQ(1u, probe->Count("EndBufferWrite"));
    EXPECT_EQ(0x5C, deviceMemory[8]);
    EXPECT_EQ(0, deviceMemory[7]);

    // An update without data is written but not published, so an idle worker does not see it yet.
    // The delete and the Sync afterwards bring it across, which shows that it was held back and
    // not dropped.
    client->UpdateGpuBuffer(buffer, nullptr, 0);
    GiveTheWorkerTime();
    EXPECT_EQ(0u, probe->Count("UpdateGpuBuffer"));
    client->DeleteGpuBuffer(buffer);
    Sync();
    EXPECT_EQ(1u, probe->Count("UpdateGpuBuffer"));
    EXPECT_EQ(1u, probe->Count("DeleteGpuBuffer"));
}

// Both versions of a buffer written twice before the worker runs arrive, in order, whether the
// bytes travel in the ring or as a staging block; the caller may reuse its memory at once.
TEST_F(ClientBulkDataTest, BufferRewritesArriveInOrderInTheRingAndAsStagingBlocks)
{
    struct Case
    {
        uint64_t size;
        bool mapped;
        bool inRing;
    };
    // The threshold is 65536 bytes, so kBlock - 4 is copied into the ring and kBlock goes by
    // address. Blocks are 32-byte aligned, so with SSE2 the copy of kBlock + 53 has no unaligned
    // head: 1024 rounds of four vectors, then three single vectors, then 5 bytes by memcpy.
    const uint64_t kBlock = kStagingHandOverMinSize;
    // kBlock + 53 leaves bytes after the last whole 64-byte piece of the copy into the block.
    const Case cases[] = {{kBlock - 4, false, true}, {kBlock, false, false}, {kBlock + 53, false, false},
                          {kBlock - 4, true, true}, {kBlock, true, false}, {3 * kBlock + 12, true, false}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> deviceMemory(static_cast<size_t>(c.size), 0);
        std::vector<std::vector<uint8_t>> arrived;
        std::vector<const void*> pointers;
        probe->answers.UpdateGpuBuffer = [&](GfxBuffer*, const void* data, uint32_t) {
            pointers.push_back(data);
            arrived.emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + c.size);
        };
        probe->answers.BeginBufferWrite = [&](GfxBuffer*, size_t offset, size_t) -> void* { return deviceMemory.data() + offset; };
        // The second version overwrites the same device memory, so each finished write is saved as
        // a copy to keep both for comparison.
        probe->answers.EndBufferWrite = [&](GfxBuffer*, size_t) { arrived.push_back(deviceMemory); };
        GfxBufferDesc desc;
        desc.size = c.size;
        GfxBuffer* buffer = client->CreateGpuBuffer(desc, nullptr, 0);
        std::vector<uint8_t> contents(static_cast<size_t>(c.size));
        // Parking the worker makes sure that both versions are queued before either is read. If
        // they shared one piece of memory, the second would have replaced the first by the time
        // the worker ran.
        HoldWorker();
        for (uint8_t version : {uint8_t(0xA1), uint8_t(0xB2)})
        {
            // Refills the vector the previous update was sent from, with no wait in between. The
            // two versions differ by 0x11 at every index, so a stale or mixed buffer cannot pass.
            for (size_t i = 0; i < contents.size(); ++i)
                contents[i] = uint8_t(version + i * 7);
            if (!c.mapped)
            {
                client->UpdateGpuBuffer(buffer, contents.data(), 0);
                continue;
            }
            uint8_t* mapped = static_cast<uint8_t*>(client->BeginBufferWrite(buffer, 0, size_t(c.size)));
            ASSERT_NE(nullptr, mapped);
            // Mapped memory lies outside the ring for small writes too; the size only decides how
            // the bytes travel once the write has ended.
            EXPECT_FALSE(InRing(mapped));
            memcpy(mapped, contents.data(), contents.size());
            client->EndBufferWrite(buffer, size_t(c.size));
        }
        OpenGate();
        Sync();
        ASSERT_EQ(2u, arrived.size()) << c.size;
        for (size_t i = 0; i < contents.size(); ++i)
        {
            ASSERT_EQ(uint8_t(0xA1 + i * 7), arrived[0][i]) << c.size << " at " << i;
            ASSERT_EQ(uint8_t(0xB2 + i * 7), arrived[1][i]) << c.size << " at " << i;
        }
        // Holds the addresses seen by UpdateGpuBuffer only. The mapped cases leave it empty and
        // are judged by their contents alone.
        for (const void* pointer : pointers)
            EXPECT_EQ(c.inRing, InRing(pointer)) << c.size;
        client->DeleteGpuBuffer(buffer);
        Sync();
    }
    // Blocks the worker is done with are kept for the next writes, and go when the client does.
    EXPECT_LT(0, GetKeptStagingBlockCount());
    Destroy();
    EXPECT_EQ(0, GetKeptStagingBlockCount());
}

// Staging blocks do not let the client run ahead of a stalled worker without bound: it waits
// once the worker holds half a ring of them, and every update arrives once the worker goes on.
TEST_F(ClientBulkDataTest, AStalledWorkerHoldsTheClientBackAfterHalfARingOfStagingBlocks)
{
    const uint64_t kSize = 1u << 20;  // a ring of 8 MiB: four blocks are half of it
    const int kUpdates = 9;
    std::vector<uint8_t> firstBytes;
    probe->answers.UpdateGpuBuffer = [&](GfxBuffer*, const void* data, uint32_t) { firstBytes.push_back(*static_cast<const uint8_t*>(data)); };
    GfxBufferDesc desc;
    desc.size = kSize;
    GfxBuffer* buffer = client->CreateGpuBuffer(desc, nullptr, 0);
    HoldWorker();
    std::atomic<int> sent{0};
    // The updates need a thread of their own: the client is meant to fall asleep in one of them,
    // and the test thread has to stay free to open the gate.
    std::thread writer([&] {
        std::vector<uint8_t> contents(static_cast<size_t>(kSize));
        for (int i = 0; i < kUpdates; ++i)
        {
            // Only the first byte tells the updates apart. The vector is reused for the next one
            // at once, so each block must hold its own copy.
            contents[0] = uint8_t(i);
            client->UpdateGpuBuffer(buffer, contents.data(), 0);
            sent.store(i + 1);
        }
    });
    // However slowly the writer thread is scheduled, it gets four blocks out before it must wait
    // (generous bound: a client that never waits fails below, one that waits too soon fails here);
    // then it has time to run past the budget if the client did not hold it back.
    for (int waited = 0; sent.load() < 4 && waited < 10000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    GiveTheWorkerTime();
    const int sentWhileHeld = sent.load();
    // The gate opens before the join, since the writer may be asleep waiting for blocks that only
    // the worker can give back.
    OpenGate();
    writer.join();
    Sync();
    // WaitForRoom does not count the block just handed over. With a limit of 4 MiB and blocks of 1
    // MiB the fifth update still returns, as 5 is not above 4 + 1, and the sixth sleeps, as 6 is.
    // The test accepts anything from four up to eight and so does not depend on the exact point.
    EXPECT_GE(sentWhileHeld, 4);
    EXPECT_LT(sentWhileHeld, kUpdates);
    ASSERT_EQ(size_t(kUpdates), firstBytes.size());
    for (int i = 0; i < kUpdates; ++i)
        EXPECT_EQ(uint8_t(i), firstBytes[size_t(i)]);
    client->DeleteGpuBuffer(buffer);
}

TEST_F(ClientBulkDataTest, DynamicChunksAreSentWholeOrNotAtAll)
{
    DynamicVBO& vbo = client->GetDynamicVBO();
    DynamicVBOChunk chunk;
    // Indices asked for and none written: nothing is sent.
    ASSERT_TRUE(vbo.GetChunk(12, 4, 6, kDynamicVBOTriangles, chunk));
    // The release names four vertices but none of the six indices asked for. The chunk is then
    // treated as empty, and the draw that follows it must send nothing either.
    vbo.ReleaseChunk(chunk, 4, 0);
    vbo.DrawChunk(chunk, 1, 0, nullptr);
    Sync();
    EXPECT_EQ(0u, probe->Count("DynamicVBO::GetChunk"));
    EXPECT_TRUE(probe->ChunkDraws().empty());

    ASSERT_TRUE(vbo.GetChunk(12, 4, 6, kDynamicVBOTriangles, chunk));
    // Four vertices of 12 bytes make 48, each byte holding its own position. The last one, 47, is
    // checked below to show that the whole vertex range arrived.
    for (uint32_t i = 0; i < 48; ++i)
        static_cast<uint8_t*>(chunk.vertices)[i] = uint8_t(i);
    for (uint16_t i = 0; i < 6; ++i)
        chunk.indices[i] = uint16_t(5 - i);
    vbo.ReleaseChunk(chunk, 4, 6);
    vbo.DrawChunk(chunk, 1, 0, nullptr);
    Sync();
    ASSERT_EQ(1u, probe->ChunkDraws().size());
    const RecordedChunkDraw& draw = probe->ChunkDraws()[0];
    EXPECT_EQ(4u, draw.vertexCount);
    ASSERT_EQ(48u, draw.vertices.size());
    EXPECT_EQ(47, draw.vertices[47]);
    ASSERT_EQ(6u, draw.indices.size());
    EXPECT_EQ(5, draw.indices[0]);
}

// A line node draws parts of one chunk: only those parts reach the real buffer, in every mode.
TEST_F(ClientOperationsTest, ChunkPartsReachTheRealBufferAsParts)
{
    for (const bool threaded : {false, true})
    {
        Create(threaded);
        DynamicVBO& vbo = client->GetDynamicVBO();
        DynamicVBOChunk chunk;
        ASSERT_TRUE(vbo.GetChunk(12, 8, 0, kDynamicVBOLines, chunk));
        vbo.ReleaseChunk(chunk, 8, 0);
        // The chunk holds eight vertices of 12 bytes. The second part starts at byte 48, which is
        // vertex 4, and takes two vertices, so vertices 2, 3, 6 and 7 belong to neither part.
        const DynamicVBODrawRange parts[2] = {{12, 0, 2, 0, 0}, {12, 48, 2, 0, 0}};
        vbo.DrawChunkParts(chunk, 1, nullptr, parts, 2);
        // No part: nothing is drawn.
        vbo.DrawChunkParts(chunk, 1, nullptr, parts, 0);
        Sync();
        // Two calls were made, but the one with a part count of zero must leave no trace, neither
        // an empty draw nor a draw of the whole chunk.
        ASSERT_EQ(1u, probe->ChunkDraws().size()) << "threaded " << threaded;
        const RecordedChunkDraw& draw = probe->ChunkDraws()[0];
        ASSERT_EQ(2u, draw.parts.size());
        EXPECT_EQ(48u, draw.parts[1].firstVertexOffset);
        EXPECT_EQ(2u, draw.parts[1].vertexCount);
        EXPECT_EQ(0u, probe->Count("DynamicVBO::DrawChunk"));
        Destroy();
    }
}

// Geometry-job batches take their chunk from the real buffer (the worker schedules them on the
// real device): a draw of that chunk through the client reaches the real buffer by its handle.
TEST_F(ClientOperationsTest, ChunksOfGeometryJobBatchesAreDrawnFromTheRealBuffer)
{
    for (const bool threaded : {false, true})
    {
        Create(threaded);
        DynamicVBOGeometryJobEntry entries[1] = {{nullptr, nullptr, 6, 0, 12}};
        DynamicVBOChunk chunk;
        // No job function and no completion function are given: the test needs only the chunk that
        // the call fills in.
        client->ScheduleDynamicVBOGeometryJobs(nullptr, nullptr, entries, 1, int(kDynamicVBOTriangles), chunk);
        client->EndGeometryJobFrame();
        // Starts at byte 24, the third of six 12-byte vertices, and takes the remaining four: 24 +
        // 48 is 72, the end of the chunk's vertices.
        const DynamicVBODrawRange parts[1] = {{12, 24, 4, 0, 0}};
        client->GetDynamicVBO().DrawChunkParts(chunk, 1, nullptr, parts, 1);
        client->GetDynamicVBO().DrawChunk(chunk, 1, 0, nullptr);
        Sync();
        ASSERT_EQ(2u, probe->ChunkDraws().size()) << "threaded " << threaded;
        ASSERT_EQ(1u, probe->ChunkDraws()[0].parts.size());
        EXPECT_EQ(24u, probe->ChunkDraws()[0].parts[0].firstVertexOffset);
        // The second draw was for the whole chunk, so it is recorded without parts.
        EXPECT_TRUE(probe->ChunkDraws()[1].parts.empty());
        Destroy();
    }
}

// Jobs of a dynamic-buffer batch write a byte per vertex; their completion function notes the
// thread it runs on and the fence.
namespace geometryjobs
{
// The counter is atomic because the jobs may run on several threads. The two below are plain,
// since NoteDone is expected on the thread that scheduled the jobs, which the test checks.
std::atomic<int> s_JobsRun{0};
std::vector<std::thread::id> s_DoneThreads;
JobFence s_DoneFence;

// Fills the entry's vertices with its index plus one, so entry 0 writes ones and entry 1 writes
// twos and an overlap would be visible. An entry that was given no memory is skipped but still
// counted.
void WriteVertexBytes(void* entries, uint32_t index)
{
    const DynamicVBOGeometryJobEntry& entry = static_cast<const DynamicVBOGeometryJobEntry*>(entries)[index];
    if (entry.vertices != nullptr)
        memset(entry.vertices, int(index + 1), size_t(entry.vertexCount) * entry.stride);
    s_JobsRun.fetch_add(1);
}

void NoteDone(const JobFence& fence)
{
    s_DoneThreads.push_back(std::this_thread::get_id());
    // The fence is copied so that the test can wait on it after the scheduling call has returned.
    s_DoneFence = fence;
}

// Takes both address and size from the output record, which the device fills in when it maps the
// buffer; the job itself knows neither.
void WriteMappedBytes(void* descriptors, uint32_t index)
{
    const GeometryJobInstruction& job = static_cast<const GeometryJobInstruction*>(descriptors)[index];
    if (job.output != nullptr && job.output->vertices != nullptr)
        memset(job.output->vertices, 7, job.output->vertexSize);
    s_JobsRun.fetch_add(1);
}
}

// The worker schedules the jobs on the real device, with no change of the device's owner; the
// caller's completion function runs on the caller's thread with the jobs' fence, and entries of
// strides 12 and 16 lie in one chunk at multiples of their strides.
TEST_F(ClientOperationsTest, DynamicBufferJobsAreScheduledOnTheRealDeviceAndTheCallerGetsTheirFence)
{
    // The job system is shared by the process. It is created only when none exists, and only then
    // destroyed at the end, so one set up by somebody else is left running.
    const bool ownJobSystem = !JobSystemExists();
    if (ownJobSystem)
        CreateJobSystem(1);
    for (const bool threaded : {false, true})
    {
        Create(threaded);
        geometryjobs::s_JobsRun = 0;
        geometryjobs::s_DoneThreads.clear();
        DynamicVBOGeometryJobEntry entries[2] = {{nullptr, nullptr, 3, 0, 12}, {nullptr, nullptr, 2, 0, 16}};
        DynamicVBOChunk chunk;
        Sync();
        const size_t ownerChanges = probe->Count("AcquireThreadOwnership");
        client->ScheduleDynamicVBOGeometryJobs(&geometryjobs::WriteVertexBytes, &geometryjobs::NoteDone, entries, 2, int(kDynamicVBOTriangles), chunk);
        // Checked without a Sync: the completion function must already have run, once, when the
        // scheduling call returns.
        ASSERT_EQ(1u, geometryjobs::s_DoneThreads.size()) << "threaded " << threaded;
        EXPECT_EQ(std::this_thread::get_id(), geometryjobs::s_DoneThreads[0]);
        // The vertex bytes may be read only after the jobs are done, and the completion function
        // brings the fence for that; it does not itself mean that they have finished.
        SyncJobFence(geometryjobs::s_DoneFence);
        EXPECT_EQ(2, geometryjobs::s_JobsRun.load());
        ASSERT_NE(nullptr, entries[0].vertices);
        // The first entry takes 3 x 12 = 36 bytes. The second has a stride of 16 and must start at
        // a multiple of it, so it moves up from 36 to 48.
        EXPECT_EQ(static_cast<uint8_t*>(entries[0].vertices) + 48, entries[1].vertices);
        // Two vertices of 16 bytes end at byte 31, and the 2 is what the job with index 1 writes.
        EXPECT_EQ(2, static_cast<uint8_t*>(entries[1].vertices)[31]);
        EXPECT_GE(chunk.chunkId, 0);
        client->EndGeometryJobFrame();
        Sync();
        EXPECT_EQ(ownerChanges, probe->Count("AcquireThreadOwnership"));
        Destroy();
    }
    if (ownJobSystem)
        DestroyJobSystem();
}

// Descriptors name client GPU buffers: the real device maps and finishes their device buffers.
TEST_F(ClientOperationsTest, GeometryJobsWriteTheDeviceBuffersOfTheClientBuffersTheyName)
{
    const bool ownJobSystem = !JobSystemExists();
    if (ownJobSystem)
        CreateJobSystem(1);
    for (const bool threaded : {false, true})
    {
        Create(threaded);
        geometryjobs::s_JobsRun = 0;
        std::vector<GfxBuffer*> mapped, unmapped;
        std::vector<uint8_t> memory(64, 0);
        // Notes which buffer object the device is asked to map. It must be the device's own
        // buffer, not the client's record that the descriptor names.
        probe->answers.BeginBufferWrite = [&](GfxBuffer* target, size_t offset, size_t) -> void* {
            mapped.push_back(target);
            return memory.data() + offset;
        };
        probe->answers.EndBufferWrite = [&](GfxBuffer* target, size_t) { unmapped.push_back(target); };
        GfxBufferDesc desc;
        desc.size = 64;
        GfxBuffer* buffer = client->CreateGpuBuffer(desc, nullptr, 0);
        GeometryJobOutput output{};
        // The leading 5 is the number that EndGeometryJob is given below to finish the same job.
        // The job covers 32 bytes from offset 0 and has a vertex output only.
        GeometryJobInstruction job{5, &output, buffer, 0, 32, nullptr, 0, 0};
        Sync();
        const size_t ownerChanges = probe->Count("AcquireThreadOwnership");
        JobFence fence = client->ScheduleGeometryJobs(&geometryjobs::WriteMappedBytes, &job, 1);
        // Waits for the job before looking at its output. The buffer is still mapped then; it is
        // finished only by the EndGeometryJob that follows.
        SyncJobFence(fence);
        EXPECT_EQ(1, geometryjobs::s_JobsRun.load()) << "threaded " << threaded;
        EXPECT_EQ(32u, output.vertexSize);
        client->EndGeometryJob(5);
        Sync();
        ASSERT_EQ(1u, mapped.size());
        EXPECT_EQ(RealBufferOf(buffer), mapped[0]);
        ASSERT_EQ(1u, unmapped.size());
        EXPECT_EQ(RealBufferOf(buffer), unmapped[0]);
        // The job covers 32 of the 64 bytes, so byte 31 is written and byte 32 keeps its zero.
        EXPECT_EQ(7, memory[31]);
        EXPECT_EQ(0, memory[32]);
        EXPECT_EQ(ownerChanges, probe->Count("AcquireThreadOwnership"));
        client->DeleteGpuBuffer(buffer);
        Destroy();
    }
    if (ownJobSystem)
        DestroyJobSystem();
}

// ---- GPU skinning ----

namespace clientskinning
{
// Shared by both passes of the test's loop, so it is cleared before each compute dispatch.
std::vector<SkinningKernelDispatch> s_Dispatches;
bool RecordDispatch(const SkinningKernelDispatch& dispatch)
{
    s_Dispatches.push_back(dispatch);
    return true;
}
}

// Sends each skinning call once and compares the arguments on the far side: info objects and
// buffers must have been exchanged for the device's own, while the pose travels by address. The
// two modes run the same body.
TEST_F(ClientOperationsTest, SkinningReachesTheRealDeviceWithItsOwnObjectsWithoutTakingItOver)
{
    struct SourceCall
    {
        VertexStreamSource source;
        GfxBuffer* skin;
        GpuSkinningInfo* info;
        GfxBuffer* destination;
        uint32_t vertices;
        int bones;
        uint32_t mask;
        bool now;
    };
    // The hook table is global and the fixture does not reset it, so the old entry is saved here
    // and put back after the loop.
    bool (*savedHook)(const SkinningKernelDispatch&) = GetGfxDeviceHooks().dispatchSkinningKernel;
    GetGfxDeviceHooks().dispatchSkinningKernel = &clientskinning::RecordDispatch;
    for (const bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "without worker");
        Create(threaded);
        alignas(16) static char marker[16];
        // A mere address standing for the device's object. The test only compares it and never
        // looks behind it.
        GpuSkinningInfo* const realInfo = reinterpret_cast<GpuSkinningInfo*>(marker);
        std::vector<std::pair<GpuSkinningInfo*, SkinPoseData*>> skinned;
        std::vector<std::pair<ComputeBufferID, SkinPoseData*>> poseUploads;
        std::vector<SourceCall> sources;
        std::vector<GpuSkinningInfo*> deleted;
        probe->answers.CreateGpuSkinningInfo = [&] { return realInfo; };
        probe->answers.DeleteGpuSkinningInfo = [&](GpuSkinningInfo* info) { deleted.push_back(info); };
        // Whoever receives a pose has to release it, so the answer does what a real back end must
        // do. That call is what raises the counter behind pose.owner.
        probe->answers.SkinOnGpu = [&](GpuSkinningInfo* info, SkinPoseData* pose) {
            skinned.emplace_back(info, pose);
            ReleaseSkinPose(pose);
        };
        probe->answers.UpdateSkinPoseBuffer = [&](ComputeBufferID id, SkinPoseData* pose) {
            poseUploads.emplace_back(id, pose);
            ReleaseSkinPose(pose);
        };
        probe->answers.UpdateSkinSourceData = [&](const VertexStreamSource& source, GfxBuffer* skin, GpuSkinningInfo* info, GfxBuffer* destination,
                                                  uint32_t vertices, int bones, uint32_t mask, bool now) {
            sources.push_back(SourceCall{source, skin, info, destination, vertices, bones, mask, now});
        };
        GfxBuffer* buffers[4] = {};
        for (GfxBuffer*& buffer : buffers)
        {
            GfxBufferDesc desc;
            desc.size = 240;
            desc.kind = 5;
            desc.bufferId = client->CreateComputeBufferID();
            buffer = client->CreateGpuBuffer(desc, nullptr, 0);
        }
        Matrix4x4f bones[3];
        std::atomic<int> released{0};
        // One record is handed over twice, to SkinOnGpu and to UpdateSkinPoseBuffer, and so must
        // be released twice. It and its matrices live on this stack and have to stay valid until
        // the Sync after the last call.
        SkinPoseData pose;
        pose.boneMatrices = bones;
        pose.boneCount = 3;
        pose.owner = &released;
        pose.release = [](SkinPoseData& record) { static_cast<std::atomic<int>*>(record.owner)->fetch_add(1); };
        Sync();
        const size_t ownerChanges = probe->Count("AcquireThreadOwnership");

        GpuSkinningInfo* info = client->CreateGpuSkinningInfo();
        ASSERT_NE(info, nullptr);
        client->SkinOnGpu(info, &pose);
        // Read before any Sync: the client's own object must already know the three bones of the
        // pose passed just now, whatever the worker has done so far.
        EXPECT_EQ(info->GetBoneCount(), 3u) << "answered by the client";
        client->UpdateSkinSourceData(VertexStreamSource{buffers[0], 24}, buffers[1], info, buffers[3], 10, 2, 0x83, true);
        client->UpdateSkinPoseBuffer(buffers[2]->GetDesc().bufferId, &pose);
        clientskinning::s_Dispatches.clear();
        client->SkinOnGpuWithCompute(buffers[0], buffers[1], buffers[2], buffers[3], 10, 2, 0x83);
        client->DeleteGpuSkinningInfo(info);
        Sync();

        ASSERT_EQ(skinned.size(), 1u);
        EXPECT_EQ(skinned[0].first, realInfo);
        EXPECT_EQ(skinned[0].second, &pose);
        ASSERT_EQ(sources.size(), 1u);
        EXPECT_EQ(sources[0].source.buffer, RealBufferOf(buffers[0]));
        EXPECT_EQ(sources[0].source.stride, 24u);
        EXPECT_EQ(sources[0].skin, RealBufferOf(buffers[1]));
        EXPECT_EQ(sources[0].info, realInfo);
        EXPECT_EQ(sources[0].destination, RealBufferOf(buffers[3]));
        EXPECT_EQ(sources[0].vertices, 10u);
        EXPECT_EQ(sources[0].bones, 2);
        EXPECT_EQ(sources[0].mask, 0x83u);
        EXPECT_TRUE(sources[0].now);
        ASSERT_EQ(poseUploads.size(), 1u);
        EXPECT_EQ(poseUploads[0].first, buffers[2]->GetDesc().bufferId);
        EXPECT_EQ(poseUploads[0].second, &pose);
        EXPECT_EQ(released.load(), 2) << "each pose handed over comes back once";
        // Compute skinning runs on the client and names the buffers by the ids the real ones share.
        ASSERT_EQ(clientskinning::s_Dispatches.size(), 1u);
        EXPECT_EQ(clientskinning::s_Dispatches[0].kernel, 7);
        EXPECT_EQ(clientskinning::s_Dispatches[0].buffers[0].buffer, buffers[2]->GetDesc().bufferId);
        EXPECT_EQ(clientskinning::s_Dispatches[0].buffers[3].buffer, RealBufferOf(buffers[3])->GetDesc().bufferId);
        EXPECT_EQ(probe->Count("SkinOnGpuWithCompute"), 0u);
        EXPECT_EQ(deleted, std::vector<GpuSkinningInfo*>{realInfo});
        EXPECT_EQ(probe->Count("AcquireThreadOwnership"), ownerChanges);
        for (GfxBuffer* buffer : buffers)
            client->DeleteGpuBuffer(buffer);
        Destroy();
    }
    GetGfxDeviceHooks().dispatchSkinningKernel = savedHook;
}

// ---- display lists ----

class DisplayListTest : public ClientOperationsTest
{
protected:
    void SetUp() override
    {
        ClientOperationsTest::SetUp();
        // Builds a pass with a single stage. The entry and the pass keep addresses of fixture
        // members, so no copies are made and all of them live as long as the test.
        vertex.stage = 0;
        entry = PassStageEntry{&vertex, &parameters};
        pass.stages[0] = &entry;
    }
    void TearDown() override
    {
        // Covers tests that leave the list to the fixture. It is released while the client still
        // exists, because the base TearDown deletes that.
        if (list != nullptr)
            list->Release();
        list = nullptr;
        ClientOperationsTest::TearDown();
    }
    // The parameters have to be added before this call, which finalises them. Tests that loop over
    // both modes come through here twice with the same parameters. The block size tells the probe
    // how many bytes of prepared values to keep.
    void CreateFor(bool threaded, size_t blockSize)
    {
        ASSERT_TRUE(parameters.FinalizeParameters());
        Create(threaded);
        probe->preparedBlockSize = blockSize;
    }
    // Records one pass binding whose values come from the global sheet `recordedWith` (and the
    // material sheet `material`).
    bool RecordPass(const ShaderPropertySheet* recordedWith, const ShaderPropertySheet* firstCall, const ShaderPropertySheet* material = nullptr)
    {
        // Ending the recording also runs the list once, with firstCall as its sheet, so block 0 of
        // the probe belongs to this run and the first Call fills block 1. Answers false when no
        // list could be handed out. An EXPECT is used since ASSERT cannot leave a function that
        // returns a value.
        EXPECT_TRUE(client->BeginRecording());
        client->SetShadersMainThread(pass, material, recordedWith);
        return client->EndRecording(&list, firstCall);
    }
    float TintOfCall(size_t call)
    {
        Sync();

        // The value of the first parameter follows the 4 bytes that open its record. The checked
        // access fails the test with an exception if the call never arrived.
        return ValueAt<float>(probe->preparedBlocks.at(call), 4);
    }

    GpuProgramParameters parameters;
    GpuProgram vertex;
    PassStageEntry entry{};
    GpuProgramShaderPass pass;
    DisplayList* list = nullptr;
};

TEST_F(DisplayListTest, ReplaysFetchTheValuesOfTheirSheetInBothClientModes)
{
    parameters.AddVectorParameter("_Tint", 0, 0, 0, 1, -1, nullptr);
    for (bool threaded : {false, true})
    {
        CreateFor(threaded, 8);
        ShaderPropertySheet quarter(kMemShader), threeQuarters(kMemShader);
        quarter.SetFloat(PropertyName("_Tint"), 0.25f, kShaderPropFlagNone);
        threeQuarters.SetFloat(PropertyName("_Tint"), 0.75f, kShaderPropFlagNone);
        ASSERT_TRUE(RecordPass(&quarter, &quarter));
        ASSERT_NE(nullptr, list);
        EXPECT_EQ(0.25f, TintOfCall(0)) << threaded;
        list->Call(&threeQuarters);
        EXPECT_EQ(0.75f, TintOfCall(1)) << threaded;
        // Going back to the first sheet shows that the replay in between left nothing of its own
        // values in the list.
        list->Call(&quarter);
        EXPECT_EQ(0.25f, TintOfCall(2)) << threaded;
        list->Release();
        list = nullptr;
        Destroy();
    }
}

TEST_F(DisplayListTest, PassBindingsTakeGlobalValuesUnderTheMaterialsInBothClientModes)
{
    parameters.AddVectorParameter("_Tint", 0, 0, 0, 1, -1, nullptr);
    for (bool threaded : {false, true})
    {
        CreateFor(threaded, 8);
        ShaderPropertySheet material(kMemShader), global(kMemShader);
        global.SetFloat(PropertyName("_Tint"), 0.25f, kShaderPropFlagNone);
        // The material holds no value yet, so the global 0.25 is used. After the material gets its
        // own 0.5, the same binding must prefer that, with the global value still in place.
        client->SetShadersMainThread(pass, &material, &global);
        EXPECT_EQ(0.25f, TintOfCall(0)) << threaded;
        material.SetFloat(PropertyName("_Tint"), 0.5f, kShaderPropFlagNone);
        client->SetShadersMainThread(pass, &material, &global);
        EXPECT_EQ(0.5f, TintOfCall(1)) << threaded;
        Destroy();
    }
}

TEST_F(DisplayListTest, ReplaysKeepTheMaterialValuesTheyWereRecordedWith)
{
    parameters.AddVectorParameter("_Tint", 0, 0, 0, 1, -1, nullptr);
    for (bool threaded : {false, true})
    {
        CreateFor(threaded, 8);
        ShaderPropertySheet material(kMemShader), global(kMemShader), otherGlobal(kMemShader);
        material.SetFloat(PropertyName("_Tint"), 0.5f, kShaderPropFlagNone);
        otherGlobal.SetFloat(PropertyName("_Tint"), 0.75f, kShaderPropFlagNone);
        // The global sheet used for recording has no _Tint at all, while the one used for the
        // replay has 0.75. The material's 0.5 must come out both times.
        ASSERT_TRUE(RecordPass(&global, &global, &material));
        ASSERT_NE(nullptr, list);
        EXPECT_EQ(0.5f, TintOfCall(0)) << threaded;
        // The material's value wins over the global sheet's, in the recording and in every replay.
        list->Call(&otherGlobal);
        EXPECT_EQ(0.5f, TintOfCall(1)) << threaded;
        list->Release();
        list = nullptr;
        Destroy();
    }
}

TEST_F(DisplayListTest, MissingValuesReplayAsTheKindsMissingValue)
{
    parameters.AddVectorParameter("_Tint", 0, 0, 0, 1, -1, nullptr);
    parameters.AddVectorParameter("_Colors", 1, 3, 0, 4, -1, nullptr);
    parameters.AddMatrixParameter("_Frame", 4, 0, 0, 4, 4, -1, nullptr);
    // Records: float (4 + 4), three vectors (4 + 48), a matrix (4 + 64).
    const size_t colors = 12, frame = 64;
    // The float record fills bytes 0 to 7, so the vector record opens at 8 with its data at 12.
    // Its 48 bytes end at 60, where the matrix record opens, with its data at 64.
    CreateFor(true, 132);
    ShaderPropertySheet full(kMemShader), partial(kMemShader), empty(kMemShader);
    full.SetFloat(PropertyName("_Tint"), 0.5f, kShaderPropFlagNone);
    const Vector4f three[3] = {Vector4f(1, 1, 1, 1), Vector4f(2, 2, 2, 2), Vector4f(3, 3, 3, 3)};
    full.SetArrayProperty(PropertyName("_Colors"), kShaderPropVector, three, 3);
    Matrix4x4f scaled;
    scaled.SetIdentity();
    // Makes the recorded matrix differ from the identity. Otherwise the replay without a matrix
    // could not be told from one that kept the old value.
    scaled.Get(0, 0) = 2.0f;
    full.SetMatrix(PropertyName("_Frame"), &scaled, kShaderPropFlagNone);
    // The same array as in the full sheet, but with a length of one, while the program expects
    // three elements.
    partial.SetArrayProperty(PropertyName("_Colors"), kShaderPropVector, three, 1);
    ASSERT_TRUE(RecordPass(&full, &full));
    list->Call(&empty);
    list->Call(&partial);
    Sync();
    ASSERT_EQ(3u, probe->preparedBlocks.size());
    const std::vector<uint8_t>& first = probe->preparedBlocks[0];
    EXPECT_EQ(0.5f, ValueAt<float>(first, 4));
    // The third vector lies 2 x 16 = 32 bytes after the first.
    EXPECT_EQ(3.0f, ValueAt<float>(first, colors + 32));
    EXPECT_EQ(2.0f, ValueAt<float>(first, frame));

    // The replay with the empty sheet. Zeros and the identity must replace the recorded 0.5, 1 and
    // scaled matrix, so a missing value is not simply left as it was.
    const std::vector<uint8_t>& missing = probe->preparedBlocks[1];
    EXPECT_EQ(0.0f, ValueAt<float>(missing, 4));
    EXPECT_EQ(0.0f, ValueAt<float>(missing, colors));
    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_EQ(0, memcmp(missing.data() + frame, &identity, 64)) << "a missing matrix is the identity";

    // The replay with the one-element array: the first vector comes from the sheet, and the other
    // two must be zero and not the 2 and 3 of the recording.
    const std::vector<uint8_t>& shortArray = probe->preparedBlocks[2];
    EXPECT_EQ(1.0f, ValueAt<float>(shortArray, colors));
    EXPECT_EQ(0.0f, ValueAt<float>(shortArray, colors + 16));
    EXPECT_EQ(0.0f, ValueAt<float>(shortArray, colors + 32));
}

TEST_F(DisplayListTest, ASheetOfAnotherLayoutIsReadByName)
{
    parameters.AddVectorParameter("_Tint", 0, 0, 0, 1, -1, nullptr);
    CreateFor(true, 8);
    // Recorded with _Tint behind eight vectors; replayed with a sheet holding only _Tint.
    ShaderPropertySheet wide(kMemShader), narrow(kMemShader);
    const Vector4f padding(9, 9, 9, 9);
    for (int i = 0; i < 8; ++i)
        wide.SetVector(PropertyName(("_Pad" + std::to_string(i)).c_str()), &padding, kShaderPropFlagNone);
    wide.SetFloat(PropertyName("_Tint"), 0.25f, kShaderPropFlagNone);
    narrow.SetFloat(PropertyName("_Tint"), 0.75f, kShaderPropFlagNone);
    // Makes sure that the layouts really differ. If _Tint lay at the same place in both sheets,
    // reading by the recorded position would also give 0.75 and the test would prove nothing.
    ASSERT_GT(wide.GetValueSize(), narrow.GetValueSize() + 4);
    ASSERT_TRUE(RecordPass(&wide, &wide));
    EXPECT_EQ(0.25f, TintOfCall(0));
    list->Call(&narrow);
    EXPECT_EQ(0.75f, TintOfCall(1));
}

TEST_F(DisplayListTest, ARecordingWithAnUploadRunsOnceAndIsNotHandedOut)
{
    for (bool threaded : {false, true})
    {
        CreateFor(threaded, 0);
        const std::vector<uint8_t> pixels(64, 3);
        TextureUploadDesc upload = TextureUploadDesc();
        upload.data = pixels.data();
        upload.dataSize = pixels.size();
        ASSERT_TRUE(client->BeginRecording());
        client->UploadTexture2D(7, upload);
        // False says that there is no list to replay; the recorded commands have still been sent.
        // The upload must therefore arrive once, with its bytes, although the list pointer stays
        // null.
        EXPECT_FALSE(client->EndRecording(&list, nullptr));
        EXPECT_EQ(nullptr, list);
        Sync();
        EXPECT_EQ(1u, probe->Count("UploadTexture2D")) << threaded;
        EXPECT_TRUE(pixels == probe->uploadBytes);
        Destroy();
    }
}

// A draw of a chunk of the real device's dynamic buffer names that frame's chunk: the recording
// runs once and is not handed out, so no later call draws a handle gone stale.
TEST_F(DisplayListTest, ARecordingWithADeviceChunkDrawRunsOnceAndIsNotHandedOut)
{
    for (bool threaded : {false, true})
    {
        CreateFor(threaded, 0);
        // Filled in by hand to look like a chunk that ScheduleDynamicVBOGeometryJobs hands out,
        // whose chunkId is zero or more. No such chunk needs to exist, since the test is about the
        // recording and not about what is drawn.
        DynamicVBOChunk deviceChunk;
        deviceChunk.chunkId = 5;
        deviceChunk.frameStamp = 12345;
        deviceChunk.vertexCount = 3;
        ASSERT_TRUE(client->BeginRecording());
        client->GetDynamicVBO().DrawChunk(deviceChunk, 1, 0, nullptr);
        EXPECT_FALSE(client->EndRecording(&list, nullptr)) << threaded;
        EXPECT_EQ(nullptr, list);
        Destroy();
    }
}

// A display list may run many times, so the buffer bytes it records live in the list itself,
// also those of a mapped write begun on the live stream before the recording.
TEST_F(DisplayListTest, LargeBufferWritesInAListArriveWholeAtEveryCall)
{
    CreateFor(true, 0);
    // 128 KiB is twice the size from which live updates go by address, and twice this fixture's 64
    // KiB ring.
    const size_t kSize = size_t(kStagingHandOverMinSize) * 2;
    std::vector<uint8_t> deviceMemory(kSize, 0);
    std::vector<std::vector<uint8_t>> arrived;
    probe->answers.UpdateGpuBuffer = [&](GfxBuffer*, const void* data, uint32_t) {
        arrived.emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + kSize);
    };
    probe->answers.BeginBufferWrite = [&](GfxBuffer*, size_t offset, size_t) -> void* { return deviceMemory.data() + offset; };
    probe->answers.EndBufferWrite = [&](GfxBuffer*, size_t) { arrived.push_back(deviceMemory); };
    GfxBufferDesc desc;
    desc.size = kSize;
    GfxBuffer* buffer = client->CreateGpuBuffer(desc, nullptr, 0);
    std::vector<uint8_t> updated(kSize), written(kSize);
    for (size_t i = 0; i < kSize; ++i)
    {
        updated[i] = uint8_t(i * 3 + 1);
        written[i] = uint8_t(i * 5 + 2);
    }
    // Mapped before the recording begins and ended inside it, so memory taken while the live
    // stream was current has to end up as bytes in the list.
    uint8_t* mapped = static_cast<uint8_t*>(client->BeginBufferWrite(buffer, 0, kSize));
    ASSERT_NE(nullptr, mapped);
    ASSERT_TRUE(client->BeginRecording());
    client->UpdateGpuBuffer(buffer, updated.data(), 0);
    memcpy(mapped, written.data(), kSize);
    client->EndBufferWrite(buffer, kSize);
    ASSERT_TRUE(client->EndRecording(&list, nullptr));
    ASSERT_NE(nullptr, list);
    // Wipes the source before the replays. A list that had kept its address would deliver zeros
    // from now on.
    std::fill(updated.begin(), updated.end(), uint8_t(0));
    list->Call(nullptr);
    list->Call(nullptr);
    Sync();
    // Three runs, one from EndRecording and two from Call, with two writes each. The update is
    // recorded first, so it has the even places and the mapped write the odd ones.
    ASSERT_EQ(6u, arrived.size());
    for (size_t call = 0; call < 3; ++call)
    {
        EXPECT_EQ(uint8_t(1), arrived[call * 2][0]) << call;
        // Checks the far end as well, to catch a copy cut short. The last index is 131071, whose
        // low byte is 255, so the expected value is 255 x 3 + 1 cut to a byte, which is 254.
        EXPECT_EQ(uint8_t((kSize - 1) * 3 + 1), arrived[call * 2].back()) << call;
        EXPECT_TRUE(written == arrived[call * 2 + 1]) << call;
    }
    client->DeleteGpuBuffer(buffer);
    Sync();
}

TEST_F(DisplayListTest, ARecordingIsNeverOpenedInsideAnother)
{
    CreateFor(true, 0);
    ASSERT_TRUE(client->BeginRecording());
    LogCapture log;
    // The refused call must leave the open recording as it was: the viewport command below still
    // goes into it, and EndRecording succeeds and runs it once.
    EXPECT_FALSE(client->BeginRecording());
    EXPECT_TRUE(log.Contains("BeginRecording: a display list is already being recorded"));
    client->SetViewport(RectInt{0, 0, 4, 4});
    EXPECT_TRUE(client->EndRecording(&list, nullptr));
    Sync();
    EXPECT_EQ(1u, probe->Count("SetViewport"));
}

TEST_F(DisplayListTest, AListReleasedRightAfterAThreadedCallLivesUntilTheWorkerRanIt)
{
    parameters.AddVectorParameter("_Tint", 0, 0, 0, 1, -1, nullptr);
    CreateFor(true, 8);
    ShaderPropertySheet sheet(kMemShader);
    sheet.SetFloat(PropertyName("_Tint"), 0.5f, kShaderPropFlagNone);
    ASSERT_TRUE(RecordPass(&sheet, &sheet));
    // Lets the run started by EndRecording finish, so that any hold the worker had on the list is
    // gone and the count below is exact.
    Sync();
    HoldWorker();
    list->Call(&sheet);
    // One reference is the test's and one belongs to the queued call, which the parked worker has
    // not run yet. After the Release below only the latter keeps the list alive.
    EXPECT_EQ(2, list->GetRefCount());
    list->Release();
    list = nullptr;
    OpenGate();
    Sync();
    // The run from EndRecording and the replay. The value in the second block shows that the
    // list's contents were still intact when the worker came to it.
    EXPECT_EQ(2u, probe->Count("SetShadersPrepared"));
    EXPECT_EQ(0.5f, ValueAt<float>(probe->preparedBlocks.at(1), 4));
}
}
