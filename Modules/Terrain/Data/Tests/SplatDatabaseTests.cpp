// The splat database on a recording device: the alphamap textures kept in step with the layers,
// the derived textures' sizes, and the base and metallic maps built from weights and layer texels.
#include <memory>
#include <vector>
#include "Modules/Terrain/Data/Tests/TerrainDataTestSupport.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace terraindatatest
{
class SplatDatabaseTest : public TerrainDataTest
{
protected:
    void SetUp() override
    {
        environment.reset(new meshtest::MeshTest());
        TerrainDataTest::SetUp();
        splats = &data->GetSplatDatabase();
        data->GetHeightmap().SetResolution(0);
        data->GetHeightmap().SetSize(Vector3f(32.0f, 10.0f, 32.0f));
        splats->SetAlphamapResolution(16);
        splats->SetBaseMapResolution(16);
    }
    void TearDown() override
    {
        for (Texture2D* texture : textures)
            DestroySingleObject(texture);
        splats->DestroyBasemaps();
        TerrainDataTest::TearDown();
        environment.reset();
    }
    // A w × h RGBA32 texture of one colour.
    Texture2D* Solid(int w, int h, ColorRGBA32 colour)
    {
        Texture2D* texture = NewObject<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(w, h, TextureFormat::RGBA32, 0, 1, -1));
        std::vector<ColorRGBA32> pixels(size_t(w) * size_t(h), colour);
        texture->SetAllPixels32(0, pixels.data(), int64_t(pixels.size()));
        textures.push_back(texture);
        return texture;
    }
    dynamic_array<SplatPrototype> Layers(std::vector<Texture2D*> layerTextures)
    {
        dynamic_array<SplatPrototype> layers(layerTextures.size(), kMemTempAlloc);
        for (size_t i = 0; i < layerTextures.size(); ++i)
        {
            layers[i].texture = PPtr<Texture2D>(layerTextures[i]);
            layers[i].tileSize = Vector2f(32.0f, 32.0f);
        }
        return layers;
    }
    // Texel (x, y) of a derived texture as r, g, b, a.
    ColorRGBA32 Texel(Texture2D* texture, int x, int y)
    {
        ImageReference view;
        EXPECT_TRUE(texture->GetReadImageReference(view, 0, 0));
        const uint8_t* p = view.GetRowPtr(y) + 4 * x;
        return ColorRGBA32(p[0], p[1], p[2], p[3]);
    }
    std::unique_ptr<meshtest::MeshTest> environment;
    SplatDatabase* splats = nullptr;
    std::vector<Texture2D*> textures;
};

bool operator==(const ColorRGBA32& a, const ColorRGBA32& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
std::ostream& operator<<(std::ostream& out, const ColorRGBA32& c) { return out << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a); }

TEST_F(SplatDatabaseTest, WithoutLayersTheBaseMapIsWhiteAndTheMetallicMapBlack)
{
    splats->RecalculateBasemap(false);
    ASSERT_NE(splats->GetBasemap(), nullptr);
    EXPECT_EQ(Texel(splats->PeekBasemap(), 3, 5), ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(Texel(splats->PeekMetallicMap(), 1, 2), ColorRGBA32(0, 0, 0, 0));
    EXPECT_EQ(splats->GetAlphamapTextureCount(), 0);
    EXPECT_FALSE(splats->IsBasemapDirty());
}

TEST_F(SplatDatabaseTest, AlphamapTexturesFollowTheLayerCount)
{
    Texture2D* layer = Solid(4, 4, ColorRGBA32(10, 20, 30, 255));
    splats->SetSplatPrototypes(Layers({layer}));
    ASSERT_EQ(splats->GetAlphamapTextureCount(), 1);
    Texture2D* first = splats->GetAlphamapTexture(0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "SplatAlpha 0");
    std::vector<float> weights(16 * 16);
    ASSERT_TRUE(splats->GetAlphamaps(0, 0, 16, 16, weights.data(), weights.size()));
    EXPECT_EQ(weights[37], 1.0f);
    splats->SetSplatPrototypes(Layers(std::vector<Texture2D*>(5, layer)));
    EXPECT_EQ(splats->GetAlphamapTextureCount(), 2);
    splats->SetSplatPrototypes(Layers(std::vector<Texture2D*>(9, layer)));
    ASSERT_EQ(splats->GetAlphamapTextureCount(), 3);
    std::vector<float> nine(9);
    ASSERT_TRUE(splats->GetAlphamaps(2, 3, 1, 1, nine.data(), nine.size()));
    EXPECT_EQ(nine, (std::vector<float>{1, 0, 0, 0, 0, 0, 0, 0, 0}));
    const int32_t third = splats->GetAlphamapTexture(2)->GetInstanceID();
    splats->SetSplatPrototypes(Layers(std::vector<Texture2D*>(4, layer)));
    EXPECT_EQ(splats->GetAlphamapTextureCount(), 1);
    EXPECT_EQ(DereferenceInstanceID(third), nullptr);
}

TEST_F(SplatDatabaseTest, TheMetallicMapIsAQuarterOfTheBaseMapUpToTheAlphamap)
{
    splats->SetAlphamapResolution(512);
    splats->SetBaseMapResolution(512);
    EXPECT_EQ(splats->PeekMetallicMap()->GetDataWidth(), 128);
    splats->SetAlphamapResolution(256);
    splats->SetBaseMapResolution(2048);
    EXPECT_EQ(splats->PeekMetallicMap()->GetDataWidth(), 256);
    EXPECT_EQ(splats->PeekBasemap()->GetDataWidth(), 2048);
    // Outside the published range: brought in with a warning, never a zero-sized map.
    LogCapture log;
    splats->SetBaseMapResolution(2);
    EXPECT_EQ(splats->GetBaseMapResolution(), 16);
    EXPECT_EQ(splats->PeekMetallicMap()->GetDataWidth(), 4);
    EXPECT_EQ(log.CountOfType(kLogTypeWarning), 1u) << log.All();
}

TEST_F(SplatDatabaseTest, AFullWeightTakesEachChannelLessOne)
{
    splats->SetSplatPrototypes(Layers({Solid(4, 4, ColorRGBA32(255, 200, 100, 255))}));
    EXPECT_EQ(Texel(splats->PeekBasemap(), 7, 9), ColorRGBA32(254, 199, 99, 254));
}

TEST_F(SplatDatabaseTest, HeavyWeightsSaturateInsteadOfCarrying)
{
    Texture2D* red = Solid(4, 4, ColorRGBA32(255, 0, 0, 0));
    splats->SetSplatPrototypes(Layers({red, red}));
    std::vector<float> weights(16 * 16 * 2, 200.0f / 255.0f);
    ASSERT_TRUE(splats->SetAlphamaps(0, 0, 16, 16, weights.data(), weights.size()));
    splats->RecalculateBasemapIfDirty();
    EXPECT_EQ(Texel(splats->PeekBasemap(), 2, 2), ColorRGBA32(255, 0, 0, 0));
}

TEST_F(SplatDatabaseTest, AMissingLayerTextureSamplesWhite)
{
    dynamic_array<SplatPrototype> layers = Layers({Solid(4, 4, ColorRGBA32(0, 0, 0, 255)), nullptr});
    LogCapture log;
    splats->SetSplatPrototypes(layers);
    EXPECT_EQ(log.Count("TerrainData is missing splat texture 1."), 1u) << log.All();
    // Layer 0 holds the whole weight: black; move it to layer 1 and the texel turns white.
    std::vector<float> weights(16 * 16 * 2);
    for (size_t t = 0; t < 16 * 16; ++t)
        weights[2 * t + 1] = 1.0f;
    ASSERT_TRUE(splats->SetAlphamaps(0, 0, 16, 16, weights.data(), weights.size()));
    splats->RecalculateBasemapIfDirty();
    EXPECT_EQ(Texel(splats->PeekBasemap(), 4, 4), ColorRGBA32(254, 254, 254, 254));
}

TEST_F(SplatDatabaseTest, AnAlphamapOfAnotherSizeWarnsAtTheFirstBuildOnly)
{
    splats->SetSplatPrototypes(Layers({Solid(4, 4, ColorRGBA32(9, 9, 9, 9))}));
    ASSERT_TRUE(splats->GetAlphamapTexture(0)->Resize(32, 32, TextureFormat::ARGB32, true));
    LogCapture log;
    splats->RecalculateBasemap(false);
    splats->RecalculateBasemap(false);
    EXPECT_EQ(log.Count("splatdatabase alphamap 0 texture size doesn't match alphamap resolution setting: please resave the terrain asset."), 1u)
        << log.All();
    EXPECT_EQ(splats->GetAlphamapResolution(), 32);
}

TEST_F(SplatDatabaseTest, AShortAlphamapListIsLengthenedWhenLoaded)
{
    splats->SetSplatPrototypes(Layers(std::vector<Texture2D*>(6, Solid(4, 4, ColorRGBA32(1, 2, 3, 4)))));
    // As a file holding one alphamap for six layers would leave it.
    Texture2D* second = splats->GetAlphamapTexture(1);
    splats->GetAlphamapTexturesForWrite().pop_back();
    DestroySingleObject(second);
    splats->AwakeFromLoad();
    ASSERT_EQ(splats->GetAlphamapTextureCount(), 2);
    EXPECT_NE(splats->GetAlphamapTexture(1), nullptr);
    EXPECT_NE(splats->GetBasemap(), nullptr);
}
} // namespace terraindatatest
