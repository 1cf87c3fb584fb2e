#pragma once
// The per-particle block of a custom particle vertex: one row per particle holding every packed
// stream of the list in list order. FillParticleVertexStreams writes the values that are the same
// for all of a particle's vertices once per frame; the geometry then fills the per-vertex streams
// (texture coordinates, corner index) and copies a particle's row into each of its vertices.
#include <cstddef>
#include <cstdint>
#include "Modules/ParticleSystem/Rendering/ParticleVertexStreams.h"

class ParticleSystemParticles;

// Per stream code: null when the list does not hold it; the block start for the own-channel
// codes (Position, Normal, Tangent, Color), which only mark presence; otherwise the stream's
// place in row 0, so that particle p's value sits at slot + p x stride.
struct StreamSlotTable
{
    uint8_t* slots[kMaxParticleVertexStreams];
};

// A random value in [0, 1] from 32 bits, the same on every frame for the same input.
float ParticleVertexHash(uint32_t x);

// Bytes of one block row for `streams`: the packed streams' sizes, unknown codes skipped.
uint32_t ComputeParticleStreamBlockStride(const ParticleVertexStreamList& streams);

// Walks `streams` up to the end code (at most kMaxParticleVertexStreams entries) and fills
// `table`; packed streams take the places of their list order in a row of `blockStride` bytes
// starting at `blockBase` (16-byte aligned, room for the particle count rounded up to 4 rows).
// Values are written for the particle count, not the padding rows. A code above the end code
// logs "Unexpected Particle System vertex stream (%d)" and takes no place; a stream that would
// not fit in the row gets no slot and no values. With `rotation3D` false the 3D rotation streams
// carry (0, 0, z). `frameCount` and `frames` (the texture-sheet frame per particle, 0-1) may be
// null: the frame streams are then 0.
void FillParticleVertexStreams(const ParticleVertexStreamList& streams, uint8_t* blockBase, uint32_t blockStride, bool rotation3D, const float* frameCount,
                               const ParticleSystemParticles& particles, const float* frames, StreamSlotTable& table);

// Who fills the velocity and speed streams: the stream writer, or the caller, which then finds
// their places in the table and their bytes in the block as they were.
enum class ParticleMotionStreams
{
    kWritten,
    kLeftToCaller,
};

// The same for the rows of particles [first, first + rows) only: row r holds particle first + r
// and the slots point into row 0 of that range; values stop at the particle count, and the
// block must hold `rows` rounded up to 4 rows. Lets the quads work through a large system a few
// hundred particles at a time, with the rows still in cache when the vertices copy them; the
// quads write world-space velocities and speeds themselves.
void FillParticleVertexStreamRows(const ParticleVertexStreamList& streams, uint8_t* blockBase, uint32_t blockStride, bool rotation3D, const float* frameCount,
                                  const ParticleSystemParticles& particles, const float* frames, size_t first, size_t rows, StreamSlotTable& table,
                                  ParticleMotionStreams motion = ParticleMotionStreams::kWritten);

// Added to a particle's seed (and, for the age randoms, its age step) before hashing; the age
// randoms change every 1/kParticleAgeRandomSteps of a lifetime.
inline constexpr uint32_t kParticleStreamRandomOffset = 0x3FB09A55u;
inline constexpr float kParticleAgeRandomSteps = 100000.0f;

// Where one float of a block row takes its value from, for writers that build rows a few
// particles at a time instead of filling the block: float f of particle p's row is
//   kLeftToCaller   whatever the caller puts there (texture coordinates, centre, corner index,
//                   velocity and speed);
//   kZero           0;
//   kChannel        channel[p];
//   kHundredth      channel[p] x 0.01 (the normalised age);
//   kSeedRandom     ParticleVertexHash(seed + kParticleStreamRandomOffset + component);
//   kAgeRandom      the same with the age step (age x kParticleAgeRandomSteps, truncated) added.
struct ParticleRowFloat
{
    enum Source : uint8_t
    {
        kLeftToCaller,
        kZero,
        kChannel,
        kHundredth,
        kSeedRandom,
        kAgeRandom,
    };
    Source source;
    uint8_t component;
    const float* channel;
};

// The rows FillParticleVertexStreamRows would write (with the motion streams left to the caller),
// described float by float into `floats` (blockStride / 4 entries), with `table` filled as it
// fills it. False, with `floats` and `table` unspecified, when the list holds a stream whose values
// are not a plain function of one particle's channels (the texture-sheet frame streams), a code
// above the end code, or a stride that does not match the list: such lists take the block.
bool DescribeParticleVertexStreamRows(const ParticleVertexStreamList& streams, uint8_t* blockBase, uint32_t blockStride, bool rotation3D,
                                      const ParticleSystemParticles& particles, ParticleRowFloat* floats, StreamSlotTable& table);

// The block's memory for one call: on the stack up to kStackBytes, above that from the temporary
// allocator, released when the scope ends.
class ParticleStreamBlock
{
public:
    static constexpr size_t kStackBytes = 1984;

    explicit ParticleStreamBlock(size_t bytes);
    ~ParticleStreamBlock();
    ParticleStreamBlock(const ParticleStreamBlock&) = delete;
    ParticleStreamBlock& operator=(const ParticleStreamBlock&) = delete;

    uint8_t* Data() const { return m_Data; }
    bool IsOnStack() const { return m_Data == m_Stack; }

private:
    alignas(16) uint8_t m_Stack[kStackBytes];
    uint8_t* m_Data;
};
