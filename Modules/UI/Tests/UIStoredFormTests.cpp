// The stored forms of the UI classes: the engine's own write and read, and canvases written by the
// independent writer in older versions and with bad values.
#include "Modules/UI/Tests/UITestScene.h"

#include <string>
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"

namespace uitests
{
namespace
{
class UIStoredForms : public UIScene
{
protected:
    // Reads the independent writer's one Canvas object of class version `version` into `canvas`.
    void ReadCanvas(Canvas& canvas, int version, const std::string& fields, const std::string& values)
    {
        // The fields and values are JSON fragments without their outer brackets, so a test names
        // only what it needs. The result describes one Canvas type in the wanted version and one
        // object with id 1, the id that ReadObject asks for below.
        const std::string description = R"({"types": [{"classID": 223, "className": "Canvas", "version": )" + std::to_string(version) +
                                        R"(, "fields": [)" + fields + R"(]}], "objects": [{"id": 1, "type": 0, "values": {)" + values + "}}]}";
        std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
        ASSERT_FALSE(file.empty());
        SerializedFile* serialized = SerializedFile::Create();
        ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
        const TypeTree* storedTree = nullptr;
        bool throughTree = false;
        EXPECT_TRUE(serialized->ReadObject(1, 0, true, &storedTree, &throughTree, canvas));
        // The object must have been read through the type tree stored in the file. That path is
        // what lets the file hold an older version or only a few of the class's fields.
        EXPECT_TRUE(throughTree);
        serialized->Release();
    }
};

TEST_F(UIStoredForms, CanvasRoundTrip)
{
    Canvas& source = MakeCanvas("Source");
    // The values differ from the defaults where those are known, such as 25 against 100 here and
    // -7 against 0 for the order, so a field lost on the way would show.
    source.SetPlaneDistance(25.0f);
    source.SetPixelPerfect(true);
    source.SetReceivesEvents(false);
    source.SetOverridePixelPerfect(true);
    source.SetSortingGridNormalizedSize(0.25f);
    source.SetAdditionalShaderChannels(kExtraChannelNormal | kExtraChannelTexCoord2);
    source.SetSortingOrder(-7);
    source.SetRenderMode(kRenderModeOverlay);
    source.SetTargetDisplay(3);
    const dynamic_array<uint8_t> bytes = playertests::WriteStreamed(source);

    Canvas& read = MakeCanvas("Read");
    ASSERT_TRUE(playertests::ReadStreamed(read, bytes));
    // The getters of the canvas's own values are used where they exist, since the plain ones may
    // answer with a value derived from a parent, the camera or a limit.
    EXPECT_EQ(read.GetOwnRenderMode(), kRenderModeOverlay);
    EXPECT_EQ(read.GetPlaneDistance(), 25.0f);
    EXPECT_TRUE(read.GetOwnPixelPerfect());
    EXPECT_FALSE(read.GetReceivesEvents());
    EXPECT_TRUE(read.GetOverridePixelPerfect());
    EXPECT_EQ(read.GetOwnSortingGridNormalizedSize(), 0.25f);
    EXPECT_EQ(read.GetAdditionalShaderChannels(), kExtraChannelNormal | kExtraChannelTexCoord2);
    EXPECT_EQ(read.GetOwnSortingOrder(), -7);
    EXPECT_EQ(read.GetTargetDisplay(), 3);
    // Writing the read canvas again and comparing the bytes also covers stored fields that have no
    // check above.
    EXPECT_TRUE(playertests::SameBytes(playertests::WriteStreamed(read), bytes));
    // Both byte orders.
    const dynamic_array<uint8_t> swapped = playertests::WriteStreamed(source, true);
    Canvas& readSwapped = MakeCanvas("ReadSwapped");
    // Writer and reader must be given the same swap flag: 25 as a float and -7 as an integer both
    // come out as other numbers if only one side swaps.
    ASSERT_TRUE(playertests::ReadStreamed(readSwapped, swapped, true));
    EXPECT_EQ(readSwapped.GetPlaneDistance(), 25.0f);
    EXPECT_EQ(readSwapped.GetOwnSortingOrder(), -7);
}

TEST_F(UIStoredForms, CanvasGroupAndRendererRoundTrip)
{
    CanvasGroup& group = Add<CanvasGroup>(MakeObject("Group"));
    group.SetAlpha(0.25f);
    group.SetInteractable(false);
    group.SetIgnoreParentGroups(true);
    CanvasGroup& readGroup = Add<CanvasGroup>(MakeObject("ReadGroup"));
    ASSERT_TRUE(playertests::ReadStreamed(readGroup, playertests::WriteStreamed(group)));
    EXPECT_EQ(readGroup.GetAlpha(), 0.25f);
    EXPECT_FALSE(readGroup.GetInteractable());
    // This flag was not touched on the source, so it must come back as true next to the two that
    // were changed.
    EXPECT_TRUE(readGroup.GetBlocksRaycasts());
    EXPECT_TRUE(readGroup.GetIgnoreParentGroups());

    // The renderer stores nothing of its own: its bytes are the component's.
    CanvasRenderer& renderer = Add<CanvasRenderer>(MakeObject("Renderer"));
    renderer.SetColor(ColorRGBAf(1, 0, 0, 1));
    const dynamic_array<uint8_t> bytes = playertests::WriteStreamed(renderer);
    CanvasRenderer& readRenderer = Add<CanvasRenderer>(MakeObject("ReadRenderer"));
    ASSERT_TRUE(playertests::ReadStreamed(readRenderer, bytes));
    EXPECT_TRUE(playertests::SameBytes(playertests::WriteStreamed(readRenderer), bytes));
    // The source was red, with green at 0. Green reads as 1 here because the colour is not stored
    // and the new renderer keeps its initial one.
    EXPECT_EQ(readRenderer.GetColor().g, 1.0f);
}

TEST_F(UIStoredForms, OlderCanvasesDrewWithThreeExtraChannels)
{
    Canvas& canvas = MakeCanvas("Canvas");
    ReadCanvas(canvas, 2, R"({"name": "m_RenderMode", "type": "int"})", R"("m_RenderMode": 2)");
    // A version 2 file has no channel field, so the reader fills in 25, which is 16 + 8 + 1, three
    // channel bits.
    EXPECT_EQ(canvas.GetAdditionalShaderChannels(), 25);
    // From version 3 on the stored value counts, even when it is 0. The same canvas is read again,
    // so the 25 from before has to be overwritten.
    ReadCanvas(canvas, 3, R"({"name": "m_AdditionalShaderChannelsFlag", "type": "int"})", R"("m_AdditionalShaderChannelsFlag": 0)");
    EXPECT_EQ(canvas.GetAdditionalShaderChannels(), 0);
}

TEST_F(UIStoredForms, ALoadedNaNPlaneDistanceBecomesTheDefault)
{
    Canvas& canvas = MakeCanvas("Canvas");
    // The grid size is stored under a field name that says bucket, and the stored name is the one
    // a file has to use.
    ReadCanvas(canvas, 3, R"({"name": "m_PlaneDistance", "type": "float"}, {"name": "m_SortingBucketNormalizedSize", "type": "float"})",
               R"("m_PlaneDistance": NaN, "m_SortingBucketNormalizedSize": NaN)");
    // The consistency check is called by hand after the read and replaces both NaNs: the plane
    // distance becomes 100 and the grid size 0.
    canvas.CheckConsistency();
    EXPECT_EQ(canvas.GetPlaneDistance(), 100.0f);
    EXPECT_EQ(canvas.GetOwnSortingGridNormalizedSize(), 0.0f);
}
} // namespace
} // namespace uitests
