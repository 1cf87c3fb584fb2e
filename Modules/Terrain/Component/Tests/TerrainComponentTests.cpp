// The terrain component without a terrain manager: its defaults, its stored form (fields, flags,
// size, the material type old data implies), the clamped and checked settings, height queries
// without data, the change flags and the per-camera renderer sets of its heightmap.
#include <gtest/gtest.h>
#include <cstdint>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/TerrainPhysicsInterface.h"
#include "Modules/Terrain/Component/Terrain.h"
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Details/Tests/DetailTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/IdMap.h"
#include "Modules/Terrain/Rendering/TerrainRenderer.h"
#include "Modules/Terrain/Tests/TerrainTestObjectModel.h"
#include "Modules/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"

namespace terraincomponenttest
{
// Gives each test a fresh terrain that belongs to no game object, so nothing registers it with a
// manager. Terrain data is made only by the tests that call NewData.
class TerrainComponentTest : public ::testing::Test
{
protected:
    // The mesh environment and the object model must stand before the first NewObject.
    void SetUp() override
    {
        environment.reset(new meshtest::MeshTest());
        terraintest::EnsureObjectModel();
        terrain = NewObject<Terrain>();
    }
    // The terrain goes before the data it may refer to, and the environment goes last because the
    // objects were made inside it.
    void TearDown() override
    {
        DestroySingleObject(terrain);
        if (data != nullptr)
            DestroySingleObject(data);
        FreeReleasedTreeRenderers();
        environment.reset();
    }
    // 33 samples over 64 units give 32 cells of 2 units, with heights up to 10. The fixture keeps
    // a single pointer for TearDown, so call this once per test.
    TerrainData* NewData()
    {
        data = NewObject<TerrainData>();
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(Vector3f(64.0f, 10.0f, 64.0f));
        return data;
    }

    std::unique_ptr<meshtest::MeshTest> environment;
    Terrain* terrain = nullptr;
    // Stays null in tests that never call NewData; TearDown checks for that.
    TerrainData* data = nullptr;
};

// Reads the settings straight after NewObject, before any setter or stored data could change them.
TEST_F(TerrainComponentTest, ANewTerrainHasTheDefaultSettings)
{
    EXPECT_EQ(terrain->GetHeightmapPixelError(), 5.0f);
    EXPECT_EQ(terrain->GetSplatMapDistance(), 1000.0f);
    EXPECT_EQ(terrain->GetTreeDistance(), 5000.0f);
    EXPECT_EQ(terrain->GetTreeBillboardDistance(), 50.0f);
    EXPECT_EQ(terrain->GetTreeCrossFadeLength(), 5.0f);
    EXPECT_EQ(terrain->GetTreeMaximumFullLODCount(), 50);
    EXPECT_EQ(terrain->GetDetailObjectDistance(), 80.0f);
    EXPECT_EQ(terrain->GetDetailObjectDensity(), 1.0f);
    EXPECT_EQ(terrain->GetMaterialType(), kTerrainMaterialStandard);
    EXPECT_TRUE(terrain->GetLegacySpecular() == ColorRGBA32(127, 127, 127, 255));
    EXPECT_EQ(terrain->GetLegacyShininess(), 0.078125f);
    EXPECT_EQ(terrain->GetLightmapIndex(0), -1);
    EXPECT_EQ(terrain->GetLightmapIndex(1), -1);
    // Both 16-bit indices packed in one word; each half is 0xFFFF, which GetLightmapIndex reports
    // as -1.
    EXPECT_EQ(terrain->GetLightmapIndices(), 0xFFFFFFFFu);
    // Scale 1 and offset 0, which leaves lightmap coordinates unchanged.
    EXPECT_EQ(terrain->GetLightmapST(0), Vector4f(1, 1, 0, 0));
    EXPECT_EQ(terrain->GetLightmapST(1), Vector4f(1, 1, 0, 0));
    EXPECT_EQ(terrain->GetTreeLODBiasMultiplier(), 1.0f);
    EXPECT_EQ(terrain->GetEditorRenderFlags(), 7);
    EXPECT_EQ(terrain->GetReflectionProbeUsage(), 1);
    EXPECT_TRUE(terrain->GetCastShadows() && terrain->GetDrawHeightmap() && terrain->GetDrawTreesAndFoliage());
    EXPECT_TRUE(terrain->GetFreeUnusedRenderers());
}

// Checks the size and the type tree of a stored terrain first, then rereads stored terrains under
// an older version number to see which material type comes out.
TEST_F(TerrainComponentTest, TheStoredFormHasItsFieldsInOrderAndOldDataImpliesTheMaterialType)
{
    storedlayout::StoredObject stored;
    // The 168 bytes are 12 for the data link, 36 for the nine numbers up to the maximum LOD, 4 for
    // three padded flags, 16 from probe usage to shininess, 12 for the template link, 4 for two
    // indices, 32 for two vectors, 16 for the hash, 4 for a padded flag and 32 for two more
    // vectors.
    storedlayout::Store(*terrain, stored);
    // After the behaviour's enabled flag (one byte, aligned to four).
    EXPECT_EQ(stored.bytes.size(), 4u + 168u);
    const std::string tree = storedlayout::DescribeTree(stored.tree);
    // Each field after the one before it.
    size_t previous = 0;
    // Collects the names not found in their place, so one failure reports them together instead of
    // stopping at the first.
    std::string misplaced;
    for (const char* name : {"m_TerrainData:", "m_TreeDistance:", "m_TreeBillboardDistance:", "m_TreeCrossFadeLength:", "m_TreeMaximumFullLODCount:",
                             "m_DetailObjectDistance:", "m_DetailObjectDensity:", "m_HeightmapPixelError:", "m_SplatMapDistance:",
                             "m_HeightmapMaximumLOD:", "m_CastShadows:", "m_DrawHeightmap:", "m_DrawTreesAndFoliage:", "m_ReflectionProbeUsage:",
                             "m_MaterialType:", "m_LegacySpecular:", "m_LegacyShininess:", "m_MaterialTemplate:", "m_LightmapIndex:",
                             "m_LightmapIndexDynamic:", "m_LightmapTilingOffset:", "m_LightmapTilingOffsetDynamic:", "m_ExplicitProbeSetHash:",
                             "m_BakeLightProbesForTrees:", "m_DynamicUVST:", "m_ChunkDynamicUVST:"})
    {
        // The leading space and the colon in each name force a whole-name match, so
        // m_LightmapIndex cannot be satisfied by m_LightmapIndexDynamic. Searching from the
        // previous hit makes a field that comes too early count as missing.
        const size_t at = tree.find(std::string(" ") + name, previous);
        misplaced += at != std::string::npos ? "" : std::string(name) + " ";
        // A miss keeps the old position, so one absent field does not make the later ones fail.
        previous = at != std::string::npos ? at : previous;
    }
    EXPECT_EQ(misplaced, "") << tree;
    EXPECT_NE(tree.find("m_LightmapIndex:UInt16 2 flags=0x800001"), std::string::npos) << tree;
    EXPECT_NE(tree.find("m_LegacySpecular:ColorRGBA 4"), std::string::npos) << tree;
    EXPECT_NE(tree.find("v=3"), std::string::npos) << tree;

    // Version 2 stored no material type: a template makes it custom, none legacy diffuse.
    Material* material = Material::CreateMaterial(nullptr, 0);
    // Each source is stored as specular, so a custom or diffuse result shows that the read
    // replaced the stored value. Version 3 keeps it even with a template.
    struct Case
    {
        uint16_t version;
        bool withTemplate;
        int32_t expected;
    };
    for (const Case& c : {Case{2, true, kTerrainMaterialCustom}, Case{2, false, kTerrainMaterialDiffuse}, Case{3, true, kTerrainMaterialSpecular}})
    {
        SCOPED_TRACE("version " + std::to_string(c.version) + (c.withTemplate ? " with" : " without") + " a template");
        Terrain* source = NewObject<Terrain>();
        source->SetMaterialType(kTerrainMaterialSpecular);
        source->SetMaterialTemplate(c.withTemplate ? material->GetInstanceID() : kInstanceIDNone);
        storedlayout::StoredObject old;
        storedlayout::Store(*source, old);
        // Only the version number in the first node changes; the bytes still hold the material
        // type. The reader must therefore decide by version, not by whether the field is there.
        old.tree.GetNodesForWriting()[0].m_Version = c.version;
        Terrain* read = NewObject<Terrain>();
        ASSERT_TRUE(storedlayout::SafeRead(old, *read));
        EXPECT_EQ(read->GetMaterialType(), c.expected);
        // The link to the template has to survive the read, whichever type was chosen.
        EXPECT_EQ(read->GetMaterialTemplateID(), source->GetMaterialTemplateID());
        DestroySingleObject(source);
        DestroySingleObject(read);
    }
    DestroySingleObject(material);
}

// The independent writer lays out the same 168 bytes after the behaviour's part: read through its
// tree, the terrain writes back exactly its bytes, so a field out of place, a wrong width or a
// missing pad shows as a difference.
TEST_F(TerrainComponentTest, TheStoredFormIsTheIndependentWritersLayout)
{
    // Starts in the middle of an object, after the name key, so the same text can complete several
    // named fields below.
    const std::string vector4 = R"("type": "Vector4f", "fields": [{"name": "x", "type": "float"}, {"name": "y", "type": "float"},
        {"name": "z", "type": "float"}, {"name": "w", "type": "float"}]})";
    std::string hashFields;
    std::string hashValues;
    // The bytes hold 1 to 16, all different, so a swapped or shifted byte shows; bytes[15] is 16.
    for (int i = 0; i < 16; ++i)
    {
        hashFields += std::string(i == 0 ? "" : ", ") + R"({"name": "bytes[)" + std::to_string(i) + R"(]", "type": "UInt8"})";
        hashValues += std::string(i == 0 ? "" : ", ") + R"("bytes[)" + std::to_string(i) + R"(]": )" + std::to_string(i + 1);
    }
    // The values differ from a new terrain's defaults in most fields, so a field that was skipped
    // on reading would not match by luck. The first two fields are the behaviour's part; the
    // terrain's own begin at m_TerrainData.
    const std::string description =
        R"({"types": [{"classID": 218, "className": "Terrain", "version": 3, "fields": [)"
        R"({"name": "m_GameObject", "type": "PPtr<GameObject>"}, {"name": "m_Enabled", "type": "UInt8", "align": true},)"
        R"({"name": "m_TerrainData", "type": "PPtr<TerrainData>"}, {"name": "m_TreeDistance", "type": "float"},)"
        R"({"name": "m_TreeBillboardDistance", "type": "float"}, {"name": "m_TreeCrossFadeLength", "type": "float"},)"
        R"({"name": "m_TreeMaximumFullLODCount", "type": "int"}, {"name": "m_DetailObjectDistance", "type": "float"},)"
        R"({"name": "m_DetailObjectDensity", "type": "float"}, {"name": "m_HeightmapPixelError", "type": "float"},)"
        R"({"name": "m_SplatMapDistance", "type": "float"}, {"name": "m_HeightmapMaximumLOD", "type": "int"},)"
        R"({"name": "m_CastShadows", "type": "bool"}, {"name": "m_DrawHeightmap", "type": "bool"},)"
        R"({"name": "m_DrawTreesAndFoliage", "type": "bool", "align": true}, {"name": "m_ReflectionProbeUsage", "type": "int"},)"
        R"({"name": "m_MaterialType", "type": "int"},)"
        R"({"name": "m_LegacySpecular", "type": "ColorRGBA", "version": 2, "fields": [{"name": "rgba", "type": "unsigned int"}]},)"
        R"({"name": "m_LegacyShininess", "type": "float"}, {"name": "m_MaterialTemplate", "type": "PPtr<Material>"},)"
        R"({"name": "m_LightmapIndex", "type": "UInt16"}, {"name": "m_LightmapIndexDynamic", "type": "UInt16"},)"
        R"({"name": "m_LightmapTilingOffset", )" + vector4 + R"(, {"name": "m_LightmapTilingOffsetDynamic", )" + vector4 +
        R"(, {"name": "m_ExplicitProbeSetHash", "type": "Hash128", "fields": [)" + hashFields + "]}," +
        R"({"name": "m_BakeLightProbesForTrees", "type": "bool", "align": true},)"
        R"({"name": "m_DynamicUVST", )" + vector4 + R"(, {"name": "m_ChunkDynamicUVST", )" + vector4 +
        R"(]}], "objects": [{"id": 1, "type": 0, "values": {"m_Enabled": 1, "m_TreeDistance": 4000.5, "m_TreeBillboardDistance": 40.25,)"
        R"("m_TreeCrossFadeLength": 6.5, "m_TreeMaximumFullLODCount": 21, "m_DetailObjectDistance": 70.75, "m_DetailObjectDensity": 0.5,)"
        R"("m_HeightmapPixelError": 7.5, "m_SplatMapDistance": 900.0, "m_HeightmapMaximumLOD": 2, "m_CastShadows": 0,)"
        R"("m_DrawHeightmap": 1, "m_DrawTreesAndFoliage": 0, "m_ReflectionProbeUsage": 3, "m_MaterialType": 1,)"
        R"("m_LegacySpecular": {"rgba": 2155905279}, "m_LegacyShininess": 0.25, "m_LightmapIndex": 3, "m_LightmapIndexDynamic": 65535,)"
        R"("m_LightmapTilingOffset": {"x": 0.5, "y": 0.25, "z": 0.125, "w": 2.0},)"
        R"("m_LightmapTilingOffsetDynamic": {"x": 1.5, "y": 1.25, "z": -0.5, "w": 3.0},)"
        R"("m_ExplicitProbeSetHash": {)" + hashValues + R"(}, "m_BakeLightProbesForTrees": 0,)"
        R"("m_DynamicUVST": {"x": 4.0, "y": 5.0, "z": 6.0, "w": 7.0}, "m_ChunkDynamicUVST": {"x": -4.0, "y": -5.0, "z": -6.0, "w": -7.0}}}]})";
    const std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
    // Bytes 12 to 15 are read next, so the file must reach past them.
    ASSERT_GT(file.size(), 16u);
    // The object starts at the header's data offset (a big-endian word), after its game object link.
    const size_t start = (size_t(file[12]) << 24) | (size_t(file[13]) << 16) | (size_t(file[14]) << 8) | size_t(file[15]);
    // The link is skipped because WriteObjectToByteArray leaves it out: its output starts at the
    // enabled flag, 4 + 168 = 172 bytes.
    const size_t kGameObjectLink = 12;
    const size_t kEnabled = 4;
    // Checked before the iterators are formed, since moving them past the end of the vector would
    // be undefined.
    ASSERT_LE(start + kGameObjectLink + kEnabled + 168u, file.size());
    const std::vector<uint8_t> theirs(file.begin() + start + kGameObjectLink, file.begin() + start + kGameObjectLink + kEnabled + 168u);

    SerializedFile* serialized = SerializedFile::Create();
    ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
    const TypeTree* storedTree = nullptr;
    bool throughTree = false;
    // Capturing starts right before the read, so the empty log below speaks for reading this
    // object.
    LogCapture log;
    const bool read = serialized->ReadObject(1, 0, true, &storedTree, &throughTree, *terrain);
    // Released before the assertion, which would leave the test early if the read had failed.
    serialized->Release();
    ASSERT_TRUE(read);
    EXPECT_TRUE(log.Entries().empty()) << log.All();
    EXPECT_EQ(terrain->GetTreeDistance(), 4000.5f);
    EXPECT_EQ(terrain->GetTreeMaximumFullLODCount(), 21);
    EXPECT_EQ(terrain->GetReflectionProbeUsage(), 3);
    EXPECT_EQ(terrain->GetLightmapIndex(0), 3);
    // The last of the sixteen hash bytes, so the whole hash was read and not just its start.
    EXPECT_EQ(terrain->GetExplicitProbeSetHash().bytes[15], 16);

    dynamic_array<uint8_t> ours(kMemTempAlloc);
    // Compares whole byte vectors, which also covers padding and the fields without a getter check
    // above.
    WriteObjectToByteArray(*terrain, ours);
    EXPECT_EQ(std::vector<uint8_t>(ours.begin(), ours.end()), theirs);
}

// Covers setters that adjust or refuse their input, and how the two scale-offsets combine.
TEST_F(TerrainComponentTest, DensityIsClampedAndLightmapIndicesAreChecked)
{
    struct DensityCase
    {
        float value;
        float stored;
    };
    // One value above the range, one below, one inside, and NaN, which must end as 0 and not be
    // stored.
    for (const DensityCase& c : {DensityCase{1.5f, 1.0f}, DensityCase{-0.2f, 0.0f}, DensityCase{0.25f, 0.25f},
                                 DensityCase{std::numeric_limits<float>::quiet_NaN(), 0.0f}})
    {
        terrain->SetDetailObjectDensity(c.value);
        EXPECT_EQ(terrain->GetDetailObjectDensity(), c.stored) << c.value;
    }

    LogCapture log;
    // Cut to 16 bits, 70000 would become 4464 and look like a valid index. It is refused instead:
    // one message, and the low half stays 0xFFFF.
    terrain->SetLightmapIndex(70000, 0);
    EXPECT_EQ(log.Count("Lightmap index must be less than 65535"), 1u);
    EXPECT_EQ(terrain->GetLightmapIndices() & 0xFFFFu, 0xFFFFu);
    // Empties the log so that the check after the next three calls covers them alone.
    log.Clear();
    terrain->SetLightmapIndex(12, 0);
    terrain->SetLightmapIndex(-1, 1);
    EXPECT_EQ(terrain->GetLightmapIndex(0), 12);
    EXPECT_EQ(terrain->GetLightmapIndex(1), -1);
    // 65535 is accepted without a message although the text says less than 65535: it stands for no
    // lightmap and reads back as -1.
    terrain->SetLightmapIndex(65535, 0);
    EXPECT_EQ(terrain->GetLightmapIndex(0), -1);
    EXPECT_TRUE(log.Entries().empty()) << log.All();

    // The realtime scale-offset reaches renderers composed with the dynamic one.
    terrain->SetLightmapST(Vector4f(2, 3, 0.5f, 0.25f), 1);
    terrain->SetDynamicUVST(Vector4f(0.5f, 2, 1, 1), Vector4f(1, 1, 0, 0));
    // Scales multiply: 2 * 0.5 = 1 and 3 * 2 = 6. The dynamic offset is scaled before the other is
    // added: 2 * 1 + 0.5 = 2.5 and 3 * 1 + 0.25 = 3.25.
    EXPECT_EQ(terrain->GetLightmapST(1), Vector4f(1, 6, 2.5f, 3.25f));
    // Index 0 takes no part in the composition and keeps its default.
    EXPECT_EQ(terrain->GetLightmapST(0), Vector4f(1, 1, 0, 0));
}

// Missing data and a non-finite position both give height 0, but only the missing data is logged.
TEST_F(TerrainComponentTest, HeightsAndBoundsNeedDataAndAFinitePosition)
{
    LogCapture log;
    EXPECT_EQ(terrain->SampleHeight(Vector3f(1, 2, 3)), 0.0f);
    EXPECT_EQ(log.Count("Terrain has no valid TerrainData!"), 1u);
    EXPECT_EQ(terrain->GetWorldBounds().m_Extent, Vector3f(0, 0, 0));

    terrain->SetTerrainData(NewData()->GetInstanceID());
    const float heights[1] = {0.5f};
    // Sample 16 lies at 16 * 2 = 32 units, and 0.5 of the height 10 gives the 5 expected below.
    ASSERT_TRUE(data->GetHeightmap().SetHeights(16, 16, 1, 1, heights, 1, false));
    EXPECT_NEAR(terrain->SampleHeight(Vector3f(32, 0, 32)), 5.0f, 1e-3f);
    // Drops the message from the query without data, so the empty log below shows that bad
    // positions are silent.
    log.Clear();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Vector3f& p : {Vector3f(nan, 0, 0), Vector3f(0, 0, std::numeric_limits<float>::infinity())})
        EXPECT_EQ(terrain->SampleHeight(p), 0.0f);
    EXPECT_TRUE(log.Entries().empty()) << log.All();
    // The terrain spans 0 to 64 from the origin, so both the centre and the half-size are 32.
    EXPECT_FLOAT_EQ(terrain->GetWorldBounds().m_Center.x, 32.0f);
    EXPECT_FLOAT_EQ(terrain->GetWorldBounds().m_Extent.z, 32.0f);
}

// Asks for the quad twice, checks its geometry, then resets the terrain to see the old quad
// destroyed and a new one made on demand.
TEST_F(TerrainComponentTest, TheGIQuadIsAHiddenUnitSquareMadeOnceUntilReset)
{
    Mesh* quad = terrain->GetGIQuadMesh();
    ASSERT_NE(quad, nullptr);
    // The second call must return the same mesh and not build another.
    EXPECT_EQ(terrain->GetGIQuadMesh(), quad);
    EXPECT_EQ(quad->GetHideFlags(), 61u);
    // An assertion, because the array below has room for exactly four positions.
    ASSERT_EQ(quad->GetVertexCount(), 4u);
    Vector3f positions[4];
    quad->GetVertices(positions);
    const std::vector<Vector2f> uvs = detailtest::ReadUVs(*quad, 0);
    // Each pair serves as the x and z of a corner and also as its texture coordinate; y stays 0.
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    ASSERT_EQ(uvs.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(positions[i], Vector3f(corners[i][0], 0.0f, corners[i][1])) << i;
        EXPECT_EQ(uvs[i], Vector2f(corners[i][0], corners[i][1])) << i;
    }
    dynamic_array<uint32_t, 16> indices(kMemTempAlloc);
    quad->GetTriangles(indices);
    // Two triangles that share the edge between corners 1 and 2.
    EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.end()), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
    // The ID is kept because the pointer must not be used after Reset; looking the ID up tells
    // whether the object still exists.
    const InstanceID first = quad->GetInstanceID();
    terrain->Reset();
    EXPECT_EQ(FindObjectInIdMap(first), nullptr) << "reset destroys it";
    EXPECT_NE(terrain->GetGIQuadMesh(), nullptr);
}

// Follows one camera's renderer set from creation through change flags to release, by four routes:
// a change bit, a vanished camera and a replaced data asset, besides the cases where no set is
// made.
TEST_F(TerrainComponentTest, RendererSetsFollowTheCamerasAndTheDataChanges)
{
    GameObject* camera = NewObject<GameObject>();
    // A key pairs a culling mask with a camera's instance ID; the second argument of
    // GetCameraRenderers says whether a missing set may be created.
    const TerrainCameraKey key = {0xFFFFFFFFu, camera->GetInstanceID()};
    EXPECT_EQ(terrain->GetCameraRenderers(key, true), nullptr) << "no data, no set";
    terrain->SetTerrainData(NewData()->GetInstanceID());
    // Without permission to create, the call only looks for an existing set and finds none.
    EXPECT_EQ(terrain->GetCameraRenderers(key, false), nullptr);
    TerrainCameraRenderers* set = terrain->GetCameraRenderers(key, true);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->cameraID, camera->GetInstanceID());
    EXPECT_EQ(set->heightmap->GetTerrainDataID(), data->GetInstanceID());
    ASSERT_NE(set->details, nullptr);
    // Density changes and detail-layer changes reach the set's detail renderer at once.
    terrain->SetDetailObjectDensity(0.5f);
    // Bit 16 stays pending until it is applied, and applying it keeps the set: the same pointer
    // comes back afterwards.
    terrain->OnTerrainChanged(16);
    EXPECT_EQ(terrain->GetPendingChanges(), 16u);
    terrain->ApplyPendingChanges();
    EXPECT_EQ(terrain->GetCameraRenderers(key, true), set);
    // The camera already has a set, yet an empty mask yields null, so the mask is tested before
    // the lookup can succeed.
    EXPECT_EQ(terrain->GetCameraRenderers(TerrainCameraKey{0u, camera->GetInstanceID()}, true), nullptr) << "the layer is masked";

    // Bits 1, 2 and 4 wait for the next cull; bit 8 releases every set at once.
    terrain->OnTerrainChanged(1 | 4);
    // The bits add up: 1 | 4 is 5, and the set is still there.
    EXPECT_EQ(terrain->GetPendingChanges(), 5u);
    EXPECT_EQ(terrain->GetCameraRendererCount(), 1u);
    terrain->ApplyPendingChanges();
    EXPECT_EQ(terrain->GetPendingChanges(), 0u);
    terrain->OnTerrainChanged(256);
    // Bit 256 is recorded like the others and releases nothing by itself.
    EXPECT_EQ(terrain->GetPendingChanges(), 256u);
    terrain->OnTerrainChanged(8);
    EXPECT_EQ(terrain->GetCameraRendererCount(), 0u);
    // Releasing through bit 8 also clears what was pending, here the 256.
    EXPECT_EQ(terrain->GetPendingChanges(), 0u);

    // A camera that is gone loses its set at the next release.
    ASSERT_NE(terrain->GetCameraRenderers(key, true), nullptr);
    terrain->ReleaseUnusedRenderers();
    // The camera still exists, so this first release must keep its set.
    EXPECT_EQ(terrain->GetCameraRendererCount(), 1u);
    DestroySingleObject(camera);
    // The set is found unused because its camera's ID no longer leads to an object.
    terrain->ReleaseUnusedRenderers();
    EXPECT_EQ(terrain->GetCameraRendererCount(), 0u);

    // Another asset replaces the sets too.
    ASSERT_NE(terrain->GetCameraRenderers(TerrainCameraKey{1u, terrain->GetInstanceID()}, true), nullptr);
    // The set above uses the terrain's own ID as its camera, since the real camera is gone and the
    // ID must belong to a living object.
    terrain->SetTerrainData(kInstanceIDNone);
    EXPECT_EQ(terrain->GetCameraRendererCount(), 0u);
}
} // namespace terraincomponenttest

#include "Modules/Terrain/Component/TerrainManager.h"
#include "Modules/Terrain/Rendering/PatchIndexStrips.h"
#include "Modules/Terrain/Rendering/QuadTreeNodeRenderer.h"
#include "Modules/Terrain/Rendering/TerrainPatchBuffers.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/Lightmaps/LightmapSceneEvents.h"
#include "Runtime/Objects/AwakeQueue.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Scene/Lightmaps/SceneIndexRange.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Threads/ThreadId.h"

namespace terraincomponenttest
{
// Terrains on active game objects, culled by the manager for cameras of their own ids.
class TerrainManagerTest : public ::testing::Test
{
protected:
    // The renderer pool, the strip cache and the manager must exist before NewTerrain activates a
    // terrain, as activation adds it to the manager.
    void SetUp() override
    {
        environment.reset(new meshtest::MeshTest());
        terraintest::EnsureObjectModel();
        // The splat materials' keywords.
        EnsureShaderRuntime();
        CreateQuadTreeNodeRendererPool();
        InitPatchIndexStripCache();
        CreateTerrainManager();
        camera = NewObject<GameObject>();
    }
    // Queued patch renderers refer to terrain renderers, so the scenes are cleared first. Game
    // objects go before their data, and the manager, strip cache and pool follow in the reverse of
    // their creation.
    void TearDown() override
    {
        GetPerCameraRendererScenes()->ClearAllScenes();
        for (GameObject* go : objects)
            DestroySingleObject(go);
        for (TerrainData* d : datas)
            DestroySingleObject(d);
        DestroySingleObject(camera);
        FreeReleasedTreeRenderers();
        DestroyTerrainManager();
        CleanupPatchIndexStripCache();
        DestroyQuadTreeNodeRendererPool();
        environment.reset();
    }
    // Makes the terrain complete before it becomes active. The fixture keeps the game object and
    // its data for TearDown, so tests must not destroy them.
    Terrain* NewTerrain(int32_t resolution, const Vector3f& position)
    {
        TerrainData* d = NewObject<TerrainData>();
        d->GetHeightmap().SetResolution(resolution);
        // With size resolution - 1 the samples are 1 unit apart, so horizontal positions relative
        // to the terrain equal sample indices.
        d->GetHeightmap().SetSize(Vector3f(float(resolution - 1), 20.0f, float(resolution - 1)));
        datas.push_back(d);
        GameObject* go = NewObject<GameObject>();
        go->AppendComponent(NewObject<Transform>());
        Terrain* terrain = NewObject<Terrain>();
        go->AppendComponent(terrain);
        // Position and data are set while the object is inactive, so the manager first meets the
        // terrain with both in place.
        go->QueryComponent<Transform>()->SetPosition(position);
        terrain->SetTerrainData(d->GetInstanceID());
        go->Activate();
        objects.push_back(go);
        return terrain;
    }
    // Looks from height 30 above the middle of a 33-sample terrain at the origin, whose sides are
    // 32 long. Passing mask 0 makes a camera that sees no layer.
    ScriptableCullingParameters Camera(uint32_t cullingMask = 0xFFFFFFFFu) const
    {
        // Value-initialised, so the fields not set below are zero and not random.
        ScriptableCullingParameters record = ScriptableCullingParameters();
        record.cullingParameters.lodParameters.cameraPosition = Vector3f(16, 30, 16);
        record.cullingParameters.lodParameters.fieldOfView = 60.0f;
        record.cullingParameters.lodParameters.cameraPixelHeight = 128;
        record.cullingParameters.cullingMask = cullingMask;
        record.cullingParameters.sceneMask = ~uint64_t(0);
        record.cameraProperties.cameraNear = 0.3f;
        record.cameraProperties.coreCameraValues.cullingMask = cullingMask;
        // This ID keys both the terrain's renderer set and the scene that QueuedPatches counts;
        // tests change it to act as a second camera.
        record.cameraProperties.coreCameraValues.instanceID = camera->GetInstanceID();
        return record;
    }
    // Patch renderers wait in the camera's scene as intermediate nodes. A camera without a scene
    // gets an empty one here, which counts as 0.
    uint32_t QueuedPatches() { return GetPerCameraRendererScenes()->GetOrCreate(camera->GetInstanceID()).GetIntermediateNodeCount(); }

    std::unique_ptr<meshtest::MeshTest> environment;
    GameObject* camera = nullptr;
    std::vector<GameObject*> objects;
    std::vector<TerrainData*> datas;
};

// Takes one terrain from an empty manager through activation, a masked and a normal cull, and
// deactivation, then queries heights from its data alone.
TEST_F(TerrainManagerTest, EnabledTerrainsAreListedOnceAndDrawnForTheCamerasThatSeeThem)
{
    TerrainManager& manager = *GetTerrainManager();
    EXPECT_EQ(GetTerrainInterface(), &manager);
    manager.CullAllTerrains(Camera());
    EXPECT_EQ(QueuedPatches(), 0u);

    Terrain* terrain = NewTerrain(33, Vector3f(0, 0, 0));
    ASSERT_EQ(manager.GetActiveTerrains().size(), 1u);
    // Activation has already listed the terrain, so adding it again must not make a second entry.
    manager.AddTerrain(*terrain);
    EXPECT_EQ(manager.GetActiveTerrains().size(), 1u);
    EXPECT_NE(terrain->GetSplatMaterialsRecord(), nullptr);

    // A mask of 0 must stop the cull before a renderer set is made, so no patches are queued
    // either.
    manager.CullAllTerrains(Camera(0u));
    EXPECT_EQ(terrain->GetCameraRendererCount(), 0u) << "a masked layer gets no set";
    EXPECT_EQ(QueuedPatches(), 0u);
    manager.CullAllTerrains(Camera());
    EXPECT_EQ(terrain->GetCameraRendererCount(), 1u);
    EXPECT_GT(QueuedPatches(), 0u);

    // The data's change messages reach the terrain while it is the data's user.
    datas[0]->SetPatchBoundsMultiplier(Vector3f(1, 1, 1));
    // The message arrives as pending bit 1 and waits; it does not take effect at once.
    EXPECT_EQ(terrain->GetPendingChanges(), 1u);

    // Deactivation takes the terrain off the list and releases its renderer sets and its splat
    // materials.
    terrain->GetGameObject().Deactivate(kNormalDeactivate);
    EXPECT_TRUE(manager.GetActiveTerrains().empty());
    EXPECT_EQ(terrain->GetCameraRendererCount(), 0u);
    EXPECT_EQ(terrain->GetSplatMaterialsRecord(), nullptr);

    // The height query other modules make through the interface.
    float height = -1.0f;
    // The data is flat at 0, so the 5 expected below is the origin's own height added to the
    // sampled one.
    const float origin[3] = {0, 5, 0};
    const float inside[3] = {16, 0, 16};
    // The data reaches x = 32, so 33 lies just beyond its edge.
    const float outside[3] = {33, 0, 16};
    const float nan[3] = {std::numeric_limits<float>::quiet_NaN(), 0, 0};
    EXPECT_TRUE(manager.GetHeightmapHeight(datas[0], origin, inside, &height));
    EXPECT_FLOAT_EQ(height, 5.0f);
    height = -1.0f;
    EXPECT_FALSE(manager.GetHeightmapHeight(datas[0], origin, outside, &height));
    EXPECT_FALSE(manager.GetHeightmapHeight(datas[0], origin, nan, &height));
    // A game object is not terrain data and must be refused, not read as if it were.
    EXPECT_FALSE(manager.GetHeightmapHeight(camera, origin, inside, &height));
    // Still the value set before the three refused queries: a failed query leaves the output
    // alone.
    EXPECT_EQ(height, -1.0f);
}

// A camera's cull of an empty terrain list returns before it takes scratch memory. The test
// process serves every label from its start-up heap, so the check runs in a child whose memory
// manager is active and reads the high-water mark of a scratch block bound just for the cull; the
// same cull with one terrain shows the mark moves when the cull does take scratch memory.
TEST_F(TerrainManagerTest, CullingAnEmptyTerrainListTakesNoTemporaryMemory)
{
#if TOVAN_SYSTEM_ALLOCATOR
    GTEST_SKIP() << "the system allocator keeps no per-thread scratch blocks";
#else
    // The exit code names the failed check: 1 for a list that was not empty, 2 for memory taken by
    // an empty cull, 3 for a cull with a terrain that showed none.
    ChildResult result = RunInChild([this] {
        // Within the child this thread takes the main thread's role, and it is registered before
        // the memory manager is set up for it.
        SetMainThreadId();
        MemoryManager& memory = GetMemoryManager();
        memory.InitializeMainThread();
        auto* scratch = static_cast<TLSAllocator*>(memory.GetAllocatorForLabel(kMemTempAlloc));
        // Returns the peak of one cull, or SIZE_MAX when the thread has no scratch block or one
        // still in use. Neither check below accepts SIZE_MAX, so a failed measurement cannot pass.
        auto scratchPeakOfCull = [&]() -> size_t {
            StackAllocator* old = scratch->GetCurrentAllocator();
            if (old == nullptr || !old->IsEmpty())
                return SIZE_MAX;
            // The old block is exchanged for a new one, because a high-water mark left by earlier
            // work would hide what this cull takes.
            scratch->ThreadCleanup();
            scratch->ThreadInitialize(TOVAN_NEW(StackAllocator, kMemManager)(MemoryManager::kMainThreadTempAllocatorSize, kMemTempJobAlloc, "ALLOC_TEMP_THREAD"));
            GetTerrainManager()->CullAllTerrains(Camera());
            return scratch->GetCurrentAllocator()->GetPeakAllocatedMemorySize();
        };
        CHILD_CHECK_CODE(GetTerrainManager()->GetActiveTerrains().empty(), 1);
        CHILD_CHECK_CODE(scratchPeakOfCull() == 0, 2);
        NewTerrain(33, Vector3f(0, 0, 0));
        const size_t withTerrain = scratchPeakOfCull();
        // The control: if this peak were 0, the zero above would prove nothing.
        CHILD_CHECK_CODE(withTerrain > 0 && withTerrain != SIZE_MAX, 3);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
#endif
}

// Two terrains that touch at x = 32 but have 33 and 65 samples along their sides, so their edge
// samples do not pair up.
TEST_F(TerrainManagerTest, NeighboursOfAnotherResolutionAreDroppedWithOneWarningAndBothDraw)
{
    Terrain* left = NewTerrain(33, Vector3f(0, 0, 0));
    Terrain* right = NewTerrain(65, Vector3f(32, 0, 0));
    // The first argument is the left neighbour and the third the right one, so each terrain names
    // the other on the shared side.
    left->SetNeighbors(nullptr, nullptr, right, nullptr);
    right->SetNeighbors(left, nullptr, nullptr, nullptr);
    // Messages that are logged once are remembered for the whole process; without this, an earlier
    // test could have used up the warnings.
    ClearLogMessageOnceSet();
    LogCapture log;
    // Ten culls, so a warning repeated on each cull would be counted more than once.
    for (int frame = 0; frame < 10; ++frame)
    {
        // Empties the queue each time, so the patch count at the end belongs to the last cull
        // alone.
        GetPerCameraRendererScenes()->ClearAllScenes();
        GetTerrainManager()->CullAllTerrains(Camera());
    }
    EXPECT_EQ(log.Count("Right neighbor of the terrain has a different heightmap resolution. Stop neighboring."), 1u);
    EXPECT_EQ(log.Count("Left neighbor of the terrain has a different heightmap resolution. Stop neighboring."), 1u);
    EXPECT_EQ(left->GetCameraRendererCount(), 1u);
    EXPECT_EQ(right->GetCameraRendererCount(), 1u);
    // Each draws, unstitched.
    EXPECT_GE(QueuedPatches(), 2u);
}
// Checks who keeps a terrain renderer alive: after the flush drops its set, the patch renderers
// already queued still use it.
TEST_F(TerrainManagerTest, ASetReleasedMidFrameLivesUntilTheFramesPatchRenderersAreGone)
{
    Terrain* terrain = NewTerrain(33, Vector3f(0, 0, 0));
    GetTerrainManager()->CullAllTerrains(Camera());
    RendererScene& scene = GetPerCameraRendererScenes()->GetOrCreate(camera->GetInstanceID());
    ASSERT_GT(scene.GetIntermediateNodeCount(), 0u);
    QuadTreeNodeRenderer* queued = static_cast<QuadTreeNodeRenderer*>(scene.GetIntermediateNodes()[0].renderer);
    TerrainRenderer* renderer = static_cast<TerrainRenderer*>(queued->GetTerrainRenderer());
    // Only one terrain was culled, so the nodes in the scene and the renderer's own count must
    // agree.
    EXPECT_EQ(renderer->GetPatchRendererCount(), int32_t(scene.GetIntermediateNodeCount()));
    // A script flushes the terrain between the cull and the draw.
    terrain->Flush();
    // The set is gone, yet the renderer taken from the queued patch is used on the next line and
    // must still be valid.
    EXPECT_EQ(terrain->GetCameraRendererCount(), 0u);
    renderer->PreparePatchBuffers(*queued->GetPatchData());
    EXPECT_NE(queued->GetPatchData()->vertexBuffer, nullptr);
    // The frame's clear deletes the patch renderers and, with the last, the terrain renderer.
    GetPerCameraRendererScenes()->ClearAllScenes();
    // None may remain once the scenes are cleared, or patch renderers would have leaked.
    EXPECT_EQ(GetQuadTreeNodeRendererCount(), 0);
}
// Uses two cameras: the first culls once and stops, while the second keeps the culls coming that
// age and release the first one's set.
TEST_F(TerrainManagerTest, ASetUnusedForMoreThanAHundredRenderedFramesIsReleased)
{
    TimeManager* time = NewObject<TimeManager>();
    // The frame count comes from the time manager in this slot, so the test supplies its own and
    // advances it with Update.
    SetManagerInContext(kTimeManagerSlot, time);
    Terrain* terrain = NewTerrain(33, Vector3f(0, 0, 0));
    GetTerrainManager()->CullAllTerrains(Camera());
    ASSERT_EQ(terrain->GetCameraRendererCount(), 1u);
    // Another camera keeps culling the terrain; the first one stops.
    GameObject* other = NewObject<GameObject>();
    // The same view under another instance ID, which gives the terrain a second renderer set.
    ScriptableCullingParameters second = Camera();
    second.cameraProperties.coreCameraValues.instanceID = other->GetInstanceID();
    for (int frame = 1; frame <= 101; ++frame)
    {
        time->Update();
        GetPerCameraRendererScenes()->ClearAllScenes();
        GetTerrainManager()->CullAllTerrains(second);
        // The first set was last used before frame 1. At frame 100 it is 100 frames old and stays;
        // at 101 it is over the limit and goes, leaving the second camera's set.
        EXPECT_EQ(terrain->GetCameraRendererCount(), frame <= 100 ? 2u : 1u) << "frame " << frame;
    }
    GetPerCameraRendererScenes()->ClearAllScenes();
    // The slot is emptied before the time manager is destroyed, so the context never holds a dead
    // pointer.
    SetManagerInContext(kTimeManagerSlot, nullptr);
    DestroySingleObject(time);
    DestroySingleObject(other);
}
// Runs an unload and then a load over a row of terrains, one for each starting index, including
// the values at the top of the 16-bit range.
TEST_F(TerrainManagerTest, LightmapIndicesFollowScenesLoadedAndUnloaded)
{
    struct Case
    {
        uint16_t before;
        uint16_t afterUnload;
        uint16_t afterLoad;
    };
    // An unload from index 2 down by one; a load after 3 present lightmaps up by 3.
    const Case cases[] = {{0, 0, 3}, {1, 1, 4}, {2, 1, 4}, {7, 6, 9}, {0xFFFD, 0xFFFC, 0xFFFF}, {0xFFFE, 0xFFFE, 0xFFFE}, {0xFFFF, 0xFFFF, 0xFFFF}};
    std::vector<Terrain*> terrains;
    for (const Case& c : cases)
    {
        terrains.push_back(NewTerrain(33, Vector3f(0, 0, 0)));
        // The same index goes into both halves. Only the low half is remapped, so the high half
        // shows whether the operation strayed.
        terrains.back()->SetLightmapIndices(uint32_t(c.before) | (uint32_t(c.before) << 16));
    }
    // Index 2 itself moves: 2 becomes 1 and 7 becomes 6, while 0 and 1 stay. The second argument
    // leaves the high half as it is.
    GetTerrainInterface()->ApplyLightmapRemap(MakeIndexRemap(2, -1), kNoIndexRemap);
    // Names the terrains to which the load offsets apply; here it holds each terrain of the test.
    AwakeQueue loaded;
    for (Terrain* terrain : terrains)
        loaded.Add(terrain);
    for (size_t i = 0; i < terrains.size(); ++i)
    {
        EXPECT_EQ(terrains[i]->GetLightmapIndices() & 0xFFFFu, cases[i].afterUnload) << i;
        EXPECT_EQ(terrains[i]->GetLightmapIndices() >> 16, cases[i].before) << i;
        // Both halves restart from the unloaded value, so the high half can again serve as the
        // untouched copy.
        const uint16_t unloaded = cases[i].afterUnload;
        terrains[i]->SetLightmapIndices(uint32_t(unloaded) | (uint32_t(unloaded) << 16));
    }
    // An offset of 3 for the low half and 0 for the high one: 1 becomes 4 and 6 becomes 9.
    GetTerrainInterface()->ApplyLightmapLoadOffsets(loaded, 3, 0);
    for (size_t i = 0; i < terrains.size(); ++i)
    {
        // 0xFFFC moves by 3 like any index below 0xFFFE; 0xFFFE and 0xFFFF stay.
        EXPECT_EQ(terrains[i]->GetLightmapIndices() & 0xFFFFu, cases[i].afterLoad) << i;
        EXPECT_EQ(terrains[i]->GetLightmapIndices() >> 16, cases[i].afterUnload) << i;
    }
}
// Terrain game objects get their collider from the terrain-physics module while it is present,
// bound to the same data; without it they are made without one.
TEST_F(TerrainManagerTest, TerrainGameObjectsAskThePhysicsModuleForTheirCollider)
{
    // Stands in for the physics module: it records each request and adds no collider.
    struct RecordingPhysics final : TerrainPhysicsInterface
    {
        void AddTerrainCollider(GameObject& go, Object* terrainData) override { asked.push_back({&go, terrainData}); }
        std::vector<std::pair<GameObject*, Object*>> asked;
    } physics;
    // The present interface is kept to be put back, because the recorder lives on this function's
    // stack.
    TerrainPhysicsInterface* before = GetTerrainPhysicsInterface();
    TerrainData* made = NewObject<TerrainData>();
    made->GetHeightmap().SetResolution(33);
    datas.push_back(made);
    SetTerrainPhysicsInterface(&physics);
    GameObject* with = TerrainManager::CreateTerrainGameObject(made);
    objects.push_back(with);
    // From here on there is no module, and the second terrain must be made without a request.
    SetTerrainPhysicsInterface(nullptr);
    objects.push_back(TerrainManager::CreateTerrainGameObject(made));
    // Restored before the assertion, which could otherwise leave the function with a pointer to
    // the dead recorder still registered.
    SetTerrainPhysicsInterface(before);
    // Two terrains were made but only the first was asked for, with its own game object and data.
    ASSERT_EQ(physics.asked.size(), 1u);
    EXPECT_EQ(physics.asked[0].first, with);
    EXPECT_EQ(physics.asked[0].second, made);
}

// Goes through the manager's operations on one terrain: creation, lightmap reset, unloading of
// renderer resources and a delayed height change.
TEST_F(TerrainManagerTest, TerrainsMadeResetAndRefreshedThroughTheManager)
{
    TerrainData* made = NewObject<TerrainData>();
    made->GetHeightmap().SetResolution(33);
    made->GetHeightmap().SetSize(Vector3f(32.0f, 20.0f, 32.0f));
    datas.push_back(made);
    GameObject* go = TerrainManager::CreateTerrainGameObject(made);
    objects.push_back(go);
    EXPECT_STREQ(go->GetName(), "Terrain");
    ASSERT_NE(go->QueryComponent<Transform>(), nullptr);
    Terrain* terrain = go->QueryComponent<Terrain>();
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->GetTerrainData(), made);
    // No Activate call was needed: the created game object is already active and its terrain
    // listed.
    EXPECT_EQ(GetTerrainManager()->GetActiveTerrain(), terrain);

    terrain->SetLightmapIndex(5, 0);
    terrain->SetLightmapST(Vector4f(2, 2, 1, 1), 1);
    // Puts the index and the scale-offset set just above back to the defaults of a new terrain.
    TerrainManager::ResetLightmaps();
    EXPECT_EQ(terrain->GetLightmapIndex(0), -1);
    EXPECT_EQ(terrain->GetLightmapST(1), Vector4f(1, 1, 0, 0));

    GetTerrainManager()->CullAllTerrains(Camera());
    // Held by reference until the end of the test, so nothing in between may release this camera's
    // set.
    TerrainRenderer& renderer = *terrain->GetCameraRenderersAt(0).heightmap;
    // Index buffers are made on demand for a stitch mask; preparing the root makes the one that
    // the unload must then drop.
    renderer.PreparePatchBuffers(renderer.GetRoot());
    ASSERT_NE(renderer.PeekIndexBuffer(uint32_t(renderer.GetRoot().stitchMask)), nullptr);
    GetTerrainManager()->UnloadRendererResources();
    // The buffer is gone but the renderer and its set remain, which is why the reference can still
    // be used.
    EXPECT_EQ(renderer.PeekIndexBuffer(uint32_t(renderer.GetRoot().stitchMask)), nullptr);
    GetTerrainManager()->ReloadRendererResources();

    // A delayed height change leaves the renderer's errors pending until it is applied.
    const float raised = 0.5f;
    // The last argument delays the change: the height is stored at once, but the derived errors
    // are not recomputed yet.
    ASSERT_TRUE(made->GetHeightmap().SetHeights(10, 10, 1, 1, &raised, 1, true));
    renderer.ReloadPrecomputedError();
    // Greater than the largest float means infinity, the mark of an error still pending.
    EXPECT_GT(renderer.GetRoot().maximumHeightError, std::numeric_limits<float>::max());
    terrain->ApplyDelayedHeightmapModification();
    // Finite again, and above 0 because a single raised sample departs from the flat ground around
    // it.
    EXPECT_LT(renderer.GetRoot().maximumHeightError, std::numeric_limits<float>::max());
    EXPECT_GT(renderer.GetRoot().maximumHeightError, 0.0f);
}
} // namespace terraincomponenttest
