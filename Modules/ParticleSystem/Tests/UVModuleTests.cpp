// The texture sheet module: its ranges after a load, its sprite list and stored form, the frame
// positions it writes per particle, and its sprite records with the renderer's main texture.
#include "Modules/ParticleSystem/Modules/UVModule.h"
#include "Modules/ParticleSystem/Modules/UVModuleSpriteLookup.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Testing/Particles/ParticleKernelFixtures.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace
{
// The explicit Reset gives each test the module's default state to start from, so a test needs to
// set only the fields it is about.
UVModule FreshModule()
{
    UVModule module;
    module.Reset();
    return module;
}
} // namespace

TEST(UVModuleSettings, LoadsIntoRange)
{
    // Each row pairs a setter with a check. The lambdas capture nothing, so they convert to plain
    // function pointers and the table can be a simple array. The row's name is printed when its
    // check fails.
    const struct
    {
        const char* name;
        void (*set)(UVModule&);
        bool (*check)(const UVModule&);
    } cases[] = {
        {"cycles 2.7", [](UVModule& m) { m.cycles = 2.7f; }, [](const UVModule& m) { return m.cycles == 2.0f; }},
        {"cycles 0.5", [](UVModule& m) { m.cycles = 0.5f; }, [](const UVModule& m) { return m.cycles == 1.0f; }},
        {"cycles -3", [](UVModule& m) { m.cycles = -3.0f; }, [](const UVModule& m) { return m.cycles == 1.0f; }},
        {"cycles NaN", [](UVModule& m) { m.cycles = NAN; }, [](const UVModule& m) { return m.cycles == 1.0f; }},
        {"tilesY 0 forces row 0", [](UVModule& m) { m.tilesY = 0; m.rowIndex = 2; },
         [](const UVModule& m) { return m.tilesY == 1 && m.rowIndex == 0; }},
        {"row 7 of 4", [](UVModule& m) { m.tilesY = 4; m.rowIndex = 7; }, [](const UVModule& m) { return m.rowIndex == 3; }},
        {"row -2", [](UVModule& m) { m.tilesY = 4; m.rowIndex = -2; }, [](const UVModule& m) { return m.rowIndex == 0; }},
        {"animation type 5", [](UVModule& m) { m.animationType = 5; }, [](const UVModule& m) { return m.animationType == 1; }},
        {"animation type -1", [](UVModule& m) { m.animationType = -1; }, [](const UVModule& m) { return m.animationType == 0; }},
        {"frame scalar 1, minimum kept", [](UVModule& m) { m.frameOverTime.SetScalar(1.0f); m.frameOverTime.SetMinScalar(1.0f); },
         [](const UVModule& m) { return m.frameOverTime.GetScalar() == 0.9999f && m.frameOverTime.GetMinScalar() == 1.0f; }},
        {"start frame -1", [](UVModule& m) { m.startFrame.SetScalar(-1.0f); }, [](const UVModule& m) { return m.startFrame.GetScalar() == 0.0f; }},
        {"flipU 1.5, flipV -1", [](UVModule& m) { m.flipU = 1.5f; m.flipV = -1.0f; },
         [](const UVModule& m) { return m.flipU == 1.0f && m.flipV == 0.0f; }},
        {"mode and mask kept", [](UVModule& m) { m.mode = 7; m.uvChannelMask = 5; },
         [](const UVModule& m) { return m.mode == 7 && m.uvChannelMask == 5; }},
    };
    // What the rows pin down: cycles end up whole and at least 1, so 2.7 becomes 2 while 0.5, -3
    // and NaN become 1. The row ends between 0 and tilesY - 1, so 7 of 4 becomes 3. A tilesY of 0
    // becomes 1, which leaves row 0 as the only choice. Mode and channel mask pass through
    // unchanged, even a mode of 7.
    for (const auto& c : cases)
    {
        // A new module for each row keeps one row's odd values out of the next.
        UVModule module = FreshModule();
        c.set(module);
        module.CheckConsistency();
        EXPECT_TRUE(c.check(module)) << c.name;
    }
}

TEST(UVModuleSettings, TileCountsAreReadWithinTheRendererFields)
{
    UVModule module = FreshModule();
    module.tilesX = 5000;
    module.tilesY = 0;  // as a script may set it
    // CheckConsistency is not called here, so the limits have to come from the getters themselves:
    // 5000 reads as 4095 and 0 reads as 1.
    EXPECT_EQ(module.GetUsableTilesX(), 4095);
    EXPECT_EQ(module.GetUsableTilesY(), 1);
    module.SetEnabled(true);
    // The sheet info has to carry the same limited counts as the getters, not the raw fields.
    const ParticleTextureSheetInfo info = module.GetTextureSheetInfo();
    EXPECT_EQ(info.tilesX, 4095);
    EXPECT_EQ(info.tilesY, 1);
}

TEST(UVModuleSprites, ListOperations)
{
    UVModule module = FreshModule();
    ASSERT_EQ(module.sprites.size(), 1u);
    // After a reset the list is not empty: it holds one entry with instance id 0, which stands for
    // no sprite.
    EXPECT_EQ(module.sprites[0].sprite.GetInstanceID(), 0);
    module.AddSprite(11);
    ASSERT_EQ(module.sprites.size(), 1u) << "the placeholder is replaced";
    EXPECT_EQ(module.sprites[0].sprite.GetInstanceID(), 11);
    // The first entry now has a real id, so this add appends instead of replacing.
    module.AddSprite(12);
    ASSERT_EQ(module.sprites.size(), 2u);
    EXPECT_EQ(module.sprites[1].sprite.GetInstanceID(), 12);
    // Reset shortens the list to its first entry and does not bring the placeholder back: {11, 12}
    // becomes {11}.
    module.Reset();
    ASSERT_EQ(module.sprites.size(), 1u);
    EXPECT_EQ(module.sprites[0].sprite.GetInstanceID(), 11) << "reset keeps the first entry";
}

TEST(UVModuleStored, RoundTripAndHostileSpriteCount)
{
    UVModule module = FreshModule();
    module.tilesX = 3;
    module.cycles = 2.0f;
    module.randomRow = false;
    // The first add replaces the placeholder, so two adds store exactly two elements. The byte
    // offset used further down depends on that count.
    module.AddSprite(21);
    module.AddSprite(22);
    dynamic_array<uint8_t> bytes = WriteBinary(module);
    // The target starts from defaults that differ from the stored values in the list, so a read
    // that skipped the list would show in its size.
    UVModule read = FreshModule();
    ASSERT_TRUE(ReadBinary(bytes, read));
    EXPECT_EQ(read.tilesX, 3);
    EXPECT_EQ(read.cycles, 2.0f);
    EXPECT_FALSE(read.randomRow);
    ASSERT_EQ(read.sprites.size(), 2u);
    EXPECT_EQ(read.sprites[1].sprite.GetInstanceID(), 22);

    // The count sits before the two 12-byte elements: claim far more than the bytes left.
    const int32_t huge = 0x10000000;
    // The offset is counted back from the end: two elements take 24 bytes and the count itself
    // takes 4. This holds only while the sprite list is the last thing the module writes; a field
    // stored after it would make this overwrite something else. The claimed count would need about
    // 3.2 GB at 12 bytes each.
    std::memcpy(bytes.data() + bytes.size() - 2 * 12 - 4, &huge, sizeof(huge));
    UVModule hostile = FreshModule();
    LogCapture log;
    EXPECT_FALSE(ReadBinary(bytes, hostile));
    // A failed read may leave some elements behind, but never more than the two that the bytes can
    // really hold.
    EXPECT_LE(hostile.sprites.size(), 2u);
}

// ---- Frame positions ------------------------------------------------------------------------------

namespace
{
// Holds the particles and the output array for one UpdateFrames call. Ages are percentages of the
// lifetime, from 0 to 100, with 50 as the default.
struct FrameBuffer
{
    explicit FrameBuffer(size_t count, float age = 50.0f)
    {
        kernelfixtures::Fill(particles, count, age);
        // The output has room for the count rounded up to a multiple of four, plus four guard
        // floats. With 5 particles that is 8 + 4 = 12 floats. The fill value -7 lies outside the
        // range of frame positions, so a slot that still holds it was not written.
        frames.assign(RoundUpParticleCount(count, 4) + 4, -7.0f);
    }
    ParticleSystemParticles particles;
    std::vector<float> frames;
};
} // namespace

TEST(UVModuleFrames, PositionsOverTheLife)
{
    // With the default settings the position climbs to 0.9999 at the end of life, so a particle at
    // age p percent expects 0.9999 * p / 100 before cycles and wrapping. Two cycles at 25 percent
    // give 0.9999 * 0.25 * 2 = 0.49995. At 75 percent the product is 1.49985, and its fraction
    // 0.49985 is what remains.
    const struct
    {
        const char* name;
        void (*set)(UVModule&);
        float agePercent;
        float expected;
    } cases[] = {
        {"newborn", [](UVModule&) {}, 0.0f, 0.0f},
        {"dying", [](UVModule&) {}, 100.0f, 0.9999f},
        {"start 0.5 plus 0.75",
         [](UVModule& m) {
             // Both curves are constant, so the age of 37 does not matter. The sum 0.5 + 0.75 =
             // 1.25 wraps to 0.25 rather than stopping at the end of the sheet.
             m.startFrame.Reset(kCurveModeConstant, 0.5f);
             m.frameOverTime.Reset(kCurveModeConstant, 0.75f);
         },
         37.0f, 0.25f},
        {"two cycles, a quarter in", [](UVModule& m) { m.cycles = 2.0f; }, 25.0f, 0.49995f},
        {"two cycles, past half", [](UVModule& m) { m.cycles = 2.0f; }, 75.0f, 0.49985f},
        {"sprite mode ignores the row", [](UVModule& m) { m.mode = 1; m.animationType = 1; m.tilesY = 4; m.randomRow = false; m.rowIndex = 2; },
         50.0f, 0.49995f},
        {"NaN from a script", [](UVModule& m) { m.frameOverTime.Reset(kCurveModeConstant, NAN); }, 50.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        // The setters write straight to the fields and no consistency check runs, so UpdateFrames
        // itself has to cope with a NaN curve value, for which it must give 0.
        UVModule module = FreshModule();
        c.set(module);
        // Four particles of the same age fill one group of four, and each of them must give the
        // same result.
        FrameBuffer b(4, c.agePercent);
        module.UpdateFrames(b.particles, b.frames.data());
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(b.frames[i], c.expected, 2e-6f) << c.name << " particle " << i;
    }
}

TEST(UVModuleFrames, SingleRowStaysInItsRow)
{
    UVModule module = FreshModule();
    module.animationType = kUVAnimationSingleRow;
    module.tilesX = 4;
    module.tilesY = 4;
    module.rowIndex = 2;
    // With random rows off, rowIndex alone selects the row.
    module.randomRow = false;
    FrameBuffer b(8);
    // The ages run evenly from 0 to 100 percent, about 14.3 apart, so both ends of the life are
    // covered.
    for (size_t i = 0; i < 8; ++i)
        b.particles.Channel(kParticleAge)[i] = float(i) * 100.0f / 7.0f;
    module.UpdateFrames(b.particles, b.frames.data());
    for (size_t i = 0; i < 8; ++i)
    {
        // Row 2 of 4 covers the positions from 2/4 up to but not including 3/4. The upper bound is
        // strict because 0.75 already belongs to the first frame of row 3.
        EXPECT_GE(b.frames[i], 0.5f) << i;
        EXPECT_LT(b.frames[i], 0.75f) << i;
    }
}

TEST(UVModuleFrames, RandomRowsAndEveryOutputBelowOne)
{
    // A random value of exactly 1 would give 1 * 4 = 4, one past the last row, so it must be held
    // to 3. 0.99 gives 3.96 and so also row 3, and NaN falls back to row 0.
    EXPECT_EQ(UVSheetRow(1.0f, 4), 3);
    EXPECT_EQ(UVSheetRow(0.0f, 4), 0);
    EXPECT_EQ(UVSheetRow(0.99f, 4), 3);
    EXPECT_EQ(UVSheetRow(NAN, 4), 0);

    UVModule module = FreshModule();
    module.animationType = kUVAnimationSingleRow;
    module.tilesX = 3;
    module.tilesY = 0;  // set by a script: one row
    module.frameOverTime.Reset(kCurveModeRandomBetweenConstants, 0.9999f);
    // A minimum of -3 lets the random frame value go well below zero, and the seven cycles widen
    // the spread further. The wrapped result must still fall in [0, 1).
    module.frameOverTime.SetMinScalar(-3.0f);
    module.cycles = 7.0f;
    // 257 is 64 groups of four plus one particle, so the last group is only partly filled.
    FrameBuffer b(257, 100.0f);
    module.UpdateFrames(b.particles, b.frames.data());
    for (size_t i = 0; i < 257; ++i)
    {
        EXPECT_GE(b.frames[i], 0.0f) << i;
        EXPECT_LT(b.frames[i], 1.0f) << i;
    }
}

TEST(UVModuleFrames, WritesThePaddingAndNothingPastIt)
{
    UVModule module = FreshModule();
    FrameBuffer b(5);
    module.UpdateFrames(b.particles, b.frames.data());
    // Five particles are handled as two groups of four, so slots 5 to 7 are written although no
    // particle uses them. Callers therefore have to size the output to the rounded count.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NE(b.frames[i], -7.0f) << i;
    // Slot 8 is the first guard float and must still hold its fill value.
    EXPECT_EQ(b.frames[8], -7.0f);
}

// ---- Sprite records ------------------------------------------------------------------------------

namespace
{
// The lookup is registered as a plain function pointer and cannot carry state, so its table has to
// live at file scope. SetUp refills it for each test.
std::map<int32_t, ParticleSpriteInfo> s_FakeSprites;

// An unknown id returns false and leaves the output untouched.
bool FakeSpriteLookup(int32_t id, ParticleSpriteInfo& out)
{
    auto it = s_FakeSprites.find(id);
    if (it == s_FakeSprites.end())
        return false;
    out = it->second;
    return true;
}

// Builds a sprite record on a 64 by 32 texture with a height of 16, so a width of 16 spans 0.25 in
// u and the height spans 0.5 in v. It shares its name with the engine's sprite class, which is
// therefore written ::Sprite below.
ParticleSpriteInfo Sprite(float x, float width, float pivotX, float pivotY, int32_t texture)
{
    ParticleSpriteInfo info;
    info.found = true;
    info.rect[0] = x;
    info.rect[1] = 0.0f;
    info.rect[2] = width;
    info.rect[3] = 16.0f;
    info.pivot[0] = pivotX;
    info.pivot[1] = pivotY;
    info.textureInstanceId = texture;
    info.textureWidth = 64;
    info.textureHeight = 32;
    // The graphics id differs from the instance id on purpose: texture 50 becomes 1050, so a test
    // can tell which of the two reached the material property.
    info.textureGraphicsId = texture + 1000;
    return info;
}

// Gives each test a renderer, a module in sprite mode and a fake sprite table. The tests call
// UpdateSpriteRenderData and then look at the records in the module and at the custom properties
// on the renderer.
class SpriteRecords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Meshes = std::make_unique<meshtest::MeshTest>();
        playertests::EnsurePlayerObjectModel();
        // The registry can outlive a single test, so it is set up only when it does not exist yet.
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        renderer = NewObject<ParticleSystemRenderer>();
        // Sprites 1 and 2 lie side by side on texture 50, and sprite 3 is on texture 60. No entry
        // exists for 0 or 99.
        s_FakeSprites = {{1, Sprite(0, 16, 0.5f, 0.5f, 50)}, {2, Sprite(16, 32, 0, 0, 50)}, {3, Sprite(8, 8, 0.5f, 0.5f, 60)}};
        SetParticleSpriteLookup(&FakeSpriteLookup);
        module.Reset();
        module.SetEnabled(true);
        module.mode = kUVModeSprites;
    }
    void TearDown() override
    {
        // The lookup is global, so it is taken out here to keep the fake from serving later tests.
        SetParticleSpriteLookup(nullptr);
        // The renderer goes before the mesh support that was created ahead of it, the reverse of
        // the order in SetUp.
        DestroySingleObject(renderer);
        m_Meshes.reset();
    }
    // Fills the list directly instead of through AddSprite, which would replace a placeholder.
    // This way a test can keep entries with id 0 in any position.
    void SetSprites(std::initializer_list<int32_t> ids)
    {
        module.sprites.clear_dealloc();
        for (int32_t id : ids)
        {
            SpriteData entry;
            entry.sprite.SetInstanceID(id);
            module.sprites.push_back(entry);
        }
    }
    // Returns the texture id stored on the renderer, or -1 both when there is no property sheet at
    // all and when the sheet lacks the name.
    int32_t TextureProperty(const char* name) const
    {
        const ShaderPropertySheet* sheet = renderer->GetRendererData().customProperties;
        if (sheet == nullptr)
            return -1;
        const int32_t index = sheet->Find(FastPropertyName::FromName(name), kShaderPropTexture);
        if (index < 0)
            return -1;
        return sheet->GetTextureEntryAt(int32_t(ShaderPropertySheet::GetOffset(sheet->GetDescriptor(index))))->textureId;
    }
    // Gives -1 when the property is missing, so a test should store some other value to tell the
    // two apart.
    float FloatProperty(const char* name) const
    {
        const ShaderPropertySheet* sheet = renderer->GetRendererData().customProperties;
        const int32_t index = sheet != nullptr ? sheet->Find(FastPropertyName::FromName(name), kShaderPropFloat) : -1;
        return index < 0 ? -1.0f : sheet->GetFloatAt(index);
    }
    // A 16-pixel frame at the texture's origin with a centred pivot, then a frame twice as wide
    // beside it pivoted at its corner, both from the texture whose graphics id is mainTex.
    void ExpectTwoFramesOfOneTexture(int32_t mainTex)
    {
        // The assertion leaves only this helper, but that is enough to keep the two record reads
        // below within the array.
        ASSERT_EQ(module.GetSpriteRecordCount(), 2);
        const SpriteFrameRecord& a = module.GetSpriteRecords()[0];
        const SpriteFrameRecord& b = module.GetSpriteRecords()[1];
        EXPECT_FLOAT_EQ(a.uMin, 0.0f);
        // 16 of 64 pixels wide gives 0.25, and 16 of 32 pixels high gives 0.5.
        EXPECT_FLOAT_EQ(a.uMax, 0.25f);
        EXPECT_FLOAT_EQ(a.vMax, 0.5f);
        EXPECT_FLOAT_EQ(a.pivotOffsetX, 0.0f);
        // The second frame starts at pixel 16 and ends at pixel 48, so u runs from 16/64 = 0.25 to
        // 48/64 = 0.75.
        EXPECT_FLOAT_EQ(b.uMin, 0.25f);
        EXPECT_FLOAT_EQ(b.uMax, 0.75f);
        // The offset is the distance of the pivot from the centre: 0.5 - 0 = 0.5 for a corner
        // pivot, and 0 for the centred pivot of the first frame.
        EXPECT_FLOAT_EQ(b.pivotOffsetX, 0.5f);
        EXPECT_FLOAT_EQ(b.pivotOffsetY, 0.5f);
        EXPECT_FLOAT_EQ(b.widthRatio, 2.0f) << "twice as wide as the first";
        EXPECT_FLOAT_EQ(b.heightRatio, 1.0f);
        EXPECT_EQ(TextureProperty("_MainTex"), mainTex);
        EXPECT_TRUE(module.mainTexOverridden);
    }
    // Created in SetUp and owned by the fixture, which must destroy it explicitly in TearDown.
    ParticleSystemRenderer* renderer = nullptr;
    UVModule module;
    std::unique_ptr<meshtest::MeshTest> m_Meshes;
};
} // namespace

TEST_F(SpriteRecords, NullEntryGivesTheDefaultRecordAndNoOverride)
{
    // The list still holds only the entry with id 0 that Reset left.
    module.UpdateSpriteRenderData(*renderer, false);
    // With no usable sprite there is still one record, so the record array is never empty here.
    // Its size ratios are 1.
    ASSERT_EQ(module.GetSpriteRecordCount(), 1);
    const SpriteFrameRecord& r = module.GetSpriteRecords()[0];
    EXPECT_EQ(r.uMax, 0.0f);
    EXPECT_EQ(r.widthRatio, 1.0f);
    EXPECT_EQ(r.heightRatio, 1.0f);
    EXPECT_FALSE(module.mainTexOverridden);
    EXPECT_EQ(TextureProperty("_MainTex"), -1);
}

TEST_F(SpriteRecords, UsableSpritesOfOneAtlas)
{
    // Ids 0 and 99 are skipped without leaving gaps, so five entries give two records in list
    // order. Sprite 1 is the first usable one and becomes the reference for the size ratios.
    SetSprites({0, 1, 0, 2, 99});  // 99 resolves to no sprite
    module.UpdateSpriteRenderData(*renderer, false);
    ExpectTwoFramesOfOneTexture(1050);
}

TEST_F(SpriteRecords, SpritesOnTwoTexturesAllShowTheFirst)
{
    SetSprites({1, 3});
    module.UpdateSpriteRenderData(*renderer, false);
    ASSERT_EQ(module.GetSpriteRecordCount(), 2);
    // Only one main texture can be bound, so a frame on another texture gets a copy of the first
    // record. Sprite 3's own rectangle would have started at 8/64 = 0.125.
    EXPECT_EQ(std::memcmp(&module.GetSpriteRecords()[0], &module.GetSpriteRecords()[1], sizeof(SpriteFrameRecord)), 0);
}

TEST_F(SpriteRecords, RecordsStayWhileAGeometryJobMayReadThem)
{
    SetSprites({1});
    module.UpdateSpriteRenderData(*renderer, false);
    const SpriteFrameRecord* before = module.GetSpriteRecords();
    module.AddSprite(2);
    // The true argument says that a job may still be reading the records. Although the list now
    // has two sprites, neither the count nor the address may change.
    module.UpdateSpriteRenderData(*renderer, true);
    EXPECT_EQ(module.GetSpriteRecordCount(), 1);
    EXPECT_EQ(module.GetSpriteRecords(), before);
    module.UpdateSpriteRenderData(*renderer, false);
    EXPECT_EQ(module.GetSpriteRecordCount(), 2) << "rebuilt once no job holds them";
}

TEST_F(SpriteRecords, LeavingSpriteModeRemovesOnlyTheOverride)
{
    // A second property on the sheet lets the test see that only the texture goes away and the
    // sheet itself remains.
    renderer->GetWritableCustomProperties().SetFloat(FastPropertyName::FromName("_Cutoff"), 0.25f, 0);
    SetSprites({1});
    module.UpdateSpriteRenderData(*renderer, false);
    // Asserts that the override was really in place; otherwise its absence below would prove
    // nothing.
    ASSERT_EQ(TextureProperty("_MainTex"), 1050);
    module.mode = kUVModeGrid;
    module.UpdateSpriteRenderData(*renderer, false);
    EXPECT_FALSE(module.mainTexOverridden);
    EXPECT_EQ(TextureProperty("_MainTex"), -1);
    EXPECT_EQ(FloatProperty("_Cutoff"), 0.25f) << "a script's own property stays";
}

TEST_F(SpriteRecords, LeavingSpriteModeRestoresAScriptsMainTex)
{
    // The texture is set before the override, so the module has to remember 77 while 1050 takes
    // its place.
    renderer->GetWritableCustomProperties().SetTextureId(FastPropertyName::FromName("_MainTex"), 77, 2, 0);
    SetSprites({1});
    module.UpdateSpriteRenderData(*renderer, false);
    ASSERT_EQ(TextureProperty("_MainTex"), 1050);
    // Disabling the module ends the override just as a change of mode does, even though the mode
    // still says sprites.
    module.SetEnabled(false);
    module.UpdateSpriteRenderData(*renderer, false);
    EXPECT_EQ(TextureProperty("_MainTex"), 77);
}

TEST_F(SpriteRecords, OverrideWithOnlyItselfClearsTheBlock)
{
    SetSprites({1});
    module.UpdateSpriteRenderData(*renderer, false);
    module.mode = kUVModeGrid;
    module.UpdateSpriteRenderData(*renderer, false);
    // When the override was the only property, the renderer goes back to having no sheet at all,
    // not an empty one.
    EXPECT_EQ(renderer->GetRendererData().customProperties, nullptr);
}

TEST_F(SpriteRecords, RealSpritesOfOneTextureGiveTheirFramesAndTheTexture)
{
    // Replaces the fake lookup from SetUp with the real one. TearDown clears whichever is
    // registered.
    InstallParticleSpriteLookup();
    Texture2D* texture = NewObject<Texture2D>();
    // The size matches the fake sprites' 64 by 32 texture, so the same expected frames apply.
    ASSERT_TRUE(texture->InitTexture(64, 32, TextureFormat::RGBA32, 0, 1, -1));
    char error[128];
    ::Sprite* first = CreateSprite(*texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 100.0f, 0, 0, Vector4f(0, 0, 0, 0), error, sizeof(error));
    ::Sprite* second = CreateSprite(*texture, Rectf(16, 0, 32, 16), Vector2f(0, 0), 100.0f, 0, 0, Vector4f(0, 0, 0, 0), error, sizeof(error));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The last id belongs to a texture rather than a sprite, so it must be skipped and the count
    // stays at two.
    SetSprites({first->GetInstanceID(), second->GetInstanceID(), texture->GetInstanceID()});
    module.UpdateSpriteRenderData(*renderer, false);
    ExpectTwoFramesOfOneTexture(texture->GetTextureID());
    // The sprites go before the texture they were created from.
    DestroySingleObject(first);
    DestroySingleObject(second);
    DestroySingleObject(texture);
}
