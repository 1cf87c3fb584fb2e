// libFuzzer target: a safe read of arbitrary object bytes against a fixed stored type tree, as a
// serialized file's object data would be read. The first byte picks the stored tree (the class's
// own, or another class's, so that fields are skipped, kept and converted) and the byte order.
// Whatever the bytes, the read stays inside them and ends cleanly.
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Testing/Serialization/SerializationTestClasses.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

using namespace serializationtests;
using fuzzsupport::FuzzInput;

namespace
{
struct StoredTrees
{
    TypeTree own;     // ContainerSample's
    TypeTree other;   // TransferSample's: few names in common
};

const StoredTrees& Trees()
{
    static StoredTrees* s_Trees = nullptr;
    if (s_Trees == nullptr)
    {
        EnsureSerializationTestEnvironment();
        s_Trees = new StoredTrees();
        ContainerSample* sample = NewObject<ContainerSample>();
        GenerateObjectTypeTree(*sample, s_Trees->own);
        DestroySingleObject(sample);
        TransferSample* other = NewObject<TransferSample>();
        GenerateObjectTypeTree(*other, s_Trees->other);
        DestroySingleObject(other);
    }
    return *s_Trees;
}

void SafeRead(const TypeTree& tree, const dynamic_array<uint8_t>& bytes, bool bigEndian)
{
    ContainerSample* target = NewObject<ContainerSample>();
    SafeBinaryRead transfer;
    TransferInstructionFlags flags = kIgnoreHierarchyLinks | (bigEndian ? TransferInstructionFlags(kSwapEndianess) : 0);
    CachedReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), flags, target->GetMemoryLabel());
    ByteArrayCacheReader source(bytes);
    reader.InitRead(source, 0, bytes.size());
    target->Reset();
    transfer.ReadObject(*target);
    (void)transfer.End();
    DestroySingleObject(target);
}

void WriteSeeds(const char* folder)
{
    EnsureSerializationTestEnvironment();
    ContainerSample* sample = NewObject<ContainerSample>();
    sample->m_Name.AssignText("sample", kMemString);
    sample->m_Points.push_back(Point3{1, 2, 3});
    sample->m_Keys.push_back(Keyframe{3, 0.5f, 1.5f});
    sample->m_Names.push_back(core::string("one"));
    sample->m_Table[core::string("k")] = 5;
    sample->m_Layers.insert(3);
    sample->m_Blob.push_back(7);
    sample->m_Big = -0x123456789LL;
    for (bool bigEndian : {false, true})
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ByteArrayCacheWriter target(bytes);
        StreamedBinaryWrite transfer(kIgnoreHierarchyLinks, bigEndian);
        transfer.GetCachedWriter().InitWrite(target);
        sample->TransferStreamedWrite(transfer);
        FUZZ_CHECK(transfer.GetCachedWriter().CompleteWriting());
        std::string seed(1, char(bigEndian ? 2 : 0));
        seed.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        fuzzsupport::WriteSeed(folder, bigEndian ? "container-big-endian" : "container", seed);
    }
    DestroySingleObject(sample);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const StoredTrees& trees = Trees();
    FuzzInput input(data, size);
    uint8_t choice = input.Byte();
    // Exactly the object's bytes: the sanitizer sees any read past them.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(input.Size());
    if (input.Size() != 0)
        memcpy(bytes.data(), input.Data(), input.Size());
    SafeRead((choice & 1) != 0 ? trees.other : trees.own, bytes, (choice & 2) != 0);
    return 0;
}
