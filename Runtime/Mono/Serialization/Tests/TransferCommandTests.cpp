/*
 * Checks how a script class is turned into flat lists of transfer commands, one list per kind of
 * transfer, and how these lists are kept in a cache. The tables hold the functions for each
 * built-in type, the builder picks from them while it walks the fields, and GetTransferCommands
 * builds a class's cache on the first request and returns the same lists later. The tests compare
 * names, function pointers, flags and counts. Tables, registered builders and the GUI interface
 * are state of the whole process, so each test runs in a child of its own.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <string>
#include <vector>
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/Serialization/IMGUIModuleInterface.h"
#include "Runtime/Mono/Serialization/ScriptSerializationSetup.h"
#include "Runtime/Mono/Serialization/ScriptTransferTables.h"
#include "Runtime/Testing/Mono/ScriptSerializationTestSupport.h"
#include "Runtime/Mono/Serialization/TransferCommandBuilder.h"
#include "Runtime/Mono/Serialization/TransferCommandCache.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Joins the names of the commands in list order, so one comparison checks which fields were taken
// and their sequence. Callback commands appear as <before> or <after>, as they stand for a method
// and not for a field.
std::string CommandNamesOf(const char* className, TransferKindKey key = kBinaryReadKindKey)
{
    TransferCommandList list;
    BuildTopLevelTransferCommands(TestScriptClass(className), key, list);
    std::string names;
    for (const TransferCommand& command : list.commands)
    {
        if (!names.empty())
            names += ",";
        names += command.args.callbackMethod != nullptr ? (command.args.isBeforeSerialize ? "<before>" : "<after>") : command.args.name;
    }
    return names;
}

// Returns the full commands of the binary read for tests that look at functions and flags and not
// just at names.
TransferCommandList CommandsOf(const char* className)
{
    TransferCommandList list;
    BuildTopLevelTransferCommands(TestScriptClass(className), kBinaryReadKindKey, list);
    return list;
}

// Gives the tables the test scripts' GUIStyle class, as the GUI module would.
class FakeGUIForCommands : public IMGUIModuleInterface
{
public:
    ScriptingClassPtr GetGUIStyleScriptingClass() override { return TestScriptClass("GUIStyle"); }
};
}

TEST(TransferCommands, TheFieldFilterTakesPublicAndMarkedFieldsOnly)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartSerializationTestDomain() != nullptr);
        // Private, init-only, constant, static, not-serialized, delegate and dictionary fields
        // give nothing.
        CHILD_CHECK(CommandNamesOf("FieldFilter") == "shown,visible");
        CHILD_CHECK(CommandNamesOf("PrivateVariables") == "hidden");
        // A serializable class does not nest itself; a script class refers to itself.
        CHILD_CHECK(CommandNamesOf("SelfReference") == "value");
        const ScriptTransferTable& table = *GetScriptTransferTable(kBinaryReadKindKey);
        TransferCommandList self = CommandsOf("ScriptWithItself");
        // The command has the function for object references, so the class is not entered again.
        // This is what ends the recursion here.
        CHILD_CHECK(self.commands.size() == 1 && self.commands[0].execute == table.objectReferenceEntry.transferValue);
        // Base fields first, callbacks around everything.
        CHILD_CHECK(CommandNamesOf("DerivedWithCallbacks") == "<before>,baseValue,value,<after>");
        // An array and a list of int share the element function.
        TransferCommandList arrays = CommandsOf("IntAndListOfInt");
        CHILD_CHECK(arrays.commands.size() == 2);
        CHILD_CHECK(arrays.commands[0].execute == table.arrayCommand && arrays.commands[1].execute == table.arrayCommand);
        // Entry 0 is the one for int. Arrays and lists run the same array command, and just the
        // element function tells it what the elements are.
        CHILD_CHECK(arrays.commands[0].args.elementTransfer == table.entries[0].transferElement);
        CHILD_CHECK(arrays.commands[1].args.elementTransfer == table.entries[0].transferElement);
        // A fixed-size buffer of int: one command with the buffer flag.
        TransferCommandList fixed = CommandsOf("FixedHolder");
        // Nested fields follow their parent in the same flat list, and the parent's child count
        // tells how many belong to it. Here that is one parent and one buffer.
        CHILD_CHECK(fixed.commands.size() == 2 && fixed.commands[0].args.childCount == 1);
        CHILD_CHECK(fixed.commands[1].execute == table.entries[0].transferFixedBuffer);
        CHILD_CHECK(fixed.commands[1].args.metaFlags == kFixedBufferMetaFlag);

        LogCapture log;
        TransferCommandList enums = CommandsOf("EnumHolder");
        // One command is left for the class: the enum stored as an int. The field of type LongEnum
        // gets no command, only the message checked below.
        CHILD_CHECK(enums.commands.size() == 1 && enums.commands[0].execute == table.entries[0].transferValue);
        CHILD_CHECK(log.Count("Unsupported enum type 'SerializationTests.LongEnum' used for field 'bad' in class 'EnumHolder'") == 1);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(TransferCommands, TablesHoldTheBuiltInTypesOfEachDomain)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartSerializationTestDomain() != nullptr);
        CHILD_CHECK(GetScriptTransferTableSlotCount() == 8);
        // A slot may be empty: asking for these two keys gives null, while each of the six kinds
        // below has its table.
        CHILD_CHECK(GetScriptTransferTable({ 0, 0 }) == nullptr && GetScriptTransferTable({ 4, 0 }) == nullptr);
        const TransferKindKey kinds[] = { kBinaryReadKindKey, kSwappedBinaryReadKindKey, kBinaryWriteKindKey, kSafeReadKindKey,
            kTypeTreeKindKey, kRemapPPtrKindKey };
        for (TransferKindKey key : kinds)
            CHILD_CHECK(GetScriptTransferTable(key) != nullptr && GetScriptTransferTable(key)->entries.size() == 31);
        const ScriptTransferTable& read = *GetScriptTransferTable(kBinaryReadKindKey);
        // Booleans have a read of their own (a stored byte other than 0 becomes 1); chars share
        // the 16-bit functions.
        CHILD_CHECK(read.entries[kScriptBoolean].transferValue != read.entries[kScriptByte].transferValue);
        CHILD_CHECK(read.entries[kScriptBoolean].metaFlags == 0x100);
        CHILD_CHECK(read.entries[kScriptChar].transferValue == read.entries[kScriptUInt16].transferValue);
        CHILD_CHECK(read.entries[kScriptChar].metaFlags == 0x2000000);
        CHILD_CHECK(read.entries[kScriptInt32].scriptClass == GetCommonScriptingClasses().Class(kCommonInt32));

        // With the GUI module's interface the style joins every table.
        ClearScriptSerializationTables();
        CHILD_CHECK(GetScriptTransferTableSlotCount() == 0);
        FakeGUIForCommands gui;
        SetIMGUIInterface(&gui);
        CreateScriptSerializationTables();
        const ScriptTransferTable& withGUI = *GetScriptTransferTable(kBinaryReadKindKey);
        // One more than the 31 built-in types from before: the style.
        CHILD_CHECK(withGUI.entries.size() == 32);
        CHILD_CHECK(withGUI.entries[kScriptGUIStyle].scriptClass == TestScriptClass("GUIStyle"));
        CHILD_CHECK(withGUI.entries[kScriptGUIStyle].hasReferences);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(TransferCommands, ACompositionCycleWarnsOncePerClassAndEveryListIsBuilt)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartSerializationTestDomain() != nullptr);
        // Tells the warning which script a class belongs to: 77 for B and C, 0 for others. The log
        // entry is then checked for the 77.
        SetDepthWarningScriptLookup([](ScriptingClassPtr klass) { return klass == TestScriptClass("B") || klass == TestScriptClass("C") ? 77 : 0; });
        LogCapture log;
        TransferCommandCache* cache = nullptr;
        const dynamic_array<TransferCommand>* commands = GetTransferCommands(&cache, TestScriptClass("DepthHolder"), kBinaryReadKindKey);
        // A null cache pointer makes the call build the cache and store it there. The 5 are the
        // built-in kinds, each with its own list.
        CHILD_CHECK(commands != nullptr && cache != nullptr && cache->count == 5);
        // Each of the five lists runs into the same cycle, but the limit is reported once for the
        // whole cache.
        CHILD_CHECK(log.Count("Serialization depth limit 7 exceeded at '") == 1);
        CHILD_CHECK(log.Entries().size() == 1 && log.Entries()[0].instanceId == 77);
        std::string message = log.All();
        CHILD_CHECK(message.find("There may be an object composition cycle") != std::string::npos);
        // The message names the path to the limit in nine numbered lines, from 8 at the deepest
        // field down to 0 at the field of the class itself.
        for (int line = 8; line >= 0; --line)
            CHILD_CHECK(message.find(std::to_string(line) + ": SerializationTests::") != std::string::npos);
        CHILD_CHECK(message.find("0: SerializationTests::DepthHolder.b\n") != std::string::npos);
        // b, then c and b alternating seven levels deep: eight nested commands.
        CHILD_CHECK(commands->size() == 8);
        // A second request finds the published cache.
        CHILD_CHECK(GetTransferCommands(&cache, TestScriptClass("DepthHolder"), kBinaryReadKindKey) == commands);
        // This kind has a table but no list in the cache, so the request gives null and builds
        // nothing.
        CHILD_CHECK(GetTransferCommands(&cache, TestScriptClass("DepthHolder"), kSwappedBinaryReadKindKey) == nullptr);
        // The cache belongs to the holder of the pointer, who has to destroy it.
        DestroyTransferCommandCache(cache);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(TransferCommands, ThreadsAskingTogetherShareOnePublishedCache)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartSerializationTestDomain() != nullptr);
        ScriptingClassPtr klass = TestScriptClass("DerivedWithCallbacks");
        TransferCommandCache* cache = nullptr;
        std::atomic<int> ready(0);
        // Each thread writes its own element, and the results are read after both joins, so they
        // need no lock.
        const dynamic_array<TransferCommand>* seen[2] = { nullptr, nullptr };
        auto ask = [&](int index) {
            // A thread has to be attached to the scripting domain before it works with script
            // classes, and is detached before it ends.
            ScriptingThreadPtr thread = AttachScriptingThread(GetRootScriptingDomain());
            ready.fetch_add(1);
            // Both threads wait until the other is attached too, so their requests start close
            // together and are likely to meet while the cache is still null.
            while (ready.load() < 2)
            {
            }
            seen[index] = GetTransferCommands(&cache, klass, kBinaryReadKindKey);
            DetachScriptingThread(thread);
        };
        std::thread first(ask, 0);
        std::thread second(ask, 1);
        first.join();
        second.join();
        // Both must get the same list, whichever of them published the cache. A second list for
        // the same class would show up as a different pointer.
        CHILD_CHECK(seen[0] != nullptr && seen[0] == seen[1] && cache != nullptr);
        // The four are <before>, "baseValue", "value" and <after>.
        CHILD_CHECK(seen[0]->size() == 4);
        DestroyTransferCommandCache(cache);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

namespace
{
// Has the form of a registered builder: it receives the cache being made and adds a list for each
// of its kinds. Passing depthReported on keeps the depth warning to one per cache.
void AddJSONKinds(ScriptingClassPtr klass, TransferCommandCache& cache, bool& depthReported)
{
    BuildTransferCommandsForKind(kJSONReadKindKey, klass, cache, depthReported);
    BuildTransferCommandsForKind(kJSONWriteKindKey, klass, cache, depthReported);
}

// Asks for more kinds than a cache has room for.
void AddSixKinds(ScriptingClassPtr klass, TransferCommandCache& cache, bool& depthReported)
{
    for (uint8_t kind = 20; kind < 26; ++kind)
        BuildTransferCommandsForKind(TransferKindKey { kind, 0 }, klass, cache, depthReported);
}
}

TEST(TransferCommands, RegisteredBuildersAddTheirKindsAfterTheBuiltInOnesUpToNine)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartSerializationTestDomain() != nullptr);
        ScriptingClassPtr klass = TestScriptClass("DerivedWithCallbacks");
        RegisterTransferCommandBuilder(AddJSONKinds);
        // Registering the same function again has no effect. Otherwise the count below would be
        // above 7, and removing it later would return more than 1.
        RegisterTransferCommandBuilder(AddJSONKinds);
        bool depthReported = false;
        TransferCommandCache* cache = CreateTransferCommandCache(klass, depthReported);
        const TransferKindKey expected[] = { kBinaryReadKindKey, kBinaryWriteKindKey, kTypeTreeKindKey, kRemapPPtrKindKey, kSafeReadKindKey,
            kJSONReadKindKey, kJSONWriteKindKey };
        // The five built-in kinds and the two JSON kinds. Their order in the slots is checked too:
        // the built-in ones come first.
        CHILD_CHECK(cache->count == 7);
        for (int32_t i = 0; i < cache->count; ++i)
            CHILD_CHECK(cache->slots[i].key == expected[i]);
        DestroyTransferCommandCache(cache);

        RegisterTransferCommandBuilder(AddSixKinds);
        cache = CreateTransferCommandCache(klass, depthReported);
        // 5 + 2 + 6 would be 13 lists. The cache stops at its limit, and the kinds that find no
        // room are left out.
        CHILD_CHECK(cache->count == TransferCommandCache::kMaxSlots);
        DestroyTransferCommandCache(cache);

        // The result is the number of registrations removed, so asking a second time for the JSON
        // builder gives 0.
        CHILD_CHECK(UnregisterTransferCommandBuilder(AddSixKinds) == 1);
        CHILD_CHECK(UnregisterTransferCommandBuilder(AddJSONKinds) == 1);
        CHILD_CHECK(UnregisterTransferCommandBuilder(AddJSONKinds) == 0);
        cache = CreateTransferCommandCache(klass, depthReported);
        // Without registered builders a new cache is back to the built-in kinds.
        CHILD_CHECK(cache->count == 5);
        DestroyTransferCommandCache(cache);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
