#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/Files/CurrentDirectory.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/ManagedStream.h"
#include "Runtime/Files/ManagedStreamFile.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptionLogging.h"
#include "Runtime/Mono/ScriptingExceptionText.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManagedStream.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Transfer/TypeTree.h"

namespace
{
struct TraceCase
{
    const char* trace;
    const char* file;
    int32_t line;
    bool answer;
};

TEST(ScriptingExceptionText, FileAndLineFromTraces)
{
    ChildResult result = RunInChild([] {
        CreateFileSystem();
        SetCurrentDirectory(core::string("/work/project"));
        const TraceCase cases[] = {
            { "Game.Player:Update () (at Assets/Scripts/Player.cs:42)\n", "Assets/Scripts/Player.cs", 42, false },
            { "Game.Player:Update () (at Assets\\Scripts\\Player.cs:42)\n", "Assets/Scripts/Player.cs", 42, false },
            { "A:B () (at C:/Lib/X.cs:1)\nA:C () (at D:/Lib/Y.cs:2)\nA:D () (at Assets/Z.cs:3)\n", "Assets/Z.cs", 3, true },
            { "Game.Player:Update ()\n", "", -1, false },
            { "Game.Player:Update () (at Assets/NoLine.cs)\n", "", -1, false },
            { "(at", "", -1, false },
        };
        for (const TraceCase& c : cases)
        {
            core::string file;
            int32_t line = -1;
            bool answer = ExtractFileAndLineFromStackTrace(core::string(c.trace), line, file);
            if (file != c.file || line != c.line || answer != c.answer)
            {
                printf("trace %s: file %s line %d answer %d\n", c.trace, file.c_str(), line, answer);
                return 1;
            }
        }
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptingExceptionText, ExtractionAndLogging)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartReloadedEngineDomain() != nullptr);
        ScriptingClassPtr throwing = FindTestClass(LoadTestAssembly("MonoTestScripts.dll"), "Bridge", "Throwing");
        ScriptingExceptionPtr exception = reinterpret_cast<ScriptingExceptionPtr>(ScriptingInvocation::ConstructForClassMethod(throwing, "Make").Invoke());
        CHILD_CHECK(exception != nullptr);

        ScriptingExceptionText text;
        ExtractScriptingExceptionText(exception, text);
        CHILD_CHECK(text.message == "ArgumentException: bad value");
        CHILD_CHECK(text.rawStackTrace.find("Bridge.Throwing:Make()") != core::string::npos);
        CHILD_CHECK(text.stackTrace == text.rawStackTrace && text.errorNumber == 0);

        LogCapture log;
        LogScriptingException(exception, 77, "Context: ", true);
        CHILD_CHECK(log.Entries().size() == 1);
        CHILD_CHECK(log.Entries()[0].message == "Context: ArgumentException: bad value");
        CHILD_CHECK(log.Entries()[0].instanceId == 77 && log.Entries()[0].type == kLogTypeException);

        // A script logs an exception it caught.
        log.Clear();
        ScriptingInvocation::ConstructForClassMethod(throwing, "LogCaught").Invoke();
        CHILD_CHECK(log.Entries().size() == 1 && log.Entries()[0].message == "InvalidOperationException: logged by script");
        CHILD_CHECK(log.Entries()[0].type == kLogTypeException);

        // The extraction itself throws for a missing exception.
        log.Clear();
        ExtractScriptingExceptionText(nullptr, text);
        CHILD_CHECK(log.Count("Couldn't extract exception string from exception (another exception of class 'NullReferenceException' was "
                              "thrown while processing the stack trace)") == 1);
        CHILD_CHECK(text.message.empty() && text.line == -1);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptingManagedStream, ReadsAManagedMemoryStreamAcrossCollections)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartReloadedEngineDomain() != nullptr);
        ScriptingClassPtr streams = FindTestClass(LoadTestAssembly("MonoTestScripts.dll"), "Bridge", "Streams");
        ScriptingInvocation make = ScriptingInvocation::ConstructForClassMethod(streams, "Make");
        const int32_t kLength = 100000;
        make.Arguments().AddInt(kLength);
        ScriptingObjectPtr stream = make.Invoke();
        CHILD_CHECK(stream != nullptr);

        ManagedStreamFile file(kMemFile, CreateScriptingManagedStream(kMemFile, stream), 4096);
        CHILD_CHECK(file.GetSize() == uint64_t(kLength));
        std::string bytes(kLength, '\0');
        uint64_t total = 0;
        while (total < uint64_t(kLength))
        {
            uint64_t got = 0;
            CHILD_CHECK(file.Read(7777, &bytes[total], &got));
            CHILD_CHECK(got > 0);
            total += got;
            CollectScriptingGarbage(GetScriptingGCMaxGeneration());
        }
        for (int32_t i = 0; i < kLength; ++i)
            CHILD_CHECK(uint8_t(bytes[i]) == uint8_t(i * 7 % 251));
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(MonoManagerStoredForm, AssemblyNamesAreAlignedStrings)
{
    ChildResult result = RunInChild([] {
        InitializeObjectModel();
        MonoManager* manager = TOVAN_NEW(MonoManager, kMemMono)(kMemMono, kCreateObjectDefault);
        dynamic_array<core::string> names;
        names.push_back(core::string("A.dll"));
        names.push_back(core::string("B.dll"));
        manager->SetAssemblyNames(names);

        dynamic_array<uint8_t> bytes;
        ByteArrayCacheWriter target(bytes);
        StreamedBinaryWrite transfer(kIgnoreHierarchyLinks, false);
        transfer.GetCachedWriter().InitWrite(target);
        manager->TransferStreamedWrite(transfer);
        CHILD_CHECK(transfer.GetCachedWriter().CompleteWriting());
        const uint8_t expected[] = {
            0, 0, 0, 0,                                   // no scripts
            2, 0, 0, 0,                                   // two names
            5, 0, 0, 0, 'A', '.', 'd', 'l', 'l', 0, 0, 0,
            5, 0, 0, 0, 'B', '.', 'd', 'l', 'l', 0, 0, 0,
            0, 0, 0, 0,                                   // no assembly types
        };
        CHILD_CHECK(bytes.size() >= sizeof(expected));
        CHILD_CHECK(memcmp(bytes.data() + bytes.size() - sizeof(expected), expected, sizeof(expected)) == 0);

        MonoManager* copy = TOVAN_NEW(MonoManager, kMemMono)(kMemMono, kCreateObjectDefault);
        ByteArrayCacheReader source(bytes);
        StreamedBinaryRead read(kIgnoreHierarchyLinks, kMemMono, false);
        read.GetCachedReader().InitRead(source, 0, bytes.size());
        copy->TransferStreamedRead(read);
        read.GetCachedReader().End();
        CHILD_CHECK(copy->GetAssemblyNames().size() == 2 && copy->GetAssemblyNames()[1] == "B.dll");

        TypeTree tree;
        GenerateObjectTypeTree(*manager, tree);
        core::string dump = tree.Dump();
        for (const char* part : { "m_Scripts", "set", "PPtr<MonoScript>", "m_FileID", "m_PathID", "m_AssemblyNames", "m_AssemblyTypes" })
        {
            if (dump.find(part) == core::string::npos)
                printf("%s missing from\n%s\n", part, dump.c_str());
            CHILD_CHECK(dump.find(part) != core::string::npos);
        }
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
}
