/*
 * Logs the messages that spy components receive into one process-wide list and drives a playing 2D
 * world in fixed steps for tests. Class initialization registers a handler for each message of
 * interest; the collision and trigger handlers share Record, which appends an entry and then runs
 * the spy's action, while the transform-changed handler first checks the spy's own mask. The world
 * fixture empties the log at both ends of a test, so entries do not leak from one test into the
 * next. Objects made through Make are destroyed in reverse order before the module stops.
 */
#include "Modules/Physics2D/Tests/Physics2DWorldFixture.h"

#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Testing/Objects/SceneBuilding.h"

namespace physics2dtests
{
namespace
{
const int32_t kFixedStepSlot = 47;

void Record(Object* receiver, const MessageIdentifier& message, MessageData& data)
{
    // The cast is unchecked: it holds because these handlers are registered for the spy's class
    // alone.
    Physics2DSpy& spy = *static_cast<Physics2DSpy*>(receiver);
    Delivery2D delivery;
    delivery.message = message.messageName;
    delivery.receiver = spy.GetGameObjectPtr();
    // The payload type decides how the data is read. Whatever is not a contact report is read as a
    // Collider2D, so a message with another payload needs its own handler.
    if (data.type == GetCollision2DMessageParameterType())
    {
        const ContactReport2D& report = *data.GetPointer<ContactReport2D>();
        FillCollision2D(report, delivery.collision);
        delivery.recordCount = int32_t(report.points.size());
    }
    else
        delivery.other = data.GetPointer<Collider2D>();
    // Logged before the action runs, so an action that counts deliveries sees this one. The action
    // gets the local entry, which stays valid even if a nested delivery makes the vector grow.
    Deliveries2D().push_back(delivery);
    if (spy.action)
        spy.action(delivery);
}

// The callback receives no message identifier, so the identifier is a template argument and each
// instantiation is a plain function that knows its message.
template<const MessageIdentifier& message>
void Handle(Object* receiver, int32_t, MessageData& data) { Record(receiver, message, data); }

// The write-back's message to a moved body: only who heard it. Every spy's game object is sent
// it; only spies that asked for it log it.
void HandleTransformChanged(Object* receiver, int32_t, MessageData&)
{
    Physics2DSpy& spy = *static_cast<Physics2DSpy*>(receiver);
    if ((spy.answered & (1u << kOnTransformChanged.messageIndex)) == 0)
        return;
    Delivery2D delivery;
    delivery.message = kOnTransformChanged.messageName;
    delivery.receiver = spy.GetGameObjectPtr();
    Deliveries2D().push_back(delivery);
    if (spy.action)
        spy.action(delivery);
}

// The shift needs a message index below 32, the width of the mask.
uint32_t Bit(const MessageIdentifier& message) { return 1u << message.messageIndex; }
} // namespace

IMPLEMENT_OBJECT_CLASS(Physics2DSpy, {.persistentTypeID = kFirstTestPersistentTypeID + 5270, .callbacks = {.initialize = Physics2DSpy::InitializeClass}})

void Physics2DSpy::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(GetTypeStatic(), kOnCollisionEnter2D, &Handle<kOnCollisionEnter2D>, GetCollision2DMessageParameterType());
    handler.RegisterMessageCallback(GetTypeStatic(), kOnCollisionStay2D, &Handle<kOnCollisionStay2D>, GetCollision2DMessageParameterType());
    handler.RegisterMessageCallback(GetTypeStatic(), kOnCollisionExit2D, &Handle<kOnCollisionExit2D>, GetCollision2DMessageParameterType());
    handler.RegisterMessageCallback(GetTypeStatic(), kOnTriggerEnter2D, &Handle<kOnTriggerEnter2D>, Collider2D::GetTypeStatic());
    handler.RegisterMessageCallback(GetTypeStatic(), kOnTriggerStay2D, &Handle<kOnTriggerStay2D>, Collider2D::GetTypeStatic());
    handler.RegisterMessageCallback(GetTypeStatic(), kOnTriggerExit2D, &Handle<kOnTriggerExit2D>, Collider2D::GetTypeStatic());
    handler.RegisterMessageCallback(GetTypeStatic(), kOnTransformChanged, &HandleTransformChanged, GetIntMessageParameterType());
}

std::vector<Delivery2D>& Deliveries2D()
{
    // Created on first use and shared by all tests of the process. References to its elements do
    // not survive a later push.
    static std::vector<Delivery2D> deliveries;
    return deliveries;
}

uint32_t TransformChangedMessage2D()
{
    return Bit(kOnTransformChanged);
}

uint32_t AllContactMessages2D()
{
    // The trigger messages are not filtered by the mask: every handler hears them.
    return Bit(kOnCollisionEnter2D) | Bit(kOnCollisionStay2D) | Bit(kOnCollisionExit2D);
}

int CountDeliveries(const char* message, const GameObject* receiver)
{
    int count = 0;
    // The message is compared by its text, not by pointer; a null receiver counts deliveries to
    // every object.
    for (const Delivery2D& d : Deliveries2D())
        if (d.message == message && (!receiver || d.receiver == receiver))
            ++count;
    return count;
}

void Physics2DWorld::SetUp()
{
    Physics2DTest::SetUp();
    settings->SetGravity(Vector2f(0.0f, -9.81f));
    SetWorldPlayingThisFrame(true);
    Deliveries2D().clear();
}

void Physics2DWorld::TearDown()
{
    // Children made after their parents go first, so no pointer in the list is left to an object
    // its parent took along.
    for (auto it = created.rbegin(); it != created.rend(); ++it)
        DestroyObjectChecked(*it);
    created.clear();
    // Cleared after the destruction, so that whatever it logged goes too.
    Deliveries2D().clear();
    SetWorldPlayingThisFrame(false);
    Physics2DTest::TearDown();
}

GameObject& Physics2DWorld::Make(const char* name, const Vector3f& position, std::initializer_list<const RTTI*> components, Transform* parent)
{
    GameObject& go = MakeTestGameObject(name, position, components, parent);
    created.push_back(&go);
    return go;
}

Physics2DSpy& Physics2DWorld::AddSpy(GameObject& go, uint32_t answered)
{
    Physics2DSpy& spy = static_cast<Physics2DSpy&>(GetOrAddTestComponent(go, Physics2DSpy::GetTypeStatic()));
    // Bits are added, so a second call on the same object widens what the spy answers. The
    // object's mask is then rebuilt, as the spy joined before its bits were set.
    spy.answered |= answered;
    go.UpdateMessageMask();
    return spy;
}

void Physics2DWorld::Step(int count)
{
    for (int i = 0; i < count; ++i)
        GetPlayerLoopCallbacks().slots[kFixedStepSlot]();
}
} // namespace physics2dtests
