// Collision and trigger events reaching scripts: one message pair per receiver, the per-object
// query, the trigger message's age clamp, and handlers that destroy or clear what is being sent.
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <vector>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Events/ParticleCollisionEvents.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace collisioneventtests
{
// One delivered message, by instance id: the game object that got it, and the game object passed
// along with it, or 0 if there was none.
struct Received
{
    int32_t target;
    int32_t argument;
};

// Notes every "OnParticleCollision" its game object receives, and may run an action then.
class ParticleCollisionListener : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(ParticleCollisionListener, Component)
public:
    ParticleCollisionListener(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    static void InitializeClass()
    {
        // The collision message is registered with a GameObject as its argument, which Receive
        // reads back from the data; the trigger message below carries no argument.
        GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnParticleCollision, &Receive, GameObject::GetTypeStatic());
        GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnParticleTrigger, &ReceiveTrigger, nullptr);
    }
    static void Receive(Object* receiver, int32_t, MessageData& data)
    {
        ParticleCollisionListener& self = *static_cast<ParticleCollisionListener*>(receiver);
        GameObject* argument = data.GetPointer<GameObject>();
        // The entry is written before any action runs, because the action may destroy objects,
        // this listener's own among them.
        Log().push_back(Received{self.GetGameObjectPtr()->GetInstanceID(), argument ? argument->GetInstanceID() : 0});
        if (self.onReceive)
        {
            // The action is moved out of the listener before it runs. It therefore runs once only,
            // and if it destroys the listener, neither the running function nor a later line
            // depends on the dead object.
            auto action = self.onReceive;
            self.onReceive = nullptr;
            action();
        }
    }
    // Unlike Receive, this leaves onReceive in place, so the action runs on each trigger message
    // until the test clears it.
    static void ReceiveTrigger(Object* receiver, int32_t, MessageData&)
    {
        ParticleCollisionListener& self = *static_cast<ParticleCollisionListener*>(receiver);
        ++TriggerCount();
        if (self.onReceive)
            self.onReceive();
    }
    // One log is shared by all listeners, which makes the order of messages across different
    // objects visible. It outlives a single test, so SetUp has to clear it.
    static std::vector<Received>& Log()
    {
        static std::vector<Received> log;
        return log;
    }
    static int& TriggerCount()
    {
        static int count = 0;
        return count;
    }
    std::function<void()> onReceive;
};
// The initialize hook runs InitializeClass, without which no message would reach the two receive
// functions.
IMPLEMENT_OBJECT_CLASS(ParticleCollisionListener,
    {.persistentTypeID = kFirstTestPersistentTypeID + 15802, .callbacks = {.initialize = ParticleCollisionListener::InitializeClass}})
}

namespace
{
using collisioneventtests::ParticleCollisionListener;
using collisioneventtests::Received;

// The same id is passed for the last two parameters, so a test can read the receiver back as the
// collider id. The x position tells events of one receiver apart.
ParticleCollisionEventRecord Event(int32_t receiver, float x = 0.0f)
{
    ParticleCollisionEventRecord e;
    MakeCollisionEvent(e, Vector3f(x, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0), receiver, receiver);
    return e;
}

class ParticleCollisionEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        playertests::EnsurePlayerObjectModel();
        ParticleCollisionListener::Log().clear();
        ParticleCollisionListener::TriggerCount() = 0;
        m_System = Make("System", true);
        GameObject* first = Make("First", false);
        GameObject* second = Make("Second", false);
        // A is the collider whose receiver id sorts first.
        const bool firstIsSmaller = TransformId(first) < TransformId(second);
        // Events are sent in order of receiver id, and creation order does not promise which id is
        // smaller, so the two objects are swapped when needed.
        m_A = firstIsSmaller ? first : second;
        m_B = firstIsSmaller ? second : first;
    }
    void TearDown() override
    {
        // Some tests destroy their objects: only those still alive are destroyed here.
        for (int32_t id : m_MadeIds)
            if (Object* alive = FindObjectInIdMap(id))
                DestroyGameObjectHierarchy(*static_cast<GameObject*>(alive));
    }
    GameObject* Make(const char* name, bool withSystem)
    {
        // The component names form a list ended by null. Without a system, the conditional
        // argument is itself that null and ends the list one entry early.
        GameObject* go = CreateGameObject(name, "Transform", "ParticleCollisionListener", withSystem ? "ParticleSystem" : nullptr, nullptr);
        // The id is kept rather than the pointer, because a test may destroy the object; looking
        // up a stale id finds nothing, while a stale pointer would dangle.
        m_MadeIds.push_back(go->GetInstanceID());
        return go;
    }
    static int32_t TransformId(GameObject* go) { return go->QueryComponent<Transform>()->GetInstanceID(); }
    static ParticleCollisionListener& Listener(GameObject* go) { return *go->QueryComponent<ParticleCollisionListener>(); }
    ParticleSystem& System() { return *m_System->QueryComponent<ParticleSystem>(); }
    ParticleCollisionEventList ThreeOnAAndTwoOnB()
    {
        ParticleCollisionEventList events;
        const int32_t a = TransformId(m_A), b = TransformId(m_B);
        // The ids are mixed on purpose, and x counts up from 0 to 4 in the order of insertion.
        // After sorting, A's run holds the events with x 1, 2 and 4, and B's run those with 0 and
        // 3.
        for (int32_t id : {b, a, a, b, a})
            events.push_back(Event(id, float(events.size())));
        // Sending and querying work on runs of equal receivers, so each receiver's events must lie
        // side by side.
        SortCollisionEvents(events);
        return events;
    }

    GameObject* m_System = nullptr;
    GameObject* m_A = nullptr;
    GameObject* m_B = nullptr;
    std::vector<int32_t> m_MadeIds;
};
} // namespace

TEST_F(ParticleCollisionEvents, OnePairPerReceiverInReceiverOrder)
{
    SendCollisionMessages(ThreeOnAAndTwoOnB(), System().GetInstanceID());
    const int32_t s = m_System->GetInstanceID(), a = m_A->GetInstanceID(), b = m_B->GetInstanceID();
    const std::vector<Received>& log = ParticleCollisionListener::Log();
    ASSERT_EQ(log.size(), 4u);
    // Five events make only four messages: for each receiver, first the system hears of the
    // collider, then the collider hears of the system.
    const Received expected[4] = {{s, a}, {a, s}, {s, b}, {b, s}};
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(log[k].target, expected[k].target) << k;
        EXPECT_EQ(log[k].argument, expected[k].argument) << k;
    }
}

TEST_F(ParticleCollisionEvents, ReceiversThatAreGoneGetNothing)
{
    const ParticleCollisionEventList events = ThreeOnAAndTwoOnB();
    // B's id remains in the events after its object is gone, so sending has to cope with an id
    // that no longer finds anything.
    DestroyGameObjectHierarchy(*m_B);
    ParticleCollisionEventList withZero(events);
    // An event with receiver id 0 must be passed over in the same way.
    withZero.push_back(Event(0));
    SortCollisionEvents(withZero);
    SendCollisionMessages(withZero, System().GetInstanceID());
    const std::vector<Received>& log = ParticleCollisionListener::Log();
    // Only A's pair is left. For a missing receiver the system's half of the pair is dropped as
    // well.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].argument, m_A->GetInstanceID());
}

TEST_F(ParticleCollisionEvents, HandlerDestroyingTheColliderStopsItsSecondMessage)
{
    // The system's handler destroys A while A's pair is being sent.
    GameObject* a = m_A;
    // The listener drops the action after its first run, so B's message to the system does not try
    // to destroy A again.
    Listener(m_System).onReceive = [a] { DestroyGameObjectHierarchy(*a); };
    SendCollisionMessages(ThreeOnAAndTwoOnB(), System().GetInstanceID());
    const std::vector<Received>& log = ParticleCollisionListener::Log();
    // A's own message is skipped; B's pair still goes out.
    ASSERT_EQ(log.size(), 3u);
    // Entry 0 is the system's message about A, logged before the handler destroyed A; B's pair
    // therefore starts at entry 1.
    EXPECT_EQ(log[1].target, m_System->GetInstanceID());
    EXPECT_EQ(log[1].argument, m_B->GetInstanceID());
    EXPECT_EQ(log[2].target, m_B->GetInstanceID());
}

TEST_F(ParticleCollisionEvents, HandlerClearingTheSystemDoesNotDisturbTheSending)
{
    ParticleSystem& system = System();
    CollisionModule& collision = system.GetModules()->m_CollisionModule;
    collision.SetEnabled(true);
    collision.collisionMessages = true;
    ParticleSystemParticles& particles = *system.GetParticles();
    particles.SetCollisionEventsEnabled(true);
    const ParticleCollisionEventList events = ThreeOnAAndTwoOnB();
    // The events are copied in already sorted, in the order the sending expects.
    for (const ParticleCollisionEventRecord& e : events)
        particles.CollisionEvents().push_back(e);
    // Clearing the list (and freeing its storage) mid-walk.
    Listener(m_A).onReceive = [&particles] { particles.CollisionEvents().clear_dealloc(); };
    // A's handler frees the list at the second of four messages. All four still arriving means the
    // walk does not depend on the list staying filled.
    system.FireCollisionAndTriggerEvents();
    EXPECT_EQ(ParticleCollisionListener::Log().size(), 4u);
}

TEST_F(ParticleCollisionEvents, QueryReturnsTheFirstRunOfTheGameObject)
{
    ParticleCollisionEventList events = ThreeOnAAndTwoOnB();
    // A second receiver on A's game object, sorting after every other id.
    const int32_t listenerId = Listener(m_A).GetInstanceID();
    ParticleCollisionEventRecord extra = Event(listenerId, 99.0f);
    events.push_back(extra);
    SortCollisionEvents(events);
    // A now has two receivers, its transform with three events and its listener with one. Which of
    // them sorts first depends on their ids, so the expected run length is worked out rather than
    // fixed.
    const int32_t firstReceiverOnA = std::min(TransformId(m_A), listenerId);
    const int firstRunLength = firstReceiverOnA == listenerId ? 1 : 3;
    const struct
    {
        const char* label;
        int32_t gameObject;
        // The copied count is the smaller of the run length and maxCount, and 0 when maxCount is
        // negative: B has two events, but a limit of 1 gives 1.
        int maxCount, copied;
    } cases[] = {
        {"all of the first run", m_A->GetInstanceID(), 10, firstRunLength},
        {"up to maxCount", m_B->GetInstanceID(), 1, 1},
        {"maxCount 0", m_A->GetInstanceID(), 0, 0},
        {"negative maxCount", m_A->GetInstanceID(), -3, 0},
        {"no events", m_System->GetInstanceID(), 10, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The array must have room for maxCount entries; 10 is the largest limit in the table.
        ParticleCollisionEvent out[10] = {};
        EXPECT_EQ(GetCollisionEventsForGameObject(events, c.gameObject, out, c.maxCount), c.copied);
    }
    ParticleCollisionEvent out[2];
    ASSERT_EQ(GetCollisionEventsForGameObject(events, m_B->GetInstanceID(), out, 2), 2);
    EXPECT_EQ(out[0].colliderInstanceId, TransformId(m_B));
}

TEST_F(ParticleCollisionEvents, TriggerMessageClampsAgesAfterItsHandlers)
{
    ParticleSystemParticles& particles = *System().GetParticles();
    particles.Reserve(8);
    particles.Resize(3);
    float* age = particles.Channel(kParticleAge);
    age[0] = 150.0f;
    age[1] = 50.0f;
    age[2] = 100.0f;
    SendTriggerMessage(System().GetInstanceID(), particles);
    EXPECT_EQ(ParticleCollisionListener::TriggerCount(), 1);
    // Ages are percentages of the lifetime, and the clamp lands on the next float above 100. An
    // expired particle thus stays distinct from one at exactly 100, which is left alone.
    EXPECT_EQ(particles.Channel(kParticleAge)[0], 100.00001f);
    EXPECT_EQ(particles.Channel(kParticleAge)[1], 50.0f);
    EXPECT_EQ(particles.Channel(kParticleAge)[2], 100.0f);

    // A handler that grows the buffer: the clamp covers the new particles too.
    Listener(m_System).onReceive = [&particles] {
        // The handler runs inside SendTriggerMessage and may move the channels, so both the count
        // and the age pointer must be fetched after it returns. With values taken earlier, the
        // clamp would cover 3 particles in old storage instead of 100.
        particles.Reserve(200);
        particles.Resize(100);
        for (size_t i = 0; i < 100; ++i)
            particles.Channel(kParticleAge)[i] = 300.0f;
    };
    SendTriggerMessage(System().GetInstanceID(), particles);
    for (size_t i = 0; i < 100; ++i)
        ASSERT_EQ(particles.Channel(kParticleAge)[i], 100.00001f) << i;
    // Trigger actions are not dropped after use, and this one holds a reference to the particles,
    // so it is removed by hand.
    Listener(m_System).onReceive = nullptr;
}

TEST_F(ParticleCollisionEvents, TriggerParticlesSkipIndicesPastTheBuffer)
{
    ParticleSystemParticles& particles = *System().GetParticles();
    particles.Reserve(8);
    particles.Resize(2);
    particles.Channel(kParticlePositionX)[0] = 10.0f;
    particles.Channel(kParticlePositionX)[1] = 11.0f;
    // The list holds particle indices. With two particles, index 7 points past the end and is
    // skipped, and the rest keep the list's order, so x comes out as 11 and then 10.
    for (uint32_t index : {1u, 7u, 0u})
        particles.TriggerList(2).push_back(index);
    Particle out[4];
    ASSERT_EQ(GetTriggerParticles(particles, 2, out, 4), 2);
    EXPECT_EQ(out[0].position.x, 11.0f);
    EXPECT_EQ(out[1].position.x, 10.0f);
    // A limit of 1 stops after the first valid entry although two are available.
    EXPECT_EQ(GetTriggerParticles(particles, 2, out, 1), 1);
    EXPECT_EQ(GetTriggerParticles(particles, 2, out, 0), 0);
    EXPECT_EQ(GetTriggerParticles(particles, 4, out, 4), 0);
    ClearTriggerLists(particles);
    EXPECT_EQ(GetTriggerParticles(particles, 2, out, 4), 0);
}
