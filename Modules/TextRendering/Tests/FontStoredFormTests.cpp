// The Font's stored form: files written by the independent Python writer at every older version
// (the line spacing, the descent, grid fonts and their limits, dynamic fonts' characters, the
// float size), a count that cannot fit its file, and the engine's own round trip.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"

namespace
{
// Each test describes a stored type and its values as JSON, has the Python writer make a file of
// it, and reads that file back through ReadFont.
class FontStoredFormTest : public texttest::FontTest
{
protected:
    // Reads object 1 of the file into a new font (not awakened); false when the file is refused.
    Font* ReadFont(const std::vector<uint8_t>& file, bool* read = nullptr)
    {
        Font* font = NewObject<Font>();
        // Reset sets the defaults before the read, so a member that the stored type lacks keeps
        // its default. The grid limit test relies on this for the pixel scale.
        font->Reset();
        // The font joins the fixture's list before the read, so it is listed whether or not the
        // file is accepted.
        fonts.push_back(font);
        SerializedFile* serialized = SerializedFile::Create();
        bool ok = serialized->OpenFromMemory(file.data(), file.size(), 0) == kSerializedFileLoadSucceeded;
        // The object is read only from a file that opened. A failure in either step ends in ok
        // being false, and the font is returned all the same, so callers can look at what a
        // refused read left in it.
        if (ok)
        {
            const TypeTree* storedTree = nullptr;
            bool throughTree = false;
            ok = serialized->ReadObject(1, 0, true, &storedTree, &throughTree, *font);
        }
        // The file object is released before returning, so the bytes need to live only as long as
        // this call. The tests can therefore pass the writer's result as a temporary.
        serialized->Release();
        if (read != nullptr)
            *read = ok;
        return font;
    }
};

// The text has no name of its own. Users cut its opening brace with substr(1) and put {"name":
// "uv", in front, which gives one definition under several field names.
const char kRectf[] = R"({"type": "Rectf", "version": 2, "fields": [{"name": "x", "type": "float"}, {"name": "y", "type": "float"},
    {"name": "width", "type": "float"}, {"name": "height", "type": "float"}]})";

std::string CharacterRectsField()
{
    const std::string rect = kRectf;
    return R"({"name": "m_CharacterRects", "type": "vector", "align": true, "array": {"type": "CharacterInfo", "version": 2, "fields": [
        {"name": "index", "type": "unsigned int"}, )" +
           std::string(R"({"name": "uv", )") + rect.substr(1) + ", " + R"({"name": "vert", )" + rect.substr(1) + R"(,
        {"name": "advance", "type": "float"}, {"name": "flipped", "type": "bool", "align": true}]}})";
}

// A Font type of the given version with the named fields, and one object with the values.
std::string Description(int version, const std::string& fields, const std::string& values)
{
    // A comma is written after m_Name in both lists, so fields and values must each hold at least
    // one entry. The fixed name "Stored" is what the grid messages are matched by.
    return R"({"types": [{"classID": 128, "className": "Font", "version": )" + std::to_string(version) +
           R"(, "fields": [{"name": "m_Name", "type": "string"}, )" + fields + R"(]}], "objects": [{"id": 1, "type": 0, "values": {"m_Name": "Stored", )" +
           values + "}}]}";
}
} // namespace

TEST_F(FontStoredFormTest, OlderVersionsConvertTheSpacingAndTheDescent)
{
    const std::string spacing = R"({"name": "m_LineSpacing", "type": "float"}, {"name": "m_DefaultMaterial", "type": "PPtr<Material>"})";
    struct Case
    {
        int version;
        float lineSpacing;
    };
    // Only version 1 changes the stored spacing: 10 becomes 11 there and stays 10 at version 2.
    for (const Case& c : {Case{1, 11.0f}, Case{2, 10.0f}})
    {
        Font* font = ReadFont(WriteSerializedFileWithPython(Description(c.version, spacing, R"("m_LineSpacing": 10)")));
        EXPECT_EQ(font->m_LineSpacing, c.lineSpacing) << c.version;
    }
    const std::string metrics = spacing + R"(, {"name": "m_Ascent", "type": "float"}, {"name": "m_Descent", "type": "float"})";
    const std::string metricValues = R"("m_LineSpacing": 10, "m_Ascent": 8, "m_Descent": -2)";
    // With a spacing of 10 and an ascent of 8, the expected descent is 8 - 10 = -2. The stored
    // value is also -2 here, so this line cannot tell a computed descent from a stored one; the
    // last case can.
    EXPECT_EQ(ReadFont(WriteSerializedFileWithPython(Description(4, metrics, metricValues)))->GetImpl().m_Descent, -2.0f)
        << "version 4 computes the descent whatever is stored";
    EXPECT_EQ(ReadFont(WriteSerializedFileWithPython(Description(5, metrics, metricValues)))->GetImpl().m_Descent, -2.0f);
    // Storing 5 separates the two sources: the result is still 8 - 10 = -2, so version 4 does not
    // take the stored descent.
    Font* four = ReadFont(WriteSerializedFileWithPython(Description(4, metrics, R"("m_LineSpacing": 10, "m_Ascent": 8, "m_Descent": 5)")));
    EXPECT_EQ(four->GetImpl().m_Descent, -2.0f);
}

TEST_F(FontStoredFormTest, TheFloatSizeTruncatesIntoTheLayoutRange)
{
    const std::string field = R"({"name": "m_FontSize", "type": "float"})";
    struct Case
    {
        const char* stored;
        int size;
    };
    // 12.9 loses its fraction, -3.7 ends at the lower limit 0 and 1e30 at the upper limit 500. In
    // C++ a cast of 1e30 or NaN to int is undefined, so both have to be dealt with before the
    // cast.
    const Case cases[] = {{"12.9", 12}, {"-3.7", 0}, {"1e30", 500}, {"NaN", 0}};
    for (const Case& c : cases)
    {
        // The number goes into the description as text, which lets NaN be stored just like the
        // others.
        Font* font = ReadFont(WriteSerializedFileWithPython(Description(5, field, std::string(R"("m_FontSize": )") + c.stored)));
        EXPECT_EQ(font->m_FontSize, c.size) << c.stored;
    }
}

TEST_F(FontStoredFormTest, AGridFontBecomesCellsAndQuadsOnItsTexture)
{
    const std::string fields = R"({"name": "m_LineSpacing", "type": "float"}, {"name": "m_AsciiStartOffset", "type": "int"},
        {"name": "m_PixelScale", "type": "float"}, {"name": "m_GridFont", "type": "bool", "align": true},
        {"name": "m_FontCountX", "type": "int"}, {"name": "m_FontCountY", "type": "int"},
        {"name": "m_PerCharacterKerning", "type": "vector", "array": {"type": "pair", "fields": [{"name": "first", "type": "int"},
            {"name": "second", "type": "float"}]}})";
    // Code 49 appears twice on purpose: the widths form a list of pairs, not a map, so the reader
    // has to settle duplicates, and the later one counts.
    Font* font = ReadFont(WriteSerializedFileWithPython(Description(3, fields, R"("m_LineSpacing": 1, "m_AsciiStartOffset": 32,
        "m_PixelScale": 0.1, "m_GridFont": true, "m_FontCountX": 16, "m_FontCountY": 16,
        "m_PerCharacterKerning": [{"first": 49, "second": 0.25}, {"first": 49, "second": 0.5}])")));
    FontImpl& impl = font->GetImpl();
    // 16 x 16 counts give 256 cells. They exist straight after the read, before any texture is
    // attached.
    ASSERT_EQ(impl.m_CharacterRects.size(), 256u);
    EXPECT_EQ(impl.m_CharacterRects[255].index, 255u) << "cells are not offset by the start code";
    // Cell 17 is column 1 of row 1 (17 = 1 * 16 + 1). Rows run down from the top while v runs up,
    // so its lower edge is 1 - 2/16 = 0.875. Its width entry is found under code 17 + 32 = 49,
    // though its own index stays 17.
    const CharacterInfo& cell = impl.m_CharacterRects[17];
    EXPECT_FLOAT_EQ(cell.uv.x, 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(cell.uv.y, 1.0f - 2.0f / 16.0f);
    EXPECT_FLOAT_EQ(cell.uv.width, 1.0f / 16.0f);
    EXPECT_EQ(cell.advance, 0.5f) << "the later of two widths for code 49";
    // The scale is negative as long as the texture size is unknown. The awake below, which has the
    // texture, replaces it with 1/16 = 0.0625.
    EXPECT_EQ(impl.m_PixelScale, -16.0f);

    Texture2D* texture = NewTexture("Grid");
    ASSERT_TRUE(texture->InitTexture(256, 256, TextureFormat::Alpha8, 0, 1, -1));
    // The texture must be attached before the awake, because the quads are sized from it: 256
    // texels over 16 cells make 16 x 16 texels, hence the quad (0, 0, 16, -16).
    font->m_Texture = texture;
    font->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_FLOAT_EQ(impl.m_PixelScale, 0.0625f);
    for (const CharacterInfo& character : impl.m_CharacterRects)
        ASSERT_EQ(character.vert, Rectf(0, 0, 16, -16));
    // The advance was a fraction of the cell: 0.5 * 16 = 8. The line spacing of 1 below grows by
    // the same factor to 16.
    EXPECT_FLOAT_EQ(impl.m_CharacterRects[17].advance, 8.0f);
    EXPECT_FLOAT_EQ(font->m_LineSpacing, 16.0f);
}

TEST_F(FontStoredFormTest, GridsOutsideTheCellLimitsConvertNothing)
{
    const std::string fields = R"({"name": "m_GridFont", "type": "bool", "align": true}, {"name": "m_FontCountX", "type": "int"},
        {"name": "m_FontCountY", "type": "int"})";
    // A zero, a too large and a negative count, with the bad one in X twice and in Y once, so both
    // directions are checked.
    for (const char* counts : {R"("m_FontCountX": 0, "m_FontCountY": 16)", R"("m_FontCountX": 300, "m_FontCountY": 16)",
                               R"("m_FontCountX": 16, "m_FontCountY": -1)"})
    {
        LogCapture log;
        Font* font = ReadFont(WriteSerializedFileWithPython(Description(3, fields, std::string(R"("m_GridFont": true, )") + counts)));
        EXPECT_TRUE(font->GetImpl().m_CharacterRects.empty()) << counts;
        // The file stores no pixel scale, so 0.1 is the default from Reset. A conversion would
        // have left a negative scale, as in the test above.
        EXPECT_EQ(font->GetImpl().m_PixelScale, 0.1f) << counts;
        EXPECT_EQ(log.Count("Font 'Stored' has a character grid of"), 1u) << counts << log.All();
    }
}

TEST_F(FontStoredFormTest, ADynamicFontDropsStoredCharactersAndStoresNone)
{
    const std::string fields = R"({"name": "m_ConvertCase", "type": "int"}, )" + CharacterRectsField();
    const std::string record = R"({"index": 65, "uv": {"x": 0, "y": 0, "width": 1, "height": 1}, "vert": {"x": 0, "y": 0, "width": 9, "height": -9},
        "advance": 7, "flipped": false})";
    // Both files hold the same character record and differ only in m_ConvertCase: -2 makes the
    // font dynamic, 0 leaves it static. The stored value alone decides whether the characters are
    // kept.
    Font* dynamic = ReadFont(WriteSerializedFileWithPython(Description(5, fields, R"("m_ConvertCase": -2, "m_CharacterRects": [)" + record + "]")));
    EXPECT_TRUE(dynamic->GetImpl().m_CharacterRects.empty());
    Font* fixed = ReadFont(WriteSerializedFileWithPython(Description(5, fields, R"("m_ConvertCase": 0, "m_CharacterRects": [)" + record + "]")));
    ASSERT_EQ(fixed->GetImpl().m_CharacterRects.size(), 1u);
    EXPECT_EQ(fixed->GetImpl().m_CharacterRects[0].advance, 7.0f);

    // The engine's round trip: a dynamic font's characters stay behind, a static font's travel.
    Font* source = NewStaticFont(16, {});
    // Setting the field is enough to make the font count as dynamic when it is written. The
    // character added next is the one that must stay behind.
    source->GetImpl().m_ConvertCase = kDynamicFontConvertCase;
    source->GetImpl().m_CharacterRects.push_back(CharacterInfo());
    source->GetImpl().m_FontNames.push_back(core::string("TovanTest"));
    source->m_LineSpacing = 3.5f;
    // Known metrics: the copy's awake does not measure them again.
    source->GetImpl().m_Ascent = 3.0f;
    Font* copy = NewStaticFont(16, {});
    CopyObjectData(*source, *copy);
    EXPECT_TRUE(copy->GetImpl().m_CharacterRects.empty());
    EXPECT_EQ(copy->GetImpl().m_ConvertCase, kDynamicFontConvertCase);
    ASSERT_EQ(copy->GetImpl().m_FontNames.size(), 1u);
    EXPECT_EQ(copy->m_LineSpacing, 3.5f);
    // The same source, now static again, passes its character on. This shows that the empty list
    // above came from the dynamic mark and not from a copy that loses characters in general.
    source->GetImpl().m_ConvertCase = 0;
    CopyObjectData(*source, *copy);
    EXPECT_EQ(copy->GetImpl().m_CharacterRects.size(), 1u);
}

TEST_F(FontStoredFormTest, AnOldCharacterTakesItsQuadWidthAsItsAdvance)
{
    const std::string rect = kRectf;
    // The version 1 record has a width but neither advance nor uv. The stored width of 7 differs
    // from the quad's 9 so that the result shows which of the two was taken.
    const std::string fields = R"({"name": "m_CharacterRects", "type": "vector", "align": true, "array": {"type": "CharacterInfo", "version": 1,
        "fields": [{"name": "index", "type": "unsigned int"}, {"name": "vert", )" + rect.substr(1) + R"(, {"name": "width", "type": "float"}]}})";
    Font* font = ReadFont(WriteSerializedFileWithPython(Description(5, fields, R"("m_CharacterRects": [{"index": 1,
        "vert": {"x": 0, "y": 0, "width": 9, "height": -9}, "width": 7}])")));
    ASSERT_EQ(font->GetImpl().m_CharacterRects.size(), 1u);
    EXPECT_EQ(font->GetImpl().m_CharacterRects[0].advance, 9.0f);
}

TEST_F(FontStoredFormTest, ACountLargerThanItsFileIsRefusedBeforeAnyAllocation)
{
    const std::string fields = R"({"name": "m_ConvertCase", "type": "int"}, )" + CharacterRectsField();
    // 2054847098 is 0x7A7A7A7A. Its four equal bytes read the same in either byte order, so the
    // search below needs no knowledge of the file's. The empty array leaves just its count after
    // it.
    std::vector<uint8_t> file = WriteSerializedFileWithPython(Description(5, fields, R"("m_ConvertCase": 2054847098, "m_CharacterRects": [])"));
    ASSERT_FALSE(file.empty());
    // So small a file cannot hold anywhere near the counts written below, which makes each of them
    // impossible for it.
    ASSERT_LT(file.size(), 2000u);
    // The count follows the marker value stored in m_ConvertCase.
    const uint8_t marker[4] = {0x7A, 0x7A, 0x7A, 0x7A};
    size_t at = 0;
    // Stopping at at + 8 leaves room for the marker and the count after it. If the marker is
    // absent, the loop ends with at + 8 beyond the size and the next assertion fails before
    // anything is overwritten.
    while (at + 8 <= file.size() && std::memcmp(&file[at], marker, 4) != 0)
        ++at;
    ASSERT_LE(at + 8, file.size());
    // Read as signed 32-bit numbers, 0x80000000 is the smallest and 0xFFFFFFFF is -1, while
    // 0x7FFFFFFF is the largest positive one. Both a sign mistake and an overflow in count times
    // element size would show.
    for (uint32_t count : {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu})
    {
        // Each round overwrites the same four bytes, so the rest of the file stays as the writer
        // made it.
        std::memcpy(&file[at + 4], &count, 4);
        LogCapture log;
        bool read = true;
        Font* font = ReadFont(file, &read);
        EXPECT_TRUE(font->GetImpl().m_CharacterRects.empty()) << count;
        EXPECT_FALSE(log.Entries().empty()) << count;
    }
}
