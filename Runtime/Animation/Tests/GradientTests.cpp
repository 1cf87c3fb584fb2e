// The gradient record: defaults, key validation, the binary form and the JSON forms of both
// versions.
#include "Runtime/Animation/Gradient.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include <gtest/gtest.h>

namespace
{
// Fills all eight slots although only three colour and four alpha keys are in use, so round trips
// carry the unused slots too. The channel values are multiples of 1/8, which floats and short
// decimals hold exactly, so the tests can compare for equality.
Gradient SampleGradient()
{
    Gradient gradient;
    gradient.SetNumKeys(3, 4);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        gradient.GetKey(i) = ColorRGBAf(0.125f * i, 0.5f, 1.0f - 0.125f * i, 0.25f);
        gradient.GetColorTime(i) = uint16_t(1000 * i);
        // Alpha times fall from 65535 to 58535 while colour times rise from 0 to 7000, so mixing
        // up the two arrays would show.
        gradient.GetAlphaTime(i) = uint16_t(65535 - 1000 * i);
    }
    gradient.SetMode(kGradientModeFixed);
    return gradient;
}
}

TEST(Gradient, DefaultIsWhiteAndOpaqueOverTheWholeRange)
{
    Gradient gradient;
    EXPECT_EQ(gradient.GetNumColorKeys(), 2);
    EXPECT_EQ(gradient.GetNumAlphaKeys(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(gradient.GetKey(i) == ColorRGBAf(1, 1, 1, 1));
    // Slots past the two keys in use start as transparent black, not white.
    EXPECT_TRUE(gradient.GetKey(2) == ColorRGBAf(0, 0, 0, 0));
    EXPECT_EQ(gradient.GetColorTime(1), 65535);
    EXPECT_EQ(gradient.GetAlphaTime(1), 65535);
    EXPECT_EQ(gradient.GetMode(), kGradientModeBlend);
}

TEST(Gradient, ValidationMakesTwoKeysOfEachKind)
{
    Gradient gradient = SampleGradient();
    // Both counts lie below the minimum of two, one with a key to copy from and one with none. The
    // repair also has to move the times to the ends of the range: the sample's second colour time
    // was 1000 and its first alpha time 65535.
    gradient.SetNumKeys(1, 0);
    gradient.ValidateColorKeys();
    gradient.ValidateAlphaKeys();
    EXPECT_EQ(gradient.GetNumColorKeys(), 2);
    EXPECT_EQ(gradient.GetNumAlphaKeys(), 2);
    EXPECT_EQ(gradient.GetColorTime(0), 0);
    EXPECT_EQ(gradient.GetColorTime(1), 65535);
    EXPECT_EQ(gradient.GetAlphaTime(1), 65535);
    // Key 1 takes key 0's colour and alpha; the channels of the other set stay.
    EXPECT_TRUE(gradient.GetKey(1) == ColorRGBAf(0.0f, 0.5f, 1.0f, 0.25f));

    // Counts of 3 and 4 already meet the minimum, so validation must change nothing.
    Gradient kept = SampleGradient();
    Gradient validated = kept;
    validated.ValidateColorKeys();
    validated.ValidateAlphaKeys();
    EXPECT_TRUE(validated == kept);
}

TEST(Gradient, BinaryRoundTrip)
{
    Gradient gradient = SampleGradient();
    dynamic_array<uint8_t> bytes = WriteBinary(gradient);
    // Eight keys of four floats make 128 bytes, sixteen 16-bit times 32, the mode 4, the two count
    // bytes 2, and alignment to four adds 2: 168 in all.
    EXPECT_EQ(bytes.size(), 8u * 16 + 32 + 4 + 2 + 2);
    Gradient back;
    ASSERT_TRUE(ReadBinary(bytes, back));
    EXPECT_TRUE(back == gradient);

    // Cuts the data inside the seventh key, which spans bytes 96 to 111, so the read has to report
    // failure.
    bytes.resize_uninitialized(100);
    Gradient truncated;
    EXPECT_FALSE(ReadBinary(bytes, truncated));
}

TEST(Gradient, JSONRoundTripWithTheVersionAsText)
{
    Gradient gradient = SampleGradient();
    std::string json = WriteJSON(gradient);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(json.rfind("{\"v\":{\"serializedVersion\":\"2\",\"key0\":{\"r\":0.0,\"g\":0.5,\"b\":1.0,\"a\":0.25},", 0), 0u) << json;
    EXPECT_NE(json.find("\"ctime1\":1000,"), std::string::npos);
    EXPECT_NE(json.find("\"m_Mode\":1,\"m_NumColorKeys\":3,\"m_NumAlphaKeys\":4}}"), std::string::npos) << json;
    Gradient back;
    ReadJSON(json, back);
    EXPECT_TRUE(back == gradient);
}

TEST(Gradient, JSONReadRepairsKeyCounts)
{
    Gradient gradient = SampleGradient();
    // Only two fields are in the text, so the rest keeps the sample's values, such as the alpha
    // count of 4. The repair runs after the fields are read: the zero count resets the times, and
    // the 500 just read for the first one becomes 0.
    ReadJSON("{\"v\":{\"serializedVersion\":\"2\",\"m_NumColorKeys\":0,\"ctime0\":500}}", gradient);
    EXPECT_EQ(gradient.GetNumColorKeys(), 2);
    EXPECT_EQ(gradient.GetColorTime(0), 0);
    EXPECT_EQ(gradient.GetColorTime(1), 65535);
    EXPECT_EQ(gradient.GetNumAlphaKeys(), 4);
}

// Version 1 text (a number, or no version at all) holds the keys as bytes.
TEST(Gradient, JSONVersionOneKeysAreBytes)
{
    const char* texts[] = {
        "{\"v\":{\"serializedVersion\":1,\"key0\":{\"r\":255,\"g\":0,\"b\":0,\"a\":255}}}",
        "{\"v\":{\"key0\":{\"r\":255,\"g\":0,\"b\":0,\"a\":255}}}",
    };
    for (const char* text : texts)
    {
        // Key 1 is absent from both texts; starting from the sample shows that it is left alone
        // and not scaled from bytes as key 0 is.
        Gradient gradient = SampleGradient();
        ReadJSON(text, gradient);
        EXPECT_TRUE(gradient.GetKey(0) == ColorRGBAf(1, 0, 0, 1)) << text;
        EXPECT_TRUE(gradient.GetKey(1) == SampleGradient().GetKey(1)) << text;
    }
}

// A damaged count must not let evaluation index past the eight keys; valid counts stay.
TEST(Gradient, StoredKeyCountsAboveEightReadAsEight)
{
    Gradient gradient = SampleGradient();
    dynamic_array<uint8_t> bytes = WriteBinary(gradient);
    // The colour count is the byte after the keys, times and mode.
    const size_t colorCountAt = 8 * 16 + 32 + 4;
    // Offset 128 + 32 + 4 = 164. The alpha count in the next byte is untouched and must still read
    // 4.
    bytes[colorCountAt] = 12;
    Gradient back;
    ASSERT_TRUE(ReadBinary(bytes, back));
    EXPECT_EQ(back.GetNumColorKeys(), 8);
    EXPECT_EQ(back.GetNumAlphaKeys(), 4);
    // The sample's colour times end at 7000 of 65535, so time 1.0 lies beyond them all and the
    // lookup depends on the last key, where a count of 12 would lead outside the array.
    back.Evaluate(1.0f);

    Gradient fromText = SampleGradient();
    ReadJSON("{\"v\":{\"serializedVersion\":\"2\",\"m_NumColorKeys\":12,\"m_NumAlphaKeys\":9}}", fromText);
    EXPECT_EQ(fromText.GetNumColorKeys(), 8);
    EXPECT_EQ(fromText.GetNumAlphaKeys(), 8);
    fromText.Evaluate(1.0f);
}
