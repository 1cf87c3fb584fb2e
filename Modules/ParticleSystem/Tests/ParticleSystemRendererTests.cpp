// The particle renderer component: its stored form and the conversions of files from the
// independent writer, the consistency check, the setters, the mask property, the trail material,
// the vertex layout it keeps, its mesh cache, and its transform and bounds update.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemMainSettings.h"
#include "Modules/ParticleSystem/Rendering/ParticleRendererNodes.h"
#include "Modules/ParticleSystem/Rendering/ParticleSorting.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/StoredFieldNames.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Exercises the particle renderer at two levels. Most tests use the bare `renderer`, which has no
// game object, and check stored data, setters, vertex layout and mesh cache; the bounds test takes
// whole game objects from Make, because it needs a transform. Changes to the stream list, flag or
// mode reach the vertex layout only through UpdateVertexStreams, so the layout tests call it after
// each change and before they read the stride.
class ParticleRenderer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The mesh environment is set up before the renderer exists and torn down after it is
        // gone, so the renderer never outlives it.
        m_Meshes = std::make_unique<meshtest::MeshTest>();
        playertests::EnsurePlayerObjectModel();
        // The property name registry is shared by the whole process, so it is created only when no
        // earlier test has done so. MaskProperty needs it to look a property up by its name.
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        renderer = NewObject<ParticleSystemRenderer>();
    }
    void TearDown() override
    {
        if (renderer != nullptr)
            DestroySingleObject(renderer);
        for (GameObject* go : m_Made)
            DestroyGameObjectHierarchy(*go);
        m_Meshes.reset();
    }
    GameObject& Make(const char* name, bool withSystem)
    {
        // Without a system the second name is itself null. That ends the variable argument list
        // early, and the final nullptr is not reached.
        GameObject* go = CreateGameObject(name, "Transform", withSystem ? "ParticleSystem" : "ParticleSystemRenderer",
                                          withSystem ? "ParticleSystemRenderer" : nullptr, nullptr);
        m_Made.push_back(go);
        return *go;
    }
    // Reads a file of the independent writer holding one renderer of class version `version`.
    void ReadIndependent(int version, const std::string& fields, const std::string& values)
    {
        // The description names one type, class 199 at the given version, and one object with id
        // 1. Only the fields passed in are stored, so one case can imitate an old file that lacks
        // the newer fields.
        const std::string description = R"({"bigEndian": false, "types": [{"classID": 199, "className": "ParticleSystemRenderer", "version": )" +
                                        std::to_string(version) + R"(, "fields": [)" + fields + R"(]}], "objects": [{"id": 1, "type": 0, "values": {)" +
                                        values + "}}]}";
        std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
        // A failed ASSERT returns from this helper alone; the calling test goes on to its own
        // checks.
        ASSERT_FALSE(file.empty());
        SerializedFile* serialized = SerializedFile::Create();
        ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
        const TypeTree* storedTree = nullptr;
        bool throughTree = false;
        EXPECT_TRUE(serialized->ReadObject(1, 0, true, &storedTree, &throughTree, *renderer));
        serialized->Release();
    }
    // Copies only the used part of the fixed array, so that two lists compare by length as well as
    // by content.
    std::vector<uint8_t> Codes() const
    {
        const ParticleVertexStreamList& list = renderer->GetVertexStreams();
        return std::vector<uint8_t>(list.codes, list.codes + GetVertexStreamCount(list));
    }
    // Returns -1 when there is no property sheet or the sheet lacks the property. The property
    // itself is expected to be 0 or 1, so a missing one cannot be taken for a value.
    float MaskProperty() const
    {
        const ShaderPropertySheet* sheet = renderer->GetRendererData().customProperties;
        if (sheet == nullptr)
            return -1.0f;
        const int32_t index = sheet->Find(FastPropertyName::FromName("_MaskInteractionEnabled"), kShaderPropFloat);
        return index < 0 ? -1.0f : sheet->GetFloatAt(index);
    }

    ParticleSystemRenderer* renderer = nullptr;
    std::vector<GameObject*> m_Made;
    std::unique_ptr<meshtest::MeshTest> m_Meshes;
};

// Gives the transfer helpers a root with a type name and forwards the transfer to the renderer it
// points at. It does not own that renderer, so the test still has to destroy it.
struct StoredRenderer
{
    ParticleSystemRenderer* renderer;
    static const char* GetTypeString() { return "ParticleSystemRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { renderer->Transfer(transfer); }
};

// Room for the scene's box of the renderer, wherever its handle lies.
size_t SceneBoxes(const ParticleSystemRenderer& r)
{
    // The handle is an index, so a handle of 5 needs six boxes. A renderer outside the scene still
    // gets one, which keeps the pointer handed to the update valid.
    return r.IsInScene() ? size_t(r.GetSceneHandle()) + 1 : 1;
}

const char* kPivotField = R"({"name": "m_Pivot", "type": "Vector3f", "fields": [{"name": "x", "type": "float"}, {"name": "y", "type": "float"}, {"name": "z", "type": "float"}]})";
} // namespace

// Pins the names and order of the stored fields first, then sends a renderer through bytes into a
// second one. A field that is added, renamed or moved changes the format of existing data and
// fails here.
TEST_F(ParticleRenderer, StoredFormOfANewRenderer)
{
    StoredRenderer stored{renderer};
    TypeTree tree;
    const std::vector<std::string> names = StoredFieldNames(stored, tree);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 4);
    // The renderer's own fields are written after those of its base. Only the tail of the list is
    // compared, so a change in the base fields does not disturb this test.
    const std::vector<std::string> own = {"m_RenderMode", "m_SortMode", "m_MinParticleSize", "m_MaxParticleSize", "m_CameraVelocityScale",
        "m_VelocityScale", "m_LengthScale", "m_SortingFudge", "m_NormalDirection", "m_RenderAlignment", "m_Pivot", "m_UseCustomVertexStreams",
        "m_VertexStreams", "m_Mesh", "m_Mesh1", "m_Mesh2", "m_Mesh3", "m_MaskInteraction"};
    ASSERT_GE(names.size(), own.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - own.size(), names.end()), own);

    // A new renderer has another mode, so finding the mesh mode in the second object shows that
    // the value came through the bytes.
    renderer->SetRenderMode(kParticleRenderModeMesh);
    dynamic_array<uint8_t> bytes = WriteBinary(stored);
    ParticleSystemRenderer* read = NewObject<ParticleSystemRenderer>();
    StoredRenderer target{read};
    ASSERT_TRUE(ReadBinary(bytes, target));
    EXPECT_EQ(read->GetRenderMode(), kParticleRenderModeMesh);
    EXPECT_EQ(read->GetMaxParticleSize(), 0.5f);
    EXPECT_EQ(read->GetLengthScale(), 2.0f);
    EXPECT_EQ(read->GetNormalDirection(), 1.0f);
    const ParticleVertexStreamList& list = read->GetVertexStreams();
    EXPECT_EQ(std::vector<uint8_t>(list.codes, list.codes + GetVertexStreamCount(list)), (std::vector<uint8_t>{0, 1, 3, 4}));
    DestroySingleObject(read);
}

// Reads files of older versions and files with values out of range, and expects each to arrive
// converted to the present form. Each case stores just the fields it is about; the other
// expectations are the values after a reset.
TEST_F(ParticleRenderer, FilesOfTheIndependentWriter)
{
    struct Case
    {
        const char* label;
        int version;
        std::string fields;
        std::string values;
        std::vector<uint8_t> codes;
        bool custom;
        uint16_t renderMode, sortMode;
        int32_t mask, alignment;
        Vector3f pivot;
        size_t logs;
    };
    // Writes the codes 0 to 39 and then 0 to 19 as a JSON list, more than the renderer keeps.
    std::string sixty = "[";
    for (int i = 0; i < 60; ++i)
        sixty += std::string(i > 0 ? ", " : "") + std::to_string(i % 40);
    sixty += "]";
    // The first 45 codes survive and the rest are cut off with one logged error. The kept part
    // runs from 0 to 39 and then 0 to 4, so repeated codes are not removed.
    std::vector<uint8_t> first45;
    for (int i = 0; i < 45; ++i)
        first45.push_back(uint8_t(i % 40));
    // Mask 27 has bits 0, 1, 3 and 4 set yet gives five codes, so bits and codes do not match one
    // to one; 91 adds bit 6, which brings codes 10 and 11 and turns custom streams on. In stretch
    // mode, 1, a version 3 pivot is halved: (2, 4, 6) becomes (1, 2, 3). In mesh mode, 4, version
    // 3 gets alignment 2. Out of range, a render mode of 9 becomes 5, while sort mode and mask 7
    // become 0.
    const Case cases[] = {
        {"version 2 mask", 2, R"({"name": "m_VertexStreamMask", "type": "int"})", R"("m_VertexStreamMask": 27)", {0, 1, 3, 4, 5}, false, 0, 0, 0, 0, Vector3f(), 0},
        {"version 1 mask with centres", 1, R"({"name": "m_VertexStreamMask", "type": "int"})", R"("m_VertexStreamMask": 91)", {0, 1, 3, 4, 5, 10, 11}, true, 0, 0, 0, 0,
            Vector3f(), 0},
        {"version 3 stretch pivot", 3, std::string(R"({"name": "m_RenderMode", "type": "UInt16"}, )") + kPivotField,
            R"("m_RenderMode": 1, "m_Pivot": {"x": 2, "y": 4, "z": 6})", {0, 1, 3, 4}, false, 1, 0, 0, 0, Vector3f(1, 2, 3), 0},
        {"version 3 mesh alignment", 3, R"({"name": "m_RenderMode", "type": "UInt16"})", R"("m_RenderMode": 4)", {0, 1, 3, 4}, false, 4, 0, 0, 2, Vector3f(), 0},
        {"60 stored codes", 4, R"({"name": "m_VertexStreams", "type": "vector", "element": "UInt8", "align": true})", "\"m_VertexStreams\": " + sixty, first45, false,
            0, 0, 0, 0, Vector3f(), 1},
        {"enums out of range", 4,
            R"({"name": "m_RenderMode", "type": "UInt16"}, {"name": "m_SortMode", "type": "UInt16"}, {"name": "m_MaskInteraction", "type": "int"})",
            R"("m_RenderMode": 9, "m_SortMode": 7, "m_MaskInteraction": 7)", {0, 1, 3, 4}, false, 5, 0, 0, 0, Vector3f(), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // One renderer serves all the cases and each file stores few fields, so without the reset
        // the values of the previous case would show through.
        renderer->Reset();
        // Created after the reset and anew for each case, so it counts only the errors of this one
        // read.
        LogCapture log;
        ReadIndependent(c.version, c.fields, c.values);
        EXPECT_EQ(Codes(), c.codes);
        EXPECT_EQ(renderer->GetUseCustomVertexStreams(), c.custom);
        EXPECT_EQ(renderer->GetRenderMode(), c.renderMode);
        EXPECT_EQ(renderer->GetSortMode(), c.sortMode);
        EXPECT_EQ(renderer->GetMaskInteraction(), c.mask);
        EXPECT_EQ(renderer->GetRenderAlignment(), c.alignment);
        EXPECT_EQ(renderer->GetPivot().x, c.pivot.x);
        EXPECT_EQ(renderer->GetPivot().z, c.pivot.z);
        EXPECT_EQ(log.CountOfType(kLogTypeError), c.logs) << log.All();
    }
}

TEST_F(ParticleRenderer, ConsistencyCheck)
{
    struct Case
    {
        float minSize, maxSize, normal;
        float expectedMin, expectedMax, expectedNormal;
    };
    // A negative or NaN minimum becomes 0. A maximum below the minimum, or NaN, is raised to the
    // minimum: 0.7 and 0.2 give 0.7 for both. The normal direction is held between 0 and 1, so 1.5
    // gives 1 and -2 gives 0, and NaN gives 0.
    const Case cases[] = {
        {-1.0f, 0.2f, 0.5f, 0.0f, 0.2f, 0.5f},
        {0.7f, 0.2f, 1.5f, 0.7f, 0.7f, 1.0f},
        {std::nanf(""), 0.3f, -2.0f, 0.0f, 0.3f, 0.0f},
        {0.1f, std::nanf(""), std::nanf(""), 0.1f, 0.1f, 0.0f},
    };
    for (const Case& c : cases)
    {
        renderer->SetMinParticleSize(c.minSize);
        renderer->SetMaxParticleSize(c.maxSize);
        renderer->SetNormalDirection(c.normal);
        renderer->CheckConsistency();
        EXPECT_EQ(renderer->GetMinParticleSize(), c.expectedMin);
        EXPECT_EQ(renderer->GetMaxParticleSize(), c.expectedMax);
        EXPECT_EQ(renderer->GetNormalDirection(), c.expectedNormal);
    }
}

// A value outside its enum falls back to that enum's None entry. Valid values must pass unchanged
// and also appear in the settings copy.
TEST_F(ParticleRenderer, SettersKeepEnumsInRange)
{
    renderer->SetRenderMode(9);
    renderer->SetSortMode(7);
    renderer->SetMaskInteraction(7);
    EXPECT_EQ(renderer->GetRenderMode(), kParticleRenderModeNone);
    EXPECT_EQ(renderer->GetSortMode(), kParticleSortModeNone);
    EXPECT_EQ(renderer->GetMaskInteraction(), kSpriteMaskInteractionNone);
    renderer->SetRenderMode(3);
    renderer->SetSortMode(2);
    ParticleRendererSettings settings;
    renderer->GetSettingsCopy(settings);
    EXPECT_EQ(settings.renderMode, 3);
    EXPECT_EQ(settings.sortMode, 2);
}

// The shader property is only a switch: mask interaction 2 writes 1, and going back to 0 writes 0
// and leaves the property in the sheet.
TEST_F(ParticleRenderer, MaskPropertyAndTrailMaterial)
{
    renderer->SetMaskInteraction(2);
    EXPECT_EQ(MaskProperty(), 1.0f);
    renderer->SetMaskInteraction(0);
    EXPECT_EQ(MaskProperty(), 0.0f);

    renderer->SetMaterialCount(1);
    // Only instance IDs are compared, so no material with this ID has to be loaded. With one
    // ordinary material present, setting the trail material grows the list to two.
    const MaterialReference trail = MaterialReference::FromInstanceID(4242);
    renderer->SetTrailMaterial(trail);
    EXPECT_EQ(renderer->GetMaterialCount(), 2);
    EXPECT_EQ(renderer->GetTrailMaterial().GetInstanceID(), trail.GetInstanceID());
}

// Takes one renderer through the default streams, custom streams, an empty list and a mesh. The
// stride has to follow each change, and the hash stays zero while custom streams are off.
TEST_F(ParticleRenderer, LayoutFollowsListFlagAndMode)
{
    renderer->UpdateVertexStreams();
    EXPECT_EQ(renderer->GetVertexStride(), 36);
    EXPECT_EQ(renderer->GetVertexStreamsHash(), 0u);
    ASSERT_NE(renderer->GetVertexFormat(), nullptr);

    // Custom streams without Position still lay it out.
    const uint8_t colorAndUv[2] = {kVertexStreamColor, kVertexStreamUV};
    renderer->SetActiveVertexStreams(colorAndUv, 2);
    // Two streams were asked for and three are kept, because Position is put in front when it is
    // missing. The stride of 24 is 12 bytes of position, 4 of colour and 8 of UV.
    EXPECT_EQ(renderer->GetActiveVertexStreamsCount(), 3);
    renderer->UpdateVertexStreams();
    EXPECT_EQ(renderer->GetVertexStride(), 24);
    EXPECT_EQ(renderer->GetEffectiveVertexStreams().codes[0], kVertexStreamPosition);
    EXPECT_EQ(renderer->GetVertexStreamsHash(), ComputeVertexStreamsHash(renderer->GetEffectiveVertexStreams()));

    // Even an empty request leaves Position, so the list never becomes empty. It also leaves
    // custom streams switched on.
    renderer->SetActiveVertexStreams(nullptr, 0);
    EXPECT_EQ(renderer->GetActiveVertexStreamsCount(), 1);
    EXPECT_TRUE(renderer->GetUseCustomVertexStreams());

    // A mesh renderer whose mesh has positions only, switched to billboards by the setter alone.
    renderer->SetUseCustomVertexStreams(false);
    Mesh* quad = meshtest::NewQuadMesh();
    renderer->SetMesh(PPtr<Mesh>(quad));
    renderer->SetRenderMode(kParticleRenderModeMesh);
    renderer->UpdateVertexStreams();
    // The mesh limits the layout to 16 bytes, position and colour. Going back to billboards must
    // give 36 again, so the limited layout must not replace the stored stream list.
    EXPECT_EQ(renderer->GetVertexStride(), 16);
    renderer->SetRenderMode(kParticleRenderModeBillboard);
    renderer->UpdateVertexStreams();
    EXPECT_EQ(renderer->GetVertexStride(), 36);
    meshtest::DestroyMesh(quad);
}

// Follows the cache through two replacements, a deletion and a refresh. It holds plain mesh
// pointers, so each of these must leave no slot pointing at a mesh that no longer exists.
TEST_F(ParticleRenderer, MeshCacheFollowsReferencesAndDeletions)
{
    Mesh* a = meshtest::NewQuadMesh();
    Mesh* b = meshtest::NewQuadMesh();
    Mesh* twoSubMeshes = meshtest::NewQuadMesh();
    twoSubMeshes->SetSubMeshCount(2, false);

    // A mesh with several sub-meshes is skipped and later ones move down.
    const PPtr<Mesh> skipping[2] = {PPtr<Mesh>(twoSubMeshes), PPtr<Mesh>(a)};
    renderer->SetMeshes(skipping, 2);
    EXPECT_EQ(renderer->GetCachedMesh(0), a);
    EXPECT_EQ(renderer->GetCachedMesh(1), nullptr);

    const PPtr<Mesh> first[2] = {PPtr<Mesh>(a), PPtr<Mesh>(b)};
    renderer->SetMeshes(first, 2);
    // The empty reference in front is dropped, and B and A move down to slots 0 and 1. Three
    // references went in, but the count is 2.
    const PPtr<Mesh> second[3] = {PPtr<Mesh>(), PPtr<Mesh>(b), PPtr<Mesh>(a)};
    renderer->SetMeshes(second, 3);
    EXPECT_EQ(renderer->GetCachedMesh(0), b);
    EXPECT_EQ(renderer->GetCachedMesh(1), a);
    EXPECT_EQ(renderer->GetMeshCount(), 2);

    // Deleting B must reach the renderer: no slot keeps a pointer to it.
    meshtest::DestroyMesh(b);
    // Deletion empties the slot but does not close the hole: A stays in slot 1 while the count
    // already reads 1. Until UpdateCachedMeshes moves A down, the count is not an upper limit for
    // the slot index.
    EXPECT_EQ(renderer->GetCachedMesh(0), nullptr);
    EXPECT_EQ(renderer->GetCachedMesh(1), a);
    EXPECT_EQ(renderer->GetMeshCount(), 1);
    renderer->UpdateCachedMeshes();
    EXPECT_EQ(renderer->GetCachedMesh(0), a);

    meshtest::DestroyMesh(a);
    meshtest::DestroyMesh(twoSubMeshes);
    EXPECT_EQ(renderer->GetCachedMesh(0), nullptr);
}

// Sets a world box and expects the transform update to work out the matching local box, keep the
// world box and fill the previous matrix.
TEST_F(ParticleRenderer, BoundsInTheRenderersOwnSpace)
{
    struct Case
    {
        const char* label;
        int32_t scalingMode;
        Vector3f center, extent;
    };
    // The object is scaled by 2. With the full transform a world centre of 4 and extent of 2 halve
    // to 2 and 1; in mode 1 the scale is left out, so the local box keeps the world figures.
    const Case cases[] = {
        {"full transform", 0, Vector3f(2, 0, 0), Vector3f(1, 1, 1)},
        {"scale left out", 1, Vector3f(4, 0, 0), Vector3f(2, 2, 2)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        GameObject& go = Make("Bounds", true);
        go.QueryTransform()->SetLocalScale(Vector3f(2, 2, 2));
        go.QueryComponent<ParticleSystem>()->GetMainSettings().scalingMode = c.scalingMode;
        ParticleSystemRenderer& r = *go.QueryComponent<ParticleSystemRenderer>();
        r.SetWorldBounds(Vector3f(4, 0, 0), Vector3f(2, 2, 2));
        // The update writes to the scene's box through the renderer's handle, so the array is
        // sized from that handle before the pointer is passed on.
        std::vector<AABB> scene(SceneBoxes(r));
        RendererUpdateJobData data{scene.data(), 5};
        r.UpdateTransformInfo(go.QueryTransform()->GetTransformAccess(), data);
        const RendererData& rd = r.GetRendererData();
        EXPECT_EQ(rd.localBounds.m_Center, c.center);
        EXPECT_EQ(rd.localBounds.m_Extent, c.extent);
        EXPECT_EQ(rd.worldBounds.m_Center, Vector3f(4, 0, 0));
        // A first update takes the current matrix as the previous one, so element (0, 0) is the
        // scale of 2 and no false motion appears.
        EXPECT_EQ(rd.previousWorldMatrix.Get(0, 0), 2.0f) << "the first update has no earlier matrix";
    }

    // Without a particle system: a box of no extent at the transform's position.
    GameObject& alone = Make("Alone", false);
    alone.QueryTransform()->SetLocalPosition(Vector3f(1, 2, 3));
    ParticleSystemRenderer& r = *alone.QueryComponent<ParticleSystemRenderer>();
    std::vector<AABB> scene(SceneBoxes(r));
    RendererUpdateJobData data{scene.data(), 5};
    r.UpdateTransformInfo(alone.QueryTransform()->GetTransformAccess(), data);
    if (r.IsInScene())
    {
        EXPECT_EQ(scene[size_t(r.GetSceneHandle())].m_Center, Vector3f(1, 2, 3)) << "the culling box follows";
    }
    EXPECT_EQ(r.GetRendererData().worldBounds.m_Center, Vector3f(1, 2, 3));
    EXPECT_EQ(r.GetRendererData().worldBounds.m_Extent, Vector3f());
    EXPECT_EQ(r.GetRendererData().localBounds.m_Center, Vector3f());
}

// Runs the node preparation job by hand over two renderers. Ready has no material to wait for and
// gets its node from the job; Waiting names a material ID that nothing has loaded, so it is put
// aside.
TEST_F(ParticleRenderer, RenderNodesCarryTheBatchKeyAndDeferUnloadedMaterials)
{
    ParticleSystemRenderer* ready = rendertest::NewRendererObject<ParticleSystemRenderer>("Ready");
    ParticleSystemRenderer* waiting = rendertest::NewRendererObject<ParticleSystemRenderer>("Waiting");
    ready->SetMaterialCount(0);
    ready->SetSortingFudge(12.5f);
    // An explicit stream list turns custom streams on. That makes the hash used as batch key
    // non-zero and gives the stride of 16 expected below, position and colour.
    const uint8_t streams[2] = {kVertexStreamPosition, kVertexStreamColor};
    ready->SetActiveVertexStreams(streams, 2);
    ready->UpdateVertexStreams();
    ready->SetMaskInteraction(2);
    waiting->SetMaterialCount(1);
    waiting->SetMaterial(MaterialReference::FromInstanceID(987654), 0);

    RenderNodeQueue queue(kMemTempJobAlloc);
    std::vector<SceneNode> sceneNodes = {SceneNode::Make(ready, 0), SceneNode::Make(waiting, 0)};
    std::vector<int32_t> visible = {0, 1};
    // The array gets its full size before GetNodes is called, because a later resize could move
    // the nodes away from under the job's pointer.
    queue.GetNodeArray().resize_initialized(3, RenderNode());
    RenderNodePrepareData data;
    data.queue = &queue;
    RenderNodePrepareContext context;
    context.prepareData = &data;
    context.nodes = queue.GetNodes();
    context.sceneNodes = sceneNodes.data();
    context.visibleIndices = visible.data();
    context.endIndex = 2;
    context.pageBlock.Init(&queue.GetPageAllocator());
    PrepareParticleRendererNodesJob(context);

    // One node was written, for Ready. Waiting stands at position 1 of the visible list and takes
    // no node here.
    EXPECT_EQ(context.outputNodeIndex, 1);
    ASSERT_EQ(context.deferred.size(), 1u) << "the renderer whose material is not loaded goes to the main thread";
    EXPECT_EQ(context.deferred[0].position, 1);
    const RenderNode& node = queue.GetNode(0);
    EXPECT_EQ(node.sortingFudge, 12.5f);
    EXPECT_EQ(node.reserved2, ready->GetVertexStreamsHash());
    EXPECT_NE(node.reserved2, 0u);
    EXPECT_EQ(node.batchedDrawCallback, GetParticleBatchedDrawCallback(kParticleRenderModeBillboard, 2));
    ASSERT_NE(node.customData, nullptr);
    EXPECT_EQ(static_cast<const ParticleNodeData*>(node.customData)->renderData.vertexStride, 16);

    // The filled node holds references of its own (the renderer's property sheet among them).
    ReleaseRenderNodeReferences(queue.GetNodeArray()[0]);
    queue.GetNodeArray().resize_uninitialized(0);
    rendertest::DestroyRendererObject(ready);
    rendertest::DestroyRendererObject(waiting);
}
