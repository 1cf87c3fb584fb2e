#pragma once
// Scenes built in code for tests: a game object placed with its components, and a component
// fetched or added once. A component that cannot be added fails the test.
#include <initializer_list>
#include "Runtime/Math/Vector3f.h"

class Component;
class GameObject;
class Transform;
struct RTTI;

GameObject& MakeTestGameObject(const char* name, const Vector3f& position, std::initializer_list<const RTTI*> components, Transform* parent = nullptr);
// The game object's component of exactly this class, added when it has none.
Component& GetOrAddTestComponent(GameObject& go, const RTTI* type);
