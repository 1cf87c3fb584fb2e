// The stored form of a vertex layout and its bytes. The stored offsets are never trusted: the
// layout is recomputed from the channels' streams, formats and dimensions, and the bytes are
// taken only when they cover that layout, so every later reader of the block stays inside it.
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Transfer/TransferFwd.h"

namespace
{
// One stored channel description; the stored layout is the in-memory one.
struct StoredChannelInfo
{
    // The member order must match the byte order of ChannelInfo, because WriteStored copies
    // m_Channels into these records with memcpy and ReadStored casts them back. The size check
    // below would not notice a reordering.
    uint8_t stream;
    uint8_t offset;
    uint8_t format;
    uint8_t dimension;
    DECLARE_SERIALIZE_BLITTABLE(ChannelInfo)
};
static_assert(sizeof(StoredChannelInfo) == sizeof(ChannelInfo), "stored and in-memory channels agree");

const int kCurrentChannelCount = 8;
const int kSixEntryChannelCount = 6;
const uint32_t kMaxStoredDimension = 4;

// Tells whether a channel may go into the layout. Dimension 0 means absent, so its other bytes do
// not matter; a present channel needs a format inside the table, at most four components and a
// stream below kMaxVertexStreams, since ApplyStoredChannels uses the stream as an index into four
// stream masks.
bool IsRepresentable(const ChannelInfo& channel)
{
    return channel.dimension == 0 ||
           (channel.format < kChannelFormatCount && channel.dimension <= kMaxStoredDimension && channel.stream < kMaxVertexStreams);
}
}

template<class TransferFunction>
void StoredChannelInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER_WITH_FLAGS(stream, kHideInEditorMask);
    TRANSFER_WITH_FLAGS(offset, kHideInEditorMask);
    TRANSFER_WITH_FLAGS(format, kHideInEditorMask);
    TRANSFER_WITH_FLAGS(dimension, kHideInEditorMask);
}

// Moves bit 5, the tangent in the six-channel numbering, to the tangent's current bit 7 and keeps
// bits 0 to 4, whose channels did not move. Bits above 5 are dropped. For example, 0x2B gives 0x0B
// | 0x80 = 0x8B.
uint32_t ConvertLegacyChannelMask(uint32_t mask)
{
    return (mask & 0x20) ? ((mask & 0x1F) | kChannelMaskTangent) : (mask & 0x1F);
}

// Spreads a shorter channel list over the eight current channels: the first beforeTangent entries
// keep their index, the next one becomes the tangent and the rest stay absent. The source must
// hold beforeTangent + 1 entries; with 5, entries 0 to 4 are copied and entry 5 lands in channel
// 7.
void ConvertLegacyChannelInfos(ChannelInfo* target, const ChannelInfo* source, int beforeTangent)
{
    for (int c = 0; c < kShaderChannelCount; ++c)
        target[c] = ChannelInfo{};
    for (int c = 0; c < beforeTangent; ++c)
        target[c] = source[c];
    target[kShaderChannelTangent] = source[beforeTangent];
    // The Color format counts one byte per component, so it takes dimension 4 to cover the four
    // bytes of a colour.
    if (target[kShaderChannelColor].format == kChannelFormatColor)
        target[kShaderChannelColor].dimension = 4;
}

// Accepts the channels in three stored shapes, told apart by the entry count (8, 6 or 0), and ends
// in UpdateLayout. If a channel is not representable it sets m_ReadRefused and returns early, and
// the caller has to discard the vertex data.
void VertexData::ApplyStoredChannels(uint32_t storedMask, uint32_t vertexCount, const ChannelInfo* entries, size_t entryCount)
{
    m_CurrentChannels = storedMask;
    if (entryCount == kCurrentChannelCount)
        std::memcpy(m_Channels, entries, sizeof(m_Channels));
    else if (entryCount == kSixEntryChannelCount)
        ConvertLegacyChannelInfos(m_Channels, entries, 5);
    else if (entryCount == 0)
    {
        // With no channel list, the mask alone describes the vertices. Clearing the channels
        // leaves the mask built below at 0, which selects the default formats.
        m_CurrentChannels = ConvertLegacyChannelMask(storedMask);
        for (ChannelInfo& channel : m_Channels)
            channel = ChannelInfo{};
    }
    else
    {
        ErrorString("Unknown shader channel count");
        m_CurrentChannels = 0;
    }

    for (const ChannelInfo& channel : m_Channels)
        if (!IsRepresentable(channel))
        {
            m_ReadRefused = true;
            return;
        }
    uint32_t mask = 0;
    StreamMasks streamMasks = {0, 0, 0, 0};
    ChannelFormats formats;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        formats[c] = ChannelFormat{m_Channels[c].format, m_Channels[c].dimension};
        if (m_Channels[c].dimension == 0)
            continue;
        mask |= 1u << c;
        streamMasks[m_Channels[c].stream] |= 1u << c;
    }
    if (mask == 0)
    {
        // With no channel present, the stored mask picks channels in their default formats, all in
        // stream 0. Bits past the eight channels are cut off first.
        const uint32_t stored = m_CurrentChannels & kChannelMaskAll;
        const StreamMasks single = {kChannelMaskAll, 0, 0, 0};
        UpdateLayout(vertexCount, stored, ~stored, single, GetDefaultChannelFormats());
    }
    else
        UpdateLayout(vertexCount, mask, ~mask, streamMasks, formats);
}

template<class TransferFunction>
void VertexData::WriteStored(TransferFunction& transfer)
{
    // The mask is stored as "int", its bits unchanged.
    int32_t currentChannels = int32_t(m_CurrentChannels);
    uint32_t vertexCount = m_VertexCount;
    transfer.Transfer(currentChannels, "m_CurrentChannels", kHideInEditorMask);
    transfer.Transfer(vertexCount, "m_VertexCount", kHideInEditorMask);
    dynamic_array<StoredChannelInfo> channels(kMemTempAlloc);
    channels.resize_uninitialized(kShaderChannelCount);
    std::memcpy(channels.data(), m_Channels, sizeof(m_Channels));
    AlignedInside<dynamic_array<StoredChannelInfo>> storedChannels{channels};
    transfer.Transfer(storedChannels, "m_Channels", kHideInEditorMask);
    uint32_t dataSize = m_Data != nullptr ? uint32_t(m_DataSize) : 0;
    transfer.TransferTypeless(&dataSize, "m_DataSize", kHideInEditorMask);
    transfer.TransferTypelessData(dataSize, m_Data);
}

template<class TransferFunction>
void VertexData::ReadStored(TransferFunction& transfer)
{
    m_ReadRefused = false;
    int32_t storedMask = int32_t(m_CurrentChannels);
    uint32_t vertexCount = m_VertexCount;
    transfer.Transfer(storedMask, "m_CurrentChannels", kHideInEditorMask);
    transfer.Transfer(vertexCount, "m_VertexCount", kHideInEditorMask);
    // The readers check the stored count against the bytes left before sizing the list.
    dynamic_array<StoredChannelInfo> channels(kMemDynamicArray);
    AlignedInside<dynamic_array<StoredChannelInfo>> storedChannels{channels};
    transfer.Transfer(storedChannels, "m_Channels", kHideInEditorMask);
    uint32_t dataSize = 0;
    transfer.TransferTypeless(&dataSize, "m_DataSize", kHideInEditorMask);

    Deallocate();
    ApplyStoredChannels(uint32_t(storedMask), vertexCount, reinterpret_cast<const ChannelInfo*>(channels.data()), channels.size());
    // A block smaller than the layout would let every consumer read past it.
    if (!m_ReadRefused && uint64_t(dataSize) < m_DataSize)
        m_ReadRefused = true;
    if (m_ReadRefused)
    {
        Reset();
        // The refused block's bytes are still consumed, with a null destination, so that the
        // fields after it are read from the right place.
        transfer.TransferTypelessData(dataSize, nullptr);
        return;
    }
    m_DataSize = dataSize;
    m_Data = dataSize != 0 ? AllocateVertexData(dataSize) : nullptr;
    // A failed allocation skips the bytes so the fields after them still line up.
    transfer.TransferTypelessData(dataSize, m_Data);
    if (m_Data == nullptr && dataSize != 0)
        m_DataSize = 0;
}

template<class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsReading)
        ReadStored(transfer);
    else
        WriteStored(transfer);
}

#define TOVAN_VERTEX_DATA_TRANSFER_INSTANCE(Kind, ...) template void VertexData::Transfer<Kind>(Kind & transfer);
TOVAN_FOR_EACH_TRANSFER_KIND(TOVAN_VERTEX_DATA_TRANSFER_INSTANCE)
#undef TOVAN_VERTEX_DATA_TRANSFER_INSTANCE
