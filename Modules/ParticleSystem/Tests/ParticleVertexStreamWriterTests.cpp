// The per-particle block of custom vertex layouts: where each stream lands, the values written
// once per frame, unknown codes, and the block's memory.
#include "Modules/ParticleSystem/Rendering/ParticleVertexStreamWriter.h"
#include "Modules/ParticleSystem/Tests/ParticleQuadTestSupport.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/ThreadId.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <vector>

namespace
{
// A block for `particles` under `list`, pre-filled with a marker byte, and the slots it got.
struct FilledBlock
{
    // The slots in `table` point into this vector, so a copy of a FilledBlock would still point
    // into the original's storage.
    std::vector<float> storage;
    StreamSlotTable table;
    uint32_t stride = 0;

    FilledBlock(const ParticleVertexStreamList& list, const ParticleSystemParticles& particles, bool rotation3D = false, const float* frameCount = nullptr,
                const float* frames = nullptr)
    {
        // The stride is in bytes, while storage counts floats, hence the division by 4 below.
        stride = ComputeParticleStreamBlockStride(list);
        // Rows are rounded up to whole groups of four particles, plus four spare floats. Five
        // particles at a stride of 4 bytes need 8 rows and get 8 + 4 = 12 floats. The -7 shows
        // which of them were written.
        storage.assign(RoundUpParticleCount(particles.GetCount(), 4) * stride / 4 + 4, -7.0f);
        FillParticleVertexStreams(list, Base(), stride, rotation3D, frameCount, particles, frames, table);
    }
    uint8_t* Base() { return reinterpret_cast<uint8_t*>(storage.data()); }
    // A slot is the address of the code's value for particle 0, and each further particle is one
    // stride on. The code must be in the list, as other slots are null.
    const float* Value(uint8_t code, size_t particle) const
    {
        return reinterpret_cast<const float*>(table.slots[code] + particle * stride);
    }
    // For codes that only mark their presence the offset is 0, because their slot is the block's
    // start.
    ptrdiff_t Offset(uint8_t code) { return table.slots[code] - Base(); }
};
} // namespace

// Position and colour are part of every such vertex and take no room in the block; their slots
// only need to differ from null.
TEST(ParticleVertexStreamWriter, SlotsFollowTheListAndFixedCodesOnlyMarkPresence)
{
    ParticleSystemParticles particles;
    ResetParticles(particles, 1);
    // Size1, Center and SeedRandom2 pack 1 + 3 floats into the first texture channel and 2 into
    // the second: the writer's places and the layout's channels must agree.
    FilledBlock block(StreamListOf({kVertexStreamColor, kVertexStreamSizeX, kVertexStreamPosition, kVertexStreamCenter, kVertexStreamSeedRandomXY}), particles);
    // Six floats: one for the size, three for the centre and two for the randoms.
    EXPECT_EQ(block.stride, 24u);
    EXPECT_EQ(block.Offset(kVertexStreamSizeX), 0);
    EXPECT_EQ(block.Offset(kVertexStreamCenter), 4);
    EXPECT_EQ(block.Offset(kVertexStreamSeedRandomXY), 16);
    // The same address as SizeX: a fixed code neither moves on the place of the next stream nor
    // has a value of its own here.
    EXPECT_EQ(block.Offset(kVertexStreamPosition), 0);
    EXPECT_EQ(block.Offset(kVertexStreamColor), 0);
    EXPECT_EQ(block.table.slots[kVertexStreamNormal], nullptr);
    EXPECT_EQ(block.table.slots[kVertexStreamUV], nullptr);

    ParticleVertexLayout layout;
    // The fixed codes stand in another order than in the block above; the number of extra bytes
    // must still match.
    BuildParticleVertexLayout(StreamListOf({kVertexStreamPosition, kVertexStreamColor, kVertexStreamSizeX, kVertexStreamCenter, kVertexStreamSeedRandomXY}),
                              nullptr, layout);
    EXPECT_EQ(layout.extraStreamBytes, block.stride);
    // The 1 + 3 floats fill the first texture channel, so the 2 randoms start the second.
    EXPECT_EQ(layout.channels[kShaderChannelTexCoord0].dimension, 4);
    EXPECT_EQ(layout.channels[kShaderChannelTexCoord1].dimension, 2);

    // The order of the fixed codes does not change the vertex.
    ParticleVertexLayout reversed;
    BuildParticleVertexLayout(StreamListOf({kVertexStreamColor, kVertexStreamPosition, kVertexStreamUV}), nullptr, reversed);
    BuildParticleVertexLayout(StreamListOf({kVertexStreamPosition, kVertexStreamColor, kVertexStreamUV}), nullptr, layout);
    EXPECT_EQ(reversed.stride, layout.stride);
    EXPECT_EQ(reversed.channelMask, layout.channelMask);
    // Compares all the channels byte by byte, so a difference in any offset, format or dimension
    // counts.
    EXPECT_EQ(std::memcmp(&reversed.channels, &layout.channels, sizeof(layout.channels)), 0);
}

// Covers a list with no codes, one with no room for an end code, and one with a code the writer
// does not know.
TEST(ParticleVertexStreamWriter, ListBoundsAndUnknownCodes)
{
    ParticleSystemParticles particles;
    ResetParticles(particles, 2);
    {
        FilledBlock empty(StreamListOf({}), particles);
        for (uint8_t*& slot : empty.table.slots)
            EXPECT_EQ(slot, nullptr);
    }
    {
        // 45 codes without an end code are all read, and nothing after them.
        ParticleVertexStreamList full;
        // Speed is repeated, and each repeat takes its own 4 bytes; the last code differs so that
        // its place can be checked.
        std::memset(full.codes, kVertexStreamSpeed, sizeof(full.codes));
        full.codes[kMaxParticleVertexStreams - 1] = kVertexStreamNormalizedAge;
        FilledBlock block(full, particles);
        EXPECT_EQ(block.stride, 4u * kMaxParticleVertexStreams);
        // The last of 45 places starts at 4 * 44 = 176 of 180 bytes, so the reading went right up
        // to the end of the array.
        EXPECT_EQ(block.Offset(kVertexStreamNormalizedAge), 4 * (kMaxParticleVertexStreams - 1));
    }
    // Begins after the blocks above, so the count below covers just the two lists that follow.
    LogCapture log;
    FilledBlock with(StreamListOf({kVertexStreamPosition, 200, kVertexStreamSizeX, kVertexStreamCenter, kVertexStreamSpeed}), particles);
    FilledBlock without(StreamListOf({kVertexStreamPosition, kVertexStreamSizeX, kVertexStreamCenter, kVertexStreamSpeed}), particles);
    // One report for the list, not one per particle, though the buffer holds two.
    EXPECT_EQ(log.Count("Unexpected Particle System vertex stream (200)"), 1u);
    // The unknown code takes no room, so the streams after it land where they would without it.
    for (uint8_t code : {kVertexStreamSizeX, kVertexStreamCenter, kVertexStreamSpeed})
        EXPECT_EQ(with.Offset(code), without.Offset(code)) << int(code);
}

// One particle with a different number in each channel, so each expected value can be traced to
// its source.
TEST(ParticleVertexStreamWriter, ValuesOfOneParticle)
{
    ParticleSystemParticles particles;
    // Both optional channels are switched on before the particle is added, since they are written
    // through Channel just below.
    particles.EnableSize();
    particles.EnableAngularVelocity();
    ResetParticles(particles, 1);
    // The current size is 2 and the start size 9; a result of 2 proves that the size channel is
    // the one read.
    particles.Channel(kParticleSizeX)[0] = 2.0f;
    particles.Channel(kParticleStartSizeX)[0] = 9.0f;
    particles.Channel(kParticleRotationZ)[0] = 0.25f;
    particles.Channel(kParticleAngularVelocityZ)[0] = 1.5f;
    // Own and animated velocity add up to 1 + 2 = 3 along x. With 4 along y, the speed is the
    // square root of 9 + 16, which is 5.
    particles.Channel(kParticleVelocityX)[0] = 1.0f;
    particles.Channel(kParticleAnimatedVelocityX)[0] = 2.0f;
    particles.Channel(kParticleVelocityY)[0] = 4.0f;
    // Ages are stored in percent of the lifetime, so 50 is a normalised age of 0.5.
    particles.Channel(kParticleAge)[0] = 50.0f;

    struct Case
    {
        const char* label;
        uint8_t code;
        std::vector<float> expected;
    };
    // Rows for data the buffer does not keep expect zeros rather than the -7 marker: the writer
    // must fill every stream in the list, with or without a source.
    const Case cases[] = {
        {"size without per-axis sizes repeats x, from the size channel", kVertexStreamSizeXYZ, {2.0f, 2.0f, 2.0f}},
        {"2D rotation in the 3D stream", kVertexStreamRotation3D, {0.0f, 0.0f, 0.25f}},
        {"2D angular velocity in the 3D stream", kVertexStreamRotationSpeed3D, {0.0f, 0.0f, 1.5f}},
        {"velocity is the total velocity", kVertexStreamVelocity, {3.0f, 4.0f, 0.0f}},
        {"speed", kVertexStreamSpeed, {5.0f}},
        {"normalised age", kVertexStreamNormalizedAge, {0.5f}},
        {"inverse start lifetime", kVertexStreamInverseStartLifetime, {0.5f}},
        {"custom data the buffer does not keep", kVertexStreamCustomData1XYZW, {0.0f, 0.0f, 0.0f, 0.0f}},
        {"noise the buffer does not keep", kVertexStreamNoiseSumXYZ, {0.0f, 0.0f, 0.0f}},
        {"frames without a frame array", kVertexStreamSheetFrame, {0.0f}},
        {"seed randoms of seed 0", kVertexStreamSeedRandomXYZW, {0.2516508f, 0.9360644f, 0.4596905f, 0.5123623f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Position adds no bytes, so the stride is exactly that of the code under test.
        FilledBlock block(StreamListOf({kVertexStreamPosition, c.code}), particles);
        // Checked first, because a shorter row would make the loop below read past the stream.
        ASSERT_EQ(block.stride, 4u * c.expected.size());
        for (size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_NEAR(block.Value(c.code, 0)[k], c.expected[k], 1e-7f) << k;
    }
}

// Three-axis sizes are switched on but the current-size channel is not, so the writer has to fall
// back on the start sizes.
TEST(ParticleVertexStreamWriter, ThreeAxisValuesAndFrames)
{
    ParticleSystemParticles particles;
    particles.EnableRotation3D();
    particles.EnableSize3D();
    ResetParticles(particles, 1);
    particles.Channel(kParticleRotationX)[0] = 0.1f;
    particles.Channel(kParticleRotationY)[0] = 0.2f;
    particles.Channel(kParticleRotationZ)[0] = 0.3f;
    particles.Channel(kParticleStartSizeY)[0] = 4.0f;
    for (bool rotation3D : {false, true})
    {
        FilledBlock block(StreamListOf({kVertexStreamRotation3D, kVertexStreamSizeXY}), particles, rotation3D);
        // The flag decides, not the buffer: without it x is written as 0 although the channel
        // holds 0.1. The z angle is written either way.
        EXPECT_EQ(block.Value(kVertexStreamRotation3D, 0)[0], rotation3D ? 0.1f : 0.0f);
        EXPECT_EQ(block.Value(kVertexStreamRotation3D, 0)[2], 0.3f);
        // Without the size channel the start sizes are the sizes.
        EXPECT_EQ(block.Value(kVertexStreamSizeXY, 0)[1], 4.0f);
    }
    const float frameCount = 16.0f;
    // Filled up to a full group of four, although there is one particle.
    const float frames[4] = {0.999f, 0.0f, 0.0f, 0.0f};
    FilledBlock block(StreamListOf({kVertexStreamSheetBlend, kVertexStreamSheetFrame}), particles, false, &frameCount, frames);
    // 0.999 * 16 is 15.984: the blend is its fraction, 0.984, and the frame below is the whole
    // number. The fraction loses some precision in the subtraction, hence the tolerance.
    EXPECT_NEAR(block.Value(kVertexStreamSheetBlend, 0)[0], 0.984f, 1e-6f);
    EXPECT_EQ(block.Value(kVertexStreamSheetFrame, 0)[0], 0.999f * 16.0f);
}

// Seed randoms depend on the seed alone, so they hold for a particle's life; age randoms also take
// in the truncated age step.
TEST(ParticleVertexStreamWriter, SeedRandomsStayWhileAgeRandomsFollowTheAgeStep)
{
    ParticleSystemParticles particles;
    ResetParticles(particles, 3);
    // The age steps are 1/100000 of a lifetime: 10.000001 and 10 share one, 10.00002 does not.
    const float ages[3] = {10.0f, 10.000001f, 10.00002f};
    for (int i = 0; i < 3; ++i)
        particles.Channel(kParticleAge)[i] = ages[i];
    FilledBlock block(StreamListOf({kVertexStreamSeedRandomX, kVertexStreamAgeRandomX}), particles);
    // The ages differ but the seeds do not, so equal values show that the age plays no part here.
    EXPECT_EQ(block.Value(kVertexStreamSeedRandomX, 0)[0], block.Value(kVertexStreamSeedRandomX, 2)[0]);
    EXPECT_EQ(block.Value(kVertexStreamAgeRandomX, 0)[0], block.Value(kVertexStreamAgeRandomX, 1)[0]);
    EXPECT_NE(block.Value(kVertexStreamAgeRandomX, 0)[0], block.Value(kVertexStreamAgeRandomX, 2)[0]);
    // The hash input is the sum of the seed 0, the age step and a fixed offset. An age of 10 gives
    // step 1000000; 10.000001 truncates to the same step, while 10.00002 lands about two steps on.
    EXPECT_EQ(block.Value(kVertexStreamAgeRandomX, 0)[0], ParticleVertexHash(0u + 1000000u + 0x3FB09A55u));
}

// The rows past the last particle, which the last group's padding quads copy, are zeros.
TEST(ParticleVertexStreamWriter, PaddingRowsAreZerosAndAMismatchedStrideWritesNoFurther)
{
    ParticleSystemParticles particles;
    // Five particles make two groups of four, so rows 5 to 7 are padding.
    ResetParticles(particles, 5);
    // One float per row, so the row number is also the index into storage.
    FilledBlock block(StreamListOf({kVertexStreamNormalizedAge}), particles);
    for (size_t row = 5; row < 8; ++row)
        EXPECT_EQ(block.storage[row], 0.0f) << row;

    // A stride too small for the list: the streams that would not fit get no place.
    LogCapture log;
    // Room for two floats in each of 8 rows, while the writer is told a stride of one float and
    // may touch only the first 8.
    std::vector<float> storage(8 * 2, -7.0f);
    StreamSlotTable table;
    FillParticleVertexStreams(StreamListOf({kVertexStreamSpeed, kVertexStreamCenter}), reinterpret_cast<uint8_t*>(storage.data()), 4, false, nullptr, particles,
                              nullptr, table);
    // Speed fills the 4-byte row completely; Center would need 12 more bytes and is left without a
    // slot.
    EXPECT_NE(table.slots[kVertexStreamSpeed], nullptr);
    EXPECT_EQ(table.slots[kVertexStreamCenter], nullptr);
    // Floats 8 to 15 lie beyond 8 rows of 4 bytes and must keep the marker.
    for (size_t i = 8; i < storage.size(); ++i)
        EXPECT_EQ(storage[i], -7.0f);
}

// The limit itself still fits on the stack; one byte more goes to the temporary allocator. Both
// must give 16-byte alignment.
TEST(ParticleStreamBlock, StackUpToItsLimitThenTheTemporaryAllocator)
{
    {
        ParticleStreamBlock block(ParticleStreamBlock::kStackBytes);
        EXPECT_TRUE(block.IsOnStack());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.Data()) % 16, 0u);
    }
    // The child sets up its own main-thread allocators, so the allocated size can be checked for
    // exactly 0 at the end.
    ChildResult result = RunInChild([] {
        SetMainThreadId();
        MemoryManager& manager = GetMemoryManager();
        manager.InitializeMainThread();
        BaseAllocator* temp = manager.GetAllocatorForLabel(kMemTempAlloc);
        {
            // The inner scope ends the block's life before the last check.
            ParticleStreamBlock block(ParticleStreamBlock::kStackBytes + 1);
            // Each check has its own exit code, so the parent's failure message tells which one it
            // was.
            CHILD_CHECK_CODE(!block.IsOnStack(), 1);
            CHILD_CHECK_CODE(reinterpret_cast<uintptr_t>(block.Data()) % 16 == 0, 2);
#if !TOVAN_SYSTEM_ALLOCATOR
            // These checks ask the engine's temporary allocator, so they are left out when the
            // system allocator takes its place.
            CHILD_CHECK_CODE(manager.TempAllocatorOwns(block.Data()), 3);
            CHILD_CHECK_CODE(temp->GetAllocatedMemorySize() > 0, 4);
#endif
        }
#if !TOVAN_SYSTEM_ALLOCATOR
        // After the scope the block must have given its memory back.
        CHILD_CHECK_CODE(temp->GetAllocatedMemorySize() == 0, 5);
#endif
        (void)temp;
        return 0;
    });
    // The child's output is printed on failure, as its own checks do not appear in this process.
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

namespace
{
// Float c of particle p's row as `source` describes it.
float DescribedValue(const ParticleRowFloat& source, const ParticleSystemParticles& particles, size_t p)
{
    // A plain second version of what each description means. The writer's rows are compared with
    // it bit by bit, so the order of its arithmetic matters.
    switch (source.source)
    {
        case ParticleRowFloat::kZero:
            return 0.0f;
        case ParticleRowFloat::kChannel:
            return source.channel[p];
        case ParticleRowFloat::kHundredth:
            // Turns a percentage into a fraction: an age of 50 gives 0.5.
            return source.channel[p] * 0.01f;
        case ParticleRowFloat::kSeedRandom:
            // Each component adds its own number to the hash input, so the floats of one stream
            // differ for the same seed.
            return ParticleVertexHash(particles.RandomSeeds()[p] + kParticleStreamRandomOffset + source.component);
        case ParticleRowFloat::kAgeRandom:
        {
            // The intrinsic gives INT32_MIN for NaN and for values out of range, where a C++ cast
            // would be undefined. The sum then wraps as unsigned.
            const uint32_t step = uint32_t(_mm_cvttss_si32(_mm_set_ss(particles.Channel(kParticleAge)[p] * kParticleAgeRandomSteps)));
            return ParticleVertexHash(particles.RandomSeeds()[p] + step + kParticleStreamRandomOffset + source.component);
        }
        case ParticleRowFloat::kLeftToCaller:
            break;
    }
    // Callers skip these floats before they ask; NaN makes a forgotten skip visible.
    return std::nanf("");
}
} // namespace

TEST(ParticleVertexStreamWriter, RowDescriptionsGiveTheFilledRows)
{
    // Every code, on a buffer with every optional channel in use or none of them, with and without
    // 3D rotations: each float the description gives must be the byte the writer fills, and the
    // slots must be the writer's.
    for (bool channels : {false, true})
        for (bool rotation3D : {false, true})
        {
            SCOPED_TRACE(testing::Message() << (channels ? "every channel" : "plain buffer") << (rotation3D ? ", 3D rotation" : ""));
            // A new buffer for each combination, because the channels switched on in one run must
            // not be there in the plain one.
            ParticleSystemParticles particles;
            if (channels)
            {
                particles.EnableSize();
                particles.EnableSize3D();
                particles.EnableRotation3D();
                particles.EnableAngularVelocity();
                particles.EnableNoiseSum();
                particles.EnableNoiseImpulse();
                particles.EnableCustomData(0);
                particles.EnableCustomData(1);
            }
            // Not a multiple of four, so the last group is only partly filled.
            const size_t count = 6;
            ResetParticles(particles, count);
            // A fixed start value gives the same channel values on every run.
            uint32_t state = 12345u;
            for (int c = 0; c < kParticleChannelCount; ++c)
                if (particles.HasChannel(ParticleChannel(c)))
                    for (size_t i = 0; i < count; ++i)
                    {
                        state = state * 1664525u + 1013904223u;
                        // The top 23 bits scaled by 1/65536 give 0 up to just under 128, so the
                        // values run from -60 to just under 68. Negative ages are included.
                        particles.Channel(ParticleChannel(c))[i] = float(state >> 9) * (1.0f / 65536.0f) - 60.0f;
                    }
            // Different seeds, from 0 in steps of 7919, so that a random taken from the wrong
            // particle is noticed.
            for (size_t i = 0; i < count; ++i)
                particles.RandomSeeds()[i] = uint32_t(7919u * i);
            // Ages the step truncation turns to INT32_MIN.
            particles.Channel(kParticleAge)[1] = std::nanf("");
            // Far outside the range of a 32-bit integer, like the NaN above a case for the
            // truncation.
            particles.Channel(kParticleAge)[2] = 1e30f;
            for (uint8_t code = kVertexStreamUV; code < kVertexStreamEnd; ++code)
            {
                SCOPED_TRACE(int(code));
                // SizeX stands in front so that the tested stream usually starts at a non-zero
                // offset. When the code is SizeX itself, the list simply names it twice.
                const ParticleVertexStreamList list = StreamListOf({kVertexStreamPosition, kVertexStreamSizeX, code, kVertexStreamColor});
                FilledBlock block(list, particles, rotation3D);
                std::vector<ParticleRowFloat> floats(block.stride / 4);
                StreamSlotTable table;
                // Gets the block's own base address, so the slot pointers can be compared directly
                // with the writer's.
                const bool described = DescribeParticleVertexStreamRows(list, block.Base(), block.stride, rotation3D, particles, floats.data(), table);
                // The description takes no frame array, so rows with sheet frames cannot be
                // described and the call must refuse them.
                if (code == kVertexStreamSheetBlend || code == kVertexStreamSheetFrame)
                {
                    EXPECT_FALSE(described);
                    continue;
                }
                ASSERT_TRUE(described);
                EXPECT_EQ(std::memcmp(table.slots, block.table.slots, sizeof(table.slots)), 0);
                // Total velocity and speed combine several channels, so a description by a single
                // channel may leave them to the caller.
                const bool motion = code == kVertexStreamVelocity || code == kVertexStreamSpeed;
                for (size_t f = 0; f < floats.size(); ++f)
                {
                    if (floats[f].source == ParticleRowFloat::kLeftToCaller)
                    {
                        // Limits which codes may be left open; otherwise a description that left
                        // every float to the caller would pass.
                        EXPECT_TRUE(motion || code == kVertexStreamUV || code == kVertexStreamUV2 || code == kVertexStreamCenter ||
                                    code == kVertexStreamCornerIndex)
                            << f;
                        continue;
                    }
                    for (size_t p = 0; p < count; ++p)
                    {
                        const float described = DescribedValue(floats[f], particles, p);
                        const float filled = reinterpret_cast<const float*>(block.Base() + p * block.stride)[f];
                        // Compares bits because NaN never equals itself and 0 equals -0; both
                        // would hide or invent a difference under ==.
                        EXPECT_EQ(std::memcmp(&described, &filled, 4), 0) << "float " << f << " of particle " << p << ": " << described << " against " << filled;
                    }
                }
            }
        }
}

TEST(ParticleVertexStreamWriter, RowDescriptionsRefuseWhatOnlyTheBlockCanHold)
{
    ParticleSystemParticles particles;
    ResetParticles(particles, 1);
    // Room for four floats per code, the widest stream, whatever the list.
    std::vector<ParticleRowFloat> floats(kMaxParticleVertexStreams * 4);
    std::vector<uint8_t> base(16);
    StreamSlotTable table;
    // One float for the age and two for the sizes make 12 bytes. Only that stride is accepted,
    // neither 8 nor 16.
    const ParticleVertexStreamList ages = StreamListOf({kVertexStreamNormalizedAge, kVertexStreamSizeXY});
    EXPECT_TRUE(DescribeParticleVertexStreamRows(ages, base.data(), 12, false, particles, floats.data(), table));
    EXPECT_FALSE(DescribeParticleVertexStreamRows(ages, base.data(), 8, false, particles, floats.data(), table)) << "a stride too short";
    EXPECT_FALSE(DescribeParticleVertexStreamRows(ages, base.data(), 16, false, particles, floats.data(), table)) << "a stride too long";
    ParticleVertexStreamList unknown = ages;
    // Replaces the sizes, so the known streams need just 4 bytes. The stride of 4 below therefore
    // fits, and the refusal can come only from the unknown code.
    unknown.codes[1] = uint8_t(kVertexStreamEnd + 3);
    LogCapture log;
    EXPECT_FALSE(DescribeParticleVertexStreamRows(unknown, base.data(), 4, false, particles, floats.data(), table)) << "a code past the end code";
}
