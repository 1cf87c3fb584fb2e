/*
 * Turns a list of one-byte stream codes into the byte layout of a particle vertex. A configured
 * list is normalised first, and the effective list that results is what the layout builder and the
 * hash expect. Codes 0 to 3 each fill a channel of their own, while codes 4 to 44 are packed end
 * to end into texture coordinate slots in list order. The functions share no mutable state, only
 * constant tables indexed by code, so the tables must stay in step with the enum.
 */
#include "Modules/ParticleSystem/Rendering/ParticleVertexStreams.h"
#include <cstring>
#include <xxhash.h>
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
constexpr uint32_t kVertexStreamsHashSeed = 0x8F37154Bu;

// Floats of codes 4 to 44, in code order.
constexpr uint8_t kPackedFloats[kVertexStreamEnd - kVertexStreamUV] = {
    2, 2, 2, 2,        // UV .. UV4
    1, 1,              // sheet blend, sheet frame
    3, 1,              // centre, corner index
    1, 2, 3,           // sizes
    1, 3, 1, 3,        // rotation, rotation 3D, rotation speed, rotation speed 3D
    3, 1,              // velocity, speed
    1, 1,              // normalised age, inverse start lifetime
    1, 2, 3, 4,        // seed random
    1, 2, 3, 4,        // age random
    1, 2, 3, 4,        // custom data 1
    1, 2, 3, 4,        // custom data 2
    1, 2, 3,           // noise sum
    1, 2, 3,           // noise sample
};

// Also the bounds check for the two four-entry arrays indexed by code, `seen` and kFixedChannels.
bool IsOwnChannelCode(uint8_t code)
{
    return code <= kVertexStreamColor;
}

struct FixedChannel
{
    ShaderChannel channel;
    uint8_t format;
    uint8_t dimension;
    uint8_t bytes;
};

// Indexed directly by stream code, so the rows must keep the order Position, Normal, Tangent,
// Color.
constexpr FixedChannel kFixedChannels[4] = {
    {kShaderChannelVertex, kChannelFormatFloat, 3, 12},
    {kShaderChannelNormal, kChannelFormatFloat, 3, 12},
    {kShaderChannelTangent, kChannelFormatFloat, 4, 16},
    {kShaderChannelColor, kChannelFormatColor, 4, 4},
};

void Describe(ParticleVertexLayout& layout, int channel, uint8_t format, uint8_t dimension)
{
    layout.channels[channel] = ChannelFormat{format, dimension};
    layout.channelMask |= 1u << channel;
}

// Texture coordinate slots of four floats; past the fourth, later slots describe the last again.
struct SlotPacker
{
    // Floats already in the unfinished slot, 0 to 3 between calls.
    int open = 0;
    int closed = 0;

    int Channel() const { return kShaderChannelTexCoord0 + (closed < 3 ? closed : 3); }
    void Add(ParticleVertexLayout& layout, int floats)
    {
        // At most 3 open floats plus at most 4 new ones make 7, so one call closes at most one
        // slot. A stream may straddle two slots: with 3 open, adding 3 fills the slot and leaves 2
        // in the next.
        if (open + floats >= 4)
        {
            Describe(layout, Channel(), kChannelFormatFloat, 4);
            ++closed;
            open = open + floats - 4;
        }
        else
            open += floats;
    }
};

void AddMeshTexCoords(const MeshVertexLayoutInput& mesh, ParticleVertexLayout& layout)
{
    // Ends as the highest set present plus one, so gaps count too: mask 0b0100 gives 3 sets.
    for (int k = 0; k < 4; ++k)
        if ((mesh.texCoordMask & (1u << k)) != 0 && layout.uvSetCount < k + 1)
            layout.uvSetCount = uint16_t(k + 1);
    // Each set takes 8 bytes, and the second takes 8 more because it is described with four
    // floats: two sets add 24 bytes.
    layout.stride = uint16_t(layout.stride + 8 * layout.uvSetCount + (layout.uvSetCount >= 2 ? 8 : 0));
    for (int u = 0; u < layout.uvSetCount; ++u)
        Describe(layout, kShaderChannelTexCoord0 + u, kChannelFormatFloat, u == 1 ? 4 : 2);
}
} // namespace

int GetVertexStreamFloatCount(uint8_t code)
{
    if (code < kVertexStreamUV || code >= kVertexStreamEnd)
        return 0;
    return kPackedFloats[code - kVertexStreamUV];
}

int GetVertexStreamCount(const ParticleVertexStreamList& list)
{
    for (int i = 0; i < kMaxParticleVertexStreams; ++i)
        if (list.codes[i] == kVertexStreamEnd)
            return i;
    return kMaxParticleVertexStreams;
}

void SetVertexStreamList(ParticleVertexStreamList& list, const uint8_t* codes, int count)
{
    const int kept = count < 0 ? 0 : (count > kMaxParticleVertexStreams ? kMaxParticleVertexStreams : count);
    // With nothing to copy, `codes` is not read and may be null.
    if (kept > 0)
        std::memcpy(list.codes, codes, size_t(kept));
    // At most 45 codes are kept out of 46 bytes, so at least one end code is always written.
    std::memset(list.codes + kept, kVertexStreamEnd, size_t(kVertexStreamListBytes - kept));
}

void MakeEffectiveVertexStreams(const ParticleVertexStreamList& configured, ParticleVertexStreamList& effective)
{
    // Built in a local array, so `configured` and `effective` may be the same list.
    uint8_t codes[kVertexStreamListBytes];
    int count = 0;
    bool seen[4] = {};
    const int configuredCount = GetVertexStreamCount(configured);
    bool hasPosition = false;
    for (int i = 0; i < configuredCount; ++i)
        hasPosition = hasPosition || configured.codes[i] == kVertexStreamPosition;
    if (!hasPosition)
    {
        codes[count++] = kVertexStreamPosition;
        seen[kVertexStreamPosition] = true;
    }
    // A Position put in front takes one place, so a full list of 45 codes without it loses its
    // last code.
    for (int i = 0; i < configuredCount && count < kMaxParticleVertexStreams; ++i)
    {
        const uint8_t code = configured.codes[i];
        // Only own-channel codes are deduplicated; repeated packed codes stay and take their
        // floats again. {Color, UV, Color} becomes {Position, Color, UV}.
        if (IsOwnChannelCode(code))
        {
            if (seen[code])
                continue;
            seen[code] = true;
        }
        codes[count++] = code;
    }
    SetVertexStreamList(effective, codes, count);
}

void BuildParticleVertexLayout(const ParticleVertexStreamList& effective, const MeshVertexLayoutInput* mesh, ParticleVertexLayout& layout)
{
    std::memset(&layout, 0, sizeof(layout));
    uint32_t fixedBytes = 0;
    uint32_t extraBytes = 0;
    SlotPacker slots;
    for (int i = 0; i < kMaxParticleVertexStreams; ++i)
    {
        const uint8_t code = effective.codes[i];
        if (code == kVertexStreamEnd)
            break;
        if (code > kVertexStreamEnd)
        {
            ErrorStringFormat("Unexpected Particle System vertex stream (%d)", int(code));
            continue;
        }
        if (IsOwnChannelCode(code))
        {
            const FixedChannel& fixed = kFixedChannels[code];
            Describe(layout, fixed.channel, fixed.format, fixed.dimension);
            fixedBytes += fixed.bytes;
            continue;
        }
        const int floats = GetVertexStreamFloatCount(code);
        // Position, Color, UV, Velocity give 16 fixed and 8 + 12 = 20 extra bytes, a stride of 36;
        // the five packed floats fill the first slot and leave one in the second.
        extraBytes += 4u * uint32_t(floats);
        slots.Add(layout, floats);
        if (code <= kVertexStreamUV4)
            ++layout.uvSetCount;
        else if (code >= kVertexStreamNoiseSumX && code <= kVertexStreamNoiseSumXYZ)
            layout.requestNoiseSum = true;
        else if (code >= kVertexStreamNoiseSampleX && code <= kVertexStreamNoiseSampleXYZ)
            layout.requestNoiseSample = true;
    }
    // A slot is described only once it is full, so a partly filled last one is described here with
    // the floats it holds.
    if (slots.open > 0)
        Describe(layout, slots.Channel(), kChannelFormatFloat, uint8_t(slots.open));
    layout.extraStreamBytes = uint16_t(extraBytes);
    layout.stride = uint16_t(fixedBytes + extraBytes);
    // Must follow the stride assignment, since the mesh's sets are added onto that stride;
    // extraStreamBytes leaves them out.
    if (mesh != nullptr && mesh->hasMesh)
        AddMeshTexCoords(*mesh, layout);
}

uint32_t ComputeVertexStreamsHash(const ParticleVertexStreamList& effective)
{
    // Hashes the bytes after the end code as well, so equal lists share a key only when both are
    // padded as SetVertexStreamList does.
    return XXH32(effective.codes, kVertexStreamListBytes, kVertexStreamsHashSeed);
}
