// One step through PhysicsManager::Simulate (transform sync, the kit's step, the write-back to the
// Transforms and the contact messages, one spy per box answering them) against the same Bullet
// world stepped directly with its poses written into the same Transforms in a plain loop: 1,000
// boxes dropped in a pile on a static ground, 200 steps from the same start per run.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <cmath>
#include <vector>
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Modules/Physics/PrimitiveColliders.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Testing/Physics/PhysicsStartStop.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"
#include "bench/Physics/PhysicsBenchSupport.h"

namespace
{
const float kStep = 0.02f;
const int kStepsPerRun = 200;
const int kBoxes = 1000;

// A script that answers the collision messages and counts them.
class ContactCounter : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(ContactCounter, Component)
public:
    ContactCounter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    static void InitializeClass();
    uint32_t GetSupportedMessages() override
    {
        return (1u << kOnCollisionEnter.messageIndex) | (1u << kOnCollisionStay.messageIndex) | (1u << kOnCollisionExit.messageIndex);
    }
    uint64_t messages = 0;
};

void CountMessage(Object* receiver, int32_t, MessageData&) { ++static_cast<ContactCounter*>(receiver)->messages; }
} // namespace

IMPLEMENT_OBJECT_CLASS(ContactCounter, {.persistentTypeID = kFirstTestPersistentTypeID + 3590, .callbacks = {.initialize = ContactCounter::InitializeClass}})

void ContactCounter::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    for (const MessageIdentifier* message : {&kOnCollisionEnter, &kOnCollisionStay, &kOnCollisionExit})
        handler.RegisterMessageCallback(GetTypeStatic(), *message, &CountMessage, GetCollisionMessageParameterType());
}

namespace
{
Vector3f PilePosition(int i)
{
    return Vector3f(float(i % 10) * 1.1f - 5.0f + 0.05f * float(i % 7), 1.0f + float(i / 100) * 1.2f + float(i % 3) * 0.3f, float((i / 10) % 10) * 1.1f - 5.0f);
}

GameObject* MakeObject(const char* name, const Vector3f& position)
{
    GameObject* go = CreateGameObject(name, "Transform", nullptr);
    go->QueryComponent<Transform>()->SetPosition(position);
    return go;
}

Component* Add(GameObject& go, const RTTI* type)
{
    core::string error;
    return AddComponentWithRequirements(go, type, &error);
}

// The engine's scene: a manager, a static ground and the boxes with body, collider and spy.
struct EngineWorld
{
    EngineWorld()
    {
        manager = StartFreshPhysics();
        GameObject* ground = MakeObject("Ground", Vector3f(0.0f, -0.5f, 0.0f));
        static_cast<BoxCollider*>(Add(*ground, BoxCollider::GetTypeStatic()))->SetSize(Vector3f(1000.0f, 1.0f, 1000.0f));
        objects.push_back(ground);
        for (int i = 0; i < kBoxes; ++i)
        {
            GameObject* box = MakeObject("Box", PilePosition(i));
            Add(*box, Rigidbody::GetTypeStatic());
            Add(*box, BoxCollider::GetTypeStatic());
            Add(*box, ContactCounter::GetTypeStatic());
            objects.push_back(box);
        }
    }
    ~EngineWorld()
    {
        for (GameObject* go : objects)
            DestroyObjectChecked(go);
        StopPhysics(manager);
    }
    void Step() { manager->Simulate(kStep); }

    PhysicsManager* manager = nullptr;
    std::vector<GameObject*> objects;
};

// The same boxes in a Bullet world set up as the kit's, and the same Transforms written after each
// step.
struct DirectWorld
{
    DirectWorld() : direct(6, btVector3(500.0f, 0.5f, 500.0f))
    {
        for (int i = 0; i < kBoxes; ++i)
        {
            const Vector3f p = PilePosition(i);
            direct.AddBox(btVector3(p.x, p.y, p.z), false);
            GameObject* go = MakeObject("Box", p);
            objects.push_back(go);
            transforms.push_back(go->QueryComponent<Transform>());
        }
    }
    ~DirectWorld()
    {
        for (GameObject* go : objects)
            DestroyObjectChecked(go);
    }
    void Step()
    {
        direct.Step(kStep);
        for (int i = 0; i < kBoxes; ++i)
        {
            const btRigidBody& body = *direct.bodies[i + 1];
            if (body.getActivationState() == ISLAND_SLEEPING)
                continue;
            const btTransform& pose = body.getWorldTransform();
            const btQuaternion q = pose.getRotation();
            transforms[i]->SetPositionAndRotation(Vector3f(pose.getOrigin().x(), pose.getOrigin().y(), pose.getOrigin().z()),
                                                  Quaternionf(q.x(), q.y(), q.z(), q.w()));
        }
    }

    DirectBulletWorld direct;
    std::vector<GameObject*> objects;
    std::vector<Transform*> transforms;
};

template<class World>
void BM_Pile(benchmark::State& state)
{
    TimeStepsOnFreshWorlds(state, kStepsPerRun, [] { return new World(); });
}
} // namespace

void BM_Pile_Simulate(benchmark::State& state) { BM_Pile<EngineWorld>(state); }
void BM_Pile_DirectWithTransforms(benchmark::State& state) { BM_Pile<DirectWorld>(state); }

// Each iteration builds a fresh world untimed and times the same steps from the same start, so
// the iterations are alike and the run length follows the command line.
// The reporter keeps the fastest repetition.
BENCHMARK(BM_Pile_Simulate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pile_DirectWithTransforms)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    playertests::EnsurePlayerObjectModel();
    // Repetitions run shuffled, so that a burst of other work on the machine slows runs of both
    // sides instead of all the runs of one.
    InitializeInterleaved(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_Pile_Simulate", "BM_Pile_DirectWithTransforms", TimeGoal::AtMost(1.3));
    benchmark::Shutdown();
    return 0;
}
