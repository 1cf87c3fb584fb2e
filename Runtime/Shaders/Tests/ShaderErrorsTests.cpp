/*
 * Checks how shader errors are collected, ordered and logged, and how channel bindings are merged
 * and validated. ShaderErrors keeps a sorted set of distinct records, which LogAll turns into log
 * entries. ParserBindChannels keeps a list of source and target pairs beside a mask of the sources
 * seen, and reports a refused pair to the ShaderErrors passed to Bind. Each test builds its own
 * objects, so no state passes between them.
 */
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ParserBindChannels.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>

// The second call repeats the first and adds nothing; the third differs only in being a warning
// and is kept as a record of its own.
TEST(ShaderErrors, EqualRecordsAreKeptOnceAndErrorsComeFirst)
{
    ShaderErrors errors;
    errors.AddError("bad", 3, false);
    errors.AddError("bad", 3, false);
    errors.AddError("bad", 3, true);
    EXPECT_EQ(errors.GetRecords().size(), 2u);
    EXPECT_FALSE(errors.GetRecords().begin()->warning);
    EXPECT_TRUE(errors.HasErrors());
}

TEST(ShaderErrors, LogAllReportsEachRecordWithItsMode)
{
    ShaderErrors errors;
    // The warning goes in first but must be logged last: order follows the kind of record, not the
    // order of the calls.
    errors.AddError("late warning", 0, true);
    errors.AddError("broken", 7, false);
    errors.AddError("broken", 7, false);
    LogCapture log;
    errors.LogAll("X", "file.shader", 42);
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].message, "Shader error in 'X': broken at line 7");
    EXPECT_EQ(log.Entries()[0].mode, 0x40044);
    EXPECT_EQ(log.Entries()[0].instanceId, 42);
    // Line 0: no location suffix.
    EXPECT_EQ(log.Entries()[1].message, "Shader warning in 'X': late warning");
    EXPECT_EQ(log.Entries()[1].mode, 0x40084);
}

TEST(ShaderErrors, RemoveProgramErrorsKeepsTheOthers)
{
    ShaderErrors errors;
    errors.AddError("a", 1, false);
    errors.AddError("b", 2, false);
    // Filled in by hand, as AddError takes no argument for the programError flag that
    // RemoveProgramErrors goes by.
    ShaderError program;
    program.message = "c";
    program.file = "Program.glsl";
    program.line = 9;
    program.programError = true;
    errors.Add(program);
    ASSERT_EQ(errors.GetRecords().size(), 3u);
    errors.RemoveProgramErrors();
    EXPECT_EQ(errors.GetRecords().size(), 2u);
}

TEST(ParserBindChannels, BindKeepsOnePairPerTargetAndMarksEverySource)
{
    ShaderErrors errors;
    ParserBindChannels channels;
    // The second call replaces source 5 with 6 for target 3, but bit 5 stays in the mask. The
    // third has target -1: it adds no pair and still marks source 4.
    channels.Bind(5, 3, false, errors);
    channels.Bind(6, 3, false, errors);
    channels.Bind(4, -1, false, errors);
    ASSERT_EQ(channels.m_Channels.size(), 1u);
    EXPECT_EQ(channels.m_Channels[0].source, 6);
    EXPECT_EQ(channels.m_Channels[0].target, 3);
    EXPECT_EQ(channels.m_SourceMap, (1u << 4) | (1u << 5) | (1u << 6));
    EXPECT_TRUE(errors.IsEmpty());
}

TEST(ParserBindChannels, ValidationFollowsTheAllowedCombinations)
{
    struct Case
    {
        int32_t source, target;
        bool valid;
    };
    const Case cases[] = {
        {1, 2, true}, {2, 1, true}, {0, 0, true}, {0, 20, true}, {3, 11, true}, {7, 3, true}, {9, -1, true},
        {1, 1, false}, {8, 5, false}, {0, 1, false},
        // Outside what the source mask and the input numbering can hold.
        {40, 12, false}, {-2, 12, false}, {0, 28, false}, {3, -5, false},
    };
    for (const Case& c : cases)
    {
        ShaderErrors errors;
        ParserBindChannels channels;
        channels.Bind(c.source, c.target, true, errors);
        EXPECT_EQ(errors.IsEmpty(), c.valid) << c.source << " to " << c.target;
        // A refused binding must leave no trace in the mask either, and the objects are new for
        // each case so earlier bits cannot count.
        EXPECT_EQ(channels.m_SourceMap != 0, c.valid) << c.source << " to " << c.target;
    }
    ShaderErrors errors;
    EXPECT_FALSE(IsValidChannelBinding(1, 1, errors));
    ASSERT_EQ(errors.GetRecords().size(), 1u);
    const ShaderError& record = *errors.GetRecords().begin();
    EXPECT_STREQ(record.message.c_str(), "Invalid channel binding (1 to 1)");
    EXPECT_FALSE(record.warning);
    EXPECT_EQ(record.line, 0);
}

TEST(ParserBindChannels, SourceOutsideTheMaskIsDroppedEvenWithoutValidation)
{
    ShaderErrors errors;
    ParserBindChannels channels;
    // Bit 40 does not fit the 32-bit mask, so this source is refused and reported even with
    // validation off.
    channels.Bind(40, 12, false, errors);
    EXPECT_TRUE(channels.m_Channels.empty());
    EXPECT_EQ(channels.m_SourceMap, 0u);
    ASSERT_EQ(errors.GetRecords().size(), 1u);
    EXPECT_STREQ(errors.GetRecords().begin()->message.c_str(), "Invalid channel binding (40 to 12)");
}

TEST(ParserBindChannels, MergeRetargetsAndMarks)
{
    ShaderErrors errors;
    ParserBindChannels into;
    into.Bind(7, 4, false, errors);
    ParserBindChannels other;
    other.Bind(3, 4, false, errors);
    // Put straight into the list, past Bind. Merge must skip a negative source: it adds no pair
    // for target 9 and no bit.
    other.m_Channels.push_back(ShaderBindChannel{-1, 9});
    into.Merge(other);
    ASSERT_EQ(into.m_Channels.size(), 1u);
    EXPECT_EQ(into.m_Channels[0].source, 3);
    // Source 7 lost its target to 3, yet its bit remains, as with repeated Bind calls.
    EXPECT_EQ(into.m_SourceMap, (1u << 3) | (1u << 7));
}
