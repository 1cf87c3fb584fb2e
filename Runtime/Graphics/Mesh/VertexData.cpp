/*
 * Computes where each vertex channel sits in one block of bytes and keeps that block in step with
 * the layout. UpdateLayout is the centre: it derives strides, offsets and the total size from
 * stream masks and formats without touching bytes, and the resize and copy functions call it
 * first, then allocate, reallocate or convert to match. Bytes are copied or left in place when the
 * layouts agree, and otherwise go through ConvertVertexChannels. A failed allocation leaves a null
 * block under a valid layout, so callers must test the data pointer. The free functions at the end
 * pack channels into a single stream without needing a record.
 */
#include "Runtime/Graphics/Mesh/VertexData.h"
#include <cstring>
#include "Runtime/Graphics/Mesh/VertexConversion.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const size_t kVertexBlockAlignment = 32;
// Must stay a power of two, because UpdateLayout rounds offsets up with a bit mask. As the block
// itself is aligned to 32 bytes, each used stream also starts at a 16-byte aligned address.
const uint32_t kStreamAlignment = 16;

// An absent channel has dimension 0 and so counts as 0 bytes, which lets callers add up channels
// without testing for presence.
uint32_t ChannelSize(const ChannelInfo& channel)
{
    return GetVertexFormatSize(channel.format) * channel.dimension;
}

uint32_t ChannelSize(const ChannelFormat& format)
{
    return GetVertexFormatSize(format.format) * format.dimension;
}
}

uint8_t* AllocateVertexData(size_t size)
{
    // The option makes a failed allocation return null, hence the test before the memset. A size
    // of 0 still gives a block that consists of the padding alone.
    void* block = AllocateMemory(size + kVertexBlockPadding, kVertexBlockAlignment, kMemVertexData, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (block != nullptr)
        std::memset(block, 0, size + kVertexBlockPadding);
    return static_cast<uint8_t*>(block);
}

uint8_t* ReallocateVertexData(uint8_t* block, size_t newSize, size_t oldSize)
{
    void* grown = ReallocateMemory(block, newSize + kVertexBlockPadding, kVertexBlockAlignment, kMemVertexData, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    // Clearing starts at oldSize, not at the end of the old padding. Growing from 48 to 96 bytes
    // clears bytes 48 to 111: the old padding, the new vertices and the new padding.
    if (grown != nullptr && oldSize < newSize + kVertexBlockPadding)
        std::memset(static_cast<uint8_t*>(grown) + oldSize, 0, newSize + kVertexBlockPadding - oldSize);
    return static_cast<uint8_t*>(grown);
}

void FreeVertexData(uint8_t* block)
{
    if (block != nullptr)
        FreeMemory(block, kMemVertexData);
}

VertexData::VertexData()
{
    Reset();
}

// Drops the block pointer without freeing it, so a record that owns a block must call Deallocate
// first. The owner label and the read refusal flag are not touched.
void VertexData::Reset()
{
    for (ChannelInfo& channel : m_Channels)
        channel = ChannelInfo{};
    for (StreamInfo& stream : m_Streams)
        stream = StreamInfo{};
    m_VertexSize = 0;
    m_Data = nullptr;
    m_CurrentChannels = 0;
    m_VertexCount = 0;
    m_DataSize = 0;
    m_FloatLayout = true;
}

void VertexData::Deallocate()
{
    FreeVertexData(m_Data);
    // Clearing the pointer makes a second call harmless and lets AllocateBlock follow.
    m_Data = nullptr;
}

// Overwrites the pointer, so a block still held here would leak.
void VertexData::AllocateBlock()
{
    m_Data = AllocateVertexData(m_DataSize);
}

void VertexData::AllocateBlockForFullWrite()
{
    const size_t size = size_t(m_DataSize) + kVertexBlockPadding;
    m_Data = static_cast<uint8_t*>(AllocateMemory(size, kVertexBlockAlignment, kMemVertexData, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (m_Data == nullptr)
        return;
    // Streams lie in stream order, each at its aligned offset.
    size_t written = 0;
    for (const StreamInfo& stream : m_Streams)
    {
        if (stream.channelMask == 0)
            continue;
        // Clears the gap before this stream. With 3 vertices and strides 12 and 8, stream 0 ends
        // at 36 and stream 1 starts at 48, so bytes 36 to 47 are cleared here and the final memset
        // clears 72 to 87. The subtraction is unsigned and relies on offsets rising in stream
        // order.
        std::memset(m_Data + written, 0, stream.offset - written);
        written = stream.offset + size_t(m_VertexCount) * stream.stride;
    }
    std::memset(m_Data + written, 0, size - written);
}

void VertexData::UpdateLayout(uint32_t vertexCount, uint32_t add, uint32_t remove, const StreamMasks& streamMasks, const ChannelFormats& formats)
{
    // A channel in both masks ends up present, since add is applied last; Resize can use this to
    // give a kept channel a new format.
    const uint32_t newChannels = (m_CurrentChannels & ~remove) | add;
    m_VertexCount = vertexCount;
    m_CurrentChannels = 0;
    m_VertexSize = 0;
    uint64_t runningOffset = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        StreamInfo& stream = m_Streams[s];
        stream = StreamInfo{streamMasks[s] & newChannels, 0, 0};
        if (stream.channelMask == 0)
            continue;
        // The present mask is rebuilt from the streams rather than taken from newChannels, which
        // is how a channel without a stream disappears.
        m_CurrentChannels |= stream.channelMask;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if ((stream.channelMask & (1u << c)) == 0)
                continue;
            ChannelInfo& channel = m_Channels[c];
            channel.stream = uint8_t(s);
            // The stride built up so far is the offset of the next channel. A Float x 3 channel
            // followed by one of 4 bytes gives offsets 0 and 12 and a final stride of 16.
            channel.offset = stream.stride;
            if (add & (1u << c))
            {
                channel.format = formats[c].format;
                channel.dimension = formats[c].dimension;
            }
            stream.stride = uint8_t(stream.stride + ChannelSize(channel));
        }
        // Rounds up to the next multiple of 16: 36 becomes 48, while 48 stays 48.
        runningOffset = (runningOffset + kStreamAlignment - 1) & ~uint64_t(kStreamAlignment - 1);
        stream.offset = uint32_t(runningOffset);
        m_VertexSize += stream.stride;
        // Widened before multiplying, so a stream's byte count is not cut to 32 bits.
        runningOffset += uint64_t(stream.stride) * vertexCount;
    }
    // Absent channels get a default entry, so that stale values neither upset the memcmp of
    // channel arrays nor count in ComputeFloatLayoutFlag.
    for (int c = 0; c < kShaderChannelCount; ++c)
        if ((m_CurrentChannels & (1u << c)) == 0)
            m_Channels[c] = ChannelInfo{};
    m_DataSize = runningOffset;
    m_FloatLayout = ComputeFloatLayoutFlag();
}

void VertexData::Resize(uint32_t vertexCount, uint32_t add, uint32_t remove, const StreamMasks& streamMasks, const ChannelFormats& formats)
{
    // UpdateLayout overwrites the layout in place, yet the conversion below needs the old one to
    // find the old bytes, so it is saved first.
    ChannelInfo oldChannels[kShaderChannelCount];
    StreamInfo oldStreams[kMaxVertexStreams];
    std::memcpy(oldChannels, m_Channels, sizeof(oldChannels));
    std::memcpy(oldStreams, m_Streams, sizeof(oldStreams));
    const uint32_t oldMask = m_CurrentChannels;
    const uint32_t oldCount = m_VertexCount;
    const uint64_t oldSize = m_DataSize;
    uint8_t* oldData = m_Data;

    UpdateLayout(vertexCount, add, remove, streamMasks, formats);
    if (vertexCount == 0)
    {
        FreeVertexData(oldData);
        m_Data = nullptr;
        return;
    }
    bool sameLayout = std::memcmp(oldChannels, m_Channels, sizeof(oldChannels)) == 0;
    // Streams are compared field by field because StreamInfo has unused bytes after its stride,
    // whose content a memcmp would also compare.
    for (int s = 0; s < kMaxVertexStreams && sameLayout; ++s)
        sameLayout = oldStreams[s].channelMask == m_Streams[s].channelMask && oldStreams[s].offset == m_Streams[s].offset && oldStreams[s].stride == m_Streams[s].stride;
    if (oldData != nullptr && sameLayout && m_DataSize == oldSize)
    {
        // Nothing moves: the block stays as it is rather than being copied to a new one.
        m_Data = oldData;
        return;
    }
    // Only the vertex count changed and no stream start moved, so the old bytes are already in
    // place. With strides 12 and 8, going from 3 to 4 vertices keeps stream 1 at 48; going to 5
    // moves it to 64 and takes the conversion path instead.
    if (oldData != nullptr && sameLayout)
    {
        m_Data = ReallocateVertexData(oldData, m_DataSize, oldSize);
        // A failed reallocation leaves the old block alive, and the record no longer points to it,
        // so it is freed here.
        if (m_Data == nullptr)
            FreeVertexData(oldData);
        return;
    }
    m_Data = AllocateVertexData(m_DataSize);
    if (oldData == nullptr)
        return;
    if (m_Data != nullptr)
    {
        const uint32_t count = oldCount < vertexCount ? oldCount : vertexCount;
        // Only channels present before and after are converted. Newly added channels, and vertices
        // past the smaller count, keep the zeros of the new block.
        ConvertVertexChannels(count, oldMask & m_CurrentChannels, oldStreams, oldChannels, oldData, m_Streams, m_Channels, m_Data);
    }
    FreeVertexData(oldData);
}

// Expects the target's layout to be set already. Both callers pass sameLayout as true only when
// the data sizes match, so the memcpy length fits both blocks. A source without a block leaves the
// target zeroed.
void VertexData::CopyBytesOrConvert(const VertexData& source, uint32_t mask, bool sameLayout)
{
    m_Data = AllocateVertexData(m_DataSize);
    if (m_Data == nullptr || source.m_Data == nullptr)
        return;
    if (sameLayout)
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        ConvertVertexChannels(m_VertexCount, mask, source.m_Streams, source.m_Channels, source.m_Data, m_Streams, m_Channels, m_Data);
}

// The mask goes in as added channels, so each format is taken from the source. The source's stream
// masks can be passed whole because UpdateLayout cuts them down to the mask, and a requested
// channel the source lacks is dropped.
void VertexData::CopyChannels(VertexData& target, const VertexData& source, uint32_t mask, MemLabelIdentifier ownerLabel)
{
    StreamMasks streamMasks;
    source.GetStreamMasks(streamMasks);
    ChannelFormats formats;
    ExtractChannelFormats(source, formats);
    target.Reset();
    target.m_OwnerLabel = ownerLabel;
    target.UpdateLayout(source.m_VertexCount, mask, 0, streamMasks, formats);
    target.CopyBytesOrConvert(source, mask, target.m_DataSize == source.m_DataSize);
}

void VertexData::CopyConvert(VertexData& target, const VertexData& source, uint32_t mask, const StreamMasks& streamMasks, const ChannelFormats& formats, MemLabelIdentifier ownerLabel)
{
    target.Reset();
    target.m_OwnerLabel = ownerLabel;
    target.UpdateLayout(source.m_VertexCount, mask, 0, streamMasks, formats);
    // Equal sizes alone would not do: two channels swapped within a stream give the same size but
    // different offsets, so channels and streams are compared too.
    bool sameLayout = target.m_DataSize == source.m_DataSize && target.m_CurrentChannels == source.m_CurrentChannels &&
                      std::memcmp(target.m_Channels, source.m_Channels, sizeof(target.m_Channels)) == 0;
    for (int s = 0; s < kMaxVertexStreams && sameLayout; ++s)
        sameLayout = target.m_Streams[s].channelMask == source.m_Streams[s].channelMask && target.m_Streams[s].offset == source.m_Streams[s].offset &&
                     target.m_Streams[s].stride == source.m_Streams[s].stride;
    target.CopyBytesOrConvert(source, mask, sameLayout);
}

// Copying is deleted, so the raw bytes are exchanged. Block ownership, owner label and refusal
// flag move along with the layout, and no vertex data is copied.
void VertexData::Swap(VertexData& a, VertexData& b)
{
    uint8_t bytes[sizeof(VertexData)];
    std::memcpy(bytes, static_cast<void*>(&a), sizeof(VertexData));
    std::memcpy(static_cast<void*>(&a), static_cast<const void*>(&b), sizeof(VertexData));
    std::memcpy(static_cast<void*>(&b), bytes, sizeof(VertexData));
}

// Writes only stream 0 and the one channel, and leaves the stream's offset as it was, so the
// record should be freshly constructed. The data size counts vertices only, as the memory given
// need not have padding.
void VertexData::InitSingleChannelView(VertexData& record, void* memory, uint32_t vertexCount, int channel, ChannelFormat format)
{
    const uint32_t size = ChannelSize(format);
    record.m_Data = static_cast<uint8_t*>(memory);
    record.m_VertexCount = vertexCount;
    record.m_CurrentChannels = 1u << channel;
    record.m_Streams[0].channelMask = 1u << channel;
    record.m_Channels[channel] = ChannelInfo{0, 0, format.format, format.dimension};
    record.m_Streams[0].stride = uint8_t(size);
    record.m_VertexSize = size;
    record.m_DataSize = uint64_t(vertexCount) * size;
    record.m_FloatLayout = record.ComputeFloatLayoutFlag();
}

void VertexData::GetStreamMasks(StreamMasks& out) const
{
    for (int s = 0; s < kMaxVertexStreams; ++s)
        out[s] = m_Streams[s].channelMask;
}

int VertexData::GetChannelStream(int channel) const
{
    for (int s = 0; s < kMaxVertexStreams; ++s)
        if (m_Streams[s].channelMask & (1u << channel))
            return s;
    return -1;
}

int VertexData::GetActiveStreamCount() const
{
    int count = 0;
    for (const StreamInfo& stream : m_Streams)
        count += stream.channelMask != 0 ? 1 : 0;
    return count;
}

// Absent channels have dimension 0, so they pass the format test and add no bytes. The sum is what
// counts: one Float16 x 3 texture coordinate is 6 bytes and gives false, two make 12 and give
// true.
bool VertexData::ComputeFloatLayoutFlag() const
{
    for (int c : {kShaderChannelVertex, kShaderChannelNormal, kShaderChannelTangent})
        if (m_Channels[c].dimension != 0 && m_Channels[c].format != kChannelFormatFloat)
            return false;
    uint32_t texCoordBytes = 0;
    for (int c = kShaderChannelTexCoord0; c <= kShaderChannelTexCoord3; ++c)
        texCoordBytes += ChannelSize(m_Channels[c]);
    return texCoordBytes % 4 == 0;
}

uint8_t* VertexData::GetChannelPointer(int channel)
{
    // The presence test matters because an absent channel's entry is a default one and would
    // otherwise yield an address that belongs to another channel.
    if (m_Data == nullptr || !HasChannel(channel))
        return nullptr;
    const ChannelInfo& info = m_Channels[channel];
    return m_Data + m_Streams[info.stream].offset + info.offset;
}

const uint8_t* VertexData::GetChannelPointer(int channel) const
{
    return const_cast<VertexData*>(this)->GetChannelPointer(channel);
}

void ExtractChannelFormats(const VertexData& record, ChannelFormats& out)
{
    for (int c = 0; c < kShaderChannelCount; ++c)
        out[c] = ChannelFormat{record.GetChannel(c).format, record.GetChannel(c).dimension};
}

void CopyChannelInfos(ChannelInfo* target, const ChannelInfo* source)
{
    std::memcpy(target, source, sizeof(ChannelInfo) * kShaderChannelCount);
}

// Three channels of 12, 12 and 4 bytes get offsets 0, 12 and 24 and return 28. Entries of offsets
// outside the mask are not written.
uint32_t ComputeSingleStreamOffsets(uint32_t mask, const ChannelFormats& formats, uint32_t* offsets)
{
    uint32_t stride = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((mask & (1u << c)) == 0)
            continue;
        if (offsets != nullptr)
            offsets[c] = stride;
        stride += ChannelSize(formats[c]);
    }
    return stride;
}

uint32_t BuildSingleStreamChannelLayout(uint32_t mask, const ChannelFormats& formats, ChannelInfo* channels)
{
    // With an empty second mask the second set of formats is never read; formats is passed again
    // only to fill the parameter.
    return BuildMergedSingleStreamChannelLayout(mask, formats, 0, formats, channels);
}

uint32_t BuildMergedSingleStreamChannelLayout(uint32_t maskA, const ChannelFormats& formatsA, uint32_t maskB, const ChannelFormats& formatsB, ChannelInfo* channels)
{
    uint32_t stride = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const uint32_t bit = 1u << c;
        if (((maskA | maskB) & bit) == 0)
            continue;
        // The first set wins for a channel in both masks, and the channel takes up space only
        // once.
        const ChannelFormat& format = (maskA & bit) ? formatsA[c] : formatsB[c];
        // The offset is stored in 8 bits while the returned stride is not, so each channel must
        // start below byte 256.
        channels[c] = ChannelInfo{0, uint8_t(stride), format.format, format.dimension};
        stride += ChannelSize(format);
    }
    return stride;
}
