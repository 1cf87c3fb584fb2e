#pragma once
// Helpers for the script-data serialization tests. They run in child processes (the scripting
// runtime starts once per process): StartSerializationTestDomain loads the engine assemblies and
// the test scripts as the game's assembly, with the serialization hooks installed.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Transfer/CacheReaderBase.h"

class MonoManager;
class TypeTree;
struct TransferCommandCache;

MonoManager* StartSerializationTestDomain();
ScriptingClassPtr TestScriptClass(const char* name);
// A class of the older build of the test scripts (same names, other fields).
ScriptingClassPtr OldTestScriptClass(const char* name);
// A test script object made with its default constructor.
ScriptingObjectPtr NewTestObject(const char* className);

ScriptingClassPtr GetScriptingObjectClassForTest(ScriptingObjectPtr object);

template<class T>
T& FieldRef(ScriptingObjectPtr object, const char* name)
{
    ScriptingFieldPtr field = FindScriptingField(GetScriptingObjectClassForTest(object), name);
    return *reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(object) + GetScriptingFieldOffset(field));
}

// Little-endian stream bytes as the binary write lays them out.
class ScriptBytes
{
public:
    template<class T>
    ScriptBytes& Put(T value)
    {
        size_t at = bytes.size();
        bytes.resize(at + sizeof(T));
        memcpy(&bytes[at], &value, sizeof(T));
        return *this;
    }
    ScriptBytes& Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

// A source over bytes in memory with a path of its own (the corrupt-file message names it).
class ScriptByteSource : public CacheReaderBase
{
public:
    ScriptByteSource(const std::vector<uint8_t>& bytes, const char* path) : m_Bytes(bytes), m_Path(path) {}
    void DirectRead(void* destination, uint64_t position, uint64_t size) override { memcpy(destination, m_Bytes.data() + position, size); }
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int32_t) override {}
    uint64_t GetCacheSize() const override { return 256; }
    core::string GetPathName() const override { return core::string(m_Path.c_str()); }
    uint64_t GetFileLength() const override { return m_Bytes.size(); }

private:
    std::vector<uint8_t> m_Bytes;
    std::string m_Path;
};

struct ScriptReadResult
{
    uint64_t end;
    bool outOfBounds;
};

// Reads `bytes` into the object's serialized fields with a binary read of the given flags.
ScriptReadResult ReadScriptFields(ScriptingObjectPtr object, const std::vector<uint8_t>& bytes, uint32_t flags = 0,
    TransferCommandCache** cache = nullptr, bool swapBytes = false);

// The bytes of a binary write of the object's serialized fields with the given flags.
std::vector<uint8_t> WriteScriptFields(ScriptingObjectPtr object, uint32_t flags = 0);
// The tree of the class's serialized fields under a root "Base" node; `object` may be null.
void GenerateScriptTree(ScriptingObjectPtr object, ScriptingClassPtr klass, TypeTree& tree);
// Reads `bytes` by name against `stored` into the object's fields; answers whether the read
// stayed inside the bytes.
bool SafeReadScriptFields(ScriptingObjectPtr object, const TypeTree& stored, const std::vector<uint8_t>& bytes, uint32_t flags = 0);
