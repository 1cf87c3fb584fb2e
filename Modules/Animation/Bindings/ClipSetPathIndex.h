#pragma once
// The distinct path hashes that a clip set's bindings name, each binding's position among them,
// and an open-addressing table that finds a path's position. Binding a set to a hierarchy then
// looks each walked transform up once, instead of sorting the walk and searching it once per
// binding; built with the set, so every Animator sharing the set shares it too.
#include <cstdint>

class AnimationAllocator;
struct AnimatorClipSet;

struct ClipSetPathIndex
{
    // Unique to this index among every index made in the process (never 0): a walk that kept the
    // positions it found here knows them for this index only.
    uint64_t serial = 0;
    uint32_t pathCount = 0;
    // A power of two minus one; the table has tableMask + 1 entries.
    uint32_t tableMask = 0;
    // A position among the paths, -1 where empty.
    int32_t* table = nullptr;
    uint32_t* paths = nullptr;
    // The position of each binding's path, in the set's order of each kind.
    uint32_t* transformPaths = nullptr;
    uint32_t* floatPaths = nullptr;
    uint32_t* objectReferencePaths = nullptr;

    // The position of `path` among the paths, -1 when no binding names it.
    int32_t Find(uint32_t path) const
    {
        for (uint32_t slot = Slot(path);; slot = (slot + 1) & tableMask)
        {
            const int32_t position = table[slot];
            if (position < 0 || paths[position] == path)
                return position;
        }
    }
    uint32_t Slot(uint32_t path) const
    {
        const uint32_t mixed = path * 0x9E3779B1u;
        return (mixed ^ (mixed >> 15)) & tableMask;
    }
};

// One block from the allocator; null when memory runs out.
ClipSetPathIndex* CreateClipSetPathIndex(const AnimatorClipSet& set, AnimationAllocator& allocator);
// Null does nothing.
void DestroyClipSetPathIndex(ClipSetPathIndex* index, AnimationAllocator& allocator);
