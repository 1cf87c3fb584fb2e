/*
 * Supplies the world that stepping tests run in and the spies that record what it sends.
 * InitializeClass registers one handler per message, and all the handlers end in Record, which
 * turns the message data into a Delivery, appends it to one list shared by all spies and then runs
 * the spy's own action. PhysicsWorld puts a time manager in its slot on top of the basic physics
 * fixture, tracks the game objects it makes and steps by calling player-loop slots. SetUp and
 * TearDown both empty the shared list, so deliveries don't leak between tests.
 */
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"

#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/Objects/SceneBuilding.h"

namespace physicstests
{
namespace
{
// Step calls these slots in the order written here.
const int32_t kPhysicsLoopSlots[] = {34, 46, 53};

// The type of the message data decides how its pointer is read: a collision record, a velocity or,
// for the trigger messages, the other collider itself.
void Record(Object* receiver, const MessageIdentifier& message, MessageData& data)
{
    PhysicsSpy& spy = *static_cast<PhysicsSpy*>(receiver);
    Delivery delivery;
    delivery.message = message.messageName;
    delivery.receiver = spy.GetGameObjectPtr();
    if (data.type == GetCollisionMessageParameterType())
    {
        const CollisionRecord& record = *data.GetPointer<CollisionRecord>();
        delivery.other = record.OtherCollider();
        delivery.view = record.view;
        delivery.relativeVelocity = record.RelativeVelocity();
        delivery.impulse = record.impulse;
        // A record without points has no normal to read, so firstNormal keeps its default.
        if (record.pointCount > 0)
            delivery.firstNormal = record.Normal(0);
    }
    else if (data.type == GetVector3fMessageParameterType())
        delivery.relativeVelocity = *data.GetPointer<Vector3f>();
    else
        delivery.other = data.GetPointer<Collider>();
    // Logged before the action runs, so an action finds its own delivery in the list and any that
    // it causes come after it. The action gets the local copy, which stays valid if the list grows
    // and moves its elements.
    Deliveries().push_back(delivery);
    if (spy.action)
        spy.action(delivery);
}

// The callback signature has no room for the message, so each instantiation carries its own as a
// template argument.
template<const MessageIdentifier& message>
void Handle(Object* receiver, int32_t, MessageData& data) { Record(receiver, message, data); }
} // namespace

IMPLEMENT_OBJECT_CLASS(PhysicsSpy, {.persistentTypeID = kFirstTestPersistentTypeID + 3520, .callbacks = {.initialize = PhysicsSpy::InitializeClass}})

void PhysicsSpy::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(GetTypeStatic(), kOnCollisionEnter, &Handle<kOnCollisionEnter>, GetCollisionMessageParameterType());
    handler.RegisterMessageCallback(GetTypeStatic(), kOnCollisionStay, &Handle<kOnCollisionStay>, GetCollisionMessageParameterType());
    handler.RegisterMessageCallback(GetTypeStatic(), kOnCollisionExit, &Handle<kOnCollisionExit>, GetCollisionMessageParameterType());
    // Trigger messages are registered without a parameter type, which is why Record treats them as
    // the remaining case.
    handler.RegisterMessageCallback(GetTypeStatic(), kOnTriggerEnter, &Handle<kOnTriggerEnter>, nullptr);
    handler.RegisterMessageCallback(GetTypeStatic(), kOnTriggerStay, &Handle<kOnTriggerStay>, nullptr);
    handler.RegisterMessageCallback(GetTypeStatic(), kOnTriggerExit, &Handle<kOnTriggerExit>, nullptr);
    handler.RegisterMessageCallback(GetTypeStatic(), kOnDidVelocityChange, &Handle<kOnDidVelocityChange>, GetVector3fMessageParameterType());
}

std::vector<Delivery>& Deliveries()
{
    static std::vector<Delivery> deliveries;
    return deliveries;
}

// The index must be below 32 for the bit to fit the mask.
uint32_t MessageBit(const MessageIdentifier& message) { return 1u << message.messageIndex; }

uint32_t AllContactMessages()
{
    return MessageBit(kOnCollisionEnter) | MessageBit(kOnCollisionStay) | MessageBit(kOnCollisionExit) | MessageBit(kOnTriggerStay);
}

void PhysicsWorld::SetUp()
{
    PhysicsTest::SetUp();
    time = NewObject<TimeManager>();
    time->Reset();
    time->SetFixedDeltaTime(0.02f);
    SetManagerInContext(kTimeManagerSlot, time);
    SetWorldPlayingThisFrame(true);
    Deliveries().clear();
    pk::calllog::setEnabled(false);
}

// Objects go in reverse order of creation, so a child made under an earlier parent is destroyed
// first. The list is cleared after them because its entries point to game objects and colliders.
// The time manager leaves its slot before it is deleted, and the base fixture stops physics last.
void PhysicsWorld::TearDown()
{
    for (auto it = created.rbegin(); it != created.rend(); ++it)
        DestroyObjectChecked(*it);
    created.clear();
    Deliveries().clear();
    SetWorldPlayingThisFrame(false);
    SetManagerInContext(kTimeManagerSlot, nullptr);
    DestroySingleObject(time);
    PhysicsTest::TearDown();
}

GameObject& PhysicsWorld::Make(const char* name, const Vector3f& position, std::initializer_list<const RTTI*> components, Transform* parent)
{
    GameObject& go = MakeTestGameObject(name, position, components, parent);
    created.push_back(&go);
    return go;
}

PhysicsSpy& PhysicsWorld::AddSpy(GameObject& go, uint32_t answered)
{
    // One spy per game object: a second call adds handlers to it, as editing a script would.
    PhysicsSpy& spy = static_cast<PhysicsSpy&>(GetOrAddTestComponent(go, PhysicsSpy::GetTypeStatic()));
    // Bits are added and not replaced, so earlier handlers stay. The game object keeps a combined
    // mask of what its components answer, which has to be rebuilt after the change.
    spy.answered |= answered;
    go.UpdateMessageMask();
    return spy;
}

// Each round runs all the slots before the next round begins. An empty slot is skipped.
void PhysicsWorld::Step(int count)
{
    for (int i = 0; i < count; ++i)
        for (int32_t slot : kPhysicsLoopSlots)
            if (PlayerLoopFunction function = GetPlayerLoopCallbacks().slots[slot])
                function();
}
} // namespace physicstests
