#pragma once
// A stepping 2D world: the world playing, 20 ms fixed steps through the module's fixed-step slot,
// game objects made with their components, and spy components that log every collision and
// trigger message they answer in one shared order.
#include <functional>
#include <string>
#include <vector>
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Contacts2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Modules/Physics2D/Tests/Physics2DTestFixture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace physics2dtests
{
struct Delivery2D
{
    std::string message;
    GameObject* receiver = nullptr;
    // The trigger message's argument.
    Collider2D* other = nullptr;
    // The collision message's argument as the script side reads it.
    Collision2DValues collision;
    int32_t recordCount = 0;
};

class Physics2DSpy : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(Physics2DSpy, Component)
public:
    Physics2DSpy(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    static void InitializeClass();
    uint32_t GetSupportedMessages() override { return answered; }
    uint32_t answered = 0;
    // Runs inside each delivery to this spy, after it is logged.
    std::function<void(const Delivery2D&)> action;
};

std::vector<Delivery2D>& Deliveries2D();
// The mask bits of a script with the three collision handlers (trigger messages have none).
uint32_t AllContactMessages2D();
// The mask bit of a handler of "OnTransformChanged", which the write-back sends to moved bodies.
uint32_t TransformChangedMessage2D();
int CountDeliveries(const char* message, const GameObject* receiver = nullptr);

class Physics2DWorld : public Physics2DTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // A game object at the position with the named components, added in order.
    GameObject& Make(const char* name, const Vector3f& position, std::initializer_list<const RTTI*> components, Transform* parent = nullptr);
    Physics2DSpy& AddSpy(GameObject& go, uint32_t answered = AllContactMessages2D());
    // Fixed steps through the player loop's 2D slot.
    void Step(int count = 1);
    template<class T> static T* Get(GameObject& go) { return go.QueryComponent<T>(); }
    static Transform& TransformOf(GameObject& go) { return *go.QueryComponent<Transform>(); }

    std::vector<GameObject*> created;
};
} // namespace physics2dtests
