// Detail prototypes turned into geometry, and their textures packed into one atlas: the quad of
// texture prototypes, the channels copied from mesh prototypes with their defaults, the prototypes
// that cannot be used, and the atlas made on the main thread or prepared by the loading thread.
#include <vector>
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Details/Tests/DetailTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Testing/LogCapture.h"

namespace detailtest
{
namespace
{
// The atlas rectangle a quad prototype's uvs were mapped into: (x, y, x + w, y + h).
Vector4f RectOf(const DetailPrototype& quad)
{
    // Vertices 0 and 2 are opposite corners of the quad, bottom left and top right, so their uvs
    // span the rectangle. This holds only for texture prototypes that have their four vertices.
    return Vector4f(quad.uvs[0].x, quad.uvs[0].y, quad.uvs[2].x, quad.uvs[2].y);
}

// Samples the middle of the rectangle, away from borders shared with a neighbour. For the
// rectangle (0, 0, 0.5, 0.5) in an atlas 64 texels wide, x is 0.25 × 64 = 16.
ColorRGBAf TexelAtCentre(const Texture2D& atlas, const Vector4f& rect)
{
    const int x = int((rect.x + rect.z) * 0.5f * float(atlas.GetDataWidth()));
    const int y = int((rect.y + rect.w) * 0.5f * float(atlas.GetDataHeight()));
    return atlas.GetPixel(0, x, y);
}
}

class DetailPrototypeRefreshTest : public DetailTest
{
protected:
    // Looks the prototype up anew at each call, so a read after a refresh sees the new uvs.
    const DetailPrototype& Prototype(size_t i) const { return details->GetDetailPrototypes()[i]; }
};

TEST_F(DetailPrototypeRefreshTest, TexturePrototypesBecomeQuadsWithDarkTransparentRoots)
{
    Texture2D* grass = NewTexture(8, 8, ColorRGBA32(0, 200, 0, 255));
    SetPrototypes({QuadPrototype(grass, kDetailGrass), QuadPrototype(nullptr, kDetailGrass)});
    // Setting the prototypes already refreshes them, so no separate refresh is needed before the
    // geometry is read.
    EXPECT_FALSE(details->IsPrototypesDirty());
    const DetailPrototype& quad = Prototype(0);
    ASSERT_EQ(quad.vertices.size(), 4u);
    EXPECT_EQ(quad.vertices[0], Vector3f(-0.5f, 0.0f, 0.0f));
    EXPECT_EQ(quad.vertices[2], Vector3f(0.5f, 1.0f, 0.0f));
    const std::vector<ColorRGBA32> colors(quad.colors.begin(), quad.colors.end());
    // Vertices 0 and 3 are the bottom corners, 1 and 2 the top ones. Grey 160 with alpha 0 at the
    // root blends into opaque white at the tip.
    EXPECT_EQ(colors, (std::vector<ColorRGBA32>{{160, 160, 160, 0}, {255, 255, 255, 255}, {255, 255, 255, 255}, {160, 160, 160, 0}}));
    // Two triangles that share the diagonal from vertex 0 to vertex 2.
    EXPECT_EQ(std::vector<uint16_t>(quad.triangles.begin(), quad.triangles.end()), (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_TRUE(quad.normals.empty());
    // Without a texture there is nothing to draw.
    EXPECT_TRUE(Prototype(1).vertices.empty());
    // The layer does hold instances here, so the missing mesh can only come from the prototype
    // having no vertices.
    FillPatch(0, 0, 1, 5);
    EXPECT_EQ(details->BuildPatchMesh(0, 0, terrainSize, kDetailGrass, 1.0f), nullptr);

    // One prototype without a texture does not stop the atlas from being made for the other.
    Texture2D* atlas = details->GetAtlasTexture();
    ASSERT_NE(atlas, nullptr);
    EXPECT_NE(atlas->GetInstanceID(), 0);
    EXPECT_EQ(atlas->GetHideFlags(), kTerrainEngineObjectHideFlags);
}

TEST_F(DetailPrototypeRefreshTest, MeshPrototypesCopyTheirChannelsWithDefaultsForTheMissingOnes)
{
    Texture2D* bark = NewTexture(4, 4, ColorRGBA32(90, 60, 30, 255));
    PrototypeMeshDesc bare;
    bare.positions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}};
    bare.indices = {0, 1, 2, 2, 1, 3};
    // Shares positions and indices with `bare`, so the two prototypes differ in the optional
    // channels and in the texture, which only the first one gets.
    PrototypeMeshDesc painted = bare;
    painted.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    painted.colors = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    SetPrototypes({MeshPrototype(NewPrototypeObject(bare, bark), kDetailVertexLit), MeshPrototype(NewPrototypeObject(painted), kDetailGrass)});
    const DetailPrototype& plain = Prototype(0);
    ASSERT_EQ(plain.vertices.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        // A mesh without normals gets the up direction, and one without colours gets opaque white,
        // which leaves a tint unchanged.
        EXPECT_EQ(plain.normals[i], Vector3f(0.0f, 1.0f, 0.0f));
        EXPECT_EQ(plain.colors[i], ColorRGBA32(255, 255, 255, 255));
    }
    // The triangles keep their order and winding, including the second one, which starts at vertex
    // 2.
    EXPECT_EQ(std::vector<uint16_t>(plain.triangles.begin(), plain.triangles.end()), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    const DetailPrototype& own = Prototype(1);
    ASSERT_EQ(own.normals.size(), 4u);
    EXPECT_EQ(own.normals[3], Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(own.colors[2], ColorRGBA32(9, 10, 11, 12));
    // The textured mesh's uvs went into the atlas; the untextured one's collapse to the origin.
    EXPECT_GT(plain.uvs[3].x, 0.0f);
    EXPECT_EQ(own.uvs[3], Vector2f(0.0f, 0.0f));
}

TEST_F(DetailPrototypeRefreshTest, PrototypesThatCannotBeUsedYieldNothingAndSayNothing)
{
    // A mesh that is usable as it stands. Each copy below breaks a single condition, so an empty
    // result has one possible cause.
    PrototypeMeshDesc quad;
    quad.positions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    quad.indices = {0, 1, 2};
    PrototypeMeshDesc twoMaterials = quad;
    twoMaterials.materialCount = 2;
    PrototypeMeshDesc noMaterial = quad;
    noMaterial.materialCount = 0;
    PrototypeMeshDesc noUVs = quad;
    noUVs.uvs = false;
    DetailPrototype flagOff = MeshPrototype(NewPrototypeObject(quad), kDetailGrass);
    // The mesh stays usable here; clearing the flag is enough for the prototype to yield nothing.
    flagOff.usePrototypeMesh = 0;
    // Starts after the objects are built, so only messages from taking over the prototypes are
    // counted.
    LogCapture log;
    SetPrototypes({MeshPrototype(NewPrototypeObject(twoMaterials), kDetailGrass), MeshPrototype(NewPrototypeObject(noMaterial), kDetailGrass),
                   MeshPrototype(NewPrototypeObject(noUVs), kDetailGrass), MeshPrototype(nullptr, kDetailGrass), flagOff});
    for (size_t i = 0; i < 5; ++i)
        EXPECT_TRUE(Prototype(i).vertices.empty()) << i;
    // Both counts are unsigned, so a sum of 0 means there was neither an error nor a warning.
    EXPECT_EQ(log.CountOfType(kLogTypeError) + log.CountOfType(kLogTypeWarning), 0u);
}

TEST_F(DetailPrototypeRefreshTest, AMeshTooLargeForSixteenBitIndicesIsRefusedWithOneWarning)
{
    PrototypeMeshDesc huge;
    // One vertex more than the 65000 that a patch may hold. The indices use only the first three,
    // so it is the number of vertices that gets the mesh refused, not the size of an index.
    huge.positions.assign(65001, Vector3f(0, 0, 0));
    huge.positions[1] = Vector3f(0, 1, 0);
    huge.indices = {0, 1, 2};
    GameObject* object = NewPrototypeObject(huge);
    LogCapture log;
    SetPrototypes({MeshPrototype(object, kDetailGrass)});
    EXPECT_TRUE(Prototype(0).vertices.empty());
    EXPECT_EQ(log.CountOfType(kLogTypeWarning), 1u);
}

TEST_F(DetailPrototypeRefreshTest, OneTextureGetsOneRectangleAndRefreshesDoNotCompound)
{
    Texture2D* grass = NewTexture(16, 16, ColorRGBA32(0, 200, 0, 255));
    Texture2D* flower = NewTexture(16, 16, ColorRGBA32(200, 0, 200, 255));
    // Prototypes 0 and 2 share a texture but not a render mode. The atlas goes by texture, so they
    // must end up with the same rectangle.
    SetPrototypes({QuadPrototype(grass, kDetailGrass), QuadPrototype(flower, kDetailGrass), QuadPrototype(grass, kDetailGrassBillboard)});
    const Vector4f grassRect = RectOf(Prototype(0)), flowerRect = RectOf(Prototype(1));
    EXPECT_EQ(RectOf(Prototype(2)), grassRect);
    EXPECT_NE(flowerRect, grassRect);
    // Guards against an empty rectangle, which would make the equality checks meaningless.
    EXPECT_GT(grassRect.z, grassRect.x);
    Texture2D* atlas = details->GetAtlasTexture();
    details->RefreshPrototypes();
    EXPECT_EQ(details->GetAtlasTexture(), atlas) << "repacked in place";
    // Each refresh has to start again from the full quad's uvs. Mapping uvs that were mapped
    // before would shrink them: (0, 0, 0.5, 0.5) would become (0, 0, 0.25, 0.25).
    EXPECT_EQ(RectOf(Prototype(0)), grassRect);
    EXPECT_EQ(RectOf(Prototype(1)), flowerRect);
}

TEST_F(DetailPrototypeRefreshTest, ThePreloadedAtlasIsFinishedWithoutRepacking)
{
    Texture2D* grass = NewTexture(16, 16, ColorRGBA32(0, 200, 0, 255));
    Texture2D* flower = NewTexture(32, 32, ColorRGBA32(200, 0, 200, 255));
    SetPrototypes({QuadPrototype(grass, kDetailGrass), QuadPrototype(flower, kDetailGrass)});
    // Drops the atlas packed by SetPrototypes, so the one examined later comes from the stored
    // list.
    details->DestroyAtlas();
    // A stored list in the other order: the rectangles the loading thread packs follow the list,
    // so prototype 0 takes the flower's place only if they are applied as they are.
    details->GetPreloadTextureAtlasData().push_back(PPtr<Texture2D>(flower));
    details->GetPreloadTextureAtlasData().push_back(PPtr<Texture2D>(grass));
    details->SetupPreloadTextureAtlas();
    // Preparing the atlas does not yet touch the prototypes. They stay dirty, and the atlas stays
    // pending until the refresh below finishes it.
    EXPECT_TRUE(details->IsPrototypesDirty());
    ASSERT_TRUE(details->IsAtlasPending());
    Texture2D* pending = details->GetAtlasTexture();
    details->RefreshPrototypesIfDirty();
    EXPECT_FALSE(details->IsPrototypesDirty());
    EXPECT_FALSE(details->IsAtlasPending());
    // The same texture object is finished and kept. A repack would have put the textures in the
    // prototypes' order and failed the colour checks below.
    EXPECT_EQ(details->GetAtlasTexture(), pending);
    EXPECT_NE(pending->GetInstanceID(), 0);
    // Each prototype's rectangle holds the other's texture: the stored list's order was kept.
    const ColorRGBAf inFirst = TexelAtCentre(*pending, RectOf(Prototype(0)));
    const ColorRGBAf inSecond = TexelAtCentre(*pending, RectOf(Prototype(1)));
    // Prototype 0 names the green grass, yet its rectangle shows the flower's red of 200. The
    // tolerance of 0.02 is about 5 steps of 255.
    EXPECT_NEAR(inFirst.r, 200.0f / 255.0f, 0.02f);
    EXPECT_NEAR(inSecond.g, 200.0f / 255.0f, 0.02f);
    EXPECT_NEAR(inSecond.r, 0.0f, 0.02f);
}

TEST_F(DetailPrototypeRefreshTest, APreloadListThatDoesNotFitFallsBackToPacking)
{
    Texture2D* grass = NewTexture(16, 16, ColorRGBA32(0, 200, 0, 255));
    Texture2D* flower = NewTexture(32, 32, ColorRGBA32(200, 0, 200, 255));
    SetPrototypes({QuadPrototype(grass, kDetailGrass), QuadPrototype(flower, kDetailGrass)});
    // The rectangle from ordinary packing is kept as the reference for what the fallback has to
    // reproduce.
    const Vector4f grassRect = RectOf(Prototype(0));
    details->DestroyAtlas();
    struct Case
    {
        const char* name;
        std::vector<int32_t> list;
    };
    // A missing texture prepares nothing; a list shorter than the prototypes is not applied.
    const Case cases[] = {{"missing", {flower->GetInstanceID(), 999999}}, {"short", {flower->GetInstanceID()}}};
    for (const Case& c : cases)
    {
        // Each case appends to the stored list, so the entries of the previous one have to go
        // first.
        details->GetPreloadTextureAtlasData().clear();
        for (int32_t id : c.list)
            details->GetPreloadTextureAtlasData().push_back(PPtr<Texture2D>::FromInstanceID(id));
        details->SetupPreloadTextureAtlas();
        details->RefreshPrototypesIfDirty();
        EXPECT_FALSE(details->IsAtlasPending()) << c.name;
        ASSERT_NE(details->GetAtlasTexture(), nullptr) << c.name;
        // Both lists begin with the flower. Had either been applied, prototype 0 would have
        // received the flower's rectangle instead of its own.
        EXPECT_EQ(RectOf(Prototype(0)), grassRect) << c.name;
        // The next case has to start without an atlas as well, otherwise it could pass on this
        // one.
        details->DestroyAtlas();
    }
}
}
