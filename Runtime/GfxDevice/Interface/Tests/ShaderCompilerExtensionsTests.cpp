// Shader-compiler extensions of native plug-ins: what their configuration reserves, and that one
// reserving no keyword is not registered. Keywords and extensions are process-wide: in a child.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/Interface/ShaderCompilerExtensions.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Testing/ChildProcess.h"

namespace
{
// data is treated as the configuration for event 4 alone, so the check has to come before the
// cast.
void ReservesAKeyword(int32_t eventId, void* data)
{
    if (eventId != 4)
        return;
    IShaderCompilerExtensionConfig& config = *static_cast<IShaderCompilerExtensionConfig*>(data);
    config.ReserveShaderKeyword("PLUGIN_FEATURE");
    // A null name must not spoil the registration that the keyword above earns.
    config.ReserveShaderKeyword(nullptr);
    config.AddFirstKindMask(1 << 3);
}

// Sets bit 5 in both masks but reserves nothing, so those masks must not count.
void OnlySetsMasks(int32_t eventId, void* data)
{
    if (eventId != 4)
        return;
    IShaderCompilerExtensionConfig& config = *static_cast<IShaderCompilerExtensionConfig*>(data);
    config.AddFirstKindMask(1 << 5);
    config.AddSecondKindMask(1 << 5);
}
}

TEST(ShaderCompilerExtensions, OnlyExtensionsThatReserveAKeywordAreRegistered)
{
    ChildResult result = RunInChild([]() {
        InitShaderKeywords();
        int library = 0;
        RegisterShaderCompilerExtension(&library, &OnlySetsMasks);
        CHILD_CHECK_CODE(!ShaderCompilerExtHandlesFirstKind(5) && !ShaderCompilerExtHandlesSecondKind(5), 20);

        RegisterShaderCompilerExtension(&library, &ReservesAKeyword);
        // Bit 3 answers for kind 35 as well, because kinds wrap at the 32 bits of the mask: 35 -
        // 32 = 3.
        CHILD_CHECK_CODE(ShaderCompilerExtHandlesFirstKind(3) && ShaderCompilerExtHandlesFirstKind(35), 21);
        CHILD_CHECK_CODE(!ShaderCompilerExtHandlesSecondKind(3), 22);

        const int index = FindShaderKeyword("PLUGIN_FEATURE");
        // 256 is the capacity of set below, four words of 64 bits; index 70, say, is bit 6 of word
        // 1.
        CHILD_CHECK_CODE(index >= 0 && index < 256, 23);
        uint64_t set[4] = {};
        CHILD_CHECK_CODE(!HasReservedShaderKeyword(set), 24);
        set[index / 64] |= uint64_t(1) << (index % 64);
        CHILD_CHECK_CODE(HasReservedShaderKeyword(set), 25);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
