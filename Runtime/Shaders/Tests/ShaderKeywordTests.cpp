/*
 * Tests the shader keyword registry, which maps names to indices below 256, and the keyword sets
 * that hold those indices as bits. The registry is shared by the whole process and keeps what is
 * added, so tests that fill it, reset it or count on its exact growth run in a child process. Such
 * a child hands its result back as an exit code, with 0 for success. The other tests must accept
 * names registered before them.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <thread>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Shaders/ShaderKeywordSet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
typedef dynamic_array<core::string, 16> NameList;

std::string ToText(const ShaderKeywordSet& set)
{
    core::string text;
    ShaderKeywordSet::ToText(set, text);
    return text.c_str();
}

// Registers up to 256 keywords; a child process owns the full registry.
void FillRegistry()
{
    // Starts at the current count, so each filler name carries the index it is given and the loop
    // ends with the registry exactly full.
    for (int i = GetShaderKeywordCount(); i < kMaxShaderKeywords; ++i)
        GetOrCreateShaderKeyword(("FILL_" + std::to_string(i)).c_str());
}

// Calls back into the registry from inside a log message, once for a name that exists and once for
// a new one.
void RegisterKeywordFromObserver(const LogRecord&, int32_t, bool)
{
    GetOrCreateShaderKeyword("SPOT");
    GetOrCreateShaderKeyword("REGISTERED_BY_OBSERVER");
}
}

TEST(ShaderKeywords, BuiltinKeywordsHaveFixedIndicesAndNewNamesFollow)
{
    EnsureShaderRuntime();
    EXPECT_EQ(GetOrCreateShaderKeyword("SPOT"), 0);
    EXPECT_EQ(GetOrCreateShaderKeyword("DIRECTIONAL"), 1);
    EXPECT_EQ(GetOrCreateShaderKeyword("EDITOR_VISUALIZATION"), 31);
    EXPECT_STREQ(GetShaderKeywordName(22), "TOVAN_HDR_ON");
    const int first = GetOrCreateShaderKeyword("KEYWORD_TEST_FIRST_NEW");
    // Earlier tests may have added names, so only the lower bound is certain: 0 to 31 belong to
    // the built-in keywords.
    EXPECT_GE(first, 32);
    EXPECT_EQ(GetOrCreateShaderKeyword("KEYWORD_TEST_FIRST_NEW"), first);
    // Names are case-sensitive: "spot" is a new keyword beside SPOT and takes the next index.
    const int lower = GetOrCreateShaderKeyword("spot");
    EXPECT_EQ(lower, first + 1);
    EXPECT_STREQ(GetShaderKeywordName(lower), "spot");
    // An index without a keyword gives an empty text, not a null pointer.
    EXPECT_STREQ(GetShaderKeywordName(1000), "");
}

TEST(ShaderKeywords, FirstNewKeywordIs32InAFreshRegistry)
{
    EnsureShaderRuntime();
    ChildResult result = RunInChild([] {
        // Clears whatever was registered before, so that only the 32 built-in names remain: the
        // new one gets index 32 and the count becomes 33.
        CleanupShaderKeywords();
        InitShaderKeywords();
        return GetOrCreateShaderKeyword("BRAND_NEW") == 32 && GetShaderKeywordCount() == 33 ? 0 : 1;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(ShaderKeywords, TextSplitsOnSpacesOnly)
{
    EnsureShaderRuntime();
    ShaderKeywordSet set;
    // Leading, repeated and trailing spaces yield no empty names; the two words are keywords 5 and
    // 16.
    ShaderKeywordSet::FromText("  SHADOWS_DEPTH   FOG_LINEAR ", set);
    ShaderKeywordSet expected;
    expected.Enable(5);
    expected.Enable(16);
    EXPECT_EQ(set, expected);

    // The set still holds two bits from above, so this shows that FromText replaces the contents.
    ShaderKeywordSet::FromText("", set);
    EXPECT_TRUE(set.IsEmpty());

    // A tab belongs to the name.
    ShaderKeywordSet::FromText("SPOT\tPOINT", set);
    // The whole text is taken as one new keyword, so SPOT, index 0, stays off.
    EXPECT_EQ(set.Count(), 1);
    EXPECT_FALSE(set.IsEnabled(0));
}

TEST(ShaderKeywords, LongTextsSplitOnTheHeap)
{
    EnsureShaderRuntime();
    std::string text(3000, ' ');
    text += "FOG_EXP";
    ShaderKeywordSet set;
    ShaderKeywordSet::FromText(text.c_str(), set);
    EXPECT_EQ(set.Count(), 1);
    EXPECT_TRUE(set.IsEnabled(17));
}

TEST(ShaderKeywords, NamesComeBackSortedAndJoined)
{
    EnsureShaderRuntime();
    ShaderKeywordSet set;
    // Enabled from the highest index down, while the names must come back in alphabetical order.
    set.Enable(11);
    set.Enable(6);
    set.Enable(1);
    NameList names(kMemTempAlloc);
    ShaderKeywordSet::GetNames(set, names);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_STREQ(names[0].c_str(), "DIRECTIONAL");
    EXPECT_STREQ(names[1].c_str(), "LIGHTMAP_ON");
    EXPECT_STREQ(names[2].c_str(), "SHADOWS_SCREEN");
    EXPECT_EQ(ToText(set), "DIRECTIONAL LIGHTMAP_ON SHADOWS_SCREEN");
    EXPECT_EQ(ToText(ShaderKeywordSet()), "");
}

TEST(ShaderKeywords, JoiningKeepsTheSeparatorOfAnEmptyName)
{
    NameList names(kMemTempAlloc);
    names.push_back(core::string("B"));
    names.push_back(core::string(""));
    names.push_back(core::string("A"));
    core::string text;
    // Plain joining keeps the order of the list and writes a separator on both sides of the empty
    // name, hence two spaces. JoinKeywordNames below sorts, leaves the empty name out and replaces
    // the old text.
    JoinWithSpaces(names, text);
    EXPECT_STREQ(text.c_str(), "B  A");
    JoinKeywordNames(names, text);
    EXPECT_STREQ(text.c_str(), "A B");
}

TEST(ShaderKeywords, AFullRegistryRefusesNewNamesAndSetsNoBit)
{
    EnsureShaderRuntime();
    ChildResult result = RunInChild([] {
        // Filled before the capture starts, so the log holds only what the refusals below produce.
        FillRegistry();
        LogCapture log;
        const int refused = GetOrCreateShaderKeyword("NEW");
        const int again = GetOrCreateShaderKeyword("NEW");
        ShaderKeywordSet set;
        ShaderKeywordSet::FromText("NEW SPOT", set);
        const std::string start = "Maximum number (256) of shader keywords exceeded, keyword NEW will be ignored.";
        bool ok = refused == kInvalidShaderKeyword && again == kInvalidShaderKeyword;
        ok = ok && GetShaderKeywordCount() == 256;
        // NEW is refused three times, twice directly and once through FromText, but reported once.
        // Searching backwards from position 0 matches only at the start of the message.
        ok = ok && log.Entries().size() == 1 && log.Entries()[0].message.rfind(start, 0) == 0;
        ok = ok && log.Entries()[0].type == kLogTypeError;
        ok = ok && log.Entries()[0].message.find(" DIRECTIONAL DIRECTIONAL_COOKIE") != std::string::npos;
        // The refused name must not turn into a bit, while SPOT in the same text is still found.
        ok = ok && set.Count() == 1 && set.IsEnabled(0) && !set.IsEnabled(255);
        return ok ? 0 : 1;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(ShaderKeywords, ALogObserverMayUseTheRegistryWhileTheOverflowIsReported)
{
    EnsureShaderRuntime();
    ChildResult result = RunInChild([] {
        FillRegistry();
        GetGlobalCallbacks().logMessageObservers.Register(RegisterKeywordFromObserver);
        // The refusal is logged, which runs the observer on this same thread. A plain lock held
        // while reporting would block here for good.
        const int refused = GetOrCreateShaderKeyword("OVERFLOW_WITH_OBSERVER");
        GetGlobalCallbacks().logMessageObservers.Unregister(RegisterKeywordFromObserver);
        return refused == kInvalidShaderKeyword ? 0 : 1;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.signal, 0);
}

TEST(ShaderKeywords, ConcurrentNewNamesGetDistinctIndices)
{
    EnsureShaderRuntime();
    int a = -1;
    int b = -1;
    std::thread first([&] { a = GetOrCreateShaderKeyword("CONCURRENT_KEYWORD_A"); });
    std::thread second([&] { b = GetOrCreateShaderKeyword("CONCURRENT_KEYWORD_B"); });
    // Both threads must have ended before a and b are read, as nothing else orders those accesses.
    first.join();
    second.join();
    EXPECT_GE(a, 32);
    EXPECT_GE(b, 32);
    EXPECT_NE(a, b);
    EXPECT_STREQ(GetShaderKeywordName(a), "CONCURRENT_KEYWORD_A");
    EXPECT_STREQ(GetShaderKeywordName(b), "CONCURRENT_KEYWORD_B");
}

// Lookups take no lock: a reader racing a writer must see each new name either not yet or whole,
// with its own index and text. Runs in a child, which may fill its registry.
TEST(ShaderKeywords, LookupsDuringAdditionsSeeWholeNames)
{
    EnsureShaderRuntime();
    ChildResult result = RunInChild([] {
        // Only the thread that adds names changes the count from here on, so the name numbered i
        // must get index first + i.
        const int first = GetShaderKeywordCount();
        const int added = 64;
        std::atomic<bool> done{false};
        std::atomic<int> faults{0};
        std::thread reader([&] {
            while (!done.load())
                for (int i = 0; i < added; ++i)
                {
                    const std::string name = "RACED_" + std::to_string(i);
                    const int index = FindShaderKeyword(name.c_str());
                    // A name not found yet is no fault; one that is found must have its complete
                    // text under that index.
                    if (index != kInvalidShaderKeyword && name != GetShaderKeywordName(index))
                        faults.fetch_add(1);
                }
        });
        for (int i = 0; i < added; ++i)
            if (GetOrCreateShaderKeyword(("RACED_" + std::to_string(i)).c_str()) != first + i)
                faults.fetch_add(1);
        // Set only after the last addition, so the reader keeps searching throughout; joining it
        // comes before the faults are read.
        done.store(true);
        reader.join();
        return faults.load();
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// With every index taken the lookup table is as full as it gets: each name must still lead back
// to its own index, given as a C string or as bytes that are not terminated where the name ends.
TEST(ShaderKeywords, EveryNameOfAFullRegistryIsFoundByTextAndByBytes)
{
    EnsureShaderRuntime();
    ChildResult result = RunInChild([] {
        FillRegistry();
        int faults = 0;
        for (int index = 0; index < kMaxShaderKeywords; ++index)
        {
            const std::string name = GetShaderKeywordName(index);
            const std::string padded = name + "XYZ";
            // The length 4 keeps the zero byte and the letters after it. The lookup gets the full
            // size and must stop at the zero, while for the padded text above it must stop at the
            // given size.
            const std::string zeroed = name + std::string("\0XYZ", 4);
            faults += name.empty() ? 1 : 0;
            faults += FindShaderKeyword(name.c_str()) != index ? 1 : 0;
            faults += GetOrCreateShaderKeyword(name.c_str()) != index ? 1 : 0;
            faults += GetOrCreateShaderKeyword(padded.data(), name.size()) != index ? 1 : 0;
            faults += GetOrCreateShaderKeyword(zeroed.data(), zeroed.size()) != index ? 1 : 0;
        }
        // A miss must also end when the table is full. The count checked last shows that none of
        // these lookups added a name.
        faults += FindShaderKeyword("NEVER_REGISTERED") != kInvalidShaderKeyword ? 1 : 0;
        faults += std::string(GetShaderKeywordName(kMaxShaderKeywords)).empty() ? 0 : 1;
        faults += GetShaderKeywordCount() != kMaxShaderKeywords ? 1 : 0;
        return faults;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
