#pragma once
// A fixture for the binding tests: materials and renderers available, the type tree cache and the
// property binding cache created, and every game object made through it destroyed afterwards.
#include <vector>
#include "Modules/Animation/Bindings/CurveKeyTable.h"
#include "Modules/Animation/Bindings/CurveTarget.h"
#include "Runtime/Testing/Animation/BindingTestSupport.h"
#include "Runtime/Testing/Shaders/MaterialTestSupport.h"

class GameObject;
class Renderer;

namespace bindingtest
{
class CurveBindingTest : public materialtests::MaterialFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    GameObject* Node(const char* name, GameObject* parent = nullptr);
    // A game object with a test renderer holding `materialCount` copies of `material`.
    Renderer* RendererWith(Material* material, int32_t materialCount);
    template<class T>
    T* AddTo(GameObject& go)
    {
        return static_cast<T*>(AddComponent(go, T::GetTypeStatic()));
    }
    Component* AddComponent(GameObject& go, const RTTI* type);
    CurveKey Key(const char* path, const RTTI* type, const char* attribute);

    std::vector<GameObject*> roots;
};
}
