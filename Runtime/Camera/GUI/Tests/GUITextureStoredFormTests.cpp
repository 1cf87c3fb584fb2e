// The GUI texture's stored form: after the behaviour's fields, the texture reference, the colour,
// the pixel inset and the four borders, every field 4-byte sized, no padding. The engine's writer
// and the independent Python writer agree byte for byte, and a Python-written file reads back.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Camera/GUI/GUITexture.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "Runtime/Transfer/TypeTree.h"

namespace
{
// The values repeat what the test sets on the engine's object, since the two outputs are compared
// byte for byte: change one side and the other must follow. m_GameObject and m_Texture get no
// value here, and the test expects the texture to read back as null.
const char kGUITextureDescription[] = R"({"types": [{"classID": 131, "className": "GUITexture", "engineMeta": true, "fields": [
    {"name": "m_GameObject", "type": "PPtr<GameObject>"}, {"name": "m_Enabled", "type": "UInt8", "align": true},
    {"name": "m_Texture", "type": "PPtr<Texture>"},
    {"name": "m_Color", "type": "ColorRGBA", "fields": [{"name": "r", "type": "float"}, {"name": "g", "type": "float"},
        {"name": "b", "type": "float"}, {"name": "a", "type": "float"}]},
    {"name": "m_PixelInset", "type": "Rectf", "version": 2, "fields": [{"name": "x", "type": "float"}, {"name": "y", "type": "float"},
        {"name": "width", "type": "float"}, {"name": "height", "type": "float"}]},
    {"name": "m_LeftBorder", "type": "int"}, {"name": "m_RightBorder", "type": "int"}, {"name": "m_TopBorder", "type": "int"},
    {"name": "m_BottomBorder", "type": "int"}]}],
    "objects": [{"id": 1, "type": 0, "values": {"m_Enabled": 1, "m_Color": {"r": 0.25, "g": 0.5, "b": 0.75, "a": 1.0},
        "m_PixelInset": {"x": -32.0, "y": -16.0, "width": 64.0, "height": 32.0},
        "m_LeftBorder": 1, "m_RightBorder": 2, "m_TopBorder": 3, "m_BottomBorder": 4}}]})";
// Game object reference 12, enabled byte aligned to 4, texture reference 12, then 12 words.
const size_t kGUITextureBytes = 12 + 4 + 12 + 16 + 16 + 16;

// Keeps a list of the textures a test makes and destroys them at the end, so a test must not
// destroy them itself.
class GUITextureStoredFormTest : public ::testing::Test
{
protected:
    void SetUp() override { shaderruntimetests::EnsureShaderObjectModel(); }
    // GoogleTest runs this even after a failed ASSERT has left the test body early, so the objects
    // are destroyed on that path too.
    void TearDown() override
    {
        for (Object* object : owned)
            DestroySingleObject(object);
    }
    GUITexture* NewTexture()
    {
        GUITexture* texture = NewObject<GUITexture>();
        owned.push_back(texture);
        return texture;
    }
    std::vector<Object*> owned;
};

TEST_F(GUITextureStoredFormTest, EngineAndPythonWritersAgreeAndThePythonFileReadsBack)
{
    GUITexture* texture = NewTexture();
    // The numbers are exact in binary floating point, so the read-back can be compared without a
    // tolerance. The borders are 1, 2, 3 and 4, so two swapped fields would show.
    texture->SetEnabled(true);
    texture->SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    texture->SetPixelInset(Rectf(-32.0f, -16.0f, 64.0f, 32.0f));
    texture->SetBorders(1, 2, 3, 4);
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*texture, bytes, 0);
    // Must stop the test on failure, because the memcmp below reads this many bytes from the
    // array.
    ASSERT_EQ(bytes.size(), kGUITextureBytes);

    const std::vector<uint8_t> file = WriteSerializedFileWithPython(kGUITextureDescription);
    // Keeps the subtraction in the next check from going below zero on a file that is too short.
    ASSERT_GE(file.size(), kGUITextureBytes);
    // Compares the last 76 bytes of the file, which relies on the single object's data ending the
    // file.
    EXPECT_EQ(memcmp(file.data() + file.size() - kGUITextureBytes, bytes.data(), kGUITextureBytes), 0);

    SerializedFile* serialized = SerializedFile::Create();
    ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
    GUITexture* read = NewTexture();
    const TypeTree* storedTree = nullptr;
    bool throughTree = false;
    // The first argument is the object's id, 1 in the description.
    EXPECT_TRUE(serialized->ReadObject(1, 0, true, &storedTree, &throughTree, *read));
    serialized->Release();
    EXPECT_EQ(read->GetColor(), ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(read->GetPixelInset(), Rectf(-32.0f, -16.0f, 64.0f, 32.0f));
    EXPECT_EQ(read->GetLeftBorder(), 1);
    EXPECT_EQ(read->GetRightBorder(), 2);
    EXPECT_EQ(read->GetTopBorder(), 3);
    EXPECT_EQ(read->GetBottomBorder(), 4);
    EXPECT_EQ(read->GetTexture(), nullptr);

    TypeTree tree;
    GenerateObjectTypeTree(*texture, tree);
    // The mask tests this one bit, so other meta flags on the colour node may change freely.
    EXPECT_EQ(tree.Root().FindChild("m_Color").GetNode().m_MetaFlag & 0x200000u, 0x200000u);
    EXPECT_STREQ(tree.Root().FindChild("m_Texture").GetType(), "PPtr<Texture>");
}
}
