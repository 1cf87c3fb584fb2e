// Sprites written by the data-folder builder over a texture of the same file, read back through
// the persistent manager with the engine's own Sprite class.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include <cstring>
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/CurrentDirectory.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"
#include "tools/data-folder-builder/SpriteAssets.h"

namespace
{
// The disc's centre of 32 and the 64-pixel rects in the tests are written out for this size, so
// they have to change along with it.
const int kSize = 64;

// The file system and both managers are process-wide, so SetUp creates only what is missing and
// the two flags record which managers this test has to take down again. The folder is a member, so
// it still exists while TearDown unloads the streams of files inside it.
class SpriteAssetWriting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        playertests::EnsurePlayerObjectModel();
        if (!IsFileSystemCreated())
        {
            SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
            CreateFileSystem();
        }
        SetCurrentDirectory(core::string(folder.Path().c_str()));
        if (GetAsyncReadManager() == nullptr)
        {
            CreateAsyncReadManager();
            ownsReadManager = true;
        }
        if (GetPersistentManagerPtr() == nullptr)
        {
            CreatePersistentManager();
            ownsPersistentManager = true;
        }
    }
    void TearDown() override
    {
        GetPersistentManager().UnloadAllStreams();
        // Only objects that Load() found are in this list. They are destroyed while the persistent
        // manager still exists.
        for (Object* object : loaded)
            DestroySingleObject(object);
        // The managers go in the reverse of the order SetUp created them.
        if (ownsPersistentManager)
            DestroyPersistentManager();
        if (ownsReadManager)
            DestroyAsyncReadManager();
    }

    // A readable 64 x 64 texture, opaque inside a disc of radius 20 around its centre.
    static Texture2D* AddDiscTexture(databuilder::FileUnderConstruction& file)
    {
        // The file hands out the texture and this method fills it. Any failed step gives null,
        // which the tests check before they use the texture.
        Texture2D* texture = file.Add<Texture2D>();
        if (texture == nullptr || !texture->InitTexture(kSize, kSize, TextureFormat::RGBA32, 0, 1, 1))
            return nullptr;
        texture->SetName("Disc");
        // Every byte starts at 255, so the colour is white throughout and the loop below rewrites
        // only the fourth byte of each pixel, its alpha.
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4, 255);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                // Distances are taken from pixel centres. In row 32, x = 12 gives dx = -19.5 and a
                // sum of 380.5, which is below 400 and opaque; x = 11 gives 420.5 and is
                // transparent.
                const float dx = x + 0.5f - 32.0f, dy = y + 0.5f - 32.0f;
                pixels[(size_t(y) * kSize + x) * 4 + 3] = dx * dx + dy * dy < 400.0f ? 255 : 0;
            }
        return texture->LoadRawTextureData(pixels.data(), pixels.size()) ? texture : nullptr;
    }

    // Loads the file; its objects by local identifier from 1 on.
    std::vector<Object*> Load(const std::string& path)
    {
        // These are EXPECT checks because the ASSERT macros need a function returning void. A
        // failed load therefore carries on, and the caller has to check the size of the result.
        EXPECT_TRUE(GetPersistentManager().LoadStream(path.c_str(), path.c_str()));
        EXPECT_EQ(GetPersistentManager().LoadFileCompletely(path.c_str()), LoadFileResult::kLoaded);
        dynamic_array<InstanceID> ids;
        GetPersistentManager().GetLoadedInstanceIDsOfFile(path.c_str(), ids);
        std::vector<Object*> objects;
        const int32_t fileIndex = GetPersistentManager().FindFileIndex(path.c_str(), false);
        // This counts on local identifiers running from 1 without gaps: three ids give 1, 2 and 3,
        // which land at indices 0, 1 and 2. An identifier with no object in memory keeps its place
        // as a null entry.
        for (int64_t local = 1; local <= int64_t(ids.size()); ++local)
            objects.push_back(FindObjectInIdMap(GetPersistentManager().GetOrCreateInstanceID(fileIndex, local)));
        for (Object* object : objects)
            if (object != nullptr)
                loaded.push_back(object);
        return objects;
    }

    TemporaryFolder folder;
    bool ownsPersistentManager = false;
    bool ownsReadManager = false;
    // TearDown destroys these, so a test must not destroy an object it got from Load().
    std::vector<Object*> loaded;
};

// The count is copied out before the shared data is released, and each acquire needs its matching
// release.
uint32_t VertexCount(const Sprite& sprite)
{
    SharedMeshData* shared = sprite.GetRenderData().AcquireSharedData();
    const uint32_t count = shared->m_VertexData.GetVertexCount();
    ReleaseSharedMeshData(shared);
    return count;
}
}

// The inner block ends the file under construction before Load() runs, so the checks below see
// objects read from disk and not the ones that were written.
TEST_F(SpriteAssetWriting, SpritesKeepTheirPlacementMeshAndTextureOnceLoaded)
{
    const std::string path = folder.Join("sprites.assets");
    {
        databuilder::FileUnderConstruction file(path);
        std::vector<Object*> objects;
        Texture2D* texture = AddDiscTexture(file);
        ASSERT_NE(texture, nullptr);
        // A sprite names its texture by index into this list, so the texture has to be entry 0
        // here.
        objects.push_back(texture);
        databuilder::SpriteAsset quad;
        quad.name = "Quad";
        quad.texture = 0;
        quad.rect = Rectf(0, 0, 64, 32);
        quad.pivot = Vector2f(0, 0);
        quad.atlasTags = {"Props"};
        databuilder::SpriteAsset tight;
        tight.name = "Tight";
        tight.texture = 0;
        tight.rect = Rectf(0, 0, 64, 64);
        tight.pixelsPerUnit = 32.0f;
        tight.meshType = kSpriteMeshTypeTight;
        tight.detail = 1.0f;
        std::vector<Object*> sprites;
        ASSERT_TRUE(databuilder::AddSprites(file, {quad, tight}, objects, sprites));
        ASSERT_EQ(sprites.size(), 2u);
        ASSERT_TRUE(file.Write());
    }
    const std::vector<Object*> objects = Load(path);
    ASSERT_EQ(objects.size(), 3u);
    Texture2D* texture = dynamic_cast<Texture2D*>(objects[0]);
    Sprite* quad = dynamic_cast<Sprite*>(objects[1]);
    Sprite* tight = dynamic_cast<Sprite*>(objects[2]);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(quad, nullptr);
    ASSERT_NE(tight, nullptr);

    EXPECT_STREQ(quad->GetName(), "Quad");
    EXPECT_EQ(quad->GetRect(), Rectf(0, 0, 64, 32));
    // The offset is the pivot's distance from the rect's centre in pixels: (0 - 0.5) * 64 = -32
    // and (0 - 0.5) * 32 = -16.
    EXPECT_EQ(quad->GetOffset(), Vector2f(-32, -16));
    // The quad sets no value of its own, so this checks the default of the description.
    EXPECT_EQ(quad->GetPixelsToUnits(), 100.0f);
    ASSERT_EQ(quad->GetAtlasTags().size(), 1u);
    EXPECT_EQ(quad->GetAtlasTags()[0], core::string("Props"));
    EXPECT_EQ(quad->GetRenderData().texture.GetInstanceID(), texture->GetInstanceID());
    EXPECT_EQ(VertexCount(*quad), 4u);

    // The tight mesh was traced from the texture's pixels when written: more than the quad's
    // corners, every vertex on a whole pixel.
    EXPECT_EQ(tight->GetPixelsToUnits(), 32.0f);
    EXPECT_EQ(tight->GetRenderData().texture.GetInstanceID(), texture->GetInstanceID());
    EXPECT_GT(VertexCount(*tight), 4u);
    // The vertices below are a reference into this data, so the release has to wait until the loop
    // is done.
    SharedMeshData* shared = tight->GetRenderData().AcquireSharedData();
    const VertexData& vertices = shared->m_VertexData;
    for (uint32_t v = 0; v < vertices.GetVertexCount(); ++v)
    {
        float xy[2];
        // Vertices are found by stride, as other channels may lie between two positions. Only the
        // first two floats, x and y, are copied.
        std::memcpy(xy, vertices.GetChannelPointer(kShaderChannelVertex) + size_t(v) * vertices.GetChannelStride(kShaderChannelVertex), sizeof(xy));
        // Positions are in units, and 32 pixels make one unit: 0.5 becomes pixel 16 and passes,
        // while 0.51 becomes 16.32 and fails.
        for (float c : xy)
            EXPECT_NEAR(c * 32.0f, std::round(c * 32.0f), 1e-3f) << v;
    }
    ReleaseSharedMeshData(shared);
}

TEST_F(SpriteAssetWriting, SpritesTheEngineWouldRefuseAreNotWritten)
{
    struct Case
    {
        const char* name;
        int texture;
        Rectf rect;
        float pixelsPerUnit;
        const char* message;
    };
    // Index 1 is the null entry added below. The second rect reaches from 1 to 65 in a texture 64
    // wide. NAN compares false with everything, so a plain test for zero or less would let it
    // through.
    const Case cases[] = {
        {"no texture", 1, Rectf(0, 0, 8, 8), 100.0f, "names object 1 of its file, which is no texture"},
        {"outside", 0, Rectf(1, 0, 64, 64), 100.0f, "Could not create sprite (1.000000, 0.000000, 64.000000, 64.000000) from a 64x64 texture."},
        {"bad pixels per unit", 0, Rectf(0, 0, 8, 8), NAN, "PixelToUnits must be set to a positive non-zero value."},
    };
    for (const Case& c : cases)
    {
        databuilder::FileUnderConstruction file(folder.Join("refused.assets"));
        std::vector<Object*> objects;
        Texture2D* texture = AddDiscTexture(file);
        ASSERT_NE(texture, nullptr);
        objects.push_back(texture);
        objects.push_back(nullptr);
        databuilder::SpriteAsset asset;
        asset.name = c.name;
        asset.texture = c.texture;
        asset.rect = c.rect;
        asset.pixelsPerUnit = c.pixelsPerUnit;
        std::vector<Object*> sprites;
        // The capture starts after the texture is made, so a match can only come from AddSprites.
        LogCapture log;
        EXPECT_FALSE(databuilder::AddSprites(file, {asset}, objects, sprites)) << c.name;
        EXPECT_TRUE(sprites.empty()) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name << ": " << log.All();
    }
}
