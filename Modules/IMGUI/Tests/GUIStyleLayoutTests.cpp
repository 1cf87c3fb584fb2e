// A style's measuring and state choice over a static font made in code, measured through the
// text module's generator cache behind the text-rendering interface.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyleLayout.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"

namespace
{
// Every character of the test font advances 6 units; the font is 10 high with 12 between lines.
const float kAdvance = 6.0f;

// SetUp builds a static font with known advances and line spacing, and gives the style its
// instance ID, so expected sizes can be worked out by hand. The GUI state and text module are
// process-wide and are made anew for each test, so a change such as disabling the GUI does not
// reach the next one.
class GUIStyleLayoutTest : public texttest::FontTest
{
protected:
    void SetUp() override
    {
        texttest::FontTest::SetUp();
        InitializeTextRenderingModule();
        CreateGUIState(0);
        // The layout calls read the current GUI state, so a display must be pushed first. If this
        // fails, gtest skips the test body but still runs TearDown.
        ASSERT_TRUE(PushGUIDisplay(0));
        std::vector<CharacterInfo> records;
        for (uint32_t code = 32; code < 127; ++code)
        {
            CharacterInfo record;
            record.index = code;
            record.advance = kAdvance;
            record.vert = Rectf(0.0f, 0.0f, kAdvance, -10.0f);
            records.push_back(record);
        }
        font = NewStaticFont(10, records);
        font->m_LineSpacing = 12.0f;
        style.m_Font = font->GetInstanceID();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the display is popped before its state is destroyed, and the
        // base fixture goes last.
        PopGUIDisplay();
        DestroyGUIState(0);
        CleanupTextRenderingModule();
        texttest::FontTest::TearDown();
    }

    GUIContent Content(const std::string& text)
    {
        GUIContent content;
        content.text = UTF16String(text.c_str(), kMemTempAlloc);
        return content;
    }

    Texture2D* NewTexture()
    {
        Texture2D* texture = NewObject<Texture2D>();
        texture->Reset();
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(texture->InitTexture(4, 4, TextureFormat::RGBA32, 0, 1, 1));
        textures.push_back(texture);
        return texture;
    }

    Font* font = nullptr;
    GUIStyle style;
    std::vector<Texture2D*> textures;
};

TEST_F(GUIStyleLayoutTest, FixedSizesWinOverAnyContent)
{
    style.m_FixedWidth = 100.0f;
    style.m_FixedHeight = 20.0f;
    // With a fixed size the padding is not added on top: the result stays 100 by 20.
    style.m_Padding = RectOffset{3, 4, 5, 6};
    for (const char* text : {"", "x", "a much longer text than the fixed width can hold"})
    {
        const Vector2f size = GUIStyleCalcSize(style, Content(text));
        EXPECT_EQ(size.x, 100.0f) << text;
        EXPECT_EQ(size.y, 20.0f) << text;
    }
}

TEST_F(GUIStyleLayoutTest, EmptyContentIsOneLineHighPlusPadding)
{
    style.m_Padding = RectOffset{3, 4, 5, 6};
    const Vector2f size = GUIStyleCalcSize(style, Content(""));
    // Left and right padding give 3 + 4 = 7; below, top and bottom add 5 + 6 = 11 to the line of
    // 12.
    EXPECT_FLOAT_EQ(size.x, 7.0f);
    EXPECT_FLOAT_EQ(size.y, 12.0f + 11.0f);
}

TEST_F(GUIStyleLayoutTest, TextIsMeasuredByItsAdvances)
{
    const Vector2f size = GUIStyleCalcSize(style, Content("abcd"));
    EXPECT_FLOAT_EQ(size.x, 4.0f * kAdvance);
}

TEST_F(GUIStyleLayoutTest, WrappingTextHasAMinimumOf32)
{
    style.m_WordWrap = true;
    style.m_Padding = RectOffset{2, 3, 0, 0};
    const GUIContent wide = Content(std::string(50, 'w'));   // 300 wide
    float low = -1.0f, high = -1.0f;
    GUIStyleCalcMinMaxWidth(style, wide, low, high);
    // With wrapping on, the minimum is 32 plus the padding of 2 + 3, however wide the text is; the
    // maximum stays the unwrapped 50 * 6 = 300 plus padding. Without wrapping the minimum is the
    // full width too.
    EXPECT_FLOAT_EQ(low, 32.0f + 5.0f);
    EXPECT_FLOAT_EQ(high, 300.0f + 5.0f);
    style.m_WordWrap = false;
    GUIStyleCalcMinMaxWidth(style, wide, low, high);
    EXPECT_FLOAT_EQ(low, 300.0f + 5.0f);
}

TEST_F(GUIStyleLayoutTest, LineHeightFollowsTheSizeUpTo500)
{
    struct Case
    {
        int32_t size;
        float lineHeight;
    };
    // The spacing of 12 scales by the requested size over the font's 10: 20 gives 12 * 20 / 10 =
    // 24. Sizes above 500 count as 500, hence 600 for 800, and zero or a negative size uses the
    // font's own.
    const Case cases[] = {{0, 12.0f}, {20, 24.0f}, {500, 600.0f}, {800, 600.0f}, {-5, 12.0f}};
    for (const Case& c : cases)
    {
        style.m_FontSize = c.size;
        EXPECT_FLOAT_EQ(GUIStyleGetLineHeight(style), c.lineHeight) << c.size;
    }
}

TEST_F(GUIStyleLayoutTest, StatesFallBackToThoseWithABackground)
{
    const InstanceID hoverTexture = NewTexture()->GetInstanceID();
    // No hover background: hovering draws the normal state.
    EXPECT_EQ(&GUIStyleGetStyleState(style, true, false, false, false), &style.m_States[0]);
    style.m_States[1].m_Background = hoverTexture;
    // Addresses are compared, since two states with equal fields would otherwise look the same.
    EXPECT_EQ(&GUIStyleGetStyleState(style, true, false, false, false), &style.m_States[1]);
    // Keyboard focus without a focused background takes hover even with the mouse elsewhere.
    EXPECT_EQ(&GUIStyleGetStyleState(style, false, false, false, true), &style.m_States[1]);
    // A disabled GUI draws normal, or onNormal for a control that is on and has one.
    GetGUIState().enabled = 0;
    // The hover background is still set, so only the disabled GUI explains the normal state here.
    EXPECT_EQ(&GUIStyleGetStyleState(style, true, false, false, false), &style.m_States[0]);
    style.m_States[4].m_Background = hoverTexture;
    EXPECT_EQ(&GUIStyleGetStyleState(style, true, false, true, false), &style.m_States[4]);
}

TEST_F(GUIStyleLayoutTest, ContentIsPlacedByImagePositionAndAlignment)
{
    // Image left of text: the text starts one pixel right of the image.
    Rectf image, text;
    GUIStyleCalcContentRects(style, Rectf(0.0f, 0.0f, 100.0f, 20.0f), Vector2f(10.0f, 10.0f), Vector2f(30.0f, 12.0f), image, text);
    // The image is centred against the taller text: (12 - 10) / 2 = 1 down.
    EXPECT_EQ(image, Rectf(0.0f, 1.0f, 10.0f, 10.0f));
    EXPECT_EQ(text, Rectf(11.0f, 0.0f, 30.0f, 12.0f));
    // Middle centre puts the block in the middle; the content offset then moves it.
    style.m_Alignment = 4;
    style.m_ImagePosition = 3;
    style.m_ContentOffset = Vector2f(2.0f, 3.0f);
    const Vector2f block = GUIStyleCalcContentRects(style, Rectf(0.0f, 0.0f, 100.0f, 20.0f), Vector2f(0.0f, 0.0f), Vector2f(30.0f, 12.0f), image, text);
    EXPECT_EQ(block, Vector2f(30.0f, 12.0f));
    // x is (100 - 30) / 2 + 2 = 37 and y is (20 - 12) / 2 + 3 = 7. The returned block size leaves
    // the offset out.
    EXPECT_EQ(text, Rectf(37.0f, 7.0f, 30.0f, 12.0f));
    // Image above: centred, its x rounded to a whole pixel.
    style.m_Alignment = 0;
    style.m_ImagePosition = 1;
    style.m_ContentOffset = Vector2f(0.0f, 0.0f);
    GUIStyleCalcContentRects(style, Rectf(0.0f, 0.0f, 100.0f, 50.0f), Vector2f(9.0f, 9.0f), Vector2f(30.0f, 12.0f), image, text);
    // Centred over the 30 wide text, x is (30 - 9) / 2 = 10.5, which rounds up to 11. The text
    // starts directly below, at 9.
    EXPECT_EQ(image, Rectf(11.0f, 0.0f, 9.0f, 9.0f));
    EXPECT_EQ(text, Rectf(0.0f, 9.0f, 30.0f, 12.0f));
}

TEST_F(GUIStyleLayoutTest, WithoutTheTextModuleNothingIsMeasured)
{
    CleanupTextRenderingModule();
    // Starting at -1 shows that the call leaves both outputs untouched, so a caller must set them
    // beforehand.
    float low = -1.0f, high = -1.0f;
    GUIStyleCalcMinMaxWidth(style, Content("abc"), low, high);
    EXPECT_EQ(low, -1.0f);
    EXPECT_EQ(high, -1.0f);
    EXPECT_EQ(GUIStyleGetNumCharactersThatFitWithinWidth(style, UTF16String("abc", kMemTempAlloc), 100.0f), 0);
    EXPECT_EQ(GUIStyleGetCursorPixelPosition(style, Rectf(0, 0, 100, 20), Content("abc"), 1), Vector2f(0.0f, 0.0f));
    // Starts the module again so that the clean-up in TearDown has one to end.
    InitializeTextRenderingModule();
}
}
