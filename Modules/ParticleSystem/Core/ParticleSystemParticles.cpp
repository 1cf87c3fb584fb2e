/*
 * Keeps particles as parallel arrays: one float array per channel, plus colours, seeds, optional
 * bit sets and trail rings, all indexed by slot. The Enable methods set a flag and fill the new
 * arrays for existing particles; RefreshActiveChannels then rebuilds the list of channels and
 * pointers that growing and copying walk. Records enter through SetFromParticleRecords, which
 * expects Resize to have made the slots, and leave through CopyParticle. Removal moves the last
 * particle into the freed slot, so order is not kept, and lowers a count held by the caller until
 * a final Resize.
 */
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include <immintrin.h>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Fills whole groups of four with streaming stores: switching a channel on touches memory the
// cache will not need soon. The fence makes the values visible before the buffer changes thread.
void StreamFill(float* data, size_t count, float value)
{
    const __m128 v = _mm_set1_ps(value);
    // The count is rounded up to whole groups, so 5 values write 8 floats. The array therefore
    // needs capacity for the padding, and 16-byte alignment, which the streaming store demands.
    for (size_t i = 0, padded = RoundUpParticleCount(count, 4); i < padded; i += 4)
        _mm_stream_ps(data + i, v);
    _mm_sfence();
}

// Both arrays must be 16-byte aligned and have room for the padded count, because whole groups are
// read and written. What is copied past the count belongs to no particle.
void StreamCopy(float* destination, const float* source, size_t count)
{
    for (size_t i = 0, padded = RoundUpParticleCount(count, 4); i < padded; i += 4)
        _mm_stream_ps(destination + i, _mm_load_ps(source + i));
    _mm_sfence();
}

// Grows a bit set to `bitCount` bits: old bits kept, new bits 0. Never shrinks.
void GrowBits(dynamic_array<uint32_t, 4>& words, size_t& currentBits, size_t bitCount)
{
    if (currentBits >= bitCount)
        return;
    // Bits past the old count in its last word may hold stale values; they become live now.
    if ((currentBits & 31) != 0)
        words[currentBits >> 5] &= (1u << (currentBits & 31)) - 1u;
    // 100 bits take (100 + 31) >> 5 = 4 words. The added words start at 0, which together with the
    // mask above makes every newly live bit read as 0.
    words.resize_initialized((bitCount + 31) >> 5, 0u);
    currentBits = bitCount;
}

bool ReadBit(const dynamic_array<uint32_t, 4>& words, size_t bitCount, size_t index)
{
    // Index 70 is bit 6 of word 2. An index past the set's end reads as false instead of touching
    // the array, so an empty set can be asked too.
    return index < bitCount && ((words[index >> 5] >> (index & 31)) & 1u) != 0;
}

void WriteBit(dynamic_array<uint32_t, 4>& words, size_t bitCount, size_t index, bool value)
{
    // A write past the end is dropped silently; the set does not grow here, so GrowBits has to run
    // before a bit can hold.
    if (index >= bitCount)
        return;
    const uint32_t mask = 1u << (index & 31);
    words[index >> 5] = value ? (words[index >> 5] | mask) : (words[index >> 5] & ~mask);
}
}

ParticleSystemParticles::ParticleSystemParticles()
    : m_LightBitWords(kMemDefault), m_TriggerBitWords(kMemDefault)
{
    // Lists the channels that are stored from the start, so that Reserve, Resize and CopyElement
    // already work on a new object.
    RefreshActiveChannels();
}

// Caches the index and data pointer of each stored channel, in channel order. The list goes stale
// when a feature flag changes or an array is reallocated, so run this after both; Reserve and
// TryReserve refresh the pointers themselves, since they leave the set of channels alone.
void ParticleSystemParticles::RefreshActiveChannels()
{
    m_ActiveChannelCount = 0;
    for (int c = 0; c < kParticleChannelCount; ++c)
        if (HasChannel(ParticleChannel(c)))
        {
            m_ActiveChannelData[m_ActiveChannelCount] = m_Channels[c].data();
            m_ActiveChannels[m_ActiveChannelCount++] = uint8_t(c);
        }
}

void ParticleSystemParticles::DisableRotation3D()
{
    // Only the flag drops: the X and Y arrays keep their memory but no longer follow later growth
    // or resizing. Switching the feature on again sizes and fills them afresh.
    m_Rotation3D = false;
    RefreshActiveChannels();
}

void ParticleSystemParticles::DisableSize3D()
{
    m_Size3D = false;
    RefreshActiveChannels();
}

// Decides from the feature flags whether a channel is stored. Some channels need two flags: X and
// Y spin exist only with both angular velocity and 3D rotation, and Y and Z of the current size
// only with both size and 3D size.
bool ParticleSystemParticles::HasChannel(ParticleChannel channel) const
{
    switch (channel)
    {
        case kParticleInitialVelocityX: case kParticleInitialVelocityY: case kParticleInitialVelocityZ:
            return m_InitialVelocity;
        case kParticleAxisOfRotationX: case kParticleAxisOfRotationY: case kParticleAxisOfRotationZ:
            return m_AxisOfRotation;
        case kParticleRotationX: case kParticleRotationY:
            return m_Rotation3D;
        case kParticleAngularVelocityX: case kParticleAngularVelocityY:
            return m_AngularVelocity && m_Rotation3D;
        case kParticleAngularVelocityZ:
            return m_AngularVelocity;
        case kParticleStartSizeY: case kParticleStartSizeZ:
            return m_Size3D;
        case kParticleSizeX:
            return m_Size;
        case kParticleSizeY: case kParticleSizeZ:
            return m_Size && m_Size3D;
        case kParticleNoiseSumX: case kParticleNoiseSumY: case kParticleNoiseSumZ:
            return m_NoiseSum;
        case kParticleNoiseImpulseX: case kParticleNoiseImpulseY: case kParticleNoiseImpulseZ:
            return m_NoiseImpulse;
        case kParticleEmissionAccumulator0:
            return m_AccumulatorCount > 0;
        case kParticleEmissionAccumulator1:
            return m_AccumulatorCount > 1;
        case kParticleCustomData0X: case kParticleCustomData0Y: case kParticleCustomData0Z: case kParticleCustomData0W:
            return m_CustomData[0];
        case kParticleCustomData1X: case kParticleCustomData1Y: case kParticleCustomData1Z: case kParticleCustomData1W:
            return m_CustomData[1];
        default:
            // Channels without a case above, such as position, age and start size X, are stored
            // whatever the flags say. A value outside the channel range reports false.
            return channel >= 0 && channel < kParticleChannelCount;
    }
}

// Brings neighbouring channels up to the shared capacity and count and fills them with one value.
// The components must follow each other in the channel enum. Values already in the channels are
// overwritten, and the arrays may move, so callers refresh the active list afterwards.
void ParticleSystemParticles::SwitchOn(ParticleChannel first, int components, float value)
{
    const size_t capacity = GetCapacity(), count = GetCount();
    for (int c = 0; c < components; ++c)
    {
        dynamic_array<float>& channel = m_Channels[first + c];
        channel.reserve(capacity);
        channel.resize_uninitialized(count);
        StreamFill(channel.data(), count, value);
    }
}

// Like SwitchOn, but each particle takes its own value from another channel, which must already
// hold the current count.
void ParticleSystemParticles::SwitchOnCopy(ParticleChannel destination, ParticleChannel source)
{
    dynamic_array<float>& channel = m_Channels[destination];
    channel.reserve(GetCapacity());
    channel.resize_uninitialized(GetCount());
    StreamCopy(channel.data(), m_Channels[source].data(), GetCount());
}

void ParticleSystemParticles::EnableAxisOfRotation()
{
    // The axis is filled as (0, 1, 0), the same axis CopyParticle reports while the channel is
    // off, so switching it on does not change what records show.
    m_AxisOfRotation = true;
    SwitchOn(kParticleAxisOfRotationX, 1, 0.0f);
    SwitchOn(kParticleAxisOfRotationY, 1, 1.0f);
    SwitchOn(kParticleAxisOfRotationZ, 1, 0.0f);
    RefreshActiveChannels();
}

void ParticleSystemParticles::EnableAngularVelocity()
{
    m_AngularVelocity = true;
    if (m_Rotation3D)
        SwitchOn(kParticleAngularVelocityX, 3, 0.0f);
    else
        SwitchOn(kParticleAngularVelocityZ, 1, 0.0f);
    RefreshActiveChannels();
}

void ParticleSystemParticles::EnableSize()
{
    m_Size = true;
    // Only X is stored while sizes are uniform; EnableSize3D adds Y and Z later by copying X.
    SwitchOn(kParticleSizeX, m_Size3D ? 3 : 1, 0.0f);
    RefreshActiveChannels();
}

void ParticleSystemParticles::EnableRotation3D()
{
    // Set before anything else because EnableAngularVelocity reads this flag to choose between one
    // component and three.
    m_Rotation3D = true;
    SwitchOn(kParticleRotationX, 2, 0.0f);
    if (m_AngularVelocity)
        EnableAngularVelocity();
    RefreshActiveChannels();
}

void ParticleSystemParticles::EnableSize3D()
{
    // Y and Z start as copies of X, so a particle of size 2 becomes (2, 2, 2) and looks the same
    // until something sets the axes apart.
    m_Size3D = true;
    SwitchOnCopy(kParticleStartSizeY, kParticleStartSizeX);
    SwitchOnCopy(kParticleStartSizeZ, kParticleStartSizeX);
    if (m_Size)
    {
        SwitchOnCopy(kParticleSizeY, kParticleSizeX);
        SwitchOnCopy(kParticleSizeZ, kParticleSizeX);
    }
    RefreshActiveChannels();
}

void ParticleSystemParticles::EnableInitialVelocity()
{
    m_InitialVelocity = true;
    SwitchOn(kParticleInitialVelocityX, 3, 0.0f);
    RefreshActiveChannels();
}

void ParticleSystemParticles::EnableNoiseSum()
{
    m_NoiseSum = true;
    SwitchOn(kParticleNoiseSumX, 3, 0.0f);
    RefreshActiveChannels();
}

void ParticleSystemParticles::EnableNoiseImpulse()
{
    m_NoiseImpulse = true;
    SwitchOn(kParticleNoiseImpulseX, 3, 0.0f);
    RefreshActiveChannels();
}

void ParticleSystemParticles::EnableLightBits()
{
    m_LightBits = true;
    // Sized to the capacity rather than the count, so a particle added within the present capacity
    // already has a bit; Reserve extends the set after that.
    GrowBits(m_LightBitWords, m_LightBitCount, GetCapacity());
}

void ParticleSystemParticles::EnableTrails()
{
    m_Trails = true;
    // Each slot up to the capacity gets its own row of records, so particles can be added without
    // laying the trails out again until the capacity grows.
    EnsureTrailRows(GetCapacity());
}

void ParticleSystemParticles::EnableCustomData(int stream)
{
    if (stream < 0 || stream >= kParticleCustomDataStreams)
    {
        ErrorString("Particle custom data stream out of range");
        return;
    }
    m_CustomData[stream] = true;
    // The four components of a stream are neighbours in the channel enum, so a single call covers
    // X to W. Calling this for a stream that is already on sets its values back to 0.
    SwitchOn(stream == 0 ? kParticleCustomData0X : kParticleCustomData1X, 4, 0.0f);
    RefreshActiveChannels();
}

void ParticleSystemParticles::SetCollisionEventsEnabled(bool on)
{
    // Events recorded while on are stale once recording stops.
    if (!on)
        ClearCollisionEvents(m_CollisionEventRecords);
    m_CollisionEvents = on;
}

void ParticleSystemParticles::SetTriggerBitsEnabled(bool on)
{
    // Asking for the present state changes nothing, so switching on twice keeps the bits recorded
    // so far.
    if (on == m_TriggerBits)
        return;
    m_TriggerBits = on;
    if (on)
        GrowBits(m_TriggerBitWords, m_TriggerBitCount, GetCount());
    else
    {
        m_TriggerBitWords.clear_dealloc();
        // The count has to go to 0 together with the words: ReadBit and WriteBit check only the
        // count before they index the array.
        m_TriggerBitCount = 0;
    }
}

void ParticleSystemParticles::SetEmissionAccumulatorCount(int count)
{
    count = std::clamp(count, 0, kMaxParticleEmissionAccumulators);
    // Only accumulators gained by this call are zeroed. Going from 1 to 2 fills the second and
    // leaves the first running; going down just hides the upper ones, which are zeroed again when
    // they return.
    for (int j = m_AccumulatorCount; j < count; ++j)
        SwitchOn(ParticleChannel(kParticleEmissionAccumulator0 + j), 1, 0.0f);
    m_AccumulatorCount = count;
    RefreshActiveChannels();
}

// Makes room for at least the given number of particles, rounded up to the capacity step. It never
// shrinks, and the particle count stays as it is.
void ParticleSystemParticles::Reserve(size_t capacity)
{
    capacity = RoundUpParticleCount(capacity, kParticleCapacityGranularity);
    if (capacity <= GetCapacity())
        return;
    // Channels that are switched off are skipped; SwitchOn brings them to the current capacity
    // when they are needed.
    for (int k = 0; k < m_ActiveChannelCount; ++k)
    {
        m_Channels[m_ActiveChannels[k]].reserve(capacity);
        // Growing may move the array, and CopyElement writes through this cached pointer, so it is
        // taken again at once.
        m_ActiveChannelData[k] = m_Channels[m_ActiveChannels[k]].data();
    }
    m_Colors.reserve(capacity);
    m_RandomSeeds.reserve(capacity);
    GrowBitSets(capacity);
    if (m_Trails)
        EnsureTrailRows(capacity);
}

// Reserve for callers that can cope with running out of memory: it returns false, with the
// reported capacity and the particles unchanged.
bool ParticleSystemParticles::TryReserve(size_t capacity)
{
    capacity = RoundUpParticleCount(capacity, kParticleCapacityGranularity);
    if (capacity <= GetCapacity())
        return true;
    // The capacity is the position channel's: it grows last, so a failure on the way leaves some
    // arrays larger than needed but never the capacity larger than any array.
    constexpr AllocateOptions kMayFail = kAllocateOptionReturnNullIfOutOfMemory;
    bool ok = m_Colors.reserve(capacity, kMayFail) && m_RandomSeeds.reserve(capacity, kMayFail);
    for (int k = 0; ok && k < m_ActiveChannelCount; ++k)
    {
        // The position X channel is passed over here and grown after all the others.
        if (m_ActiveChannels[k] != kParticlePositionX)
            ok = m_Channels[m_ActiveChannels[k]].reserve(capacity, kMayFail);
        m_ActiveChannelData[k] = m_Channels[m_ActiveChannels[k]].data();
    }
    ok = ok && m_Channels[kParticlePositionX].reserve(capacity, kMayFail);
    // Runs on failure as well. The loop above stops at the first array that could not grow, and
    // position X moved only after it, so every pointer is read again before returning.
    for (int k = 0; k < m_ActiveChannelCount; ++k)
        m_ActiveChannelData[k] = m_Channels[m_ActiveChannels[k]].data();
    if (!ok)
        return false;
    // Reached only once every array has the new capacity.
    GrowBitSets(capacity);
    if (m_Trails)
        EnsureTrailRows(capacity);
    return true;
}

void ParticleSystemParticles::GrowBitSets(size_t bitCount)
{
    // A set that is switched off is left alone; its own enable call sizes it later.
    if (m_LightBits)
        GrowBits(m_LightBitWords, m_LightBitCount, bitCount);
    if (m_TriggerBits)
        GrowBits(m_TriggerBitWords, m_TriggerBitCount, bitCount);
}

void ParticleSystemParticles::EnsureTrailRows(size_t rows)
{
    // Rows of fewer than four records are laid out again at four.
    const size_t ringLength = std::max<size_t>(m_TrailRingLength, 4);
    // Laying out copies every record, so it is done only when rows are missing or the ring length
    // changes. The row count never goes down: a request for fewer rows than exist keeps the larger
    // number.
    if (m_TrailRows < rows || ringLength != m_TrailRingLength)
        LayOutTrails(std::max(rows, m_TrailRows), ringLength);
}

// Changes the number of live particles. Slots gained hold undefined values in the channels,
// colours and seeds until the caller writes them, apart from custom data and trails, which start
// out empty.
void ParticleSystemParticles::Resize(size_t count)
{
    const size_t oldCount = GetCount();
    if (count == oldCount)
        return;
    // Growth goes through Reserve so that every array, bit set and trail row keeps room for the
    // four-wide padding past the count.
    if (count > GetCapacity())
        Reserve(count);
    for (int k = 0; k < m_ActiveChannelCount; ++k)
    {
        const int c = m_ActiveChannels[k];
        m_Channels[c].resize_uninitialized(count);
        const bool isCustomData = c >= kParticleCustomData0X && c <= kParticleCustomData1W;
        // SetFromParticleRecords does not write custom data, so without this a new particle would
        // show whatever an earlier one left in the slot.
        if (isCustomData && count > oldCount)
            std::fill(m_Channels[c].data() + oldCount, m_Channels[c].data() + count, 0.0f);
    }
    m_Colors.resize_uninitialized(count);
    m_RandomSeeds.resize_uninitialized(count);
    GrowBitSets(count);
    if (m_Trails && m_TrailRingLength != 0)
    {
        for (size_t i = oldCount; i < count && i < m_TrailRows; ++i)
        {
            // An empty ring has its head on the last slot, one before slot 0, so the slot after
            // the head is where the first record belongs. The slot may have held a particle
            // before, hence the reset of all three values.
            m_TrailHead[i] = m_TrailRingLength - 1;
            m_TrailStart[i] = 0;
            m_TrailCount[i] = 0;
        }
    }
    // The four-wide loops touch whole groups, so up to three slots past the count must be valid
    // memory.
    Assert(GetCapacity() >= RoundUpParticleCount(count, 4));
}

// Rebuilds the record block with a new number of rows or a new ring length. Each trail is unrolled
// so that its oldest kept record lies in slot 0 of its row.
void ParticleSystemParticles::LayOutTrails(size_t rows, size_t ringLength)
{
    // The loop below indexes head, start and count for every new row, so those lists must be long
    // enough first. Rows added here are empty and copy nothing.
    GrowTrailRows(rows, ringLength);
    dynamic_array<ParticleTrailRecord, 4> records(m_TrailRecords.get_memory_label());
    records.resize_uninitialized(rows * ringLength);
    const size_t oldRingLength = m_TrailRingLength;
    for (size_t p = 0; p < rows; ++p)
    {
        // The count is capped at the old ring length, the most a row can hold. Rows that did not
        // exist before, and a first layout with a ring length of 0, keep nothing, which also
        // avoids the modulo by zero below.
        size_t kept = p < m_TrailRows && oldRingLength != 0 ? std::min<uint64_t>(m_TrailCount[p], oldRingLength) : 0;
        kept = std::min(kept, ringLength);
        // A shorter ring keeps the newest records.
        const size_t skipped = size_t(std::min<uint64_t>(m_TrailCount[p], oldRingLength)) - kept;
        // Shrinking from 8 to 4 with start 5 and 6 records keeps 4 and skips 2, so old slots 7, 0,
        // 1 and 2 land in new slots 0 to 3.
        for (size_t j = 0; j < kept; ++j)
            records[p * ringLength + j] = m_TrailRecords[p * oldRingLength + (m_TrailStart[p] + skipped + j) % oldRingLength];
        // Reset only after the copy, which still needed the old start. The head then marks the
        // newest record: 4 kept in a ring of 4 give 3, and none kept give 3 as well, the empty
        // state.
        m_TrailStart[p] = 0;
        m_TrailCount[p] = kept;
        m_TrailHead[p] = (kept + ringLength - 1) % ringLength;
    }
    // The old block, row count and ring length are read throughout the loop, so they are replaced
    // only now.
    m_TrailRecords = std::move(records);
    m_TrailRows = rows;
    m_TrailRingLength = ringLength;
}

void ParticleSystemParticles::GrowTrailRows(size_t rows, size_t ringLength)
{
    if (m_TrailHead.size() >= rows)
        return;
    m_TrailHead.resize_initialized(rows, ringLength - 1);
    m_TrailStart.resize_initialized(rows, 0);
    m_TrailCount.resize_initialized(rows, 0);
}

// Overwrites one slot with another particle's stored channels, colour, seed, light bit and trail;
// the source slot stays as it was. It writes through the cached channel pointers, so the active
// list must be current.
void ParticleSystemParticles::CopyElement(size_t destination, size_t source)
{
    for (int k = 0; k < m_ActiveChannelCount; ++k)
    {
        float* channel = m_ActiveChannelData[k];
        channel[destination] = channel[source];
    }
    m_Colors[destination] = m_Colors[source];
    m_RandomSeeds[destination] = m_RandomSeeds[source];
    if (m_LightBits)
        WriteBit(m_LightBitWords, m_LightBitCount, destination, ReadBit(m_LightBitWords, m_LightBitCount, source));
    if (m_Trails && m_TrailRingLength != 0)
    {
        const size_t ringLength = m_TrailRingLength;
        m_TrailHead[destination] = m_TrailHead[source];
        m_TrailStart[destination] = m_TrailStart[source];
        m_TrailCount[destination] = m_TrailCount[source];
        // Only records in use are copied, and to the same ring positions, because start and head
        // are copied unchanged. With a ring of 4, start 3 and 2 records, slots 3 and 0 are copied.
        const size_t kept = size_t(std::min<uint64_t>(m_TrailCount[source], ringLength));
        ParticleTrailRecord* to = TrailRow(destination);
        const ParticleTrailRecord* from = TrailRow(source);
        for (size_t j = 0; j < kept; ++j)
        {
            const size_t k = (m_TrailStart[source] + j) % ringLength;
            to[k] = from[k];
        }
    }
}

// New particles may have been written from an aligned slot past the end of the old ones. This
// fills the slots between the two from the tail of the new particles, so that the live range has
// no hole.
void ParticleSystemParticles::CloseEmissionGap(size_t written, size_t first, size_t count)
{
    if (written != first)
    {
        // The gap is at most three slots, so at most three particles move.
        const size_t moved = std::min(count, written - first);
        const size_t end = std::min(GetCount(), written + count);
        // With first 5, written 8 and count 10, slots 15, 16 and 17 move to 5, 6 and 7 and the
        // resize leaves 15 particles. With a count of 2, slots 8 and 9 move to 5 and 6. The loop
        // condition keeps the unsigned source index from wrapping below zero.
        for (size_t k = 0; k < moved && end >= moved - k; ++k)
            CopyElement(first + k, end - moved + k);
    }
    // Cuts off the slots whose particles moved forward. Without a gap it only sets the final
    // count.
    Resize(first + count);
}

// Scatters records over the channels, starting at firstIndex. The slots must already exist, as
// nothing is resized or range-checked here. Current size, noise, custom data and trails have no
// place in a record and are not written.
void ParticleSystemParticles::SetFromParticleRecords(const Particle* records, size_t count, size_t firstIndex)
{
    // A reused slot may still carry the bit of the particle that was there before.
    if (m_TriggerBits)
        for (size_t k = 0; k < count; ++k)
            WriteBit(m_TriggerBitWords, m_TriggerBitCount, firstIndex + k, false);
    // The arrays are taken once: through the members, every colour store (bytes, which may alias
    // anything) would make the compiler load each array's pointer again for every value.
    float* c[kParticleChannelCount];
    // Arrays of switched-off channels are picked up too, but the flags below keep them from being
    // written.
    for (int k = 0; k < kParticleChannelCount; ++k)
        c[k] = m_Channels[k].data();
    ColorRGBA32* colors = m_Colors.data();
    uint32_t* seeds = m_RandomSeeds.data();
    const bool rotation3D = m_Rotation3D, angularVelocity = m_AngularVelocity, axisOfRotation = m_AxisOfRotation;
    const bool initialVelocity = m_InitialVelocity, size3D = m_Size3D;
    const int accumulators = m_AccumulatorCount;
    // Four records at a time where the group is whole and aligned: each channel's four values are
    // gathered from the records and stored at once, a quarter of the stores one at a time takes.
    size_t k0 = 0;
    // The aligned stores need a slot that is a multiple of four. From slot 8 with 10 records, two
    // groups fill slots 8 to 15 and the loop further down takes the last two; from slot 5 that
    // loop takes them all.
    if (firstIndex % 4 == 0)
        for (; k0 + 4 <= count; k0 += 4)
        {
            const size_t i = firstIndex + k0;
            const float* r0 = reinterpret_cast<const float*>(records + k0);
            constexpr size_t kStride = sizeof(Particle) / sizeof(float);
            // Reads the records as one run of floats and picks the same field from four
            // neighbours, a whole record apart.
            auto field = [r0](size_t offset) {
                const size_t f = offset / sizeof(float);
                return _mm_setr_ps(r0[f], r0[kStride + f], r0[2 * kStride + f], r0[3 * kStride + f]);
            };
            auto put = [&c, i](int channel, __m128 value) { _mm_store_ps(c[channel] + i, value); };
            auto put3 = [&](int x, size_t offset) {
                for (int a = 0; a < 3; ++a)
                    put(x + a, field(offset + sizeof(float) * size_t(a)));
            };
            put3(kParticlePositionX, offsetof(Particle, position));
            put3(kParticleVelocityX, offsetof(Particle, velocity));
            put3(kParticleAnimatedVelocityX, offsetof(Particle, animatedVelocity));
            put(kParticleRotationZ, field(offsetof(Particle, rotation) + 2 * sizeof(float)));
            if (rotation3D)
            {
                put(kParticleRotationX, field(offsetof(Particle, rotation)));
                put(kParticleRotationY, field(offsetof(Particle, rotation) + sizeof(float)));
            }
            if (angularVelocity)
            {
                put(kParticleAngularVelocityZ, field(offsetof(Particle, angularVelocity) + 2 * sizeof(float)));
                if (rotation3D)
                {
                    put(kParticleAngularVelocityX, field(offsetof(Particle, angularVelocity)));
                    put(kParticleAngularVelocityY, field(offsetof(Particle, angularVelocity) + sizeof(float)));
                }
            }
            if (axisOfRotation)
                put3(kParticleAxisOfRotationX, offsetof(Particle, axisOfRotation));
            if (initialVelocity)
                put3(kParticleInitialVelocityX, offsetof(Particle, initialVelocity));
            put(kParticleStartSizeX, field(offsetof(Particle, startSize)));
            if (size3D)
            {
                put(kParticleStartSizeY, field(offsetof(Particle, startSize) + sizeof(float)));
                put(kParticleStartSizeZ, field(offsetof(Particle, startSize) + 2 * sizeof(float)));
            }
            for (size_t k = 0; k < 4; ++k)
            {
                colors[i + k] = records[k0 + k].color;
                seeds[i + k] = records[k0 + k].randomSeed;
            }
            const __m128 s = field(offsetof(Particle, startLifetime));
            const __m128 remaining = field(offsetof(Particle, remainingLifetime));
            // Lanes with a start lifetime of 0 or infinity are masked out, because the division
            // for the age would give NaN or infinity there.
            const __m128 usable = _mm_and_ps(_mm_cmpneq_ps(s, _mm_setzero_ps()), _mm_cmpneq_ps(s, _mm_set1_ps(std::numeric_limits<float>::infinity())));
            // Age is the percentage of the lifetime used up: a start lifetime of 4 with 1
            // remaining gives (4 - 1) / 4 * 100 = 75. Masked lanes get age 0.
            put(kParticleAge, _mm_and_ps(usable, _mm_mul_ps(_mm_div_ps(_mm_sub_ps(s, remaining), s), _mm_set1_ps(100.0f))));
            // Not masked: a lifetime of 0 stores infinity and an infinite one stores 0, from which
            // CopyParticle recovers the original value.
            put(kParticleInverseStartLifetime, _mm_div_ps(_mm_set1_ps(1.0f), s));
            for (int j = 0; j < accumulators; ++j)
                put(kParticleEmissionAccumulator0 + j, field(offsetof(Particle, emissionAccumulators) + sizeof(float) * size_t(j)));
        }
    // Steps past the records already written, so the loop below starts at the first one left.
    records += k0;
    firstIndex += k0;
    count -= k0;
    // Lifetimes are two divisions per record: four records share them.
    auto writeLifetimes = [&c](const Particle* four, size_t i) {
        const __m128 s = _mm_setr_ps(four[0].startLifetime, four[1].startLifetime, four[2].startLifetime, four[3].startLifetime);
        const __m128 remaining = _mm_setr_ps(four[0].remainingLifetime, four[1].remainingLifetime, four[2].remainingLifetime, four[3].remainingLifetime);
        const __m128 usable = _mm_and_ps(_mm_cmpneq_ps(s, _mm_setzero_ps()), _mm_cmpneq_ps(s, _mm_set1_ps(std::numeric_limits<float>::infinity())));
        // Unaligned stores, since groups here are counted from the first remaining record and may
        // begin at a slot that is not a multiple of four.
        _mm_storeu_ps(c[kParticleAge] + i, _mm_and_ps(usable, _mm_mul_ps(_mm_div_ps(_mm_sub_ps(s, remaining), s), _mm_set1_ps(100.0f))));
        _mm_storeu_ps(c[kParticleInverseStartLifetime] + i, _mm_div_ps(_mm_set1_ps(1.0f), s));
    };
    for (size_t k = 0; k < count; ++k)
    {
        const Particle& r = records[k];
        const size_t i = firstIndex + k;
        auto write3 = [&c, i](ParticleChannel x, const Vector3f& v) {
            c[x][i] = v.x;
            c[x + 1][i] = v.y;
            c[x + 2][i] = v.z;
        };
        write3(kParticlePositionX, r.position);
        write3(kParticleVelocityX, r.velocity);
        write3(kParticleAnimatedVelocityX, r.animatedVelocity);
        c[kParticleRotationZ][i] = r.rotation.z;
        if (rotation3D)
        {
            c[kParticleRotationX][i] = r.rotation.x;
            c[kParticleRotationY][i] = r.rotation.y;
        }
        if (angularVelocity)
        {
            c[kParticleAngularVelocityZ][i] = r.angularVelocity.z;
            if (rotation3D)
            {
                c[kParticleAngularVelocityX][i] = r.angularVelocity.x;
                c[kParticleAngularVelocityY][i] = r.angularVelocity.y;
            }
        }
        if (axisOfRotation)
            write3(kParticleAxisOfRotationX, r.axisOfRotation);
        if (initialVelocity)
            write3(kParticleInitialVelocityX, r.initialVelocity);
        c[kParticleStartSizeX][i] = r.startSize.x;
        if (size3D)
        {
            c[kParticleStartSizeY][i] = r.startSize.y;
            c[kParticleStartSizeZ][i] = r.startSize.z;
        }
        colors[i] = r.color;
        seeds[i] = r.randomSeed;
        for (int j = 0; j < accumulators; ++j)
            c[kParticleEmissionAccumulator0 + j][i] = r.emissionAccumulators[j];
        // Lifetimes are written when the fourth record of a group is reached. With 6 records, k =
        // 3 writes records 0 to 3 and k = 5 writes the remaining two in the loop below.
        if (k % 4 == 3)
            writeLifetimes(records + k - 3, i - 3);
        else if (k + 1 == count)
        {
            // The last records of a count that is not a multiple of four, one at a time.
            for (size_t t = k - k % 4; t <= k; ++t)
            {
                const float s = records[t].startLifetime;
                // The same exclusion as in the four-wide version, so a particle gets the same
                // treatment whichever path wrote it.
                const bool usable = s != 0.0f && s != std::numeric_limits<float>::infinity();
                c[kParticleAge][firstIndex + t] = usable ? (s - records[t].remainingLifetime) / s * 100.0f : 0.0f;
                c[kParticleInverseStartLifetime][firstIndex + t] = 1.0f / s;
            }
        }
    }
}

// Gathers live particles back into records. Fields whose channel is off get a fixed default, so
// every field assigned here is defined. The range is not checked: firstIndex + count must lie
// within the live particles.
void ParticleSystemParticles::CopyParticle(Particle* records, size_t count, size_t firstIndex) const
{
    // The arrays are taken once, as in SetFromParticleRecords: record stores may not be assumed
    // to leave the members alone.
    const float* c[kParticleChannelCount];
    for (int k = 0; k < kParticleChannelCount; ++k)
        c[k] = m_Channels[k].data();
    const ColorRGBA32* colors = m_Colors.data();
    const uint32_t* seeds = m_RandomSeeds.data();
    const bool rotation3D = m_Rotation3D, angularVelocity = m_AngularVelocity, axisOfRotation = m_AxisOfRotation;
    const bool initialVelocity = m_InitialVelocity, size3D = m_Size3D;
    const int accumulators = m_AccumulatorCount;
    for (size_t k = 0; k < count; ++k)
    {
        Particle& r = records[k];
        const size_t i = firstIndex + k;
        auto at = [&c, i](ParticleChannel channel) { return c[channel][i]; };
        r.position = Vector3f(at(kParticlePositionX), at(kParticlePositionY), at(kParticlePositionZ));
        r.velocity = Vector3f(at(kParticleVelocityX), at(kParticleVelocityY), at(kParticleVelocityZ));
        r.animatedVelocity = Vector3f(at(kParticleAnimatedVelocityX), at(kParticleAnimatedVelocityY), at(kParticleAnimatedVelocityZ));
        r.initialVelocity = initialVelocity ? Vector3f(at(kParticleInitialVelocityX), at(kParticleInitialVelocityY), at(kParticleInitialVelocityZ))
                                            : Vector3f(0.0f, 0.0f, 0.0f);
        r.axisOfRotation = axisOfRotation ? Vector3f(at(kParticleAxisOfRotationX), at(kParticleAxisOfRotationY), at(kParticleAxisOfRotationZ))
                                          : Vector3f(0.0f, 1.0f, 0.0f);
        r.rotation = rotation3D ? Vector3f(at(kParticleRotationX), at(kParticleRotationY), at(kParticleRotationZ))
                                : Vector3f(0.0f, 0.0f, at(kParticleRotationZ));
        // Without the channel there is no spin: the record says so rather than keeping whatever
        // the caller's memory held.
        if (!angularVelocity)
            r.angularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
        else if (rotation3D)
            r.angularVelocity = Vector3f(at(kParticleAngularVelocityX), at(kParticleAngularVelocityY), at(kParticleAngularVelocityZ));
        else
            r.angularVelocity = Vector3f(0.0f, 0.0f, at(kParticleAngularVelocityZ));
        const float size = at(kParticleStartSizeX);
        // With uniform sizes only X is stored, and it stands for all three axes.
        r.startSize = size3D ? Vector3f(size, at(kParticleStartSizeY), at(kParticleStartSizeZ)) : Vector3f(size, size, size);
        r.color = colors[i];
        r.randomSeed = seeds[i];
        const float inverseLifetime = at(kParticleInverseStartLifetime);
        // Undoes the age formula: age 75 and an inverse lifetime of 0.25 give (1 - 0.75) / 0.25 =
        // 1 remaining out of 4. An infinite lifetime, stored as inverse 0 and age 0, comes back as
        // infinity in both fields.
        r.remainingLifetime = (1.0f - at(kParticleAge) * 0.01f) / inverseLifetime;
        r.startLifetime = 1.0f / inverseLifetime;
        for (int j = 0; j < kMaxParticleEmissionAccumulators; ++j)
            r.emissionAccumulators[j] = j < accumulators ? at(ParticleChannel(kParticleEmissionAccumulator0 + j)) : 0.0f;
    }
}

size_t ParticleSystemParticles::SetCustomData(const Vector4f* values, int stream, size_t count)
{
    // A stream that is off or does not exist takes nothing, and the caller sees that from the
    // returned 0.
    if (stream < 0 || stream >= kParticleCustomDataStreams || !m_CustomData[stream])
        return 0;
    const int first = stream == 0 ? kParticleCustomData0X : kParticleCustomData1X;
    // Values beyond the live particles are ignored; the return value says how many were stored.
    count = std::min(count, GetCount());
    for (size_t i = 0; i < count; ++i)
    {
        m_Channels[first + 0][i] = values[i].x;
        m_Channels[first + 1][i] = values[i].y;
        m_Channels[first + 2][i] = values[i].z;
        m_Channels[first + 3][i] = values[i].w;
    }
    return count;
}

size_t ParticleSystemParticles::GetCustomData(Vector4f* values, int stream, size_t count) const
{
    if (stream < 0 || stream >= kParticleCustomDataStreams || !m_CustomData[stream])
        return 0;
    const int first = stream == 0 ? kParticleCustomData0X : kParticleCustomData1X;
    // Entries of the caller's array past the returned number are left untouched.
    count = std::min(count, GetCount());
    for (size_t i = 0; i < count; ++i)
        values[i] = Vector4f(m_Channels[first][i], m_Channels[first + 1][i], m_Channels[first + 2][i], m_Channels[first + 3][i]);
    return count;
}

bool ParticleSystemParticles::GetLightBit(size_t index) const { return ReadBit(m_LightBitWords, m_LightBitCount, index); }
void ParticleSystemParticles::SetLightBit(size_t index, bool value) { WriteBit(m_LightBitWords, m_LightBitCount, index, value); }
bool ParticleSystemParticles::GetTriggerBit(size_t index) const { return ReadBit(m_TriggerBitWords, m_TriggerBitCount, index); }
void ParticleSystemParticles::SetTriggerBit(size_t index, bool value) { WriteBit(m_TriggerBitWords, m_TriggerBitCount, index, value); }

void ParticleSystemParticles::ClearTriggerBits()
{
    // Clears the values only; the set keeps its size and stays switched on.
    std::fill(m_TriggerBitWords.begin(), m_TriggerBitWords.end(), 0u);
}

// Removes a particle by moving the last one into its slot. Only the caller's count drops: the
// arrays keep their size until a later Resize, and the slot must be looked at again because it now
// holds another particle.
void KillParticle(ParticleSystemParticles& particles, size_t index, uint64_t& count)
{
    // The count is unsigned, so lowering it from 0 would wrap to a huge number.
    if (count == 0)
        return;
    // The last particle has nothing to be replaced by; dropping the count is enough.
    if (index + 1 != count)
        particles.CopyElement(index, size_t(count - 1));
    --count;
}

namespace
{
// Bit k set when lane i + k has expired and lies below n.
int ExpiredLanes(const float* ages, size_t i, uint64_t n)
{
    // An age of exactly 100 is still alive. The aligned load needs i to be a multiple of four.
    const int expired = _mm_movemask_ps(_mm_cmpgt_ps(_mm_load_ps(ages + i), _mm_set1_ps(100.0f)));
    const uint64_t live = n - i;
    // Slots past the end may hold ages of particles already removed. With n = 6 and i = 4, two
    // lanes are live and the mask is binary 11. The caller must pass i below n, or the subtraction
    // wraps.
    return live >= 4 ? expired : expired & ((1 << live) - 1);
}

// Sweeps the ages four at a time and removes each expired particle that mayRemove allows, calling
// onRemoved once per removal. With 6 particles of which 1 and 5 have expired, 5 moves into slot 1,
// is found expired and is replaced by 4; the count ends at 4.
template<class MayRemove, class OnRemoved>
void RemoveExpired(uint64_t& count, const ParticleDeathContext& context, ParticleSystemParticles& particles,
    size_t firstIndex, MayRemove mayRemove, OnRemoved onRemoved)
{
    Assert((firstIndex & 3) == 0);
    // Keeps the loads aligned even for an index that breaks the rule asserted above.
    size_t i = firstIndex & ~size_t(3);
    while (i < count)
    {
        const int lanes = ExpiredLanes(particles.Channel(kParticleAge), i, count);
        // Goes from the highest lane down so that, in the last group, expired particles at the end
        // leave first and are not moved into a lower slot only to be removed there.
        for (int lane = 3; lanes != 0 && lane >= 0; --lane)
        {
            if ((lanes & (1 << lane)) == 0)
                continue;
            // The particle moved in from the end may have expired too, so the slot is checked
            // again, one value at a time: a four-wide load right after the move's scalar store
            // would wait for the store to land.
            const size_t index = i + lane;
            // The index is compared with the count each time round, because a removal can make
            // this slot the end of the list.
            while (index < count && particles.Channel(kParticleAge)[index] > 100.0f && mayRemove(index))
            {
                const uint64_t before = count;
                // The handler gets the count by reference and may remove the particle itself; the
                // count compared below tells whether it did.
                if (context.onDeath != nullptr)
                    context.onDeath(context.user, particles, index, count);
                // A handler that did not remove the particle would have the sweep look at it forever.
                if (count == before)
                    KillParticle(particles, index, count);
                onRemoved();
            }
        }
        i += 4;
    }
    // Until here the arrays were longer than the count; one resize at the end replaces one per
    // removal.
    particles.Resize(size_t(count));
}
}

// Removes every expired particle, including those that still have trail records.
void RemoveExpiredParticles(uint64_t& count, const ParticleDeathContext& context, ParticleSystemParticles& particles, size_t firstIndex)
{
    RemoveExpired(count, context, particles, firstIndex, [](size_t) { return true; }, [] {});
}

// The same sweep, except that an expired particle with trail records left can stay in its slot.
// Its age remains above 100, so a later sweep finds it again and removes it once its trail is
// empty.
void RemoveExpiredParticlesKeepingTrails(uint64_t& count, bool keepTrails, const ParticleDeathContext& context,
    ParticleSystemParticles& particles, size_t firstIndex, uint64_t* counter)
{
    // Trail counts are consulted only when trails are on and have been laid out; otherwise there
    // may be no entry to read for the particle.
    const bool checkTrails = keepTrails && particles.UsesTrails() && particles.GetTrailRingLength() != 0;
    RemoveExpired(
        count, context, particles, firstIndex,
        [&](size_t index) { return !checkTrails || particles.TrailCounts()[index] == 0; },
        [&] {
            // The optional counter drops by one per removed particle and stops at 0 rather than
            // wrapping.
            if (counter != nullptr && *counter > 0)
                --*counter;
        });
}
