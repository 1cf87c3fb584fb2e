// CanvasRenderer and CanvasGroup in a headless scene: dirty bits, materials, meshes and their
// sub-meshes, count contributions, group alpha and the transform-change messages.
#include "Modules/UI/Tests/UITestScene.h"

#include <string>
#include <vector>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

namespace uitests
{
// Counts "OnRectTransformDimensionsChange" on its game object.
class DimensionsProbe : public Behaviour
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(DimensionsProbe, Behaviour)
public:
    using Super::Super;
    // The class record below names this as the type's initialize callback, so the message is
    // hooked up by type. The lambda captures nothing and has to cast the receiver back to the
    // probe to reach its counter.
    static void InitializeClass()
    {
        GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnRectTransformDimensionsChange,
                                                    [](Object* receiver, int32_t, MessageData&) { ++static_cast<DimensionsProbe*>(receiver)->received; },
                                                    nullptr);
    }
    int received = 0;

protected:
    // The probe joins no manager, so the message is the only thing here that raises its counter.
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
IMPLEMENT_OBJECT_CLASS(DimensionsProbe, {.persistentTypeID = kFirstTestPersistentTypeID + 3601, .callbacks = {.initialize = &DimensionsProbe::InitializeClass}})

namespace
{
class CanvasRendererBehaviour : public UIScene
{
protected:
    // A renderer refers to its item through the render data and an index into it, so the item is
    // looked up afresh at each call. The renderer must be attached to a canvas first, or there is
    // no render data to index.
    static CanvasRenderItem& MainItem(CanvasRenderer& r)
    {
        return r.GetMainItem().renderData->items[size_t(r.GetMainItem().itemIndex)];
    }
};

TEST_F(CanvasRendererBehaviour, SettersDirtyOnlyOnChangeExceptTheColour)
{
    Canvas& canvas = MakeCanvas("Canvas");
    CanvasRenderer& r = MakeAttachedRenderer(canvas);
    ASSERT_EQ(r.GetDirtyFlags(), 0);
    // The colour setter does not compare: handing back the current colour still marks the renderer
    // and lists it with the manager. 0x840 is 0x800 and 0x40, and 0x800 turns up again in the
    // clipping mask 0x810 and the culling mask 0xa00 below.
    r.SetColor(r.GetColor());
    EXPECT_EQ(r.GetDirtyFlags(), 0x840);
    EXPECT_TRUE(Manager().IsRendererDirty(&canvas, &r));
    r.SyncToRenderItems();
    ASSERT_EQ(r.GetDirtyFlags(), 0);

    // A new renderer is neither culled nor clipped, so both calls ask for the state it already has
    // and leave the flags at 0.
    r.SetCull(false);
    r.DisableRectClipping();
    EXPECT_EQ(r.GetDirtyFlags(), 0);
    r.EnableRectClipping(Rectf(1, 2, 3, 4));
    EXPECT_EQ(r.GetDirtyFlags(), 0x810);
    // The sync clears the flags, so the 0 after the second, equal rectangle can only come from the
    // setter's own comparison.
    r.SyncToRenderItems();
    r.EnableRectClipping(Rectf(1, 2, 3, 4));
    EXPECT_EQ(r.GetDirtyFlags(), 0);
    r.SetCull(true);
    EXPECT_EQ(r.GetDirtyFlags(), 0xa00);
}

TEST_F(CanvasRendererBehaviour, MaterialSlotsAndTheirBounds)
{
    Canvas& canvas = MakeCanvas("Canvas");
    CanvasRenderer& r = MakeAttachedRenderer(canvas);
    r.SetMaterialCount(3);
    EXPECT_EQ(r.GetMaterialCount(), 3);
    LogCapture log;
    // With three slots, -1 and 3 lie just outside the range. Reading them gives null without a
    // message, the same answer as an empty slot.
    for (int32_t i : {-1, 0, 1, 2, 3})
        EXPECT_EQ(r.GetMaterial(i), nullptr) << i;
    EXPECT_TRUE(log.Entries().empty()) << log.All();
    // Writing is stricter than reading. Index 3 is one past the last of three slots, and the pop
    // materials have a count of their own that was not raised here, so even index 0 is refused.
    // One message from each call makes two.
    r.SetMaterial(nullptr, 3);
    r.SetPopMaterial(nullptr, 0);
    EXPECT_EQ(log.Count("Failed setting material. Index is out of bounds."), 2u);
}

TEST_F(CanvasRendererBehaviour, AMeshOfMoreSubMeshesThanTheItemHoldsIsCut)
{
    Canvas& canvas = MakeCanvas("Canvas");
    CanvasRenderer& r = MakeAttachedRenderer(canvas);
    // Ten quads of 4 vertices and 6 indices are 40 vertices and 60 indices. The limit of 8
    // sub-meshes leaves 8 x 4 = 32 and 8 x 6 = 48, the contributions expected below.
    Mesh& mesh = MakeMesh("M", 10);
    LogCapture log;
    r.SetMesh(&mesh);
    EXPECT_EQ(log.Count("Mesh 'M' has more than the 8 submeshes. Extra submeshes will be ignored."), 1u) << log.All();
    r.SetMaterialCount(2);
    r.SyncToRenderItems();
    // The item's count follows the two material slots, not the eight sub-meshes that count towards
    // the contributions.
    EXPECT_EQ(MainItem(r).subMeshCount, 2);
    // The contributions still add up the first 8 sub-meshes.
    EXPECT_EQ(r.GetVertexContribution(), 32);
    EXPECT_EQ(r.GetIndexContribution(), 48);
    EXPECT_EQ(canvas.GetRenderData().vertexTotal, 32);

    // Culling takes the renderer's share out of the canvas total as well as out of its own count,
    // and the total follows at the sync.
    r.SetCull(true);
    r.SyncToRenderItems();
    EXPECT_EQ(r.GetVertexContribution(), 0);
    EXPECT_EQ(canvas.GetRenderData().vertexTotal, 0);
    r.SetCull(false);
    // A pop instruction draws the mesh a second time, so both contributions double: 2 x 32 = 64
    // vertices and 2 x 48 = 96 indices.
    r.SetHasPopInstruction(true);
    r.SyncToRenderItems();
    EXPECT_EQ(r.GetVertexContribution(), 64);
    EXPECT_EQ(r.GetIndexContribution(), 96);
    EXPECT_EQ(canvas.GetRenderData().indexTotal, 96);
}

TEST_F(CanvasRendererBehaviour, ASubMeshOutsideTheMeshDataIsDropped)
{
    Canvas& canvas = MakeCanvas("Canvas");
    CanvasRenderer& r = MakeAttachedRenderer(canvas);
    Mesh& mesh = MakeMesh("Broken", 3);
    // As a damaged file could leave them: one sub-mesh past the indices, one past the vertices.
    SharedMeshData& data = const_cast<SharedMeshData&>(mesh.GetSharedMeshData());
    // Three quads give 18 indices and 12 vertices in all, so 1000 and 500 both reach past the end.
    // The counts are changed in place before the renderer gets the mesh.
    data.m_SubMeshes[1].indexCount = 1000;
    data.m_SubMeshes[2].vertexCount = 500;
    r.SetMesh(&mesh);
    r.SetMaterialCount(3);
    LogCapture log;
    r.SyncToRenderItems();
    const CanvasRenderItem& item = MainItem(r);
    // A bad sub-mesh keeps its place with a count of 0 instead of being removed, so the later ones
    // still line up with their material slots. Each of the two logs one message, and only the
    // first quad's 4 vertices count.
    EXPECT_EQ(item.subMeshCount, 3);
    EXPECT_EQ(item.subMeshes[0].indexCount, 6u);
    EXPECT_EQ(item.subMeshes[1].indexCount, 0u);
    EXPECT_EQ(item.subMeshes[2].vertexCount, 0u);
    EXPECT_EQ(log.Count("Mesh 'Broken'"), 2u) << log.All();
    EXPECT_EQ(r.GetVertexContribution(), 4);
}

TEST_F(CanvasRendererBehaviour, DepthsAreUnsetBeforeTheCanvasAttachesTheRenderer)
{
    Canvas& canvas = MakeCanvas("Canvas");
    // Built by hand because MakeAttachedRenderer would attach it at once. Being below the canvas
    // is enough for GetCanvas to find it, but the relative depth stays -1 until AttachToCanvas
    // sets it.
    CanvasRenderer& r = Add<CanvasRenderer>(MakeObject("Renderer", &ObjectOf(canvas)));
    EXPECT_EQ(r.GetCanvas(), &canvas);
    EXPECT_EQ(r.GetRelativeDepth(), -1);
    EXPECT_EQ(r.GetAbsoluteDepth(), -1);
    r.AttachToCanvas(&canvas, false);
    EXPECT_EQ(r.GetRelativeDepth(), 0);
}

TEST_F(CanvasRendererBehaviour, GroupsBetweenTheRendererAndItsCanvasMultiply)
{
    Canvas& canvas = MakeCanvas("Canvas");
    Add<CanvasGroup>(ObjectOf(canvas)).SetAlpha(0.3f);  // the canvas applies this one itself
    GameObject& upper = MakeObject("Upper", &ObjectOf(canvas));
    GameObject& lower = MakeObject("Lower", &upper);
    CanvasGroup& upperGroup = Add<CanvasGroup>(upper);
    CanvasGroup& lowerGroup = Add<CanvasGroup>(lower);
    upperGroup.SetAlpha(0.5f);
    lowerGroup.SetAlpha(0.5f);
    CanvasRenderer& r = Add<CanvasRenderer>(MakeObject("Renderer", &lower));
    r.AttachToCanvas(&canvas, false);
    r.SyncToRenderItems();
    // 0.5 x 0.5 gives 0.25. Were the canvas's own group counted here too, the result would be
    // 0.075 and that alpha would be applied twice.
    EXPECT_FLOAT_EQ(MainItem(r).inheritedAlpha, 0.25f);

    // A group change reaches the renderer as a message, and its next sync reads the alpha again.
    lowerGroup.SetIgnoreParentGroups(true);
    // The mask lets other bits be set too; only 0x800 and 0x80 are required. After the sync the
    // lower group's 0.5 stands alone, because it now shuts out the upper one.
    EXPECT_EQ(r.GetDirtyFlags() & 0x880, 0x880);
    r.SyncToRenderItems();
    EXPECT_FLOAT_EQ(MainItem(r).inheritedAlpha, 0.5f);
    // Alpha is held to the range 0 to 1 when it is set, so 1.5 is kept as 1 and -0.2 as 0.
    upperGroup.SetAlpha(1.5f);
    EXPECT_EQ(upperGroup.GetAlpha(), 1.0f);
    upperGroup.SetAlpha(-0.2f);
    EXPECT_EQ(upperGroup.GetAlpha(), 0.0f);
}

TEST_F(CanvasRendererBehaviour, MovingPixelPerfectScreenSpaceUIAsksForALayout)
{
    struct Case
    {
        int32_t mode;
        int received;
    };
    for (const Case& c : {Case{kRenderModeOverlay, 1}, Case{kRenderModeWorld, 0}})
    {
        Canvas& canvas = MakeCanvas("Canvas");
        canvas.SetRenderMode(c.mode);
        canvas.SetPixelPerfect(true);
        GameObject& child = MakeObject("Renderer", &ObjectOf(canvas));
        CanvasRenderer& r = Add<CanvasRenderer>(child);
        DimensionsProbe& probe = Add<DimensionsProbe>(child);
        // Changes left over from building the scene are processed and the counter is reset, so
        // that the checks below see the effect of the one move.
        CanvasRenderer::ProcessTransformChanges();
        probe.received = 0;
        TransformOf(r).SetLocalPosition(Vector3f(3, 4, 0));
        // The move is noticed in both render modes; only the message depends on the mode, with one
        // for the overlay canvas and none for the world canvas.
        EXPECT_TRUE(r.HasMoved()) << c.mode;
        EXPECT_EQ(probe.received, c.received) << c.mode;
    }
}
} // namespace
} // namespace uitests
