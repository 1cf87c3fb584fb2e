/*
 * Starts a script domain holding two assemblies of serialization test scripts, and moves script
 * objects' fields through the binary reader and writer, the type tree generator and the safe
 * reader. StartSerializationTestDomain must come first, as it sets the two images in which the
 * class lookups search. The transfer helpers all end in TransferScriptInstance and differ in the
 * transfer object they set up. Bytes from WriteScriptFields can go back through ReadScriptFields,
 * or through SafeReadScriptFields with a tree from GenerateScriptTree.
 */
#include "Runtime/Testing/Mono/ScriptSerializationTestSupport.h"
#include <algorithm>
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/TransferScriptInstance.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Transfer/MemoryCacheWriter.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"

namespace
{
ScriptingImagePtr s_TestScripts = nullptr;
ScriptingImagePtr s_OldTestScripts = nullptr;

// Native side of the test scripts' Internal_Create: it stores a new GUIStyle in the managed
// object's native pointer.
void CreateTestStyle(ScriptingObjectPtr self)
{
    SetScriptingObjectCachedPtr(self, new GUIStyle());
}
}

MonoManager* StartSerializationTestDomain()
{
    static const char* const kEngineAssemblies[] = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll"};
    static const char* const kUserAssemblies[] = {"SerializationTestScripts.dll", "SerializationTestScriptsOld.dll"};
    MonoManager* manager = StartTestMonoManagerWithUserAssemblies(kEngineAssemblies, 3, kUserAssemblies, 2);
    if (manager == nullptr)
        return nullptr;
    // Registered before the reload, so the call can be resolved by the time a script object is
    // constructed.
    RegisterInternalCall("SerializationTests.GUIStyle::Internal_Create", reinterpret_cast<const void*>(&CreateTestStyle));
    manager->ReloadAssembly();
    if (manager->GetAssemblyImages().size() <= size_t(kFirstUserAssemblyIndex))
        return nullptr;
    s_TestScripts = manager->GetAssemblyImages()[kFirstUserAssemblyIndex];
    // The old scripts are optional: without their image the start still succeeds and
    // OldTestScriptClass answers null.
    if (manager->GetAssemblyImages().size() > size_t(kFirstUserAssemblyIndex) + 1)
        s_OldTestScripts = manager->GetAssemblyImages()[kFirstUserAssemblyIndex + 1];
    return s_TestScripts != nullptr ? manager : nullptr;
}

ScriptingClassPtr TestScriptClass(const char* name)
{
    return FindScriptingClassInImage(s_TestScripts, "SerializationTests", name);
}

ScriptingClassPtr OldTestScriptClass(const char* name)
{
    return s_OldTestScripts != nullptr ? FindScriptingClassInImage(s_OldTestScripts, "SerializationTests", name) : nullptr;
}

ScriptingObjectPtr NewTestObject(const char* className)
{
    ScriptingObjectPtr object = CreateScriptingObject(TestScriptClass(className));
    // Field initialisers in C# run as part of the constructor, so this step gives the fields their
    // starting values.
    RunScriptingDefaultConstructor(object);
    return object;
}

ScriptingClassPtr GetScriptingObjectClassForTest(ScriptingObjectPtr object)
{
    return GetScriptingObjectClass(object);
}

void ScriptByteSource::LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    // Turns a block number into a byte range cut off at the end of the data. With a cache size of
    // 256 and 600 bytes, block 2 covers 512 up to 600 rather than 768.
    uint64_t first = uint64_t(block) * GetCacheSize();
    uint64_t last = std::min<uint64_t>(first + GetCacheSize(), m_Bytes.size());
    // An empty vector has no storage; a file's cache block always has, so hand out an empty one.
    static uint8_t s_NoBytes;
    uint8_t* base = m_Bytes.empty() ? &s_NoBytes : m_Bytes.data();
    *start = base + first;
    *end = base + last;
}

ScriptReadResult ReadScriptFields(ScriptingObjectPtr object, const std::vector<uint8_t>& bytes, uint32_t flags, TransferCommandCache** cache,
    bool swapBytes)
{
    ScriptByteSource source(bytes, "Assets/script.data");
    StreamedBinaryRead read(flags, kMemDefault, swapBytes);
    read.GetCachedReader().InitRead(source, 0, bytes.size());
    // Of the transfer helpers only this one passes on a command cache, so a test can hand the same
    // one to several reads.
    TransferScriptInstance(read, object, GetScriptingObjectClass(object), cache);
    bool outOfBounds = read.HasReadError();
    return { read.GetCachedReader().End(), outOfBounds };
}

std::vector<uint8_t> WriteScriptFields(ScriptingObjectPtr object, uint32_t flags)
{
    MemoryCacheWriter target(kMemTempAlloc);
    StreamedBinaryWrite write(flags);
    write.GetCachedWriter().InitWrite(target);
    TransferScriptInstance(write, object, GetScriptingObjectClass(object), nullptr);
    // A failed write gives an empty vector, which looks the same as a write that produced no
    // bytes.
    if (!write.GetCachedWriter().CompleteWriting())
        return {};
    std::vector<uint8_t> bytes;
    // The writer keeps its data in separate fixed-size blocks, so it is joined byte by byte. If
    // kCacheSize were 256, byte 600 would come from block 2 at offset 88. The loop stops at the
    // file length, since the last block may be only partly used.
    for (uint64_t i = 0; i < target.GetFileLength(); ++i)
        bytes.push_back(target.GetBlocks()[i / MemoryCacheWriter::kCacheSize][i % MemoryCacheWriter::kCacheSize]);
    return bytes;
}

void GenerateScriptTree(ScriptingObjectPtr object, ScriptingClassPtr klass, TypeTree& tree)
{
    // The class is passed separately so that a tree can be made without an instance; object is
    // then null and the last argument 0.
    GenerateTypeTreeTransfer generator(tree, 0, object, object != nullptr ? 4096 : 0);
    // Opens the root node that the script's fields nest under; the EndTransfer below has to close
    // it.
    generator.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
    TransferScriptInstance(generator, object, klass, nullptr);
    generator.EndTransfer();
}

bool SafeReadScriptFields(ScriptingObjectPtr object, const TypeTree& stored, const std::vector<uint8_t>& bytes, uint32_t flags)
{
    ScriptByteSource source(bytes, "Assets/script.data");
    SafeBinaryRead read;
    // The stored tree must describe the given bytes, which may differ from the object's present
    // class. Init returns the reader to use, and that reader needs its source before the transfer
    // starts.
    CachedReader& reader = read.Init(stored.Root(), 0, bytes.size(), flags, kMemDefault);
    reader.InitRead(source, 0, bytes.size());
    TransferScriptInstance(read, object, GetScriptingObjectClass(object), nullptr);
    read.End();
    return !read.HasReadError();
}
