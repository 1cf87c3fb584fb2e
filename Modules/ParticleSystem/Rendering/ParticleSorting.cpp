/*
 * Turns particle channels into a draw order. SortParticles runs the whole path:
 * ComputeParticleSortKeys writes one pair per particle, SortParticleKeys orders the pairs in
 * place, and the tail is padded for the reader. Long lists take a radix sort and short ones a
 * comparison sort; both look at the raw key bits, so they can differ only in how equal keys are
 * arranged. ParticleSortOrderFits is a separate check of a finished order against a particle
 * count.
 */
#include "Modules/ParticleSystem/Rendering/ParticleSorting.h"
#include <algorithm>
#include <cstring>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Among negative floats the larger magnitude has the larger bits: -2 is 0xC0000000 and -1 is
// 0xBF800000, so -2 sorts ahead of -1.
uint32_t KeyBits(float key)
{
    uint32_t bits;
    std::memcpy(&bits, &key, sizeof(bits));
    return bits;
}

// One pass of a least-significant-digit radix sort on 8 bits of the inverted key, so that the
// ascending digit order gives the largest key first.
void RadixPass(const ParticleSortEntry* from, ParticleSortEntry* to, size_t count, int shift)
{
    size_t offsets[256] = {};
    for (size_t i = 0; i < count; ++i)
        ++offsets[((~KeyBits(from[i].key)) >> shift) & 0xFFu];
    // Turns counts into start positions: counts 3, 0, 2 become 0, 3, 3.
    size_t running = 0;
    for (size_t& offset : offsets)
    {
        const size_t n = offset;
        offset = running;
        running += n;
    }
    // Walking forward keeps entries with equal digits in their incoming order, which the next pass
    // needs to preserve the work of the lower digits.
    for (size_t i = 0; i < count; ++i)
        to[offsets[((~KeyBits(from[i].key)) >> shift) & 0xFFu]++] = from[i];
}

// Below this many pairs a comparison sort beats four counting passes and their scratch buffer.
constexpr size_t kRadixThreshold = 256;
} // namespace

ParticleSortMode SanitizeParticleSortMode(int32_t mode)
{
    return mode >= 0 && mode < kParticleSortModeCount ? ParticleSortMode(mode) : kParticleSortModeNone;
}

bool ComputeParticleSortKeys(ParticleSortEntry* pairs, const float plane[4], const ParticleSystemParticles& particles, size_t count, int32_t mode)
{
    if (mode == kParticleSortModeByDistance)
    {
        const float* x = particles.Channel(kParticlePositionX);
        const float* y = particles.Channel(kParticlePositionY);
        const float* z = particles.Channel(kParticlePositionZ);
        for (size_t i = 0; i < count; ++i)
        {
            const float distance = plane[0] * x[i] + plane[1] * y[i] + plane[2] * z[i] + plane[3];
            // The cap keeps positive distances out of the keys: +5 becomes -2^-23, so the sign bit
            // is set and the bit order stays farthest first.
            pairs[i] = ParticleSortEntry{uint32_t(i), std::min(distance, kParticleSortNearestKey)};
        }
        return true;
    }
    if (mode == kParticleSortModeYoungestFirst || mode == kParticleSortModeOldestFirst)
    {
        const float* age = particles.Channel(kParticleAge);
        const bool youngest = mode == kParticleSortModeYoungestFirst;
        // Ages 0 and 30 give youngest-first keys 100 and 70. From age 100 on they tie at 0, as a
        // negative key would have the sign bit set and jump to the front.
        for (size_t i = 0; i < count; ++i)
            pairs[i] = ParticleSortEntry{uint32_t(i), youngest ? std::max(0.0f, 100.0f - age[i]) : age[i]};
        return true;
    }
    return false;
}

void SortParticleKeys(ParticleSortEntry* pairs, size_t count)
{
    ParticleSortEntry* scratch = nullptr;
    if (count >= kRadixThreshold)
        scratch = static_cast<ParticleSortEntry*>(TOVAN_MALLOC_NULL(kMemTempJobAlloc, sizeof(ParticleSortEntry) * count));
    // Short lists, or no scratch to be had: the comparison sort needs none.
    if (scratch == nullptr)
    {
        std::sort(pairs, pairs + count, [](const ParticleSortEntry& a, const ParticleSortEntry& b) { return KeyBits(a.key) > KeyBits(b.key); });
        return;
    }
    // Digits go from lowest to highest, and the even number of passes leaves the result in pairs.
    RadixPass(pairs, scratch, count, 0);
    RadixPass(scratch, pairs, count, 8);
    RadixPass(pairs, scratch, count, 16);
    RadixPass(scratch, pairs, count, 24);
    TOVAN_FREE(kMemTempJobAlloc, scratch);
}

size_t SortParticles(ParticleSortEntry* pairs, const float plane[4], const ParticleSystemParticles& particles, int32_t mode)
{
    const size_t count = particles.GetCount();
    if (count == 0 || !ComputeParticleSortKeys(pairs, plane, particles, count, mode))
        return 0;
    SortParticleKeys(pairs, count);
    // Five particles give eight entries, the last three copying entry 4.
    const size_t padded = RoundUpParticleCount(count, 4);
    for (size_t i = count; i < padded; ++i)
        pairs[i] = pairs[count - 1];
    return padded;
}

bool ParticleSortOrderFits(const ParticleSortEntry* pairs, size_t count, size_t particleCount)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (pairs[i].index >= particleCount)
        {
            ErrorStringFormat("A particle draw order names particle %u of %zu; the particles are drawn unsorted.", pairs[i].index, particleCount);
            return false;
        }
    }
    return true;
}
