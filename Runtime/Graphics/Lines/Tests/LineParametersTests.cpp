// The shared line parameters: reset values, the consistency rule, the conversion of the older
// start/end form, copy-on-write sharing with jobs, and the vertex count every user shares.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <thread>
#include "Runtime/Graphics/Lines/LineParameters.h"
#include "Runtime/Graphics/Lines/LineVertexCount.h"

namespace
{
// Owns the single reference that Create hands out and gives it back in the destructor, so a test
// that a failed ASSERT leaves early still releases its block. It must not be copied, because a
// copy would release the same reference a second time.
struct ParametersHolder
{
    LineParameters* block = LineParameters::Create(kMemDefault);
    ~ParametersHolder() { block->Release(); }
};
}

TEST(LineParameters, StartsAndResetsToTheDefaults)
{
    ParametersHolder holder;
    LineParameters& p = *holder.block;
    // The wrap modes, multiplier, corner count and lighting flag are all set before the reset, so
    // that one Reset skips or wrongly clears shows up in the checks below.
    p.widthCurve.SetInfinityCodes(AnimationCurve::kWrapRepeat, AnimationCurve::kWrapPingPong);
    p.widthMultiplier = 4.0f;
    p.numCornerVertices = 5;
    p.textureMode = kLineTextureTile;
    p.generateLightingData = 1;
    p.Reset();
    // Reset works on the block in place and must leave the reference count alone, or the holder's
    // Release would no longer match it.
    EXPECT_EQ(p.refCount.load(), 1);
    EXPECT_EQ(p.widthMultiplier, 1.0f);
    // An ASSERT, because the next two checks read key 0 and need it to exist.
    ASSERT_EQ(p.widthCurve.GetKeyCount(), 1);
    EXPECT_EQ(p.widthCurve.GetKey(0).time, 0.0f);
    EXPECT_EQ(p.widthCurve.GetKey(0).value, 1.0f);
    // Reset keeps the wrap modes.
    EXPECT_EQ(p.widthCurve.GetPreInfinityCode(), AnimationCurve::kWrapRepeat);
    EXPECT_EQ(p.numCornerVertices, 0);
    EXPECT_EQ(p.textureMode, 0);
    EXPECT_EQ(p.generateLightingData, 0);
    const ColorRGBAf end = p.colorGradient.Evaluate(1.0f);
    EXPECT_EQ(end.r, 1.0f);
    EXPECT_EQ(end.a, 1.0f);
}

TEST(LineParameters, ConsistencyRuleClampsCountsAndMultiplier)
{
    struct Case
    {
        int32_t corners, caps;
        float multiplier;
        int32_t expectedCorners, expectedCaps;
        float expectedMultiplier;
    };
    // A NaN fails every ordered comparison, so a clamp that only asks whether the value is below 0
    // would let it through. The rule has to turn it into 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first two rows put each count once outside 0..90 and once on the other side or within
    // it: -3 becomes 0, 500 and 200 become 90, and 7 stays. The last row sits on both bounds and
    // has to come back unchanged.
    const Case cases[] = {
        {-3, 500, nan, 0, 90, 0.0f},
        {200, 7, -1.0f, 90, 7, 0.0f},
        {90, 0, 2.5f, 90, 0, 2.5f},
    };
    for (const Case& c : cases)
    {
        ParametersHolder holder;
        holder.block->numCornerVertices = c.corners;
        holder.block->numCapVertices = c.caps;
        holder.block->widthMultiplier = c.multiplier;
        // Setters store what they are given; only the rule clamps.
        EXPECT_EQ(holder.block->numCapVertices, c.caps);
        holder.block->ApplyConsistencyRule();
        EXPECT_EQ(holder.block->numCornerVertices, c.expectedCorners);
        EXPECT_EQ(holder.block->numCapVertices, c.expectedCaps);
        EXPECT_EQ(holder.block->widthMultiplier, c.expectedMultiplier);
    }
}

// The multiplier becomes the largest of start, end and 1, and the two keys hold the widths divided
// by it. Widths 0.5 and 2 give multiplier 2 with keys 0.25 and 1; widths 0.2 and 0.1 are both
// below 1, so the multiplier stays 1 and the keys hold the widths themselves.
TEST(LineParameters, OlderStartEndFormBecomesCurveAndGradient)
{
    struct Case
    {
        float start, end, multiplier, firstKey, lastKey;
    };
    const Case cases[] = {
        {0.5f, 2.0f, 2.0f, 0.25f, 1.0f},
        {0.2f, 0.1f, 1.0f, 0.2f, 0.1f},
        {3.0f, 3.0f, 3.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        ParametersHolder holder;
        // Opaque red to transparent blue differs in red, blue and alpha, so swapped ends or mixed
        // channels cannot pass the checks below.
        holder.block->ConvertStartEndForm(c.start, c.end, ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 0));
        const LineParameters& p = *holder.block;
        EXPECT_FLOAT_EQ(p.widthMultiplier, c.multiplier);
        ASSERT_EQ(p.widthCurve.GetKeyCount(), 2);
        EXPECT_FLOAT_EQ(p.widthCurve.GetKey(0).value, c.firstKey);
        EXPECT_FLOAT_EQ(p.widthCurve.GetKey(1).value, c.lastKey);
        EXPECT_EQ(p.widthCurve.GetKey(1).time, 1.0f);
        const ColorRGBAf first = p.colorGradient.Evaluate(0.0f);
        const ColorRGBAf last = p.colorGradient.Evaluate(1.0f);
        EXPECT_EQ(first.r, 1.0f);
        EXPECT_EQ(first.b, 0.0f);
        EXPECT_EQ(first.a, 1.0f);
        EXPECT_EQ(last.r, 0.0f);
        EXPECT_EQ(last.b, 1.0f);
        EXPECT_EQ(last.a, 0.0f);
    }
}

TEST(LineParameters, WritingASharedBlockLeavesTheReadersCopyAlone)
{
    LineParameters* holderBlock = LineParameters::Create(kMemDefault);
    holderBlock->numCapVertices = 3;
    // The job's reference is taken here, before the thread starts. Were it taken inside the
    // thread, the writer could still see a count of 1 and write in place while the job reads.
    LineParameters* jobBlock = holderBlock->Retain();
    // A job reads and drops its reference on another thread while the holder writes.
    std::thread job([jobBlock] {
        int32_t seen = jobBlock->numCapVertices;
        seen += int32_t(jobBlock->widthCurve.EvaluateWithoutCache(0.5f));
        jobBlock->Release();
        (void)seen;
    });
    // MakeUniqueLineParameters may replace the pointer passed to it, so holderBlock has to be read
    // again afterwards. Whether a copy is made depends on whether the job has already released its
    // reference; the checks below hold in both cases.
    LineParameters& writable = MakeUniqueLineParameters(holderBlock);
    writable.numCapVertices = 8;
    // The count is only settled once the job has dropped its reference. The join also has to come
    // before the function returns, since destroying a joinable std::thread ends the program.
    job.join();
    EXPECT_EQ(writable.refCount.load(), 1);
    EXPECT_EQ(holderBlock->numCapVertices, 8);
    holderBlock->Release();
}

TEST(LineParameters, UnsharedWritesStayInPlace)
{
    LineParameters* block = LineParameters::Create(kMemDefault);
    LineParameters* before = block;
    // With a count of 1 nobody else can see the block, so the write needs no copy and the address
    // stays the same.
    MakeUniqueLineParameters(block).alignment = 1;
    EXPECT_EQ(block, before);
    // With a second holder the writer gets a new block and the old one keeps its values.
    LineParameters* reader = block->Retain();
    // The writer's reference moves from the old block to the new one, which is why both blocks end
    // with a count of 1 and each needs its own Release.
    MakeUniqueLineParameters(block).alignment = 2;
    EXPECT_NE(block, reader);
    EXPECT_EQ(reader->alignment, 1);
    EXPECT_EQ(reader->refCount.load(), 1);
    EXPECT_EQ(block->refCount.load(), 1);
    reader->Release();
    block->Release();
}

TEST(LineVertexCount, CountsEveryVertexTheStripHolds)
{
    struct Case
    {
        int64_t points;
        bool loop;
        int32_t corners, caps;
        uint64_t expected;
    };
    // Each point gives two vertices and each inner joint adds two per corner vertex: 4 points with
    // 3 corners give 8 + 2 * 3 * 2 = 20. A loop repeats its first point and has a joint at every
    // point, so the same line closed gives 10 + 2 * 3 * 4 = 34. Fewer than two points draw
    // nothing.
    const Case cases[] = {
        {4, false, 0, 0, 8},
        {4, false, 3, 0, 20},
        {4, false, 3, 2, 36},
        {4, true, 3, 2, 34},   // caps are ignored on a loop
        {1, false, 3, 2, 0},
        {2, false, 0, 0, 4},
        // Counts outside 0..90 are taken as the nearest bound, whatever a script stored.
        {4, false, 1 << 30, 0, 8 + 2 * 90 * 2},
        {4, false, -5, -1, 8},
        // A huge point count stays exact in 64 bits.
        {int64_t(1) << 31, false, 90, 0, (uint64_t(1) << 32) + 180 * ((uint64_t(1) << 31) - 2)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetLineVertexCount(c.points, c.loop, c.corners, c.caps), c.expected) << c.points << " points, loop " << c.loop;
}
