// The projector: its render-queue key and list entry, the consistency rules of its planes and
// angles, its stored form (with the renamed fields and old layer masks), the choice of receivers
// for its node, and the draw of every receiver slot.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Camera/ForwardLighting/Projector.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodePrepare.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Testing/Shaders/MaterialTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Transfer/TypeTree.h"

namespace
{
// The draw callback is a plain function that cannot carry a fixture pointer, so the draws gather
// in one static list. It outlives each test, which is why SetUp clears it.
std::vector<std::pair<uint32_t, int32_t>>& ReceiverDraws()
{
    static std::vector<std::pair<uint32_t, int32_t>> draws;
    return draws;
}

// Stands in for a renderer's draw and keeps the node index and sub-mesh of each call, in call
// order.
void RecordReceiverDraw(const RenderNodeQueue&, uint32_t node, const RenderNodeDrawArgs& args)
{
    ReceiverDraws().push_back({node, args.subMesh});
}

// Renderers of a type no real renderer uses, whose fill makes a receiver node one unit around the
// renderer's centre in front of the projectors.
const RendererType kPreparedReceiverType = RendererType(12);
// Has no materials and sits on layer 0, so a projector that ignores layer 0 must skip it. The
// depth becomes the z of its bounds' centre.
struct PreparedReceiver : BaseRenderer
{
    explicit PreparedReceiver(float z) : BaseRenderer(kPreparedReceiverType), depth(z) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
    float depth;
};
// Handles a run of neighbouring renderers in one call: it writes one node per renderer and stops
// at endIndex or at the first renderer of another type. The body runs before the test, so
// currentIndex must already be on a renderer of this type.
void FillPreparedReceiver(RenderNodePrepareContext& context)
{
    do
    {
        PreparedReceiver& renderer = *static_cast<PreparedReceiver*>(context.GetRenderer(context.currentIndex));
        RenderNode& node = context.nodes[context.outputNodeIndex++];
        // Zeroing the node leaves it without materials, draw callback or custom data; the cast to
        // void* states that the raw overwrite is intended.
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.renderer = &renderer;
        node.rendererData.worldBounds = AABB(Vector3f(0, 0, renderer.depth), Vector3f(1, 1, 1));
        // Advances before the loop condition, which looks at the type of the next renderer.
        ++context.currentIndex;
    } while (uint32_t(context.currentIndex) < context.endIndex && context.GetRendererSlot(context.currentIndex) == kPreparedReceiverType);
}

// Pass 0 applies with result 7; pass 1 cannot be applied.
int32_t ApplyFirstPassOnly(const ProjectorRenderData&, int32_t pass, ShaderPassContext&)
{
    return pass == 0 ? 7 : -1;
}

// A stored projector as older data has it: the renamed orthographic fields and a mask of the
// given BitField version.
std::string OldProjectorDescription(int maskVersion, uint32_t mask)
{
    // The type description has no m_Material and spells the orthographic fields in their old way,
    // so reading it must match fields by name and cope with an absent one. The raw string is split
    // twice to insert the mask's version and its bits.
    return R"({"types": [{"classID": 119, "className": "Projector", "version": 2, "fields": [
        {"name": "m_GameObject", "type": "PPtr<GameObject>"}, {"name": "m_Enabled", "type": "UInt8", "align": true},
        {"name": "m_NearClipPlane", "type": "float"}, {"name": "m_FarClipPlane", "type": "float"},
        {"name": "m_FieldOfView", "type": "float"}, {"name": "m_AspectRatio", "type": "float"},
        {"name": "m_IsOrthoGraphic", "type": "bool", "align": true}, {"name": "m_OrthoGraphicSize", "type": "float"},
        {"name": "m_IgnoreLayers", "type": "BitField", "version": )" + std::to_string(maskVersion) + R"(, "fields": [{"name": "m_Bits", "type": "unsigned int"}]}]}],
      "objects": [{"id": 1, "type": 0, "values": {"m_Enabled": 1, "m_NearClipPlane": 0.5, "m_FarClipPlane": 20, "m_FieldOfView": 30,
        "m_AspectRatio": 2, "m_IsOrthoGraphic": 1, "m_OrthoGraphicSize": 3, "m_IgnoreLayers": {"m_Bits": )" + std::to_string(mask) + "}}}]}";
}

// Supplies a current camera, a projected material and a hand-built queue. Tests add receivers
// first, then call Fill to append the projector's node behind them.
class ProjectorTest : public materialtests::MaterialFixture
{
protected:
    void SetUp() override
    {
        MaterialFixture::SetUp();
        // The manager must exist before the camera becomes current and before an activated
        // projector enters its list.
        RenderManager::Create();
        camera = NewComponent<Camera>("Camera", false);
        camera->Reset();
        // Fill passes no camera along, so a projector is judged against this current one; tests
        // change its culling mask and replacement shader to see that.
        GetRenderManager().SetCurrentCameraOnly(camera);
        shader = MakeShader("Projected", {});
        material = MakeMaterial(shader);
        ReceiverDraws().clear();
    }
    void TearDown() override
    {
        // The camera is among the objects destroyed next, so it stops being current first. The
        // manager goes after the objects, since projectors may still be in its list.
        GetRenderManager().SetCurrentCameraOnly(nullptr);
        for (GameObject* go : objects)
            DestroyGameObjectHierarchy(*go);
        RenderManager::Destroy();
        MaterialFixture::TearDown();
    }
    // Builds a game object with a Transform and the component, and activates it last, when both
    // are attached. The object is kept in objects and destroyed by TearDown, so callers must not
    // destroy the result.
    template<class T>
    T* NewComponent(const char* name, bool activate)
    {
        GameObject* go = NewObject<GameObject>();
        go->SetName(name);
        go->AppendComponent(NewObject<Transform>());
        T* component = NewObject<T>();
        go->AppendComponent(component);
        objects.push_back(go);
        if (activate)
            go->Activate();
        return component;
    }
    // The projector stays inactive until its material is set, because its place in the manager's
    // list is fixed by the material it has when it is added.
    Projector* NewProjector(Material* projected, bool activate = true)
    {
        Projector* projector = NewComponent<Projector>("Projector", false);
        projector->Reset();
        projector->SetMaterial(projected);
        if (activate)
            projector->GetGameObject().Activate();
        return projector;
    }
    // Appends a receiver as a renderer node with zeroed material slots. Call it before Fill,
    // because it counts each node in the queue so far as a renderer node.
    void AddReceiver(const Vector3f& centre, int32_t layer = 0, int32_t materialCount = 1, uint16_t firstSubMesh = 0, uint16_t subMeshCount = 0)
    {
        RenderNode node;
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        // The matrix and the bounds share one centre: the bounds decide whether the projector
        // reaches the node, and the matrix enters the projector matrices when it is drawn.
        node.rendererData.worldMatrix.SetTranslate(centre);
        node.rendererData.worldBounds = AABB(centre, Vector3f(1, 1, 1));
        node.rendererData.staticBatchInfo = StaticBatchInfo{firstSubMesh, subMeshCount};
        node.layer = layer;
        node.materialCount = materialCount;
        node.materials = static_cast<RenderNodeMaterial*>(calloc(size_t(materialCount), sizeof(RenderNodeMaterial)));
        // The node holds just a raw pointer to its slots; slotArrays owns the memory and frees it.
        slotArrays.emplace_back(node.materials);
        node.drawCallback = RecordReceiverDraw;
        queue.GetNodeArray().push_back(node);
        queue.SetRendererNodeCount(int32_t(queue.GetNodeCount()));
    }
    // Fills a projector node after the renderer nodes; the node index, or -1 when none was made.
    int32_t Fill(Projector* projector)
    {
        RenderNode empty;
        std::memset(static_cast<void*>(&empty), 0, sizeof(empty));
        // The index is taken before the empty node is added, so it names that new last node, which
        // must exist when FillRenderNode writes to it.
        const uint32_t index = queue.GetNodeCount();
        queue.GetNodeArray().push_back(empty);
        PageBlock pages;
        pages.Init(&queue.GetPageAllocator());
        if (Projector::FillRenderNode(GetProjectorRenderQueue(projector->GetMaterial()), index, projector, queue, pages))
            return int32_t(index);
        // A refused projector leaves the queue as it was, so a later Fill gets the same index
        // again.
        queue.GetNodeArray().pop_back();
        return -1;
    }
    // Owns one calloc'd slot array. Having a move constructor rules out copies, so each array has
    // a single owner.
    struct SlotArray
    {
        explicit SlotArray(RenderNodeMaterial* p) : slots(p) {}
        // The source is set to null so that an array moved when the vector grows is not freed
        // twice; free ignores a null pointer.
        SlotArray(SlotArray&& o) noexcept : slots(o.slots) { o.slots = nullptr; }
        ~SlotArray() { free(slots); }
        RenderNodeMaterial* slots;
    };

    Camera* camera = nullptr;
    Shader* shader = nullptr;
    Material* material = nullptr;
    std::vector<GameObject*> objects;
    // Declared before the queue, so it is destroyed after it: the slots stay valid for as long as
    // the queue's nodes point to them.
    std::vector<SlotArray> slotArrays;
    RenderNodeQueue queue{kMemTempJobAlloc};
};

TEST_F(ProjectorTest, RenderQueueKeyAndListEntry)
{
    EXPECT_EQ(GetProjectorRenderQueue(material), 2501) << "the default geometry queue moves after the opaque objects";
    EXPECT_EQ(GetProjectorRenderQueue(nullptr), 2501);
    Material* transparent = MakeMaterial(shader);
    transparent->SetCustomRenderQueue(3000);
    EXPECT_EQ(GetProjectorRenderQueue(transparent), 3000);

    // The projectors are created in the order late, early, none, yet listed by key: 2501, 2501,
    // 3000. Early comes ahead of none because it was added first under the same key.
    Projector* late = NewProjector(transparent);
    Projector* early = NewProjector(material);
    Projector* none = NewProjector(nullptr);
    // This is a reference to the manager's own list, so the checks after SetEnabled see its
    // current entries.
    const dynamic_array<ProjectorEntry>& list = GetRenderManager().GetProjectors();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].projector, early);
    EXPECT_EQ(list[1].projector, none);
    EXPECT_EQ(list[1].renderQueue, 2501);
    EXPECT_EQ(list[2].projector, late);
    EXPECT_EQ(list[2].renderQueue, 3000);

    // Setting the material keeps the key until the projector is added again.
    early->SetMaterial(transparent);
    EXPECT_EQ(list[0].renderQueue, 2501);
    // Disabling removes the entry and enabling adds a new one, with the key of the material set
    // meanwhile. At 3000 it goes behind late, which already holds that key.
    early->SetEnabled(false);
    EXPECT_EQ(list.size(), 2u);
    early->SetEnabled(true);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].projector, early);
    EXPECT_EQ(list[2].renderQueue, 3000);
    EXPECT_EQ(Fill(none), -1) << "no material, no node";
}

TEST_F(ProjectorTest, ConsistencyOfPlanesAndAngles)
{
    Projector* p = NewProjector(material, false);
    // The planes must stay at least 0.01 apart. An orthographic far plane keeps its side of the
    // near one: 5.001 becomes 5.01 and 4.995 becomes 4.99. In perspective the near plane is at
    // least 0.01 and the far plane lies beyond it, so 2 and 1 give 2 and 2.01. Near 1.0e6 a float
    // step is 0.0625, so adding 0.01 changes nothing and the planes need another way to differ.
    struct PlaneCase
    {
        bool orthographic;
        float nearPlane, farPlane;
        float expectedNear, expectedFar;
    } planes[] = {
        {true, 5.0f, 5.001f, 5.0f, 5.01f},
        {true, 5.0f, 4.995f, 5.0f, 4.99f},
        {true, 5.0f, 1.0f, 5.0f, 1.0f},
        {false, 0.0f, 0.0f, 0.01f, 0.02f},
        {false, 0.0f, 50.0f, 0.01f, 50.0f},
        {false, 2.0f, 1.0f, 2.0f, 2.01f},
        {false, 1.0e6f, 1.0f, 1.0e6f, 1.0e6f},
        {true, 1.0e6f, 1.0e6f, 1.0e6f, 1.0e6f},
    };
    for (const PlaneCase& c : planes)
    {
        // The mode comes first because the same pair of planes is corrected differently: 5 and 1
        // stand in orthographic mode, while 2 and 1 do not in perspective.
        p->SetOrthographic(c.orthographic);
        p->SetNearClipPlane(c.nearPlane);
        p->SetFarClipPlane(c.farPlane);
        EXPECT_FLOAT_EQ(p->GetNearClipPlane(), c.expectedNear) << c.orthographic << " " << c.nearPlane << " " << c.farPlane;
        EXPECT_FLOAT_EQ(p->GetFarClipPlane(), c.expectedFar) << c.orthographic << " " << c.nearPlane << " " << c.farPlane;
        // EXPECT_FLOAT_EQ accepts neighbouring floats, so the 1.0e6 cases would pass above with
        // equal planes; this check demands a real difference.
        EXPECT_NE(p->GetFarClipPlane(), p->GetNearClipPlane()) << "planes apart even where the gap is lost in rounding, " << c.nearPlane;
        // Back to the default planes, so that one case's values do not influence how the next
        // case's near plane is corrected.
        p->Reset();
    }
    // Values closer to zero than 1e-8 are moved out to that distance with their sign kept: -1e-9
    // becomes -1e-8 and zero becomes +1e-8. Larger ones, such as -2e-8, pass unchanged.
    struct AngleCase
    {
        float value, expected;
    } angles[] = {{-1e-9f, -1e-8f}, {0.0f, 1e-8f}, {1e-9f, 1e-8f}, {-2e-8f, -2e-8f}, {45.0f, 45.0f}};
    for (const AngleCase& c : angles)
    {
        p->SetFieldOfView(c.value);
        p->SetAspectRatio(c.value);
        p->SetOrthographicSize(c.value);
        EXPECT_EQ(p->GetFieldOfView(), c.expected) << c.value;
        EXPECT_EQ(p->GetAspectRatio(), c.expected) << c.value;
        EXPECT_EQ(p->GetOrthographicSize(), c.expected) << c.value;
    }
}

TEST_F(ProjectorTest, StoredFieldsAndTheirOrder)
{
    Projector* p = NewProjector(material, false);
    TypeTree tree;
    GenerateObjectTypeTree(*p, tree);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    const char* names[] = {"m_NearClipPlane", "m_FarClipPlane", "m_FieldOfView", "m_AspectRatio", "m_Orthographic", "m_OrthographicSize", "m_Material", "m_IgnoreLayers"};
    for (const char* name : names)
        EXPECT_FALSE(tree.Root().FindChild(name).IsNull()) << name;
    EXPECT_STREQ(tree.Root().FindChild("m_Orthographic").GetType(), "bool");
    EXPECT_STREQ(tree.Root().FindChild("m_Material").GetType(), "PPtr<Material>");
    TypeTreeIterator mask = tree.Root().FindChild("m_IgnoreLayers");
    EXPECT_STREQ(mask.GetType(), "BitField");
    // The version stored with the mask matters when reading: data with version 1 has its bits
    // upgraded, while version 2 is taken as it stands.
    EXPECT_EQ(mask.GetNode().m_Version, 2);
    EXPECT_EQ(tree.Root().FindChild("m_IgnoreLayers.m_Bits").GetNode().m_MetaFlag, 0x400001u);

    p->SetOrthographic(true);
    p->SetOrthographicSize(4.0f);
    p->SetIgnoreLayers(0x80u);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*p, bytes);
    // The copy starts without a material, so the equal material at the end can only have come from
    // the bytes.
    Projector* copy = NewProjector(nullptr, false);
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes));
    EXPECT_TRUE(copy->GetOrthographic());
    EXPECT_EQ(copy->GetOrthographicSize(), 4.0f);
    EXPECT_EQ(copy->GetIgnoreLayers(), 0x80u);
    EXPECT_EQ(copy->GetMaterial(), p->GetMaterial());
}

TEST_F(ProjectorTest, OlderStoredFormsAreRenamedAndUpgraded)
{
    // A version 1 mask of 0x21 gains the upper 16 bits and becomes 0xFFFF0021, while 0x01, which
    // lacks bit 5, stays as it is. The same 0x21 under version 2 is left alone.
    struct Case
    {
        int maskVersion;
        uint32_t stored, expected;
    } cases[] = {{1, 0x21u, 0xFFFF0021u}, {1, 0x01u, 0x01u}, {2, 0x21u, 0x21u}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> file = WriteSerializedFileWithPython(OldProjectorDescription(c.maskVersion, c.stored));
        ASSERT_FALSE(file.empty());
        SerializedFile* serialized = SerializedFile::Create();
        ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
        Projector* p = NewProjector(nullptr, false);
        const TypeTree* storedTree = nullptr;
        bool throughTree = false;
        // An EXPECT rather than an ASSERT, so a failed read does not leave the test before the
        // file is released.
        EXPECT_TRUE(serialized->ReadObject(1, 0, true, &storedTree, &throughTree, *p));
        serialized->Release();
        // The stored layout differs from the current one, so the object has to be read through the
        // stored type tree, the path on which old names are matched to new ones.
        EXPECT_TRUE(throughTree);
        EXPECT_EQ(p->GetIgnoreLayers(), c.expected) << c.maskVersion << " " << c.stored;
        EXPECT_TRUE(p->GetOrthographic());
        EXPECT_EQ(p->GetOrthographicSize(), 3.0f);
        EXPECT_EQ(p->GetNearClipPlane(), 0.5f);
    }
}

TEST_F(ProjectorTest, ReceiversInsideTheFrustumAndNotIgnored)
{
    // Of the four receivers only the first qualifies: the second is behind the projector, the
    // third is on the ignored layer 3, and the fourth, at z = 500, lies beyond the far plane.
    AddReceiver(Vector3f(0, 0, 10));
    AddReceiver(Vector3f(0, 0, -10));
    AddReceiver(Vector3f(0, 0, 5), 3);
    AddReceiver(Vector3f(0, 0, 500));
    Projector* p = NewProjector(material);
    p->SetIgnoreLayers(1u << 3);
    const int32_t index = Fill(p);
    ASSERT_EQ(index, 4);
    const RenderNode& node = queue.GetNode(uint32_t(index));
    // A projector node keeps its render-queue key in the layer field. It has no material slots of
    // its own, because the material travels in the custom data.
    EXPECT_EQ(node.layer, 2501);
    EXPECT_EQ(node.materialCount, 0);
    const ProjectorRenderData& data = *static_cast<const ProjectorRenderData*>(node.customData);
    ASSERT_EQ(data.receiverCount, 1);
    EXPECT_EQ(data.receivers[0], 0);
    EXPECT_EQ(data.passCount, 1);
    EXPECT_EQ(data.material, material);
    ASSERT_NE(data.sharedMaterialData, nullptr);
    // Read while the node still holds its reference. After the clean-up the custom data must not
    // be used, so the second count goes through the material.
    const int32_t references = data.sharedMaterialData->GetRefCount();
    queue.Cleanup();
    EXPECT_EQ(material->GetSharedMaterialData()->GetRefCount(), references - 1) << "the clean-up drops the node's reference";
}

TEST_F(ProjectorTest, NoNodeWithoutReceiversOrAVisibleProjector)
{
    AddReceiver(Vector3f(0, 0, 10), 3);
    Projector* p = NewProjector(material);
    p->SetIgnoreLayers(1u << 3);
    EXPECT_EQ(Fill(p), -1) << "the only candidate is ignored";
    p->SetIgnoreLayers(0);
    // The mask ~1u clears layer 0 alone, the layer the projector is on. Each setting is undone
    // before the next is tried, so every refusal has a single cause.
    camera->SetCullingMask(~1u);
    EXPECT_EQ(Fill(p), -1) << "the camera does not see the projector's layer";
    camera->SetCullingMask(~0u);
    camera->SetReplacementShader(shader, "");
    EXPECT_EQ(Fill(p), -1) << "a replacement-shader camera";
    camera->SetReplacementShader(PPtr<Shader>(), "");
    // Index 1 comes right after the single receiver, which also shows that the three refused fills
    // left no node behind.
    EXPECT_EQ(Fill(p), 1);
    queue.Cleanup();
}

// Render-node preparation asks every projector of the manager for its node after the renderers'
// nodes: in the manager's render-queue order, none for a projector that reaches no receiver, and
// none at all unless the preparation asks for projectors.
TEST_F(ProjectorTest, PreparationAppendsTheNodesOfProjectorsThatReachAReceiver)
{
    // Preparation runs on the job system, so the main thread is registered and the workers are
    // started before any queue is prepared.
    SetMainThreadId();
    CreateJobSystem(2);
    // Clears earlier registrations, so the fake receiver type is the one with callbacks in this
    // test.
    ClearRenderNodeCallbacks();
    RegisterRenderNodeCallbacks(kPreparedReceiverType, &FillPreparedReceiver, &FillPreparedReceiver, nullptr, nullptr);
    PreparedReceiver inFront(10.0f), behind(-10.0f);
    // The scene nodes point to renderers on the stack, and the visible list indexes the scene
    // nodes; these locals must live until both preparations have ended.
    const SceneNode sceneNodes[] = {SceneNode::Make(&inFront, 0), SceneNode::Make(&behind, 0)};
    const int32_t visible[] = {0, 1};
    // The other views stay null, and just list 0 receives entries.
    const SceneNode* views[kRenderNodeVisibleListCount] = {};
    RenderNodeVisibleList lists[kRenderNodeVisibleListCount];
    views[0] = sceneNodes;
    lists[0].indices = visible;
    lists[0].count = 2;

    Material* transparent = MakeMaterial(shader);
    transparent->SetCustomRenderQueue(3000);
    Projector* late = NewProjector(transparent);
    Projector* early = NewProjector(material);
    Projector* ignoring = NewProjector(material);
    // The prepared receivers are on layer 0, so this projector reaches none of them and must be
    // missing from the expected nodes.
    ignoring->SetIgnoreLayers(1u << 0);
    // It has a material of its own because the nodes are told apart by material; sharing early's
    // would hide a swap of the two.
    Projector* second = NewProjector(MakeMaterial(shader));

    struct Case
    {
        int32_t flags;
        std::vector<std::pair<Projector*, int32_t>> nodes;
    };
    // Early and second share key 2501 and keep the order they were added in, and late follows with
    // 3000 although it was created first. Without the flag the same projectors give no nodes.
    const Case cases[] = {
        {kRenderNodePrepareProjectors, {{early, 2501}, {second, 2501}, {late, 3000}}},
        {0, {}},
    };
    for (const Case& c : cases)
    {
        RenderNodeQueue prepared(kMemTempJobAlloc);
        ASSERT_TRUE(EndPrepareRenderNodes(BeginPrepareRenderNodes(prepared, views, lists, RenderNodeLODData(), c.flags, nullptr)));
        ASSERT_EQ(prepared.GetRendererNodeCount(), 2) << c.flags;
        ASSERT_EQ(prepared.GetProjectorNodeCount(), int32_t(c.nodes.size())) << c.flags;
        ASSERT_EQ(prepared.GetNodeCount(), 2u + c.nodes.size()) << c.flags;
        for (size_t i = 0; i < c.nodes.size(); ++i)
        {
            // The two renderer nodes take indices 0 and 1, so projector node i is at 2 + i.
            const RenderNode& node = prepared.GetNode(uint32_t(2 + i));
            EXPECT_EQ(node.layer, c.nodes[i].second) << "projector node " << i;
            const ProjectorRenderData& data = *static_cast<const ProjectorRenderData*>(node.customData);
            EXPECT_EQ(data.material, c.nodes[i].first->GetMaterial().Get()) << "projector node " << i;
            ASSERT_EQ(data.receiverCount, 1) << "projector node " << i;
            EXPECT_EQ(data.receivers[0], 0) << "only the receiver in front";
        }
        // Drops the material references held by the projector nodes before the queue goes out of
        // scope.
        prepared.Cleanup();
    }
    // The callbacks are removed once no preparation is running, and the job system is stopped
    // before it is destroyed.
    ClearRenderNodeCallbacks();
    StopJobSystem();
    DestroyJobSystem();
}

TEST_F(ProjectorTest, EveryReceiverSlotIsDrawnWithItsSubMesh)
{
    // Three slots on a batch of two sub-meshes starting at 4 are drawn as 4, 5 and 5: a slot past
    // the last sub-mesh repeats the last one.
    AddReceiver(Vector3f(0, 0, 10), 0, 3, 4, 2);
    Shader* ignoring = MakeShader("Ignores", {}, {shaderruntimetests::SubShaderDesc({shaderruntimetests::PassDesc()}, {{"IgnoreProjector", "True"}})});
    ASSERT_TRUE(ignoring->GetParsedForm()->GetIgnoreProjector());
    Material* ignored = MakeMaterial(ignoring);
    AddReceiver(Vector3f(0, 0, 20), 0, 2);
    // Slot 1 of the second receiver gets a material whose shader ignores projectors, so it is
    // skipped. Slot 0 has no shared data at all and is still drawn.
    queue.GetNode(1).materials[1].sharedMaterialData = ignored->GetSharedMaterialData();
    Shader* twoPasses = MakeShader("TwoPasses", {}, {shaderruntimetests::SubShaderDesc({shaderruntimetests::PassDesc(), shaderruntimetests::PassDesc()})});
    Projector* p = NewProjector(MakeMaterial(twoPasses));
    const int32_t index = Fill(p);
    ASSERT_GE(index, 0);
    const ProjectorRenderData& data = *static_cast<const ProjectorRenderData*>(queue.GetNode(uint32_t(index)).customData);
    ASSERT_EQ(data.passCount, 2);
    Matrix4x4f view;
    // A view that differs from the identity makes the restore visible: if drawing left another
    // matrix on the device, the 3 in the last column would be lost.
    view.SetTranslate(Vector3f(1, 2, 3));
    device.SetViewMatrix(view);
    DrawProjectorReceivers(queue, data, GetDefaultPassContext(), ApplyFirstPassOnly);
    // The shader has two passes, but the callback refuses pass 1, so each accepted slot appears
    // once: three draws for node 0 and one for node 1.
    const std::vector<std::pair<uint32_t, int32_t>> expected = {{0, 4}, {0, 5}, {0, 5}, {1, 0}};
    EXPECT_EQ(ReceiverDraws(), expected);
    EXPECT_EQ(device.GetViewMatrix().Get(2, 3), 3.0f) << "the view is restored";
    // The last receiver's projector matrices: the node at z = 20 lies at the far tenth of the clip range.
    const Vector3f clip = device.GetBuiltinParamValues().GetMatrix(13).MultiplyPoint3(Vector3f(0, 0, 0));
    // The receiver's own origin is at world z = 20. With planes at 0.1 and 100 this gives 19.9 /
    // 99.9, about 0.199.
    EXPECT_NEAR(clip.x, (20.0f - 0.1f) / (100.0f - 0.1f), 1e-5f);
    const Vector3f distance = device.GetBuiltinParamValues().GetMatrix(12).MultiplyPoint3(Vector3f(0, 0, 0));
    // This matrix measures from the projector itself rather than from the near plane, so the same
    // point gives 20 / 100 = 0.2.
    EXPECT_NEAR(distance.x, 0.2f, 1e-5f);
    // The projector's own pass application draws nothing with passes that have no programs.
    ReceiverDraws().clear();
    Projector::RenderNodeDraw(queue, uint32_t(index), GetDefaultPassContext());
    EXPECT_TRUE(ReceiverDraws().empty());
    // The pointer was put into the slot without taking a reference, so it is removed before the
    // clean-up, which drops references held by nodes.
    queue.GetNode(1).materials[1].sharedMaterialData = nullptr;
    queue.Cleanup();
}
}
