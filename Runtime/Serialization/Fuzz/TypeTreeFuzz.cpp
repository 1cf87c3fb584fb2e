// libFuzzer target: the stored forms of type trees. The first byte picks the form (the blob in
// either byte order, the old recursive form of a file format version, the version-prefixed old
// form), the rest is the data. A tree that is accepted can be dumped, and written as a blob and
// read back unchanged.
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Serialization/SerializationTestClasses.h"
#include "Runtime/Transfer/TypeTree.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

using fuzzsupport::FuzzInput;

namespace
{
enum Form : uint8_t
{
    kBlob,
    kBlobSwapped,
    kStoredByVersion,   // a second byte gives the file format version
    kVersionedOldForm,
    kFormCount,
};

const int32_t kNewestFileVersion = 22;

void CheckAccepted(const TypeTree& tree)
{
    core::string dump = tree.Dump();
    for (bool swap : {false, true})
    {
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        tree.WriteBlob(blob, swap);
        TypeTree back;
        const uint8_t* position = blob.data();
        FUZZ_CHECK(back.ReadBlob(position, blob.data() + blob.size(), swap));
        FUZZ_CHECK(position == blob.data() + blob.size());
        FUZZ_CHECK(back.Dump() == dump);
    }
}

// An old-form record, little-endian, as file format version 9 stores it.
void AppendOldRecord(std::string& out, const char* type, const char* name, int32_t size, int32_t children)
{
    out.append(type, strlen(type) + 1);
    out.append(name, strlen(name) + 1);
    for (int32_t value : {size, 5, 0, 0x10002, 0, children})
        out.append(reinterpret_cast<const char*>(&value), 4);
}

void WriteSeeds(const char* folder)
{
    serializationtests::EnsureSerializationTestEnvironment();
    serializationtests::ContainerSample* sample = NewObject<serializationtests::ContainerSample>();
    TypeTree tree;
    GenerateObjectTypeTree(*sample, tree);
    DestroySingleObject(sample);
    for (bool swap : {false, true})
    {
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        tree.WriteBlob(blob, swap);
        std::string seed = {char(swap ? kBlobSwapped : kBlob), 0};
        seed.append(reinterpret_cast<const char*>(blob.data()), blob.size());
        fuzzsupport::WriteSeed(folder, swap ? "blob-swapped" : "blob", seed);
    }
    std::string old = {char(kStoredByVersion), 8};  // format version 9
    AppendOldRecord(old, "MyClass", "Base", -1, 2);
    AppendOldRecord(old, "int", "m_A", 4, 0);
    AppendOldRecord(old, "string", "m_Name", -1, 1);
    AppendOldRecord(old, "Array", "Array", -1, 2);
    AppendOldRecord(old, "int", "size", 4, 0);
    AppendOldRecord(old, "char", "data", 1, 0);
    fuzzsupport::WriteSeed(folder, "old-form-v9", old);
    std::string versioned = {char(kVersionedOldForm), 0};
    int32_t version = 9;
    versioned.append(reinterpret_cast<const char*>(&version), 4);
    versioned.append(old, 2);
    fuzzsupport::WriteSeed(folder, "versioned-old-form", versioned);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    serializationtests::EnsureSerializationTestEnvironment();
    FuzzInput input(data, size);
    Form form = Form(input.Byte() % kFormCount);
    uint8_t parameter = input.Byte();
    const uint8_t* position = input.Data();
    const uint8_t* end = position + input.Size();
    TypeTree tree;
    bool accepted = false;
    switch (form)
    {
        case kBlob:
        case kBlobSwapped:
            accepted = tree.ReadBlob(position, end, form == kBlobSwapped);
            break;
        case kStoredByVersion:
            accepted = tree.ReadStored(position, end, 1 + parameter % kNewestFileVersion, (parameter & 0x80) != 0);
            break;
        default:
            accepted = tree.ReadVersionedOldForm(position, end, (parameter & 1) != 0);
            break;
    }
    FUZZ_CHECK(position >= input.Data() && position <= end);
    if (accepted)
        CheckAccepted(tree);
    return 0;
}
