/*
 * Sets up the binding caches around each test and destroys the objects the test made. Objects
 * created through the helpers hang below a recorded root, and teardown destroys those roots while
 * the caches and the material fixture still exist, then takes these down in the reverse order of
 * setup.
 */
#include "Runtime/Testing/Animation/CurveBindingFixture.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Modules/Animation/Bindings/TypeTreeCache.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"

namespace bindingtest
{
void CurveBindingTest::SetUp()
{
    rendertest::EnsureRendererEnvironment();
    MaterialFixture::SetUp();
    InitAnimationSetBindings();
    CreateTypeTreeCache();
    CreatePropertyBindingCache();
}

void CurveBindingTest::TearDown()
{
    for (GameObject* go : roots)
        DestroyGameObjectHierarchy(*go);
    DestroyPropertyBindingCache();
    DestroyTypeTreeCache();
    MaterialFixture::TearDown();
}

GameObject* CurveBindingTest::Node(const char* name, GameObject* parent)
{
    GameObject* go = MakeNode(name, parent);
    // A child goes with its root's hierarchy, so recording it too would destroy it twice.
    if (parent == nullptr)
        roots.push_back(go);
    return go;
}

Renderer* CurveBindingTest::RendererWith(Material* material, int32_t materialCount)
{
    Renderer* renderer = rendertest::NewRendererObject<rendertest::TestBoxRenderer>("Body");
    roots.push_back(&renderer->GetGameObject());
    // The slots have to exist before they are filled; all of them refer to the same material by
    // instance id.
    renderer->SetMaterialCount(materialCount);
    for (int32_t i = 0; i < materialCount; ++i)
        renderer->SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), i);
    return renderer;
}

Component* CurveBindingTest::AddComponent(GameObject& go, const RTTI* type)
{
    return AttachNewComponentUnchecked(go, type);
}

CurveKey CurveBindingTest::Key(const char* path, const RTTI* type, const char* attribute)
{
    CurveKey key;
    key.path = path;
    key.type = type;
    key.attribute = attribute;
    // Comes last because the hash is taken from the fields set above; changing one afterwards
    // needs another ComputeHash.
    key.ComputeHash();
    return key;
}
}
