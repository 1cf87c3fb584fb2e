// Handing a cull's visible renderers on: only renderers with a handler of "OnWillRenderObject" or
// of a type with callbacks are collected, in visible-list order over at most two batches of 1,200;
// handlers run with the scene locked and their moves reach the per-type callbacks.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Camera/CulledRendererDispatch.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/SceneCullingInputs.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Objects/Transform.h"

namespace dispatchtest
{
// Tests the hand-over of visible renderers from two sides. The first fixture puts real renderers
// in the scene, marks every dynamic node visible and runs the whole dispatch; message handlers and
// per-type callbacks write what they saw into process-wide lists, which the tests then compare.
// The second fixture builds scene nodes by hand and checks the collecting step alone against a
// plain walk over the same nodes. Callbacks are registered globally, so each TearDown takes them
// out again before the job system stops.
enum WillRenderAction
{
    kRecordOnly,
    kDisableRenderer,
    kMoveTransform,
    // Runs a second cull's dispatch from inside the handler, as a handler rendering another
    // camera does.
    kNestedDispatch,
};

// The way for a test to pass a second cull to the handler, whose signature has no room for it.
// While it is null the nested action does nothing.
CullResults*& NestedCull()
{
    static CullResults* cull = nullptr;
    return cull;
}

// Handles "OnWillRenderObject": records its game object's name and may act on the renderer.
class WillRenderHandler : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(WillRenderHandler, Component)
public:
    using Super::Super;
    static void InitializeClass();
    // Turns the message's index into its bit: index 3 gives 8. An index outside 0 to 31 gives no
    // bits, because shifting a 32-bit value that far is undefined.
    uint32_t GetSupportedMessages() override
    {
        const int32_t index = kOnWillRenderObject.messageIndex;
        return index >= 0 && index < 32 ? 1u << index : 0u;
    }
    WillRenderAction action = kRecordOnly;
};

std::vector<std::string>& WillRenderCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

// The name is recorded before the action runs, so calls made by a nested dispatch would be listed
// after the handler that started it. The cast of the receiver holds because the function is
// registered for WillRenderHandler's type only.
void HandleWillRender(Object* receiver, int32_t, MessageData&)
{
    WillRenderHandler& handler = *static_cast<WillRenderHandler*>(receiver);
    GameObject& go = handler.GetGameObject();
    WillRenderCalls().push_back(go.GetName());
    Renderer* renderer = static_cast<Renderer*>(go.QueryComponentByType(Renderer::GetTypeStatic()));
    if (handler.action == kDisableRenderer && renderer != nullptr)
        renderer->SetEnabled(false);
    if (handler.action == kMoveTransform)
        go.QueryTransform()->SetPosition(Vector3f(0, 40, 0));
    // Runs a full dispatch while the outer one is still calling handlers. It ends only if the
    // inner cull does not lead back to a nesting handler; the test passes a cull with nothing
    // visible.
    if (handler.action == kNestedDispatch && NestedCull() != nullptr)
        RunCulledRendererDispatch(*NestedCull());
}

void WillRenderHandler::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnWillRenderObject, &HandleWillRender, nullptr);
}
IMPLEMENT_OBJECT_CLASS(WillRenderHandler, {.persistentTypeID = kFirstTestPersistentTypeID + 1861,
                                           .callbacks = {.initialize = WillRenderHandler::InitializeClass}})
}

namespace
{
using dispatchtest::WillRenderCalls;
using dispatchtest::WillRenderHandler;

std::vector<float> s_SeenCentresY;
uint32_t s_TypeCallbackCalls = 0;

std::vector<uint32_t> s_TypeListSizes;

// Notes only the list's length, one entry per call, so both the number of calls and their sizes
// can be checked.
void RecordTypeListSize(VisibleRendererList*, uint32_t count, const CullingContext&, const CullingParameters&)
{
    s_TypeListSizes.push_back(count);
}

// Reads the bounds from the renderer at the time of the call, so a move made by an earlier handler
// shows only if the bounds were brought up to date in between.
void RecordVisibleBoxes(VisibleRendererList* list, uint32_t count, const CullingContext&, const CullingParameters&)
{
    ++s_TypeCallbackCalls;
    for (uint32_t i = 0; i < count; ++i)
        s_SeenCentresY.push_back(list[i].renderer->GetRendererData().worldBounds.m_Center.y);
}

class CulledRendererDispatchTest : public JobSystemFixture
{
protected:
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        rendertest::EnsureRendererEnvironment();
        // Settles changes left pending before the test adds renderers of its own.
        GetRendererScene().ApplyPendingChanges();
        InstallCulledRendererDispatch();
        WillRenderCalls().clear();
        s_SeenCentresY.clear();
        s_TypeCallbackCalls = 0;
        cull = CreateCullResults();
    }
    void TearDown() override
    {
        // The cull goes first, while the renderers it refers to still exist.
        DestroyCullResults(cull);
        // Runs after every test, including those that registered neither callback.
        GetGlobalCallbacks().visibleRenderersOfType[kRendererMesh].Unregister(&RecordVisibleBoxes);
        GetGlobalCallbacks().visibleRenderersOfType[kRendererLine].Unregister(&RecordTypeListSize);
        for (Renderer* r : renderers)
            rendertest::DestroyRendererObject(r);
        GetRendererScene().ApplyPendingChanges();
        JobSystemFixture::TearDown();
    }
    // Creates a renderer and, when the caller passes a place for it, a handler on the same game
    // object. The handler is appended before activation, so the object becomes active with it
    // already present. Renderers are kept in the order of creation, which lets a test find number
    // 700 as renderers[700], and TearDown destroys them.
    template<class T>
    T* AddRenderer(const std::string& name, WillRenderHandler** handler = nullptr)
    {
        T* r = rendertest::NewRendererObject<T>(name.c_str());
        if (handler != nullptr)
        {
            *handler = NewObject<WillRenderHandler>();
            r->GetGameObject().AppendComponent(*handler);
        }
        r->GetGameObject().Activate();
        renderers.push_back(r);
        return r;
    }
    // Every dynamic node of the scene visible, in node order.
    void CullEverything()
    {
        const CameraCullingKey key = {~0u, 0, false};
        GatherSceneCullingInputs(key, *cull);
        VisibleIndexList& dynamic = cull->sceneCulling.visible[kCullSourceDynamic];
        // Gathering has sized the list to its source, so the capacity is the number of entries to
        // fill. Position i names node i.
        for (int32_t i = 0; i < dynamic.capacity; ++i)
            dynamic.indices[i] = i;
        dynamic.size = dynamic.capacity;
    }

    CullResults* cull = nullptr;
    std::vector<Renderer*> renderers;
};

// The two handlers sit far apart, at 100 and 700 of 1,200, so that when the list is cut into two
// batches of equal size each holds one and joining them in the wrong order would show. The batch
// count is given as a range and not as a fixed number.
TEST_F(CulledRendererDispatchTest, OnlyHandlersAreCollectedInVisibleOrderOverAtMostTwoBatches)
{
    for (int i = 0; i < 1200; ++i)
    {
        WillRenderHandler* handler = nullptr;
        const bool handles = i == 100 || i == 700;
        AddRenderer<rendertest::TestStripRenderer>("R" + std::to_string(i), handles ? &handler : nullptr);
    }
    CullEverything();
    ASSERT_EQ(cull->sceneCulling.visible[kCullSourceDynamic].size, 1200);
    CulledDispatchResults dispatch;
    // Collects only: no handler runs here. That is why the full dispatch further down leaves
    // exactly two recorded calls and not four.
    DispatchCulledRenderers(*cull, dispatch);
    EXPECT_GE(dispatch.batchCount[kCullSourceDynamic], 1);
    EXPECT_LE(dispatch.batchCount[kCullSourceDynamic], 2);
    ASSERT_EQ(dispatch.willRender.size(), 2u);
    EXPECT_EQ(dispatch.willRender[0], static_cast<BaseRenderer*>(renderers[100]));
    EXPECT_EQ(dispatch.willRender[1], static_cast<BaseRenderer*>(renderers[700]));
    // Line renderers always ask for theirs (to schedule their geometry); no other type does.
    for (int32_t t = 0; t < kRendererTypeCount; ++t)
        EXPECT_TRUE(t == kRendererLine || dispatch.byType[t].empty()) << "type " << t << " did not ask for its renderers";

    RunCulledRendererDispatch(*cull);
    EXPECT_EQ(WillRenderCalls(), (std::vector<std::string>{"R100", "R700"}));
}

// Disabling a renderer from its handler must not change the node array during the dispatch. The
// node count therefore stays the same until the pending changes are applied, and then drops by
// one.
TEST_F(CulledRendererDispatchTest, ADisabledRendererLeavesAtTheNextPendingChanges)
{
    WillRenderHandler* handler = nullptr;
    AddRenderer<rendertest::TestStripRenderer>("Plain");
    AddRenderer<rendertest::TestStripRenderer>("Disabling", &handler);
    handler->action = dispatchtest::kDisableRenderer;
    CullEverything();
    const uint32_t before = GetRendererScene().GetNodeCount();
    RunCulledRendererDispatch(*cull);
    EXPECT_EQ(WillRenderCalls(), (std::vector<std::string>{"Disabling"}));
    EXPECT_EQ(GetRendererScene().GetNodeCount(), before);
    GetRendererScene().ApplyPendingChanges();
    EXPECT_EQ(GetRendererScene().GetNodeCount(), before - 1);
}

// The box is centred on the origin and its handler moves the transform to a height of 40, so the
// callback must see a centre of 0 + 40 = 40.
TEST_F(CulledRendererDispatchTest, TypeCallbacksSeeBoundsMovedByHandlers)
{
    WillRenderHandler* handler = nullptr;
    rendertest::TestBoxRenderer* box = AddRenderer<rendertest::TestBoxRenderer>("Box", &handler);
    box->SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    handler->action = dispatchtest::kMoveTransform;
    // Settles the bounds at the origin before the cull, so the 40 seen later can come only from
    // the handler's move.
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    ASSERT_TRUE(GetGlobalCallbacks().visibleRenderersOfType[kRendererMesh].Register(&RecordVisibleBoxes));
    CullEverything();
    RunCulledRendererDispatch(*cull);
    EXPECT_EQ(s_TypeCallbackCalls, 1u);
    EXPECT_EQ(s_SeenCentresY, (std::vector<float>{40.0f}));
}

// The outer list holds the nesting renderer and three more, hence the single entry of 4. An inner
// dispatch that shared the outer one's lists would change that size, and one that reported its
// empty lists would add an entry.
TEST_F(CulledRendererDispatchTest, ADispatchRunFromAHandlerLeavesTheOuterListsWhole)
{
    // Cleared here because the fixture's SetUp does not do it.
    s_TypeListSizes.clear();
    WillRenderHandler* handler = nullptr;
    AddRenderer<rendertest::TestStripRenderer>("Nesting", &handler);
    handler->action = dispatchtest::kNestedDispatch;
    for (int i = 0; i < 3; ++i)
        AddRenderer<rendertest::TestStripRenderer>("S" + std::to_string(i));
    ASSERT_TRUE(GetGlobalCallbacks().visibleRenderersOfType[kRendererLine].Register(&RecordTypeListSize));
    CullEverything();
    // The inner cull sees nothing, so its dispatch hands on empty lists.
    CullResults* inner = CreateCullResults();
    dispatchtest::NestedCull() = inner;
    RunCulledRendererDispatch(*cull);
    // Reset before the inner cull is destroyed, so that no later handler can reach a dead cull.
    dispatchtest::NestedCull() = nullptr;
    DestroyCullResults(inner);
    EXPECT_EQ(WillRenderCalls(), (std::vector<std::string>{"Nesting"}));
    EXPECT_EQ(s_TypeListSizes, (std::vector<uint32_t>{4u}));
}

// Filtering straight over scene nodes: emptied slots, nodes waiting for removal, either tag or
// both, over several sources and batches.
struct DispatchFakeRenderer : BaseRenderer
{
    // Carries little more than a type. Layer and materials answer zero, which is enough because
    // these tests collect renderers and never draw them.
    explicit DispatchFakeRenderer(RendererType type) : BaseRenderer(type) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
};

// Does nothing when called; being registered is what makes the dispatch collect a type.
void IgnoreVisibleLines(VisibleRendererList*, uint32_t, const CullingContext&, const CullingParameters&) {}

// Fills a cull by hand, without a scene: the nodes and visible indices live in the fixture's
// vectors and the cull only points at them. The line type is wanted in every test, since SetUp
// registers its callback.
class CulledRendererFilterTest : public JobSystemFixture
{
protected:
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        ASSERT_TRUE(GetGlobalCallbacks().visibleRenderersOfType[kRendererLine].Register(&IgnoreVisibleLines));
        cull = CreateCullResults();
        // Row sizes: two batches in the dynamic row, one in the static row, none in the others.
        const int32_t sizes[kCullSourceRangeCount] = {40, 2100, 0, 0, 0};
        for (int32_t row = 0; row < kCullSourceRangeCount; ++row)
        {
            std::vector<SceneNode>& rowNodes = nodes[row];
            for (int32_t i = 0; i < sizes[row]; ++i)
            {
                // Types alternate between line (always collected), mesh (collected in some tests)
                // and sprite (never); a few emptied slots.
                BaseRenderer* renderer = i % 13 == 5 ? nullptr : (i % 3 == 0 ? &wanted : (i % 3 == 1 ? &mesh : &other));
                SceneNode node = SceneNode::Make(renderer, 0);
                // Emptied slots carry the flag too, so a filter that looked at the flag alone
                // would collect a null renderer, as at node 5. Node 9 is a flagged line and
                // belongs in both lists; node 23 is a flagged sprite and belongs in the
                // will-render list only.
                node.SetFlag(kSceneNodeWillRenderBit, i % 7 == 2 || i % 13 == 5);
                // Node 37 is flagged for will-render and also waits for removal, so it must be
                // left out.
                node.SetFlag(kSceneNodePendingRemovalBit, i % 11 == 4);
                rowNodes.push_back(node);
            }
            // Every other node visible, in reverse order, so positions and node indices differ.
            for (int32_t i = sizes[row] - 1; i >= 0; i -= 2)
                visible[row].push_back(i);
            // Taken once the row is complete, because adding to a vector can move its storage. The
            // 40 static nodes give 20 visible indices, 39 down to 1, and the 2,100 dynamic ones
            // give 1,050.
            cull->sources.ranges[row].nodes = rowNodes.empty() ? nullptr : rowNodes.data();
            cull->sources.ranges[row].count = uint32_t(rowNodes.size());
            cull->sceneCulling.visible[row].indices = visible[row].empty() ? nullptr : visible[row].data();
            cull->sceneCulling.visible[row].size = int32_t(visible[row].size());
        }
    }
    void TearDown() override
    {
        // The index arrays belong to the fixture's vectors, so the lists are emptied before the
        // cull is destroyed and it finds nothing there to free.
        for (VisibleIndexList& list : cull->sceneCulling.visible)
            list = VisibleIndexList();
        DestroyCullResults(cull);
        GetGlobalCallbacks().visibleRenderersOfType[kRendererLine].Unregister(&IgnoreVisibleLines);
        GetGlobalCallbacks().visibleRenderersOfType[kRendererMesh].Unregister(&IgnoreVisibleLines);
        JobSystemFixture::TearDown();
    }
    // What the dispatch must collect, from one plain walk: the will-render list and the lists of
    // the wanted types.
    void Expected(std::vector<BaseRenderer*>& willRender, std::vector<BaseRenderer*>& lines, std::vector<BaseRenderer*>* meshes) const
    {
        // Rows are walked in index order and each row in the order of its visible list, which is
        // also the order the dispatch has to keep when it joins its batches. A node can land in
        // the will-render list and in its type's list.
        for (int32_t row = 0; row < kCullSourceRangeCount; ++row)
            for (int32_t index : visible[row])
            {
                const SceneNode& node = nodes[row][size_t(index)];
                if (node.renderer == nullptr || node.GetFlag(kSceneNodePendingRemovalBit))
                    continue;
                if (node.GetFlag(kSceneNodeWillRenderBit))
                    willRender.push_back(node.renderer);
                if (node.renderer->GetRendererType() == kRendererLine)
                    lines.push_back(node.renderer);
                // Null means that the test did not ask for meshes.
                if (meshes != nullptr && node.renderer->GetRendererType() == kRendererMesh)
                    meshes->push_back(node.renderer);
            }
    }
    // Strips the entries down to their renderers so they compare directly with the plain walk's
    // list.
    static std::vector<BaseRenderer*> OfType(const CulledDispatchResults& results, RendererType type)
    {
        std::vector<BaseRenderer*> out;
        for (const VisibleRendererList& entry : results.byType[type])
            out.push_back(entry.renderer);
        return out;
    }

    // Three objects serve all the nodes, so one pointer appears many times in a list. The
    // will-render list mixes the three.
    DispatchFakeRenderer wanted{kRendererLine};
    DispatchFakeRenderer mesh{kRendererMesh};
    DispatchFakeRenderer other{kRendererSprite};
    std::vector<SceneNode> nodes[kCullSourceRangeCount];
    std::vector<int32_t> visible[kCullSourceRangeCount];
    CullResults* cull = nullptr;
};

// The result must not depend on the number of workers: the dynamic row makes two batches and the
// static row one, whether two workers run or one.
TEST_F(CulledRendererFilterTest, CollectsWhatAPlainWalkCollectsWithOneOrTwoWorkersAndAcrossReuse)
{
    std::vector<BaseRenderer*> willRender, lines;
    Expected(willRender, lines, nullptr);
    // Without these two checks, a pair of empty lists would compare equal and prove nothing.
    ASSERT_FALSE(willRender.empty());
    ASSERT_FALSE(lines.empty());
    for (int32_t workers : {2, 1})
    {
        // The fixture has already started a job system, so it is stopped and destroyed before
        // another starts with the wanted number of workers. TearDown closes the last one.
        StopJobSystem();
        DestroyJobSystem();
        StartJobSystem(workers);
        // One set used twice: the second dispatch replaces the first's lists.
        CulledDispatchResults results;
        for (int pass = 0; pass < 2; ++pass)
        {
            DispatchCulledRenderers(*cull, results);
            EXPECT_EQ(results.batchCount[kCullSourceDynamic], 2) << workers;
            EXPECT_EQ(results.batchCount[kCullSourceStatic], 1);
            // On the second pass this also shows that the lists were replaced, as appending would
            // double them.
            EXPECT_EQ(std::vector<BaseRenderer*>(results.willRender.begin(), results.willRender.end()), willRender) << workers << " " << pass;
            EXPECT_EQ(OfType(results, kRendererLine), lines) << workers << " " << pass;
            // Visible mesh nodes exist, but no callback asks for them in this test.
            EXPECT_TRUE(results.byType[kRendererMesh].empty());
            EXPECT_TRUE(results.byType[kRendererSprite].empty());
        }
    }
}

// Adds meshes to the lines that SetUp already asked for, so one walk has to feed two type lists
// and the will-render list together.
TEST_F(CulledRendererFilterTest, SeveralWantedTypesEachGetTheirRenderersInOrder)
{
    ASSERT_TRUE(GetGlobalCallbacks().visibleRenderersOfType[kRendererMesh].Register(&IgnoreVisibleLines));
    std::vector<BaseRenderer*> willRender, lines, meshes;
    Expected(willRender, lines, &meshes);
    ASSERT_FALSE(meshes.empty());
    CulledDispatchResults results;
    DispatchCulledRenderers(*cull, results);
    EXPECT_EQ(std::vector<BaseRenderer*>(results.willRender.begin(), results.willRender.end()), willRender);
    EXPECT_EQ(OfType(results, kRendererLine), lines);
    EXPECT_EQ(OfType(results, kRendererMesh), meshes);
    // Sprites have no callback, so their own list stays empty even though flagged sprites are in
    // the will-render list.
    EXPECT_TRUE(results.byType[kRendererSprite].empty());
}
}
