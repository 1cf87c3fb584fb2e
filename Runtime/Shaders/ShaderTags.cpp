/*
 * Keeps one map from tag text to id, where a new id is the map's size at insertion, so ids count
 * up from 0 without gaps. InitShaderTags must come before other calls with real tags, which rely
 * on the registry it creates. Lookups share the lock for reading; only inserting a new text takes
 * it for writing. The registry owns heap copies of the texts.
 */
#include "Runtime/Shaders/ShaderTags.h"
#include <cstring>
#include <map>
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderRegistryGrowth.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

int32_t g_ShaderTagIDs[kWellKnownShaderTagCount];
int32_t g_PassTypeTagIDs[kPassTypeCount];

namespace
{
// Entry i must be the text of enum value i, since registration order decides the ids: "QUEUE" is
// entry 8, kShaderTagQueue.
const char* const kWellKnownTags[kWellKnownShaderTagCount] = {
    "<invalid>", "LIGHTMODE", "SHADOWCASTER", "SHADOWCOLLECTOR", "Vertex", "VertexLM", "VertexLMRGBM",
    "true", "QUEUE", "REQUIREOPTIONS", "FORCENOSHADOWCASTING", "IGNOREPROJECTOR", "SHADOWSUPPORT",
    "PASSFLAGS", "RenderType", "DisableBatching", "LodFading", "RenderPipeline",
};

const char* const kPassTypeNames[kPassTypeCount] = {
    "ALWAYS", "VERTEX", "VERTEXLM", "VERTEXLMRGBM", "FORWARDBASE", "FORWARDADD", "PREPASSBASE",
    "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR", "DEFERRED", "META", "MOTIONVECTORS", "NEVEREXECUTED",
};

struct FoldedLess
{
    bool operator()(const char* a, const char* b) const { return StrICmp(a, b) < 0; }
};

struct ShaderTagRegistry
{
    std::map<const char*, int32_t, FoldedLess> names;
    ReadWriteSpinLock lock;
};

ShaderTagRegistry* s_TagRegistry;
}

void InitShaderTags()
{
    if (s_TagRegistry != nullptr)
        return;
    s_TagRegistry = TOVAN_NEW(ShaderTagRegistry, kMemShader)();
    // "<invalid>" fills id 0 (the registry starts empty); it is never handed out for "".
    for (int i = 0; i < kWellKnownShaderTagCount; ++i)
        g_ShaderTagIDs[i] = ShaderTagNameToID(kWellKnownTags[i]);
    // A name known in another spelling reuses its id: "VERTEX" finds "Vertex" (4), while "ALWAYS"
    // is new and takes 18.
    for (int i = 0; i < kPassTypeCount; ++i)
        g_PassTypeTagIDs[i] = ShaderTagNameToID(kPassTypeNames[i]);
}

void CleanupShaderTags()
{
    if (s_TagRegistry == nullptr)
        return;
    // The map holds bare pointers and would not free the texts itself. No lookup may follow, since
    // it would compare freed keys.
    for (auto& entry : s_TagRegistry->names)
        TOVAN_FREE(kMemShader, const_cast<char*>(entry.first));
    TOVAN_DELETE(s_TagRegistry, kMemShader);
    s_TagRegistry = nullptr;
}

int32_t ShaderTagNameToID(const char* name)
{
    if (name[0] == '\0')
        return 0;
    {
        // This lock ends with the block, before the write lock is taken below. Another thread can
        // register the same name in between, so the emplace has to cope with a duplicate.
        ReadWriteSpinLock::AutoReadLock lock(s_TagRegistry->lock);
        auto it = s_TagRegistry->names.find(name);
        if (it != s_TagRegistry->names.end())
            return it->second;
    }
    // A name the object being read may not add any more is no tag.
    if (!AllowShaderRegistryGrowth(ShaderRegistry::kTags))
        return 0;
    // Copied before the write lock is taken, which keeps the allocation out of the locked part.
    const size_t length = strlen(name) + 1;
    char* copy = static_cast<char*>(TOVAN_MALLOC(kMemShader, length));
    memcpy(copy, name, length);

    ReadWriteSpinLock::AutoWriteLock lock(s_TagRegistry->lock);
    auto inserted = s_TagRegistry->names.emplace(copy, int32_t(s_TagRegistry->names.size()));
    if (!inserted.second)
        TOVAN_FREE(kMemShader, copy);  // registered by another thread meanwhile
    // On a duplicate, first points at the entry already there, so both threads return the same id.
    return inserted.first->second;
}

int32_t FindShaderTagID(const char* name)
{
    if (name[0] == '\0')
        return 0;
    ReadWriteSpinLock::AutoReadLock lock(s_TagRegistry->lock);
    auto it = s_TagRegistry->names.find(name);
    return it != s_TagRegistry->names.end() ? it->second : kUnknownShaderTag;
}

int32_t ShaderTagNameToID(const core::string& name)
{
    return ShaderTagNameToID(name.c_str());
}

core::string ShaderTagIDToName(int32_t id)
{
    if (id == 0)
        return core::string();
    ReadWriteSpinLock::AutoReadLock lock(s_TagRegistry->lock);
    // The map is ordered by text, so finding an id means walking the entries. The result is built
    // while the lock is held.
    for (const auto& entry : s_TagRegistry->names)
    {
        if (entry.second == id)
            return core::string(entry.first);
    }
    return core::string("<unknown tag>");
}
