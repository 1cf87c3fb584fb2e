/*
 * Takes script assets and behaviours through storage, class lookup, binding to managed instances
 * and the stopping of coroutines, with each body run in a child process that has its own script
 * domain. Storage tests write an object to bytes and read it back in one of two ways: directly,
 * when the layout is the same, or through SafeBinaryRead and a type tree that describes the stored
 * layout. Binding tests make a script, attach it to a game object and look at the managed
 * instance, the script id and the log. The script manager and the hook tables are process-wide
 * state that several bodies change.
 */
#include <gtest/gtest.h>
#include <thread>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourHooks.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptClassKey.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingThreadAttachment.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Serialization/SerializationSizeMismatch.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Transfer/TypeTree.h"

// The stored form of a script as the oldest data has it: version 1 with the assembly identifier.
class OldScriptLayoutForTests : public NamedObject
{
    DECLARE_OBJECT_CLASS(OldScriptLayoutForTests, NamedObject)
public:
    OldScriptLayoutForTests(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    // The first three fields share their names with fields of MonoScript, which is how a read
    // through the type tree finds them. The assembly identifier has no field of that name in the
    // current layout and has to be converted.
    int32_t m_ExecutionOrder = 0;
    core::string m_ClassName;
    core::string m_Namespace;
    core::string m_AssemblyIdentifier;
};

IMPLEMENT_OBJECT_CLASS(OldScriptLayoutForTests, {.persistentTypeID = kFirstTestPersistentTypeID + 115})

template<class TransferFunction>
void OldScriptLayoutForTests::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The version is stored with the type tree. Together with the old identifier field it makes
    // these bytes old data for MonoScript's read.
    transfer.SetVersion(1);
    TRANSFER(m_ExecutionOrder);
    TRANSFER(m_ClassName);
    TRANSFER(m_Namespace);
    TRANSFER(m_AssemblyIdentifier);
}
IMPLEMENT_TRANSFERS(OldScriptLayoutForTests)

namespace
{
// A process per body means that inserted scripts and installed hooks end with that body. A
// non-zero exit code fails the test and shows what the child printed.
template<class Body>
void RunWithScripts(Body body)
{
    ChildResult result = RunInChild([&body] {
        CHILD_CHECK(StartGameScriptDomain() != nullptr);
        return body();
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// Stores source and reads the bytes into target, which may be of another type: fields are matched
// through the tree of source, not by position. Returns false when the reader reports an error.
bool SafeReadInto(Object& source, Object& target)
{
    TypeTree tree;
    dynamic_array<uint8_t> bytes;
    // The tree has to come from source because it describes the bytes; a tree of target would
    // describe a layout that was never written.
    GenerateObjectTypeTree(source, tree);
    WriteObjectToByteArray(source, bytes);
    SafeBinaryRead transfer;
    uint64_t size = bytes.size();
    CachedReader& reader = transfer.Init(tree.Root(), 0, size, kIgnoreHierarchyLinks, target.GetMemoryLabel());
    ByteArrayCacheReader cache(bytes);
    // The reader gets the same range, 0 to size, that Init was given, and needs its cache before
    // ReadObject can fetch anything.
    reader.InitRead(cache, 0, size);
    transfer.ReadObject(target);
    // The error state is taken before End closes the transfer.
    bool ok = !transfer.HasReadError();
    transfer.End();
    return ok;
}
}

TEST(MonoScript, WritesAndReadsItsSevenFields)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithScripts([] {
        MonoScript* script = NewObject<MonoScript>();
        // Every argument is given a distinct value, so a field that is dropped or swapped on the
        // way through the bytes shows in the checks on the copy.
        script->Init(core::string("text"), core::string("Player"), core::string("Game"), core::string("Assembly-CSharp.dll"), true);
        Hash128 hash;
        hash.bytes[3] = 9;
        script->SetPropertiesHash(hash);
        script->SetExecutionOrder(5);
        TypeTree tree;
        GenerateObjectTypeTree(*script, tree);
        CHILD_CHECK(tree.Root().ChildCount() == 7);
        // This is the stored order, with the inherited name first. Adding, removing or moving a
        // field in MonoScript changes its layout and must be matched here. The seven names agree
        // with the child count checked just above, so i runs from 0 to 6.
        const char* names[] = { "m_Name", "m_ExecutionOrder", "m_PropertiesHash", "m_ClassName", "m_Namespace", "m_AssemblyName", "m_IsEditorScript" };
        int i = 0;
        for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
            CHILD_CHECK(strcmp(child.GetName(), names[i++]) == 0);

        dynamic_array<uint8_t> bytes;
        WriteObjectToByteArray(*script, bytes);
        MonoScript* copy = NewObject<MonoScript>();
        CHILD_CHECK(ReadObjectFromByteArray(*copy, bytes));
        CHILD_CHECK(copy->GetPropertiesHash() == hash && copy->IsEditorScript() && copy->GetExecutionOrder() == 5);
        CHILD_CHECK(copy->GetScriptClassName() == "Player" && copy->GetNameSpace() == "Game" && copy->GetAssemblyName() == "Assembly-CSharp.dll");
        // The source text is not among the stored fields: the original was given "text" and the
        // copy has none.
        CHILD_CHECK(copy->GetScript().empty());
        CHILD_CHECK(copy->GetScriptFullClassName() == "Game.Player");
        // With an empty namespace the full name has no leading dot: "Game" and "Player" give
        // "Game.Player", while an empty namespace gives just "Player".
        copy->Init(core::string(), core::string("Player"), core::string(), core::string("Assembly-CSharp.dll"), false);
        CHILD_CHECK(copy->GetScriptFullClassName() == "Player");
        return 0;
    });
}

// A behaviour read with the wrong layout is reported with its script's full class name once the
// script is loaded, and as unknown without one.
TEST(MonoScript, ALayoutMismatchNamesTheLoadedScriptOfTheBehaviour)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithScripts([] {
        MonoScript* script = NewObject<MonoScript>();
        script->Init(core::string(), core::string("Player"), core::string("Game"), core::string("Assembly-CSharp.dll"), false);
        MonoBehaviour* named = NewObject<MonoBehaviour>();
        // The behaviour refers to its script by instance id, and the report has to follow that id
        // to a loaded script to get the class name.
        named->SetScript(script->GetInstanceID());
        MonoBehaviour* unnamed = NewObject<MonoBehaviour>();
        LogCapture log;
        ReportSerializationSizeMismatch(MonoBehaviour::GetTypeStatic(), 8, 4, named);
        CHILD_CHECK(log.Contains("A script behaviour (probably Game.Player?) has a different serialization layout when loading."));
        // Without clearing, entries of the first report would still be in the log when the second
        // one is checked.
        log.Clear();
        ReportSerializationSizeMismatch(MonoBehaviour::GetTypeStatic(), 8, 4, unnamed);
        CHILD_CHECK(log.Contains("A script behaviour (script unknown or not yet loaded)"));
        return 0;
    });
}

TEST(MonoScript, VersionOneAssemblyIdentifiersAreConverted)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithScripts([] {
        struct Case
        {
            const char* identifier;
            const char* assembly;
            const char* nameSpace;
        };
        // The two engine identifiers replace the namespace as well, so "Kept" is lost there. Any
        // other identifier is put between "Assembly - " and ".dll" and leaves the namespace alone:
        // "Foo" becomes "Assembly - Foo.dll", and an empty one becomes "Assembly - .dll".
        const Case cases[] = {
            { "Tovan Engine Special", "TovanEngine.dll", "TovanEngine" },
            { "Tovan Editor Special", "TovanEditor.dll", "TovanEditor" },
            { "Foo", "Assembly - Foo.dll", "Kept" },
            { "", "Assembly - .dll", "Kept" },
        };
        for (const Case& c : cases)
        {
            OldScriptLayoutForTests* old = NewObject<OldScriptLayoutForTests>();
            old->m_ClassName = "Player";
            // A non-empty start value shows whether the conversion wrote the namespace or left it.
            old->m_Namespace = "Kept";
            old->m_AssemblyIdentifier = c.identifier;
            MonoScript* script = NewObject<MonoScript>();
            CHILD_CHECK(SafeReadInto(*old, *script));
            if (script->GetAssemblyName() != c.assembly)
                printf("%s -> %s\n", c.identifier, script->GetAssemblyName().c_str());
            CHILD_CHECK(script->GetAssemblyName() == c.assembly && script->GetNameSpace() == c.nameSpace);
        }
        // Current data is not converted.
        MonoScript* current = NewObject<MonoScript>();
        // "Foo" is also one of the old identifiers above. Coming back as "Foo" and not as
        // "Assembly - Foo.dll" shows that the conversion depends on the stored layout, not on the
        // text.
        current->Init(core::string(), core::string("Player"), core::string("N"), core::string("Foo"), false);
        MonoScript* read = NewObject<MonoScript>();
        CHILD_CHECK(SafeReadInto(*current, *read) && read->GetAssemblyName() == "Foo");
        return 0;
    });
}

TEST(MonoScript, ResolvesItsClassOrAnswersNothing)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithScripts([] {
        MonoScript* bare = NewObject<MonoScript>();
        // A script that was never given a class name answers -1, while one whose class was looked
        // up and not found answers kScriptTypeNothing. Both give a null class.
        CHILD_CHECK(bare->GetScriptType() == -1 && bare->GetClass() == nullptr);
        MonoScript* missing = MakeGameScript("NoSuchClass");
        // Asking a script without a class for a method gives null, so callers need not test the
        // class first.
        CHILD_CHECK(missing->GetScriptType() == kScriptTypeNothing && missing->GetClass() == nullptr && missing->GetMethod("Update") == nullptr);
        MonoScript* player = MakeGameScript("Player");
        CHILD_CHECK(player->GetClass() == FindGameClass("", "Player") && player->GetMethod("Update") != nullptr);

        // The name of a nested class is the whole path from the outermost class, joined by
        // slashes. The assembly name has no ".dll" here, and the class is still found from it.
        MonoScript* nested = CreateMonoScriptForClass(FindGameClass("", "Outer/Middle/Inner"));
        CHILD_CHECK(nested->GetScriptClassName() == "Outer/Middle/Inner" && nested->GetAssemblyName() == "Assembly-CSharp");
        CHILD_CHECK(nested->GetClass() != nullptr && nested->GetScriptType() == kScriptTypeMonoBehaviourDerived);
        // The key keeps the place of an empty namespace, which leaves two colons side by side.
        CHILD_CHECK(MakeScriptClassKey(nested->GetClass()) == "Assembly-CSharp::Outer/Middle/Inner");
        return 0;
    });
}

TEST(MonoScriptSet, InsertsOnceAndFindsByClassAndName)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithScripts([] {
        MonoManager& manager = GetMonoManager();
        MonoScript* game = MakeGameScript("Player", "Game");
        MonoScript* plain = MakeGameScript("Player");
        MonoScript* other = NewObject<MonoScript>();
        // The dots in the namespace make the lookup below tell the namespace from the class:
        // "a.b.C" has to be taken as "a.b" and "C".
        other->Init(core::string(), core::string("C"), core::string("a.b"), core::string("X.dll"), false);
        manager.InsertScript(game);
        manager.InsertScript(plain);
        dynamic_array<int32_t>& ids = manager.GetScripts();
        // A strict comparison proves two things at once: the ids are sorted, and no script is in
        // the set twice.
        for (size_t i = 1; i < ids.size(); ++i)
            CHILD_CHECK(ids[i - 1] < ids[i]);
        CHILD_CHECK(manager.FindScriptByClassName(core::string("Game.Player")) == game);
        CHILD_CHECK(manager.FindScriptByClassName(core::string("Other.Player")) == nullptr);
        // This script was not passed to InsertScript above and is found all the same.
        CHILD_CHECK(manager.FindScriptByClassName(core::string("a.b.C")) == other);
        // A bare class name fits either namespace, so both scripts match "Player". The one with
        // the lower instance id comes first in the sorted set and wins.
        MonoScript* first = game->GetInstanceID() < plain->GetInstanceID() ? game : plain;
        CHILD_CHECK(manager.FindScriptByClassName(core::string("Player")) == first);
        // Looking up by class is exact: the class without a namespace gives plain, whichever id is
        // lower.
        CHILD_CHECK(manager.FindScriptByClass(FindGameClass("", "Player")) == plain);

        // A destroyed script stays in the set until purged, and every walk skips it.
        size_t before = ids.size();
        DestroySingleObject(plain);
        CHILD_CHECK(manager.FindScriptByClass(FindGameClass("", "Player")) == nullptr);
        dynamic_array<Object*> loaded;
        manager.CollectLoadedScripts(loaded);
        // Destroying leaves the id in the list, so only the count of loaded objects drops by one.
        // The list itself shrinks with the purge below.
        CHILD_CHECK(loaded.size() == before - 1 && manager.GetScripts().size() == before);
        manager.PurgeAndSortScripts();
        CHILD_CHECK(manager.GetScripts().size() == before - 1);
        return 0;
    });
}

TEST(ScriptClassKey, SplitsAndFindsByKey)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithScripts([] {
        // The start values show which outputs a call writes; the first call must replace "keep" in
        // the namespace with an empty string.
        core::string assembly("keep"), nameSpace("keep"), className("keep");
        SplitScriptClassKey(core::string("A:C"), assembly, nameSpace, className);
        CHILD_CHECK(assembly == "A" && nameSpace.empty() && className == "C");
        SplitScriptClassKey(core::string("A:N:C"), assembly, nameSpace, className);
        CHILD_CHECK(assembly == "A" && nameSpace == "N" && className == "C");
        // With four parts only the assembly is written. "N" and "C" are what the call before left
        // in the other two strings.
        SplitScriptClassKey(core::string("Z:1:2:3"), assembly, nameSpace, className);
        CHILD_CHECK(assembly == "Z" && nameSpace == "N" && className == "C");
        CHILD_CHECK(FindScriptClassByKey(core::string()) == nullptr);
        CHILD_CHECK(FindScriptClassByKey(core::string("Assembly-CSharp:Game:Player")) == FindGameClass("Game", "Player"));
        // Making a key and finding by it are inverses for this class, so a key can be stored and
        // resolved later.
        CHILD_CHECK(MakeScriptClassKey(FindGameClass("Game", "Player")) == "Assembly-CSharp:Game:Player");
        GameObject* go = MakeGameObject("Keyed", true);
        CHILD_CHECK(InstanceIDToScriptingObjectForTransfer(0, kThreadedSerialization) == nullptr);
        // The threaded path has to give the same managed object as the ordinary wrapper call, not
        // a second one for the same transform.
        ScriptingObjectPtr threaded = InstanceIDToScriptingObjectForTransfer(go->QueryTransform()->GetInstanceID(), kThreadedSerialization);
        CHILD_CHECK(threaded != nullptr && threaded == GetScriptingWrapper(go->QueryTransform()));
        return 0;
    });
}

TEST(MonoBehaviourBinding, MissingAndRefusedScriptsLeaveTheBehaviourInert)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithScripts([] {
        LogCapture log;
        GameObject* go = MakeGameObject("Broken", true);
        MonoScript* missing = MakeGameScript("NoSuchClass");
        MonoBehaviour* broken = AddScriptBehaviour(*go, missing);
        // The behaviour keeps the id of the script although no instance could be made, so the
        // reference itself is not lost.
        CHILD_CHECK(broken->GetInstance() == nullptr && broken->GetScriptInstanceID() == missing->GetInstanceID());
        CHILD_CHECK(log.Count("The referenced script on this Behaviour is missing!") == 1);
        // Setting the same missing script again is not skipped as unchanged: it reports again,
        // this time with the name of the game object.
        broken->SetScript(missing->GetInstanceID());
        CHILD_CHECK(log.Count("The referenced script on this Behaviour (Game Object 'Broken') is missing!") == 1);
        // A behaviour without an instance must get through a frame without any call into managed
        // code.
        RunScriptFrame();

        // A scriptable-object script is refused on a game object.
        MonoBehaviour* refused = AddScriptBehaviour(*go, MakeGameScript("Settings"));
        // Unlike a missing class, a refused script is dropped altogether: the id is 0, not that of
        // the script.
        CHILD_CHECK(refused->GetScriptInstanceID() == 0 && refused->GetInstance() == nullptr);

        // Assigning the same script keeps the instance.
        MonoScript* player = MakeGameScript("Player");
        MonoBehaviour* bound = AddScriptBehaviour(*go, player);
        ScriptingObjectPtr instance = bound->GetInstance();
        // A new instance here would lose the state the script holds, so the pointer has to stay
        // the same.
        bound->SetScript(player->GetInstanceID());
        CHILD_CHECK(instance != nullptr && bound->GetInstance() == instance);
        CHILD_CHECK(bound->GetScriptFullClassName() == "Player" && bound->GetDebugDescription().find("script:Player") != core::string::npos);

        log.Clear();
        CHILD_CHECK(FindMonoScriptForClass(nullptr) == nullptr && log.Contains("Instance couldn't be created because type was null."));
        MonoScript* abstractScript = MakeGameScript("AbstractBehaviour");
        // The script is inserted first so that the null answer below comes from the class being
        // abstract and not from a failed search.
        GetMonoManager().InsertScript(abstractScript);
        CHILD_CHECK(FindMonoScriptForClass(FindGameClass("", "AbstractBehaviour")) == nullptr);
        CHILD_CHECK(log.Contains("Can not create instance of abstract class 'AbstractBehaviour'."));
        return 0;
    });
}

TEST(ScriptingWrappers, OneManagedObjectPerEngineObject)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithScripts([] {
        GameObject* go = MakeGameObject("Wrapped", true);
        Transform* transform = go->QueryTransform();
        ScriptingObjectPtr first = GetScriptingWrapper(transform);
        CHILD_CHECK(first != nullptr && GetScriptingWrapper(transform) == first);
        CHILD_CHECK(GetScriptingObjectClass(first) == FindEngineScriptingClass("Transform"));
        // The managed object leads back to its engine object by instance id; the same query is
        // used below to show that the link is cut.
        CHILD_CHECK(GetInstanceIDFromScriptingObject(first) == transform->GetInstanceID());
        CHILD_CHECK(InstanceIDToScriptingObject(0) == nullptr);

        // Two threads asking at once for an unbound object get the same managed object.
        GameObject* shared = MakeGameObject("Shared", true);
        ScriptingObjectPtr seen[2] = {};
        // Each thread writes its own element of seen, so the array needs no lock, and it is read
        // only after the join. A thread has to be attached before it touches managed objects,
        // which is why attach and detach enclose the wrapper call.
        auto ask = [&seen, shared](int slot) {
            AttachCurrentThreadToScripting(GetRootScriptingDomain());
            seen[slot] = GetScriptingWrapper(shared->QueryTransform());
            DetachCurrentThreadFromScripting();
        };
        std::thread other(ask, 0);
        // This call runs on the main thread, which goes on to use managed objects below, so the
        // attach and detach pair must leave it usable.
        ask(1);
        other.join();
        CHILD_CHECK(seen[0] != nullptr && seen[0] == seen[1]);

        // A behaviour's managed object is its script instance, never one made on demand.
        MonoBehaviour* inert = AddScriptBehaviour(*go, MakeGameScript("NoSuchClass"));
        CHILD_CHECK(GetScriptingWrapper(inert) == nullptr);

        ScriptingClassPtr bindings = FindGameClass("", "TestBindings");
        // CallOn takes one object and its string tells how the call went: "none" while the
        // transform exists, the name of the exception once it is gone.
        ScriptingInvocation call(FindScriptingMethodByName(bindings, "CallOn", 1));
        call.Arguments().AddObject(first);
        CHILD_CHECK(call.InvokeString() == "none");
        // Destroying the game object takes its transform along. The managed object outlives it,
        // but its instance id becomes 0 and a call through it raises an exception instead of
        // reaching freed memory.
        DestroyObjectChecked(go);
        CHILD_CHECK(GetInstanceIDFromScriptingObject(first) == 0);
        ScriptingInvocation after(FindScriptingMethodByName(bindings, "CallOn", 1));
        after.Arguments().AddObject(first);
        CHILD_CHECK(after.InvokeString() == "NullReferenceException|");

        const RTTI* behaviourType = FindTypeByName("MonoBehaviour");
        // Scriptable objects and script behaviours share one engine type, so both classes map to
        // MonoBehaviour. A class derived from neither has no engine type.
        CHILD_CHECK(GetEngineTypeForScriptingClass(FindEngineScriptingClass("ScriptableObject")) == behaviourType);
        CHILD_CHECK(GetEngineTypeForScriptingClass(FindGameClass("", "Player")) == behaviourType);
        CHILD_CHECK(GetEngineTypeForScriptingClass(FindGameClass("", "PlainClass")) == nullptr);
        return 0;
    });
}

TEST(MonoBehaviourBinding, StoredFormEndsWithScriptNameAndTheScriptsFields)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithScripts([] {
        // A static can be used by a lambda without a capture, and only such a lambda converts to a
        // plain function pointer.
        static int s_FieldWrites = 0;
        // This stands in for the writer of the script's fields and adds no bytes, so the stored
        // form ends with the behaviour's own data and the tail can be examined.
        GetScriptInstanceTransferFunctions().transferStreamedBinaryWrite = [](StreamedBinaryWrite&, ScriptingObjectPtr instance, ScriptingClassPtr,
                                                                              MonoScriptCache* cache) {
            if (instance != nullptr && cache != nullptr)
                ++s_FieldWrites;
        };
        MonoScript* script = MakeGameScript("Player");
        GameObject* go = MakeGameObject("Stored", true);
        MonoBehaviour* behaviour = AddScriptBehaviour(*go, script);
        TypeTree tree;
        GenerateObjectTypeTree(*behaviour, tree);
        CHILD_CHECK(strcmp(tree.Root().GetType(), "MonoBehaviour") == 0);
        TypeTreeIterator scriptNode = tree.Root().FindChild("m_Script");
        CHILD_CHECK(!scriptNode.IsNull() && strcmp(scriptNode.GetType(), "PPtr<MonoScript>") == 0);
        CHILD_CHECK(!tree.Root().FindChild("m_Name").IsNull() && !tree.Root().FindChild("m_Enabled").IsNull());

        dynamic_array<uint8_t> bytes;
        WriteObjectToByteArray(*behaviour, bytes);
        // One write of the behaviour calls the field writer once; making the type tree above did
        // not call it. The size test keeps the tail pointer inside the buffer.
        CHILD_CHECK(s_FieldWrites == 1 && bytes.size() >= 16);
        // Without remapping the script is stored as its instance id with a path id of 0, and an
        // empty name as a 32-bit 0.
        const uint8_t* tail = bytes.data() + bytes.size() - 16;
        int32_t fileID;
        int64_t pathID;
        int32_t nameLength;
        // The 16 bytes are a 4-byte file id at 0, an 8-byte path id at 4 and a 4-byte name length
        // at 12. They are copied out because the tail need not be aligned for a 64-bit read.
        memcpy(&fileID, tail, 4);
        memcpy(&pathID, tail + 4, 8);
        memcpy(&nameLength, tail + 12, 4);
        CHILD_CHECK(fileID == script->GetInstanceID() && pathID == 0 && nameLength == 0);

        // Reading the same script again keeps the instance.
        ScriptingObjectPtr instance = behaviour->GetInstance();
        CHILD_CHECK(ReadObjectFromByteArray(*behaviour, bytes));
        CHILD_CHECK(behaviour->GetInstance() == instance);
        // A default-constructed table removes the counting writer.
        GetScriptInstanceTransferFunctions() = ScriptInstanceTransferFunctions();
        return 0;
    });
}

TEST(MonoBehaviourBinding, ReadingTheStoredFormFillsTheScriptsFields)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithScripts([] {
        GameObject* go = MakeGameObject("Fields", true);
        MonoBehaviour* behaviour = AddScriptBehaviour(*go, MakeGameScript("Stored"));
        dynamic_array<uint8_t> bytes;
        WriteObjectToByteArray(*behaviour, bytes);
        // The field follows the behaviour's own data.
        int32_t speed = 42;
        // The bytes are appended in the machine's own order, just as memcpy reads the field back
        // below.
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&speed);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(raw[i]);
        CHILD_CHECK(ReadObjectFromByteArray(*behaviour, bytes));
        ScriptingFieldPtr field = FindScriptingField(behaviour->GetClass(), "speed");
        CHILD_CHECK(field != nullptr);
        int32_t stored = 0;
        // The offset counts from the start of the managed object, so adding it to the instance
        // address gives the field itself. This checks the value without going through the transfer
        // code.
        memcpy(&stored, reinterpret_cast<const uint8_t*>(behaviour->GetInstance()) + GetScriptingFieldOffset(field), 4);
        CHILD_CHECK(stored == 42);
        // The read leaves its transfer commands on the cache, which behaviours of the same script
        // share.
        CHILD_CHECK(behaviour->GetScriptCache()->transferCommands != nullptr);
        return 0;
    });
}

// Stored with another layout than the running class's (a field the class no longer has before
// the one it has), the script's fields are read by name through the stored tree.
TEST(MonoBehaviourBinding, AnotherStoredLayoutReadsTheScriptsFieldsByName)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithScripts([] {
        GameObject* go = MakeGameObject("Fields", true);
        MonoBehaviour* behaviour = AddScriptBehaviour(*go, MakeGameScript("Stored"));
        // Two different values tell the two ways of reading apart: taking the first four bytes for
        // speed would give 7, matching by name gives 42.
        int32_t removed = 7, speed = 42;
        TypeTree tree;
        GenerateTypeTreeTransfer describe(tree, kIgnoreHierarchyLinks, behaviour, behaviour->GetType()->size);
        describe.BeginTransfer("Base", "MonoBehaviour", behaviour, kNoTransferFlags);
        // The behaviour's own fields are described between BeginTransfer and EndTransfer, so the
        // two extra fields that follow become children of the same root.
        behaviour->TransferGenerateTypeTree(describe);
        describe.Transfer(removed, "removed");
        describe.Transfer(speed, "speed");
        describe.EndTransfer();
        dynamic_array<uint8_t> bytes;
        WriteObjectToByteArray(*behaviour, bytes);
        // The bytes must follow the order of the tree, removed before speed, as the tree says
        // where each value lies.
        for (int32_t value : {removed, speed})
        {
            const uint8_t* raw = reinterpret_cast<const uint8_t*>(&value);
            for (int i = 0; i < 4; ++i)
                bytes.push_back(raw[i]);
        }
        SafeBinaryRead transfer;
        CachedReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), kIgnoreHierarchyLinks, behaviour->GetMemoryLabel());
        ByteArrayCacheReader cache(bytes);
        reader.InitRead(cache, 0, bytes.size());
        // The reader has to step over the 4 bytes of removed, for which the class has no field, to
        // reach speed.
        transfer.ReadObject(*behaviour);
        transfer.End();
        ScriptingFieldPtr field = FindScriptingField(behaviour->GetClass(), "speed");
        CHILD_CHECK(field != nullptr);
        int32_t stored = 0;
        memcpy(&stored, reinterpret_cast<const uint8_t*>(behaviour->GetInstance()) + GetScriptingFieldOffset(field), 4);
        CHILD_CHECK(stored == 42);
        return 0;
    });
}

namespace
{
// The hooks are plain functions without a context argument, so what they answer and what they
// count is kept outside the test.
bool s_OperationStillWaits = false;
int s_OperationReleases = 0;
bool OperationWaits(AsyncOperation&) { return s_OperationStillWaits; }
void CountRelease(AsyncOperation*) { ++s_OperationReleases; }
}

// Stopping a coroutine lets go of the operation it holds; the reference of a wait goes with it
// only while the operation still holds the coroutine's callback. Once the operation has resumed
// the coroutine (which then waits for the next frame, say), that reference belongs to the step.
TEST(MonoBehaviourCoroutines, StoppingLetsGoOfACompletedOperationWithoutTheResumedStepsReference)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithScripts([] {
        GetCoroutineOperationHooks().hasCoroutineCallback = &OperationWaits;
        GetCoroutineOperationHooks().release = &CountRelease;
        int stand = 0;
        // Only the address matters, as a non-null operation: both hooks ignore their argument, so
        // nothing looks inside it.
        AsyncOperation* operation = reinterpret_cast<AsyncOperation*>(&stand);
        MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
        // With false the operation has already resumed the coroutine; with true it still holds the
        // callback.
        for (bool waits : {false, true})
        {
            s_OperationStillWaits = waits;
            s_OperationReleases = 0;
            // The coroutine is made by hand in the state a wait leaves behind. It must use the
            // same memory label as the TOVAN_DELETE below.
            Coroutine* coroutine = TOVAN_NEW(Coroutine, kCoroutineMemLabel)();
            coroutine->m_RefCount = 1;  // the wait's, or the resumed step's
            coroutine->m_IsReferencedByMono = 1;  // kept for the checks below
            coroutine->m_Behaviour = behaviour;
            // StopAllCoroutines works through this list, so a coroutine outside it would not be
            // stopped.
            coroutine->InsertBefore(behaviour->GetActiveCoroutines());
            coroutine->m_AsyncOperation = operation;
            behaviour->StopAllCoroutines();
            // The operation is let go exactly once in both cases, whoever owns the reference.
            CHILD_CHECK(s_OperationReleases == 1);
            CHILD_CHECK(coroutine->m_AsyncOperation == nullptr && !coroutine->IsInList());
            // While the operation waits, stopping takes the wait's reference and the count goes
            // from 1 to 0. After the resume it stays at 1, and the coroutine is not yet marked as
            // done.
            CHILD_CHECK(coroutine->m_RefCount == (waits ? 0 : 1));
            CHILD_CHECK(coroutine->m_DoneRunning == waits);
            if (!waits)
            {
                // Gives back the reference that stopping left alone, as the resumed step would.
                // The coroutine is still there afterwards because it counts as referenced by
                // managed code, so the test deletes it itself.
                CHILD_CHECK(Coroutine::Release(coroutine) == 1);
            }
            TOVAN_DELETE(coroutine, kCoroutineMemLabel);
        }
        // The coroutines point to the behaviour, so it is destroyed after the last of them is
        // gone.
        DestroySingleObject(behaviour);
        return 0;
    });
}
