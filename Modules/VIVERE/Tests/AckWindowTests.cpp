/*
 * Checks an acknowledgement bitmap of one to four 32-bit words that starts with every bit set.
 * Advance moves the bits up by a number of places and sets bit 0 for the newest entry, so clear
 * bits stand for entries skipped in between. The tests read that state back as a list of clear
 * bits, as single bits, as serialized bytes and as printed text.
 */
#include "Modules/VIVERE/AckWindow.h"
#include "Modules/NetworkSockets/Tests/ConsoleText.h"
#include <gtest/gtest.h>
#include <vector>

namespace
{
// Windows are given back through DestroyAckWindow, also when a failed ASSERT leaves the test
// early.
struct WindowDeleter
{
    void operator()(AckWindow* window) const { DestroyAckWindow(window); }
};
using WindowPtr = std::unique_ptr<AckWindow, WindowDeleter>;

std::vector<uint32_t> ClearBits(const AckWindow& window)
{
    std::vector<uint32_t> clear;
    for (uint32_t bit = 0; bit < window.BitCount(); ++bit)
        if (!window.Test(bit))
            clear.push_back(bit);
    return clear;
}

TEST(AckWindow, CreatedFullForEachWidth)
{
    EXPECT_EQ(CreateAckWindow(0), nullptr);
    EXPECT_EQ(CreateAckWindow(5), nullptr);
    for (uint32_t acksType = 1; acksType <= 4; ++acksType)
    {
        WindowPtr window(CreateAckWindow(acksType));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->BitCount(), 32 * acksType);
        EXPECT_TRUE(ClearBits(*window).empty());
    }
}

TEST(AckWindow, AdvanceShiftsAcrossWords)
{
    WindowPtr window(CreateAckWindow(4));
    window->Advance(1);
    EXPECT_TRUE(ClearBits(*window).empty());
    // The old bit 0 lands on 40 and the new bit 0 is set, so exactly bits 1 to 39 are clear.
    window->Advance(40);
    std::vector<uint32_t> expected;
    for (uint32_t bit = 1; bit < 40; ++bit)
        expected.push_back(bit);
    EXPECT_EQ(ClearBits(*window), expected);
    // A set bit moves up by the shift: bit 0 set now is bit 33 after 33 more.
    window->Advance(33);
    EXPECT_TRUE(window->Test(33));
    EXPECT_FALSE(window->Test(34));
    EXPECT_TRUE(window->Test(40 + 33));  // the old bit 40, full before
    // A shift by the full width pushes out every old bit: 127 of 128 end clear and bit 0 is set.
    window->Advance(128);
    EXPECT_EQ(ClearBits(*window).size(), 127u);
    EXPECT_TRUE(window->Test(0));
}

TEST(AckWindow, WouldDropUnackedLooksAtTheTopBits)
{
    WindowPtr window(CreateAckWindow(2));
    EXPECT_FALSE(window->WouldDropUnacked(33));
    window->Advance(32);  // bits 1 to 31 clear, 32 to 63 set
    // The top 33 of 64 bits begin at bit 31, which is clear; the top 32 begin at bit 32, which is
    // set.
    EXPECT_TRUE(window->WouldDropUnacked(33));
    EXPECT_FALSE(window->WouldDropUnacked(32));
    window->Set(31);
    EXPECT_FALSE(window->WouldDropUnacked(33));
    EXPECT_TRUE(window->WouldDropUnacked(64));
}

TEST(AckWindow, SerializesBigEndianAndWrapsBack)
{
    for (uint32_t acksType = 1; acksType <= 4; ++acksType)
    {
        WindowPtr window(CreateAckWindow(acksType));
        window->Advance(window->BitCount());  // bit 0 alone
        std::vector<uint8_t> bytes(4 * acksType + 1, 0xEE);
        // An odd offset: words inside a packet need not be aligned.
        window->Serialize(bytes.data() + 1);
        std::vector<uint8_t> expected(4 * acksType, 0);
        // Bit 0 ends up in the last byte at every width, since the highest word and byte come
        // first.
        expected.back() = 1;
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 1, bytes.end()), expected);
        WindowPtr wrapped(WrapAckWindow(acksType, bytes.data() + 1));
        ASSERT_NE(wrapped, nullptr);
        EXPECT_EQ(ClearBits(*wrapped).size(), wrapped->BitCount() - 1);
        EXPECT_TRUE(wrapped->Test(0));
    }
    uint8_t bytes[4] = {};
    EXPECT_EQ(WrapAckWindow(0, bytes), nullptr);
}

TEST(AckWindow, PrintsLeastSignificantWordFirst)
{
    WindowPtr window(CreateAckWindow(2));
    window->Advance(64);
    ConsoleText console;
    window->Print();
    // A window of two words still prints four, the upper two as 0.
    EXPECT_EQ(console.Get(), "acks: {1} {0} {0} {0}\n");
}
} // namespace
