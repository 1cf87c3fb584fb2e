#pragma once
// A small world for stepping: a time manager with 20 ms fixed steps, the world playing, and the
// module's three player-loop functions called through their slots. Spy components answer the
// contact and trigger messages a test names and log every delivery in one shared order.
#include <functional>
#include <string>
#include <vector>
#include "Modules/Physics/PhysicsContactReporter.h"
#include "Modules/Physics/PrimitiveColliders.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/Tests/PhysicsTestFixture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

class TimeManager;

namespace physicstests
{
struct Delivery
{
    std::string message;
    GameObject* receiver = nullptr;
    // The other collider (trigger messages) or the collision record's reading of it.
    Collider* other = nullptr;
    int view = -1;
    // The record's reading, or the velocity a body reports after the step.
    Vector3f relativeVelocity;
    Vector3f impulse;
    Vector3f firstNormal;
};

class PhysicsSpy : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(PhysicsSpy, Component)
public:
    PhysicsSpy(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    static void InitializeClass();
    uint32_t GetSupportedMessages() override { return answered; }
    uint32_t answered = 0;
    // Runs inside each delivery to this spy, after it is logged.
    std::function<void(const Delivery&)> action;
};

std::vector<Delivery>& Deliveries();
uint32_t MessageBit(const MessageIdentifier& message);
// Every message a script with all six contact and trigger handlers answers.
uint32_t AllContactMessages();

class PhysicsWorld : public PhysicsTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // A game object at the position with the named components, added in order.
    GameObject& Make(const char* name, const Vector3f& position, std::initializer_list<const RTTI*> components, Transform* parent = nullptr);
    // Adds the spy, or more handlers to the one there.
    PhysicsSpy& AddSpy(GameObject& go, uint32_t answered);
    void Step(int count = 1);
    template<class T> static T* Get(GameObject& go) { return go.QueryComponent<T>(); }
    static Transform& TransformOf(GameObject& go) { return *go.QueryComponent<Transform>(); }
    std::vector<GameObject*> created;
    TimeManager* time = nullptr;
};
} // namespace physicstests
