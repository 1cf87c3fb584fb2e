// Canvas rules and the canvas manager's order, on canvases in a headless scene.
#include "Modules/UI/Tests/UITestScene.h"

#include <cmath>
#include <limits>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/TagManager.h"

namespace uitests
{
namespace
{
class CanvasRules : public UIScene
{
protected:
    Canvas& MakeOverlay(const char* name, int32_t order)
    {
        Canvas& canvas = MakeCanvas(name);
        canvas.SetRenderMode(kRenderModeOverlay);
        canvas.SetSortingOrder(order);
        return canvas;
    }
    // The camera is stored by instance id and needs to be alive: without one the canvas would
    // count as overlay and sort among the overlay canvases.
    Canvas& MakeCameraCanvas(const char* name, float planeDistance)
    {
        Canvas& canvas = MakeCanvas(name);
        GameObject& cameraObject = MakeObject("Camera");
        Camera& camera = Add<Camera>(cameraObject);
        canvas.SetRenderMode(kRenderModeCamera);
        canvas.SetWorldCamera(camera.GetInstanceID());
        canvas.SetPlaneDistance(planeDistance);
        return canvas;
    }
};

TEST_F(CanvasRules, ANewCanvasIsAWorldCanvasWithTheDefaults)
{
    Canvas& canvas = MakeCanvas("Canvas");
    EXPECT_EQ(canvas.GetRenderMode(), kRenderModeWorld);
    EXPECT_EQ(canvas.GetPlaneDistance(), 100.0f);
    EXPECT_EQ(canvas.GetReferencePixelsPerUnit(), 100.0f);
    EXPECT_EQ(canvas.GetScaleFactor(), 1.0f);
    EXPECT_TRUE(canvas.IsRootCanvas());
    // The fixture checks after each test that the shared manager's list is empty, so the first
    // canvas made here gets index 0.
    EXPECT_EQ(Manager().GetCanvasIndex(&canvas), 0);
}

TEST_F(CanvasRules, FloatSettersAbsorbBadValues)
{
    // NaN compares false with everything, so a plain range check can let it through; each setter
    // here has to cope with it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Canvas& canvas = MakeCanvas("Canvas");
    // The setter and CheckConsistency have different floors. The setter raises 0 to 0.0001 and
    // lets 0.0005 pass, and the consistency check then raises that to 0.001.
    canvas.SetScaleFactor(0.0f);
    EXPECT_EQ(canvas.GetScaleFactor(), 0.0001f);
    canvas.SetScaleFactor(nan);
    EXPECT_EQ(canvas.GetScaleFactor(), 0.0001f);
    canvas.SetScaleFactor(0.0005f);
    canvas.CheckConsistency();
    EXPECT_EQ(canvas.GetScaleFactor(), 0.001f);

    canvas.SetPlaneDistance(nan);
    EXPECT_EQ(canvas.GetPlaneDistance(), 100.0f);
    canvas.SetReferencePixelsPerUnit(nan);
    EXPECT_EQ(canvas.GetReferencePixelsPerUnit(), 100.0f);
    // The setter returns the value held to 0 to 1, with NaN turned into 0. The getter need not
    // agree with it: after a 0 it reads 0.1, while 1 reads as 1.
    EXPECT_EQ(canvas.SetSortingGridNormalizedSize(nan), 0.0f);
    EXPECT_EQ(canvas.SetSortingGridNormalizedSize(2.0f), 1.0f);
    EXPECT_EQ(canvas.GetSortingGridNormalizedSize(), 1.0f);
    EXPECT_EQ(canvas.SetSortingGridNormalizedSize(0.0f), 0.0f);
    EXPECT_EQ(canvas.GetSortingGridNormalizedSize(), 0.1f);
}

TEST_F(CanvasRules, OverlayCanvasesAreInsertedByOrderAndOthersAppended)
{
    Canvas& a = MakeOverlay("A", 5);
    Canvas& b = MakeOverlay("B", 1);
    Canvas& c = MakeOverlay("C", 5);
    Canvas& d = MakeOverlay("D", 3);
    Canvas& world = MakeCanvas("World");
    // A manager of the test's own is used because MakeCanvas has already entered the canvases in
    // the shared one. The order of this list depends only on the calls below.
    CanvasManager manager;
    for (Canvas* canvas : {&a, &b, &c, &d})
        manager.AddCanvas(canvas);
    // A world canvas goes to the end even though an unsorted list would take it anywhere.
    manager.AddCanvas(&world);
    // Adding a canvas that is already listed changes nothing, so the size stays 5.
    manager.AddCanvas(&a);
    const dynamic_array<Canvas*>& list = manager.GetCanvases();
    ASSERT_EQ(list.size(), 5u);
    // Traced by order: A (5) stands alone, B (1) goes before it, C (5) goes after its equal A, and
    // D (3) lands between B and A. Equal orders keep the order in which they were added.
    EXPECT_EQ(list[0], &b);
    EXPECT_EQ(list[1], &d);
    EXPECT_EQ(list[2], &a);
    EXPECT_EQ(list[3], &c);
    EXPECT_EQ(list[4], &world);
}

TEST_F(CanvasRules, ResortingPutsOverlaysFirstAndFartherCameraCanvasesFirst)
{
    Canvas& world = MakeCanvas("World");
    Canvas& near = MakeCameraCanvas("Near", 10.0f);
    Canvas& far = MakeCameraCanvas("Far", 100.0f);
    Canvas& second = MakeOverlay("Second", 2);
    Canvas& first = MakeOverlay("First", 2);
    // If its camera were missing, this canvas would count as overlay and the expected order below
    // would no longer hold.
    ASSERT_EQ(near.GetRenderMode(), kRenderModeCamera);
    CanvasManager manager;
    for (Canvas* canvas : {&world, &near, &far, &first, &second})
        manager.AddCanvas(canvas);
    // The world canvas went in first and the near camera canvas before the far one, so the
    // expected order can only come from this sort.
    manager.SortCanvases();
    const dynamic_array<Canvas*>& list = manager.GetCanvases();
    ASSERT_EQ(list.size(), 5u);
    // Equal overlay orders go by instance id, lower first.
    Canvas* lowerId = first.GetInstanceID() < second.GetInstanceID() ? &first : &second;
    EXPECT_EQ(list[0], lowerId);
    EXPECT_EQ(list[1], lowerId == &first ? &second : &first);
    // The plane at distance 100 comes before the one at 10, so that the nearer canvas is drawn
    // over the farther one.
    EXPECT_EQ(list[2], &far);
    EXPECT_EQ(list[3], &near);
    EXPECT_EQ(list[4], &world);
}

TEST_F(CanvasRules, ACameraCanvasWithoutALiveCameraCountsAsOverlay)
{
    Canvas& canvas = MakeCameraCanvas("Canvas", 50.0f);
    EXPECT_EQ(canvas.GetRenderMode(), kRenderModeCamera);
    Camera* camera = canvas.GetWorldCameraPtr();
    ASSERT_NE(camera, nullptr);
    DestroyObjectChecked(camera);
    // Only the mode in effect falls back to overlay. The canvas's own setting stays on camera, so
    // losing the camera does not overwrite what was chosen.
    EXPECT_EQ(canvas.GetRenderMode(), kRenderModeOverlay);
    EXPECT_EQ(canvas.GetOwnRenderMode(), kRenderModeCamera);
}

TEST_F(CanvasRules, NestedCanvasesFollowTheirRootUnlessTheyOverrideSorting)
{
    Canvas& root = MakeCanvas("Root");
    root.SetRenderMode(kRenderModeOverlay);
    root.SetSortingOrder(4);
    Canvas& nested = Add<Canvas>(MakeObject("Nested", &ObjectOf(root)));
    ASSERT_EQ(nested.GetParentCanvas(), &root);
    EXPECT_EQ(root.GetNestedCanvases().size(), 1u);
    // Not listed: its render order is the list's length.
    EXPECT_EQ(Manager().GetCanvasIndex(&nested), int32_t(Manager().GetCanvases().size()));

    // While the nested canvas follows its root, a new order is dropped, not kept for later: its
    // own order stays 0 and it reports the root's 4.
    nested.SetSortingOrder(9);
    EXPECT_EQ(nested.GetOwnSortingOrder(), 0);
    EXPECT_EQ(nested.GetSortingOrder(), 4);

    // Overriding moves the canvas from its root's nested list to the manager's list. An index
    // below the list's length shows that it is listed there.
    nested.SetOverrideSorting(true);
    EXPECT_TRUE(root.GetNestedCanvases().empty());
    EXPECT_LT(Manager().GetCanvasIndex(&nested), int32_t(Manager().GetCanvases().size()));
    // The order has to be set again, since the earlier 9 was refused.
    nested.SetSortingOrder(9);
    EXPECT_EQ(nested.GetSortingOrder(), 9);
    nested.SetOverrideSorting(false);
    EXPECT_EQ(root.GetNestedCanvases().size(), 1u);
    EXPECT_EQ(Manager().GetCanvasIndex(&nested), int32_t(Manager().GetCanvases().size()));

    // With its parent disabled, the nested canvas draws on its own.
    root.SetEnabled(false);
    // Disabling the root cuts the link to the parent and puts the nested canvas in the manager's
    // list; enabling the root restores the link.
    EXPECT_EQ(nested.GetParentCanvas(), nullptr);
    EXPECT_LT(Manager().GetCanvasIndex(&nested), int32_t(Manager().GetCanvases().size()));
    root.SetEnabled(true);
    EXPECT_EQ(nested.GetParentCanvas(), &root);
}

TEST_F(CanvasRules, GroupAlphaOfACanvasComesFromItsObjectAndAbove)
{
    GameObject& parent = MakeObject("Parent");
    Add<CanvasGroup>(parent).SetAlpha(0.5f);
    Canvas& canvas = Add<Canvas>(MakeObject("Canvas", &parent));
    CanvasGroup& own = Add<CanvasGroup>(ObjectOf(canvas));
    own.SetAlpha(0.5f);
    // A canvas counts the group on its own object together with those above it, 0.5 x 0.5.
    // Renderers stop short of that group, so its alpha is applied once.
    EXPECT_FLOAT_EQ(canvas.GetInheritedAlpha(), 0.25f);
    // The canvas's own group still counts, but it now ends the walk upwards, which leaves 0.5.
    own.SetIgnoreParentGroups(true);
    EXPECT_FLOAT_EQ(canvas.GetInheritedAlpha(), 0.5f);
    own.SetEnabled(false);
    EXPECT_FLOAT_EQ(canvas.GetInheritedAlpha(), 0.5f);
}

TEST_F(CanvasRules, SwitchingToOverlayTakesTheDefaultSortingLayer)
{
    Canvas& canvas = MakeCanvas("Canvas");
    const int32_t defaultLayer = int32_t(tags->GetSortingLayerUniqueIDFromName(core::string("Default")));
    // An id no layer has is refused, so the default layer is the only one a scene without
    // layers of its own can end on.
    canvas.SetSortingLayerID(12345);
    // The refused id leaves the stored layer at its initial 0. The change to overlay is what
    // replaces it with the default layer's unique id.
    EXPECT_EQ(canvas.GetOwnSortingLayerID(), 0);
    canvas.SetRenderMode(kRenderModeOverlay);
    EXPECT_EQ(canvas.GetOwnSortingLayerID(), defaultLayer);
    EXPECT_EQ(canvas.GetSortingLayerName(), core::string("Default"));
    // Overlay canvases keep their layer.
    canvas.SetSortingLayerID(defaultLayer + 1);
    EXPECT_EQ(canvas.GetOwnSortingLayerID(), defaultLayer);
}

TEST_F(CanvasRules, ARendererChangedOnAnInactiveCanvasIsNotRecorded)
{
    Canvas& canvas = MakeCanvas("Canvas");
    CanvasRenderer& renderer = MakeAttachedRenderer(canvas);
    // MakeAttachedRenderer leaves the renderer clean, so the entry in the manager's dirty list
    // comes from this call.
    renderer.SetColor(ColorRGBAf(1, 0, 0, 1));
    EXPECT_TRUE(Manager().IsRendererDirty(&canvas, &renderer));
    Manager().SyncDirtyRenderers(&canvas);
    EXPECT_EQ(Manager().GetDirtyRendererCount(&canvas), 0u);

    ObjectOf(canvas).SetActive(false);
    // The manager is called directly, without a setter, which shows that the manager itself turns
    // away a renderer whose canvas is inactive.
    Manager().AddDirtyRenderer(&canvas, &renderer);
    EXPECT_FALSE(Manager().IsRendererDirty(&canvas, &renderer));
    ObjectOf(canvas).SetActive(true);
}
} // namespace
} // namespace uitests
