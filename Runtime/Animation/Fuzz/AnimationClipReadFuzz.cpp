// libFuzzer target: an AnimationClip read from arbitrary object bytes, through the streamed
// reader or the type-tree reader against the class's own tree (stored as the current or an older
// clip and muscle-constant version, so that the upgrades run), in either byte order. Whatever the
// bytes, the read stays inside them and allocates nothing by an unchecked count; a clip that read
// cleanly answers its queries and writes a stream that reads back cleanly (and, uncompressed, to
// the same bytes); a compiled clip that passed the read's checks is sampled and its root motion
// evaluated.
#include <cstring>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipMemory.h"
#include "Runtime/Animation/ClipMotion.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/ClipMuscleConstantOperations.h"
#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Fuzz/ObjectReadFuzzSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"

using fuzzsupport::FuzzInput;

namespace
{
// Choice bits: 1 type-tree road, 2 other byte order; bits 2 and 3 the stored clip version (6, 5,
// 4, 6), bits 4 and 5 the stored muscle-constant version (3, 2, 1, 3).
const uint8_t kTreeRoad = 1;
const uint8_t kOtherByteOrder = 2;
const TransferInstructionFlags kFlags = kIgnoreHierarchyLinks;

TypeTree& ClipTree()
{
    static TypeTree* s_Tree = nullptr;
    if (s_Tree == nullptr)
    {
        testclasses::EnsureObjectModel();
        s_Tree = fuzzsupport::NewOwnTypeTree<AnimationClip>();
    }
    return *s_Tree;
}

uint16_t ClipVersion(uint8_t choice)
{
    const uint8_t v = choice >> 2 & 3;
    return v == 1 ? 5 : v == 2 ? 4 : 6;
}

uint16_t MuscleVersion(uint8_t choice)
{
    const uint8_t v = choice >> 4 & 3;
    return v == 1 ? 2 : v == 2 ? 1 : 3;
}

dynamic_array<uint8_t> Write(AnimationClip& clip, bool otherByteOrder)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ByteArrayCacheWriter target(bytes);
    StreamedBinaryWrite transfer(kFlags, otherByteOrder);
    transfer.GetCachedWriter().InitWrite(target);
    clip.TransferStreamedWrite(transfer);
    FUZZ_CHECK(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

AnimationClip* NewSeedClip()
{
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->SetName("seed");
    AnimationCurveQuat rotation;
    for (float t : {-0.25f, 0.0f, 0.5f})
        rotation.AddKey(KeyframeTpl<Quaternionf>(t, Quaternionf(0.0f, 0.6f, 0.0f, 0.8f)));
    clip->AddRotationCurve(rotation, "Hips");
    AnimationCurveVec3 position;
    position.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1, 2, 3)));
    clip->AddPositionCurve(position, "Hips");
    AnimationCurve value;
    value.AddKey(Keyframe(0.0f, 1.0f));
    value.AddKey(Keyframe(1.0f, 0.0f));
    clip->AddFloatCurve(value, "Body", nullptr, "m_Weight");
    PPtrCurve& references = clip->GetPPtrCurves().emplace_back();
    references.curve.push_back(PPtrKeyframe{0.5f, {}});
    AnimationEvent& event = clip->GetEvents().emplace_back();
    event.functionName = "Step";
    clip->GetBindingConstant().genericBindings.emplace_back().typeID = 4;
    (void)Write(*clip, false);
    // A compiled clip the evaluation samples: two streamed curves keyed at 0 and 0.5 s, one dense
    // curve of two frames, the three mapped onto the root's translation.
    ChainedBlockAllocator& pool = clip->GetRuntimePool();
    ClipMuscleConstant& constant = *clip->GetMuscleClip();
    Clip& data = *constant.m_Clip.Get();
    const uint32_t one = 0x3F800000u, half = 0x3F000000u, infinity = 0x7F800000u;
    const uint32_t stream[] = {0, 2, 0, 0, 0, one, 0, 1, 0, 0, 0, half, half, 1, 1, 0, 0, one, one, infinity, 0};
    uint32_t* words = AnimationNewArray<uint32_t>(pool, sizeof(stream) / sizeof(stream[0]));
    memcpy(words, stream, sizeof(stream));
    data.m_StreamedClip.data.Set(words);
    data.m_StreamedClip.dataSize = sizeof(stream) / sizeof(stream[0]);
    data.m_StreamedClip.curveCount = 2;
    float* samples = AnimationNewArray<float>(pool, 2);
    samples[1] = 2.0f;
    data.m_DenseClip.m_SampleArray.Set(samples);
    data.m_DenseClip.m_SampleArraySize = 2;
    data.m_DenseClip.m_FrameCount = 2;
    data.m_DenseClip.m_CurveCount = 1;
    data.m_DenseClip.m_SampleRate = 2.0f;
    constant.m_ValueArrayDeltaCount = 3;
    constant.m_ValueArrayDelta.Set(AnimationNewArray<ValueDelta>(pool, 3));
    for (int32_t i = 0; i < 3; ++i)
        constant.m_IndexArray[7 + i] = i;
    constant.m_LoopTime = true;
    return clip;
}

void WriteSeeds(const char* folder)
{
    ClipTree();
    AnimationClip* clip = NewSeedClip();
    for (bool compressed : {false, true})
    {
        clip->SetCompressed(compressed);
        for (bool otherByteOrder : {false, true})
        {
            dynamic_array<uint8_t> bytes = Write(*clip, otherByteOrder);
            for (uint8_t road : {0, 1})
            {
                const uint8_t choice = uint8_t(road | (otherByteOrder ? kOtherByteOrder : 0));
                std::string seed(1, char(choice));
                seed.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                fuzzsupport::WriteSeed(folder, std::string(compressed ? "compressed" : "plain") + (otherByteOrder ? "-big" : "") + (road ? "-tree" : ""), seed);
            }
        }
    }
    DestroySingleObject(clip);
}

// Sampling at ordinary and extreme times, then root motion between two of the samples, looping
// and accumulating loops so that the stored cycle offset counts.
void EvaluateMuscleClip(const ClipMuscleConstant& constant)
{
    const Clip* data = constant.m_Clip.Get();
    if (data == nullptr)
        return;
    LabelAllocator allocator(kMemTempAlloc);
    ClipMemory* memory = CreateClipMemory(*data, allocator);
    ClipOutput* previous = CreateClipOutput(*data, allocator);
    ClipOutput* current = CreateClipOutput(*data, allocator);
    if (memory != nullptr && previous != nullptr && current != nullptr)
    {
        const float inf = std::numeric_limits<float>::infinity();
        for (float t : {0.5f, 0.0f, -1.0f, 1e9f, inf, -inf, std::numeric_limits<float>::quiet_NaN()})
            EvaluateClip(*data, t, *memory, *previous);
        EvaluateClip(*data, constant.m_StartTime, *memory, *previous);
        EvaluateClip(*data, constant.m_StopTime, *memory, *current);
        ClipMuscleInput input;
        input.PreviousTime = 0.25f;
        input.Time = 2.5f;
        input.AccumulateLoops = true;
        MotionOutput output;
        ComputeClipMotion(constant, input, previous->m_Values, current->m_Values, output, HasHumanCurves(constant));
    }
    DestroyClipOutput(current, allocator);
    DestroyClipOutput(previous, allocator);
    DestroyClipMemory(memory, allocator);
}

// The queries read every part the read accepted; the clip then rewrites alike.
void UseClip(AnimationClip& clip, bool otherByteOrder)
{
    if (const ClipMuscleConstant* constant = clip.GetMuscleClip())
        EvaluateMuscleClip(*constant);
    float start, stop;
    clip.GetRange(start, stop);
    AnimationClipStats stats;
    clip.GetClipStats(stats);
    (void)clip.IsHumanMotion();
    (void)clip.GetApparentSpeed();
    AnimationClipVector<CompressedAnimationCurve> compressed(kMemAnimation);
    clip.CompressRotationCurves(compressed);
    clip.AwakeFromLoad(kDefaultAwakeFromLoad);

    dynamic_array<uint8_t> written = Write(clip, otherByteOrder);
    AnimationClip* again = NewObject<AnimationClip>();
    ByteArrayCacheReader source(written);
    StreamedBinaryRead transfer(kFlags, again->GetMemoryLabel(), otherByteOrder);
    transfer.GetCachedReader().InitRead(source, 0, written.size());
    again->TransferStreamedRead(transfer);
    FUZZ_CHECK(!transfer.HasReadError());
    (void)transfer.GetCachedReader().End();
    // Compression is lossy (times are truncated to hundredths, slopes requantised on every
    // write), so only uncompressed clips must rewrite to the same bytes.
    if (!clip.IsCompressed())
    {
        dynamic_array<uint8_t> rewritten = Write(*again, otherByteOrder);
        FUZZ_CHECK(rewritten.size() == written.size() && memcmp(rewritten.data(), written.data(), written.size()) == 0);
    }
    DestroySingleObject(again);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TypeTree& tree = ClipTree();
    FuzzInput input(data, size);
    const uint8_t choice = input.Byte();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    fuzzsupport::TakeRestExactly(input, bytes);
    AnimationClip* clip = NewObject<AnimationClip>();
    const bool otherByteOrder = (choice & kOtherByteOrder) != 0;
    bool ok;
    if ((choice & kTreeRoad) != 0)
    {
        tree.GetNode(tree.Root()).m_Version = ClipVersion(choice);
        tree.GetNode(tree.Root().FindChild("m_MuscleClip")).m_Version = MuscleVersion(choice);
        SafeBinaryRead transfer;
        CachedReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), kFlags | (otherByteOrder ? kSwapEndianess : 0), clip->GetMemoryLabel());
        ByteArrayCacheReader source(bytes);
        reader.InitRead(source, 0, bytes.size());
        transfer.ReadObject(*clip);
        ok = !transfer.HasReadError();
        (void)transfer.End();
    }
    else
    {
        ByteArrayCacheReader source(bytes);
        StreamedBinaryRead transfer(kFlags, clip->GetMemoryLabel(), otherByteOrder);
        transfer.GetCachedReader().InitRead(source, 0, bytes.size());
        clip->TransferStreamedRead(transfer);
        ok = !transfer.HasReadError();
        (void)transfer.GetCachedReader().End();
    }
    if (ok)
        UseClip(*clip, otherByteOrder);
    DestroySingleObject(clip);
    return 0;
}
