// libFuzzer target: a script object's serialized fields read from arbitrary bytes, through the
// binary read (either byte order) or the safe read against the class's own tree or the tree of
// its older build. The first byte picks the road, the second the test script class. Whatever the
// bytes, the read stays inside them and leaves the object's fields usable for a write.
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptHeldRecords.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Testing/Mono/ScriptSerializationTestSupport.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"
#include "Runtime/Transfer/TypeTree.h"

using fuzzsupport::FuzzInput;

namespace
{
// Choice bits: 1 safe road, 2 other byte order (binary road), 4 the older build's tree (safe road).
const uint8_t kSafeRoad = 1;
const uint8_t kOtherByteOrder = 2;
const uint8_t kOlderTree = 4;

const char* const kClasses[] = {
    "A", "FieldFilter", "PrivateVariables", "IntAndListOfInt", "SelfReference", "DepthHolder", "B", "C",
    "EnumHolder", "MatrixHolder", "StructHolder", "ArrayHolder", "FixedHolder", "NestedHolder", "StyleHolder",
    "WrapperHolder", "WrapperArrays", "TextureHolder", "ColorHolder", "Scalars", "AllTypes", "StyleField",
    "ItemList", "Versioned", "MaskAndColor", "References",
};
const size_t kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);

struct ClassTrees
{
    TypeTree* own = nullptr;
    TypeTree* older = nullptr;  // null when the older build has no class of that name
};

// The runtime lives until the process ends, and never finalizes the objects still alive then: the
// native records they hold go at the exit, as the player's shutdown lets go of them.
void ReleaseScriptHeldRecordsAtExit()
{
    ReleaseAllScriptHeldRecords();
    ReleaseQueuedCoroutines();
}

// The runtime starts once per process; the trees are made once per class.
ClassTrees* StartRuntimeOnce()
{
    static ClassTrees s_Trees[kClassCount];
    static bool s_Started = false;
    if (s_Started)
        return s_Trees;
    s_Started = true;
    // The test data folder the build wrote, unless the caller names another.
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_MONO_TEST_DATA, 0);
    FUZZ_CHECK(StartSerializationTestDomain() != nullptr);
    atexit(&ReleaseScriptHeldRecordsAtExit);
    for (size_t i = 0; i < kClassCount; ++i)
    {
        ScriptingClassPtr klass = TestScriptClass(kClasses[i]);
        FUZZ_CHECK(klass != nullptr);
        s_Trees[i].own = new TypeTree();
        GenerateScriptTree(NewTestObject(kClasses[i]), klass, *s_Trees[i].own);
        if (ScriptingClassPtr older = OldTestScriptClass(kClasses[i]))
        {
            s_Trees[i].older = new TypeTree();
            GenerateScriptTree(nullptr, older, *s_Trees[i].older);
        }
    }
    return s_Trees;
}

// Each class's default object as the binary write lays it out, for both roads.
void WriteSeeds(const char* folder)
{
    StartRuntimeOnce();
    for (size_t i = 0; i < kClassCount; ++i)
    {
        std::vector<uint8_t> bytes = WriteScriptFields(NewTestObject(kClasses[i]));
        for (uint8_t road : {uint8_t(0), kSafeRoad})
        {
            std::string seed{char(road), char(i)};
            seed.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            fuzzsupport::WriteSeed(folder, std::string(kClasses[i]) + (road ? "-safe" : ""), seed);
        }
    }
}
}

// The runtime's own stack copies are not the engine's faults (see the suppressions file).
extern "C" const char* __asan_default_options()
{
    return "suppressions=" TOVAN_MONO_ASAN_SUPPRESSIONS;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ClassTrees* trees = StartRuntimeOnce();
    FuzzInput input(data, size);
    const uint8_t choice = input.Byte();
    const size_t classIndex = input.Byte() % kClassCount;
    const std::string rest = input.Rest();
    const std::vector<uint8_t> bytes(rest.begin(), rest.end());
    ScriptingObjectPtr object = NewTestObject(kClasses[classIndex]);
    if ((choice & kSafeRoad) != 0)
    {
        const TypeTree* tree = (choice & kOlderTree) != 0 && trees[classIndex].older != nullptr ? trees[classIndex].older : trees[classIndex].own;
        (void)SafeReadScriptFields(object, *tree, bytes);
    }
    else
    {
        ScriptReadResult result = ReadScriptFields(object, bytes, 0, nullptr, (choice & kOtherByteOrder) != 0);
        // Reading ends inside the bytes unless it reported an error; the last alignment may step
        // to the next multiple of four without reading anything.
        FUZZ_CHECK(result.end <= ((bytes.size() + 3) & ~size_t(3)) || result.outOfBounds);
    }
    // What was read must write out again.
    (void)WriteScriptFields(object);
    return 0;
}
