// Compute buffers on the recording device: clipping of transfers to whole elements, the script
// side's array ranges, counters, count copies, creation refusals and a device without compute.
#include <gtest/gtest.h>
#include <limits>
#include <vector>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/ComputeBuffer.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace
{
// Installs a recording device with compute support switched on, notes every upload as a pair of
// size and offset, and owns the buffers made through Make.
class ComputeBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shaderruntimetests::EnsureShaderObjectModel();
        SetGfxDevice(&device);
        SetThreadGfxDevice(&device);
        // The caps are global, so they are saved before the compute bit is set and put back in
        // TearDown; a test may change them freely.
        savedCaps = GetGraphicsCaps();
        GetGraphicsCaps().shaderCaps |= GraphicsCaps::kShaderFeatureCompute;
        device.answers.SetComputeBufferData = [this](ComputeBufferID, const void*, size_t size, size_t offset) { uploads.push_back({size, offset}); };
    }
    void TearDown() override
    {
        // Buffers are deleted while the device is still installed and the test's caps still hold.
        for (ComputeBuffer* buffer : buffers)
            TOVAN_DELETE(buffer, kMemGfxDevice);
        GetGraphicsCaps() = savedCaps;
        SetThreadGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }
    // Returns null when creation is refused. Only real buffers are kept for TearDown, so the
    // refusal tests can call it too.
    ComputeBuffer* Make(int64_t count, int64_t stride, uint32_t type = 0)
    {
        ComputeBuffer* buffer = ComputeBuffer::Create(count, stride, type);
        if (buffer != nullptr)
            buffers.push_back(buffer);
        return buffer;
    }

    RecordingGfxDevice device;
    GraphicsCaps savedCaps;
    std::vector<ComputeBuffer*> buffers;
    std::vector<std::pair<size_t, size_t>> uploads;
};
}

TEST_F(ComputeBufferTest, TransfersAreClippedToWholeElementsInsideTheBuffer)
{
    ComputeBuffer* buffer = Make(10, 16);
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(buffer->GetBufferID(), 0);
    struct Case
    {
        size_t bytes, offset, uploaded;
    };
    // The buffer holds 10 elements of 16 bytes, 160 in all. 50 bytes hold three whole elements, so
    // 48 go up; offset 8 is inside an element and 160 is the end, so nothing does. At 144 one
    // element is left, 15 bytes are less than one, and 1000 bytes from offset 16 are cut to 160 -
    // 16 = 144.
    const Case cases[] = {{50, 0, 48}, {50, 8, 0}, {50, 160, 0}, {50, 144, 16}, {0, 0, 0}, {15, 0, 0}, {1000, 16, 144}};
    std::vector<uint8_t> data(1000, 7);
    for (const Case& c : cases)
    {
        uploads.clear();
        buffer->SetData(data.data(), c.bytes, c.offset);
        // A transfer clipped to nothing must not reach the device at all, not even with size 0.
        const std::vector<std::pair<size_t, size_t>> expected =
            c.uploaded == 0 ? std::vector<std::pair<size_t, size_t>>{} : std::vector<std::pair<size_t, size_t>>{{c.uploaded, c.offset}};
        EXPECT_EQ(uploads, expected) << c.bytes << " at " << c.offset;
    }
    size_t read = 0;
    device.answers.GetComputeBufferData = [&](ComputeBufferID, void*, size_t size, size_t) { read = size; };
    // Reads are clipped in the same way: from 144 only the last 16 bytes remain.
    buffer->GetData(data.data(), 50, 144);
    EXPECT_EQ(read, 16u);
}

TEST_F(ComputeBufferTest, ScriptArrayRangesOutsideTheArrayAreRefusedWithoutAnUpload)
{
    ComputeBuffer* buffer = Make(10, 4);
    std::vector<float> array(8, 1.0f);
    struct Case
    {
        int64_t managedStart, bufferStart, count;
        bool accepted;
    };
    // The array has 8 elements. An empty range at its very end (8, count 0) is accepted, but one
    // starting at 9 is not, and 5 + 4 = 9 runs past the end. The two maximum values catch range
    // checks that add start and count and overflow.
    const Case cases[] = {
        {0, 0, 8, true}, {4, 2, 4, true}, {8, 0, 0, true},
        {5, 0, 4, false}, {-1, 0, 2, false}, {0, -1, 2, false}, {0, 0, -1, false}, {9, 0, 0, false},
        {std::numeric_limits<int64_t>::max(), 0, 2, false}, {0, std::numeric_limits<int64_t>::max(), 1, false},
    };
    for (const Case& c : cases)
    {
        uploads.clear();
        EXPECT_EQ(buffer->SetDataFromArray(array.data(), 8, 4, c.managedStart, c.bufferStart, c.count), c.accepted)
            << c.managedStart << "," << c.bufferStart << "," << c.count;
        if (!c.accepted)
        {
            EXPECT_TRUE(uploads.empty());
        }
        // Reading back must accept and refuse exactly the same ranges as writing.
        EXPECT_EQ(buffer->GetDataIntoArray(array.data(), 8, 4, c.managedStart, c.bufferStart, c.count), c.accepted);
    }
}

TEST_F(ComputeBufferTest, CreationRefusesBadShapesAndMapsTypesToDeviceFlags)
{
    // Zero and negative counts or strides, a stride of 6 that is no multiple of 4, and 2^40 x
    // 2^40, whose product does not fit in 64 bits.
    const int64_t refused[][2] = {{0, 4}, {4, 0}, {-3, 4}, {4, -4}, {4, 6}, {int64_t(1) << 40, int64_t(1) << 40}};
    for (const auto& shape : refused)
    {
        LogCapture log;
        EXPECT_EQ(Make(shape[0], shape[1]), nullptr) << shape[0] << " x " << shape[1];
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    }
    // Refusal comes before the device is asked for anything.
    EXPECT_EQ(device.Count("CreateGpuBuffer"), 0u);

    // Pairs of script type and expected device kind. Append and counter add their bit to the 4 of
    // a plain buffer, while raw and indirect arguments replace it. The type 0x80 ends up as a
    // plain buffer.
    const uint32_t kinds[][2] = {{0, 4}, {ComputeBuffer::kTypeRaw, 8}, {ComputeBuffer::kTypeAppend, 16 | 4}, {ComputeBuffer::kTypeCounter, 32 | 4},
                                 {ComputeBuffer::kTypeIndirectArguments, 64}, {0x80, 4}};
    for (const auto& kind : kinds)
    {
        ComputeBuffer* buffer = Make(3, 8, kind[0]);
        ASSERT_NE(buffer->GetGpuBuffer(), nullptr);
        EXPECT_EQ(buffer->GetGpuBuffer()->GetDesc().kind, int32_t(kind[1])) << kind[0];
        // 3 elements of 8 bytes.
        EXPECT_EQ(buffer->GetGpuBuffer()->GetDesc().size, 24u);
        EXPECT_EQ(buffer->GetGpuBuffer()->GetDesc().bufferId, buffer->GetBufferID());
    }
}

TEST_F(ComputeBufferTest, CountersExistOnlyOnAppendAndCounterBuffers)
{
    ComputeBuffer* raw = Make(10, 16, ComputeBuffer::kTypeRaw);
    ComputeBuffer* append = Make(10, 16, ComputeBuffer::kTypeAppend);
    ComputeBuffer* destination = Make(10, 16);
    // A raw buffer has no counter, so the call ends before the device.
    raw->SetCounterValue(3);
    EXPECT_EQ(device.Count("SetComputeBufferCounterValue"), 0u);
    append->SetCounterValue(3);
    EXPECT_EQ(device.Count("SetComputeBufferCounterValue"), 1u);

    struct Case
    {
        const ComputeBuffer* source;
        uint32_t offset;
        bool warns, refuses, copies;
    };
    // The count takes 4 bytes of the 160-byte destination, so 156 is the last offset that fits. A
    // misaligned offset only warns: 6 still copies, while 158 warns and is then refused because
    // 158 + 4 = 162. The raw source shows that the alignment warning comes even when there is no
    // counter to copy.
    const Case cases[] = {
        {append, 0, false, false, true},
        {append, 6, true, false, true},
        {append, 156, false, false, true},
        {append, 158, true, true, false},   // the last 2 bytes of the destination
        {append, 4000, false, true, false},
        {raw, 6, true, false, false},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        // Counts are per case, so the calls of the case before are dropped.
        device.ClearCalls();
        ComputeBuffer::CopyCount(c.source, destination, c.offset);
        EXPECT_EQ(log.Contains("dstOffsetBytes must be a multiple of 4"), c.warns) << c.offset;
        EXPECT_EQ(log.CountOfType(kLogTypeError), c.refuses ? 1u : 0u) << c.offset;
        EXPECT_EQ(device.Count("CopyComputeBufferCount"), c.copies ? 1u : 0u) << c.offset;
    }
}

TEST_F(ComputeBufferTest, WithoutComputeSupportABufferHasNoGpuSideAndDoesNothing)
{
    // Undoes what SetUp switched on, before the buffer is created.
    GetGraphicsCaps().shaderCaps &= ~GraphicsCaps::kShaderFeatureCompute;
    ComputeBuffer* buffer = Make(10, 16, ComputeBuffer::kTypeAppend);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetCount(), 10u);
    EXPECT_EQ(buffer->GetBufferID(), 0);
    std::vector<uint8_t> data(160);
    buffer->SetData(data.data(), 160, 0);
    buffer->SetCounterValue(1);
    ComputeBuffer::CopyCount(buffer, buffer, 0);
    // Covers creation as well as the three calls: the buffer keeps its count, but its id is 0 and
    // the device hears nothing.
    EXPECT_TRUE(device.Calls().empty());
}
