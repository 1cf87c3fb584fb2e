// The director's stored form: its type tree, equal results from the binary and the safe read with
// the references sorted and one per id, stored counts checked against the data, and the
// conversion of older files written by the independent writer.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Modules/Director/PlayableDirector.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Transfer/TypeTree.h"

namespace
{
// Fixture for the stored-form tests. Data of older files is put together from two halves:
// StoredTree takes the type tree out of a generated file, StoredBytes lays out matching data by
// hand, and storedlayout::SafeRead reads the data through that tree. The halves must agree on
// field order and widths, since the bytes carry no field names.
class DirectorStoredForm : public ::testing::Test
{
protected:
    void SetUp() override { testclasses::EnsureObjectModel(); }
    PlayableDirector* NewDirector() { return NewObject<PlayableDirector>(); }
    GameObject* NewGameObject(const char* name) { return CreateGameObjectWithHideFlags(name, true, 0, "Transform", nullptr); }
    // The const_cast opens the raw entry array behind the const accessor, so a test can push
    // entries unsorted and with repeated ids. The returned reference must not outlive the
    // director.
    static dynamic_array<ExposedReference>& StoredReferences(PlayableDirector& director)
    {
        return const_cast<ExposedReferenceTable&>(director.GetExposedReferences()).GetEntriesForTransfer();
    }
    // The type tree of a director file the independent writer made from the description. Files
    // resolve references through the persistent manager, so the data itself is laid out by the
    // test (StoredBytes) and read through the tree with instance ids.
    void StoredTree(const std::string& description, TypeTree& tree)
    {
        std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
        // Fatal assertions need a void function and leave just this helper, so the result goes out
        // through the tree parameter, and after a failure the calling test carries on with a tree
        // that was not filled.
        ASSERT_FALSE(file.empty());
        SerializedFile* serialized = SerializedFile::Create();
        ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
        const TypeTree* storedTree = nullptr;
        bool throughTree = false;
        PlayableDirector* probe = NewDirector();
        // Object 1 is the single object that DirectorFile describes. The read is made for the tree
        // it reports; the values that land in probe are dropped with it.
        EXPECT_TRUE(serialized->ReadObject(1, 0, true, &storedTree, &throughTree, *probe));
        ASSERT_NE(storedTree, nullptr);
        // storedTree points at something the opened file handed out, so the tree is copied by
        // value before Release.
        tree = *storedTree;
        serialized->Release();
        DestroySingleObject(probe);
    }
};

// The stream of a director with the file's field list, written field by field.
struct StoredBytes
{
    dynamic_array<uint8_t> bytes;
    // Appends the raw bytes of value and returns the stream for chaining. No padding is added, so
    // T alone decides the width; call sites therefore spell out int32_t or double rather than
    // leave it to the argument.
    template <class T>
    StoredBytes& Put(T value)
    {
        const size_t at = bytes.size();
        bytes.resize_uninitialized(at + sizeof(T));
        // memcpy is needed because the offset may not suit T: the 64-bit half of the first
        // reference starts at byte 4. It also fills the whole range that the resize left unset.
        memcpy(bytes.data() + at, &value, sizeof(T));
        return *this;
    }
    // Twelve bytes, the size of a PPtr in the tree: a 4-byte file id, which here carries the
    // instance id, then an 8-byte path id of 0.
    StoredBytes& Reference(InstanceID id) { return Put<int32_t>(id).Put<int64_t>(0); }
    // Pads with zeros to a multiple of 4 counted from the start of the stream: 13 bytes become 16,
    // and an aligned stream stays as it is.
    StoredBytes& Align()
    {
        while (bytes.size() % 4 != 0)
            Put<uint8_t>(0);
        return *this;
    }
};

// The align flag is why the test data calls Align after the bindings; the scene references below
// have no such flag.
const char* const kBindingArray =
    R"({"name": "m_SceneBindings", "type": "vector", "align": true, "array": {"type": "DirectorGenericBinding", "fields": [
        {"name": "key", "type": "PPtr<Object>"}, {"name": "value", "type": "PPtr<Object>"}]}})";
const char* const kSceneReferences =
    R"({"name": "m_SceneReferences", "type": "vector", "array": {"type": "DirectorSceneReferences", "fields": [
        {"name": "asset", "type": "PPtr<Object>"}, {"name": "sceneReferences", "type": "vector", "array": {"type": "PPtr<GameObject>"}}]}})";

// Splices the description together. values follows a comma, so it must hold at least one entry or
// the text is left with a dangling comma, and both callers use the name given as wrapField for its
// key. The field list has m_SceneReferences and no m_ExposedReferences.
std::string DirectorFile(int version, const char* wrapField, const std::string& values)
{
    return std::string(R"({"types": [{"classID": 320, "className": "PlayableDirector", "version": )") + std::to_string(version) +
           R"(, "fields": [{"name": "m_GameObject", "type": "PPtr<GameObject>"}, {"name": "m_Enabled", "type": "UInt8", "align": true},
           {"name": "m_PlayableAsset", "type": "PPtr<Object>"}, {"name": "m_InitialState", "type": "int"}, {"name": ")" + wrapField +
           R"(", "type": "int"}, {"name": "m_DirectorUpdateMode", "type": "int"}, {"name": "m_InitialTime", "type": "double"}, )" +
           kBindingArray + ", " + kSceneReferences + R"(]}], "objects": [{"id": 1, "type": 0, "values": {"m_Enabled": 1, )" + values + "}}]}";
}
}

TEST_F(DirectorStoredForm, TypeTreeHoldsTheFieldsInStoredOrder)
{
    PlayableDirector* director = NewDirector();
    TypeTree tree;
    GenerateObjectTypeTree(*director, tree);
    const std::string described = storedlayout::DescribeTree(tree);
    // The text is compared from this field to its end, so nodes before it do not matter, while a
    // field added after the last one makes the test fail.
    const size_t fields = described.find("  m_PlayableAsset");
    // Without this stop substr would throw on npos. Sizes in the expected text add up from the
    // leaves: a reference is 4 + 8 = 12, a binding 12 + 12 = 24, a pair 4 + 12 = 16. The flags
    // 0xC000 are 0x8000 and 0x4000 together.
    ASSERT_NE(fields, std::string::npos) << described;
    // A reference's two ids carry flag 1; 0x8000 marks a node with a child that aligns after it.
    EXPECT_EQ(described.substr(fields), R"(  m_PlayableAsset:PPtr<Object> 12
    m_FileID:int 4 flags=0x1
    m_PathID:SInt64 8 flags=0x1
  m_InitialState:int 4
  m_WrapMode:int 4
  m_DirectorUpdateMode:int 4
  m_InitialTime:double 8
  m_SceneBindings:vector -1 flags=0x4000
    Array:Array -1 array
      size:int 4
      data:DirectorGenericBinding 24
        key:PPtr<Object> 12
          m_FileID:int 4 flags=0x1
          m_PathID:SInt64 8 flags=0x1
        value:PPtr<Object> 12
          m_FileID:int 4 flags=0x1
          m_PathID:SInt64 8 flags=0x1
  m_ExposedReferences:ExposedReferenceTable -1 flags=0x8000
    m_References:map -1 flags=0xC000
      Array:Array -1 flags=0x8000 array
        size:int 4
        data:pair 16 flags=0x8000
          first:string 4 flags=0x8000
            id:int 4 flags=0x4000
          second:PPtr<Object> 12
            m_FileID:int 4 flags=0x1
            m_PathID:SInt64 8 flags=0x1
)") << described;
    // Looked for in the whole text, because the version mark is not in the part compared above.
    EXPECT_NE(described.find(" v=3"), std::string::npos);
    DestroySingleObject(director);
}

TEST_F(DirectorStoredForm, BinaryAndSafeReadsAgreeWithReferencesSortedOncePerId)
{
    GameObject* a = NewGameObject("A");
    GameObject* b = NewGameObject("B");
    PlayableDirector* source = NewDirector();
    source->SetWrapMode(kDirectorWrapLoop);
    source->SetInitialTime(1.5);
    source->SetGenericBinding(a, b);
    // Stored out of order, id 5 twice: what a damaged or hand-made file may hold.
    for (const ExposedReference entry : {ExposedReference{9, a->GetInstanceID()}, ExposedReference{5, a->GetInstanceID()},
             ExposedReference{1, 0}, ExposedReference{5, b->GetInstanceID()}})
        StoredReferences(*source).push_back(entry);
    storedlayout::StoredObject stored;
    // Store fills both bytes and tree: the binary read takes the bytes alone, the safe read goes
    // through the tree as well.
    storedlayout::Store(*source, stored);

    PlayableDirector* binary = NewDirector();
    ASSERT_TRUE(ReadObjectFromByteArray(*binary, stored.bytes));
    PlayableDirector* safe = NewDirector();
    ASSERT_TRUE(storedlayout::SafeRead(stored, *safe));
    // Once both results are equal, the detailed checks below need to look at just one of them.
    EXPECT_TRUE(SerializedDataEqual(*binary, *safe));

    const dynamic_array<ExposedReference>& entries = binary->GetExposedReferences().GetEntries();
    // The stored ids 9, 5, 1, 5 come back as 1, 5, 9. Id 1 refers to instance 0 and still keeps
    // its entry, so a null reference is not dropped.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].id, 1);
    EXPECT_EQ(entries[1].id, 5);
    EXPECT_EQ(entries[1].instanceId, b->GetInstanceID()) << "the last of the repeated id";
    EXPECT_EQ(entries[2].id, 9);
    EXPECT_EQ(binary->GetWrapMode(), kDirectorWrapLoop);
    EXPECT_EQ(binary->GetInitialTime(), 1.5);
    EXPECT_EQ(binary->GetGenericBinding(a), b);
    for (Object* object : {static_cast<Object*>(source), static_cast<Object*>(binary), static_cast<Object*>(safe)})
        DestroySingleObject(object);
}

TEST_F(DirectorStoredForm, StoredCountsBeyondTheDataFailTheRead)
{
    PlayableDirector* source = NewDirector();
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*source, bytes);
    // The damage is written up to 8 bytes before the end, so a shorter stream would put it outside
    // the array.
    ASSERT_GE(bytes.size(), 8u);
    // Empty tables: the data ends with the binding count and the reference count.
    const struct
    {
        const char* what;
        size_t fromEnd;
    } cases[] = {{"bindings", 8}, {"references", 4}};
    for (const auto& c : cases)
    {
        dynamic_array<uint8_t> damaged = bytes;
        // 268435456 entries, still positive as int32_t. At 16 bytes for a stored reference pair
        // that is 2^32 bytes, a size that would wrap to 0 in 32-bit arithmetic.
        const int32_t huge = 0x10000000;
        // With fromEnd 8 this overwrites the binding count and leaves the reference count at 0;
        // with 4 it is the other way round.
        memcpy(damaged.data() + damaged.size() - c.fromEnd, &huge, sizeof(huge));
        PlayableDirector* target = NewDirector();
        LogCapture log;
        EXPECT_FALSE(ReadObjectFromByteArray(*target, damaged)) << c.what;
        EXPECT_GE(log.Entries().size(), 1u) << c.what;
        EXPECT_TRUE(target->GetBindings().empty()) << c.what;
        EXPECT_TRUE(target->GetExposedReferences().GetEntries().empty()) << c.what;
        DestroySingleObject(target);
    }
    DestroySingleObject(source);
}

TEST_F(DirectorStoredForm, Version1WrapModeAndSceneReferencesBecomeBindings)
{
    GameObject* keptAsset = NewGameObject("KeptAsset");
    GameObject* staleAsset = NewGameObject("StaleAsset");
    GameObject* newAsset = NewGameObject("NewAsset");
    GameObject* emptyAsset = NewGameObject("EmptyAsset");
    GameObject* live = NewGameObject("Live");
    GameObject* first = NewGameObject("First");
    GameObject* second = NewGameObject("Second");
    GameObject* gone = NewGameObject("Gone");
    // Taken while the object exists, because gone cannot be used after its destruction. In the
    // data the id then plays a reference whose object is no longer there.
    const InstanceID goneId = gone->GetInstanceID();
    DestroyObjectChecked(gone);

    // Bindings: the kept asset to a live object, the stale asset to one that is gone. Scene
    // references: one per asset, an empty list, and an asset that is gone.
    auto data = [&](int32_t wrapMode) {
        StoredBytes stored;
        // The fixed part, in the order of the field list: 12 + 1 + 3 padding + 12 + 4 + 4 + 4 + 8
        // = 48 bytes.
        stored.Reference(0).Put<uint8_t>(1).Align().Reference(0).Put<int32_t>(1).Put<int32_t>(wrapMode).Put<int32_t>(1).Put<double>(0.0);
        stored.Put<int32_t>(2).Reference(keptAsset->GetInstanceID()).Reference(live->GetInstanceID());
        // The two bindings end at 48 + 4 + 4 * 12 = 100 bytes, already a multiple of 4, so Align
        // adds nothing here.
        stored.Reference(staleAsset->GetInstanceID()).Reference(goneId).Align();
        stored.Put<int32_t>(5);
        stored.Reference(keptAsset->GetInstanceID()).Put<int32_t>(1).Reference(first->GetInstanceID());
        // Two references, so that taking the first can be told from taking the last.
        stored.Reference(staleAsset->GetInstanceID()).Put<int32_t>(2).Reference(first->GetInstanceID()).Reference(second->GetInstanceID());
        stored.Reference(newAsset->GetInstanceID()).Put<int32_t>(1).Reference(second->GetInstanceID());
        stored.Reference(emptyAsset->GetInstanceID()).Put<int32_t>(0);
        stored.Reference(goneId).Put<int32_t>(1).Reference(first->GetInstanceID());
        return stored.bytes;
    };

    storedlayout::StoredObject version1;
    // The wrap value in the description does not reach the director under test. Just the tree is
    // kept, and the mode comes from the bytes set on the next line.
    StoredTree(DirectorFile(1, "m_ExtrapolationMode", R"("m_ExtrapolationMode": 1)"), version1.tree);
    version1.bytes = data(kDirectorWrapLoop);
    PlayableDirector* old = NewDirector();
    ASSERT_TRUE(storedlayout::SafeRead(version1, *old));
    EXPECT_EQ(old->GetWrapMode(), kDirectorWrapLoop);
    // The two stored bindings plus one for the new asset. The asset with an empty list and the
    // asset that is gone add none.
    ASSERT_EQ(old->GetBindings().size(), 3u);
    EXPECT_EQ(old->GetGenericBinding(keptAsset), live) << "a live binding stays";
    EXPECT_EQ(old->GetGenericBinding(staleAsset), first) << "a binding whose value is gone takes the first scene reference";
    EXPECT_EQ(old->GetGenericBinding(newAsset), second);
    EXPECT_FALSE(old->HasGenericBinding(emptyAsset));

    // The same data at the current version is taken as stored.
    storedlayout::StoredObject version3;
    StoredTree(DirectorFile(3, "m_WrapMode", R"("m_WrapMode": 0)"), version3.tree);
    version3.bytes = data(kDirectorWrapHold);
    PlayableDirector* current = NewDirector();
    ASSERT_TRUE(storedlayout::SafeRead(version3, *current));
    EXPECT_EQ(current->GetWrapMode(), kDirectorWrapHold);
    // Just the two stored bindings: the scene references in the data are not turned into bindings
    // at this version, so the stale asset keeps a value that resolves to null.
    EXPECT_EQ(current->GetBindings().size(), 2u);
    EXPECT_EQ(current->GetGenericBinding(staleAsset), nullptr);
    DestroySingleObject(old);
    DestroySingleObject(current);
}
