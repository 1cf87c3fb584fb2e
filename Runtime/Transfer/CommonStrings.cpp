#include "Runtime/Transfer/CommonStrings.h"
#include "Runtime/Core/Hash/FNV1a.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include <cstring>

static CommonStringPool* s_CommonStringPool = nullptr;

uint32_t CommonStringHash(const char* text)
{
    return HashFNV1a32(text);
}

void CreateCommonStringPool()
{
    if (s_CommonStringPool != nullptr)
        return;
    CommonStringPool* pool = TOVAN_NEW(CommonStringPool, kMemString)();
    pool->label = kMemString;
    for (dynamic_array<CommonStringEntry>& bucket : pool->buckets)
        bucket.set_memory_label(pool->label);
    const char* end = TypeTreeCommonStrings + kCommonStringsTableSize;
    for (const char* text = TypeTreeCommonStrings; text < end; text += strlen(text) + 1)
    {
        uint32_t hash = CommonStringHash(text);
        pool->buckets[hash % CommonStringPool::kBucketCount].push_back(CommonStringEntry{text, hash});
    }
    for (dynamic_array<CommonStringEntry>& bucket : pool->buckets)
        bucket.shrink_to_fit();
    s_CommonStringPool = pool;
}

void DestroyCommonStringPool()
{
    TOVAN_DELETE(s_CommonStringPool, kMemString);
    s_CommonStringPool = nullptr;
}

CommonStringPool* GetCommonStringPool()
{
    return s_CommonStringPool;
}

const char* FindCommonString(const CommonStringPool* pool, const char* text)
{
    if (text == nullptr || IsCommonString(text))
        return text;
    if (pool == nullptr)
    {
        uint32_t offset = CommonStringOffset(text);
        return offset != 0xFFFFFFFFu ? TypeTreeCommonStrings + offset : nullptr;
    }
    uint32_t hash = CommonStringHash(text);
    const dynamic_array<CommonStringEntry>& bucket = pool->buckets[hash % CommonStringPool::kBucketCount];
    for (const CommonStringEntry& entry : bucket)
        if (entry.hash == hash && strcmp(entry.text, text) == 0)
            return entry.text;
    return nullptr;
}

static void CreateCommonStringPoolCallback(void*) { CreateCommonStringPool(); }
static void DestroyCommonStringPoolCallback(void*) { DestroyCommonStringPool(); }
static RegisterRuntimeInitializeAndCleanup s_CommonStringPoolRegistration(CreateCommonStringPoolCallback, DestroyCommonStringPoolCallback, 0);
