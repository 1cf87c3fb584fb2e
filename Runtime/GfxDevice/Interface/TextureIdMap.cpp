// The map is sparsehash's dense_hash_map, which needs exceptions: this unit is compiled with
// them and nothing thrown leaves it (allocation failure ends the process through the engine
// allocator before a throw could happen; the catch blocks keep the interface exception-free).
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"
#include <sparsehash/dense_hash_map>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

namespace
{
// Robert Jenkins' 32-bit integer hash: texture ids are sequential, so spread them.
struct TextureIdHash
{
    size_t operator()(int32_t key) const
    {
        uint32_t a = uint32_t(key);
        a = (a + 0x7ed55d16) + (a << 12);
        a = (a ^ 0xc761c23c) ^ (a >> 19);
        a = (a + 0x165667b1) + (a << 5);
        a = (a + 0xd3a2646c) ^ (a << 9);
        a = (a + 0xfd7046c5) + (a << 3);
        a = (a ^ 0xb55a4f09) ^ (a >> 16);
        return a;
    }
};

const int32_t kEmptyKey = -1;
const int32_t kDeletedKey = -2;

typedef std::pair<const int32_t, void*> Pair;
typedef google::dense_hash_map<int32_t, void*, TextureIdHash, std::equal_to<int32_t>, stl_allocator<Pair, kMemGfxDevice>> Map;

Map* s_Map = nullptr;
ReadWriteSpinLock32 s_Lock;

bool IsReservedKey(int32_t id)
{
    return id == kEmptyKey || id == kDeletedKey;
}
}

void TextureIdMap::Initialize()
{
    if (s_Map != nullptr)
        return;
    try
    {
        // No expected size: the table starts at its 32 buckets (asking for room for 32 ids would
        // start it at 128).
        Map* map = new Map();
        map->set_empty_key(kEmptyKey);
        map->set_deleted_key(kDeletedKey);
        s_Map = map;
    }
    catch (...)
    {
        ErrorString("Could not create the texture id map");
    }
}

void TextureIdMap::Cleanup()
{
    s_Lock.WriteLock();
    delete s_Map;
    s_Map = nullptr;
    s_Lock.WriteUnlock();
}

bool TextureIdMap::Exists()
{
    return s_Map != nullptr;
}

void TextureIdMap::Update(int32_t textureId, void* record)
{
    if (IsReservedKey(textureId))
    {
        ErrorStringFormat("Texture id %d cannot be registered", textureId);
        return;
    }
    s_Lock.WriteLock();
    if (s_Map != nullptr)
    {
        try
        {
            (*s_Map)[textureId] = record;
        }
        catch (...)
        {
        }
    }
    s_Lock.WriteUnlock();
}

void TextureIdMap::Remove(int32_t textureId)
{
    if (IsReservedKey(textureId))
        return;
    s_Lock.WriteLock();
    if (s_Map != nullptr)
        s_Map->erase(textureId);
    s_Lock.WriteUnlock();
}

void* TextureIdMap::InsertIfAbsent(int32_t textureId, void* record)
{
    if (IsReservedKey(textureId))
        return nullptr;
    void* stored = nullptr;
    s_Lock.WriteLock();
    if (s_Map != nullptr)
    {
        try
        {
            stored = s_Map->insert(Pair(textureId, record)).first->second;
        }
        catch (...)
        {
        }
    }
    s_Lock.WriteUnlock();
    return stored;
}

void* TextureIdMap::Take(int32_t textureId)
{
    if (IsReservedKey(textureId))
        return nullptr;
    void* record = nullptr;
    s_Lock.WriteLock();
    if (s_Map != nullptr)
    {
        Map::iterator it = s_Map->find(textureId);
        if (it != s_Map->end())
        {
            record = it->second;
            s_Map->erase(it);
        }
    }
    s_Lock.WriteUnlock();
    return record;
}

void* TextureIdMap::Query(int32_t textureId)
{
    if (IsReservedKey(textureId))
        return nullptr;
    void* record = nullptr;
    s_Lock.ReadLock();
    if (s_Map != nullptr)
    {
        Map::const_iterator it = s_Map->find(textureId);
        if (it != s_Map->end())
            record = it->second;
    }
    s_Lock.ReadUnlock();
    return record;
}

uint32_t TextureIdMap::BucketCount()
{
    s_Lock.ReadLock();
    const uint32_t count = s_Map != nullptr ? uint32_t(s_Map->bucket_count()) : 0;
    s_Lock.ReadUnlock();
    return count;
}

uint32_t TextureIdMap::Count()
{
    s_Lock.ReadLock();
    const uint32_t count = s_Map != nullptr ? uint32_t(s_Map->size()) : 0;
    s_Lock.ReadUnlock();
    return count;
}
