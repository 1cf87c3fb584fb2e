/*
 * Tests how FastPropertyName turns texts into ids and back, from names queued before start-up to
 * hashes, threads and the stored form. Tests in one process share a registry that keeps its names,
 * so most expectations compare ids with each other or use built-in ones. The cases that need a
 * fresh process are started by a parent test, which runs this same program again with a filter and
 * an environment variable and then checks its exit code and output.
 */
#include <gtest/gtest.h>
#include <zlib.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Transfer/JSONRead.h"
#include "Runtime/Transfer/JSONWrite.h"

namespace
{
// Names queued during static initialisation, as the engine's own statics do.
struct StaticName
{
    FastPropertyName name;
    explicit StaticName(const char* text) { name.Init(text); }
};
// Statics in one file are initialised in order of definition, and the child test's expected ids
// depend on this order.
StaticName s_BuiltinStatic("white");
StaticName s_FirstStatic("_TestStaticFirst");
StaticName s_SecondStatic("_TestStaticSecond");
StaticName s_RepeatedStatic("_TestStaticFirst");

const char kStartupChildVariable[] = "TOVAN_SHADERS_STARTUP_CHILD";
const char kQueueChildVariable[] = "TOVAN_SHADERS_QUEUE_CHILD";

std::string SelfPath()
{
    char self[4096];
    // readlink adds no terminator, so the string is built from the returned length. A failure
    // gives -1 and so an empty path.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    return length > 0 ? std::string(self, size_t(length)) : std::string();
}
}

// Runs only inside the fresh process the next test starts, so that the registry starts empty.
TEST(FastPropertyNameStartupChild, StaticNamesSettleWhenTheRuntimeStarts)
{
    if (getenv(kStartupChildVariable) == nullptr)
        GTEST_SKIP() << "runs in a child process";
    EXPECT_FALSE(FastPropertyName::RegistryExists());
    // Before the initializers run, Init can only queue the name, so the id is still -1.
    EXPECT_EQ(s_FirstStatic.name.index, -1);
    RegisterRuntimeInitializeAndCleanup::RunInitializers();

    EXPECT_EQ(FastPropertyName::FromName("").index, 0);
    // A built-in name uses up no counted id: "_TestStaticFirst" gets 1 although "white" was queued
    // before it.
    EXPECT_EQ(s_BuiltinStatic.name.index, int32_t(0xC0000000u));
    EXPECT_EQ(s_FirstStatic.name.index, 1);
    EXPECT_EQ(s_SecondStatic.name.index, 2);
    EXPECT_EQ(s_RepeatedStatic.name.index, 1);
    // The repeated static took no id, so the next new name gets 3 and not 4.
    EXPECT_EQ(FastPropertyName::FromName("_TestNewAfterStart").index, 3);

    // Once the table exists, the no-name text clears the id and takes no id of its own.
    FastPropertyName cleared;
    // Any id other than -1 would do here; it shows that Init overwrites an old value.
    cleared.index = 7;
    cleared.Init("<noninit>");
    EXPECT_EQ(cleared.index, -1);
    EXPECT_EQ(FastPropertyName::FromName("_TestNextAfterNoninit").index, 4);

    // A registry made again numbers afresh: the statics settle to their first ids and read their
    // texts, and later names count on from them.
    FastPropertyName::CleanupRegistry();
    FastPropertyName::InitializeRegistry();
    EXPECT_EQ(FastPropertyName::FromName("").index, 0);
    EXPECT_EQ(s_FirstStatic.name.index, 1);
    EXPECT_STREQ(s_SecondStatic.name.GetName(), "_TestStaticSecond");
    const FastPropertyName later = FastPropertyName::FromName("_TestNewAfterRestart");
    // Back to 3: the two names added after the first start went with the old registry, and only
    // the statics were numbered again.
    EXPECT_EQ(later.index, 3);
    EXPECT_STREQ(later.GetName(), "_TestNewAfterRestart");
}

TEST(FastPropertyName, StaticNamesSettleWhenTheRuntimeStarts)
{
    ChildResult result = RunProgram(SelfPath(), {"--gtest_filter=FastPropertyNameStartupChild.*"}, {std::string(kStartupChildVariable) + "=1"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // A filter that matches nothing or a skipped test could also exit with 0, so the output has to
    // show that one test really ran.
    EXPECT_NE(result.output.find("1 test"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("SKIPPED"), std::string::npos) << result.output;
}

// Also only inside a fresh process: queues more static names than the queue holds.
TEST(FastPropertyNameQueueChild, QueueingPastTheCapacityStops)
{
    if (getenv(kQueueChildVariable) == nullptr)
        GTEST_SKIP() << "runs in a child process";
    // One more than the capacity, so the limit is passed whatever the file's statics have queued
    // already. The same text each time shows that the queue counts calls, not distinct texts.
    static FastPropertyName names[FastPropertyName::kMaxQueuedNames + 1];
    for (FastPropertyName& name : names)
        name.Init("_Queued");
}

TEST(FastPropertyName, QueueingMoreStaticNamesThanTheQueueHoldsStopsTheProcess)
{
    ChildResult result = RunProgram(SelfPath(), {"--gtest_filter=FastPropertyNameQueueChild.*"}, {std::string(kQueueChildVariable) + "=1"});
    EXPECT_EQ(result.exitCode, 255) << result.output;
    // The message tells this stop apart from another failure with the same exit code.
    EXPECT_NE(result.output.find("FastPropertyName::Init has reached the limit of queued names 500 MaxLimit 500"), std::string::npos) << result.output;
}

TEST(FastPropertyName, BuiltinNamesAndAliasesGiveBuiltinIdsWithCanonicalText)
{
    EnsureShaderRuntime();
    struct Case
    {
        const char* text;
        uint32_t id;
        const char* canonical;
    };
    // The first three texts share one id, and GetName answers the canonical text whichever alias
    // was asked for.
    const Case cases[] = {
        {"tovan_LightColor0", 0x40000000u, "tovan_LightColor0"},
        {"glstate_light0_diffuse", 0x40000000u, "tovan_LightColor0"},
        {"tovan_LightColor", 0x40000000u, "tovan_LightColor0"},
        {"_World2Shadow1", 0x80000007u, "tovan_WorldToShadow1"},
        {"white", 0xC0000000u, "white"},
        {"tovan_ProbeVolumeSH", 0xC0000016u, "tovan_ProbeVolumeSH"},
    };
    for (const Case& c : cases)
    {
        FastPropertyName name = FastPropertyName::FromName(c.text);
        EXPECT_EQ(uint32_t(name.index), c.id) << c.text;
        EXPECT_STREQ(name.GetName(), c.canonical) << c.text;
    }
}

TEST(FastPropertyName, IdsWithoutATextReadNoninit)
{
    EnsureShaderRuntime();
    EXPECT_STREQ(FastPropertyName().GetName(), "<noninit>");
    // These ids were given to no text, yet GetName must still answer with a readable string.
    EXPECT_STREQ(FastPropertyName(0x40000000 | 114).GetName(), "<noninit>");
    EXPECT_STREQ(FastPropertyName(int32_t(0x80000000u | 22)).GetName(), "<noninit>");
    EXPECT_STREQ(FastPropertyName(0x3FFFFFFF).GetName(), "<noninit>");
    EXPECT_EQ(FastPropertyName::FromName("<noninit>").index, -1);
}

TEST(FastPropertyName, RepeatedTextsShareAnIdAndNewTextsCountUp)
{
    EnsureShaderRuntime();
    FastPropertyName a = FastPropertyName::FromName("_RepeatA");
    FastPropertyName b = FastPropertyName::FromName("_RepeatB");
    // Holds only while no other test registers these names: a "_RepeatB" known earlier would not
    // follow "_RepeatA". Repeated runs still pass, as both names keep their ids.
    EXPECT_EQ(b.index, a.index + 1);
    EXPECT_EQ(FastPropertyName::FromName("_RepeatA"), a);
    EXPECT_STREQ(a.GetName(), "_RepeatA");

    // A name reused in a loop over stored properties: a built-in id does not stick.
    FastPropertyName reused = FastPropertyName::FromName("white");
    reused.Init("_RepeatC");
    EXPECT_EQ(reused.index, b.index + 1);
}

TEST(FastPropertyName, NameHashIsTheLow28BitsOfCrc32)
{
    EnsureShaderRuntime();
    const char* text = "_MainTex";
    // The CRC starts from 0 and covers the characters without the terminator; the mask clears the
    // top four bits.
    const uint32_t expected = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text), uInt(strlen(text)))) & 0x0FFFFFFFu;
    EXPECT_EQ(FastPropertyName::ComputeNameHash(text), expected);

    // The registry keeps what earlier runs of this test added: every run has a name of its own.
    static int s_Runs = 0;
    const std::string hashOnly = "_HashOnlyName" + std::to_string(s_Runs++);
    FastPropertyName found;
    // Looking up by hash registers nothing: the id is -1 until the text itself is registered, and
    // the same hash finds it afterwards.
    found.InitFromNameHash(FastPropertyName::ComputeNameHash(hashOnly.c_str()));
    EXPECT_EQ(found.index, -1);
    FastPropertyName registered = FastPropertyName::FromName(hashOnly.c_str());
    found.InitFromNameHash(FastPropertyName::ComputeNameHash(hashOnly.c_str()));
    EXPECT_EQ(found, registered);
}

TEST(FastPropertyName, ConcurrentRegistrationGivesOneContiguousIdPerText)
{
    EnsureShaderRuntime();
    const int kThreads = 8;
    const int kNames = 1000;
    std::vector<std::string> texts;
    for (int i = 0; i < kNames; ++i)
        texts.push_back("_Concurrent" + std::to_string(i));

    std::vector<std::vector<int32_t>> ids(kThreads, std::vector<int32_t>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            // Each thread walks the texts from its own starting point, so they overlap.
            for (int k = 0; k < kNames; ++k)
            {
                // Eight starting points 125 apart spread evenly over the 1000 texts. Thread 7
                // starts at 875 and wraps, so its step 200 gives (200 + 875) % 1000 = 75.
                const int i = (k + t * 125) % kNames;
                FastPropertyName name;
                name.Init(texts[size_t(i)].c_str());
                // Each thread writes only its own row, which was sized beforehand, so the results
                // need no lock.
                ids[size_t(t)][size_t(i)] = name.index;
                EXPECT_STREQ(name.GetName(), texts[size_t(i)].c_str());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    // Equal rows mean that every thread got the same id for the same text, whichever thread
    // registered it first.
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(ids[size_t(t)], ids[0]);
    std::set<int32_t> distinct(ids[0].begin(), ids[0].end());
    ASSERT_EQ(distinct.size(), size_t(kNames));
    // 1000 distinct ids spanning 999 leave no gaps, so a thread that lost the race to register a
    // text used up no id.
    EXPECT_EQ(*distinct.rbegin() - *distinct.begin(), kNames - 1);
}

TEST(FastPropertyName, StoredFormIsTheText)
{
    EnsureShaderRuntime();
    // Read through an alias but written as the canonical text. Counted ids depend on registration
    // order, so a number would not mean the same name in another run.
    FastPropertyName alias = FastPropertyName::FromName("glstate_light0_diffuse");
    JSONWrite writer;
    writer.Transfer(alias, "v");
    core::string text;
    writer.OutputToString(text);
    EXPECT_NE(std::string(text.c_str()).find("\"name\":\"tovan_LightColor0\""), std::string::npos) << text.c_str();

    FastPropertyName read;
    JSONRead reader("{\"v\": {\"name\": \"_StoredName\"}}", 0);
    reader.Transfer(read, "v");
    // The text is first looked up here after the read, so equal ids show that reading registered
    // it.
    EXPECT_EQ(read, FastPropertyName::FromName("_StoredName"));
}
