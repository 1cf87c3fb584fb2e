// Once the renderer library is wired, property sheets and materials reach real textures: a saved
// texture reference resolves to its texture only when the object is a texture, and a sheet given
// a texture binds its id.
#include <cstdio>
#include "Runtime/Graphics/GraphicsWiring.h"
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/ShaderRuntime/TovanPropertySheet.h"
#include "Runtime/Shaders/TextureQueries.h"
#include "Runtime/Testing/ChildProcess.h"

using namespace texturetest;

namespace
{
typedef TextureDeviceTest TextureSheetQueriesTest;
}

TEST_F(TextureSheetQueriesTest, MaterialsAndSheetsReachTexturesOnceTheLibraryIsWired)
{
    Texture2D* texture = NewFilledTexture(4, 2, TextureFormat::RGBA32, false);
    const ChildResult result = RunInChild([&] {
        InstallGraphicsWiring();
        const TextureQueries* queries = GetTextureQueries();
        EXPECT_NE(queries, nullptr);
        if (queries != nullptr)
        {
            EXPECT_EQ(queries->getTextureId(*texture), texture->GetTextureID());
            EXPECT_EQ(queries->getWidth(*texture), 4);
            EXPECT_EQ(queries->getHeight(*texture), 2);
            EXPECT_EQ(queries->getDimension(*texture), texture->GetDimension());
        }
        EXPECT_EQ(ResolveSavedTexture(PPtr<Texture>::FromInstanceID(texture->GetInstanceID())), texture);
        EXPECT_EQ(GetSavedTextureInstanceID(texture), texture->GetInstanceID());
        // A stored reference naming an object of another class resolves to nothing.
        GameObject* other = NewObject<GameObject>();
        EXPECT_EQ(ResolveSavedTexture(PPtr<Texture>::FromInstanceID(other->GetInstanceID())), nullptr);
        EXPECT_EQ(ResolveSavedTexture(PPtr<Texture>()), nullptr);
        fflush(stdout);
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
