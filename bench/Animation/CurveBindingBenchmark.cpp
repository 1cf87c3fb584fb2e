// Curve binding against plain references on the same data: the curve key table against sparsehash's
// dense_hash_map with the same hash and key equality; property binding cache lookups against
// std::lower_bound over the same sorted CRC arrays; and the clip-set layout of 50 clips of 200
// bindings, reported in milliseconds (a rebind-time cost, not a per-frame one).
#include <benchmark/benchmark.h>
#include <sparsehash/dense_hash_map>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "Modules/Animation/Bindings/AnimatorClipSet.h"
#include "Modules/Animation/Bindings/CurveKeyTable.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/Animation/ClipStreamPacker.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Transfer/Transfer.h"
#include "bench/BenchRatioReporter.h"

// ---- Classes with float fields, one property table each --------------------------------------------
namespace curvebench
{
// Compares two lookup structures of curve binding with plain references and times the building of
// a clip set on its own. KeySet, BindScene and ClipScene prepare the data once, as function-local
// statics, so the timed loops only insert, look up or lay out. The classes in this namespace exist
// to give the binding cache many distinct component types with the same sixteen float fields.
// Their field names are spelled again as strings when BindScene makes its bindings, so the fields,
// their TRANSFER lines and this count have to change together.
const int kFieldsPerClass = 16;

class BenchFieldsBase : public Component
{
    DECLARE_OBJECT_CLASS(BenchFieldsBase, Component)
public:
    using Super::Super;
    float m_F0 = 0, m_F1 = 0, m_F2 = 0, m_F3 = 0, m_F4 = 0, m_F5 = 0, m_F6 = 0, m_F7 = 0;
    float m_F8 = 0, m_F9 = 0, m_F10 = 0, m_F11 = 0, m_F12 = 0, m_F13 = 0, m_F14 = 0, m_F15 = 0;
};
template<class TransferFunction>
void BenchFieldsBase::Transfer(TransferFunction& transfer)
{
    // The derived classes add no fields and only forward to this function, so all of them transfer
    // the same sixteen names.
    Super::Transfer(transfer);
    TRANSFER(m_F0); TRANSFER(m_F1); TRANSFER(m_F2); TRANSFER(m_F3); TRANSFER(m_F4); TRANSFER(m_F5); TRANSFER(m_F6); TRANSFER(m_F7);
    TRANSFER(m_F8); TRANSFER(m_F9); TRANSFER(m_F10); TRANSFER(m_F11); TRANSFER(m_F12); TRANSFER(m_F13); TRANSFER(m_F14); TRANSFER(m_F15);
}
// The derived classes take 15701 + N for N from 0 to 99, so together with this one the offsets
// 15700 to 15800 are in use and must stay free of other test classes.
IMPLEMENT_OBJECT_CLASS(BenchFieldsBase, {.persistentTypeID = kFirstTestPersistentTypeID + 15700})
IMPLEMENT_TRANSFERS(BenchFieldsBase)

#define BENCH_FIELDS_CLASS(N)                                                                          \
    class BenchFields##N : public BenchFieldsBase                                                      \
    {                                                                                                  \
        DECLARE_OBJECT_CLASS(BenchFields##N, BenchFieldsBase)                                          \
    public:                                                                                            \
        using Super::Super;                                                                            \
    };                                                                                                 \
    template<class TransferFunction>                                                                   \
    void BenchFields##N::Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }           \
    IMPLEMENT_OBJECT_CLASS(BenchFields##N, {.persistentTypeID = kFirstTestPersistentTypeID + 15701 + N}) \
    IMPLEMENT_TRANSFERS(BenchFields##N)
#define BENCH_FIELDS_TEN(T) BENCH_FIELDS_CLASS(T##0) BENCH_FIELDS_CLASS(T##1) BENCH_FIELDS_CLASS(T##2) BENCH_FIELDS_CLASS(T##3) \
    BENCH_FIELDS_CLASS(T##4) BENCH_FIELDS_CLASS(T##5) BENCH_FIELDS_CLASS(T##6) BENCH_FIELDS_CLASS(T##7) BENCH_FIELDS_CLASS(T##8) BENCH_FIELDS_CLASS(T##9)
BENCH_FIELDS_CLASS(0) BENCH_FIELDS_CLASS(1) BENCH_FIELDS_CLASS(2) BENCH_FIELDS_CLASS(3) BENCH_FIELDS_CLASS(4)
BENCH_FIELDS_CLASS(5) BENCH_FIELDS_CLASS(6) BENCH_FIELDS_CLASS(7) BENCH_FIELDS_CLASS(8) BENCH_FIELDS_CLASS(9)
BENCH_FIELDS_TEN(1) BENCH_FIELDS_TEN(2) BENCH_FIELDS_TEN(3) BENCH_FIELDS_TEN(4) BENCH_FIELDS_TEN(5)
BENCH_FIELDS_TEN(6) BENCH_FIELDS_TEN(7) BENCH_FIELDS_TEN(8) BENCH_FIELDS_TEN(9)
}

namespace
{
// Equals the number of BenchFields classes the macros generate: 0 to 9 singly, then nine groups of
// ten for 10 to 99.
const int kClassCount = 100;
const int kKeyCount = 10000;
const int kBindCount = 10000;

// Covers the characters without the terminating zero. The sorted reference arrays and the clip
// bindings both go through it, so equal names give equal numbers.
uint32_t Crc(const char* text) { return ComputeCRC32(text, std::strlen(text)); }

// ---- Curve key table -------------------------------------------------------------------------------
struct KeySet
{
    std::vector<std::string> paths;
    std::vector<CurveKey> keys;
    KeySet()
    {
        // All paths are stored before the first key takes a c_str(). Growing the vector moves its
        // strings, and a pointer taken earlier into a short string's inline buffer would then
        // dangle.
        for (int i = 0; i < kKeyCount; ++i)
            paths.push_back("Root/Spine/Chest/Bone" + std::to_string(i));
        for (int i = 0; i < kKeyCount; ++i)
        {
            CurveKey key;
            key.path = paths[i].c_str();
            key.attribute = "m_LocalRotation";
            // A made-up address shared by all keys, so keys differ only in their path. No RTTI
            // object lives there, so nothing that receives these keys may dereference it.
            key.type = reinterpret_cast<const RTTI*>(uintptr_t(0x1000));
            // Has to come after path, attribute and type are set. KeyHash only returns this stored
            // value, so the reference map does no string hashing in its timed loop.
            key.ComputeHash();
            keys.push_back(key);
        }
    }
};
const KeySet& Keys()
{
    static KeySet set;
    return set;
}

struct KeyHash
{
    size_t operator()(const CurveKey& key) const { return key.hash; }
};
struct KeyEqual
{
    bool operator()(const CurveKey& a, const CurveKey& b) const { return a == b; }
};
typedef google::dense_hash_map<CurveKey, int32_t, KeyHash, KeyEqual> ReferenceKeyMap;

void BM_CurveKeyTable_Ours(benchmark::State& state)
{
    const std::vector<CurveKey>& keys = Keys().keys;
    for (auto _ : state)
    {
        // The table is created and destroyed inside the timed loop, so its growth from empty is
        // part of the result, as it is for the reference map.
        CurveKeyTable table;
        table.Init();
        for (const CurveKey& key : keys)
            benchmark::DoNotOptimize(table.Insert(key));
        // The second pass inserts keys that are already present, so it measures the lookup of an
        // existing key. Half of the 20,000 inserts are of this kind.
        for (const CurveKey& key : keys)
            benchmark::DoNotOptimize(table.Insert(key));
    }
}

void BM_CurveKeyTable_DenseHashMap(benchmark::State& state)
{
    const std::vector<CurveKey>& keys = Keys().keys;
    // dense_hash_map reserves one key value for empty buckets and one for erased ones. The empty
    // key must be set before the first insert, and the two must differ from each other and from
    // every key that is inserted.
    CurveKey empty, deleted;
    empty.hash = 0;
    deleted.hash = 1;
    for (auto _ : state)
    {
        ReferenceKeyMap map;
        map.set_empty_key(empty);
        map.set_deleted_key(deleted);
        // Only a starting size: 10,000 keys do not fit in it, so the map still grows several times
        // while timed.
        map.resize(1024);
        // The value offered is the size before the insert, which numbers new keys 0, 1, 2 and so
        // on in order of first insertion.
        for (const CurveKey& key : keys)
            benchmark::DoNotOptimize(map.insert(std::make_pair(key, int32_t(map.size()))).first->second);
        // Every key is found this time. The offered value would be 10000, but insert leaves the
        // entry alone and returns the number stored in the first pass.
        for (const CurveKey& key : keys)
            benchmark::DoNotOptimize(map.insert(std::make_pair(key, int32_t(map.size()))).first->second);
    }
}

// ---- Property binding cache ------------------------------------------------------------------------
struct BindScene
{
    // objects and sortedCrcs run in parallel, one entry per class; bindings and targets run in
    // parallel, one entry per bind.
    std::vector<GameObject*> objects;
    std::vector<GenericBinding> bindings;
    std::vector<Transform*> targets;
    // The same CRCs per class, sorted, for the reference.
    std::vector<std::vector<uint32_t>> sortedCrcs;
    BindScene()
    {
        testclasses::EnsureObjectModel();
        CreatePropertyBindingCache();
        dynamic_array<const RTTI*, 16> types(kMemTempAlloc);
        TypeManager::Get()->FindAllDerivedTypes(curvebench::BenchFieldsBase::GetTypeStatic(), types, true);
        for (const RTTI* type : types)
        {
            // The base type is left out should the search return it, and no more than kClassCount
            // objects are made.
            if (type == curvebench::BenchFieldsBase::GetTypeStatic() || objects.size() == size_t(kClassCount))
                continue;
            GameObject* go = CreateGameObject(type->className, "Transform", nullptr);
            // The object is created with a Transform, so the component attached here is at index
            // 1, where the binding loop below fetches it.
            AttachNewComponentUnchecked(*go, type);
            objects.push_back(go);
            std::vector<uint32_t> crcs;
            for (int f = 0; f < curvebench::kFieldsPerClass; ++f)
                crcs.push_back(Crc(("m_F" + std::to_string(f)).c_str()));
            // std::lower_bound requires ascending order. Every class has the same sixteen CRCs,
            // but each gets its own vector, so the reference moves between arrays as it goes from
            // bind to bind.
            std::sort(crcs.begin(), crcs.end());
            sortedCrcs.push_back(crcs);
        }
        for (int i = 0; i < kBindCount; ++i)
        {
            // 7 shares no factor with 100, so with 100 objects the walk 0, 7, 14, ..., 98, 5, ...
            // visits each before repeating. Combined with the field number i % 16 the pattern
            // repeats after 400 binds, so each of 400 class and field pairs occurs 25 times.
            const size_t object = size_t(i * 7) % objects.size();
            GameObject* go = objects[object];
            const RTTI* type = go->GetComponentAtIndex(1).GetType();
            GenericBinding binding;
            GetPropertyBindingCache()->CreateGenericBinding("", type, kInstanceIDNone, ("m_F" + std::to_string(i % curvebench::kFieldsPerClass)).c_str(),
                false, binding);
            bindings.push_back(binding);
            targets.push_back(go->QueryTransform());
        }
        // Tables are built once per class: warm them so both sides only look up.
        CurveTarget out;
        for (size_t i = 0; i < bindings.size(); ++i)
            GetPropertyBindingCache()->Bind(bindings[i], *targets[i], out);
    }
};
BindScene& Scene()
{
    static BindScene scene;
    return scene;
}

void BM_PropertyBind_Ours(benchmark::State& state)
{
    BindScene& scene = Scene();
    PropertyBindingCache& cache = *GetPropertyBindingCache();
    for (auto _ : state)
    {
        for (size_t i = 0; i < scene.bindings.size(); ++i)
        {
            CurveTarget out;
            benchmark::DoNotOptimize(cache.Bind(scene.bindings[i], *scene.targets[i], out));
            // Keeps the resolved pointer alive as a result, so that filling `out` cannot be
            // optimised away.
            benchmark::DoNotOptimize(out.targetPtr);
        }
    }
}

void BM_PropertyBind_LowerBound(benchmark::State& state)
{
    BindScene& scene = Scene();
    for (auto _ : state)
    {
        for (size_t i = 0; i < scene.bindings.size(); ++i)
        {
            // Must use the same (i * 7) step as BindScene, so that bind i searches the array of
            // its own class. This side only finds a position; it resolves no component and writes
            // no target.
            const std::vector<uint32_t>& crcs = scene.sortedCrcs[(i * 7) % scene.sortedCrcs.size()];
            benchmark::DoNotOptimize(std::lower_bound(crcs.begin(), crcs.end(), scene.bindings[i].attribute));
        }
    }
}

// ---- Clip-set layout -------------------------------------------------------------------------------
struct ClipScene
{
    std::vector<AnimationClip*> clips;
    ClipScene()
    {
        testclasses::EnsureObjectModel();
        for (int c = 0; c < 50; ++c)
        {
            AnimationClip* clip = NewObject<AnimationClip>();
            dynamic_array<uint8_t> bytes;
            WriteObjectToByteArray(*clip, bytes);
            uint32_t curves = 0;
            for (int b = 0; b < 200; ++b)
            {
                GenericBinding binding;
                // Half the bindings shared by every clip, half the clip's own; a third transforms.
                const int id = b % 2 == 0 ? b : 1000 * (c + 1) + b;
                binding.path = Crc(("Root/Bone" + std::to_string(id)).c_str());
                if (b % 3 == 0)
                {
                    binding.typeID = 4;
                    // Runs through 1 to 4 over the transform bindings: b = 0, 3, 6, 9 give 1, 4,
                    // 3, 2.
                    binding.attribute = uint32_t(1 + b % 4);
                }
                else
                {
                    binding.typeID = 114;
                    static const char* const kAttributes[4] = {"m_Intensity", "m_Range", "m_Color.r", "m_SpotAngle"};
                    binding.attribute = Crc(kAttributes[b % 4]);
                }
                // A binding may stand for more than one float curve, so the clip's curve count is
                // the sum of components and not the 200 bindings.
                curves += uint32_t(CountBindingComponents(binding));
                clip->GetBindingConstant().genericBindings.push_back(binding);
            }
            // Two frames of zeros are enough, since the benchmark lays out the clips and never
            // samples them; the curve count must still agree with the bindings.
            std::vector<float> samples(size_t(curves) * 2, 0.0f);
            TestClipDefinition definition;
            definition.denseSamples = samples.data();
            definition.denseFrameCount = 2;
            definition.denseCurveCount = curves;
            definition.denseSampleCount = uint32_t(samples.size());
            clip->GetMuscleClip()->m_Clip.Set(CreateTestClip(definition, clip->GetRuntimePool()));
            clips.push_back(clip);
        }
    }
};

void BM_CreateAnimatorClipSet_50x200(benchmark::State& state)
{
    static ClipScene scene;
    LabelAllocator allocator(kMemAnimation);
    for (auto _ : state)
    {
        // Building and destroying the set are both inside the timed loop, with the same allocator.
        // The clips are reused unchanged for each iteration.
        AnimatorClipSet* set = CreateAnimatorClipSet(scene.clips.data(), scene.clips.size(), allocator);
        benchmark::DoNotOptimize(set);
        DestroyAnimatorClipSet(set, allocator);
    }
}

void PrintGoal(const BenchRatioReporter& reporter, const char* ours, const char* reference, double goal)
{
    reporter.TimeRatio(ours, reference, TimeGoal::AtMost(goal));
}
}

BENCHMARK(BM_CurveKeyTable_DenseHashMap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurveKeyTable_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PropertyBind_LowerBound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PropertyBind_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateAnimatorClipSet_50x200)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Two pairs have a goal: the key table may take up to 1.2 times the reference, the binding
    // cache up to 1.5 times. The clip-set benchmark has no reference and only reports its time.
    PrintGoal(reporter, "BM_CurveKeyTable_Ours", "BM_CurveKeyTable_DenseHashMap", 1.2);
    PrintGoal(reporter, "BM_PropertyBind_Ours", "BM_PropertyBind_LowerBound", 1.5);
    benchmark::Shutdown();
    return 0;
}
