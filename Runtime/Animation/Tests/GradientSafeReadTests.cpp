// Reading stored gradients through their type trees: the current layout, and the version 1
// layout whose keys are one "rgba" word each.
#include "Runtime/Animation/Gradient.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include <gtest/gtest.h>

namespace
{
// The version 1 layout as it was stored.
struct GradientVersion1
{
    ColorRGBA32 keys[8];
    uint16_t colorTimes[8] = {0, 65535};
    uint16_t alphaTimes[8] = {0, 65535};
    int32_t mode = 0;
    uint8_t colorKeys = 2;
    uint8_t alphaKeys = 2;
    DECLARE_SERIALIZE_NO_PPTR(Gradient)
};
template<class TransferFunction>
void GradientVersion1::Transfer(TransferFunction& transfer)
{
    using namespace gradient_detail;
    for (int i = 0; i < 8; ++i)
        transfer.Transfer(keys[i], kKeyNames[i]);
    for (int i = 0; i < 8; ++i)
        transfer.Transfer(colorTimes[i], kColorTimeNames[i]);
    for (int i = 0; i < 8; ++i)
        transfer.Transfer(alphaTimes[i], kAlphaTimeNames[i]);
    transfer.Transfer(mode, "m_Mode");
    transfer.Transfer(colorKeys, "m_NumColorKeys");
    transfer.Transfer(alphaKeys, "m_NumAlphaKeys");
    transfer.Align();
}
}

TEST(GradientSafeRead, CurrentLayoutReadsBack)
{
    Gradient stored;
    stored.GetKey(3) = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    stored.GetColorTime(1) = 40000;
    stored.SetNumKeys(4, 3);
    stored.SetMode(kGradientModeFixed);
    Gradient back;
    ASSERT_TRUE(SafeReadInto(stored, back, "Gradient"));
    EXPECT_TRUE(back == stored);
}

TEST(GradientSafeRead, VersionOneKeysAreBytes)
{
    GradientVersion1 stored;
    stored.keys[0] = ColorRGBA32(255, 0, 51, 255);
    stored.keys[1] = ColorRGBA32(0, 255, 0, 0);
    stored.colorKeys = 1;
    Gradient back;
    ASSERT_TRUE(SafeReadInto(stored, back, "Gradient"));
    EXPECT_TRUE(back.GetKey(0) == ColorRGBAf(1.0f, 0.0f, 0.2f, 1.0f));
    // One colour key is repaired to two, the second taking the first's colour.
    EXPECT_EQ(back.GetNumColorKeys(), 2);
    EXPECT_TRUE(back.GetKey(1) == ColorRGBAf(1.0f, 0.0f, 0.2f, 0.0f));
}

// A damaged count must not let evaluation index past the eight keys.
TEST(GradientSafeRead, KeyCountsAboveEightReadAsEight)
{
    GradientVersion1 stored;
    stored.colorKeys = 12;
    stored.alphaKeys = 200;
    Gradient back;
    ASSERT_TRUE(SafeReadInto(stored, back, "Gradient"));
    EXPECT_EQ(back.GetNumColorKeys(), 8);
    EXPECT_EQ(back.GetNumAlphaKeys(), 8);
}
