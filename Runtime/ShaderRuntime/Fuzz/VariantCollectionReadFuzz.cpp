// libFuzzer target: a shader variant collection read from arbitrary bytes, through the streamed
// reader (in either byte order) or the type-tree reader against the class's own tree. The first
// byte picks the road. Whatever the bytes, the read stays inside them and every variant list comes
// out as a set the lookups can search: strictly ascending, pass types 0 to 13.
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/ShaderRuntime/ShaderVariantCollection.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"
#include "Runtime/Testing/Fuzz/ObjectReadFuzzSupport.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Transfer/TypeTree.h"

using fuzzsupport::FuzzInput;

namespace
{
const TypeTree& CollectionTree()
{
    static TypeTree* s_Tree = nullptr;
    if (s_Tree == nullptr)
    {
        shaderruntimetests::EnsureShaderObjectModel();
        s_Tree = fuzzsupport::NewOwnTypeTree<ShaderVariantCollection>();
    }
    return *s_Tree;
}


void WriteCollectionSeeds(const char* folder)
{
    CollectionTree();
    // Lists out of order and with a duplicate, as an older run's keyword indices leave them.
    ShaderVariantCollection* collection = NewObject<ShaderVariantCollection>();
    const char* const names[] = {"SEED_B", "SEED_A"};
    ShaderKeywordSet first, both;
    KeywordSetFromNames(names, 1, first);
    KeywordSetFromNames(names, 2, both);
    ShaderVariantCollection::ShaderMap& map = const_cast<ShaderVariantCollection::ShaderMap&>(collection->GetShaders());
    VariantList& list = map[PPtr<Shader>::FromInstanceID(7)].variants;
    list.push_back(VariantInfo{both, 4});
    list.push_back(VariantInfo{first, 4});
    list.push_back(VariantInfo{both, 4});
    list.push_back(VariantInfo{ShaderKeywordSet(), 13});
    fuzzsupport::WriteObjectSeeds(folder, "collection", *collection);
    DestroySingleObject(collection);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteCollectionSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CollectionTree();
    FuzzInput input(data, size);
    const uint8_t choice = input.Byte();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    fuzzsupport::TakeRestExactly(input, bytes);
    ShaderVariantCollection* collection = NewObject<ShaderVariantCollection>();
    if ((choice & 1) != 0)
    {
        // The tree road fills the object afresh, as a load does.
        collection->Reset();
        fuzzsupport::ReadObjectWithTree(*collection, CollectionTree(), bytes, kIgnoreHierarchyLinks, (choice & 2) != 0);
    }
    else
        fuzzsupport::ReadObjectStreamed(*collection, bytes, kIgnoreHierarchyLinks, (choice & 2) != 0);
    for (const auto& entry : collection->GetShaders())
    {
        const VariantList& list = entry.second.variants;
        for (size_t i = 0; i < list.size(); ++i)
        {
            FUZZ_CHECK(list[i].passType >= 0 && list[i].passType <= kMaxVariantPassType);
            FUZZ_CHECK(i == 0 || list[i - 1] < list[i]);
        }
    }
    DestroySingleObject(collection);
    return 0;
}
