#pragma once
// A headless scene for the canvas tests: the object model with the UI classes started, a tag
// manager with the built-in sorting layer, and game objects with RectTransforms that the fixture
// destroys at the end.
#include <gtest/gtest.h>
#include <vector>
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"

class GameObject;
class Material;
class Mesh;
class TagManager;

namespace uitests
{
class UIScene : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    GameObject& MakeObject(const char* name, GameObject* parent = nullptr);
    template<class T> T& Add(GameObject& go) { return *static_cast<T*>(AddByType(go, T::GetTypeStatic())); }
    Canvas& MakeCanvas(const char* name, GameObject* parent = nullptr) { return Add<Canvas>(MakeObject(name, parent)); }
    // A canvas renderer on a new child of the canvas's object, attached and synced, so that its
    // dirty bits start at zero.
    CanvasRenderer& MakeAttachedRenderer(Canvas& canvas, const char* name = "Renderer");
    static GameObject& ObjectOf(Component& c);
    static Transform& TransformOf(Component& c);

    CanvasManager& Manager() { return *GetCanvasManager(); }
    // A mesh of `subMeshes` 10 x 10 quads side by side, each its own sub-mesh; width 0 makes
    // quads without area. Destroyed by the fixture.
    Mesh& MakeMesh(const char* name, uint32_t subMeshes, float width = 10.0f);
    Material& MakeMaterial();
    // A renderer under `parent` drawing `mesh` with one new material per sub-mesh.
    CanvasRenderer& MakeDrawingRenderer(GameObject& parent, Mesh& mesh, const char* name = "Renderer");
    // The frame's canvas update, then the wait for every canvas's build.
    void RunCanvasFrame();

    std::vector<GameObject*> created;
    std::vector<Mesh*> meshes;
    std::vector<Material*> materials;
    TagManager* tags = nullptr;

private:
    Component* AddByType(GameObject& go, const RTTI* type);
};
} // namespace uitests
