// Building clip data from curves: the streamed clip builder's stream layout and what it samples
// back, and dense clips with their frame counts, including ranges and key times no clip can use.
#include <gtest/gtest.h>
#include <bit>
#include <cmath>
#include <limits>
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/ClipMemory.h"
#include "Runtime/Animation/StreamedClipBuilder.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The lowest finite float. A frame at this time sorts before any other finite key, so a curve has
// a value however early it is sampled.
const float kBeforeEveryKey = -std::numeric_limits<float>::max();
// The time of the closing frame, later than any finite time.
const float kStreamEnd = std::numeric_limits<float>::infinity();

float WordAsFloat(const StreamedClip& clip, uint32_t i)
{
    // Stream words are integers. Times and coefficients are float bits kept in them, so they are
    // reinterpreted, not converted.
    return std::bit_cast<float>(clip.data[i]);
}

// An allocator that counts what it gives out.
class LargestBlockAllocator final : public AnimationAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        // Keeps the greatest size asked for, not a total. It stays 0 only while no block of any
        // size above 0 is requested.
        largest = std::max(largest, size);
        return heap.Allocate(size, alignment);
    }
    void Deallocate(void* block) override { heap.Deallocate(block); }
    LabelAllocator heap{kMemAnimation};
    size_t largest = 0;
};

// Owns a builder, the clip built from it and the allocator behind the clip data. A test adds its
// curves first, then calls Build.
class StreamedClipBuilderTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        DestroyStreamedClipBuilder(builder);
        // A test may end before it builds, and then there is no data to give back. Otherwise the
        // data returns to the allocator it came from.
        if (clip.data.Get() != nullptr)
            allocator.Deallocate(clip.data.Get());
    }
    StreamedClip& Build()
    {
        BuildStreamedClip(*builder, clip, allocator);
        return clip;
    }
    // A test may replace this builder, but has to destroy the old one itself, as TearDown only
    // sees the current pointer.
    StreamedClipBuilder* builder = CreateStreamedClipBuilder(4, 16);
    StreamedClip clip;
    LabelAllocator allocator{kMemAnimation};
};

TEST_F(StreamedClipBuilderTest, AnEmptyBuilderGivesTheEndFrameOnly)
{
    StreamedClip& built = Build();
    // A frame begins with two words, its time and its number of keys. The end frame has no keys,
    // so it is just those two.
    ASSERT_EQ(built.dataSize, 2u);
    EXPECT_EQ(WordAsFloat(built, 0), kStreamEnd);
    EXPECT_EQ(built.data[1], 0u);
    EXPECT_EQ(built.curveCount, 4u);
}

// After its two leading words a frame has five words per key: the curve index and four
// coefficients, the last being the value at the frame's time. The first frame takes words 0 to 6,
// the second 7 to 13, and the end frame 14 and 15.
TEST_F(StreamedClipBuilderTest, OneKeyHoldsFromTheLowestFloatAndAtItsTime)
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.5f, 7.0f));
    AddFloatCurve(*builder, 2, curve);
    StreamedClip& built = Build();
    // Two frames of one key each, then the end frame.
    ASSERT_EQ(built.dataSize, 2u * 7 + 2);
    EXPECT_EQ(WordAsFloat(built, 0), kBeforeEveryKey);
    EXPECT_EQ(built.data[1], 1u);
    EXPECT_EQ(built.data[2], 2u);
    EXPECT_EQ(WordAsFloat(built, 6), 7.0f);
    EXPECT_EQ(WordAsFloat(built, 7), 0.5f);
    EXPECT_EQ(WordAsFloat(built, 13), 7.0f);
    EXPECT_EQ(WordAsFloat(built, 14), kStreamEnd);
}

TEST_F(StreamedClipBuilderTest, KeysOfOneTimeShareAFrameLowerCurveFirst)
{
    AnimationCurve a, b;
    a.AddKey(Keyframe(kBeforeEveryKey, 1.0f));
    b.AddKey(Keyframe(kBeforeEveryKey, 2.0f));
    // Added in the order 3, 1, 0, so the ascending order in the frame has to come from the
    // builder's sorting.
    AddFloatCurve(*builder, 3, a);
    AddFloatCurve(*builder, 1, b);
    // A stepped curve's first value holds from the lowest float, whatever its first time.
    const float times[] = {0.25f, 0.75f};
    const int32_t values[] = {5, 9};
    // The integer values come out as floats. The first time, 0.25, appears nowhere in the stream.
    AddSteppedCurve(*builder, 0, times, values, 2);
    StreamedClip& built = Build();
    // The lowest float: curves 0, 1, 3 (a and b start there, so their leading segments are left
    // out and their trailing ones fall there); then 0.75 for curve 0 alone; then the end.
    EXPECT_EQ(WordAsFloat(built, 0), kBeforeEveryKey);
    // Three keys make this frame 2 + 3 * 5 = 17 words, so the next starts at 17. That one has a
    // single key and takes 7, which puts the end frame at 24 and the total at 26.
    ASSERT_EQ(built.data[1], 3u);
    EXPECT_EQ(built.data[2], 0u);
    EXPECT_EQ(WordAsFloat(built, 6), 5.0f);
    EXPECT_EQ(built.data[7], 1u);
    EXPECT_EQ(WordAsFloat(built, 11), 2.0f);
    EXPECT_EQ(built.data[12], 3u);
    EXPECT_EQ(WordAsFloat(built, 17), 0.75f);
    ASSERT_EQ(built.data[18], 1u);
    EXPECT_EQ(built.data[19], 0u);
    EXPECT_EQ(WordAsFloat(built, 23), 9.0f);
    EXPECT_EQ(WordAsFloat(built, 24), kStreamEnd);
    EXPECT_EQ(built.dataSize, 26u);
}

// A stream of a float, a vector and a quaternion curve samples what the curves evaluate.
TEST_F(StreamedClipBuilderTest, TheStreamSamplesLikeTheCurves)
{
    // The fixture's builder has four curves. This test needs eight: one for the float, three for
    // the vector and four for the quaternion.
    DestroyStreamedClipBuilder(builder);
    builder = CreateStreamedClipBuilder(8, 64);
    AnimationCurve f;
    AnimationCurveVec3 v;
    AnimationCurveQuat q;
    for (int k = 0; k < 6; ++k)
    {
        const float t = 0.2f * k;
        Keyframe fk(t, std::sin(1.3f * k));
        fk.inSlope = fk.outSlope = std::cos(0.9f * k);
        f.AddKey(fk);
        KeyframeTpl<Vector3f> vk(t, Vector3f(float(k), std::cos(0.5f * k), -0.5f * k));
        vk.inSlope = vk.outSlope = Vector3f(1.0f, 0.25f * k, -0.5f);
        v.AddKey(vk);
        const float a = 0.3f * k;
        KeyframeTpl<Quaternionf> qk(t, Quaternionf(0.0f, std::sin(a), 0.0f, std::cos(a)));
        q.AddKey(qk);
    }
    // The second argument is a curve's first index. The vector takes 1 to 3, so the quaternion
    // starts at 4. The expected array below uses the same order.
    AddFloatCurve(*builder, 0, f);
    AddVector3Curve(*builder, 1, v);
    AddQuaternionCurve(*builder, 4, q);
    StreamedClip& built = Build();
    StreamedClipCache cache;
    ASSERT_TRUE(CreateStreamedClipCache(built, cache, allocator));
    float out[8];
    for (int i = 0; i < 1000; ++i)
    {
        // Runs from -0.2 to 1.4 while the keys lie between 0 and 1, so both ends are sampled
        // outside the keys. That is why the expected values are clamped.
        const float t = -0.2f + 1.6f * float(i) / 999.0f;
        StreamedClipSampleAll(built, cache, out, t);
        const Vector3f ve = v.EvaluateClamp(t);
        const Quaternionf qe = q.EvaluateClamp(t);
        const float expected[8] = {f.EvaluateClamp(t), ve.x, ve.y, ve.z, qe.x, qe.y, qe.z, qe.w};
        for (int c = 0; c < 8; ++c)
            ASSERT_NEAR(out[c], expected[c], 1e-5f) << "curve " << c << " at " << t;
    }
    DestroyStreamedClipCache(cache, allocator);
}

// A NaN key time cannot be ordered: it is dropped with one warning and the stream stays sorted.
TEST_F(StreamedClipBuilderTest, AKeyAtANaNTimeIsDroppedWithAWarning)
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 1.0f));
    curve.AddKey(Keyframe(1.0f, 2.0f));
    // Put straight into the key list, so the curve's cache has to be invalidated by hand
    // afterwards.
    curve.GetKeys().push_back(Keyframe(std::numeric_limits<float>::quiet_NaN(), 3.0f));
    curve.InvalidateCache();
    LogCapture log;
    // The warning comes from adding the curve, not from building, so the log is captured from just
    // before this call.
    AddFloatCurve(*builder, 0, curve);
    EXPECT_EQ(log.CountOfType(kLogTypeWarning), 1u) << log.All();
    StreamedClip& built = Build();
    float previous = kBeforeEveryKey;
    for (uint32_t at = 0; at < built.dataSize;)
    {
        const float time = WordAsFloat(built, at);
        ASSERT_FALSE(std::isnan(time));
        EXPECT_GE(time, previous);
        previous = time;
        // Steps over the two leading words and five per key. The end frame has no keys, so the
        // last step lands exactly on dataSize.
        at += 2 + 5 * built.data[at + 1];
    }
    EXPECT_EQ(previous, kStreamEnd);
}

TEST(DenseClip, FrameCountsOfRanges)
{
    struct Case
    {
        float begin, end, rate;
        int32_t frames;
    };
    // 30 + 0.99999994 rounds to 31 in single precision: 32 frames.
    const Case cases[] = {{0.0f, 1.0f, 30.0f, 32}, {0.0f, 0.5f, 1.0f, 2}, {0.0f, 0.0f, 30.0f, 2}, {1.0f, 0.0f, 30.0f, 2}, {0.0f, 2.0f, 10.0f, 22}, {0.0f, 0.25f, 10.0f, 4}};
    for (const Case& c : cases)
    {
        LabelAllocator allocator(kMemAnimation);
        DenseClip clip;
        ASSERT_TRUE(clip.Init(3, allocator, c.begin, c.end, c.rate));
        EXPECT_EQ(clip.m_FrameCount, c.frames) << c.begin << " " << c.end << " " << c.rate;
        // One sample per curve and frame, so 32 frames of 3 curves make 96.
        EXPECT_EQ(clip.m_SampleArraySize, uint32_t(c.frames) * 3);
        DenseClipFreeSamples(clip, allocator);
    }
}

// Ranges whose frame count is not a usable number are refused with one error and allocate nothing.
TEST(DenseClip, UnusableRangesAreRefusedWithoutAllocating)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        int32_t curves;
        float end, rate;
    };
    // A NaN range, a rate too large for an integer frame count and an endless range. The last
    // range is ordinary, but 1 << 20 curves over some 300 frames is more than 300 million samples.
    const Case cases[] = {{3, nan, 30.0f}, {3, 1.0f, 1e30f}, {3, kStreamEnd, 30.0f}, {1 << 20, 10.0f, 30.0f}};
    for (const Case& c : cases)
    {
        LargestBlockAllocator allocator;
        LogCapture log;
        DenseClip clip;
        EXPECT_FALSE(clip.Init(c.curves, allocator, 0.0f, c.end, c.rate));
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
        EXPECT_EQ(allocator.largest, 0u);
        // A refused clip still reports two frames while it has no samples, so the frame count
        // alone does not show that there is data.
        EXPECT_EQ(clip.m_FrameCount, 2);
        EXPECT_EQ(clip.m_SampleArray.Get(), nullptr);
    }
}

TEST(DenseClip, ColumnsHoldTheCurvesAtEachFrame)
{
    LabelAllocator allocator(kMemAnimation);
    DenseClip clip;
    // 10 + 0.99999994 rounds to 11, so there are 12 frames. The last lies at 1.1, past the final
    // key, and has to hold the clamped value.
    ASSERT_TRUE(clip.Init(4, allocator, 0.0f, 1.0f, 10.0f));
    AnimationCurve f;
    f.AddKey(Keyframe(0.0f, 0.0f));
    f.AddKey(Keyframe(1.0f, 1.0f));
    AnimationCurveVec3 v;
    v.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1, 2, 3)));
    clip.SampleFloatCurve(0, f);
    clip.SampleVectorCurve(1, v);
    for (int32_t i = 0; i < clip.m_FrameCount; ++i)
    {
        // Samples are stored frame by frame, four floats to a frame. Column 0 is the float curve
        // and 1 to 3 are the vector, whose z stays 3 because it has a single key.
        const float* frame = clip.m_SampleArray.Get() + i * 4;
        EXPECT_FLOAT_EQ(frame[0], f.EvaluateClamp(float(i) / 10.0f)) << i;
        EXPECT_EQ(frame[3], 3.0f);
    }
    DenseClipFreeSamples(clip, allocator);
}
}
