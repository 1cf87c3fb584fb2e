// One step through PhysicsManager::Simulate (transform sync, the kit's step, the write-back to the
// Transforms and the contact messages, one spy per box answering them) against the same Bullet
// world stepped directly with its poses written into the same Transforms in a plain loop: 1,000
// boxes dropped in a pile on a static ground, 200 steps from the same start per run. The count
// lines run piles of 250 and 4,000 boxes too: what a step costs above Bullet per body should not
// grow with the pile. A taller pile gives each body more contacts and more pairs found and lost
// a step, in Bullet as in the messages; the spread lines drop the same boxes as piles of 250 side
// by side, the same work per body at every count.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <cmath>
#include <map>
#include <string>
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
const int kCurveCounts[] = {250, 1000, 4000};
// The boxes of one pile in the spread scenes.
const int kSpreadPileSize = 250;

// What a run of each pile size does, the same in every run from the same start: the contact
// messages the engine's boxes answered and the awake bodies the direct world wrote, summed over
// the run's steps.
// Keyed by the benchmark's name with its count.
std::map<std::string, uint64_t> s_MessagesPerRun, s_AwakeBodyStepsPerRun;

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
// Box i of piles of pileSize boxes, the piles 15 m apart in rows of four.
Vector3f PilePosition(int i, int pileSize)
{
    const int pile = i / pileSize;
    const float x = float(pile % 4) * 15.0f, z = float(pile / 4) * 15.0f;
    i %= pileSize;
    return Vector3f(x + float(i % 10) * 1.1f - 5.0f + 0.05f * float(i % 7), 1.0f + float(i / 100) * 1.2f + float(i % 3) * 0.3f, z + float((i / 10) % 10) * 1.1f - 5.0f);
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
    EngineWorld(int boxes, int pileSize, std::string name) : runName(std::move(name))
    {
        manager = StartFreshPhysics();
        GameObject* ground = MakeObject("Ground", Vector3f(0.0f, -0.5f, 0.0f));
        static_cast<BoxCollider*>(Add(*ground, BoxCollider::GetTypeStatic()))->SetSize(Vector3f(1000.0f, 1.0f, 1000.0f));
        objects.push_back(ground);
        for (int i = 0; i < boxes; ++i)
        {
            GameObject* box = MakeObject("Box", PilePosition(i, pileSize));
            Add(*box, Rigidbody::GetTypeStatic());
            Add(*box, BoxCollider::GetTypeStatic());
            counters.push_back(static_cast<ContactCounter*>(Add(*box, ContactCounter::GetTypeStatic())));
            objects.push_back(box);
        }
    }
    ~EngineWorld()
    {
        uint64_t messages = 0;
        for (const ContactCounter* counter : counters)
            messages += counter->messages;
        s_MessagesPerRun[runName] = messages;
        for (GameObject* go : objects)
            DestroyObjectChecked(go);
        StopPhysics(manager);
    }
    void Step() { manager->Simulate(kStep); }

    std::string runName;
    PhysicsManager* manager = nullptr;
    std::vector<GameObject*> objects;
    std::vector<ContactCounter*> counters;
};

// The same boxes in a Bullet world set up as the kit's, and the same Transforms written after each
// step.
struct DirectWorld
{
    DirectWorld(int boxes, int pileSize, std::string name) : runName(std::move(name)), direct(6, btVector3(500.0f, 0.5f, 500.0f))
    {
        for (int i = 0; i < boxes; ++i)
        {
            const Vector3f p = PilePosition(i, pileSize);
            direct.AddBox(btVector3(p.x, p.y, p.z), false);
            GameObject* go = MakeObject("Box", p);
            objects.push_back(go);
            transforms.push_back(go->QueryComponent<Transform>());
        }
    }
    ~DirectWorld()
    {
        s_AwakeBodyStepsPerRun[runName] = awakeBodySteps;
        for (GameObject* go : objects)
            DestroyObjectChecked(go);
    }
    void Step()
    {
        direct.Step(kStep);
        for (size_t i = 0; i < transforms.size(); ++i)
        {
            const btRigidBody& body = *direct.bodies[i + 1];
            if (body.getActivationState() == ISLAND_SLEEPING)
                continue;
            ++awakeBodySteps;
            const btTransform& pose = body.getWorldTransform();
            const btQuaternion q = pose.getRotation();
            transforms[i]->SetPositionAndRotation(Vector3f(pose.getOrigin().x(), pose.getOrigin().y(), pose.getOrigin().z()),
                                                  Quaternionf(q.x(), q.y(), q.z(), q.w()));
        }
    }

    std::string runName;
    DirectBulletWorld direct;
    std::vector<GameObject*> objects;
    std::vector<Transform*> transforms;
    uint64_t awakeBodySteps = 0;
};

template<class World>
void BM_Pile(benchmark::State& state, bool spread, const char* benchmark)
{
    const int boxes = state.range(0);
    const int pileSize = spread ? kSpreadPileSize : boxes;
    const std::string name = std::string(benchmark) + "/" + std::to_string(boxes);
    TimeStepsOnFreshWorlds(state, kStepsPerRun, [boxes, pileSize, name] { return new World(boxes, pileSize, name); });
}
} // namespace

void BM_Pile_Simulate(benchmark::State& state) { BM_Pile<EngineWorld>(state, false, "BM_Pile_Simulate"); }
void BM_Pile_DirectWithTransforms(benchmark::State& state) { BM_Pile<DirectWorld>(state, false, "BM_Pile_DirectWithTransforms"); }
void BM_SpreadPiles_Simulate(benchmark::State& state) { BM_Pile<EngineWorld>(state, true, "BM_SpreadPiles_Simulate"); }
void BM_SpreadPiles_DirectWithTransforms(benchmark::State& state) { BM_Pile<DirectWorld>(state, true, "BM_SpreadPiles_DirectWithTransforms"); }

// Each iteration builds a fresh world untimed and times the same steps from the same start, so
// the iterations are alike and the run length follows the command line.
// The reporter keeps the fastest repetition.
BENCHMARK(BM_Pile_Simulate)->Arg(kCurveCounts[0])->Arg(kCurveCounts[1])->Arg(kCurveCounts[2])->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pile_DirectWithTransforms)->Arg(kCurveCounts[0])->Arg(kCurveCounts[1])->Arg(kCurveCounts[2])->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpreadPiles_Simulate)->Arg(kCurveCounts[0])->Arg(kCurveCounts[1])->Arg(kCurveCounts[2])->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpreadPiles_DirectWithTransforms)->Arg(kCurveCounts[0])->Arg(kCurveCounts[1])->Arg(kCurveCounts[2])->Unit(benchmark::kMillisecond);

namespace
{
// Per pile size, the microseconds a step adds above the direct world per body, per awake body
// and per contact message (a taller pile stays awake longer and touches more: Bullet's own cost
// per body grows with it); then how far the largest pile's figure per body stands above the
// smallest's.
void ReportCountCurve(const BenchRatioReporter& reporter, const std::string& oursName, const std::string& directName)
{
    double first = 0.0, last = 0.0;
    for (int count : kCurveCounts)
    {
        const std::string arg = "/" + std::to_string(count);
        const double ours = reporter.Fastest(oursName + arg), direct = reporter.Fastest(directName + arg);
        if (ours <= 0.0 || direct <= 0.0)
            return;
        // Milliseconds a run of kStepsPerRun steps, to microseconds per body and step.
        const double added = (ours - direct) * 1000.0 / (double(count) * kStepsPerRun);
        BenchRatioReporter::PrintAmountLine(oursName + arg, added, "us per body and step over " + directName + arg,
            AmountGoal::None("the curve below carries the goal"));
        const double addedUs = (ours - direct) * 1000.0;
        if (const uint64_t awake = s_AwakeBodyStepsPerRun[directName + arg])
            BenchRatioReporter::PrintAmountLine(oursName + arg, addedUs / double(awake), "us per awake body and step",
                AmountGoal::None("the direct world's awake bodies"));
        if (const uint64_t messages = s_MessagesPerRun[oursName + arg])
            BenchRatioReporter::PrintAmountLine(oursName + arg, addedUs / double(messages), "us per contact message",
                AmountGoal::None("the messages the boxes answered"));
        if (count == kCurveCounts[0])
            first = added;
        last = added;
    }
    if (first > 0.0)
        BenchRatioReporter::PrintTimeLine(oursName + "/" + std::to_string(kCurveCounts[0]) + "-to-" + std::to_string(kCurveCounts[2]), last / first,
            "x the added cost per body of the smallest count", TimeGoal::AtMost(1.3));
}
} // namespace

int main(int argc, char** argv)
{
    playertests::EnsurePlayerObjectModel();
    // Repetitions run shuffled, so that a burst of other work on the machine slows runs of both
    // sides instead of all the runs of one.
    InitializeInterleaved(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* scene : {"BM_Pile", "BM_SpreadPiles"})
    {
        const std::string ours = std::string(scene) + "_Simulate", direct = std::string(scene) + "_DirectWithTransforms";
        for (int count : kCurveCounts)
            reporter.TimeRatio(ours + "/" + std::to_string(count), direct + "/" + std::to_string(count), TimeGoal::AtMost(1.3));
        ReportCountCurve(reporter, ours, direct);
    }
    benchmark::Shutdown();
    return 0;
}
