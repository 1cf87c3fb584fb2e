/*
 * Builds game objects for tests through the engine's own creation and component functions.
 * Components are added with their requirements, and the error text of a failed addition goes into
 * the test failure.
 */
#include "Runtime/Testing/Objects/SceneBuilding.h"

#include <gtest/gtest.h>
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"

GameObject& MakeTestGameObject(const char* name, const Vector3f& position, std::initializer_list<const RTTI*> components, Transform* parent)
{
    GameObject* go = CreateGameObject(name, "Transform", nullptr);
    Transform& transform = *go->QueryComponent<Transform>();
    // The parent is attached first, so the position is applied with the transform already in its
    // hierarchy.
    if (parent)
        transform.SetParent(parent);
    transform.SetPosition(position);
    for (const RTTI* type : components)
    {
        core::string error;
        // A failed addition is recorded and the loop goes on with the remaining components.
        EXPECT_NE(AddComponentWithRequirements(*go, type, &error), nullptr) << error.c_str();
    }
    return *go;
}

Component& GetOrAddTestComponent(GameObject& go, const RTTI* type)
{
    if (Component* found = go.QueryComponentByType(type))
        return *found;
    core::string error;
    Component* added = AddComponentWithRequirements(go, type, &error);
    EXPECT_NE(added, nullptr) << error.c_str();
    return *added;
}
