#pragma once
// A component that records the transform messages its game object receives, and helpers that
// build small trees of game objects for the Transform tests.
#include <functional>
#include <string>
#include <vector>
#include "Runtime/Objects/Tests/GameObjectTestClasses.h"

namespace trtest
{
struct Received
{
    std::string gameObject;
    std::string message;
    int32_t flags;
};

std::vector<Received>& ReceivedMessages();
std::vector<int32_t> FlagsReceivedBy(const char* gameObject);

// Handles "OnTransformChanged", "OnBeforeTransformParentChanged", "OnTransformParentChanged" and
// "OnTransformChildrenChanged"; runs onMessage (when set) after recording.
class TransformListener : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(TransformListener, Component)
public:
    using Super::Super;
    std::function<void(TransformListener&, const char* message)> onMessage;
};

// Game objects made by a test, destroyed with their subtrees when the tree goes.
class TestTree
{
public:
    ~TestTree();
    // A root game object with a Transform (and a listener when asked).
    Transform* Root(const char* name, bool listener = false);
    Transform* Child(Transform* parent, const char* name, bool listener = false);

private:
    std::vector<GameObject*> m_Roots;
};
}
