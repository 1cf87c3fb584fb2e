#include "Runtime/Shaders/ShaderKeywords.h"
#include <cstring>
#include <map>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderKeywordSet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

namespace
{
const char* const kBuiltinKeywords[kBuiltinShaderKeywordCount] = {
    "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE", "SHADOWS_DEPTH",
    "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_SINGLE_CASCADE",
    "LIGHTMAP_ON", "DIRLIGHTMAP_COMBINED", "DYNAMICLIGHTMAP_ON", "LIGHTMAP_SHADOW_MIXING", "SHADOWS_SHADOWMASK",
    "FOG_LINEAR", "FOG_EXP", "FOG_EXP2", "_EMISSION", "VERTEXLIGHT_ON", "SOFTPARTICLES_ON", "TOVAN_HDR_ON",
    "LOD_FADE_PERCENTAGE", "LOD_FADE_CROSSFADE", "INSTANCING_ON", "PROCEDURAL_INSTANCING_ON",
    "TOVAN_SINGLE_PASS_STEREO", "ETC1_EXTERNAL_ALPHA", "STEREO_INSTANCING_ON", "STEREO_MULTIVIEW_ON",
    "EDITOR_VISUALIZATION",
};

struct KeywordTextLess
{
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};

struct ShaderKeywordRegistry
{
    std::map<const char*, int32_t, KeywordTextLess> names;
    ReadWriteSpinLock lock;
};

ShaderKeywordRegistry* s_Registry;

char* CopyName(const char* name)
{
    size_t length = strlen(name) + 1;
    char* copy = static_cast<char*>(TOVAN_MALLOC(kMemShader, length));
    memcpy(copy, name, length);
    return copy;
}

// Built under the read lock (the list must not change while it is walked) and logged after the
// lock is released: a log observer may register keywords itself.
core::string BuildOverflowMessage(const char* name)
{
    core::string message = FormatString(
        "Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\n"
        "You will have to delete some shaders or make them use less keywords.\n"
        "Keywords used in project now:",
        kMaxShaderKeywords, name);
    ReadWriteSpinLock::AutoReadLock lock(s_Registry->lock);
    for (const auto& entry : s_Registry->names)
    {
        message += ' ';
        message += entry.first;
    }
    return message;
}
}

void InitShaderKeywords()
{
    if (s_Registry != nullptr)
        return;
    s_Registry = TOVAN_NEW(ShaderKeywordRegistry, kMemShader)();
    for (const char* name : kBuiltinKeywords)
        GetOrCreateShaderKeyword(name);
}

void CleanupShaderKeywords()
{
    if (s_Registry == nullptr)
        return;
    for (auto& entry : s_Registry->names)
        TOVAN_FREE(kMemShader, const_cast<char*>(entry.first));
    TOVAN_DELETE(s_Registry, kMemShader);
    s_Registry = nullptr;
}

namespace
{
// The index of a new name, or kInvalidShaderKeyword when the registry is full. The copy is made
// outside the lock.
int InsertShaderKeyword(const char* name)
{
    char* copy = CopyName(name);
    ReadWriteSpinLock::AutoWriteLock lock(s_Registry->lock);
    auto it = s_Registry->names.find(name);
    if (it != s_Registry->names.end())
    {
        TOVAN_FREE(kMemShader, copy);
        return it->second;
    }
    if (s_Registry->names.size() >= size_t(kMaxShaderKeywords))
    {
        TOVAN_FREE(kMemShader, copy);
        return kInvalidShaderKeyword;
    }
    const int index = int(s_Registry->names.size());
    s_Registry->names.emplace(copy, index);
    return index;
}
}

int GetOrCreateShaderKeyword(const char* name)
{
    bool full;
    {
        ReadWriteSpinLock::AutoReadLock lock(s_Registry->lock);
        auto it = s_Registry->names.find(name);
        if (it != s_Registry->names.end())
            return it->second;
        full = s_Registry->names.size() >= size_t(kMaxShaderKeywords);
    }
    if (!full)
    {
        const int index = InsertShaderKeyword(name);
        if (index != kInvalidShaderKeyword)
            return index;
    }
    core::string message = BuildOverflowMessage(name);
    LogMessageOnce(message.c_str(), kLogError, 0);
    return kInvalidShaderKeyword;
}

int FindShaderKeyword(const char* name)
{
    ReadWriteSpinLock::AutoReadLock lock(s_Registry->lock);
    auto it = s_Registry->names.find(name);
    return it != s_Registry->names.end() ? it->second : kInvalidShaderKeyword;
}

const char* GetShaderKeywordName(int index)
{
    ReadWriteSpinLock::AutoReadLock lock(s_Registry->lock);
    for (const auto& entry : s_Registry->names)
    {
        if (entry.second == index)
            return entry.first;
    }
    return "";
}

int GetShaderKeywordCount()
{
    ReadWriteSpinLock::AutoReadLock lock(s_Registry->lock);
    return int(s_Registry->names.size());
}
