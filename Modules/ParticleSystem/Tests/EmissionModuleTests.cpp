// The emission module's stored forms with the conversions of older data, its validation, the
// guard of its eight burst slots against hostile counts, and its animated values.
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Modules/ParticleSystem/Tests/StoredFieldNames.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The current layout with the count and the array written as given, as a damaged or hostile
// file may hold them.
struct RawEmission
{
    bool enabled = true;
    MinMaxCurve rateOverTime;
    MinMaxCurve rateOverDistance;
    // Independent of the array's own length, which lets a test store a count that contradicts it.
    int32_t m_BurstCount = 0;
    dynamic_array<ParticleSystemEmissionBurst> m_Bursts{kMemDefault};
    static const char* GetTypeString() { return "EmissionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version EmissionModule itself writes, so reading this data runs none of the
        // conversions for older layouts.
        transfer.SetVersion(4);
        TRANSFER(enabled);
        // Pads after the one-byte bool. The binary read goes by position, so field order and
        // alignment here must stay the same as in EmissionModule, or the later fields are read
        // from the wrong bytes.
        transfer.Align();
        TRANSFER(rateOverTime);
        TRANSFER(rateOverDistance);
        TRANSFER(m_BurstCount);
        transfer.Align();
        TRANSFER(m_Bursts);
        transfer.Align();
    }
};

// Holds a single rate and a type telling what it counts over, and no bursts at all.
struct EmissionVersion2
{
    bool enabled = true;
    // With 1 the conversion puts the rate into the rate over distance and sets the rate over time
    // to 0.
    int32_t m_Type = 1;
    MinMaxCurve rate;
    static const char* GetTypeString() { return "EmissionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(enabled);
        transfer.Align();
        TRANSFER(m_Type);
        TRANSFER(rate);
    }
};

// Bursts as loose fields for four slots. Slot 1 has unequal counts (5 and 9) and must become a
// random range; slots 0 and 2 have equal ones and become constants.
struct EmissionVersion3
{
    bool enabled = true;
    int32_t m_BurstCount = 3;
    float cnt0 = 1, cnt1 = 5, cnt2 = 4, cnt3 = 0;
    float cntmax0 = 1, cntmax1 = 9, cntmax2 = 4, cntmax3 = 0;
    float time0 = 0, time1 = 1.5f, time2 = 0, time3 = 0;
    static const char* GetTypeString() { return "EmissionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        TRANSFER(enabled);
        transfer.Align();
        TRANSFER(m_BurstCount);
        TRANSFER(cnt0); TRANSFER(cnt1); TRANSFER(cnt2); TRANSFER(cnt3);
        TRANSFER(cntmax0); TRANSFER(cntmax1); TRANSFER(cntmax2); TRANSFER(cntmax3);
        TRANSFER(time0); TRANSFER(time1); TRANSFER(time2); TRANSFER(time3);
    }
};

// Whole-number bounds in place of a count curve. The defaults are equal, 10 and 10, so an
// untouched burst converts to a constant.
struct BurstVersion1
{
    float time = 0.5f;
    uint32_t minCount = 10;
    uint32_t maxCount = 10;
    static const char* GetTypeString() { return "ParticleSystemEmissionBurst"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(time);
        TRANSFER(minCount);
        TRANSFER(maxCount);
    }
};

// The module is at the current version while its bursts are at version 1, so the burst conversion
// has to run on the burst's own version. The rates are left out, and the read must still succeed.
struct EmissionWithOldBursts
{
    bool enabled = true;
    int32_t m_BurstCount = 2;
    dynamic_array<BurstVersion1> m_Bursts{kMemDefault};
    static const char* GetTypeString() { return "EmissionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        TRANSFER(enabled);
        transfer.Align();
        TRANSFER(m_BurstCount);
        transfer.Align();
        TRANSFER(m_Bursts);
        transfer.Align();
    }
};

// Copies the bytes because the offset need not be aligned for an int32_t. The caller must make
// sure that four bytes are left at the offset.
int32_t ReadInt(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    int32_t v;
    std::memcpy(&v, bytes.data() + offset, sizeof(v));
    return v;
}
}

TEST(EmissionModuleStored, WritesTheCountTwiceAndOnlyTheBurstsInUse)
{
    EmissionModule module;
    module.Reset();
    TypeTree tree;
    const std::vector<std::string> expected = {"enabled", "rateOverTime", "rateOverDistance", "m_BurstCount", "m_Bursts"};
    EXPECT_EQ(StoredFieldNames(module, tree), expected);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 4);

    // The count decides how many slots are stored; slot 0 keeps its Reset values and is written
    // all the same.
    module.m_BurstCount = 2;
    module.m_Bursts[1].time = 2.5f;
    module.m_Bursts[1].cycleCount = 3;
    EmissionModule none;
    none.Reset();
    const dynamic_array<uint8_t> empty = WriteBinary(none);
    const dynamic_array<uint8_t> bytes = WriteBinary(module);
    // Taken from a module with no bursts, whose data ends with these two numbers. Bursts are
    // appended behind them, so the same offset is valid in the longer data.
    const size_t countAt = empty.size() - 8;  // the count, then the array's length
    EXPECT_EQ(ReadInt(bytes, countAt), 2);
    EXPECT_EQ(ReadInt(bytes, countAt + 4), 2);
    const size_t burstBytes = (bytes.size() - empty.size()) / 2;
    EXPECT_EQ(bytes.size(), empty.size() + 2 * burstBytes) << "exactly two bursts";

    EmissionModule back;
    back.Reset();
    ASSERT_TRUE(ReadBinary(bytes, back));
    EXPECT_EQ(back.m_BurstCount, 2);
    EXPECT_EQ(back.m_Bursts[1].time, 2.5f);
    EXPECT_EQ(back.m_Bursts[1].cycleCount, 3u);
    // Two bursts were stored, so slot 2 still has the cycle count of 1 that Reset gave it.
    EXPECT_EQ(back.m_Bursts[2].cycleCount, 1u) << "slots past the count are left alone";
}

TEST(EmissionModuleStored, HostileBurstCountsStayWithinTheSlots)
{
    // 12 claimed, 9 stored: at most the eight slots are filled, on both read paths.
    RawEmission hostile;
    hostile.m_BurstCount = 12;
    for (int i = 0; i < 9; ++i)
    {
        hostile.m_Bursts.emplace_back();
        // The time equals the burst's index, so slot 7 must read 7; the ninth burst, at time 8,
        // has no slot and is dropped.
        hostile.m_Bursts.back().time = float(i);
        hostile.m_Bursts.back().countCurve.Reset(kCurveModeConstant, 2.0f);
    }
    EmissionModule streamed;
    streamed.Reset();
    ASSERT_TRUE(ReadBinary(WriteBinary(hostile), streamed));
    EXPECT_EQ(streamed.m_BurstCount, 8);
    EXPECT_EQ(streamed.m_Bursts[7].time, 7.0f);

    EmissionModule safe;
    safe.Reset();
    // The same data through the other read path, which must apply the same limit of eight.
    ASSERT_TRUE(SafeReadInto(hostile, safe, "EmissionModule"));
    EXPECT_EQ(safe.m_BurstCount, 8);

    // A count above the stored array is cut to the array; a negative one to none.
    RawEmission short3;
    // The smaller of the two numbers wins: 5 claimed and 3 stored gives 3.
    short3.m_BurstCount = 5;
    short3.m_Bursts.resize(3);
    EmissionModule cut;
    cut.Reset();
    ASSERT_TRUE(ReadBinary(WriteBinary(short3), cut));
    EXPECT_EQ(cut.m_BurstCount, 3);
    short3.m_BurstCount = -4;
    // Reads into the module that already holds 3, so the 0 below shows that the old count is
    // replaced.
    ASSERT_TRUE(ReadBinary(WriteBinary(short3), cut));
    EXPECT_EQ(cut.m_BurstCount, 0);

    // An array length past the bytes left fails the read without touching the slots.
    RawEmission lying;
    lying.m_BurstCount = 1;
    lying.m_Bursts.resize(1);
    dynamic_array<uint8_t> bytes = WriteBinary(lying);
    const int32_t huge = 0x40000000;
    RawEmission probe;
    // Data without bursts ends in the array's 4-byte length, so its size less 4 is where the
    // length starts. The one burst of the other record comes after that point, so the offset is
    // the same there.
    const size_t lengthAt = WriteBinary(probe).size() - 4;
    // Claims 1073741824 bursts while the bytes of one follow.
    std::memcpy(bytes.data() + lengthAt, &huge, sizeof(huge));
    EmissionModule failed;
    failed.Reset();
    EXPECT_FALSE(ReadBinary(bytes, failed));
    // The count comes before the array in the data, so the failed read may already have taken the
    // 1. The test accepts this, but nothing larger.
    EXPECT_LE(failed.m_BurstCount, 1);
}

TEST(EmissionModuleStored, OlderVersionsConvert)
{
    EmissionVersion2 v2;
    v2.rate.Reset(kCurveModeConstant, 3.0f);
    EmissionModule fromV2;
    fromV2.Reset();
    // A leftover count from before the read. Version 2 data has no bursts, so the conversion must
    // clear it to 0.
    fromV2.m_BurstCount = 2;
    ASSERT_TRUE(SafeReadInto(v2, fromV2, "EmissionModule"));
    EXPECT_EQ(fromV2.m_RateOverDistance.GetScalar(), 3.0f);
    EXPECT_EQ(fromV2.m_RateOverTime.GetScalar(), 0.0f);
    EXPECT_EQ(fromV2.m_BurstCount, 0);

    EmissionVersion3 v3;
    EmissionModule fromV3;
    fromV3.Reset();
    ASSERT_TRUE(SafeReadInto(v3, fromV3, "EmissionModule"));
    // 5 and 9 differ, so the count becomes a range with 5 as the min scalar and 9 as the scalar;
    // slot 2, with 4 and 4, becomes a constant.
    EXPECT_EQ(fromV3.m_Bursts[1].countCurve.GetMode(), kCurveModeRandomBetweenConstants);
    EXPECT_EQ(fromV3.m_Bursts[1].countCurve.GetMinScalar(), 5.0f);
    EXPECT_EQ(fromV3.m_Bursts[1].countCurve.GetScalar(), 9.0f);
    EXPECT_EQ(fromV3.m_Bursts[1].time, 1.5f);
    EXPECT_EQ(fromV3.m_Bursts[2].countCurve.GetMode(), kCurveModeConstant);
    EXPECT_EQ(fromV3.m_Bursts[2].countCurve.GetScalar(), 4.0f);
    EXPECT_EQ(fromV3.m_BurstCount, 3);

    EmissionWithOldBursts oldBursts;
    oldBursts.m_Bursts.resize(2);
    // 2 and 6 force a range for burst 1, while burst 0 keeps its equal counts and turns into a
    // constant 10.
    oldBursts.m_Bursts[1].minCount = 2;
    oldBursts.m_Bursts[1].maxCount = 6;
    EmissionModule fromOldBursts;
    fromOldBursts.Reset();
    ASSERT_TRUE(SafeReadInto(oldBursts, fromOldBursts, "EmissionModule"));
    EXPECT_EQ(fromOldBursts.m_Bursts[0].countCurve.GetMode(), kCurveModeConstant);
    EXPECT_EQ(fromOldBursts.m_Bursts[0].countCurve.GetScalar(), 10.0f);
    EXPECT_EQ(fromOldBursts.m_Bursts[0].time, 0.5f);
    EXPECT_EQ(fromOldBursts.m_Bursts[1].countCurve.GetMode(), kCurveModeRandomBetweenConstants);
    EXPECT_EQ(fromOldBursts.m_Bursts[1].countCurve.GetMinScalar(), 2.0f);
}

TEST(EmissionModuleStored, ValidationClamps)
{
    // The first five fields are the input, the other five what validation must leave.
    struct Case { float time, count, minCount, interval; uint32_t cycles; float expectTime, expectCount, expectMin, expectInterval; uint32_t expectCycles; };
    // In the first row 7 is cut to the length of 5, the counts 2.7 and 1.9 lose their fractions,
    // and an interval of 0 becomes 0.01. In the second, negatives become 0. Cycle counts with the
    // top bit set, negative if read as signed, become 0. In the third, a NaN count becomes 0 while
    // the min stays 3, so the two bounds are not put in order.
    const Case cases[] = {
        {7.0f, 2.7f, 1.9f, 0.0f, 4, 5.0f, 2.0f, 1.0f, 0.01f, 4},
        {-1.0f, -3.5f, -2.0f, 0.5f, 0x80000000u, 0.0f, 0.0f, 0.0f, 0.5f, 0},
        {2.0f, NAN, 3.0f, 0.02f, 0xFFFFFFFFu, 2.0f, 0.0f, 3.0f, 0.02f, 0},
    };
    for (const Case& c : cases)
    {
        EmissionModule module;
        module.Reset();
        module.m_RateOverTime.Reset(kCurveModeConstant, -4.0f);
        module.m_BurstCount = 1;
        ParticleSystemEmissionBurst& burst = module.m_Bursts[0];
        burst.time = c.time;
        burst.countCurve.Reset(kCurveModeRandomBetweenConstants, c.count);
        burst.countCurve.SetMinScalar(c.minCount);
        burst.repeatInterval = c.interval;
        burst.cycleCount = c.cycles;
        // The argument is the system's length, the upper limit for a burst's time.
        module.CheckConsistency(5.0f);
        EXPECT_EQ(module.m_RateOverTime.GetScalar(), 0.0f);
        EXPECT_EQ(burst.time, c.expectTime);
        EXPECT_EQ(burst.countCurve.GetScalar(), c.expectCount);
        EXPECT_EQ(burst.countCurve.GetMinScalar(), c.expectMin);
        EXPECT_EQ(burst.repeatInterval, c.expectInterval);
        EXPECT_EQ(burst.cycleCount, c.expectCycles);
    }
}

namespace
{
// Shared by the whole process and not reset, so a test has to compare it with a value taken
// beforehand.
int s_EmissionSyncs = 0;
void CountEmissionSync(Object*) { ++s_EmissionSyncs; }
}

TEST(EmissionModuleRows, CountAndCycleWritesAreChecked)
{
    ParticleSystemModules modules;
    ParticlePropertyTarget target{nullptr, &modules, &CountEmissionSync};
    dynamic_array<ParticlePropertyEntry> rows;
    g_EmissionModulePropertyHandler.BuildPropertyTable(rows);
    // The burst count is the last of the 46 rows. Row numbers are used directly as indices below,
    // so a row added or moved ahead of them breaks these writes; the name hashes catch that first.
    ASSERT_EQ(rows.size(), 46u);
    EXPECT_EQ(rows[45].nameHash, PropertyNameHash("EmissionModule.m_BurstCount"));
    EXPECT_EQ(rows[29].nameHash, PropertyNameHash("EmissionModule.m_Bursts.Array.data[0].cycleCount"));

    EmissionModule& emission = modules.m_EmissionModule;
    struct Case { float value; int32_t expected; };
    // The order matters, as all writes go to one module. 3.9 loses its fraction and 100 is clamped
    // to 8, but infinity is dropped, so the 6 written just before it must still be there.
    const Case counts[] = {{3.9f, 3}, {100.0f, 8}, {-2.0f, 0}, {NAN, 0}, {1e30f, 0}, {6.0f, 6}, {INFINITY, 6}};
    for (const Case& c : counts)
    {
        g_EmissionModulePropertyHandler.SetPropertyValue(target, 45, c.value);
        EXPECT_EQ(emission.m_BurstCount, c.expected) << c.value;
    }

    g_EmissionModulePropertyHandler.SetPropertyValue(target, 29, 7.9f);
    EXPECT_EQ(emission.m_Bursts[0].cycleCount, 7u);
    g_EmissionModulePropertyHandler.SetPropertyValue(target, 29, NAN);
    // NaN has no whole-number value, so the write is ignored and the earlier 7 stays.
    EXPECT_EQ(emission.m_Bursts[0].cycleCount, 7u);
    g_EmissionModulePropertyHandler.SetPropertyValue(target, 29, -1.0f);
    EXPECT_EQ(emission.m_Bursts[0].cycleCount, 0xFFFFFFFFu) << "the low 32 bits";
    // A float has 24 significant bits and cannot hold 4294967295, so reading the row gives the
    // nearest value it can, 4294967296.
    EXPECT_EQ(g_EmissionModulePropertyHandler.GetPropertyValue(target, 29), 4294967296.0f);

    const int before = s_EmissionSyncs;
    // 46 is one past the last row.
    g_EmissionModulePropertyHandler.SetPropertyValue(target, 46, 1.0f);
    EXPECT_EQ(s_EmissionSyncs, before) << "an unknown index neither writes nor waits";
}
