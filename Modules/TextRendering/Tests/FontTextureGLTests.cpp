// A dynamic font's texture on the GL device of Mesa's software renderer: after "AB" of DejaVu
// Sans at size 32 is requested, the texture read back from the device holds, texel for texel,
// FreeType's own bitmaps of 'A' and 'B' where their texture coordinates say, and nothing in
// their cells' padding. The device is process-wide: the body runs in a child.
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/FontImpl.h"
#include "Modules/TextRendering/Fonts/FreeTypeLibrary.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/opengles/GLSurfaceConstants.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/Graphics/TextureTestSupport.h"

// A failed check prints itself and ends the child's body with status 1.
#define FONT_CHILD_CHECK(condition) CHILD_CHECK_CODE(condition, 1)

namespace
{
const char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A file that cannot be opened gives an empty vector, which the caller has to check for.
std::vector<uint8_t> ReadFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// FreeType's bitmap of the character as the font renders it (unhinted, 72 dpi), top row first.
std::vector<uint8_t> FreeTypeGlyph(FT_Library library, const std::vector<uint8_t>& data, uint32_t code, int size, int& width, int& rows)
{
    // An empty result means that a step failed; width and rows are then left as the caller set
    // them.
    FT_Face face = nullptr;
    std::vector<uint8_t> bytes;
    if (FT_New_Memory_Face(library, data.data(), FT_Long(data.size()), 0, &face) != 0)
        return bytes;
    // FreeType takes the size in 1/64 points: 32 * 64 = 2048. At 72 dpi a point is a pixel, so
    // size is the height of the em in pixels.
    if (FT_Set_Char_Size(face, 0, size * 64, 72, 72) == 0 && FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) == 0)
    {
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        width = int(bitmap.width);
        rows = int(bitmap.rows);
        // Rows lie pitch bytes apart, which can be more than width. Copying them one by one packs
        // the result, so the caller can index it with y * width + x.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < width; ++c)
                bytes.push_back(bitmap.buffer[r * bitmap.pitch + c]);
    }
    // The bitmap belongs to the face's glyph slot, so the copy has to be finished before the face
    // goes.
    FT_Done_Face(face);
    return bytes;
}

// Level 0 of the texture, read through a framebuffer of the test's own, row 0 first.
std::vector<uint8_t> ReadTexture(GfxDeviceGLES& device, TextureID id, int width, int height)
{
    GLFunctionsGLES& api = device.GetApi();
    std::vector<uint8_t> texels;
    // The record supplies the GL name behind the engine's texture id. Without one the result stays
    // empty and the caller's check fails.
    const GLTextureRecord* record = FindGLTextureRecord(id);
    if (record == nullptr)
        return texels;
    texels.resize(size_t(width) * height);
    GLuint framebuffer = 0;
    api.gl.glGenFramebuffers(1, &framebuffer);
    api.gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    api.gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record->name, 0);
    // The default alignment of 4 would pad each row whose width is not a multiple of 4, shifting
    // the texels and writing past the buffer, which has exactly width * height bytes.
    api.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    api.gl.glReadPixels(0, 0, width, height, GL_RED, GL_UNSIGNED_BYTE, texels.data());
    // The direct GL calls above bypass the device, so the read framebuffer it has on record is
    // bound again before the test's own is deleted. Otherwise the device's record and the GL state
    // would differ.
    const FramebufferHandleGLES read = api.GetFramebufferBinding(1);
    api.gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, read.name);
    api.gl.glDeleteFramebuffers(1, &framebuffer);
    return texels;
}

int CheckGlyphsReachTheTexture()
{
    const std::vector<uint8_t> dejaVu = ReadFile(kDejaVuSans);
    FONT_CHILD_CHECK(!dejaVu.empty());
    texturetest::EnsureTextureEnvironment();
    DeviceOnEgl run(EglContextApi::DesktopCore45);
    // Without an EGL context nothing can be compared; the body says so and returns 0, which the
    // test counts as a pass.
    if (!run.Ready())
    {
        printf("no EGL context on the software renderer\n");
        return 0;
    }
    FONT_CHILD_CHECK(run.device->Init(12));
    SetGfxDevice(run.device);
    SetRealGfxDevice(run.device);
    InitializeFontEngine();

    Font* font = NewObject<Font>();
    font->Reset();
    font->SetName("DejaVu Sans");
    font->m_FontSize = 32;
    Texture2D* texture = NewObject<Texture2D>();
    font->m_Texture = texture;
    FontImpl& impl = font->GetImpl();
    impl.m_ConvertCase = kDynamicFontConvertCase;
    impl.m_FontNames.push_back(core::string("DejaVu Sans"));
    // The font gets the very bytes that FreeTypeGlyph opens later, so both sides render the same
    // outlines. They are set before the awake, as are the name and the dynamic mark.
    impl.m_FontData.assign(reinterpret_cast<const char*>(dejaVu.data()), reinterpret_cast<const char*>(dejaVu.data()) + dejaVu.size());
    font->AwakeFromLoad(kDidLoadFromDisk);
    const uint16_t text[] = {'A', 'B'};
    FONT_CHILD_CHECK(impl.RequestCharactersInTexture(text, 2, 32, 0, nullptr, 1.0f));
    // The upload has to be through the device before ReadTexture issues its own GL calls.
    run.device->FinishRendering();

    // The size is read after the request, because the font chooses its texture size itself; the
    // texture object must agree with it.
    const int width = int(impl.textureWidth), height = int(impl.textureHeight);
    FONT_CHILD_CHECK(texture->GetDataWidth() == width && texture->GetDataHeight() == height);
    const std::vector<uint8_t> texels = ReadTexture(*run.device, texture->GetTextureID(), width, height);
    FONT_CHILD_CHECK(!texels.empty());

    FT_Library library = nullptr;
    FONT_CHILD_CHECK(FT_Init_FreeType(&library) == 0);
    uint64_t covered = 0;
    for (uint16_t code : text)
    {
        int glyphWidth = 0, glyphRows = 0;
        const std::vector<uint8_t> glyph = FreeTypeGlyph(library, dejaVu, code, 32, glyphWidth, glyphRows);
        FONT_CHILD_CHECK(!glyph.empty());
        Rectf vert, uv;
        // Starting from true makes the check below prove that GetCharacterRects wrote the flag.
        bool flipped = true;
        impl.GetCharacterRects(code, 32, 0, vert, uv, 1.0f, flipped);
        FONT_CHILD_CHECK(!flipped);
        // The cell from its texture coordinates: from row y (the far edge, negative height) up.
        const int cellX = int(std::lround(uv.x * width));
        // uv.height is negative, so uv.y + uv.height is the edge with the lower row number. With a
        // height of 256, y = 28/256 and height = -25/256 give row 3 and 25 rows. Rounding matters:
        // a product of 2.9999 would be cut to 2.
        const int cellY = int(std::lround((uv.y + uv.height) * height));
        const int cellWidth = int(std::lround(uv.width * width));
        const int cellHeight = int(std::lround(-uv.height * height));
        // One texel of padding on each side adds 2 in both directions: a glyph of 21 x 23 takes a
        // cell of 23 x 25.
        FONT_CHILD_CHECK(cellWidth == glyphWidth + 2 && cellHeight == glyphRows + 2);
        for (int y = 0; y < cellHeight; ++y)
            for (int x = 0; x < cellWidth; ++x)
            {
                // Rows of the cell run upwards in the texture, and row 1 is compared with the
                // bitmap's top row, so the glyph is stored with its top at the lower row number.
                const uint8_t texel = texels[size_t(cellY + y) * width + (cellX + x)];
                const bool padding = x == 0 || y == 0 || x == cellWidth - 1 || y == cellHeight - 1;
                // The padding is tested first, so y - 1 and x - 1 are never negative here; as a
                // size_t, -1 would wrap to a huge index.
                const uint8_t expected = padding ? 0 : glyph[size_t(y - 1) * glyphWidth + (x - 1)];
                if (texel != expected)
                {
                    printf("'%c' texel (%d, %d) of its cell is %d, FreeType's %d\n", char(code), x, y, texel, expected);
                    return 1;
                }
                // This counts texels with ink over both glyphs. The limit of 100 below keeps the
                // test from passing on a match of blank cells.
                covered += texel != 0;
            }
    }
    printf("covered texels %llu of a %d x %d texture\n", (unsigned long long)covered, width, height);
    FONT_CHILD_CHECK(covered > 100);
    FT_Done_FreeType(library);
    // The objects go first, then the font engine, and the device pointers are cleared last, so
    // each is torn down while what it was built on still exists.
    DestroySingleObject(font);
    DestroySingleObject(texture);
    CleanupFontEngine();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    return 0;
}
} // namespace

TEST(FontTextureOnGL, TheReadBackTextureHoldsFreeTypesGlyphsInTheirCells)
{
    ChildResult result = RunInChild(&CheckGlyphsReachTheTexture);
    // The child's printed text is attached to a failure, since it names the check or the texel
    // that differed.
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
