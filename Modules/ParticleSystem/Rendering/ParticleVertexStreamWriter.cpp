/*
 * Turns a particle system's channels into the interleaved rows a vertex stream list asks for, or
 * describes those rows float by float without writing them. Both routes go through WalkStreamList,
 * which lays the packed streams out in list order, fills the slot table and hands them to a
 * visitor. The filling visitor writes one stream at a time down the rows through
 * WriteStreamValues; the describing one asks RowFloatDescriber for a float's source. The two must
 * agree on channels and zero cases, so a change to one needs the same change in the other. Padding
 * rows are cleared last, once the walk has told the row's length.
 */
#include "Modules/ParticleSystem/Rendering/ParticleVertexStreamWriter.h"
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Curves/ParticleRandom.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
constexpr uint32_t kStreamRandomOffset = kParticleStreamRandomOffset;
constexpr float kAgeRandomSteps = kParticleAgeRandomSteps;

// What one stream writes into a particle's row, component by component.
// Row i holds particle first + i.
struct RowWriter
{
    // Already moved to the stream's own offset within row 0, so component c is plain float c of
    // Row(i).
    uint8_t* place;
    uint32_t stride;
    size_t first;
    size_t count;

    float* Row(size_t i) const { return reinterpret_cast<float*>(place + i * stride); }

    // Component c of every row from channel `channel`, or zeros when `present` is false.
    void Channel(int c, const float* channel, bool present) const
    {
        // The channel is read only when present, so a caller may pass null together with false.
        for (size_t i = 0; i < count; ++i)
            Row(i)[c] = present ? channel[first + i] : 0.0f;
    }
    // Takes its own row count instead of using count, so that a caller can cover the padding rows
    // too.
    void Zeros(int floats, size_t rows) const
    {
        for (size_t i = 0; i < rows; ++i)
            std::memset(Row(i), 0, size_t(floats) * 4);
    }
};

// The hardware's truncation: NaN and values beyond the 32-bit range give INT32_MIN, where a plain
// conversion would be undefined.
int32_t TruncateLikeHardware(float x)
{
    // Truncates towards zero: 2.9 gives 2 and -2.9 gives -2.
    return _mm_cvttss_si32(_mm_set_ss(x));
}

// The channel holding the size along one axis: the current size when the system keeps one,
// otherwise the start size. Without per-axis sizes axes 1 and 2 fall back to X, so a uniform
// particle reports the same size on every axis instead of reading y and z channels it does not
// use.
const float* SizeChannel(const ParticleSystemParticles& particles, int axis)
{
    const bool perAxis = axis > 0 && particles.UsesSize3D();
    const int component = perAxis ? axis : 0;
    const ParticleChannel sized = ParticleChannel(kParticleSizeX + component);
    const ParticleChannel start = ParticleChannel(kParticleStartSizeX + component);
    return particles.UsesSize() ? particles.Channel(sized) : particles.Channel(start);
}

// Scales the 0-1 sheet position by the frame count. A position of 0.3125 on 8 frames gives 2.5:
// the frame stream stores 2.5, fraction included, and the blend stream stores 0.5. Either pointer
// being null makes both streams 0.
void WriteFrameStream(const RowWriter& row, bool blend, const float* frameCount, const float* frames)
{
    const float count = frameCount != nullptr ? *frameCount : 0.0f;
    for (size_t i = 0; i < row.count; ++i)
    {
        const float f = frames != nullptr ? frames[row.first + i] * count : 0.0f;
        row.Row(i)[0] = blend ? f - std::trunc(f) : f;
    }
}

// One instance per float count and kind, so that each row is one straight run of hashes.
template<int Floats, bool ByAge>
void WriteRandomRows(const RowWriter& row, const uint32_t* seeds, const float* age)
{
    for (size_t i = 0; i < row.count; ++i)
    {
        const size_t p = row.first + i;
        // The step goes through uint32_t so that the sum below wraps instead of overflowing, even
        // for the INT32_MIN of an unusable age. An age value of 0.5 gives step 50000. Without
        // ByAge the age is never read.
        const uint32_t step = ByAge ? uint32_t(TruncateLikeHardware(age[p] * kAgeRandomSteps)) : 0u;
        float* out = row.Row(i);
        // The component number is part of the hash input, so the floats of one row differ while
        // staying the same for an unchanged seed and step.
        for (int k = 0; k < Floats; ++k)
            out[k] = ParticleVertexHash(seeds[p] + step + kStreamRandomOffset + uint32_t(k));
    }
}

void WriteRandomStream(const RowWriter& row, int floats, bool byAge, const ParticleSystemParticles& particles)
{
    using RandomRowsWriter = void (*)(const RowWriter&, const uint32_t*, const float*);
    // Indexed by kind, then by float count less one: three floats by age take kWriters[1][2].
    static constexpr RandomRowsWriter kWriters[2][4] = {
        {&WriteRandomRows<1, false>, &WriteRandomRows<2, false>, &WriteRandomRows<3, false>, &WriteRandomRows<4, false>},
        {&WriteRandomRows<1, true>, &WriteRandomRows<2, true>, &WriteRandomRows<3, true>, &WriteRandomRows<4, true>},
    };
    // Keeps the table index in range; any other float count writes nothing.
    if (floats < 1 || floats > 4)
        return;
    kWriters[byAge ? 1 : 0][floats - 1](row, particles.RandomSeeds(), particles.Channel(kParticleAge));
}

// Works on the sum of the particle's own and its animated velocity, so speed is the length of the
// combined motion and not the sum of two lengths. Both channel sets are read without a presence
// test.
void WriteVelocityStream(const RowWriter& row, bool speed, const ParticleSystemParticles& particles)
{
    const float* v[3];
    const float* a[3];
    for (int c = 0; c < 3; ++c)
    {
        v[c] = particles.Channel(ParticleChannel(kParticleVelocityX + c));
        a[c] = particles.Channel(ParticleChannel(kParticleAnimatedVelocityX + c));
    }
    for (size_t i = 0; i < row.count; ++i)
    {
        const size_t p = row.first + i;
        const float x = v[0][p] + a[0][p], y = v[1][p] + a[1][p], z = v[2][p] + a[2][p];
        float* out = row.Row(i);
        if (speed)
            out[0] = std::sqrt(x * x + y * y + z * z);
        else
        {
            out[0] = x;
            out[1] = y;
            out[2] = z;
        }
    }
}

// Components (x, y, z) of a three-axis value whose x and y exist only in 3D: (0, 0, z) otherwise.
void WriteThreeAxis(const RowWriter& row, const ParticleSystemParticles& particles, ParticleChannel first, bool all, bool zPresent)
{
    for (int c = 0; c < 3; ++c)
    {
        // The channel is looked up only when it is present; an absent one passes null, which
        // Channel turns into zeros.
        const bool present = c == 2 ? zPresent : all;
        row.Channel(c, present ? particles.Channel(ParticleChannel(first + c)) : nullptr, present);
    }
}

// Writes one packed stream down the range. Values stop at row.count; only the UV3 and UV4 zeros
// run on to paddedRows. The switch takes the codes with a rule of their own, and the families that
// differ only in float count are picked by code range after it.
void WriteStreamValues(uint8_t code, const RowWriter& row, bool rotation3D, const float* frameCount, const ParticleSystemParticles& particles,
                       const float* frames, size_t paddedRows)
{
    const int floats = GetVertexStreamFloatCount(code);
    const bool angular = particles.UsesAngularVelocity();
    switch (code)
    {
        case kVertexStreamUV3:
        case kVertexStreamUV4:
            // Nothing draws these for quads; zeros keep the vertex bytes the same every frame.
            row.Zeros(floats, paddedRows);
            return;
        case kVertexStreamSheetBlend:
        case kVertexStreamSheetFrame:
            WriteFrameStream(row, code == kVertexStreamSheetBlend, frameCount, frames);
            return;
        case kVertexStreamSizeX:
        case kVertexStreamSizeXY:
        case kVertexStreamSizeXYZ:
            for (int c = 0; c < floats; ++c)
                row.Channel(c, SizeChannel(particles, c), true);
            return;
        case kVertexStreamRotation:
            row.Channel(0, particles.Channel(kParticleRotationZ), true);
            return;
        case kVertexStreamRotation3D:
            // x and y need both the caller's wish for 3D rotation and a system that stores it; z
            // is written either way.
            WriteThreeAxis(row, particles, kParticleRotationX, rotation3D && particles.UsesRotation3D(), true);
            return;
        case kVertexStreamRotationSpeed:
            row.Channel(0, particles.Channel(kParticleAngularVelocityZ), angular);
            return;
        case kVertexStreamRotationSpeed3D:
            // Unlike the rotation itself, z too falls to zero here when the system has no angular
            // velocity.
            WriteThreeAxis(row, particles, kParticleAngularVelocityX, angular && rotation3D && particles.UsesRotation3D(), angular);
            return;
        case kVertexStreamVelocity:
        case kVertexStreamSpeed:
            WriteVelocityStream(row, code == kVertexStreamSpeed, particles);
            return;
        case kVertexStreamNormalizedAge:
        {
            // The age channel runs in hundredths of a lifetime, so 50 is stored as 0.5.
            const float* age = particles.Channel(kParticleAge);
            for (size_t i = 0; i < row.count; ++i)
                row.Row(i)[0] = age[row.first + i] * 0.01f;
            return;
        }
        case kVertexStreamInverseStartLifetime:
            row.Channel(0, particles.Channel(kParticleInverseStartLifetime), true);
            return;
        default:
            break;
    }
    // These range tests rely on the order of the stream codes: the seed randoms come directly
    // before the age randoms, and the members of a family stand together. Reordering the codes
    // would send a stream to the wrong writer without any error.
    if (code >= kVertexStreamSeedRandomX && code <= kVertexStreamAgeRandomXYZW)
        WriteRandomStream(row, floats, code >= kVertexStreamAgeRandomX, particles);
    else if (code >= kVertexStreamCustomData1X && code <= kVertexStreamCustomData2XYZW)
    {
        // Adding c to the first channel below needs the components of each custom data stream to
        // be consecutive channels.
        const int stream = code >= kVertexStreamCustomData2X ? 1 : 0;
        const ParticleChannel first = stream == 0 ? kParticleCustomData0X : kParticleCustomData1X;
        for (int c = 0; c < floats; ++c)
            row.Channel(c, particles.Channel(ParticleChannel(first + c)), particles.UsesCustomData(stream));
    }
    else if (code >= kVertexStreamNoiseSumX && code <= kVertexStreamNoiseSumXYZ)
        for (int c = 0; c < floats; ++c)
            row.Channel(c, particles.Channel(ParticleChannel(kParticleNoiseSumX + c)), particles.UsesNoiseSum());
    else if (code >= kVertexStreamNoiseSampleX && code <= kVertexStreamNoiseSampleXYZ)
        for (int c = 0; c < floats; ++c)
            row.Channel(c, particles.Channel(ParticleChannel(kParticleNoiseImpulseX + c)), particles.UsesNoiseImpulse());
    // UV, UV2, the centre and the corner index only take their place: the geometry writes them.
}

// The list's codes in order as the block places them: the own-channel codes only mark presence,
// each packed stream takes the next bytes of the row and its slot when it fits the stride.
// visit(code, offset, fits) takes a packed stream and unknown(code) a code above the end code;
// either stops the walk by answering false. `end` is the row's length the list makes.
template<class Visit, class Unknown>
bool WalkStreamList(const ParticleVertexStreamList& streams, uint8_t* blockBase, uint32_t blockStride, StreamSlotTable& table, const Visit& visit,
                    const Unknown& unknown, uint32_t& end)
{
    // Cleared first, so that a code the list does not hold reads as null.
    std::memset(table.slots, 0, sizeof(table.slots));
    uint32_t offset = 0;
    // The bound matters as well as the end code, since a full list has no room for one.
    for (int i = 0; i < kMaxParticleVertexStreams; ++i)
    {
        const uint8_t code = streams.codes[i];
        if (code == kVertexStreamEnd)
            break;
        if (code > kVertexStreamEnd)
        {
            if (!unknown(code))
                return false;
            // An unknown code leaves the offset alone, so the streams after it close up as if it
            // were not listed.
            continue;
        }
        if (code <= kVertexStreamColor)
        {
            // Any non-null pointer would do as the mark; nothing is stored at this address for the
            // code.
            table.slots[code] = blockBase;
            continue;
        }
        const uint32_t bytes = 4u * uint32_t(GetVertexStreamFloatCount(code));
        // With a stride of 16 and an offset of 12, a two-float stream would end at 20 and does not
        // fit: its slot stays null. The offset still moves on to 20, so no later packed stream can
        // land in the gap and end reports the length the list really needs.
        const bool fits = offset + bytes <= blockStride;
        if (fits)
            table.slots[code] = blockBase + offset;
        if (!visit(code, offset, fits))
            return false;
        offset += bytes;
    }
    // Set only when the walk runs to its end; after an early stop the caller's value is left as it
    // was.
    end = offset;
    return true;
}

// Float c of a stream as WriteStreamValues writes it, for the codes whose rows are a plain
// function of the particle's channels; false for the others.
struct RowFloatDescriber
{
    // Held by reference, so the describer must not outlive the particles it was made for.
    const ParticleSystemParticles& particles;
    bool rotation3D;

    ParticleRowFloat Channel(const float* channel, bool present) const
    {
        return present ? ParticleRowFloat{ParticleRowFloat::kChannel, 0, channel} : ParticleRowFloat{ParticleRowFloat::kZero, 0, nullptr};
    }
    ParticleRowFloat ThreeAxis(ParticleChannel first, int c, bool all, bool zPresent) const
    {
        const bool present = c == 2 ? zPresent : all;
        return Channel(present ? particles.Channel(ParticleChannel(first + c)) : nullptr, present);
    }
    // Mirrors the cases and presence conditions of WriteStreamValues. The answer holds for the
    // whole system, since presence depends on what the system uses and not on a single particle.
    bool Describe(uint8_t code, int c, ParticleRowFloat& out) const
    {
        const bool angular = particles.UsesAngularVelocity();
        switch (code)
        {
            case kVertexStreamUV:
            case kVertexStreamUV2:
            case kVertexStreamCenter:
            case kVertexStreamCornerIndex:
            // Velocity and speed are left to the caller here without a choice, as in a fill with
            // ParticleMotionStreams::kLeftToCaller.
            case kVertexStreamVelocity:
            case kVertexStreamSpeed:
                out = ParticleRowFloat{ParticleRowFloat::kLeftToCaller, 0, nullptr};
                return true;
            case kVertexStreamUV3:
            case kVertexStreamUV4:
                out = ParticleRowFloat{ParticleRowFloat::kZero, 0, nullptr};
                return true;
            // The frame values come from arrays outside the particle channels, which a
            // ParticleRowFloat has no way to name.
            case kVertexStreamSheetBlend:
            case kVertexStreamSheetFrame:
                return false;
            case kVertexStreamSizeX:
            case kVertexStreamSizeXY:
            case kVertexStreamSizeXYZ:
                out = Channel(SizeChannel(particles, c), true);
                return true;
            case kVertexStreamRotation:
                out = Channel(particles.Channel(kParticleRotationZ), true);
                return true;
            case kVertexStreamRotation3D:
                out = ThreeAxis(kParticleRotationX, c, rotation3D && particles.UsesRotation3D(), true);
                return true;
            case kVertexStreamRotationSpeed:
                out = Channel(particles.Channel(kParticleAngularVelocityZ), angular);
                return true;
            case kVertexStreamRotationSpeed3D:
                out = ThreeAxis(kParticleAngularVelocityX, c, angular && rotation3D && particles.UsesRotation3D(), angular);
                return true;
            case kVertexStreamNormalizedAge:
                out = ParticleRowFloat{ParticleRowFloat::kHundredth, 0, particles.Channel(kParticleAge)};
                return true;
            case kVertexStreamInverseStartLifetime:
                out = Channel(particles.Channel(kParticleInverseStartLifetime), true);
                return true;
            default:
                break;
        }
        if (code >= kVertexStreamSeedRandomX && code <= kVertexStreamAgeRandomXYZW)
        {
            const bool byAge = code >= kVertexStreamAgeRandomX;
            // No channel is given: the reader hashes the seed itself and, for the age randoms, the
            // age step. The component is what it adds to the hash input.
            out = ParticleRowFloat{byAge ? ParticleRowFloat::kAgeRandom : ParticleRowFloat::kSeedRandom, uint8_t(c), nullptr};
            return true;
        }
        if (code >= kVertexStreamCustomData1X && code <= kVertexStreamCustomData2XYZW)
        {
            const int stream = code >= kVertexStreamCustomData2X ? 1 : 0;
            const ParticleChannel first = stream == 0 ? kParticleCustomData0X : kParticleCustomData1X;
            out = Channel(particles.Channel(ParticleChannel(first + c)), particles.UsesCustomData(stream));
            return true;
        }
        if (code >= kVertexStreamNoiseSumX && code <= kVertexStreamNoiseSumXYZ)
        {
            out = Channel(particles.Channel(ParticleChannel(kParticleNoiseSumX + c)), particles.UsesNoiseSum());
            return true;
        }
        if (code >= kVertexStreamNoiseSampleX && code <= kVertexStreamNoiseSampleXYZ)
        {
            out = Channel(particles.Channel(ParticleChannel(kParticleNoiseImpulseX + c)), particles.UsesNoiseImpulse());
            return true;
        }
        return false;
    }
};
} // namespace

// The second argument stays fixed at 0, so the result depends on x alone.
float ParticleVertexHash(uint32_t x)
{
    return ParticleRandom01(x, 0u);
}

// Sums four bytes per float up to the end code: a two-float and a three-float stream make 20. The
// result matches the end of WalkStreamList only as long as GetVertexStreamFloatCount answers 0 for
// the own-channel and unknown codes, which the walk passes over.
uint32_t ComputeParticleStreamBlockStride(const ParticleVertexStreamList& streams)
{
    uint32_t bytes = 0;
    for (int i = 0; i < kMaxParticleVertexStreams && streams.codes[i] != kVertexStreamEnd; ++i)
        bytes += 4u * uint32_t(GetVertexStreamFloatCount(streams.codes[i]));
    return bytes;
}

// The whole system as a single range, with velocity and speed written here.
void FillParticleVertexStreams(const ParticleVertexStreamList& streams, uint8_t* blockBase, uint32_t blockStride, bool rotation3D, const float* frameCount,
                               const ParticleSystemParticles& particles, const float* frames, StreamSlotTable& table)
{
    FillParticleVertexStreamRows(streams, blockBase, blockStride, rotation3D, frameCount, particles, frames, 0, particles.GetCount(), table);
}

void FillParticleVertexStreamRows(const ParticleVertexStreamList& streams, uint8_t* blockBase, uint32_t blockStride, bool rotation3D, const float* frameCount,
                                  const ParticleSystemParticles& particles, const float* frames, size_t first, size_t rows, StreamSlotTable& table,
                                  ParticleMotionStreams motion)
{
    const size_t total = particles.GetCount();
    // Compares against what is left instead of adding first and rows, so nothing can wrap. With 10
    // particles, first 8 and rows 4, count is 2; a first at or past the end gives 0.
    const size_t count = first < total ? (total - first < rows ? total - first : rows) : 0;
    const size_t paddedRows = RoundUpParticleCount(rows, 4);
    const auto write = [&](uint8_t code, uint32_t offset, bool fits) {
        // A stride that does not match the list: writing would run into the next row or past the
        // block.
        DebugAssert(fits);
        const bool motionStream = code == kVertexStreamVelocity || code == kVertexStreamSpeed;
        // Skipping a motion stream leaves its bytes alone, but the walk has already set its slot,
        // which is how the caller finds the place to write.
        if (fits && (!motionStream || motion == ParticleMotionStreams::kWritten))
            WriteStreamValues(code, RowWriter{blockBase + offset, blockStride, first, count}, rotation3D, frameCount, particles, frames, paddedRows);
        return true;
    };
    const auto unknown = [](uint8_t code) {
        ErrorStringFormat("Unexpected Particle System vertex stream (%d)", int(code));
        return true;
    };
    uint32_t end = 0;
    WalkStreamList(streams, blockBase, blockStride, table, write, unknown, end);
    // Rows past the last particle feed the padding quads of the last group: zeros, so that those
    // vertices never carry bytes nothing wrote.
    const uint32_t rowBytes = end < blockStride ? end : blockStride;
    // In the case of 10 particles, first 8 and rows 4, this clears rows 2 and 3. Motion streams
    // are cleared here as well, even when the caller fills them for the real particles.
    for (size_t i = count; i < paddedRows && rowBytes != 0; ++i)
        std::memset(blockBase + i * blockStride, 0, rowBytes);
}

// Writes nothing to the block; blockBase serves only to work out the slot addresses.
bool DescribeParticleVertexStreamRows(const ParticleVertexStreamList& streams, uint8_t* blockBase, uint32_t blockStride, bool rotation3D,
                                      const ParticleSystemParticles& particles, ParticleRowFloat* floats, StreamSlotTable& table)
{
    const RowFloatDescriber describer{particles, rotation3D};
    const auto describe = [&](uint8_t code, uint32_t offset, bool fits) {
        if (!fits)
            return false;
        // Offsets are whole floats, so offset 12 and component 1 name entry 4. The fits test above
        // keeps the index below blockStride / 4.
        for (int c = 0; c < GetVertexStreamFloatCount(code); ++c)
            if (!describer.Describe(code, c, floats[offset / 4u + uint32_t(c)]))
                return false;
        return true;
    };
    uint32_t end = 0;
    // An exact match is required: a list shorter than the stride would leave the last entries of
    // floats undescribed.
    return WalkStreamList(streams, blockBase, blockStride, table, describe, [](uint8_t) { return false; }, end) && end == blockStride;
}

// Exactly kStackBytes still stays on the stack, and one byte more goes to the allocator with the
// same 16-byte alignment. The memory is not cleared in either case.
ParticleStreamBlock::ParticleStreamBlock(size_t bytes) : m_Data(m_Stack)
{
    if (bytes > kStackBytes)
        m_Data = static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
}

ParticleStreamBlock::~ParticleStreamBlock()
{
    // The pointer itself tells who owns the memory: anything other than the member array came from
    // the allocator and must go back under the same label.
    if (m_Data != m_Stack)
        TOVAN_FREE(kMemTempAlloc, m_Data);
}
