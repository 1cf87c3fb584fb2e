/*
 * Copies and mixes animation values stored in one array per kind, in whole-array, floats-only and
 * single-transform forms. A weighted mix takes two stages: accumulation adds each input times its
 * weight while the written flags and weight sums record what each entry received, then the default
 * fill supplies the missing weight and normalises rotations. Layer blending instead takes each
 * entry's previous value from the output if its written flag is set, else from the defaults, so
 * one output and one set of flags must be carried through the layers. Subtract and add-delta work
 * in place on an output that already holds values. Flag tests choose between block paths and the
 * one-value kernels, which must agree in their arithmetic.
 */
#include "Runtime/Animation/ValueArrayBlend.h"
#include <cstring>
#include <emmintrin.h>
#include <initializer_list>
#include <tuple>
#include <type_traits>
#include "Runtime/Animation/Internal/ValueBlendKernels.h"

using namespace blend_kernels;

namespace
{
inline uint32_t Smaller(uint32_t a, uint32_t b) { return a < b ? a : b; }

// The shorter array sets the length: with 5 source and 3 destination entries 3 are copied, and
// with 3 and 5 the last two destination entries keep their values. The arrays must not overlap,
// since the copy is a memcpy.
template<class T>
void CopyPrefix(const OffsetPtr<T>& source, uint32_t sourceCount, OffsetPtr<T>& destination, uint32_t destinationCount)
{
    uint32_t count = Smaller(sourceCount, destinationCount);
    // An empty array may have no storage behind it, and memcpy does not accept null pointers even
    // for zero bytes.
    if (count != 0)
        memcpy(destination.Get(), source.Get(), size_t(count) * sizeof(T));
}

// Reads four flags as one word. A true flag is stored as a byte of 1, so the pattern is the same
// in either byte order. The memcpy avoids an unaligned or wrongly typed read. Four readable flags
// are required, so callers check that the block fits before asking.
inline bool AllFour(const bool* flags)
{
    uint32_t word;
    memcpy(&word, flags, sizeof(word));
    return word == 0x01010101u;
}

inline bool AllEight(const bool* flags)
{
    uint64_t word;
    memcpy(&word, flags, sizeof(word));
    return word == 0x0101010101010101ull;
}

inline bool NoneOfEight(const bool* flags)
{
    uint64_t word;
    memcpy(&word, flags, sizeof(word));
    return word == 0u;
}

// Entries whose flag is clear, and destination entries past the shorter count, are left as they
// were. The mask is indexed alongside the values and needs at least as many flags as the shorter
// array has entries.
template<class T>
void CopyWhereSet(const OffsetPtr<T>& source, uint32_t sourceCount, OffsetPtr<T>& destination, uint32_t destinationCount, const bool* mask)
{
    uint32_t count = Smaller(sourceCount, destinationCount);
    const T* s = source.Get();
    T* d = destination.Get();
    uint32_t i = 0;
    // Runs of selected entries (the usual case) are copied whole and runs of unselected ones
    // skipped, eight flags checked at once.
    while (i + 8 <= count)
    {
        // The run grows in steps of eight so that one memcpy covers it. With 20 entries and flags
        // 0 to 15 set, run reaches 16, sixteen entries are copied at once, and entries 16 to 19
        // fall to the last loop.
        uint32_t run = i;
        while (run + 8 <= count && AllEight(mask + run))
            run += 8;
        if (run > i)
        {
            memcpy(d + i, s + i, size_t(run - i) * sizeof(T));
            // Continuing with i at the end of the run repeats the bounds check before the next
            // eight flags are read; without it the test below could read past the mask.
            i = run;
            continue;
        }
        if (NoneOfEight(mask + i))
        {
            i += 8;
            continue;
        }
        // Reached only when the eight flags are neither all set nor all clear, so each one decides
        // for its own entry.
        for (uint32_t k = i; k < i + 8; ++k)
            if (mask[k])
                d[k] = s[k];
        i += 8;
    }
    // At most seven entries are left here, too few for an eight-flag read.
    for (; i < count; ++i)
        if (mask[i])
            d[i] = s[i];
}

// The kFloatsOnly branch is settled at compile time, so the floats-only form contains no code for
// the other kinds. Each kind is clipped to its own pair of counts, so the two arrays may differ in
// size kind by kind.
template<bool kFloatsOnly>
void Copy(const ValueArray& source, ValueArray& destination)
{
    if constexpr (!kFloatsOnly)
    {
        CopyPrefix(source.m_PositionValues, source.m_PositionCount, destination.m_PositionValues, destination.m_PositionCount);
        CopyPrefix(source.m_QuaternionValues, source.m_QuaternionCount, destination.m_QuaternionValues, destination.m_QuaternionCount);
        CopyPrefix(source.m_ScaleValues, source.m_ScaleCount, destination.m_ScaleValues, destination.m_ScaleCount);
        CopyPrefix(source.m_IntValues, source.m_IntCount, destination.m_IntValues, destination.m_IntCount);
        CopyPrefix(source.m_BoolValues, source.m_BoolCount, destination.m_BoolValues, destination.m_BoolCount);
    }
    CopyPrefix(source.m_FloatValues, source.m_FloatCount, destination.m_FloatValues, destination.m_FloatCount);
}

// Bool values take no part in the masked copy: the destination keeps its own, unlike in the
// unmasked copy.
template<bool kFloatsOnly>
void CopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    if constexpr (!kFloatsOnly)
    {
        CopyWhereSet(source.m_PositionValues, source.m_PositionCount, destination.m_PositionValues, destination.m_PositionCount, mask.m_PositionValues.Get());
        CopyWhereSet(source.m_QuaternionValues, source.m_QuaternionCount, destination.m_QuaternionValues, destination.m_QuaternionCount, mask.m_QuaternionValues.Get());
        CopyWhereSet(source.m_ScaleValues, source.m_ScaleCount, destination.m_ScaleValues, destination.m_ScaleCount, mask.m_ScaleValues.Get());
        CopyWhereSet(source.m_IntValues, source.m_IntCount, destination.m_IntValues, destination.m_IntCount, mask.m_IntValues.Get());
    }
    CopyWhereSet(source.m_FloatValues, source.m_FloatCount, destination.m_FloatValues, destination.m_FloatCount, mask.m_FloatValues.Get());
}

// The hot loops of a mixer: every array is reached through a plain pointer taken once, so that
// the loops see no offset arithmetic and no null checks per value.
template<class Output, class Source, class Step>
inline void AccumulateKind(uint32_t count, const bool* mask, Output* output, const Source* source, float* weights, bool* written, float w, Step step)
{
    // The step receives the output, the weight sum and the written flag by reference, so it
    // updates all three for an entry. An entry the mask leaves out changes in none of them.
    for (uint32_t i = 0; i < count; ++i)
        if (mask[i])
            step(output[i], source[i], weights[i], written[i], w);
}

inline bool NoneOfFour(const bool* flags)
{
    uint32_t word;
    memcpy(&word, flags, sizeof(word));
    return word == 0u;
}

// The same, four values at a time where the mask selects all four and the written flags agree
// (the usual case: every value of a mixer's first input is unwritten, of the later ones written).
// The block's weights then take one add and one store rather than four, which matters because the
// loop is bound by stores. `addFour(o, s, first)` is the kernel's step without its bookkeeping for
// four values, with the same arithmetic, so either path gives the same bits; `first` (start from
// zero) is a compile-time flag. Other blocks go value by value.
template<class Output, class Source, class Step, class AddFour>
inline void AccumulateKindByFours(uint32_t count, const bool* mask, Output* output, const Source* source, float* weights, bool* written, float w,
    Step step, AddFour addFour)
{
    const __m128 weight = math::Splat(w);
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        if (AllFour(mask + i))
        {
            // These entries already hold a running sum, so the block adds to it. For a float with
            // inputs 4 at weight 0.25 and 8 at weight 0.75, the first input leaves 1 with weight
            // 0.25 and the second makes it 7 with weight 1.
            if (AllFour(written + i))
            {
                addFour(output + i, source + i, std::false_type());
                _mm_storeu_ps(weights + i, _mm_add_ps(_mm_loadu_ps(weights + i), weight));
                continue;
            }
            // Nothing has been added to these entries yet, so whatever the output and weight
            // arrays hold is ignored and the sums start from zero. The flags are set afterwards so
            // that the next input adds instead of starting over.
            if (NoneOfFour(written + i))
            {
                addFour(output + i, source + i, std::true_type());
                _mm_storeu_ps(weights + i, _mm_add_ps(_mm_setzero_ps(), weight));
                memset(written + i, 1, 4);
                continue;
            }
        }
        // A block with mixed mask or written flags goes through the single-value step, which looks
        // at each entry's own flags.
        AccumulateKind(4, mask + i, output + i, source + i, weights + i, written + i, w, step);
    }
    // Between zero and three entries remain; a count of zero makes the loop do nothing.
    AccumulateKind(count - i, mask + i, output + i, source + i, weights + i, written + i, w, step);
}

// Adds one input to the running mix. The counts come from the output, so the source, mask, written
// flags and weights need at least as many entries of each kind handled. The same written flags and
// weights must be passed for each input of a mix, because they tell a first contribution from a
// later one. Bool values are not accumulated.
template<bool kFloatsOnly>
void Accumulate(const ValueArray& source, const ValueArrayMask& mask, ValueArray& output, ValueArrayMask& written, ValueArrayWeight& weights, float w)
{
    const __m128 weight = math::Splat(w);
    if constexpr (!kFloatsOnly)
    {
        // Positions and scales share this block step because both are float3 arrays. The `first`
        // argument is a true_type or false_type object, so the choice to start from zero is passed
        // on to the kernel as a type.
        auto vector = [weight](float3* o, const float3* s, auto first) {
            for (int j = 0; j < 4; ++j)
                AddVectorInto(o[j], s[j], weight, first);
        };
        AccumulateKindByFours(output.m_PositionCount, mask.m_PositionValues.Get(), output.m_PositionValues.Get(), source.m_PositionValues.Get(),
            weights.m_PositionValues.Get(), written.m_PositionValues.Get(), w, [](auto& o, const auto& v, float& ww, bool& wr, float w) { AccumulateVector(o, v, ww, wr, w); },
            vector);
        AccumulateKindByFours(output.m_QuaternionCount, mask.m_QuaternionValues.Get(), output.m_QuaternionValues.Get(), source.m_QuaternionValues.Get(),
            weights.m_QuaternionValues.Get(), written.m_QuaternionValues.Get(), w, [](auto& o, const auto& v, float& ww, bool& wr, float w) { AccumulateRotation(o, v, ww, wr, w); },
            [weight](float4* o, const float4* s, auto first) {
                for (int j = 0; j < 4; ++j)
                    AddRotationInto(o[j], s[j], weight, first);
            });
        AccumulateKindByFours(output.m_ScaleCount, mask.m_ScaleValues.Get(), output.m_ScaleValues.Get(), source.m_ScaleValues.Get(),
            weights.m_ScaleValues.Get(), written.m_ScaleValues.Get(), w, [](auto& o, const auto& v, float& ww, bool& wr, float w) { AccumulateVector(o, v, ww, wr, w); },
            vector);
        // Ints have no four-at-a-time step and go through their kernel one by one.
        AccumulateKind(output.m_IntCount, mask.m_IntValues.Get(), output.m_IntValues.Get(), source.m_IntValues.Get(),
            weights.m_IntValues.Get(), written.m_IntValues.Get(), w, [](auto& o, const auto& v, float& ww, bool& wr, float w) { AccumulateInt(o, v, ww, wr, w); });
    }
    AccumulateKindByFours(output.m_FloatCount, mask.m_FloatValues.Get(), output.m_FloatValues.Get(), source.m_FloatValues.Get(),
        weights.m_FloatValues.Get(), written.m_FloatValues.Get(), w, [](auto& o, const auto& v, float& ww, bool& wr, float w) { AccumulateFloat(o, v, ww, wr, w); },
        [weight](float* o, const float* s, auto first) {
            // When `first` is true the output is not read at all, so its earlier contents cannot
            // reach the sum.
            const __m128 current = first ? _mm_setzero_ps() : _mm_loadu_ps(o);
            _mm_storeu_ps(o, _mm_add_ps(current, _mm_mul_ps(weight, _mm_loadu_ps(s))));
        });
}

// Completion four values at a time where the mask selects all four: the missing weights and the
// test against 1 are taken for the block at once, then each value gets the kernel's arithmetic.
template<int kLane>
inline __m128 Lane(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(kLane, kLane, kLane, kLane)); }

// Runs fillOne(index) for single entries and fillBlock(block, first index, rest, below) for four
// selected ones. The block pointer is already advanced to the block, while the index lets the
// callback find the matching defaults, which it holds from their start. Entries that are not
// selected are left alone.
template<class Value, class FillOne, class FillBlock>
inline void FillKindByFours(uint32_t count, const bool* selected, Value* values, const float* ww, FillOne fillOne, FillBlock fillBlock)
{
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        if (!AllFour(selected + i))
        {
            for (uint32_t j = i; j < i + 4; ++j)
                if (selected[j])
                    fillOne(j);
            continue;
        }
        const __m128 weights = _mm_loadu_ps(ww + i);
        // Rest is the weight still missing in each lane, and bit j of below says whether lane j is
        // under 1. Weights 0.25, 1, 0.5 and 1.5 give rests 0.75, 0, 0.5 and -0.5 and below = 5,
        // that is bits 0 and 2. The bits matter because a rest can be negative when the inputs add
        // up to more than 1.
        const __m128 rest = _mm_sub_ps(math::Splat(1.0f), weights);
        const int below = _mm_movemask_ps(_mm_cmplt_ps(weights, math::Splat(1.0f)));
        fillBlock(values + i, i, rest, below);
    }
    for (; i < count; ++i)
        if (selected[i])
            fillOne(i);
}

// Calls step(j, lane j of rest, whether lane j's weight is below 1) for the four values in order.
template<class Step>
inline void ForEachLane(__m128 rest, int below, Step step)
{
    // Each lane of rest is spread over a whole register, so one multiply can scale all components
    // of a value by it.
    step(0, Lane<0>(rest), (below & 1) != 0);
    step(1, Lane<1>(rest), (below & 2) != 0);
    step(2, Lane<2>(rest), (below & 4) != 0);
    step(3, Lane<3>(rest), (below & 8) != 0);
}

// Finishes a mix after the last input has been accumulated. The written flags are not consulted:
// the fill goes by the mask and the weight sums alone. A selected float that received no input
// therefore has to hold zero in both output and weights to come out as its default, 0 + (1 - 0) *
// d. Ints and bools are not changed here.
template<bool kFloatsOnly>
void FillDefaults(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& output)
{
    if constexpr (!kFloatsOnly)
    {
        if (defaults != nullptr)
        {
            // Positions and scales have the same types, so one loop body serves both, with each
            // tuple carrying one kind's count and pointers.
            for (auto [count, selected, values, fills, ww] : {
                     std::tuple{output.m_PositionCount, mask.m_PositionValues.Get(), output.m_PositionValues.Get(), defaults->m_PositionValues.Get(), weights.m_PositionValues.Get()},
                     std::tuple{output.m_ScaleCount, mask.m_ScaleValues.Get(), output.m_ScaleValues.Get(), defaults->m_ScaleValues.Get(), weights.m_ScaleValues.Get()}})
            {
                // The captures are spelled as copies because C++17 does not let a lambda capture a
                // structured binding by name.
                FillKindByFours(count, selected, values, ww, [values = values, fills = fills, ww = ww](uint32_t j) { FillVector(values[j], fills[j], ww[j]); },
                    [fills = fills](float3* block, uint32_t first, __m128 rest, int below) {
                        ForEachLane(rest, below, [&](int j, __m128 r, bool fill) {
                            // A weight sum of 1 or more leaves nothing to fill, and the value
                            // stays as accumulated.
                            if (fill)
                                AddVectorDefault(block[j], fills[first + j], r);
                        });
                    });
            }
        }
        // Rotations are normalised whether or not there are defaults.
        float4* rotations = output.m_QuaternionValues.Get();
        // Null stands for no defaults and is tested before an offset is added to it, both here and
        // in the block path.
        const float4* fills = defaults != nullptr ? defaults->m_QuaternionValues.Get() : nullptr;
        const float* rotationWeights = weights.m_QuaternionValues.Get();
        FillKindByFours(output.m_QuaternionCount, mask.m_QuaternionValues.Get(), rotations, rotationWeights,
            [&](uint32_t j) { FillRotation(rotations[j], fills != nullptr ? fills + j : nullptr, rotationWeights[j]); },
            [fills](float4* block, uint32_t first, __m128 rest, int below) {
                ForEachLane(rest, below, [&](int j, __m128 r, bool fill) {
                    // A rotation whose weight has reached 1 is still handed to the kernel, with
                    // null in place of its default, because a weighted sum of rotations has to be
                    // normalised even when nothing is missing.
                    FillRotationWith(block[j], fills != nullptr && fill ? fills + first + j : nullptr, r);
                });
            });
    }
    // Floats need no normalisation, so without defaults they are already finished.
    if (defaults == nullptr)
        return;
    const float* floatWeights = weights.m_FloatValues.Get();
    const float* fills = defaults->m_FloatValues.Get();
    float* floats = output.m_FloatValues.Get();
    FillKindByFours(output.m_FloatCount, mask.m_FloatValues.Get(), floats, floatWeights,
        [&](uint32_t j) { FillFloat(floats[j], fills[j], floatWeights[j]); },
        [fills](float* block, uint32_t first, __m128 rest, int below) {
            // o + (1 - ww) d where the weight is below 1, the value unchanged elsewhere.
            const __m128 keep = _mm_castsi128_ps(_mm_set_epi32(below & 8 ? 0 : -1, below & 4 ? 0 : -1, below & 2 ? 0 : -1, below & 1 ? 0 : -1));
            const __m128 current = _mm_loadu_ps(block);
            const __m128 filled = _mm_add_ps(current, _mm_mul_ps(rest, _mm_loadu_ps(fills + first)));
            // Lanes of all ones in keep select the accumulated value and lanes of zeros the filled
            // one. With output 1, weight 0.25 and default 8, the filled value is 1 + 0.75 * 8 = 7.
            // At weight 1.5 the rest is -0.5, and without the selection part of the default would
            // be subtracted.
            _mm_storeu_ps(block, _mm_or_ps(_mm_and_ps(keep, current), _mm_andnot_ps(keep, filled)));
        });
}

// The previous value is the output where this evaluation wrote it, else the default.
template<class T, class Step>
inline void BlendKind(uint32_t count, const bool* mask, T* output, const T* source, const T* defaults, bool* written, Step step)
{
    for (uint32_t i = 0; i < count; ++i)
        if (mask[i])
        {
            // Taken by value because the step gets output[i] as its destination too; a reference
            // could change while the step is still reading it.
            T previous = written[i] ? output[i] : defaults[i];
            step(output[i], previous, source[i]);
            // Set whatever the weight was, so the next layer builds on this result and not on the
            // default.
            written[i] = true;
        }
}

// Sixteen flags at once: which of them are set, one bit each.
inline int SetBitsOfSixteen(const bool* flags)
{
    // The comparison marks the clear flags, so the final exclusive-or turns the answer round. With
    // only flags 0 and 2 set, the comparison yields 0xFFFA and the result is 0x0005. Sixteen
    // readable flags are required.
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(flags));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())) ^ 0xFFFF;
}

// The float kind holds most values of a layer: the mode is chosen once for the whole array, and
// sixteen or four floats go at a time where they are all selected and were all written or all
// unwritten before (the usual case); other entries take the single-value path. Same arithmetic
// as BlendFloat.
template<class Combine, class Combine4>
inline void BlendFloatsWith(uint32_t count, const bool* mask, float* output, const float* source, const float* defaults, bool* written,
    Combine combine, Combine4 combine4)
{
    // Handles exactly four floats from index i and leaves the bounds check to its callers. The
    // written flags have to agree because the previous values are loaded from one array, either
    // the output or the defaults, and written[i] then speaks for all four.
    auto blockOfFour = [&](uint32_t i) {
        if (AllFour(mask + i) && (AllFour(written + i) || NoneOfFour(written + i)))
        {
            const __m128 previous = _mm_loadu_ps(written[i] ? output + i : defaults + i);
            _mm_storeu_ps(output + i, combine4(previous, _mm_loadu_ps(source + i)));
            memset(written + i, 1, 4);
            return;
        }
        // Mask or written flags differ within the block, so each float finds its own previous
        // value.
        for (uint32_t k = i; k < i + 4; ++k)
            if (mask[k])
            {
                output[k] = combine(written[k] ? output[k] : defaults[k], source[k]);
                written[k] = true;
            }
    };
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const int writtenBits = SetBitsOfSixteen(written + i);
        if (SetBitsOfSixteen(mask + i) == 0xFFFF && (writtenBits == 0 || writtenBits == 0xFFFF))
        {
            // The written bits are known to be all clear or all set here, so non-zero means the
            // earlier results are in the output. That makes the blend an in-place one, which works
            // because each group of four is loaded before it is stored.
            const float* previous = writtenBits != 0 ? output + i : defaults + i;
            for (uint32_t k = 0; k < 16; k += 4)
                _mm_storeu_ps(output + i + k, combine4(_mm_loadu_ps(previous + k), _mm_loadu_ps(source + i + k)));
            memset(written + i, 1, 16);
            continue;
        }
        // One odd flag among sixteen costs only its own group of four; the other groups can still
        // take the block path.
        for (uint32_t k = 0; k < 16; k += 4)
            blockOfFour(i + k);
    }
    for (; i + 4 <= count; i += 4)
        blockOfFour(i);
    for (; i < count; ++i)
        if (mask[i])
        {
            output[i] = combine(written[i] ? output[i] : defaults[i], source[i]);
            written[i] = true;
        }
}

// Picks one of three formulas for the whole array. With previous 10, source 20 and w 0.25,
// additive gives 20 * 0.25 + 10 = 15 and override gives 0.75 * 10 + 0.25 * 20 = 12.5. Override at
// a weight of 1 or more gives the source itself, 20, so it does not overshoot. The scalar and
// four-wide lambdas of a mode must stay the same formula, since the flags decide which one an
// entry gets.
inline void BlendFloats(uint32_t count, const bool* mask, float* output, const float* source, const float* defaults, bool* written, float w,
    bool additive)
{
    const __m128 weight = _mm_set1_ps(w);
    if (additive)
        BlendFloatsWith(count, mask, output, source, defaults, written, [w](float p, float s) { return s * w + p; },
            [weight](__m128 p, __m128 s) { return _mm_add_ps(_mm_mul_ps(s, weight), p); });
    else if (w < 1.0f)
    {
        const __m128 keep = _mm_set1_ps(1.0f - w);
        BlendFloatsWith(count, mask, output, source, defaults, written, [w](float p, float s) { return (1.0f - w) * p + w * s; },
            [weight, keep](__m128 p, __m128 s) { return _mm_add_ps(_mm_mul_ps(keep, p), _mm_mul_ps(weight, s)); });
    }
    else
        BlendFloatsWith(count, mask, output, source, defaults, written, [](float, float s) { return s; }, [](__m128, __m128 s) { return s; });
}

// Override blends of rotations below full weight, four at a time where the four are selected and
// were all written or all unwritten before: the four are turned into lanes (x of each in one
// register, y in the next, ...) so that the sign test, the blend and the normalisation work on
// the four at once. The sums and products are the per-rotation path's, in its order (its dot
// product adds x and y, z and w, then the two), so each rotation gets the same bits. Other
// entries take the per-rotation path.
inline __m128 LaneDot(const __m128 (&a)[4], const __m128 (&b)[4])
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a[0], b[0]), _mm_mul_ps(a[1], b[1])), _mm_add_ps(_mm_mul_ps(a[2], b[2]), _mm_mul_ps(a[3], b[3])));
}

// After the transpose, lanes[0] holds the first component of all four rotations, lanes[1] the
// second, and so on.
inline void LoadLanes(const float4* v, __m128 (&lanes)[4])
{
    for (int j = 0; j < 4; ++j)
        lanes[j] = v[j].Load();
    _MM_TRANSPOSE4_PS(lanes[0], lanes[1], lanes[2], lanes[3]);
}

// Output and previous may be the same array, since all four rotations are loaded before the first
// store.
inline void BlendFourRotations(float4* output, const float4* previous, const float4* source, __m128 w)
{
    __m128 p[4], s[4], b[4];
    LoadLanes(previous, p);
    LoadLanes(source, s);
    // Holds the sign bit in each lane where the two rotations point to opposite sides. A
    // quaternion and its negative are the same rotation, so flipping the source there makes the
    // blend take the shorter way. For previous (0, 0, 0, 1) and source (0, 0, 0, -1) the dot
    // product is -1 and the source is flipped; without that, w = 0.5 would give a zero sum that
    // cannot be normalised.
    const __m128 flip = _mm_and_ps(_mm_cmplt_ps(LaneDot(p, s), _mm_setzero_ps()), math::Splat(-0.0f));
    for (int c = 0; c < 4; ++c)
        b[c] = _mm_add_ps(p[c], _mm_mul_ps(_mm_sub_ps(_mm_xor_ps(s[c], flip), p[c]), w));
    // The normalisation of math::Normalize4, lane by lane.
    const __m128 r = math::ReciprocalLength4(LaneDot(b, b));
    // A straight blend between two unit quaternions is generally shorter than 1, so each result is
    // scaled back to unit length.
    for (int c = 0; c < 4; ++c)
        b[c] = _mm_mul_ps(b[c], r);
    // Back from one register per component to one register per rotation, ready to be stored.
    _MM_TRANSPOSE4_PS(b[0], b[1], b[2], b[3]);
    for (int j = 0; j < 4; ++j)
        output[j].Store(b[j]);
}

// Serves only override mode below full weight, which is why the single-rotation step passes false
// for additive.
inline void BlendRotationsPartial(uint32_t count, const bool* mask, float4* output, const float4* source, const float4* defaults, bool* written, float w)
{
    auto one = [w](float4& o, const float4& p, const float4& s) { BlendRotation(o, p, s, w, false); };
    uint32_t i = 0;
    // The block loop is compiled in only when the math library is not set to use the C library;
    // otherwise i stays 0 and the call at the end handles the whole array one by one.
    if constexpr (!math::kUsesCLibrary)
    {
        const __m128 weight = math::Splat(w);
        for (; i + 4 <= count; i += 4)
        {
            if (AllFour(mask + i) && (AllFour(written + i) || NoneOfFour(written + i)))
            {
                BlendFourRotations(output + i, written[i] ? output + i : defaults + i, source + i, weight);
                memset(written + i, 1, 4);
            }
            else
                BlendKind(4, mask + i, output + i, source + i, defaults + i, written + i, one);
        }
    }
    // Takes the last zero to three rotations, or all of them when there is no block loop.
    BlendKind(count - i, mask + i, output + i, source + i, defaults + i, written + i, one);
}

// Applies one layer over the previous values. The counts come from the source here, not from the
// output as in accumulation, so the defaults, mask, output and written flags must each be at least
// as long as the source. The flags must be clear before the first layer if that layer is to start
// from the defaults.
template<bool kFloatsOnly>
void Blend(const ValueArray& defaults, const ValueArray& source, const ValueArrayMask& mask, bool additive, ValueArray& output, ValueArrayMask& written, float w)
{
    if constexpr (!kFloatsOnly)
    {
        // The mode is chosen once per kind, not per value (the kernels' branches fold away).
        auto kinds = [&](auto additiveMode, auto partialMode) {
            // The modes arrive as types, so the kernel sees constants for additive and, at full
            // weight, for the weight 1.0f.
            auto vector = [w](float3& o, const float3& p, const float3& s) { BlendVector(o, p, s, decltype(partialMode)::value ? w : 1.0f, decltype(additiveMode)::value); };
            BlendKind(source.m_PositionCount, mask.m_PositionValues.Get(), output.m_PositionValues.Get(), source.m_PositionValues.Get(),
                defaults.m_PositionValues.Get(), written.m_PositionValues.Get(), vector);
            // The four-wide rotation blend knows only the partial override formula, so additive
            // and full-weight layers go through the kernel.
            if constexpr (decltype(partialMode)::value && !decltype(additiveMode)::value)
                BlendRotationsPartial(source.m_QuaternionCount, mask.m_QuaternionValues.Get(), output.m_QuaternionValues.Get(), source.m_QuaternionValues.Get(),
                    defaults.m_QuaternionValues.Get(), written.m_QuaternionValues.Get(), w);
            else
                BlendKind(source.m_QuaternionCount, mask.m_QuaternionValues.Get(), output.m_QuaternionValues.Get(), source.m_QuaternionValues.Get(),
                    defaults.m_QuaternionValues.Get(), written.m_QuaternionValues.Get(),
                    [w](float4& o, const float4& p, const float4& s) { BlendRotation(o, p, s, decltype(partialMode)::value ? w : 1.0f, decltype(additiveMode)::value); });
            BlendKind(source.m_ScaleCount, mask.m_ScaleValues.Get(), output.m_ScaleValues.Get(), source.m_ScaleValues.Get(),
                defaults.m_ScaleValues.Get(), written.m_ScaleValues.Get(), vector);
        };
        // Additive layers always keep their real weight, even at 1 or more, since there the weight
        // scales what is added; only override has a separate full-weight form.
        if (additive)
            kinds(std::true_type(), std::true_type());
        else if (w < 1.0f)
            kinds(std::false_type(), std::true_type());
        else
            kinds(std::false_type(), std::false_type());
        for (uint32_t i = 0; i < source.m_IntCount; ++i)
            if (mask.m_IntValues[i])
            {
                // An int is not mixed: above half weight the source takes over, otherwise the
                // previous value stays and counts as not written by this layer.
                bool& wr = written.m_IntValues[i];
                int32_t p = wr ? output.m_IntValues[i] : defaults.m_IntValues[i];
                bool take = w > 0.5f;
                output.m_IntValues[i] = take ? source.m_IntValues[i] : p;
                wr = take;
            }
    }
    BlendFloats(source.m_FloatCount, mask.m_FloatValues.Get(), output.m_FloatValues.Get(), source.m_FloatValues.Get(),
        defaults.m_FloatValues.Get(), written.m_FloatValues.Get(), w, additive);
}

// Turns the output into its difference from the reference, in place, so a second call would
// subtract the reference again. The reference needs an entry for each selected entry of the
// output. Ints and bools stay as they are.
template<bool kFloatsOnly>
void Subtract(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& output)
{
    if constexpr (!kFloatsOnly)
    {
        for (uint32_t i = 0; i < output.m_PositionCount; ++i)
            if (mask.m_PositionValues[i])
                SubtractVector(output.m_PositionValues[i], reference.m_PositionValues[i]);
        for (uint32_t i = 0; i < output.m_QuaternionCount; ++i)
            if (mask.m_QuaternionValues[i])
                SubtractRotation(output.m_QuaternionValues[i], reference.m_QuaternionValues[i]);
        for (uint32_t i = 0; i < output.m_ScaleCount; ++i)
            if (mask.m_ScaleValues[i])
                SubtractVector(output.m_ScaleValues[i], reference.m_ScaleValues[i]);
    }
    for (uint32_t i = 0; i < output.m_FloatCount; ++i)
        if (mask.m_FloatValues[i])
            output.m_FloatValues[i] -= reference.m_FloatValues[i];
}

// Adds w times the difference a - b on top of the output. For a float of 10 with a = 7, b = 3 and
// w = 0.5 the result is 10 + 4 * 0.5 = 12. No written flags are read or set, so selected output
// entries must already hold their values. Swapping a and b reverses the change.
template<bool kFloatsOnly>
void AddDelta(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& output, float w)
{
    if constexpr (!kFloatsOnly)
    {
        for (uint32_t i = 0; i < output.m_PositionCount; ++i)
            if (mask.m_PositionValues[i])
                AddVectorDelta(output.m_PositionValues[i], a.m_PositionValues[i], b.m_PositionValues[i], w);
        for (uint32_t i = 0; i < output.m_QuaternionCount; ++i)
            if (mask.m_QuaternionValues[i])
                AddRotationDelta(output.m_QuaternionValues[i], a.m_QuaternionValues[i], b.m_QuaternionValues[i], w);
        for (uint32_t i = 0; i < output.m_ScaleCount; ++i)
            if (mask.m_ScaleValues[i])
                AddVectorDelta(output.m_ScaleValues[i], a.m_ScaleValues[i], b.m_ScaleValues[i], w);
    }
    for (uint32_t i = 0; i < output.m_FloatCount; ++i)
        if (mask.m_FloatValues[i])
            output.m_FloatValues[i] += (a.m_FloatValues[i] - b.m_FloatValues[i]) * w;
}
}

// The public functions only choose the template form. Those with Floats in the name touch the
// float array and nothing else, so a caller using them has to deal with the other kinds itself,
// for instance through the single-transform functions further down.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination) { Copy<false>(source, destination); }
void ValueArrayCopyFloats(const ValueArray& source, ValueArray& destination) { Copy<true>(source, destination); }
void ValueArrayCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask) { CopyMasked<false>(source, destination, mask); }
void ValueArrayCopyMaskedFloats(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask) { CopyMasked<true>(source, destination, mask); }

// Called once per input, with the same output, written flags and weights each time, and before the
// default fill.
void ValueArrayAccumulate(const ValueArray& source, const ValueArrayMask& mask, ValueArray& output, ValueArrayMask& written, ValueArrayWeight& weights, float w)
{
    Accumulate<false>(source, mask, output, written, weights, w);
}
void ValueArrayAccumulateFloats(const ValueArray& source, const ValueArrayMask& mask, ValueArray& output, ValueArrayMask& written, ValueArrayWeight& weights, float w)
{
    Accumulate<true>(source, mask, output, written, weights, w);
}

// Called once per mix. The weights are read but not raised to 1, so a second call would add the
// default's share again: with weight 0.75 and a float default of 8, each call adds 2.
void ValueArrayFillDefaults(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& output)
{
    FillDefaults<false>(defaults, mask, weights, output);
}
void ValueArrayFillDefaultsFloats(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& output)
{
    FillDefaults<true>(defaults, mask, weights, output);
}

// Layers are applied in call order, and each one sees the result of those before it through the
// output and the written flags.
void ValueArrayBlend(const ValueArray& defaults, const ValueArray& source, const ValueArrayMask& mask, bool additive, ValueArray& output, ValueArrayMask& written, float w)
{
    Blend<false>(defaults, source, mask, additive, output, written, w);
}
void ValueArrayBlendFloats(const ValueArray& defaults, const ValueArray& source, const ValueArrayMask& mask, bool additive, ValueArray& output, ValueArrayMask& written, float w)
{
    Blend<true>(defaults, source, mask, additive, output, written, w);
}

void ValueArraySubtract(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& output) { Subtract<false>(reference, mask, output); }
void ValueArraySubtractFloats(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& output) { Subtract<true>(reference, mask, output); }

void ValueArrayAddDelta(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& output, float w) { AddDelta<false>(a, b, mask, output, w); }
void ValueArrayAddDeltaFloats(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& output, float w) { AddDelta<true>(a, b, mask, output, w); }

// ---- One transform binding ----------------------------------------------------------------------

void CopyValueArrayTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray& source, ValueArray& destination)
{
    CopyTransformEntries(positionIndex, rotationIndex, scaleIndex, source, destination);
}

// An index of -1 means the transform has no such part, and it is tested before the mask is
// indexed. No other value is treated as missing, so the rest must be valid in each array used.
// Note that w comes before the written flags and weights here, while the whole-array function
// takes it last.
void ValueArrayAccumulateTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray& source, const ValueArrayMask& mask,
    ValueArray& output, float w, ValueArrayMask& written, ValueArrayWeight& weights)
{
    if (positionIndex != -1 && mask.m_PositionValues[positionIndex])
        AccumulateVector(output.m_PositionValues[positionIndex], source.m_PositionValues[positionIndex], weights.m_PositionValues[positionIndex], written.m_PositionValues[positionIndex], w);
    if (rotationIndex != -1 && mask.m_QuaternionValues[rotationIndex])
        AccumulateRotation(output.m_QuaternionValues[rotationIndex], source.m_QuaternionValues[rotationIndex], weights.m_QuaternionValues[rotationIndex], written.m_QuaternionValues[rotationIndex], w);
    if (scaleIndex != -1 && mask.m_ScaleValues[scaleIndex])
        AccumulateVector(output.m_ScaleValues[scaleIndex], source.m_ScaleValues[scaleIndex], weights.m_ScaleValues[scaleIndex], written.m_ScaleValues[scaleIndex], w);
}

void ValueArrayFillDefaultsTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray* defaults, const ValueArrayMask& mask,
    const ValueArrayWeight& weights, ValueArray& output)
{
    if (defaults != nullptr && positionIndex != -1 && mask.m_PositionValues[positionIndex])
        FillVector(output.m_PositionValues[positionIndex], defaults->m_PositionValues[positionIndex], weights.m_PositionValues[positionIndex]);
    // Rotations go to the kernel even without defaults, as in the whole-array fill, whereas
    // positions and scales are skipped then.
    if (rotationIndex != -1 && mask.m_QuaternionValues[rotationIndex])
        FillRotation(output.m_QuaternionValues[rotationIndex], defaults != nullptr ? &defaults->m_QuaternionValues[rotationIndex] : nullptr, weights.m_QuaternionValues[rotationIndex]);
    if (defaults != nullptr && scaleIndex != -1 && mask.m_ScaleValues[scaleIndex])
        FillVector(output.m_ScaleValues[scaleIndex], defaults->m_ScaleValues[scaleIndex], weights.m_ScaleValues[scaleIndex]);
}

// The single-transform counterpart of the layer blend, using the same written flags, so both forms
// can work on one output as long as a given entry is blended only once per layer.
void ValueArrayBlendTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray& defaults, const ValueArray& source,
    const ValueArrayMask& mask, float w, bool additive, ValueArray& output, ValueArrayMask& written)
{
    if (positionIndex != -1 && mask.m_PositionValues[positionIndex])
    {
        bool& wr = written.m_PositionValues[positionIndex];
        // A copy, because the kernel writes to the output entry that this value may come from.
        float3 p = wr ? output.m_PositionValues[positionIndex] : defaults.m_PositionValues[positionIndex];
        BlendVector(output.m_PositionValues[positionIndex], p, source.m_PositionValues[positionIndex], w, additive);
        wr = true;
    }
    if (rotationIndex != -1 && mask.m_QuaternionValues[rotationIndex])
    {
        bool& wr = written.m_QuaternionValues[rotationIndex];
        float4 p = wr ? output.m_QuaternionValues[rotationIndex] : defaults.m_QuaternionValues[rotationIndex];
        BlendRotation(output.m_QuaternionValues[rotationIndex], p, source.m_QuaternionValues[rotationIndex], w, additive);
        wr = true;
    }
    if (scaleIndex != -1 && mask.m_ScaleValues[scaleIndex])
    {
        bool& wr = written.m_ScaleValues[scaleIndex];
        float3 p = wr ? output.m_ScaleValues[scaleIndex] : defaults.m_ScaleValues[scaleIndex];
        BlendVector(output.m_ScaleValues[scaleIndex], p, source.m_ScaleValues[scaleIndex], w, additive);
        wr = true;
    }
}

// There is no mask here: each part with an index other than -1 is changed, so the caller decides
// beforehand which parts are wanted. The reference is a single transform and not an array, so the
// indices apply to values only.
void SubtractTransformReference(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const xform& reference, ValueArray& values)
{
    if (positionIndex != -1)
        SubtractVector(values.m_PositionValues[positionIndex], reference.t);
    if (rotationIndex != -1)
        SubtractRotation(values.m_QuaternionValues[rotationIndex], reference.q);
    if (scaleIndex != -1)
        SubtractVector(values.m_ScaleValues[scaleIndex], reference.s);
}

// Like the array form, this adds w times the change from b to a, and it too expects the output to
// hold finished values. No mask is consulted; passing -1 is the way to leave a part out.
void AddTransformDelta(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const xform& a, const xform& b, ValueArray& output, float w)
{
    if (positionIndex != -1)
        AddVectorDelta(output.m_PositionValues[positionIndex], a.t, b.t, w);
    if (rotationIndex != -1)
        AddRotationDelta(output.m_QuaternionValues[rotationIndex], a.q, b.q, w);
    if (scaleIndex != -1)
        AddVectorDelta(output.m_ScaleValues[scaleIndex], a.s, b.s, w);
}
