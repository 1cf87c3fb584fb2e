/*
 * Gathers what shader compiler plug-ins claim and answers queries about it. Registration has a
 * plug-in fill a fresh configuration; if it reserved a keyword, it joins a static list and its
 * bits are ORed into a static union. Keyword queries read the union, while kind queries walk the
 * list, so the two must be filled and reset together.
 */
#include "Runtime/GfxDevice/Interface/ShaderCompilerExtensions.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
const int32_t kConfigureEvent = 4;
const int kKeywordBits = 256;

struct ShaderCompilerExtension
{
    void* library;
    ShaderCompilerExtEventFunction event;
    int32_t firstKindMask;
    int32_t secondKindMask;
};

dynamic_array<ShaderCompilerExtension>& CompilerExtensions()
{
    static dynamic_array<ShaderCompilerExtension> s_Extensions(kMemShader);
    return s_Extensions;
}

ShaderCompilerExtensionConfig& Union()
{
    static ShaderCompilerExtensionConfig s_Union;
    return s_Union;
}

bool AnyHasBit(int32_t n, bool first)
{
    // Shifting an unsigned 1 keeps bit 31 well defined. Any n wraps: 35 tests bit 3, and -1, which
    // converts to 4294967295, tests bit 31.
    const int32_t bit = int32_t(1u << (uint32_t(n) % 32u));
    for (const ShaderCompilerExtension& extension : CompilerExtensions())
    {
        if (((first ? extension.firstKindMask : extension.secondKindMask) & bit) != 0)
            return true;
    }
    return false;
}
}

void ShaderCompilerExtensionConfig::ReserveShaderKeyword(const char* name)
{
    if (name == nullptr)
        return;
    const int index = GetOrCreateShaderKeyword(name);
    // A full keyword table refuses the name (and says so): nothing is reserved.
    if (index < 0 || index >= kKeywordBits)
        return;
    // Four words of 64 bits: keyword index 70 sets bit 6 of word 1.
    reservedKeywords[index / 64] |= uint64_t(1) << (index % 64);
}

bool ShaderCompilerExtensionConfig::ReservesAnyKeyword() const
{
    return (reservedKeywords[0] | reservedKeywords[1] | reservedKeywords[2] | reservedKeywords[3]) != 0;
}

void RegisterShaderCompilerExtension(void* library, ShaderCompilerExtEventFunction event)
{
    if (event == nullptr)
        return;
    ShaderCompilerExtensionConfig config;
    // The configuration lives on this stack frame, so the plug-in may use the pointer only during
    // the call. The cast matters because the data travels as void*: the receiver must get the
    // address of the interface it casts back to.
    event(kConfigureEvent, static_cast<IShaderCompilerExtensionConfig*>(&config));
    if (!config.ReservesAnyKeyword())
        return;
    CompilerExtensions().push_back(ShaderCompilerExtension{library, event, config.firstKindMask, config.secondKindMask});
    ShaderCompilerExtensionConfig& all = Union();
    for (int i = 0; i < 4; ++i)
        all.reservedKeywords[i] |= config.reservedKeywords[i];
    all.AddFirstKindMask(config.firstKindMask);
    all.AddSecondKindMask(config.secondKindMask);
}

bool HasReservedShaderKeyword(const uint64_t keywordSet[4])
{
    const ShaderCompilerExtensionConfig& all = Union();
    int count = 0;
    for (int i = 0; i < 4; ++i)
        count += __builtin_popcountll(keywordSet[i] & all.reservedKeywords[i]);
    return count != 0;
}

bool ShaderCompilerExtHandlesFirstKind(int32_t n)
{
    return AnyHasBit(n, true);
}

bool ShaderCompilerExtHandlesSecondKind(int32_t n)
{
    return AnyHasBit(n, false);
}

void ResetShaderCompilerExtensionsForTests()
{
    CompilerExtensions().clear_dealloc();
    Union() = ShaderCompilerExtensionConfig();
}
