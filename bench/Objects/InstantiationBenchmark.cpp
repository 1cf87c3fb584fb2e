// Instantiating a hierarchy of 100 game objects with 5 components each (the Transform and four
// components holding references and values), against its floor: producing objects of the same
// classes and copying each through a byte array with its streamed transfers, without the
// hierarchy, the reference remapping or the awakening. The reported figure is the ratio of the
// best times (goal: within 1.5x). Destroying the copies is outside the timed part of both.
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectInstantiation.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"
#include "bench/BenchRatioReporter.h"

namespace benchclone
{
// A component of typical size: references to other objects of the hierarchy and some values.
class BenchPayload : public Component
{
    DECLARE_OBJECT_CLASS(BenchPayload, Component)
public:
    using Super::Super;
    PPtr<GameObject> target;
    PPtr<Component> sibling;
    Vector3f offset = Vector3f(1, 2, 3);
    float weights[4] = {0.5f, 0.25f, 0.125f, 0.0625f};
    int32_t mode = 3;
};
template<class TransferFunction>
void BenchPayload::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(target);
    TRANSFER(sibling);
    TRANSFER(offset);
    for (float& w : weights)
        transfer.Transfer(w, "weight");
    TRANSFER(mode);
}
IMPLEMENT_OBJECT_CLASS(BenchPayload, {.persistentTypeID = kFirstTestPersistentTypeID + 1604})
IMPLEMENT_TRANSFERS(BenchPayload)
}

using namespace benchclone;

namespace
{
const int kGameObjects = 100;
const int kPayloadsPerGameObject = 4;

// A root with 99 descendants (each attached under an earlier one), every game object active.
GameObject* BuildSource()
{
    std::vector<GameObject*> all;
    for (int i = 0; i < kGameObjects; ++i)
    {
        GameObject* go = NewObject<GameObject>();
        go->SetName("Part");
        go->AppendComponent(NewObject<Transform>());
        for (int k = 0; k < kPayloadsPerGameObject; ++k)
            go->AppendComponent(NewObject<BenchPayload>());
        if (!all.empty())
            go->QueryTransform()->SetParent(all[size_t(i - 1) / 3]->QueryTransform(), 0);
        all.push_back(go);
    }
    for (int i = 0; i < kGameObjects; ++i)
        for (int k = 1; k <= kPayloadsPerGameObject; ++k)
        {
            BenchPayload* p = static_cast<BenchPayload*>(all[size_t(i)]->GetComponentPtrAtIndex(size_t(k)));
            p->target = all[size_t((i * 7 + k) % kGameObjects)];
            p->sibling = all[size_t(i)]->GetComponentPtrAtIndex(size_t(k % kPayloadsPerGameObject + 1));
        }
    all[0]->SetActive(true);
    return all[0];
}

GameObject* Source()
{
    static GameObject* s_Source = nullptr;
    if (s_Source == nullptr)
    {
        testclasses::EnsureObjectModel();
        s_Source = BuildSource();
    }
    return s_Source;
}

void CollectObjects(GameObject& root, std::vector<Object*>& out)
{
    std::vector<Transform*> pending{root.QueryTransform()};
    while (!pending.empty())
    {
        Transform* t = pending.back();
        pending.pop_back();
        GameObject& go = t->GetGameObject();
        out.push_back(&go);
        for (size_t i = 0; i < go.GetComponentCount(); ++i)
            out.push_back(go.GetComponentPtrAtIndex(i));
        for (size_t i = 0; i < t->GetChildrenCount(); ++i)
            pending.push_back(&t->GetChild(i));
    }
}

void BM_InstantiateHierarchy(benchmark::State& state)
{
    GameObject* source = Source();
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        Object* clone = CloneSingle(*source);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        DestroyGameObjectHierarchy(*static_cast<GameObject*>(clone));
    }
}

void BM_ProduceAndCopyThroughByteArrays(benchmark::State& state)
{
    std::vector<Object*> sources;
    CollectObjects(*Source(), sources);
    std::vector<Object*> copies(sources.size());
    dynamic_array<uint8_t> bytes;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < sources.size(); ++i)
        {
            Object* copy = Object::Produce(Object::GetTypeStatic(), sources[i]->GetType(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault);
            WriteObjectToByteArray(*sources[i], bytes);
            (void)ReadObjectFromByteArray(*copy, bytes);
            copies[i] = copy;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        for (Object* copy : copies)
            DestroySingleObject(copy);
    }
}

BENCHMARK(BM_InstantiateHierarchy)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProduceAndCopyThroughByteArrays)->UseManualTime()->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_InstantiateHierarchy/manual_time", "BM_ProduceAndCopyThroughByteArrays/manual_time", TimeGoal::AtMost(1.5));
    benchmark::Shutdown();
    return 0;
}
