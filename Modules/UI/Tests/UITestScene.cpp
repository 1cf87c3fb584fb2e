/*
 * Builds and takes down the scene that the canvas tests run in. SetUp makes sure the process-wide
 * parts exist and gives the test a fresh tag manager. The Make functions record what they create
 * in the fixture's lists, except for child objects, which go with their root. RunCanvasFrame runs
 * one canvas update and waits for its jobs, so that a test can read the results. TearDown empties
 * the lists, game objects first, and checks that no canvas is still listed.
 */
#include "Modules/UI/Tests/UITestScene.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace uitests
{
void UIScene::SetUp()
{
    rendertest::EnsureRendererEnvironment();
    playertests::EnsurePlayerObjectModel();
    // The registry and the job system outlive a single test, so they are made only by the first
    // test that finds them missing.
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    if (!JobSystemExists())
        CreateJobSystem(2);
    // A fatal failure in SetUp keeps the test body from running, where Manager() would dereference
    // the null pointer.
    ASSERT_NE(GetCanvasManager(), nullptr);
    tags = NewObject<TagManager>();
    tags->Reset();
    SetManagerInContext(kTagManagerSlot, tags);
}

void UIScene::TearDown()
{
    // Game objects go before the meshes and materials because their renderers refer to those. The
    // list holds only roots, and each takes its children along.
    for (auto it = created.rbegin(); it != created.rend(); ++it)
        DestroyGameObjectHierarchy(**it);
    created.clear();
    for (Mesh* mesh : meshes)
        meshtest::DestroyMesh(mesh);
    meshes.clear();
    for (Material* material : materials)
        DestroySingleObject(material);
    materials.clear();
    // The slot is cleared before the tag manager is destroyed, so the context does not point at a
    // dead object.
    SetManagerInContext(kTagManagerSlot, nullptr);
    DestroySingleObject(tags);
    // Every canvas left the manager with its game object.
    EXPECT_TRUE(Manager().GetCanvases().empty());
}

GameObject& UIScene::MakeObject(const char* name, GameObject* parent)
{
    GameObject* go = CreateGameObject(name, "RectTransform", nullptr);
    if (parent != nullptr)
        go->QueryTransform()->SetParent(parent->QueryTransform());
    else
        created.push_back(go);
    return *go;
}

Component* UIScene::AddByType(GameObject& go, const RTTI* type)
{
    core::string error;
    Component* c = AddComponentWithRequirements(go, type, &error);
    // ASSERT cannot be used in a function that returns a value, so a refused component is reported
    // here with the engine's own reason.
    EXPECT_NE(c, nullptr) << error.c_str();
    return c;
}

CanvasRenderer& UIScene::MakeAttachedRenderer(Canvas& canvas, const char* name)
{
    CanvasRenderer& renderer = Add<CanvasRenderer>(MakeObject(name, &ObjectOf(canvas)));
    renderer.AttachToCanvas(&canvas, false);
    renderer.SyncToRenderItems();
    return renderer;
}

Mesh& UIScene::MakeMesh(const char* name, uint32_t subMeshes, float width)
{
    Mesh* mesh = meshtest::NewMesh(name);
    std::vector<Vector3f> positions;
    // Each quad starts 20 further right whatever its width, so at the usual width of 10 there are
    // gaps of 10: quad 2 spans x from 40 to 50.
    for (uint32_t i = 0; i < subMeshes; ++i)
        for (Vector3f corner : {Vector3f(0, 0, 0), Vector3f(width, 0, 0), Vector3f(width, 10, 0), Vector3f(0, 10, 0)})
            positions.push_back(corner + Vector3f(float(i) * 20, 0, 0));
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetSubMeshCount(subMeshes, false);
    for (uint32_t i = 0; i < subMeshes; ++i)
    {
        // Four vertices per quad make i * 4 the first index. For i = 2 that is 8, and the two
        // triangles are 8, 9, 10 and 8, 10, 11.
        const uint16_t b = uint16_t(i * 4);
        const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)};
        EXPECT_TRUE(mesh->SetIndices16(quad, 6, i, kMeshTopologyTriangles));
    }
    meshes.push_back(mesh);
    return *mesh;
}

Material& UIScene::MakeMaterial()
{
    Material* material = NewObject<Material>();
    materials.push_back(material);
    return *material;
}

CanvasRenderer& UIScene::MakeDrawingRenderer(GameObject& parent, Mesh& mesh, const char* name)
{
    CanvasRenderer& r = Add<CanvasRenderer>(MakeObject(name, &parent));
    r.SetMesh(&mesh);
    // The slots must exist before the materials go in, since an index past the count is refused.
    // The renderer is neither attached nor synced here.
    r.SetMaterialCount(int32_t(mesh.GetSubMeshCount()));
    for (uint32_t i = 0; i < mesh.GetSubMeshCount(); ++i)
        r.SetMaterial(&MakeMaterial(), int32_t(i));
    return r;
}

namespace
{
// Nested canvases are missing from the manager's list, so their builds are reached only by going
// down from each listed canvas.
void WaitForBuilds(Canvas& canvas)
{
    SyncJobFence(canvas.GetBuildFence());
    for (Canvas* nested : canvas.GetNestedCanvases())
        WaitForBuilds(*nested);
}
}

void UIScene::RunCanvasFrame()
{
    // The manager is called directly, so the script callback that the player loop sends before
    // this step is not raised.
    Manager().WillRenderCanvases();
    for (Canvas* canvas : Manager().GetCanvases())
        WaitForBuilds(*canvas);
}

GameObject& UIScene::ObjectOf(Component& c) { return c.GetGameObject(); }
Transform& UIScene::TransformOf(Component& c) { return *c.GetGameObject().QueryTransform(); }
} // namespace uitests
