#include <gtest/gtest.h>
#include <thread>
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingThreadAttachment.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
int s_RuntimeConversions = 0;
char* (*s_RealStringToUtf8)(MonoString*) = nullptr;
char* CountingStringToUtf8(MonoString* string)
{
    ++s_RuntimeConversions;
    return s_RealStringToUtf8(string);
}

void* s_BarrierSlot = nullptr;
MonoObject* s_BarrierValue = nullptr;
void (*s_RealBarrier)(void*, MonoObject*) = nullptr;
void RecordingBarrier(void* slot, MonoObject* value)
{
    s_BarrierSlot = slot;
    s_BarrierValue = value;
    s_RealBarrier(slot, value);
}

ScriptingStringPtr CallStringMethod(ScriptingClassPtr test, const char* method, int32_t argument)
{
    void* arguments[] = { &argument };
    return reinterpret_cast<ScriptingStringPtr>(InvokeStaticMethod(test, method, arguments));
}

TEST(ScriptingObjects, ShortAsciiStringsConvertWithoutTheRuntime)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLatest));
        ScriptingClassPtr test = FindTestClass(LoadTestAssembly("MonoTestScripts.dll"), "TovanEngine", "Test");
        s_RealStringToUtf8 = g_ScriptingRuntime.mono_string_to_utf8;
        g_ScriptingRuntime.mono_string_to_utf8 = CountingStringToUtf8;

        CHILD_CHECK(ScriptingStringToUtf8(CallStringMethod(test, "Ascii", 256)) == core::string(256, 'a'));
        CHILD_CHECK(s_RuntimeConversions == 0);
        CHILD_CHECK(ScriptingStringToUtf8(CallStringMethod(test, "Ascii", 257)) == core::string(257, 'a'));
        CHILD_CHECK(s_RuntimeConversions == 1);
        CHILD_CHECK(ScriptingStringToUtf8(CallStringMethod(test, "Accented", 0)) == "caf\xc3\xa9");
        CHILD_CHECK(s_RuntimeConversions == 2);

        CHILD_CHECK(ScriptingStringToUtf8(nullptr).empty());
        CHILD_CHECK(GetScriptingStringLength(nullptr) == 0);
        CHILD_CHECK(CreateScriptingString("") == g_ScriptingRuntime.mono_tovan_string_empty_wrapper());
        CHILD_CHECK(GetScriptingStringLength(CreateScriptingStringWithLength("\0abcd", 5)) == 0);
        CHILD_CHECK(ScriptingStringToUtf8(CreateScriptingString("round trip")) == "round trip");
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptingObjects, ReferenceStoresGoThroughTheWriteBarrier)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLatest));
        s_RealBarrier = g_ScriptingRuntime.mono_gc_wbarrier_generic_store;
        g_ScriptingRuntime.mono_gc_wbarrier_generic_store = RecordingBarrier;

        ScriptingArrayPtr array = CreateScriptingArray(g_ScriptingRuntime.mono_get_string_class(), sizeof(void*), 4);
        CHILD_CHECK(GetScriptingArrayLength(array) == 4);
        ScriptingStringPtr text = CreateScriptingString("element");
        SetScriptingArrayStringElement(array, 2, text);
        CHILD_CHECK(s_BarrierSlot == GetScriptingArrayElementSlot(array, 2));
        CHILD_CHECK(s_BarrierValue == reinterpret_cast<MonoObject*>(text));
        CHILD_CHECK(GetScriptingArrayStringElement(array, 2) == text);
        CHILD_CHECK(GetScriptingArrayLength(nullptr) == 0);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptingObjects, ElementAddressesFollowTheArrayLayout)
{
    char storage[128];
    ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(storage);
    EXPECT_EQ(storage + 68, GetScriptingArrayElementPtr(array, 3, 12));
    EXPECT_EQ(reinterpret_cast<ScriptingObjectPtr*>(storage + 48), GetScriptingArrayElementSlot(array, 2));
}

TEST(ScriptingObjects, ConstructorsRunOnlyOnAttachedThreads)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLatest));
        ScriptingImagePtr image = LoadTestAssembly("MonoTestScripts.dll");
        ScriptingClassPtr counts = FindTestClass(image, "MethodSearch", "CountsConstruction");
        ScriptingFieldPtr constructed = FindScriptingField(counts, "constructed");
        MonoVTable* vtable = g_ScriptingRuntime.mono_class_vtable(GetRootScriptingDomain(), counts);
        auto constructions = [&] {
            int32_t value = -1;
            g_ScriptingRuntime.mono_field_static_get_value(vtable, constructed, &value);
            return value;
        };

        ScriptingExceptionPtr exception = nullptr;
        CHILD_CHECK(CreateAndConstructScriptingObject(counts, &exception) != nullptr && exception == nullptr);
        CHILD_CHECK(constructions() == 1);

        ScriptingObjectPtr object = CreateScriptingObject(counts);
        LogCapture log;
        std::thread unattached([&] { InvokeScriptingDefaultConstructor(object, &exception); });
        unattached.join();
        CHILD_CHECK(log.Count("Thread is not attached to scripting runtime") == 1);
        CHILD_CHECK(constructions() == 1);

        // Only a constructor with parameters: nothing runs and the slot is cleared.
        ScriptingObjectPtr other = CreateScriptingObject(FindTestClass(image, "MethodSearch", "OnlyWithParameter"));
        exception = reinterpret_cast<ScriptingExceptionPtr>(other);
        InvokeScriptingDefaultConstructor(other, &exception);
        CHILD_CHECK(exception == nullptr);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptingThreadAttachment, NestedAttachmentsUnderTheLatestRuntime)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLatest));
        int failures = 0;
        std::thread worker([&] {
            AttachCurrentThreadToScripting(GetRootScriptingDomain());
            AttachCurrentThreadToScripting(GetRootScriptingDomain());
            DetachCurrentThreadFromScripting();
            failures += GetCurrentScriptingThread() == nullptr;
            failures += GetScriptingThreadAttachCount() != 1;
            DetachCurrentThreadFromScripting();
            failures += GetScriptingThreadAttachCount() != 0;
        });
        worker.join();
        CHILD_CHECK(failures == 0);
        // The main thread is never counted.
        AttachCurrentThreadToScripting(GetRootScriptingDomain());
        CHILD_CHECK(GetScriptingThreadAttachCount() == 0);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptingThreadAttachment, LegacyRuntimeNeverCountsNorDetaches)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLegacy));
        int failures = 0;
        std::thread worker([&] {
            AttachCurrentThreadToScripting(GetRootScriptingDomain());
            ScriptingThreadPtr first = GetCurrentScriptingThread();
            AttachCurrentThreadToScripting(GetRootScriptingDomain());
            failures += first == nullptr || GetCurrentScriptingThread() != first;
            failures += GetScriptingThreadAttachCount() != 0;
            DetachCurrentThreadFromScripting();
            DetachCurrentThreadFromScripting();
            failures += GetCurrentScriptingThread() != first;
            // The runtime must let the thread go before it ends.
            DetachScriptingThread(first);
        });
        worker.join();
        CHILD_CHECK(failures == 0);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ScriptingGCHandle, EmptyAndNullHoldersCallNothing)
{
    ScriptingGCHandle holder;
    holder.Acquire(nullptr, kGCHandleWeak);
    EXPECT_FALSE(holder.HasHandle());
    EXPECT_EQ(kGCHandleWeak, holder.kind);
    EXPECT_EQ(nullptr, holder.cachedObject);
    holder.Release();
    EXPECT_EQ(kGCHandleNone, holder.kind);
    EXPECT_FALSE(holder.HasHandle());
}

TEST(ScriptingGCHandle, WeakHandlesKeepNoObjectAndStrongOnesDo)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLatest));
        ScriptingObjectPtr text = reinterpret_cast<ScriptingObjectPtr>(CreateScriptingString("held"));
        ScriptingGCHandle weak;
        weak.Acquire(text, kGCHandleWeak);
        CHILD_CHECK(weak.HasHandle() && weak.cachedObject == nullptr);
        CHILD_CHECK(GetGCHandleTarget(static_cast<uint32_t>(weak.handle)) == text);
        ScriptingGCHandle strong;
        strong.AcquireStrong(text);
        CHILD_CHECK(strong.cachedObject == text && strong.kind == kGCHandleStrong);
        weak.Release();
        strong.Release();
        CHILD_CHECK(!strong.HasHandle() && strong.cachedObject == nullptr);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
}
