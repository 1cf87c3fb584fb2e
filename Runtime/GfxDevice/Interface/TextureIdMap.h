#pragma once
// The process-wide map from texture ids to back ends' texture records. Render threads read it,
// the device's thread writes it. Readers make no atomic write and never block each other or a
// writer; a reader overlapping a write reads again. Created with the device and freed with it,
// after the threads that read it have stopped.
#include <cstdint>

namespace TextureIdMap
{
void Initialize();
void Cleanup();
bool Exists();

// Inserts or replaces the record of an id. Ids -1 and -2 (0xFFFFFFFF, 0xFFFFFFFE) mark empty and
// deleted slots: they are refused with an error, as storing them would break the probe chains.
void Update(int32_t textureId, void* record);
void Remove(int32_t textureId);
// Under one write lock: stores the record when the id is absent and answers what the id holds
// afterwards (the given record, or the one another thread registered first); null without a map
// or for a reserved id.
void* InsertIfAbsent(int32_t textureId, void* record);
// Under one write lock: removes the id and answers the record it held, null when absent.
void* Take(int32_t textureId);
// The record, or null when the id is not registered.
void* Query(int32_t textureId);
uint32_t Count();
// Slots of the table: a power of two, at least 32; grows past half full, shrinks (on the first
// insertion after removals) below a fifth full.
uint32_t BucketCount();
}
