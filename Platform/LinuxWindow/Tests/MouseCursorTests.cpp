/*
 * Runs the cursor calls against a fake window system that logs which cursors are created,
 * selected, shown and freed. Two hooks replace the engine's texture access: they look an object up
 * in a shared table that gives it a size, a GPU id and a readable flag. Tests set cursors, then
 * compare the fake's logs with what the cursor getters report, which covers caching as well as
 * ownership. The hooks must be in place before a cursor is set, and the cursors must be cleaned up
 * while the fake still exists.
 */
#include "Platform/LinuxWindow/MouseCursor.h"
#include <gtest/gtest.h>
#include <map>
#include "Platform/LinuxWindow/ScreenBindings.h"
#include "Platform/LinuxWindow/Tests/FakeWindowSystem.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/Input/InputObjectModel.h"

// Any object serves as a texture here: the hooks give it pixels and a GPU id.
namespace
{
struct FakeTexture
{
    uint32_t gpuId = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool readable = true;
};
// Keyed by object address, so SetUp empties it: a later test's object could land on an address
// used before.
std::map<Object*, FakeTexture> s_Textures;

bool ReadPixels(Object* texture, dynamic_array<uint8_t>& rgba, int32_t& width, int32_t& height)
{
    // operator[] adds a default entry for an object not in the table, so such an object reads as a
    // readable 0 by 0 image and does not fail.
    const FakeTexture& t = s_Textures[texture];
    // Returns before touching the outputs, so the caller's size and buffer stay as they were.
    if (!t.readable)
        return false;
    width = t.width;
    height = t.height;
    // Each pixel's bytes: row, column, 0xA0, 0xFF, rows stored bottom first.
    rgba.resize_uninitialized(size_t(width) * size_t(height) * 4);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            // Four bytes a pixel, with no padding between rows. In the 3 by 2 texture, pixel x 2,
            // y 1 starts at (1 * 3 + 2) * 4 = 20.
            uint8_t* p = rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
            p[0] = uint8_t(y);
            p[1] = uint8_t(x);
            p[2] = 0xA0;
            p[3] = 0xFF;
        }
    return true;
}

uint32_t GpuId(Object* texture)
{
    return s_Textures[texture].gpuId;
}

class CursorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        inputtests::EnsureInputObjectModel();
        s_Textures.clear();
        // Installed before a test body can set a cursor, since SetCursor needs the pixels.
        GetMouseCursorHooks() = MouseCursorHooks{&ReadPixels, &GpuId};
        a = CreateGameObject("A", nullptr);
        b = CreateGameObject("B", nullptr);
        // Width and height differ on purpose of the checks: with 3 by 2, a swapped size or a wrong
        // pitch shows up.
        s_Textures[a] = FakeTexture{7, 3, 2, true};
        s_Textures[b] = FakeTexture{9, 2, 2, true};
    }
    void TearDown() override
    {
        // Comes first: cursors are freed while the hooks and both objects are still there.
        CleanupCursors();
        GetMouseCursorHooks() = MouseCursorHooks();
        DestroySingleObject(a);
        if (b != nullptr)
            DestroySingleObject(b);
    }
    FakeWindowSystem& Fake() { return scoped.fake; }

    // As a fixture member it is destroyed after TearDown, so the frees made by CleanupCursors
    // still reach the fake's log.
    ScopedFakeWindowSystem scoped;
    Object* a = nullptr;
    Object* b = nullptr;
};

TEST_F(CursorTest, SameTextureAndHotspotMakeOneCursorSelectedTwice)
{
    SetCursor(a, Vector2f(1.0f, 1.0f), kCursorModeHardware);
    // About 0.0000005 away from the first hotspot, which counts as the same one. The 0.01 step in
    // the moved-hotspot test does not.
    SetCursor(a, Vector2f(1.0f, 1.0000005f), kCursorModeHardware);
    ASSERT_EQ(Fake().createdCursors.size(), 1u);
    WindowSystemCursor made = Fake().createdCursors[0];
    // A cache hit makes nothing new but still selects the cursor again.
    EXPECT_EQ(Fake().selectedCursors, (std::vector<WindowSystemCursor>{made, made}));
    EXPECT_EQ(GetActiveSDLCursor(), made);
    EXPECT_TRUE(Fake().freedCursors.empty());
}

TEST_F(CursorTest, HardwareCursorIsTheTextureTopRowFirst)
{
    // Fractions are cut off, not rounded: 2.9 becomes 2 and 1.5 becomes 1. Rounding 2.9 up would
    // give 3, outside a texture 3 pixels wide.
    SetCursor(a, Vector2f(2.9f, 1.5f), kCursorModeHardware);
    ASSERT_EQ(Fake().createdCursors.size(), 1u);
    const FakeWindowSystem::Cursor& c = *Fake().createdCursors[0];
    EXPECT_EQ(c.width, 3);
    EXPECT_EQ(c.height, 2);
    EXPECT_EQ(c.pitch, 12);
    EXPECT_EQ(c.hotX, 2);
    EXPECT_EQ(c.hotY, 1);
    // The texture's last row (1) comes first.
    EXPECT_EQ(c.rgba[0], 1);
    // Byte 12 is one pitch in, the start of the second row, and holds the texture's row 0.
    EXPECT_EQ(c.rgba[12], 0);
    // Byte 5 is the second pixel's column byte, so columns keep their order while rows are
    // flipped.
    EXPECT_EQ(c.rgba[4 + 1], 1);
    EXPECT_EQ(c.rgba[3], 0xFF);
    // The getter keeps the fraction; just the window system's copy is cut to whole pixels.
    EXPECT_EQ(GetCursorHotspot().x, 2.9f);
}

TEST_F(CursorTest, MovedHotspotReplacesAndFreesTheCachedCursor)
{
    SetCursor(a, Vector2f(1.0f, 1.0f), kCursorModeHardware);
    // Both hotspots cut to pixel 1, yet a new cursor is made, so the comparison uses the unrounded
    // values.
    SetCursor(a, Vector2f(1.01f, 1.0f), kCursorModeHardware);
    ASSERT_EQ(Fake().createdCursors.size(), 2u);
    EXPECT_EQ(Fake().freedCursors, (std::vector<WindowSystemCursor>{Fake().createdCursors[0]}));
    EXPECT_EQ(Fake().selectedCursors.back(), Fake().createdCursors[1]);
    // A hotspot that is not a number still gives the window system whole pixels.
    SetCursor(b, Vector2f(NAN, -5.0f), kCursorModeHardware);
    // NaN and -5 both end as 0. Converting NaN to an integer is undefined in C++, so it has to be
    // caught before the conversion.
    EXPECT_EQ(Fake().createdCursors.back()->hotX, 0);
    EXPECT_EQ(Fake().createdCursors.back()->hotY, 0);
}

TEST_F(CursorTest, SoftwareCursorHidesTheSystemCursorUntilAnotherIsSet)
{
    SetCursor(a, Vector2f(0.0f, 0.0f), kCursorModeSoftware);
    EXPECT_TRUE(Fake().createdCursors.empty());
    // The one logged call passes 0, which hides the system cursor while the software one is in
    // use.
    EXPECT_EQ(Fake().showCursorCalls, (std::vector<int32_t>{0}));
    EXPECT_EQ(GetSoftwareCursorTexture(), a);
    EXPECT_EQ(GetActiveSDLCursor(), nullptr);

    SetCursor(b, Vector2f(0.0f, 0.0f), kCursorModeHardware);
    EXPECT_EQ(GetSoftwareCursorTexture(), nullptr);
    EXPECT_EQ(Fake().showCursorCalls.size(), 1u);  // not switched back on here

    // A software entry whose texture is gone is made again.
    SetCursor(a, Vector2f(0.0f, 0.0f), kCursorModeSoftware);
    SetCursor(a, Vector2f(0.0f, 0.0f), kCursorModeSoftware);
    EXPECT_EQ(GetSoftwareCursorTexture(), a);
}

TEST_F(CursorTest, NullTextureReturnsToTheDefaultAndKeepsTheCache)
{
    SetDefaultCursor(b, Vector2f(0.0f, 0.0f));
    WindowSystemCursor defaultCursor = Fake().createdCursors[0];
    SetCursor(a, Vector2f(0.0f, 0.0f), kCursorModeHardware);
    SetCursor(nullptr, Vector2f(5.0f, 5.0f), kCursorModeHardware);
    EXPECT_EQ(GetActiveSDLCursor(), defaultCursor);
    EXPECT_EQ(Fake().selectedCursors.back(), defaultCursor);
    SetCursor(a, Vector2f(0.0f, 0.0f), kCursorModeHardware);
    // One cursor for the default and one for the first texture; going back to the default did not
    // drop the second.
    EXPECT_EQ(Fake().createdCursors.size(), 2u);  // the cached cursor is reused
    EXPECT_TRUE(Fake().freedCursors.empty());

    // The script call without a texture does the same.
    auto scriptSetCursor = FindInternalCallInBlockAs<void (*)(ScriptingObjectPtr, const Vector2f*, int32_t)>(
        GetScreenBindingBlock(), "TovanEngine.Cursor::INTERNAL_CALL_SetCursor");
    // Must stop the test on failure, because the pointer is called below.
    ASSERT_NE(scriptSetCursor, nullptr);
    const Vector2f hotspot(1.0f, 2.0f);
    scriptSetCursor(nullptr, &hotspot, kCursorModeSoftware);
    EXPECT_EQ(GetActiveSDLCursor(), defaultCursor);
    EXPECT_EQ(Fake().createdCursors.size(), 2u);
}

TEST_F(CursorTest, ReplacedDefaultIsFreedAndABorrowedOneNever)
{
    SetDefaultCursor(nullptr, Vector2f(3.0f, 3.0f));
    // Without a texture the default is the window system's own cursor, which is borrowed and not
    // created.
    EXPECT_EQ(GetActiveSDLCursor(), Fake().systemCursor);
    SetDefaultCursor(a, Vector2f(0.0f, 0.0f));
    SetDefaultCursor(b, Vector2f(0.0f, 0.0f));
    ASSERT_EQ(Fake().createdCursors.size(), 2u);
    EXPECT_EQ(Fake().freedCursors, (std::vector<WindowSystemCursor>{Fake().createdCursors[0]}));
    SetCursor(a, Vector2f(0.0f, 0.0f), kCursorModeHardware);
    CleanupCursors();
    // The log is ordered: the first default went when it was replaced, then cleanup frees the
    // current default before the cached cursor.
    EXPECT_EQ(Fake().freedCursors, (std::vector<WindowSystemCursor>{Fake().createdCursors[0], Fake().createdCursors[1], Fake().createdCursors[2]}));

    // A borrowed default is left to the window system.
    SetDefaultCursor(nullptr, Vector2f(0.0f, 0.0f));
    // Emptied so that the check below sees just what the second cleanup frees.
    Fake().freedCursors.clear();
    CleanupCursors();
    EXPECT_TRUE(Fake().freedCursors.empty());
}

TEST_F(CursorTest, UnreadableTextureGivesNoCursor)
{
    // Makes the pixel hook return false, so there is nothing to build a cursor from.
    s_Textures[a].readable = false;
    SetCursor(a, Vector2f(0.0f, 0.0f), kCursorModeHardware);
    EXPECT_TRUE(Fake().createdCursors.empty());
    EXPECT_EQ(GetActiveSDLCursor(), nullptr);
}
} // namespace
