#pragma once
// Classes, fixture files and a file system for the persistent manager's tests. Fixture files are
// written by the engine's own writer into "mem:/" files, with a throwaway manager, so that the
// manager under test starts with no ids handed out.
#include <atomic>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/SerializedFileWriter.h"

namespace persistenttests
{
struct AwakeRecord
{
    InstanceID id;
    AwakeFromLoadMode mode;
};
// Awakes happen on the main thread only.
extern std::vector<AwakeRecord> g_Awakes;
extern std::atomic<int> g_ThreadedAwakes;

// A value and a reference that is resolved while it is read (so reading preallocates its target).
class LinkedAsset : public Object
{
    DECLARE_OBJECT_CLASS(LinkedAsset, Object)
public:
    LinkedAsset(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override { g_Awakes.push_back({GetInstanceID(), mode}); }
    void AwakeFromLoadThreaded() override { ++g_ThreadedAwakes; }
    int32_t m_Value = 0;
    Object* m_Other = nullptr;
};

// Dereferences its reference while being read.
class RecursiveAsset : public Object
{
    DECLARE_OBJECT_CLASS(RecursiveAsset, Object)
public:
    RecursiveAsset(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    PPtr<Object> m_Ref;
    static Object* s_Dereferenced;
    static bool s_Dereferencing;
};

// A script asset and an object bound to one.
class ScriptAsset : public Object
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(ScriptAsset, Object)
public:
    using Super::Super;
};
class ScriptUser : public Object
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(ScriptUser, Object)
public:
    using Super::Super;
};

// Writes one fixture file; objects are made with the ids a throwaway manager gives them.
class FixtureFile
{
public:
    explicit FixtureFile(const char* path, int32_t formatVersion = 17);
    ~FixtureFile();
    template<class T>
    T* Add(int64_t localIdentifier, int16_t scriptTypeIndex = -1)
    {
        return static_cast<T*>(AddObject(T::GetTypeStatic(), localIdentifier, scriptTypeIndex));
    }
    // The object with that local identifier (for references between fixture objects).
    Object* Get(int64_t localIdentifier);
    SerializedFileWriter& GetWriter() { return m_Writer; }
    // Writes the file and destroys the throwaway manager and objects.
    void Write();
    void WriteBytes(std::function<void(dynamic_array<uint8_t>&)> patch);

private:
    Object* AddObject(const RTTI* type, int64_t localIdentifier, int16_t scriptTypeIndex);
    struct Entry
    {
        int64_t localIdentifier;
        int16_t scriptTypeIndex;
        Object* object;
    };
    std::string m_Path;
    SerializedFileWriter m_Writer;
    int32_t m_FileIndex;
    std::vector<Entry> m_Objects;
    bool m_Written = false;
};

// A file system with the memory handler and a fresh object model; the manager is started by the
// test once its fixtures are written.
class PersistentManagerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    PersistentManager& StartManager();
    // Destroys every object the test loaded.
    void DestroyLoaded(std::initializer_list<InstanceID> ids);

    PersistentManager* manager = nullptr;
};
}
