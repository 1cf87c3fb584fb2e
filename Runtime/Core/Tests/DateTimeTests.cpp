/*
 * Pins down a date type that counts 100-nanosecond ticks from 0001-01-01T00:00:00, so one second
 * is 10,000,000 ticks. Text is parsed to ticks and printed back, with Unix seconds as an
 * independent reference for the expected values. A failed parse also yields 0 ticks, the same as
 * the first valid date, so the failure cases look at the error log as well. The rest covers
 * rounding, saturation at the 64-bit limits, the clock and leap years.
 */
#include "Runtime/Core/Version/DateTime.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <ctime>

TEST(DateTime, TextToTicks)
{
    struct Case { const char* text; int64_t ticks; };
    // A fraction is read as decimal places of a second, so ".5" is 5,000,000 ticks and ".1234567"
    // is 1,234,567. A date without a time means midnight, and empty text gives 0.
    const Case cases[] = {
        {"1970-01-01T00:00:00", 621355968000000000},
        {"0001-01-01T00:00:00", 0},
        {"", 0},
        {"2016-02-29T12:00:00.5", UnixSecondsToDateTimeTicks(1456747200) + 5000000},
        {"2016-02-29T12:00:00.1234567", UnixSecondsToDateTimeTicks(1456747200) + 1234567},
        {"2000-03-01", UnixSecondsToDateTimeTicks(951868800)},
        {"2017-09-14T08:02:23", UnixSecondsToDateTimeTicks(1505376143)},
        {"9999-12-31T23:59:59.9999999", 3155378975999999999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateTimeFromText(c.text).ticks, c.ticks) << c.text;
    EXPECT_EQ(UnixSecondsToDateTimeTicks(0), 621355968000000000);
}

TEST(DateTime, OutOfRangeFieldsFailTheParse)
{
    const char* const texts[] = {
        "2017-13-01T00:00:00", "2017-00-10T00:00:00", "2017-99-99T00:00:00", "2017-02-29T00:00:00",
        "2016-02-30T00:00:00", "2017-04-31T00:00:00", "2017-01-00T00:00:00", "0000-01-01T00:00:00",
        "2017-01-01T24:00:00", "2017-01-01T00:60:00", "2017-01-01T00:00:60", "2017--1-01T00:00:00",
        "2017-01-01T-1:00:00", "2017-01--1T00:00:00",
        // A negative day once passed as a small number and overflowed the tick arithmetic.
        "2-5--2",
    };
    for (const char* text : texts)
    {
        // A fresh capture for each text ties the single expected error to that text. The 0 alone
        // would not prove a failure, because "0001-01-01T00:00:00" parses to 0 too.
        LogCapture log;
        EXPECT_EQ(DateTimeFromText(text).ticks, 0) << text;
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << text;
    }
}

TEST(DateTime, TicksToTextWithFractionModes)
{
    DateTime time = DateTimeFromText("2016-02-29T12:34:56.12");
    ASSERT_EQ(time.ticks % kDateTimeTicksPerSecond, 1200000);
    struct Case { int mode; const char* text; };
    // Mode -1 trims trailing zeros from the fraction, modes -2 and 1 print all seven digits, and
    // mode 0 leaves the fraction out.
    const Case cases[] = {
        {-1, "2016-02-29T12:34:56.12"},
        {-2, "2016-02-29T12:34:56.1200000"},
        {1, "2016-02-29T12:34:56.1200000"},
        {0, "2016-02-29T12:34:56"},
    };
    for (const Case& c : cases)
    {
        core::string text;
        EXPECT_TRUE(DateTimeToText(time, text, c.mode));
        EXPECT_EQ(text, c.text) << c.mode;
    }
    core::string whole;
    // With no fraction left, mode -1 drops the decimal point as well.
    EXPECT_TRUE(DateTimeToText(DateTimeTruncateToSeconds(time), whole, -1));
    EXPECT_EQ(whole, "2016-02-29T12:34:56");
    EXPECT_TRUE(DateTimeToText(DateTime{0}, whole, 1));
    EXPECT_EQ(whole, "0001-01-01T00:00:00.0000000");
    // Negative ticks have no date. The call fails and empties the string, which still held the
    // text of the call before.
    EXPECT_FALSE(DateTimeToText(DateTime{-1}, whole, 0));
    EXPECT_TRUE(whole.empty());
}

TEST(DateTime, TextRoundTripsAcrossCalendarEdges)
{
    // The dates sit around leap days and the ends of years, centuries and 400-year cycles: 1900
    // and 2100 have no February 29, while 2000 has one.
    const char* const texts[] = {
        "0001-01-01T00:00:00", "0004-02-29T00:00:00", "0100-03-01T00:00:00", "1600-12-31T23:59:59",
        "1900-02-28T00:00:01", "2000-02-29T06:00:00", "2000-12-31T12:00:00", "2016-12-31T00:00:00",
        "2100-03-01T00:00:00", "9999-12-31T23:59:59",
    };
    for (const char* text : texts)
    {
        core::string back;
        EXPECT_TRUE(DateTimeToText(DateTimeFromText(text), back, 0));
        EXPECT_EQ(back, text);
    }
}

TEST(DateTime, ArithmeticAndClock)
{
    // 25,000,000 ticks are 2.5 seconds. The result is cut toward zero in both directions, so the
    // reverse gives -2 and not -3.
    EXPECT_EQ(DateTimeSecondsBetween(DateTime{0}, DateTime{25000000}), 2);
    EXPECT_EQ(DateTimeSecondsBetween(DateTime{25000000}, DateTime{0}), -2);
    EXPECT_EQ(DateTimeTruncateToSeconds(DateTime{29999999}).ticks, 20000000);
    EXPECT_TRUE(DateTime{1} < DateTime{2});
    EXPECT_TRUE(DateTime{2} == DateTime{2});

    // Far-away file times saturate instead of overflowing.
    EXPECT_EQ(UnixSecondsToDateTimeTicks(INT64_MAX), INT64_MAX);
    EXPECT_EQ(UnixSecondsToDateTimeTicks(INT64_MIN), INT64_MIN);
    // The distance between the two extremes is 2^64 - 1 ticks, which fits only an unsigned 64-bit
    // value. Divided by 10,000,000 it is 1,844,674,407,370 seconds, which fits the signed result
    // again.
    EXPECT_EQ(DateTimeSecondsBetween(DateTime{INT64_MIN}, DateTime{INT64_MAX}), int64_t(UINT64_MAX / 10000000));

    // The reference is read first and in whole seconds, so the tick clock can't be behind it. The
    // upper bound of a minute leaves room for a slow machine.
    int64_t before = UnixSecondsToDateTimeTicks(time(nullptr));
    int64_t now = DateTimeNow().ticks;
    EXPECT_GE(now, before);
    EXPECT_LT(now - before, 60 * kDateTimeTicksPerSecond);
    EXPECT_EQ(TimeTicksToNanoseconds(12345), 12345u);
}

TEST(DateTime, LeapYears)
{
    EXPECT_TRUE(IsLeapYear(2016));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2017));
}
