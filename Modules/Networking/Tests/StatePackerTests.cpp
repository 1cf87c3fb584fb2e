#include "Modules/Networking/StatePacker.h"
#include "Modules/Networking/NetworkViewID.h"
#include "Modules/Networking/RakLite/BitStream.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Modules/Networking/Tests/BitText.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

using raklite::BitStream;

namespace
{

// One delta exchange: a writer against `previous`, then a reader with the same previous records.
struct DeltaExchange
{
    BitStream stream;
    dynamic_array<uint8_t> previous = dynamic_array<uint8_t>(kMemNetwork);
    dynamic_array<uint8_t> sentRecords = dynamic_array<uint8_t>(kMemNetwork);
    dynamic_array<uint8_t> receivedRecords = dynamic_array<uint8_t>(kMemNetwork);

    StatePacker Writer() { return StatePacker(stream, &sentRecords, previous.data(), int32_t(previous.size()), false); }
    StatePacker Reader() { return StatePacker(stream, &receivedRecords, previous.data(), int32_t(previous.size()), true); }
};
} // namespace

TEST(StatePacker, DeltaAgainstAnEmptyPreviousStateSendsOnlyNonZeroValues)
{
    DeltaExchange exchange;
    StatePacker writer = exchange.Writer();
    int32_t zero = 0, five = 5;
    core::string empty, text("hi");
    writer.Serialize(zero);
    EXPECT_EQ(exchange.stream.BitsUsed(), 1u);
    EXPECT_FALSE(writer.HasChanged());
    writer.Serialize(five);
    EXPECT_EQ(exchange.stream.BitsUsed(), 34u);
    EXPECT_TRUE(writer.HasChanged());
    writer.Serialize(empty);
    EXPECT_EQ(exchange.stream.BitsUsed(), 35u);
    writer.Serialize(text);
    // Records: two ints, the empty text's 4-byte zero length, then "hi" with its length.
    ASSERT_EQ(exchange.sentRecords.size(), 4u + 4u + 4u + 6u);
    uint32_t emptyLength = 99;
    memcpy(&emptyLength, exchange.sentRecords.data() + 8, 4);
    EXPECT_EQ(emptyLength, 0u);
    EXPECT_EQ(BitText(exchange.stream).substr(0, 34), "0" "1" "00000000000000000000000000000101");

    StatePacker reader = exchange.Reader();
    int32_t a = 9, b = 9;
    core::string c("x"), d;
    reader.Serialize(a);
    reader.Serialize(b);
    reader.Serialize(c);
    reader.Serialize(d);
    EXPECT_TRUE(reader.IsOk());
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 5);
    EXPECT_STREQ(c.c_str(), "");
    EXPECT_STREQ(d.c_str(), "hi");
    ASSERT_EQ(exchange.receivedRecords.size(), exchange.sentRecords.size());
    EXPECT_EQ(memcmp(exchange.receivedRecords.data(), exchange.sentRecords.data(), exchange.sentRecords.size()), 0);
}

TEST(StatePacker, AFloatWithinItsToleranceKeepsTheOldRecordOnBothSides)
{
    // A step of exactly the tolerance is unchanged; the record stays 1.0, so a second step of the
    // tolerance is measured against 1.0 again and is sent.
    const float tolerance = 0.25f;
    dynamic_array<uint8_t> state(kMemNetwork);
    const float start = 1.0f;
    state.resize_initialized(4, 0);
    memcpy(state.data(), &start, 4);

    struct Step { float value; const char* bits; float record; bool changed; };
    const Step steps[] = {{1.25f, "0", 1.0f, false}, {1.5f, "1" "00111111110000000000000000000000", 1.5f, true}};
    float receiverValue = 0;
    for (const Step& step : steps)
    {
        BitStream stream;
        dynamic_array<uint8_t> sent(kMemNetwork), received(kMemNetwork);
        float value = step.value;
        StatePacker writer(stream, &sent, state.data(), int32_t(state.size()), false);
        writer.Serialize(value, tolerance);
        EXPECT_EQ(BitText(stream), step.bits);
        EXPECT_EQ(writer.HasChanged(), step.changed);
        float record;
        memcpy(&record, sent.data(), 4);
        EXPECT_EQ(record, step.record);

        StatePacker reader(stream, &received, state.data(), int32_t(state.size()), true);
        reader.Serialize(receiverValue, tolerance);
        EXPECT_EQ(receiverValue, step.record);
        EXPECT_EQ(memcmp(received.data(), sent.data(), 4), 0);
        // The sender keeps its records of this exchange; the next step compares against them.
        if (step.changed)
            state = sent;
    }
}

TEST(StatePacker, AQuaternionSendsEachComponentWithItsOwnFlag)
{
    DeltaExchange exchange;
    const Quaternionf before = {0.0f, 0.0f, 0.0f, 1.0f};
    exchange.previous.resize_initialized(16, 0);
    memcpy(exchange.previous.data(), &before, 16);
    Quaternionf turned = {0.0f, 0.0f, 0.0f, 0.5f};
    StatePacker writer = exchange.Writer();
    writer.Serialize(turned, 0.0001f);
    EXPECT_EQ(BitText(exchange.stream), "000" "1" "00111111000000000000000000000000");

    Quaternionf received = {9, 9, 9, 9};
    StatePacker reader = exchange.Reader();
    reader.Serialize(received, 0.0001f);
    EXPECT_EQ(received.x, 0.0f);
    EXPECT_EQ(received.w, 0.5f);
}

TEST(StatePacker, PlainValuesRoundTripInTheirWireForms)
{
    BitStream stream;
    bool flag = true;
    char letter = 'A';
    int16_t half = -2;
    int32_t word = -123456;
    float real = 2.5f;
    Vector3f vector = {1, 2, 3};
    NetworkViewID id = NetworkViewID::MakeAllocatedViewID(77);
    core::string text("plain");
    uint8_t block[3] = {1, 2, 3};
    StatePacker writer(stream, false);
    writer.Serialize(flag);
    writer.Serialize(letter);
    writer.Serialize(half);
    writer.Serialize(word);
    writer.Serialize(real, 0.0f);
    writer.Serialize(vector, 0.0f);
    writer.Serialize(id);
    writer.Serialize(text);
    writer.Serialize(block, 3);
    EXPECT_TRUE(writer.HasChanged());
    EXPECT_EQ(BitText(stream).substr(0, 25), "1" "01000001" "1111111111111110");

    bool flag2 = false;
    char letter2 = 0;
    int16_t half2 = 0;
    int32_t word2 = 0;
    float real2 = 0;
    Vector3f vector2 = {};
    NetworkViewID id2;
    core::string text2;
    uint8_t block2[3] = {};
    StatePacker reader(stream, true);
    reader.Serialize(flag2);
    reader.Serialize(letter2);
    reader.Serialize(half2);
    reader.Serialize(word2);
    reader.Serialize(real2, 0.0f);
    reader.Serialize(vector2, 0.0f);
    reader.Serialize(id2);
    reader.Serialize(text2);
    reader.Serialize(block2, 3);
    EXPECT_TRUE(reader.IsOk());
    EXPECT_TRUE(flag2);
    EXPECT_EQ(letter2, 'A');
    EXPECT_EQ(half2, -2);
    EXPECT_EQ(word2, -123456);
    EXPECT_EQ(real2, 2.5f);
    EXPECT_EQ(vector2.z, 3.0f);
    EXPECT_EQ(id2, id);
    EXPECT_STREQ(text2.c_str(), "plain");
    EXPECT_EQ(block2[2], 3);
    EXPECT_EQ(stream.UnreadBits(), 0u);
}

TEST(StatePacker, AnExhaustedStreamClearsOkAndLeavesValuesAlone)
{
    BitStream empty;
    StatePacker plain(empty, true);
    bool flag = true;
    int32_t word = 42;
    uint8_t block[2] = {7, 7};
    plain.Serialize(flag);
    EXPECT_FALSE(plain.IsOk());
    EXPECT_TRUE(flag);
    plain.Serialize(word);
    EXPECT_EQ(word, 42);
    plain.Serialize(block, 2);
    EXPECT_EQ(block[0], 7);

    // Delta: a missing flag bit takes the previous value; a missing bool bit leaves the variable.
    dynamic_array<uint8_t> previous(kMemNetwork), records(kMemNetwork);
    const int32_t before = 11;
    previous.resize_initialized(4, 0);
    memcpy(previous.data(), &before, 4);
    StatePacker delta(empty, &records, previous.data(), int32_t(previous.size()), true);
    delta.Serialize(word);
    EXPECT_FALSE(delta.IsOk());
    EXPECT_EQ(word, 11);
    bool other = true;
    delta.Serialize(other);
    EXPECT_TRUE(other);
    // Texts never clear ok and keep the previous text when they cannot be read.
    BitStream textless;
    StatePacker texts(textless, true);
    core::string text("left");
    texts.Serialize(text);
    EXPECT_TRUE(texts.IsOk());
    EXPECT_STREQ(text.c_str(), "");
}

TEST(StatePacker, BoolsInDeltaModeCostOneBitAndChangeOnlyWhenDifferent)
{
    DeltaExchange exchange;
    exchange.previous.push_back(1);
    bool same = true;
    StatePacker writer = exchange.Writer();
    writer.Serialize(same);
    EXPECT_EQ(BitText(exchange.stream), "1");
    EXPECT_FALSE(writer.HasChanged());
    bool flipped = false;
    writer.Serialize(flipped);  // beyond the previous records: compared with false
    EXPECT_FALSE(writer.HasChanged());
    ASSERT_EQ(exchange.sentRecords.size(), 2u);
    EXPECT_EQ(exchange.sentRecords[0], 1);
}

TEST(StatePacker, PreviousTextRecordsThatDoNotFitAreEmpty)
{
    // A stated length beyond the buffer gives an empty previous text; the int after it is read
    // from past the record (out of the buffer here, so 0).
    dynamic_array<uint8_t> previous(kMemNetwork);
    const uint32_t length = 1000;
    previous.resize_initialized(6, 'a');
    memcpy(previous.data(), &length, 4);
    BitStream stream;
    dynamic_array<uint8_t> records(kMemNetwork);
    StatePacker writer(stream, &records, previous.data(), int32_t(previous.size()), false);
    core::string empty;
    int32_t zero = 0;
    writer.Serialize(empty);
    writer.Serialize(zero);
    EXPECT_EQ(BitText(stream), "00");
    EXPECT_FALSE(writer.HasChanged());
}
