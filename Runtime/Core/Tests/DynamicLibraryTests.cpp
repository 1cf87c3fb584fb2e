/*
 * Exercises the loader's table of open libraries with a small plugin whose constructor calls back
 * into this executable. The resulting count tells a real load from a handle that was merely
 * returned again. Tests share the plugin and the count within one process, so those that check the
 * count reset it first, and those that load the plugin unload it at the end.
 */
#include "Runtime/Core/Modules/DynamicLibrary.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>

static int s_PluginLoads = 0;
extern "C" void CountTestPluginLoad() { ++s_PluginLoads; }

static const char* const kPluginPath = TOVAN_TEST_PLUGIN_PATH;

TEST(DynamicLibrary, SamePathLoadsOnceAndReloadsAfterUnload)
{
    s_PluginLoads = 0;
    EXPECT_EQ(GetLoadedDynamicLibrary(kPluginPath), nullptr);

    void* first = LoadDynamicLibrary(kPluginPath);
    ASSERT_NE(first, nullptr);
    // A repeated load returns the same handle without running the plugin's constructor again.
    EXPECT_EQ(LoadDynamicLibrary(kPluginPath, true), first);
    EXPECT_EQ(GetLoadedDynamicLibrary(kPluginPath), first);
    EXPECT_EQ(s_PluginLoads, 1);

    // One unload is enough although the library was requested twice: requests are not counted per
    // caller. The next load therefore runs the constructor again and the count goes to 2.
    UnloadDynamicLibrary(first);
    void* again = LoadDynamicLibrary(kPluginPath);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(s_PluginLoads, 2);

    UnloadDynamicLibraryByPath(kPluginPath);
    EXPECT_EQ(GetLoadedDynamicLibrary(kPluginPath), nullptr);
    EXPECT_NE(LoadDynamicLibrary(kPluginPath), nullptr);
    EXPECT_EQ(s_PluginLoads, 3);
    UnloadDynamicLibraryByPath(kPluginPath);
}

TEST(DynamicLibrary, FindsLibrariesTheProcessAlreadyHas)
{
    // The process itself runs on libc, so the lookup finds it without an earlier
    // LoadDynamicLibrary call in this test.
    EXPECT_NE(GetLoadedDynamicLibrary("libc.so.6"), nullptr);
    UnloadDynamicLibraryByPath("libc.so.6");
}

TEST(DynamicLibrary, MissingLibraryIsNullWithoutMessage)
{
    LogCapture log;
    EXPECT_EQ(LoadDynamicLibrary("/nonexistent/libnothing.so"), nullptr);
    EXPECT_EQ(LoadDynamicLibraryAndSymbol("/nonexistent/libnothing.so", "TestPluginAnswer"), nullptr);
    EXPECT_TRUE(log.Entries().empty());
}

TEST(DynamicLibrary, SymbolLookups)
{
    LogCapture log;
    void* handle = LoadDynamicLibrary(kPluginPath);
    ASSERT_NE(handle, nullptr);

    typedef int (*AnswerFunction)();
    AnswerFunction answer = reinterpret_cast<AnswerFunction>(LoadDynamicLibrarySymbol(handle, "TestPluginAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(LoadDynamicLibraryAndSymbol(kPluginPath, "TestPluginAnswer"), reinterpret_cast<void*>(answer));
    // The successful lookups must have logged nothing, or the check for exactly one entry further
    // down would count their messages too.
    EXPECT_TRUE(log.Entries().empty());

    void* present = nullptr;
    // Both start at a non-null address, so a null written by the lookup can be told from a slot
    // that was never written.
    void* missing = &present;
    void* untouched = &present;
    DynamicLibrarySymbol symbols[] = {
        {"TestPluginAnswer", &present},
        {"missing", &missing},
        {"TestPluginOther", &untouched},
    };
    // The batch stops at the first symbol it can't find: the slot before it stays filled, its own
    // slot becomes null, and the one after it keeps its old value.
    EXPECT_FALSE(LoadDynamicLibrarySymbols(kPluginPath, symbols));
    EXPECT_EQ(present, reinterpret_cast<void*>(answer));
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(untouched, &present);
    ASSERT_EQ(log.Entries().size(), 1u);
    // rfind with position 0 matches only at the very start of the message. The length check after
    // it requires some further text between the prefix and the line break.
    EXPECT_EQ(log.Entries()[0].message.rfind("Could not load symbol missing : ", 0), 0u);
    EXPECT_GT(log.Entries()[0].message.size(), strlen("Could not load symbol missing : \n"));
    EXPECT_EQ(log.Entries()[0].type, kLogTypeError);

    DynamicLibrarySymbol both[] = {{"TestPluginAnswer", &present}, {"TestPluginOther", &untouched}};
    EXPECT_TRUE(LoadDynamicLibrarySymbols(kPluginPath, both));
    EXPECT_NE(untouched, &present);

    UnloadDynamicLibrary(handle);
}

TEST(DynamicLibrary, SymbolsOfAMissingLibraryAreNull)
{
    // The variable starts with its own address, so it is non-null and the later null must have
    // been written by the failed call.
    void* address = &address;
    DynamicLibrarySymbol symbols[] = {{"TestPluginAnswer", &address}};
    EXPECT_FALSE(LoadDynamicLibrarySymbols("/nonexistent/libnothing.so", symbols));
    EXPECT_EQ(address, nullptr);
}

TEST(DynamicLibrary, UnknownHandlesAreNotClosed)
{
    s_PluginLoads = 0;
    void* handle = LoadDynamicLibrary(kPluginPath);
    int marker = 0;
    // Neither the address of a local variable nor an unloaded path names an open library. Had
    // either call closed the plugin, the next load would run its constructor again and the count
    // would be 2.
    UnloadDynamicLibrary(&marker);
    UnloadDynamicLibraryByPath("/not/loaded.so");
    EXPECT_EQ(LoadDynamicLibrary(kPluginPath), handle);
    EXPECT_EQ(s_PluginLoads, 1);
    UnloadDynamicLibrary(handle);
}

TEST(DynamicLibrary, AppendSharedLibraryExtensionAlwaysAppends)
{
    EXPECT_EQ(AppendSharedLibraryExtension(core::string("libmono")), "libmono.so");
    // The name is not checked for an existing extension, so callers must pass it without one.
    EXPECT_EQ(AppendSharedLibraryExtension(core::string("libmono.so")), "libmono.so.so");
    EXPECT_EQ(AppendSharedLibraryExtension(core::string("")), ".so");
}
