// The splat database on a recording device: the alphamap textures kept in step with the layers,
// the derived textures' sizes, and the base and metallic maps built from weights and layer texels.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include "Modules/Terrain/Data/Tests/TerrainDataTestSupport.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include <algorithm>
#include <cmath>

namespace terraindatatest
{
// Alphamap and base map are both 16 texels wide over a terrain of 32 units, so a test can work out
// any texel by hand. Layer textures made through Solid belong to the fixture, which destroys them
// in TearDown.
class SplatDatabaseTest : public TerrainDataTest
{
protected:
    void SetUp() override
    {
        // The graphics environment is set up before the asset and taken down after it, because the
        // databases create and destroy textures in between.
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
        // The derived maps go while the asset behind splats is still alive, since the base
        // TearDown comes next.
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
        // Remembered so that TearDown can destroy it; a test must not destroy the texture itself.
        textures.push_back(texture);
        return texture;
    }
    // Builds one prototype for each texture given. A null entry is allowed and makes a layer with
    // a missing texture.
    dynamic_array<SplatPrototype> Layers(std::vector<Texture2D*> layerTextures)
    {
        dynamic_array<SplatPrototype> layers(layerTextures.size(), kMemTempAlloc);
        for (size_t i = 0; i < layerTextures.size(); ++i)
        {
            layers[i].texture = PPtr<Texture2D>(layerTextures[i]);
            // The tile is as large as the terrain set in SetUp, so the texture covers it exactly
            // once.
            layers[i].tileSize = Vector2f(32.0f, 32.0f);
        }
        return layers;
    }
    // Texel (x, y) of a derived texture as r, g, b, a.
    ColorRGBA32 Texel(Texture2D* texture, int x, int y)
    {
        ImageReference view;
        EXPECT_TRUE(texture->GetReadImageReference(view, 0, 0));
        // Four bytes a texel, in the order r, g, b, a. The row comes from GetRowPtr, so no row
        // length has to be assumed.
        const uint8_t* p = view.GetRowPtr(y) + 4 * x;
        return ColorRGBA32(p[0], p[1], p[2], p[3]);
    }
    std::unique_ptr<meshtest::MeshTest> environment;
    SplatDatabase* splats = nullptr;
    std::vector<Texture2D*> textures;
};

bool operator==(const ColorRGBA32& a, const ColorRGBA32& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
// The channels are cast to int because a stream prints a uint8_t as a character.
std::ostream& operator<<(std::ostream& out, const ColorRGBA32& c) { return out << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a); }

TEST_F(SplatDatabaseTest, WithoutLayersTheBaseMapIsWhiteAndTheMetallicMapBlack)
{
    splats->RecalculateBasemap(false);
    ASSERT_NE(splats->GetBasemap(), nullptr);
    EXPECT_EQ(Texel(splats->PeekBasemap(), 3, 5), ColorRGBA32(255, 255, 255, 255));
    // The alpha is 0 as well, unlike the base map, whose four channels are all 255.
    EXPECT_EQ(Texel(splats->PeekMetallicMap(), 1, 2), ColorRGBA32(0, 0, 0, 0));
    EXPECT_EQ(splats->GetAlphamapTextureCount(), 0);
    EXPECT_FALSE(splats->IsBasemapDirty());
}

TEST_F(SplatDatabaseTest, AlphamapTexturesFollowTheLayerCount)
{
    Texture2D* layer = Solid(4, 4, ColorRGBA32(10, 20, 30, 255));
    splats->SetSplatPrototypes(Layers({layer}));
    // One texture holds the weights of four layers, one a channel, rounded up: 1 layer needs 1
    // texture, 5 need 2, 9 need 3 and 4 need 1 again.
    ASSERT_EQ(splats->GetAlphamapTextureCount(), 1);
    Texture2D* first = splats->GetAlphamapTexture(0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "SplatAlpha 0");
    std::vector<float> weights(16 * 16);
    ASSERT_TRUE(splats->GetAlphamaps(0, 0, 16, 16, weights.data(), weights.size()));
    // The only layer starts with the full weight everywhere; index 37 is simply texel (5, 2) of
    // the 16-wide map.
    EXPECT_EQ(weights[37], 1.0f);
    splats->SetSplatPrototypes(Layers(std::vector<Texture2D*>(5, layer)));
    EXPECT_EQ(splats->GetAlphamapTextureCount(), 2);
    splats->SetSplatPrototypes(Layers(std::vector<Texture2D*>(9, layer)));
    ASSERT_EQ(splats->GetAlphamapTextureCount(), 3);
    std::vector<float> nine(9);
    ASSERT_TRUE(splats->GetAlphamaps(2, 3, 1, 1, nine.data(), nine.size()));
    // One texel returns one float a layer. Layers added later start at weight 0, so the first
    // keeps everything.
    EXPECT_EQ(nine, (std::vector<float>{1, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The id is kept instead of the pointer, because shrinking the list below destroys this
    // texture and the id can still be looked up afterwards.
    const int32_t third = splats->GetAlphamapTexture(2)->GetInstanceID();
    splats->SetSplatPrototypes(Layers(std::vector<Texture2D*>(4, layer)));
    EXPECT_EQ(splats->GetAlphamapTextureCount(), 1);
    EXPECT_EQ(DereferenceInstanceID(third), nullptr);
}

TEST_F(SplatDatabaseTest, TheMetallicMapIsAQuarterOfTheBaseMapUpToTheAlphamap)
{
    splats->SetAlphamapResolution(512);
    splats->SetBaseMapResolution(512);
    // A quarter of 512 is 128, which is below the alphamap's 512 and so is used as it is.
    EXPECT_EQ(splats->PeekMetallicMap()->GetDataWidth(), 128);
    splats->SetAlphamapResolution(256);
    splats->SetBaseMapResolution(2048);
    // A quarter of 2048 would be 512, but the alphamap has only 256 texels a side, so the metallic
    // map stops there. The base map itself is not held back.
    EXPECT_EQ(splats->PeekMetallicMap()->GetDataWidth(), 256);
    EXPECT_EQ(splats->PeekBasemap()->GetDataWidth(), 2048);
    // Outside the published range: brought in with a warning, never a zero-sized map.
    LogCapture log;
    // A value of 2 left as it is would give a metallic map of 2 / 4 = 0 texels. Raised to 16, it
    // gives 4.
    splats->SetBaseMapResolution(2);
    EXPECT_EQ(splats->GetBaseMapResolution(), 16);
    EXPECT_EQ(splats->PeekMetallicMap()->GetDataWidth(), 4);
    EXPECT_EQ(log.CountOfType(kLogTypeWarning), 1u) << log.All();
}

TEST_F(SplatDatabaseTest, AFullWeightTakesEachChannelLessOne)
{
    splats->SetSplatPrototypes(Layers({Solid(4, 4, ColorRGBA32(255, 200, 100, 255))}));
    // The numbers fit an integer blend that multiplies by the weight 255 and divides by 256,
    // rounding down: 255 gives 254, 200 gives 51000 / 256 = 199 and 100 gives 25500 / 256 = 99.
    // Changing that rounding changes every expected texel of this kind.
    EXPECT_EQ(Texel(splats->PeekBasemap(), 7, 9), ColorRGBA32(254, 199, 99, 254));
}

// A layer's stored metallic value is outside input: one that is no number reads 0, and values
// past either end saturate, in the metallic map a full weight makes.
TEST_F(SplatDatabaseTest, AMetallicValueThatIsNoNumberReadsZero)
{
    struct Case { float metallic; uint8_t texel; };
    // Values past the top end give 254 and not 255, because the saturated 255 still goes through
    // the blend with a weight of 255. Both signs of NaN are tried, so that the result cannot hang
    // on the sign bit.
    for (const Case& c : {Case{NAN, 0}, Case{-NAN, 0}, Case{-INFINITY, 0}, Case{INFINITY, 254}, Case{2.0f, 254}, Case{-1.0f, 0}})
    {
        dynamic_array<SplatPrototype> layers = Layers({Solid(4, 4, ColorRGBA32(255, 255, 255, 255))});
        // The metallic value travels in the fourth component, after the three of the specular
        // colour.
        layers[0].specularMetallic = Vector4f(0.0f, 0.0f, 0.0f, c.metallic);
        splats->SetSplatPrototypes(layers);
        splats->RecalculateBasemap(false);
        // The metallic value ends up in the red channel.
        EXPECT_EQ(Texel(splats->PeekMetallicMap(), 1, 1).r, c.texel) << c.metallic;
    }
}

TEST_F(SplatDatabaseTest, HeavyWeightsSaturateInsteadOfCarrying)
{
    Texture2D* red = Solid(4, 4, ColorRGBA32(255, 0, 0, 0));
    splats->SetSplatPrototypes(Layers({red, red}));
    // Each layer has weight 200, so red gets 255 × 200 / 256 = 199 from each, 398 together.
    // Saturating gives 255, while a byte that wrapped round would show 142.
    std::vector<float> weights(16 * 16 * 2, 200.0f / 255.0f);
    ASSERT_TRUE(splats->SetAlphamaps(0, 0, 16, 16, weights.data(), weights.size()));
    // Writing the weights has marked the base map dirty, so this call does rebuild it.
    splats->RecalculateBasemapIfDirty();
    EXPECT_EQ(Texel(splats->PeekBasemap(), 2, 2), ColorRGBA32(255, 0, 0, 0));
}

TEST_F(SplatDatabaseTest, AMissingLayerTextureSamplesWhite)
{
    // The second layer has no texture, and the first is black, so that the two are easy to tell
    // apart in the result.
    dynamic_array<SplatPrototype> layers = Layers({Solid(4, 4, ColorRGBA32(0, 0, 0, 255)), nullptr});
    LogCapture log;
    splats->SetSplatPrototypes(layers);
    EXPECT_EQ(log.Count("TerrainData is missing splat texture 1."), 1u) << log.All();
    // Layer 0 holds the whole weight: black; move it to layer 1 and the texel turns white.
    std::vector<float> weights(16 * 16 * 2);
    // Weights are interleaved, all layers of a texel together: 2 × t is layer 0, left at 0 by the
    // vector, and 2 × t + 1 is layer 1.
    for (size_t t = 0; t < 16 * 16; ++t)
        weights[2 * t + 1] = 1.0f;
    ASSERT_TRUE(splats->SetAlphamaps(0, 0, 16, 16, weights.data(), weights.size()));
    splats->RecalculateBasemapIfDirty();
    // White at full weight loses one in each channel, as 255 × 255 / 256 is 254.
    EXPECT_EQ(Texel(splats->PeekBasemap(), 4, 4), ColorRGBA32(254, 254, 254, 254));
}

TEST_F(SplatDatabaseTest, AnAlphamapOfAnotherSizeWarnsAtTheFirstBuildOnly)
{
    splats->SetSplatPrototypes(Layers({Solid(4, 4, ColorRGBA32(9, 9, 9, 9))}));
    // Resized directly on the texture, so the database still has its setting of 16 and finds the
    // mismatch only when it builds.
    ASSERT_TRUE(splats->GetAlphamapTexture(0)->Resize(32, 32, TextureFormat::ARGB32, true));
    LogCapture log;
    splats->RecalculateBasemap(false);
    // The second build is silent because the first took over the texture's size as the resolution,
    // which the check of 32 below confirms.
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
    // Destroyed only after it has left the list, so the list holds no entry for a dead texture
    // when the awake runs.
    DestroySingleObject(second);
    splats->AwakeFromLoad();
    // Six layers at four a texture need two, so the awake has to add the one that was taken away.
    ASSERT_EQ(splats->GetAlphamapTextureCount(), 2);
    EXPECT_NE(splats->GetAlphamapTexture(1), nullptr);
    EXPECT_NE(splats->GetBasemap(), nullptr);
}
} // namespace terraindatatest

namespace terraindatatest
{
// Three layers over a 64 × 64 alphamap (one with a tile offset, one without texture) against the
// independent re-implementation of the build in basemap_reference.py, byte for byte.
TEST_F(SplatDatabaseTest, BaseAndMetallicMapsMatchTheIndependentImplementation)
{
    const char* root = getenv("TOVAN_SOURCE_DIR");
    // The check has to stop the test here, since a std::string is built from root further down and
    // must not be given null.
    ASSERT_NE(root, nullptr) << "TOVAN_SOURCE_DIR names the checkout (set by CTest)";
    data->GetHeightmap().SetSize(Vector3f(64.0f, 10.0f, 64.0f));
    splats->SetAlphamapResolution(64);
    splats->SetBaseMapResolution(64);
    // A fixed mixing of the index, not a random generator, so every run compares the same texels.
    // An input of 0 would give 0, which is why the callers add an offset.
    auto noise = [](uint32_t i) {
        i ^= i >> 13;
        i *= 0x5bd1e995u;
        return i ^ (i >> 15);
    };
    std::vector<Texture2D*> layerTextures;
    std::string layersJson;
    // Each row is the tile size in x and y, then the offset in x and y. The second layer has
    // unequal sizes and an offset, so swapped axes or a dropped offset would show up.
    const float tiles[3][4] = {{32, 32, 0, 0}, {24, 40, 5, 3}, {16, 16, 0, 0}};
    const float specular[3][4] = {{0.2f, 0.4f, 0.6f, 0.1f}, {1.0f, 0.0f, 0.5f, 0.9f}, {0.0f, 0.0f, 0.0f, 0.5f}};
    for (int j = 0; j < 3; ++j)
    {
        std::string texels = "null";
        Texture2D* texture = nullptr;
        // The third layer keeps a null texture and is written to the JSON with null texels, so
        // both sides must handle a missing texture alike.
        if (j < 2)
        {
            texture = NewObject<Texture2D>();
            EXPECT_TRUE(texture->InitTexture(8, 8, TextureFormat::RGBA32, 0, 1, -1));
            std::vector<ColorRGBA32> pixels(64);
            texels = "[";
            for (size_t p = 0; p < pixels.size(); ++p)
            {
                // Multiplying p by 3 and adding the layer keeps the seeds of the two layers apart:
                // 1, 4, 7 for the first and 2, 5, 8 for the second.
                const uint32_t n = noise(uint32_t(p * 3 + size_t(j) + 1));
                pixels[p] = ColorRGBA32(uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24));
                texels += (p ? ",[" : "[") + std::to_string(pixels[p].r) + "," + std::to_string(pixels[p].g) + "," + std::to_string(pixels[p].b) + "," +
                          std::to_string(pixels[p].a) + "]";
            }
            texels += "]";
            texture->SetAllPixels32(0, pixels.data(), int64_t(pixels.size()));
            textures.push_back(texture);
        }
        layerTextures.push_back(texture);
        char numbers[256];
        // Nine significant digits are enough to give back exactly the same float, so the other
        // program starts from the same numbers.
        snprintf(numbers, sizeof(numbers), R"("tileSize": [%.9g, %.9g], "tileOffset": [%.9g, %.9g], "specularMetallic": [%.9g, %.9g, %.9g, %.9g])", tiles[j][0],
                 tiles[j][1], tiles[j][2], tiles[j][3], specular[j][0], specular[j][1], specular[j][2], specular[j][3]);
        layersJson += std::string(j ? "," : "") + R"({"width": 8, "height": 8, "texels": )" + texels + ", " + numbers + "}";
    }
    dynamic_array<SplatPrototype> layers = Layers(layerTextures);
    for (int j = 0; j < 3; ++j)
    {
        layers[size_t(j)].tileSize = Vector2f(tiles[j][0], tiles[j][1]);
        layers[size_t(j)].tileOffset = Vector2f(tiles[j][2], tiles[j][3]);
        layers[size_t(j)].specularMetallic = Vector4f(specular[j][0], specular[j][1], specular[j][2], specular[j][3]);
    }
    // This must come before the weights are written, since it is what makes alphamap texture 0
    // exist.
    splats->SetSplatPrototypes(layers);
    // Weights from 0 to 127 a layer, so that some texels add up to more than 256.
    std::vector<ColorRGBA32> weights(64 * 64);
    std::string weightsJson = "[";
    for (size_t p = 0; p < weights.size(); ++p)
    {
        const uint32_t n = noise(uint32_t(p + 1000));
        // Three weights of up to 127 can add up to 381, which makes saturation part of the
        // comparison. Alpha stays 0 because there is no fourth layer.
        weights[p] = ColorRGBA32(uint8_t(n & 0x7F), uint8_t((n >> 8) & 0x7F), uint8_t((n >> 16) & 0x7F), 0);
        weightsJson += (p ? "," : "") + std::to_string(weights[p].r) + "," + std::to_string(weights[p].g) + "," + std::to_string(weights[p].b);
    }
    weightsJson += "]";
    // The bytes go straight into the texture instead of through the floats of SetAlphamaps, so
    // they are exactly those in the JSON. The build below is therefore asked for outright and not
    // left to the dirty mark.
    splats->GetAlphamapTexture(0)->SetAllPixels32(0, weights.data(), int64_t(weights.size()));
    LogCapture log;
    splats->RecalculateBasemap(false);
    EXPECT_EQ(log.Count("TerrainData is missing splat texture 2."), 1u);

    TemporaryFolder folder;
    folder.WriteFile("in.json", R"({"R": 64, "A": 64, "sx": 64, "sz": 64, "requiresMetallic": true, "layers": [)" + layersJson +
                                    R"(], "weights": )" + weightsJson + "}");
    const ChildResult result = RunProgram("/usr/bin/python3", {std::string(root) + "/Modules/Terrain/Data/Tests/basemap_reference.py", folder.Join("in.json"),
                                                               folder.Join("out.json")});
    // The program's own output is shown on failure, as without out.json the checks below could
    // tell nothing.
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string out = folder.ReadFile("out.json");
    // A minimal reader, not a JSON parser: it takes the text between the first brackets after the
    // key, so the value has to be a flat list of integers.
    auto numbersOf = [&](const char* key) {
        std::vector<int> values;
        const size_t start = out.find('[', out.find(key));
        const size_t end = out.find(']', start);
        std::string list = out.substr(start + 1, end - start - 1);
        for (size_t i = 0; i < list.size();)
        {
            size_t next = list.find(',', i);
            values.push_back(std::stoi(list.substr(i, next - i)));
            // The last number has no comma after it, so the index is set to the end of the list to
            // stop the loop.
            i = next == std::string::npos ? list.size() : next + 1;
        }
        return values;
    };
    // Copies the texels row by row through GetRowPtr, so padding at the end of a row could not get
    // into the comparison.
    auto bytesOf = [&](Texture2D* texture) {
        ImageReference view;
        EXPECT_TRUE(texture->GetReadImageReference(view, 0, 0));
        std::vector<int> bytes;
        for (int y = 0; y < view.GetHeight(); ++y)
            for (int x = 0; x < view.GetWidth() * 4; ++x)
                bytes.push_back(view.GetRowPtr(y)[x]);
        return bytes;
    };
    // Comparing whole vectors checks the sizes as well as each byte.
    EXPECT_EQ(bytesOf(splats->PeekBasemap()), numbersOf("\"base\""));
    EXPECT_EQ(bytesOf(splats->PeekMetallicMap()), numbersOf("\"metallic\""));
}
} // namespace terraindatatest

namespace terraindatatest
{
TEST_F(SplatDatabaseTest, AnAssetWithLayersTreesAndHeightsRoundTrips)
{
    data->GetHeightmap().SetResolution(33);
    const float h = 0.75f;
    ASSERT_TRUE(data->GetHeightmap().SetHeights(30, 2, 1, 1, &h, 1, false));
    // Five layers need a second alphamap texture, so the stored list has more than one entry.
    dynamic_array<SplatPrototype> layers = Layers(std::vector<Texture2D*>(5, Solid(4, 4, ColorRGBA32(90, 80, 70, 255))));
    layers[4].tileOffset = Vector2f(3.0f, 4.0f);
    layers[4].smoothness = 0.25f;
    splats->SetSplatPrototypes(layers);
    dynamic_array<TreePrototype> prototypes(2, kMemTempAlloc);
    data->GetTreeDatabase().SetTreePrototypes(prototypes);
    for (int i = 0; i < 3; ++i)
    {
        TreeInstance tree;
        tree.position = Vector3f(0.2f * float(i + 1), 0.0f, 0.4f);
        // The trees use prototypes 0, 1 and 0, all within the two set above.
        tree.index = i % 2;
        tree.widthScale = 1.5f;
        ASSERT_TRUE(data->GetTreeDatabase().AddTree(tree));
    }
    storedlayout::StoredObject stored;
    storedlayout::Store(*data, stored);
    // Reading into a fresh object means that anything found in it came from the stored data and
    // was not there before.
    TerrainData* copy = NewObject<TerrainData>();
    ASSERT_TRUE(storedlayout::SafeRead(stored, *copy));
    // The check must leave a good asset as it is; the counts below would drop if it removed layers
    // or trees.
    copy->CheckConsistency();
    SplatDatabase& read = copy->GetSplatDatabase();
    ASSERT_EQ(read.GetLayerCount(), 5);
    EXPECT_EQ(read.GetAlphamapTextureCount(), 2);
    // The same pointer on both sides: the asset stores references to its alphamap textures, and
    // the copy shares them instead of owning duplicates.
    EXPECT_EQ(read.GetAlphamapTexture(1), splats->GetAlphamapTexture(1));
    EXPECT_EQ(read.GetSplatPrototypes()[4].tileOffset.y, 4.0f);
    EXPECT_EQ(read.GetSplatPrototypes()[4].smoothness, 0.25f);
    EXPECT_EQ(read.GetAlphamapResolution(), 16);
    EXPECT_EQ(copy->GetTreeDatabase().GetInstances().size(), 3u);
    EXPECT_EQ(copy->GetTreeDatabase().GetInstances()[2].widthScale, 1.5f);
    // 0.75 × 32767 is 24575.25, kept as the whole number 24575.
    EXPECT_EQ(copy->GetHeightmap().GetSample(30, 2), 24575);
    EXPECT_EQ(copy->GetHeightmap().GetPrecomputedErrors().size(), data->GetHeightmap().GetPrecomputedErrors().size());
    dynamic_array<uint8_t> first(kMemTempAlloc), second(kMemTempAlloc);
    WriteObjectToByteArray(*data, first);
    WriteObjectToByteArray(*copy, second);
    // Writing both out again and comparing the bytes covers the stored fields that have no check
    // of their own above.
    EXPECT_TRUE(first.size() == second.size() && std::equal(first.begin(), first.end(), second.begin()));
    DestroySingleObject(copy);
}
} // namespace terraindatatest

namespace terraindatatest
{
TEST_F(SplatDatabaseTest, ABuildOnTheLoadingThreadIsHandedOutOnlyOnceRegistered)
{
    splats->SetSplatPrototypes(Layers({Solid(4, 4, ColorRGBA32(1, 2, 3, 4))}));
    // The maps built when the prototypes were set are removed, so that the threaded awake has to
    // build new ones.
    splats->DestroyBasemaps();
    ASSERT_TRUE(splats->TexturesReady());
    // Called here on the test's own thread; what is tested is the state between the two awake
    // steps.
    splats->AwakeFromLoadThreaded();
    ASSERT_NE(splats->PeekBasemap(), nullptr);
    // An instance id of 0 means the texture is not registered yet. Peek shows it all the same,
    // while the Get functions return null until it is.
    EXPECT_EQ(splats->PeekBasemap()->GetInstanceID(), 0);
    EXPECT_EQ(splats->GetBasemap(), nullptr);
    EXPECT_EQ(splats->GetMetallicMap(), nullptr);
    // The second step registers the textures, and from then on they are handed out.
    splats->AwakeFromLoad();
    ASSERT_NE(splats->GetBasemap(), nullptr);
    EXPECT_NE(splats->GetMetallicMap(), nullptr);
    EXPECT_EQ(splats->GetBasemap()->GetHideFlags(), kTerrainEngineObjectHideFlags);
}

TEST_F(SplatDatabaseTest, LinearColourWithAnSrgbLayerBlendsInFloats)
{
    Texture2D* bright = Solid(4, 4, ColorRGBA32(255, 255, 255, 255));
    Texture2D* dark = Solid(4, 4, ColorRGBA32(0, 0, 0, 255));
    // Marks only the bright layer as sRGB, and one such layer is enough to make the linear build
    // differ.
    bright->SetColorSpaceNoApply(1);
    splats->SetSplatPrototypes(Layers({bright, dark}));
    std::vector<float> weights(16 * 16 * 2);
    for (size_t t = 0; t < 16 * 16; ++t)
    {
        // 128 and 127 add up to 255, so the weights are a full share and nothing needs to be
        // scaled.
        weights[2 * t] = 128.0f / 255.0f;
        weights[2 * t + 1] = 127.0f / 255.0f;
    }
    ASSERT_TRUE(splats->SetAlphamaps(0, 0, 16, 16, weights.data(), weights.size()));
    splats->RecalculateBasemapIfDirty();
    // 255 × 128 / 256 is 127.5, rounded down, and the black layer adds nothing.
    EXPECT_EQ(Texel(splats->PeekBasemap(), 5, 5).r, 127);  // gamma: the integer blend
    // The replaced query is global state. It is put back before the first ASSERT, because a
    // failing one would leave the test early and later tests would run in linear colour.
    SetActiveColorSpaceQuery([]() -> int32_t { return kLinearColorSpace; });
    Texture2D* linear = splats->GetBasemap();  // the colour space changed: built again
    SetActiveColorSpaceQuery(nullptr);
    ASSERT_NE(linear, nullptr);
    // The value fits a square root as the encoding: the blend gives 128 / 255 = 0.502, its root is
    // 0.7085, and times 255 that is 180.7, cut to 180. The exact sRGB curve would give about 188.
    EXPECT_EQ(Texel(linear, 5, 5).r, 180);
    EXPECT_EQ(linear->GetColorSpace(), 1);
}
} // namespace terraindatatest
