// What one object read may add to the tag, property name and keyword registries is capped; names
// already registered and additions made outside a read are not limited.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderKeywordSet.h"
#include "Runtime/Shaders/ShaderRegistryGrowth.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
struct RegistryCase
{
    const char* name;
    ShaderRegistry registry;
    // Registers or finds the text; true when the registry answered an entry for it.
    bool (*add)(const char* text);
};

const RegistryCase kRegistryCases[] = {
    {"tags", ShaderRegistry::kTags, [](const char* text) { return ShaderTagNameToID(text) != 0; }},
    {"property names", ShaderRegistry::kPropertyNames, [](const char* text) { return FastPropertyName::FromName(text).IsValid(); }},
    {"keywords", ShaderRegistry::kKeywords, [](const char* text) { return GetOrCreateShaderKeyword(text) != kInvalidShaderKeyword; }},
};

const int32_t kPastCap = 10;

// Runs in a child: the registries are process-wide and only grow.
int AddPastTheCap(const RegistryCase& c)
{
    const int32_t cap = kMaxNewShaderRegistryEntries[int32_t(c.registry)];
    CHILD_CHECK_CODE(c.add("GROWTH_KNOWN"), 2);
    ShaderRegistryGrowth growth;
    LogCapture log;
    int32_t accepted = 0;
    {
        ShaderRegistryGrowthScope scope(growth);
        for (int32_t i = 0; i < cap + kPastCap; ++i)
            accepted += c.add(("GROWTH_NEW_" + std::to_string(i)).c_str()) ? 1 : 0;
        CHILD_CHECK_CODE(accepted == cap, 3);
        // A name registered before is found as ever, and so is one the scope added.
        CHILD_CHECK_CODE(c.add("GROWTH_KNOWN"), 4);
        CHILD_CHECK_CODE(c.add("GROWTH_NEW_0"), 5);
        CHILD_CHECK_CODE(!c.add(("GROWTH_NEW_" + std::to_string(cap)).c_str()), 6);
    }
    CHILD_CHECK_CODE(growth.refused[int32_t(c.registry)] == kPastCap + 1, 7);
    // The registries themselves say nothing: the reader reports the object once.
    CHILD_CHECK_CODE(log.Entries().empty(), 8);
    CHILD_CHECK_CODE(c.add("GROWTH_AFTER_THE_READ"), 9);

    ReportShaderRegistryGrowthCapped(growth, "Shader", "Hostile", "mem:/hostile.assets", 0);
    ReportShaderRegistryGrowthCapped(growth, "Shader", "Hostile", "mem:/hostile.assets", 0);
    CHILD_CHECK_CODE(log.CountOfType(kLogTypeError) == 1, 10);
    CHILD_CHECK_CODE(log.Contains("Shader 'Hostile' in 'mem:/hostile.assets' adds more new names than one object may"), 11);
    return 0;
}
}

TEST(ShaderRegistryGrowth, OneObjectAddsUpToTheCapAndTheRestIsRefused)
{
    EnsureShaderRuntime();
    for (const RegistryCase& c : kRegistryCases)
    {
        ChildResult result = RunInChild([&c] { return AddPastTheCap(c); });
        EXPECT_EQ(result.exitCode, 0) << c.name << "\n" << result.output;
    }
}

TEST(ShaderRegistryGrowth, AnObjectUnderTheCapIsNotReported)
{
    EnsureShaderRuntime();
    ShaderRegistryGrowth growth;
    // The registry keeps what earlier runs of this test added: every run has a name of its own.
    static int s_Runs = 0;
    const std::string name = "GrowthUnderTheCap" + std::to_string(s_Runs++);
    {
        ShaderRegistryGrowthScope scope(growth);
        EXPECT_NE(ShaderTagNameToID(name.c_str()), 0);
    }
    EXPECT_EQ(growth.added[int32_t(ShaderRegistry::kTags)], 1);
    LogCapture log;
    ReportShaderRegistryGrowthCapped(growth, "Shader", "Fine", "mem:/fine.assets", 0);
    EXPECT_TRUE(log.Entries().empty());
}
