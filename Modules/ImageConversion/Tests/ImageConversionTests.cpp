/*
 * Runs both halves of making a texture from bytes against a recording graphics device, once with a
 * real PNG and once with text that is no image. Each test checks the state after decoding, then
 * finishes the texture and checks what was uploaded. Finished textures go into the fixture's
 * `textures` list.
 */
#include <vector>
#include "Modules/ImageConversion/ImageConversion.h"
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Testing/Image/ImageFileFixtures.h"
#include "Runtime/Objects/IdMap.h"

namespace
{
typedef texturetest::TextureDeviceTest ImageConversionTest;

TEST_F(ImageConversionTest, DownloadedBytesBecomeATextureInTwoHalves)
{
    std::vector<uint8_t> bytes = ReadImageFixture("rgba.png");
    ASSERT_FALSE(bytes.empty());
    // Cleared so that the loop below sees only the calls made while decoding.
    device->ClearCalls();
    Texture2D* texture = CreateTexture2DFromImageData(bytes.data(), bytes.size(), false);
    ASSERT_NE(texture, nullptr);
    // Nothing registered and no device work beyond the id every texture takes when constructed.
    EXPECT_EQ(texture->GetInstanceID(), 0);
    for (const RecordedCall& call : device->Calls())
        EXPECT_EQ(call.name, "CreateTextureID");
    EXPECT_EQ(texture->GetColorSpace(), 1);
    EXPECT_EQ(texture->GetDataWidth(), 5);
    EXPECT_EQ(texture->GetTextureFormat(), TextureFormat::ARGB32);

    FinishTextureFromImageData(texture);
    textures.push_back(texture);
    EXPECT_NE(texture->GetInstanceID(), 0);
    // The id must lead back to this very texture, which shows that it was registered and not
    // merely numbered.
    EXPECT_EQ(InstanceIDToObjectThreadSafe(texture->GetInstanceID(), false), texture);
    EXPECT_FALSE(uploads.empty());
}

TEST_F(ImageConversionTest, UndecodableDownloadsShowTheErrorImage)
{
    const uint8_t text[] = "not an image";
    Texture2D* texture = CreateTexture2DFromImageData(text, sizeof(text), true);
    ASSERT_NE(texture, nullptr);
    // The error image is 8 pixels wide and RGB24, so it cannot be confused with the fixture's
    // 5-pixel ARGB32 result.
    EXPECT_EQ(texture->GetDataWidth(), 8);
    EXPECT_EQ(texture->GetTextureFormat(), TextureFormat::RGB24);
    EXPECT_FALSE(texture->IsReadable());
    FinishTextureFromImageData(texture);
    textures.push_back(texture);
    EXPECT_EQ(uploads.size(), 1u);
}
} // namespace
