/*
 * Checks that clips built from streamed, dense and constant curves sample to the expected values,
 * and that damaged clip data is refused before a sampler could read it. A test packs keys into
 * words or points at dense samples, builds a clip, and then creates a ClipMemory, which holds the
 * streamed cursor, and a ClipOutput, which receives the values. EvaluateClip fills the whole
 * output, while SampleClipCurve returns one curve through the same memory. Later tests count
 * blocks with an allocator that runs out, and damage one field at a time to see which problem the
 * validation reports.
 */
#include <gtest/gtest.h>
#include <bit>
#include <cmath>
#include "Runtime/Animation/ClipMemory.h"
#include "Runtime/Animation/ClipMuscleConstantOperations.h"
#include "Runtime/Testing/Animation/ClipStreamPacker.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();

// Three Hermite curves of 20 keys with varied values and slopes.
AnimationCurve SourceCurve(int curve)
{
    // Keys lie 0.1 s apart from 0 to 1.9. Both slopes of a key are equal, so the curve has no kink
    // there, and the curve number changes phase, height and slopes so that mixed-up curves would
    // show.
    AnimationCurve c;
    for (int k = 0; k < 20; ++k)
    {
        Keyframe key(0.1f * k, std::sin(0.7f * k + curve) * (curve + 1));
        key.inSlope = std::cos(0.3f * k * (curve + 1));
        key.outSlope = key.inSlope;
        c.AddKey(key);
    }
    return c;
}

class ClipSampling : public ::testing::Test
{
protected:
    LabelAllocator allocator{kMemAnimation};

    // The curve count must exceed the highest curve number in the packed keys, because validation
    // refuses a key that names a curve beyond it.
    Clip* StreamedClipOf(const dynamic_array<uint32_t>& words, uint32_t curves)
    {
        TestClipDefinition d;
        d.streamWords = words.data();
        d.streamWordCount = uint32_t(words.size());
        d.streamCurveCount = curves;
        return CreateTestClip(d, allocator);
    }
};

// Two curves of three frames: curve c at frame f is 10 f + c.
const float kDenseSamples[] = {0, 1, 10, 11, 20, 21};

// Samples are stored frame by frame, so curve c of frame f is at index 2 f + c. The first frame
// lies at 1 s, not 0, so a sampler that ignored the begin time would miss.
Clip* DenseClipOf(AnimationAllocator& allocator, const float* constants = nullptr, uint32_t constantCount = 0)
{
    TestClipDefinition d;
    d.denseSamples = kDenseSamples;
    d.denseFrameCount = 3;
    d.denseCurveCount = 2;
    d.denseSampleRate = 10.0f;
    d.denseBeginTime = 1.0f;
    d.constants = constants;
    d.constantCount = constantCount;
    return CreateTestClip(d, allocator);
}
}

TEST_F(ClipSampling, StreamedCurvesMatchTheirSourceCurvesForwardBackAndTwice)
{
    AnimationCurve sources[3] = {SourceCurve(0), SourceCurve(1), SourceCurve(2)};
    dynamic_array<StreamedKey> keys;
    for (int c = 0; c < 3; ++c)
        AppendCurveSegments(sources[c], c, keys);
    // The keys were appended one curve after the other, although the stream is read in order of
    // time.
    dynamic_array<uint32_t> words = PackStreamedKeys(keys);
    Clip* clip = StreamedClipOf(words, 3);
    ASSERT_TRUE(ClipIsValid(*clip, nullptr));
    ClipMemory* memory = CreateClipMemory(*clip, allocator);
    ClipOutput* output = CreateClipOutput(*clip, allocator);
    // Time only rises here, so the cursor moves forward through the stream. At 60 steps per second
    // there are six steps between keys, and the last one, at about 2.17 s, lies past the final key
    // at 1.9.
    for (int frame = 0; frame <= 130; ++frame)
    {
        float t = frame / 60.0f;
        EvaluateClip(*clip, t, *memory, *output);
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(output->m_Values[c], sources[c].Evaluate(t), 1e-6f) << "curve " << c << " at " << t;
    }

    // Going back refills from the start: the same values as a fresh cache.
    ClipMemory* fresh = CopyClipMemory(*memory, allocator);
    // The copy does not take over the cached time of 130 / 60 s. Minus infinity lies before any
    // clip time, so its first sample reads the stream from the beginning.
    EXPECT_EQ(fresh->m_StreamedCache.m_CachedTime, -kInfinity);
    float back[3], again[3];
    for (int c = 0; c < 3; ++c)
        back[c] = SampleClipCurve(*clip, 0.55f, *memory, c);
    for (int c = 0; c < 3; ++c)
        again[c] = SampleClipCurve(*clip, 0.55f, *fresh, c);
    // Compared byte for byte: both caches must end up with the same keys, not merely with close
    // values.
    EXPECT_EQ(memcmp(back, again, sizeof(back)), 0);

    // The same time again reads nothing: the cursor stays.
    const int32_t cursor = memory->m_StreamedCache.m_Cursor;
    // The curves were just sampled at 0.55 through the same memory, so EvaluateClip finds the
    // cache already at that time.
    EvaluateClip(*clip, 0.55f, *memory, *output);
    EXPECT_EQ(memory->m_StreamedCache.m_Cursor, cursor);

    DestroyClipMemory(fresh, allocator);
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(memory, allocator);
    DestroyClip(clip, allocator);
}

// A time turns into a frame position as (time - begin) * rate, so 1.05 gives 0.5 and 0.95 gives
// -0.5. The times at the end include infinity, NaN and 1e30: converting those to an integer is
// undefined in C++, so they have to be bounded before they become a frame index.
TEST_F(ClipSampling, DenseClipsClampAfterTheEndAndExtrapolateLessThanAFrameBeforeTheStart)
{
    Clip* clip = DenseClipOf(allocator);
    ClipMemory* memory = CreateClipMemory(*clip, allocator);
    ClipOutput* output = CreateClipOutput(*clip, allocator);
    struct Case
    {
        float time;
        float curve0;
    };
    // Frames at 1.0, 1.1 and 1.2 seconds.
    const Case cases[] = {
        {1.05f, 5.0f},   // between frames 0 and 1
        {1.35f, 20.0f},  // 1.5 frames past the end: the last frame
        {0.95f, -5.0f},  // half a frame early: frames 0 and 1 with fraction -0.5
        {0.85f, 0.0f},   // 1.5 frames early: frame 0
    };
    for (const Case& c : cases)
    {
        EvaluateClip(*clip, c.time, *memory, *output);
        EXPECT_NEAR(output->m_Values[0], c.curve0, 1e-4f) << c.time;
        // Curve 1 is one above curve 0 in each frame, so it stays one above when interpolated,
        // extrapolated or clamped.
        EXPECT_NEAR(output->m_Values[1], c.curve0 + 1.0f, 1e-4f) << c.time;
        EXPECT_NEAR(SampleClipCurve(*clip, c.time, *memory, 1), c.curve0 + 1.0f, 1e-4f) << c.time;
    }
    // Times no frame index can hold stay inside the samples.
    for (float t : {kInfinity, -kInfinity, 1e30f, std::nanf("")})
        EvaluateClip(*clip, t, *memory, *output);
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(memory, allocator);
    DestroyClip(clip, allocator);
}

TEST_F(ClipSampling, CurvesAreNumberedStreamedDenseThenConstant)
{
    dynamic_array<StreamedKey> keys;
    // The last two numbers are the linear and the constant term of the segment, so at 0.1 s the
    // curve gives 1 * 0.1 + 100 = 100.1.
    keys.push_back({0.0f, 0, 0.0f, 0.0f, 1.0f, 100.0f});
    dynamic_array<uint32_t> words = PackStreamedKeys(keys);
    const float constants[] = {7.0f, 8.0f};
    TestClipDefinition d;
    d.streamWords = words.data();
    d.streamWordCount = uint32_t(words.size());
    d.streamCurveCount = 1;
    d.denseSamples = kDenseSamples;
    d.denseFrameCount = 3;
    d.denseCurveCount = 2;
    d.denseSampleRate = 10.0f;
    d.constants = constants;
    d.constantCount = 2;
    Clip* clip = CreateTestClip(d, allocator);
    ASSERT_EQ(GetClipCurveCount(*clip), 5u);
    ClipMemory* memory = CreateClipMemory(*clip, allocator);
    ClipOutput* output = CreateClipOutput(*clip, allocator);
    EvaluateClip(*clip, 0.1f, *memory, *output);
    // One streamed curve, then two dense ones at frame 1, then two constants. Bindings refer to
    // curves by this numbering, so changing the order would make them read other curves.
    const float expected[] = {100.1f, 10.0f, 11.0f, 7.0f, 8.0f};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR(output->m_Values[i], expected[i], 1e-4f) << i;
        EXPECT_NEAR(SampleClipCurve(*clip, 0.1f, *memory, i), expected[i], 1e-4f) << i;
    }

    // Only the keyed curves: the constants are not copied.
    ClipMemory* keyedOnly = CreateClipMemoryForCount(*clip, 3, allocator);
    ASSERT_NE(keyedOnly, nullptr);
    EXPECT_EQ(keyedOnly->m_ConstantCount, 0);
    // The output must be made for the same count as the memory: evaluating with the full memory
    // would write five values into room for three.
    ClipOutput* three = CreateClipOutputForCount(3, allocator);
    EvaluateClip(*clip, 0.1f, *keyedOnly, *three);
    EXPECT_NEAR(three->m_Values[2], 11.0f, 1e-4f);
    {
        // Fewer than the keyed curves would be written past such an output.
        LogCapture log;
        EXPECT_EQ(CreateClipMemoryForCount(*clip, 2, allocator), nullptr);
        // Six is more than the five curves the clip has.
        EXPECT_EQ(CreateClipMemoryForCount(*clip, 6, allocator), nullptr);
        EXPECT_EQ(log.CountOfType(kLogTypeError), 2u);
    }
    DestroyClipOutput(three, allocator);
    DestroyClipMemory(keyedOnly, allocator);
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(memory, allocator);
    DestroyClip(clip, allocator);
}

TEST_F(ClipSampling, AClipWithoutCurvesHasAnOutputWithoutValues)
{
    Clip* clip = CreateClip(allocator);
    ClipMemory* memory = CreateClipMemory(*clip, allocator);
    ClipOutput* output = CreateClipOutput(*clip, allocator);
    ASSERT_NE(output, nullptr);
    // No values means a null array inside a valid output, so code that walks m_Values must go by
    // the curve count.
    EXPECT_EQ(output->m_Values, nullptr);
    EvaluateClip(*clip, 0.5f, *memory, *output);
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(memory, allocator);
    DestroyClip(clip, allocator);
    // Destroying null does nothing, so cleanup code may call these without a check.
    DestroyClip(nullptr, allocator);
    DestroyClipMemory(nullptr, allocator);
    DestroyClipOutput(nullptr, allocator);
}

namespace
{
// Fails the n-th allocation and every one after it.
class LiveCountingFailingAllocator final : public AnimationAllocator
{
public:
    explicit LiveCountingFailingAllocator(int succeeding) : m_Left(succeeding) {}
    void* Allocate(size_t size, size_t alignment) override
    {
        // The count keeps falling after it reaches zero, so once a request has failed the later
        // ones fail too. Constructed with 1, the first call succeeds and the second returns null.
        if (m_Left-- <= 0)
            return nullptr;
        ++m_Live;
        return m_Heap.Allocate(size, alignment);
    }
    void Deallocate(void* block) override
    {
        // Null was never counted as a live block, so giving it back must not lower the count.
        if (block != nullptr)
            --m_Live;
        m_Heap.Deallocate(block);
    }
    int Live() const { return m_Live; }

private:
    LabelAllocator m_Heap{kMemAnimation};
    int m_Left;
    int m_Live = 0;
};
}

TEST_F(ClipSampling, ACreationWhoseSecondBlockFailsGivesBackTheFirstAndAnswersNull)
{
    Clip* clip = DenseClipOf(allocator);
    dynamic_array<StreamedKey> keys;
    keys.push_back({0.0f, 0, 0.0f, 0.0f, 0.0f, 1.0f});
    dynamic_array<uint32_t> words = PackStreamedKeys(keys);
    Clip* streamed = StreamedClipOf(words, 1);
    // Only the creations under test use this allocator; both clips come from the fixture's, so
    // Live() counts nothing else.
    LiveCountingFailingAllocator second(1);
    EXPECT_EQ(CreateClipMemory(*streamed, second), nullptr);
    EXPECT_EQ(CreateClipOutput(*clip, second), nullptr);
    EXPECT_EQ(second.Live(), 0);
    DestroyClip(streamed, allocator);
    DestroyClip(clip, allocator);
}

namespace
{
// `damage` breaks one thing in a valid clip or constant, and `problem` is a part of the message
// the validation must then report. The lambdas in the table capture nothing, which lets them
// convert to plain function pointers.
struct DamagedClip
{
    const char* name;
    void (*damage)(Clip& clip, ClipMuscleConstant& constant);
    const char* problem;
};

// In the stream used below, word 1 is the key count of the first frame and word 2 the curve of its
// first key. The last frame has no keys and takes two words, with its time in the first of them.
uint32_t* Words(Clip& clip) { return clip.m_StreamedClip.data.Get(); }

// The clip has two streamed and two dense curves, so keys may name curves 0 and 1, index entries
// may name 0 to 3, and the dense array needs 3 * 2 = 6 samples. An index of -1 means unbound,
// which is why the negative entry is -2. The key count 0x40000000 times a key size that is a
// multiple of four bytes wraps to 0 in 32 bits, so a sum done in 32 bits would let it through.
const DamagedClip kDamagedClips[] = {
    {"last frame not at +infinity", [](Clip& c, ClipMuscleConstant&) { Words(c)[c.m_StreamedClip.dataSize - 2] = std::bit_cast<uint32_t>(5.0f); },
        "does not end with a frame at +infinity"},
    {"key of a curve beyond the count", [](Clip& c, ClipMuscleConstant&) { Words(c)[2] = 2; }, "names a curve beyond"},
    {"negative key curve", [](Clip& c, ClipMuscleConstant&) { Words(c)[2] = uint32_t(-1); }, "names a curve beyond"},
    {"frame beyond the data", [](Clip& c, ClipMuscleConstant&) { Words(c)[1] = 1000; }, "reaches beyond the streamed data"},
    {"frame count overflowing", [](Clip& c, ClipMuscleConstant&) { Words(c)[1] = 0x40000000u; }, "reaches beyond the streamed data"},
    {"cut frame header", [](Clip& c, ClipMuscleConstant&) { c.m_StreamedClip.dataSize -= 1; }, "cut off"},
    {"dense array too short", [](Clip& c, ClipMuscleConstant&) { c.m_DenseClip.m_SampleArraySize = 5; }, "shorter than frames x curves"},
    {"dense curves without frames", [](Clip& c, ClipMuscleConstant&) { c.m_DenseClip.m_FrameCount = 0; }, "no frame"},
    {"index entry beyond the curves", [](Clip&, ClipMuscleConstant& m) { m.m_IndexArray[9] = 5; }, "names a curve the clip does not have"},
    {"negative index entry", [](Clip&, ClipMuscleConstant& m) { m.m_IndexArray[9] = -2; }, "names a curve the clip does not have"},
    {"fewer value deltas than curves", [](Clip&, ClipMuscleConstant& m) { m.m_ValueArrayDeltaCount = 3; }, "fewer start and stop values"},
    {"short reference pose", [](Clip&, ClipMuscleConstant& m) { m.m_ValueArrayReferencePoseCount = 2; }, "fewer reference pose values"},
};
}

TEST_F(ClipSampling, ConstantsTheSamplersCannotReadSafelyAreRefused)
{
    // Clip and constant are built anew for each row, so one row's damage cannot hide or cause the
    // next one's problem.
    for (const DamagedClip& damaged : kDamagedClips)
    {
        dynamic_array<StreamedKey> keys;
        keys.push_back({0.0f, 0, 0.0f, 0.0f, 0.0f, 1.0f});
        keys.push_back({0.0f, 1, 0.0f, 0.0f, 0.0f, 2.0f});
        dynamic_array<uint32_t> words = PackStreamedKeys(keys);
        TestClipDefinition d;
        d.streamWords = words.data();
        d.streamWordCount = uint32_t(words.size());
        d.streamCurveCount = 2;
        d.denseSamples = kDenseSamples;
        d.denseFrameCount = 3;
        d.denseCurveCount = 2;
        Clip* clip = CreateTestClip(d, allocator);
        ClipMuscleConstant* constant = CreateClipMuscleConstant(clip, allocator);
        ASSERT_NE(constant, nullptr);
        float reference[4] = {};
        constant->m_ValueArrayReferencePose.Set(reference);
        constant->m_ValueArrayReferencePoseCount = 4;
        constant->m_IndexArray[9] = 3;
        // Validity is asserted before the damage, so the refusal that follows can only come from
        // the damage.
        ASSERT_TRUE(ClipMuscleConstantIsValid(*constant, nullptr)) << damaged.name;

        damaged.damage(*clip, *constant);
        core::string problem;
        EXPECT_FALSE(ClipMuscleConstantIsValid(*constant, &problem)) << damaged.name;
        // Matching the text shows that the intended check refused the constant, and not some other
        // one.
        EXPECT_NE(problem.find(damaged.problem), core::string::npos) << damaged.name << ": " << problem.c_str();
        // The reference pose is an array on the stack, so it is detached before the constant is
        // destroyed with the heap allocator.
        constant->m_ValueArrayReferencePose.Set(nullptr);
        DestroyClipMuscleConstant(constant, allocator);
        DestroyClip(clip, allocator);
    }
}

TEST_F(ClipSampling, AMuscleConstantIsNotMadeForADamagedClip)
{
    dynamic_array<StreamedKey> keys;
    keys.push_back({0.0f, 0, 0.0f, 0.0f, 0.0f, 1.0f});
    // Keys packed without the second argument pass validation in the test above; the 3.0f is what
    // makes these words fail.
    dynamic_array<uint32_t> words = PackStreamedKeys(keys, 3.0f);
    Clip* clip = StreamedClipOf(words, 1);
    LogCapture log;
    EXPECT_EQ(CreateClipMuscleConstant(clip, allocator), nullptr);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    // A refused clip still belongs to the caller, who has to destroy it.
    DestroyClip(clip, allocator);
}
