#pragma once
// A vertex layout of up to eight channels in up to four streams, and the block of bytes that holds
// the vertices. The block is always the layout's size plus 16 bytes, 32-byte aligned, zeroed when
// allocated and labelled `VertexData`, so code that reads whole 16-byte groups at any vertex stays
// inside it. A record never frees its block by itself: the owner calls Deallocate.
//
// Layout rule: within a stream the present channels follow one another in ascending channel order
// without gaps; used streams follow in stream order, each starting at the end of the previous one
// rounded up to 16 bytes; "m_DataSize" is the end of the last used stream. Channel c of vertex i
// lives at data + streams[s].offset + channels[c].offset + i * streams[s].stride.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Memory/MemoryLabels.h"

struct StreamInfo
{
    uint32_t channelMask;
    uint32_t offset;
    uint8_t stride;
};

typedef uint32_t StreamMasks[kMaxVertexStreams];

// Zeroed bytes every vertex block holds past its vertices; code that clears or compares a whole
// block covers them too.
constexpr size_t kVertexBlockPadding = 16;

// A zeroed block of size + kVertexBlockPadding bytes, or null when the allocation failed.
[[nodiscard]] uint8_t* AllocateVertexData(size_t size);
// The block grown or shrunk to newSize + kVertexBlockPadding bytes; the bytes from oldSize to the
// new end are zero.
[[nodiscard]] uint8_t* ReallocateVertexData(uint8_t* block, size_t newSize, size_t oldSize);
void FreeVertexData(uint8_t* block);

class VertexData
{
public:
    VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    // Frees the block (when any); the layout stays.
    void Deallocate();
    // Gives a record without a block a zeroed one of the layout's size (null when none was had).
    void AllocateBlock();
    // A block whose stream vertices are left for the caller to write, every byte of them; only
    // the bytes between streams and the padding are zeroed.
    void AllocateBlockForFullWrite();

    // Computes the layout for the channels (present & ~remove) | add; touches no byte. Only the
    // formats of added channels are read; a kept channel keeps its format. A channel that no stream
    // mask holds is dropped.
    void UpdateLayout(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const StreamMasks& streamMasks, const ChannelFormats& formats);
    // UpdateLayout, then brings the bytes along: in place when the layout is unchanged, otherwise
    // into a new zeroed block with the common channels converted. Count 0 frees the block.
    void Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const StreamMasks& streamMasks, const ChannelFormats& formats);

    // target (a fresh record) becomes source restricted to the channels of mask.
    static void CopyChannels(VertexData& target, const VertexData& source, uint32_t mask, MemLabelIdentifier ownerLabel);
    // target (a fresh record) becomes source in another layout.
    static void CopyConvert(VertexData& target, const VertexData& source, uint32_t mask, const StreamMasks& streamMasks, const ChannelFormats& formats, MemLabelIdentifier ownerLabel);
    static void Swap(VertexData& a, VertexData& b);
    // Describes memory the record does not own as one channel in stream 0; never deallocate it.
    static void InitSingleChannelView(VertexData& record, void* memory, uint32_t vertexCount, int channel, ChannelFormat format);

    void GetStreamMasks(StreamMasks& out) const;
    // The first stream whose mask holds the channel, -1 when none.
    int GetChannelStream(int channel) const;
    int GetActiveStreamCount() const;
    // False when position, normal or tangent is stored in a format other than Float; otherwise
    // whether the texture coordinate channels add up to a multiple of 4 bytes.
    bool ComputeFloatLayoutFlag() const;

    bool HasChannel(int channel) const { return (m_CurrentChannels & (1u << channel)) != 0; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint64_t GetDataSize() const { return m_DataSize; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    uint8_t* GetData() { return m_Data; }
    const uint8_t* GetData() const { return m_Data; }
    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const ChannelInfo* GetChannels() const { return m_Channels; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    const StreamInfo* GetStreams() const { return m_Streams; }
    bool GetFloatLayoutFlag() const { return m_FloatLayout; }
    MemLabelIdentifier GetOwnerLabel() const { return m_OwnerLabel; }
    void SetOwnerLabel(MemLabelIdentifier label) { m_OwnerLabel = label; }
    // The address of channel c of the first vertex, or null without a block or channel.
    uint8_t* GetChannelPointer(int channel);
    const uint8_t* GetChannelPointer(int channel) const;
    uint32_t GetChannelStride(int channel) const { return m_Streams[m_Channels[channel].stream].stride; }

    // Stored form: the channel mask, the vertex count, the channel list (current, six-entry or
    // absent form) and the bytes as one blob. Reading recomputes the layout from the channels and
    // refuses a layout it cannot hold (see TakeReadRefusal).
    DECLARE_SERIALIZE_NO_PPTR(VertexData)
    // Whether the last read refused the stored layout (the record was left empty); clears it.
    bool TakeReadRefusal()
    {
        const bool refused = m_ReadRefused;
        m_ReadRefused = false;
        return refused;
    }

private:
    template<class TransferFunction> void ReadStored(TransferFunction& transfer);
    template<class TransferFunction> void WriteStored(TransferFunction& transfer);
    void ApplyStoredChannels(uint32_t storedMask, uint32_t vertexCount, const ChannelInfo* entries, size_t entryCount);
    void Reset();
    void CopyBytesOrConvert(const VertexData& source, uint32_t mask, bool sameLayout);

    ChannelInfo m_Channels[kShaderChannelCount];
    StreamInfo m_Streams[kMaxVertexStreams];
    uint32_t m_VertexSize;
    uint8_t* m_Data;
    uint32_t m_CurrentChannels;
    uint32_t m_VertexCount;
    uint64_t m_DataSize;
    bool m_FloatLayout;
    bool m_ReadRefused = false;
    MemLabelIdentifier m_OwnerLabel = kMemVertexData;
};

// The oldest stored form kept no channel list: bits 0-4 stay, bit 5 (tangent then) becomes bit 7.
uint32_t ConvertLegacyChannelMask(uint32_t mask);
// The six-entry form (vertex, normal, color, texcoord, texcoord1, tangent): the first
// `beforeTangent` entries keep their channel, the next one becomes the tangent, texture
// coordinates 2 and 3 are empty, and a Color colour gets dimension 4.
void ConvertLegacyChannelInfos(ChannelInfo* target, const ChannelInfo* source, int beforeTangent);

// (format, dimension) of channels 0 to 7 of an existing layout.
void ExtractChannelFormats(const VertexData& record, ChannelFormats& out);
void CopyChannelInfos(ChannelInfo* target, const ChannelInfo* source);
// Packs the masked channels into one stream in channel order; offsets[c] (when given) receives
// each masked channel's offset. Returns the stride.
uint32_t ComputeSingleStreamOffsets(uint32_t mask, const ChannelFormats& formats, uint32_t* offsets);
// The same packing written as ChannelInfo for each masked channel; other entries stay as passed.
uint32_t BuildSingleStreamChannelLayout(uint32_t mask, const ChannelFormats& formats, ChannelInfo* channels);
// The same over maskA | maskB; a channel in maskA takes formatsA, otherwise formatsB.
uint32_t BuildMergedSingleStreamChannelLayout(uint32_t maskA, const ChannelFormats& formatsA, uint32_t maskB, const ChannelFormats& formatsB, ChannelInfo* channels);
