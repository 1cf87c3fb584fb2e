// GL data buffers, the wrapper's buffer calls, the buffer pool and the constant buffers, on FakeGL.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/GfxDevice/opengles/Tests/GLProgramBufferFakes.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using BufferCalls = std::vector<std::string>;
using F = FakeGL;
// Typed null for the expected glBufferData calls that allocate storage without data; a call that
// passes real data is expected with "ptr" in the same place.
const void* const kNoPointer = nullptr;

// Where a test compares the whole call list, an extra bind fails it as surely as a missing one.
// Frame numbers matter throughout: a new pool stands at frame 4, a buffer remembers the frames of
// its last update and last render, and a rendered buffer is in flight until the pool's completed
// frame reaches its render frame.
class GLDataBufferTest : public GLProgramBufferTest
{
protected:
    // Steps one frame at a time so that the pool does its per-frame work, fences and collection
    // included, for the frames in between. It cannot go back: a target at or below the current
    // frame does nothing.
    void AdvanceTo(BufferManagerGLES& pool, uint32_t frame)
    {
        while (pool.GetCurrentFrame() < frame)
            pool.AdvanceFrame();
    }
    // A buffer of the pool with GL storage, so that its deletion reaches GL.
    DataBufferGLES* AcquireAllocated(BufferManagerGLES& pool, uint64_t size, int32_t usage)
    {
        DataBufferGLES* buffer = pool.AcquireBuffer(size, usage, false);
        // The size is read back from the buffer because the pool may have raised it: a request for
        // 10 bytes gives a buffer of 64.
        buffer->EnsureStorage(buffer->GetSize());
        return buffer;
    }
    // Tests call this before they create their pool. The completed frame then comes from counting,
    // four behind the current one: at frame 24 it is 20.
    static void WithoutSyncObjects() { GetGraphicsCaps().gl.syncObjects = false; }

    const uint8_t bytes[64] = {1, 2, 3};
};
}

// A first upload that covers the whole buffer hands its data straight to glBufferData. One that
// covers a part must allocate the full size with a null pointer first and then write its range
// with glBufferSubData.
TEST_F(GLDataBufferTest, WholeFirstUploadIsOneBufferData)
{
    BufferManagerGLES pool;
    DataBufferGLES whole(pool, 64, 0, false);
    whole.Upload(0, 64, bytes);
    EXPECT_EQ(fake.Calls(), (BufferCalls{F::Call("glGenBuffers", 1, "ptr"), F::Call("glBindBuffer", GL_COPY_WRITE_BUFFER, whole.GetName()),
                                         F::Call("glBufferData", GL_COPY_WRITE_BUFFER, 64, "ptr", GL_STATIC_DRAW)}));
    EXPECT_EQ(whole.GetUpdateFrame(), 0u);

    fake.ClearCalls();
    DataBufferGLES partial(pool, 64, 1, false);
    // Bytes 16 to 47 of 64, so the storage has to exist before the range can be written.
    partial.Upload(16, 32, bytes);
    EXPECT_EQ(fake.Calls(), (BufferCalls{F::Call("glGenBuffers", 1, "ptr"), F::Call("glBindBuffer", GL_COPY_WRITE_BUFFER, partial.GetName()),
                                         F::Call("glBufferData", GL_COPY_WRITE_BUFFER, 64, kNoPointer, GL_DYNAMIC_DRAW),
                                         F::Call("glBufferSubData", GL_COPY_WRITE_BUFFER, 16, 32, "ptr")}));
    EXPECT_EQ(partial.GetUpdateFrame(), 4u);

    pool.AdvanceFrame();
    fake.ClearCalls();
    // A null source sends nothing to GL but still counts as an update: the stamp moves from frame
    // 4 to frame 5.
    partial.Upload(0, 8, nullptr);
    EXPECT_TRUE(fake.Calls().empty());
    EXPECT_EQ(partial.GetUpdateFrame(), 5u);
}

// EnsureStorage treats the size as a minimum. 32 fits in 64 and costs no call, while 128
// respecifies the same buffer; no bind is expected then, because the buffer is still bound from
// the first call. The null pointer means that the old contents are not carried over.
TEST_F(GLDataBufferTest, StorageIsRespecifiedOnlyWhenTooSmall)
{
    BufferManagerGLES pool;
    DataBufferGLES buffer(pool, 64, 7, false);
    buffer.EnsureStorage(64);
    fake.ClearCalls();
    buffer.EnsureStorage(32);
    EXPECT_TRUE(fake.Calls().empty());
    buffer.EnsureStorage(128);
    EXPECT_EQ(fake.Calls(), (BufferCalls{F::Call("glBufferData", GL_COPY_WRITE_BUFFER, 128, kNoPointer, GL_STATIC_DRAW)}));
    EXPECT_EQ(buffer.GetSize(), 128u);
}

TEST_F(GLDataBufferTest, OnlyWritableMappingsStampTheUpdate)
{
    BufferManagerGLES pool;
    DataBufferGLES buffer(pool, 64, 8, false);
    ASSERT_NE(buffer.Map(0, 64, GL_MAP_READ_BIT), nullptr);
    // The frame moves on while the read mapping is open, so a stamp made by Unmap would show as 5.
    // The stamp stays 0, and the later mapping with the write bit does set 5.
    pool.AdvanceFrame();
    buffer.Unmap();
    EXPECT_EQ(buffer.GetUpdateFrame(), 0u);
    ASSERT_NE(buffer.Map(0, 64, GL_MAP_READ_BIT | GL_MAP_WRITE_BIT), nullptr);
    buffer.Unmap();
    EXPECT_EQ(buffer.GetUpdateFrame(), 5u);
}

// A buffer that was never rendered is not in flight. One rendered in frame 10 stays so at frame
// 13, where the completed frame is 9, and is done at frame 14, where it is 10.
TEST_F(GLDataBufferTest, InFlightUntilTheGPUCompletedItsFrame)
{
    WithoutSyncObjects();
    BufferManagerGLES pool;
    DataBufferGLES buffer(pool, 64, 0, false);
    EXPECT_FALSE(buffer.IsInFlight());
    AdvanceTo(pool, 10);
    buffer.RecordRender();
    // Frames must ascend, since AdvanceTo cannot return to an earlier one.
    const struct
    {
        uint32_t frame;
        bool inFlight;
    } cases[] = {{10, true}, {13, true}, {14, false}};
    for (const auto& c : cases)
    {
        AdvanceTo(pool, c.frame);
        EXPECT_EQ(buffer.IsInFlight(), c.inFlight) << c.frame << " completed " << pool.GetCompletedFrame();
    }
}

// The mirror has to forget a deleted name as well as GL does. GL may hand the same name out again,
// and a mirror that still held it would skip the bind of the new buffer. Uniform slot 3 holds
// another buffer and must stay as it is.
TEST_F(GLDataBufferTest, DeletingABufferUnbindsItEverywhere)
{
    uint32_t name = 9;
    wrapper.BindUniformBuffer(5, name);
    wrapper.BindArrayBuffer(name);
    wrapper.BindUniformBuffer(3, 4);
    fake.ClearCalls();
    wrapper.DeleteBuffer(name);
    EXPECT_EQ(fake.Calls(), (BufferCalls{F::Call("glBindBuffer", GL_ARRAY_BUFFER, 0), F::Call("glBindBufferBase", GL_UNIFORM_BUFFER, 5, 0),
                                         F::Call("glDeleteBuffers", 1, "ptr")}));
    // DeleteBuffer takes the name by reference and overwrites it, so the caller is not left with a
    // name that GL no longer knows.
    EXPECT_EQ(name, kDeletedObjectName);
    EXPECT_EQ(wrapper.state.uniformBufferBindings[5], 0u);
    EXPECT_EQ(wrapper.state.uniformBufferBindings[3], 4u);
    EXPECT_EQ(wrapper.state.bufferBindings[kBufferTargetArray], 0u);
}

// The second identical bind is answered by the mirror and sends nothing. The same buffer on a
// shader storage slot is a different binding and does reach GL.
TEST_F(GLDataBufferTest, IndexedBindingsGoThroughTheMirror)
{
    wrapper.BindUniformBuffer(3, 12);
    wrapper.BindUniformBuffer(3, 12);
    wrapper.BindShaderStorageBuffer(1, 12);
    EXPECT_EQ(fake.Calls(), (BufferCalls{F::Call("glBindBufferBase", GL_UNIFORM_BUFFER, 3, 12), F::Call("glBindBufferBase", GL_SHADER_STORAGE_BUFFER, 1, 12)}));
}

// With natural targets, usage 0 binds to the array target and usage 5 to the element array target
// instead of the copy-write target. The flag behind elementArrayBindingChanged is raised by a bind
// to the element array and also by the unbind that comes with deletion, but not by a bind to the
// array target.
TEST_F(GLDataBufferTest, NaturalTargetsBindIndexDataToTheElementArray)
{
    GetGraphicsCaps().gl.naturalBufferTargets = true;
    bool elementArrayChanged = false;
    wrapper.elementArrayBindingChanged = &elementArrayChanged;
    BufferManagerGLES pool;
    DataBufferGLES vertices(pool, 64, 0, false);
    DataBufferGLES indices(pool, 64, 5, false);
    vertices.EnsureStorage(64);
    EXPECT_FALSE(elementArrayChanged);
    indices.EnsureStorage(64);
    EXPECT_TRUE(elementArrayChanged);
    EXPECT_EQ(fake.CountOf(F::Call("glBindBuffer", GL_ARRAY_BUFFER, vertices.GetName())), 1u);
    EXPECT_EQ(fake.CountOf(F::Call("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, indices.GetName())), 1u);
    elementArrayChanged = false;
    uint32_t name = indices.GetName();
    wrapper.DeleteBuffer(name);
    EXPECT_TRUE(elementArrayChanged);
    // The wrapper belongs to the fixture and outlives this local flag, so the pointer is cleared
    // before the flag goes out of scope.
    wrapper.elementArrayBindingChanged = nullptr;
}

// The last constructor argument asks for zeroed contents. The fill writes through a mapping if it
// gets one; if mapping fails or is not supported, it uploads zeros with glBufferSubData. After a
// failed mapping no glUnmapBuffer may follow, as nothing is mapped.
TEST_F(GLDataBufferTest, ZeroFillNeverWritesThroughANullMapping)
{
    struct Case
    {
        bool mapRange;
        bool mapSucceeds;
        BufferCalls fill;
    };
    const Case cases[] = {
        {true, true, {F::Call("glMapBufferRange", GL_COPY_WRITE_BUFFER, 0, 100, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT), F::Call("glUnmapBuffer", GL_COPY_WRITE_BUFFER)}},
        {true, false, {F::Call("glMapBufferRange", GL_COPY_WRITE_BUFFER, 0, 100, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT), F::Call("glBufferSubData", GL_COPY_WRITE_BUFFER, 0, 100, "ptr")}},
        {false, true, {F::Call("glBufferSubData", GL_COPY_WRITE_BUFFER, 0, 100, "ptr")}},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().gl.mapBufferRange = c.mapRange;
        answers.mapSucceeds = c.mapSucceeds;
        // Cleared so that bytes left by the previous case cannot satisfy the check for 100 zeros.
        answers.mapped.clear();
        BufferManagerGLES pool;
        fake.ClearCalls();
        DataBufferGLES buffer(pool, 100, 10, true);
        BufferCalls expected{F::Call("glGenBuffers", 1, "ptr"), F::Call("glBindBuffer", GL_COPY_WRITE_BUFFER, buffer.GetName()),
                             F::Call("glBufferData", GL_COPY_WRITE_BUFFER, 100, kNoPointer, GL_DYNAMIC_DRAW)};
        expected.insert(expected.end(), c.fill.begin(), c.fill.end());
        EXPECT_EQ(fake.Calls(), expected);
        if (c.mapRange && c.mapSucceeds)
        {
            EXPECT_EQ(answers.mapped, std::vector<uint8_t>(100, 0));
        }
    }
}

// Usages outside the valid range, above it (11) or below it (-3), become usage 8. Getting the same
// pointer back for a request with usage 8 shows that the buffer was also pooled under 8, not just
// labelled so.
TEST_F(GLDataBufferTest, InvalidUsageIsReportedAndPooledAsDynamicOther)
{
    BufferManagerGLES pool;
    DataBufferGLES* buffer = pool.AcquireBuffer(100, 11, false);
    EXPECT_NE(ConsoleCapture::Text().find("ERROR: Invalid DataBufferGLES usage: 11"), std::string::npos);
    EXPECT_EQ(buffer->GetUsage(), 8);
    EXPECT_EQ(buffer->GetGLUsage(), uint32_t(GL_DYNAMIC_DRAW));
    buffer->Release();
    EXPECT_EQ(pool.AcquireBuffer(100, 8, false), buffer);
    buffer->Release();
    EXPECT_EQ(pool.AcquireBuffer(100, -3, false), buffer);
    buffer->Release();
}

// A free buffer serves a request if it is large enough but no more than one and a half times as
// large: for 100 bytes, 150 is reused, while 151 is too big and 99 too small. The limit applies
// after the request is raised to the 64-byte minimum, which is why 64 serves a request for 10.
// Usage 9 has no such minimum: a request for 4 rejects 8, since the limit is 6, and creates a
// buffer of 4.
TEST_F(GLDataBufferTest, AcquireReusesUpToOneAndAHalfTimesTheSize)
{
    struct Case
    {
        uint64_t freeSize;
        int32_t usage;
        uint64_t requested;
        bool reused;
        uint64_t newSize;
    };
    const Case cases[] = {
        {150, 0, 100, true, 0}, {151, 0, 100, false, 100}, {64, 0, 10, true, 0}, {99, 0, 100, false, 100},
        {4, 9, 4, true, 0}, {8, 9, 4, false, 4}, {64, 4, 10, true, 0},
    };
    for (const Case& c : cases)
    {
        // A new pool for each case, so that a free buffer from an earlier row cannot serve the
        // request.
        BufferManagerGLES pool;
        DataBufferGLES* freeBuffer = pool.AcquireBuffer(c.freeSize, c.usage, false);
        freeBuffer->Release();
        DataBufferGLES* buffer = pool.AcquireBuffer(c.requested, c.usage, false);
        EXPECT_EQ(buffer == freeBuffer, c.reused) << c.freeSize << " for " << c.requested;
        if (!c.reused)
        {
            EXPECT_EQ(buffer->GetSize(), c.newSize) << c.freeSize << " for " << c.requested;
        }
        buffer->Release();
    }
    BufferManagerGLES pool;
    DataBufferGLES* smallest = pool.AcquireBuffer(10, 0, false);
    EXPECT_EQ(smallest->GetSize(), 64u) << "the minimum buffer size";
    smallest->Release();
}

// Among equal sizes the buffer released first comes out first, whatever the order in which they
// were acquired.
TEST_F(GLDataBufferTest, EqualSizesComeOutInReleaseOrder)
{
    BufferManagerGLES pool;
    DataBufferGLES* first = pool.AcquireBuffer(64, 1, false);
    DataBufferGLES* second = pool.AcquireBuffer(64, 1, false);
    second->Release();
    first->Release();
    EXPECT_EQ(pool.AcquireBuffer(64, 1, false), second);
    EXPECT_EQ(pool.AcquireBuffer(64, 1, false), first);
    first->Release();
    second->Release();
}

TEST_F(GLDataBufferTest, WithoutSyncObjectsAReleasedBufferIsFreeAfterFourFrames)
{
    WithoutSyncObjects();
    BufferManagerGLES pool;
    AdvanceTo(pool, 20);
    DataBufferGLES* buffer = pool.AcquireBuffer(64, 1, false);
    buffer->RecordRender();
    buffer->Release();
    // Rendered in frame 20: after three advances the completed frame is 19 and the buffer is still
    // in flight; the fourth brings it to 20.
    for (int advance = 1; advance <= 4; ++advance)
    {
        pool.AdvanceFrame();
        EXPECT_EQ(buffer->IsInFlight(), advance < 4) << advance;
    }
    EXPECT_EQ(pool.GetCompletedFrame(), 20u);
    EXPECT_EQ(pool.AcquireBuffer(64, 1, false), buffer);
    buffer->Release();
}

// With sync objects the completed frame moves on a signalled fence, not by counting: at frame 22
// it is still 0, where counting would give 18.
TEST_F(GLDataBufferTest, ASignalledFenceCompletesItsFrame)
{
    BufferManagerGLES pool;
    AdvanceTo(pool, 20);
    DataBufferGLES* buffer = pool.AcquireBuffer(64, 1, false);
    buffer->RecordRender();
    buffer->Release();
    pool.AdvanceFrame();  // inserts the fence of frame 20; nothing signals yet
    pool.AdvanceFrame();
    EXPECT_EQ(pool.GetCompletedFrame(), 0u);
    EXPECT_TRUE(buffer->IsInFlight());
    answers.clientWaitResult = GL_ALREADY_SIGNALED;
    fake.ClearCalls();
    pool.AdvanceFrame();
    // The third advance finds the fences of frames 20 and 21 signalled. It also inserts the fence
    // of frame 22, which does not count yet, so the result is 21.
    EXPECT_EQ(pool.GetCompletedFrame(), 21u);
    EXPECT_EQ(fake.CountOf(F::Call("glFenceSync", GL_SYNC_GPU_COMMANDS_COMPLETE, 0)), 1u);
    EXPECT_EQ(pool.AcquireBuffer(64, 1, false), buffer);
    buffer->Release();
}

// Age and size both add to a buffer's weight. At frame 100 the small buffer goes at an age of 59
// frames, the large one at an age of only 9. Both still stand at frame 99, as collection does not
// run on every frame.
TEST_F(GLDataBufferTest, IdleBuffersAreCollectedLargeOnesSooner)
{
    WithoutSyncObjects();
    BufferManagerGLES pool;
    AdvanceTo(pool, 41);
    DataBufferGLES* small = AcquireAllocated(pool, 64, 0);
    small->RecordRender();
    small->Release();
    AdvanceTo(pool, 90);
    EXPECT_EQ(pool.GetPooledSize(), 64u) << "weight 49.01 at frame 90";
    AdvanceTo(pool, 91);
    DataBufferGLES* large = AcquireAllocated(pool, 1000000, 0);
    large->RecordRender();
    large->Release();
    AdvanceTo(pool, 99);
    EXPECT_EQ(pool.GetPooledSize(), 1000064u);
    fake.ClearCalls();
    AdvanceTo(pool, 100);
    EXPECT_EQ(pool.GetPooledSize(), 0u);
    EXPECT_EQ(fake.CountOf(F::Call("glDeleteBuffers", 1, "ptr")), 2u);
}

// ForgetAllBuffers empties the pool without a single glDeleteBuffers, so the next request must
// generate a name of its own. The old name is copied beforehand because the buffer is not to be
// touched afterwards.
TEST_F(GLDataBufferTest, ForgottenBuffersAreNotDeleted)
{
    BufferManagerGLES pool;
    DataBufferGLES* buffer = AcquireAllocated(pool, 64, 0);
    const uint32_t oldName = buffer->GetName();
    buffer->Release();
    fake.ClearCalls();
    pool.ForgetAllBuffers();
    EXPECT_EQ(pool.GetPooledSize(), 0u);
    DataBufferGLES* fresh = AcquireAllocated(pool, 64, 0);
    EXPECT_NE(fresh->GetName(), oldName);
    EXPECT_EQ(fake.CountOf(F::Call("glDeleteBuffers", 1, "ptr")), 0u);
    EXPECT_EQ(fake.CountOf(F::Call("glGenBuffers", 1, "ptr")), 1u);
    fresh->Release();
}

TEST_F(GLDataBufferTest, ConstantBuffersAreKeyedByTheWholeNameAndSize)
{
    ConstantBuffersGLES buffers;
    const uint8_t data[17] = {1};
    // 65541 is 65536 + 5, so a key that kept just 16 bits of the name would confuse it with 5.
    // Likewise, rounding 17 up to 32 would merge the next two entries.
    const int32_t wide = buffers.FindOrCreate(65541, 16, nullptr);
    const int32_t odd = buffers.FindOrCreate(5, 17, nullptr);
    const int32_t other = buffers.FindOrCreate(5, 32, nullptr);
    EXPECT_EQ(buffers.GetCount(), 3);
    EXPECT_NE(wide, odd);
    EXPECT_NE(odd, other);
    buffers.Upload();
    EXPECT_EQ(buffers.FindOrCreate(5, 17, nullptr), odd);
    EXPECT_FALSE(buffers.GetEntry(odd).dirty);
    // Finding an entry with data copies the bytes into its shadow and marks it dirty; finding it
    // with null, as above, leaves it clean.
    EXPECT_EQ(buffers.FindOrCreate(5, 17, data), odd);
    EXPECT_TRUE(buffers.GetEntry(odd).dirty);
    EXPECT_EQ(buffers.GetEntry(odd).shadow[0], 1);
}

// A write is compared with the shadow, which starts as zeros here, so writing 0.0 changes nothing.
// Indices without an entry are ignored, which lets callers pass on the -1 of a failed lookup.
TEST_F(GLDataBufferTest, ConstantBufferWritesOnlyDirtyWhenBytesChange)
{
    ConstantBuffersGLES buffers;
    const int32_t index = buffers.FindOrCreate(40, 64, nullptr);
    buffers.Upload();
    const float zero = 0.0f, one = 1.0f;
    buffers.Write(index, 4, &zero, 4);
    EXPECT_FALSE(buffers.GetEntry(index).dirty);
    buffers.Write(-1, 0, &one, 4);
    buffers.Write(index + 1, 0, &one, 4);
    EXPECT_FALSE(buffers.GetEntry(index).dirty);
    LogCapture log;
    const uint8_t block[16] = {7};
    // 56 + 16 is 72, past the 64 bytes. The write is refused whole rather than cut short: the
    // leading 7 would otherwise have made the entry dirty. The next write ends exactly at 64 and
    // is accepted.
    buffers.Write(index, 56, block, 16);
    EXPECT_TRUE(log.Contains("Constant buffer write runs past the end"));
    EXPECT_FALSE(buffers.GetEntry(index).dirty);
    buffers.Write(index, 60, &one, 4);
    EXPECT_TRUE(buffers.GetEntry(index).dirty);
}

// Bind finds an entry by name and size and returns its index, or -1 if the size differs. A binding
// of -1 still finds the entry but leaves it unbound. Upload then binds the entries that have a
// slot, and clean ones send no data.
TEST_F(GLDataBufferTest, ConstantBufferBindingAndUpload)
{
    ConstantBuffersGLES buffers;
    const int32_t bound = buffers.FindOrCreate(40, 64, nullptr);
    const int32_t unbound = buffers.FindOrCreate(41, 64, nullptr);
    buffers.Upload();
    EXPECT_EQ(buffers.Bind(40, -1, 64), bound);
    EXPECT_EQ(buffers.GetEntry(bound).binding, -1);
    EXPECT_EQ(buffers.Bind(40, 2, 32), -1);
    EXPECT_EQ(buffers.Bind(40, 2, 64), bound);
    fake.ClearCalls();
    buffers.Upload();
    EXPECT_EQ(fake.Calls(), (BufferCalls{F::Call("glBindBufferBase", GL_UNIFORM_BUFFER, 2, buffers.GetEntry(bound).buffer->GetName())}));
    // Constant buffers draw on the global pool, so that is the one to advance. RecordRender stamps
    // frame 5 on the bound entry and leaves the unbound one at 0.
    GetBufferManagerGLES()->AdvanceFrame();
    buffers.RecordRender();
    EXPECT_EQ(buffers.GetEntry(bound).buffer->GetRenderFrame(), 5u);
    EXPECT_EQ(buffers.GetEntry(unbound).buffer->GetRenderFrame(), 0u);
    buffers.ResetBindings();
    EXPECT_EQ(buffers.GetEntry(bound).binding, -1);
}

// Overwriting a buffer the GPU may still read would stall or spoil the earlier draw, so Upload
// takes another buffer from the pool and binds it to the same slot without a new call to Bind.
TEST_F(GLDataBufferTest, ARewriteWhileInFlightSwapsToAnotherPooledBuffer)
{
    ConstantBuffersGLES buffers;
    const int32_t index = buffers.FindOrCreate(40, 64, nullptr);
    buffers.Bind(40, 0, 64);
    buffers.Upload();
    buffers.RecordRender();
    const uint32_t firstName = buffers.GetEntry(index).buffer->GetName();
    GetBufferManagerGLES()->AdvanceFrame();
    const float one = 1.0f;
    // The value must differ from the zeroed shadow; otherwise the entry stays clean and no swap
    // takes place.
    buffers.Write(index, 0, &one, 4);
    buffers.Upload();
    const uint32_t secondName = buffers.GetEntry(index).buffer->GetName();
    EXPECT_NE(secondName, firstName);
    EXPECT_NE(secondName, 0u);
    EXPECT_EQ(wrapper.state.uniformBufferBindings[0], secondName);
}
