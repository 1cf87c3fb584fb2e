/*
 * Tests the drawing of a cursor texture by replacing the hooks it calls with fakes. The fakes
 * supply fixed sizes and positions and write each drawing step into one shared record, which the
 * test then compares with the expected order and rectangle.
 */
#include "Runtime/Core/Services/SoftwareCursor.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
struct CursorWorld
{
    void* texture = nullptr;
    bool drawWanted = true;
    std::vector<std::string> calls;
    SoftwareCursorRect rect = {};
    uint32_t colour = 0;
};
CursorWorld s_Cursor;

void InstallCursorFakes()
{
    // The hooks are global, and the fakes capture nothing, so they reach their data through
    // s_Cursor.
    SoftwareCursorHooks& h = GetSoftwareCursorHooks();
    h.cursorTexture = [] { return s_Cursor.texture; };
    h.textureSize = [](void*, int32_t& w, int32_t& hgt) { w = 32; hgt = 16; };
    h.shouldDrawCursor = [] { return s_Cursor.drawWanted; };
    h.cursorHotspot = [](float& x, float& y) { x = 4.0f; y = 2.0f; };
    h.mousePosition = [](float& x, float& y) { x = 100.75f; y = 50.5f; };
    h.saveMatrices = [] { s_Cursor.calls.push_back("save"); };
    h.restoreMatrices = [] { s_Cursor.calls.push_back("restore"); };
    h.setupPixelMatrices = [](int32_t display) { s_Cursor.calls.push_back("pixels " + std::to_string(display)); };
    h.drawTexture = [](const SoftwareCursorRect& r, void*, uint32_t colour) {
        s_Cursor.calls.push_back("draw");
        s_Cursor.rect = r;
        s_Cursor.colour = colour;
    };
}
}

TEST(SoftwareCursor, DrawsTheTextureHangingFromTheHotspotAndRestoresTheMatrices)
{
    s_Cursor = CursorWorld();
    InstallCursorFakes();
    DrawSoftwareCursor(0);
    EXPECT_TRUE(s_Cursor.calls.empty()) << "no cursor texture: matrices untouched";

    int texture = 0;
    s_Cursor.texture = &texture;
    s_Cursor.drawWanted = false;
    DrawSoftwareCursor(0);
    EXPECT_TRUE(s_Cursor.calls.empty());

    s_Cursor.drawWanted = true;
    DrawSoftwareCursor(1);
    EXPECT_EQ(s_Cursor.calls, std::vector<std::string>({ "save", "pixels 1", "draw", "restore" }));
    // The hotspot is 4 from the left and 2 from the top, and fractions are dropped: 100.75 - 4
    // gives 96, and 50.5 + 2 gives 52. The negative height makes the image extend from 52 down to
    // 36.
    EXPECT_FLOAT_EQ(s_Cursor.rect.x, 96.0f);
    EXPECT_FLOAT_EQ(s_Cursor.rect.y, 52.0f);
    EXPECT_FLOAT_EQ(s_Cursor.rect.width, 32.0f);
    EXPECT_FLOAT_EQ(s_Cursor.rect.height, -16.0f);
    EXPECT_EQ(s_Cursor.colour, 0x80808080u);
    // Puts default hooks back so that the fakes do not outlive this test.
    GetSoftwareCursorHooks() = SoftwareCursorHooks();
}
