// Text layout on a font of fixed metrics (size 10, ascent 8, descent -2, line spacing 12, every
// advance 6, no padding): empty texts, lines, widths, tabs, rich-text tags and their failures,
// quads and materials, wrapping, sizes and limits, and the cache of generated texts.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Modules/TextRendering/Generator/TextFontSource.h"
#include "Modules/TextRendering/Generator/TextGeneratorData.h"
#include "Modules/TextRendering/Generator/TextLayout.h"
#include "Modules/TextRendering/Generator/TextMeshGenerator.h"
#include "Modules/TextRendering/TextFormatChange.h"
#include "Runtime/Core/Encoding/UTF16String.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Stands in for a real font so that expected positions can be worked out by hand. It returns the
// same advance and glyph rectangle for every code, size and style, and records what the layout
// asks for, so a test can check which characters were drawn and at which sizes.
class FakeFont final : public TextFontSource
{
public:
    int32_t GetFontSize() const override { return 10; }
    float GetAscent() const override { return 8.0f; }
    float GetDescent() const override { return -2.0f; }
    float GetLineSpacing() const override { return 12.0f; }
    // Reads a public field, so a test can turn the same font from dynamic to static between two
    // requests.
    bool IsDynamic() const override { return dynamic; }
    int32_t GetCharacterPadding() const override { return 1; }
    void GetTextureSize(int32_t& width, int32_t& height) const override { width = height = 0; }
    void GetCharacterRects(uint32_t code, int32_t size, uint32_t style, Rectf& vert, Rectf& uv, float, bool& flipped, uint32_t*) override
    {
        requested.push_back({code, size, style});
        // The height is negative because the rectangle starts at its top: from 8 down to 8 - 10 =
        // -2, which is exactly ascent to descent. Its width of 6 equals the advance, so
        // neighbouring glyphs touch without overlapping.
        vert = Rectf(0.0f, 8.0f, 6.0f, -10.0f);
        uv = Rectf(0.0f, 0.0f, 0.1f, 0.1f);
        flipped = false;
    }
    float GetCharacterAdvance(uint32_t, int32_t, uint32_t, uint32_t*, float) override { return 6.0f; }
    bool RequestCharactersInTexture(const uint16_t*, int32_t, int32_t size, uint32_t, const dynamic_array<TextFormatChange, 16>* changes,
                                    float) override
    {
        // Records the base size first, then the size of each opening size change. Closing changes
        // are skipped, so the last element is the size set by the last opening size tag, or the
        // base size if there is none.
        requestSizes.push_back(size);
        if (changes != nullptr)
            for (const TextFormatChange& change : *changes)
                if ((change.flags & kTextFormatSize) != 0 && (change.flags & kTextFormatClosing) == 0)
                    requestSizes.push_back(change.size);
        return true;
    }
    const dynamic_array<KerningEntry>& GetKerningValues() const override { return kerning; }

    struct Request
    {
        uint32_t code;
        int32_t size;
        uint32_t style;
    };
    bool dynamic = true;
    std::vector<Request> requested;
    std::vector<int32_t> requestSizes;
    // Stays empty in these tests, so no pair of letters shifts an advance away from 6.
    dynamic_array<KerningEntry> kerning = dynamic_array<KerningEntry>(kMemTempAlloc);
};

// Widens each char to one UTF-16 unit without decoding, so the texts passed in must be plain
// ASCII.
std::vector<uint16_t> Units(const std::string& text)
{
    return std::vector<uint16_t>(text.begin(), text.end());
}

// Holds copies of everything the tests read from a layout, because the layout and its vertex
// buffer are locals of Lay and are gone when it returns.
struct Laid
{
    std::vector<UIVertex> vertices;
    std::vector<UILineInfo> lines;
    std::vector<float> advances;
    std::vector<Vector2f> cursors;
    Rectf bounds;
    int materials = 1;
    std::vector<std::vector<uint16_t>> indices;
    bool complete = true;
};

// Runs one layout from start to end. Prepare has to come before Run, and the results are read
// after both.
Laid Lay(FakeFont& font, const std::string& text, TextLayoutSettings settings = TextLayoutSettings())
{
    const std::vector<uint16_t> units = Units(text);
    // One quad per character plus one for the end of the text: an empty text still needs 4
    // vertices, and "Hi" needs 4 * 3 = 12.
    dynamic_array<UIVertex> vertices(4 * (units.size() + 1), kMemTempAlloc);
    TextLayout layout(font, units.data(), int32_t(units.size()), settings, vertices);
    layout.Prepare();
    Laid laid;
    laid.complete = layout.Run();
    // Copies just the vertices the layout reports as written, since a text that is cut short
    // leaves the tail of the buffer unused.
    laid.vertices.assign(vertices.begin(), vertices.begin() + layout.GetVerticesWritten());
    laid.lines.assign(layout.GetLines().begin(), layout.GetLines().end());
    laid.advances.assign(layout.GetAdvances().begin(), layout.GetAdvances().end());
    laid.cursors.assign(layout.GetCursorPositions().begin(), layout.GetCursorPositions().end());
    laid.bounds = layout.GetBounds();
    laid.materials = layout.GetMaterialCount();
    // Each material has its own index list, which becomes the sub-mesh of the same number; all
    // lists index the one shared vertex array.
    for (int m = 0; m < laid.materials; ++m)
        laid.indices.emplace_back(layout.GetIndices(m).begin(), layout.GetIndices(m).end());
    return laid;
}

TextLayoutSettings RichText()
{
    TextLayoutSettings settings;
    settings.richText = true;
    return settings;
}
} // namespace

TEST(TextLayout, LinesWidthsAndTabsFollowTheMetrics)
{
    FakeFont font;
    const Laid empty = Lay(font, "");
    EXPECT_EQ(empty.vertices.size(), 4u);
    ASSERT_EQ(empty.lines.size(), 1u);
    EXPECT_EQ(empty.bounds.width, 0.0f);
    // The height of a single line is ascent minus descent, 8 - (-2) = 10, even with no characters
    // in it.
    EXPECT_EQ(empty.bounds.height, 10.0f);

    const Laid two = Lay(font, "A\nB");
    ASSERT_EQ(two.lines.size(), 2u);
    EXPECT_EQ(two.lines[0].topY, 0.0f);
    EXPECT_EQ(two.lines[1].topY, 12.0f);
    // The second line starts one line spacing down, at 12, and adds its own height of 10. The
    // spacing is not counted after the last line, so the total is 22 and not 24.
    EXPECT_EQ(two.bounds.height, 22.0f);

    EXPECT_EQ(Lay(font, "Hello").bounds.width, 30.0f);

    const Laid tab = Lay(font, "\t");
    EXPECT_EQ(tab.advances[0], 24.0f) << "4 spaces of 6";
    // Four letters end at 4 * 6 = 24, which is already a tab stop. The tab must move on to the
    // next stop at 48 instead of advancing by 0.
    const Laid onStop = Lay(font, "abcd\t");
    EXPECT_EQ(onStop.advances[4], 24.0f) << "a tab standing on a stop advances a whole tab width";
    TextLayoutSettings noTabSize;
    noTabSize.tabSize = 0;
    EXPECT_EQ(Lay(font, "\t", noTabSize).advances[0], 6.0f) << "a tab size of 0 advances one space";
}

TEST(TextLayout, TagsFormatTheirTextAndBadNestingIsLiteral)
{
    FakeFont font;
    const Laid bold = Lay(font, "<b>bold</b>", RichText());
    // Tag characters keep their quads, so vertex indices still match character indices: 11
    // characters and the end make 12 * 4 = 48 vertices. The font, however, is asked for just the 4
    // letters between the tags.
    EXPECT_EQ(bold.vertices.size(), 48u);
    ASSERT_EQ(font.requested.size(), 4u);
    for (const FakeFont::Request& request : font.requested)
        EXPECT_EQ(request.style, 1u) << char(request.code);

    font.requested.clear();
    // The closing tag does not match the open one, so the whole markup falls back to plain text: 3
    // + 1 + 4 = 8 glyph requests.
    const Laid literal = Lay(font, "<b>x</i>", RichText());
    EXPECT_EQ(font.requested.size(), 8u) << "every character drawn, tags included";

    for (const char* text : {"<color=#f00>a</color>", "<color=red>a</color>"})
    {
        const Laid colored = Lay(font, text, RichText());
        // Index of the first character after the opening tag: 12 for "<color=#f00>" and 11 for
        // "<color=red>". Since tags occupy quads as well, the letter's vertices start at 4 times
        // that index.
        const size_t a = std::string(text).find('>') + 1;
        const ColorRGBA32 c = colored.vertices[4 * a].color;
        EXPECT_EQ(c.r, 255) << text;
        EXPECT_EQ(c.g, 0) << text;
        EXPECT_EQ(c.b, 0) << text;
        EXPECT_EQ(c.a, 255) << text;
    }
    const Laid unknown = Lay(font, "<color=nope>a</color>", RichText());
    // The letter stands at index 12, after the 12 characters of the tag. Green is the channel to
    // look at, as it would be 0 had the red of the earlier texts been used.
    EXPECT_EQ(unknown.vertices[4 * 12].color.g, 255) << "an unknown colour is white";
}

TEST(TextLayout, QuadsAndMaterialsFillTheirSubMeshes)
{
    FakeFont font;
    const Laid quad = Lay(font, "<quad material=1 size=20 x=0.1 y=0.1 width=0.5 height=0.5>", RichText());
    // Material number 1 makes two sub-meshes even though nothing uses the first; its index list
    // stays empty so that the numbers still line up.
    ASSERT_EQ(quad.materials, 2);
    EXPECT_TRUE(quad.indices[0].empty());
    ASSERT_EQ(quad.indices[1].size(), 6u);
    // The quad's corners are stored at the tag's first character. Layout y grows downwards, so
    // vertex 3 lies 20 below vertex 0.
    const UIVertex* v = &quad.vertices[0];
    EXPECT_FLOAT_EQ(v[1].position.x - v[0].position.x, 20.0f);
    EXPECT_FLOAT_EQ(v[3].position.y - v[0].position.y, 20.0f);
    EXPECT_FLOAT_EQ(v[0].uv0.x, 0.1f);
    // Texture y runs the opposite way to layout y, so the top left corner takes the upper edge of
    // the texture rectangle: 0.1 + 0.5 = 0.6.
    EXPECT_FLOAT_EQ(v[0].uv0.y, 0.6f);

    LogCapture log;
    const Laid nine = Lay(font, "<material=9>a</material>", RichText());
    EXPECT_EQ(log.Count("Only 8 materials are allowed per TextMesh."), 1u);
    // The refused material adds no sub-mesh, and its text stays in material 0: the one letter
    // gives 6 indices, while the tags give none.
    EXPECT_EQ(nine.materials, 1);
    EXPECT_EQ(nine.indices[0].size(), 6u);
}

TEST(TextLayout, ALongWordBreaksAndTheRestStartsTheNextLine)
{
    FakeFont font;
    TextLayoutSettings narrow;
    // Three letters take 18 and fit; a fourth would reach 24 and does not.
    narrow.widthLimit = 20.0f;
    const Laid broken = Lay(font, "abcdef", narrow);
    EXPECT_FALSE(broken.complete) << "a broken word does not count as fitting";
    ASSERT_GE(broken.lines.size(), 2u);
    EXPECT_EQ(broken.lines[1].startCharIdx, 3);
    EXPECT_EQ(broken.vertices[4 * 3].position.x, 0.0f);
    EXPECT_EQ(broken.cursors[3].x, 0.0f);

    // The line can break at the space here, so no word is split: "cd" starts the second line at
    // index 3 and the text counts as complete.
    const Laid words = Lay(font, "ab cd", narrow);
    ASSERT_EQ(words.lines.size(), 2u);
    EXPECT_EQ(words.lines[1].startCharIdx, 3);
    EXPECT_EQ(words.vertices[4 * 3].position.x, 0.0f);
    EXPECT_TRUE(words.complete);
}

TEST(TextLayout, SizeTagsSaturateAndStayWithinTheLayoutRange)
{
    FakeFont font;
    font.requestSizes.clear();
    // The number is too large for 32 bits. It must end at the upper limit of 500 and not wrap
    // round to some other value.
    Lay(font, "<size=99999999999>a</size>", RichText());
    ASSERT_FALSE(font.requestSizes.empty());
    EXPECT_EQ(font.requestSizes.back(), 500);
    // Drops the glyph requests recorded by the layout above, so that the last one belongs to the
    // negative size.
    font.requested.clear();
    Lay(font, "<size=-40>a</size>", RichText());
    ASSERT_FALSE(font.requested.empty());
    EXPECT_EQ(font.requested.back().size, 0) << "a negative size is no size";
}

TEST(TextLayout, TooLongTextsAreCut)
{
    FakeFont font;
    LogCapture log;
    const Laid long_ = Lay(font, std::string(16383, 'a'));
    EXPECT_EQ(log.Count("String too long for TextMeshGenerator. Cutting off characters."), 1u);
    // One letter is cut: the 16382 left and the end make 16383 quads, or 65532 vertices, which
    // 16-bit indices can still address.
    EXPECT_EQ(long_.vertices.size(), 65532u);
}

namespace
{
class TextMeshCacheTest : public texturetest::TextureDeviceTest
{
protected:
    void TearDown() override
    {
        // The cache is static and outlives a test, and its entries hold meshes. They have to go
        // before the base class takes down the device, and must not be found by the next test.
        TextMeshGenerator::Flush();
        TextureDeviceTest::TearDown();
    }
    TextMeshRequest Request(const char* text)
    {
        TextMeshRequest request;
        request.text = text;
        return request;
    }
};
} // namespace

TEST_F(TextMeshCacheTest, EntriesAreReusedAndStaticFontsWarnOfOverrides)
{
    FakeFont font;
    // The font source in the third argument takes the place of a Font, which is null here.
    TextMeshGenerator* first = TextMeshGenerator::Get(Request("Hi"), nullptr, &font);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TextMeshGenerator::Get(Request("Hi"), nullptr, &font), first);
    ASSERT_NE(first->GetMesh(), nullptr);
    EXPECT_EQ(first->GetMesh()->GetVertexCount(), 12u);
    EXPECT_EQ(first->GetRect().width, 12.0f);

    TextMeshRequest large = Request("Hi");
    large.size = 600;
    TextMeshGenerator* capped = TextMeshGenerator::Get(large, nullptr, &font);
    // The limit is written into the entry's own request, so the entry shows the size really used,
    // not the 600 asked for.
    EXPECT_EQ(capped->GetRequest().size, 500);

    font.dynamic = false;
    LogCapture log;
    TextMeshRequest sized = Request("static");
    sized.size = 20;
    TextMeshGenerator* fixedSize = TextMeshGenerator::Get(sized, nullptr, &font);
    EXPECT_EQ(fixedSize->GetRequest().size, 0);
    // The entry was stored with size 0, yet asking for size 20 again finds it: the override is
    // dropped before the lookup, not just when an entry is built. Otherwise each call would add an
    // entry and warn again.
    EXPECT_EQ(TextMeshGenerator::Get(sized, nullptr, &font), fixedSize);
    EXPECT_EQ(log.Count("Font size and style overrides are only supported for dynamic fonts."), 1u) << "once per new entry";
}

namespace
{
// The generator's mesh filled through the three channel setters, the plain way round.
void BuildWithChannelSetters(Mesh& mesh, const TextLayout& layout, const dynamic_array<UIVertex>& vertices)
{
    const uint32_t count = uint32_t(layout.GetVerticesWritten());
    std::vector<Vector3f> positions;
    std::vector<ColorRGBA32> colors;
    std::vector<Vector2f> uvs;
    for (uint32_t i = 0; i < count; ++i)
    {
        positions.push_back(vertices[i].position);
        colors.push_back(vertices[i].color);
        uvs.push_back(vertices[i].uv0);
    }
    // Fixes the vertex count and the three channels before any setter runs, so that both ways of
    // building start from the same vertex format.
    mesh.ResizeVertices(count, kChannelMaskVertex | kChannelMaskColor | kChannelMaskTexCoord0);
    mesh.SetVertices(positions.data(), count);
    mesh.SetColors32(colors.data(), count);
    mesh.SetUVs(0, uvs.data(), count);
    mesh.SetSubMeshCount(uint32_t(layout.GetMaterialCount()), false);
    // Fills the first sub-mesh alone, so the layout passed in must have a single material; the
    // test asserts that before calling.
    const dynamic_array<uint16_t>& indices = layout.GetIndices(0);
    // A failed ASSERT leaves this helper but not the calling test, so the caller still reaches the
    // line that restores the device caps.
    ASSERT_TRUE(mesh.SetIndices16(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles, false));
}

// Copies the raw buffer, so a comparison covers channel order, stride and colour byte order as
// well as the values.
std::vector<uint8_t> VertexBytes(const Mesh& mesh)
{
    const uint8_t* data = mesh.GetVertexData().GetData();
    return std::vector<uint8_t>(data, data + mesh.GetVertexData().GetDataSize());
}
} // namespace

// The generator writes its vertices in one pass instead of through the channel setters; the mesh
// must come out the same: bytes, colour byte order and dirty state, on a new mesh and on one
// cleared for reuse, whichever byte order the device wants.
TEST_F(TextMeshCacheTest, OnePassVertexWriteLeavesTheMeshAsTheChannelSettersDo)
{
    FakeFont font;
    const std::vector<uint16_t> units = Units("Hi!");
    dynamic_array<UIVertex> vertices(4 * (units.size() + 1), kMemTempAlloc);
    TextLayout layout(font, units.data(), int32_t(units.size()), TextLayoutSettings(), vertices);
    layout.Prepare();
    static_cast<void>(layout.Run());
    ASSERT_EQ(layout.GetMaterialCount(), 1);
    // Gives the colour bytes different values, such as 1, 2, 3, 200 for vertex 1, so that a
    // swapped byte order shows. With all bytes equal, a wrong order would pass unnoticed.
    for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i].color = ColorRGBA32(uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), 200);
    GraphicsCaps& caps = GetGraphicsCaps();
    // The caps are shared by the whole process; the value is put back after the loop so that later
    // tests see the real device's order.
    const bool before = caps.hasSwappedColorByteOrder;
    struct Case
    {
        const char* name;
        bool swapped;
        bool reused;
    };
    const Case cases[] = {
        {"new mesh", false, false},
        {"reused mesh", false, true},
        {"new mesh, device order swapped", true, false},
        {"reused mesh, device order swapped", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        caps.hasSwappedColorByteOrder = c.swapped;
        Mesh* onePass = NewObject<Mesh>();
        Mesh* setters = NewObject<Mesh>();
        // Fills both meshes once and clears them, so the build under test meets a mesh with a
        // past. The dirty flags are reset first, so those compared below come from the clear and
        // the second fill, not from the first.
        if (c.reused)
        {
            TextMeshGenerator::BuildMesh(*onePass, layout, vertices);
            BuildWithChannelSetters(*setters, layout, vertices);
            for (Mesh* mesh : {onePass, setters})
            {
                mesh->ClearDirtyFlags();
                mesh->Clear(false);
            }
        }
        TextMeshGenerator::BuildMesh(*onePass, layout, vertices);
        BuildWithChannelSetters(*setters, layout, vertices);
        EXPECT_EQ(onePass->GetMeshFlags(), setters->GetMeshFlags()) << "colour order and dirty flags";
        EXPECT_EQ(onePass->IsCollisionDataChanged(), setters->IsCollisionDataChanged());
        EXPECT_EQ(onePass->GetVertexData().GetChannelMask(), setters->GetVertexData().GetChannelMask());
        EXPECT_EQ(VertexBytes(*onePass), VertexBytes(*setters));
        DestroySingleObject(onePass);
        DestroySingleObject(setters);
    }
    caps.hasSwappedColorByteOrder = before;
}

TEST(TextGeneratorPopulate, BestFitEndsAtTheLargestSizeThatFits)
{
    FakeFont font;
    TextGeneratorData data;
    TextGeneratorSettings settings;
    settings.fontSize = 40;
    settings.bestFit = true;
    settings.bestFitMinSize = 10;
    settings.bestFitMaxSize = 40;
    // One line is exactly its size tall: 25 fits in 25.5, 26 does not.
    settings.extents = Vector2f(1000.0f, 25.5f);
    uint32_t error = 0;
    const UTF16String text("fit", kMemTempAlloc);
    EXPECT_TRUE(PopulateTextGenerator(data, text, &font, settings, error));
    EXPECT_EQ(data.fontSizeUsedForBestFit, 25);
    EXPECT_TRUE(data.valid);
    EXPECT_EQ(data.vertices.size(), 16u);
    // The data still holds a valid result for the same text and settings, but a missing font must
    // fail all the same instead of returning that earlier result.
    EXPECT_FALSE(PopulateTextGenerator(data, text, nullptr, settings, error));
    EXPECT_EQ(error, 4u) << "no font";
}
