#include "Modules/UI/Tests/UITestScene.h"
#include "Runtime/Core/Containers/String.h"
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
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    ASSERT_NE(GetCanvasManager(), nullptr);
    tags = NewObject<TagManager>();
    tags->Reset();
    SetManagerInContext(kTagManagerSlot, tags);
}

void UIScene::TearDown()
{
    for (auto it = created.rbegin(); it != created.rend(); ++it)
        DestroyGameObjectHierarchy(**it);
    created.clear();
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

GameObject& UIScene::ObjectOf(Component& c) { return c.GetGameObject(); }
Transform& UIScene::TransformOf(Component& c) { return *c.GetGameObject().QueryTransform(); }
} // namespace uitests
