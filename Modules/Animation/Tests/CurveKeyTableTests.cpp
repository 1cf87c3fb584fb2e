// The dense numbering of legacy curve keys and the compaction of their targets.
#include <gtest/gtest.h>
#include <xxhash.h>
#include <cstring>
#include <string>
#include <vector>
#include "Modules/Animation/Bindings/CurveKeyTable.h"

namespace
{
// Checks a key table that gives each distinct curve key a dense index, finds keys again, and
// renumbers them when the target array running parallel to it is compacted. The tests build keys
// through one helper, insert them in a known order and compare the returned indices. The type and
// script pointers are made-up addresses, so they can serve for comparison but must not be
// dereferenced.
const RTTI* const kTypeA = reinterpret_cast<const RTTI*>(uintptr_t(0x1000));

CurveKey Key(const char* path, const char* attribute, const Object* script = nullptr)
{
    CurveKey key;
    key.path = path;
    key.type = kTypeA;
    key.attribute = attribute;
    key.script = script;
    // The hash is derived from the texts, so it is computed after they are set. A test that needs
    // a collision overwrites it afterwards.
    key.ComputeHash();
    return key;
}
}

TEST(CurveKeyHash, IsTheXorOfBothTextHashesWithTheTransformIdAndAvoidsTheReservedValues)
{
    for (const char* path : {"", "Root", "Root/A/B"})
        for (const char* attribute : {"m_LocalPosition", "material._Color.a"})
        {
            // Both texts are hashed with the same seed, which is why equal texts cancel out under
            // the XOR.
            const uint32_t expected = XXH32(path, std::strlen(path), 0x8f37154b) ^ XXH32(attribute, std::strlen(attribute), 0x8f37154b) ^ 4u;
            // 0 and 1 are the reserved values; a hash that lands on either is moved to 2.
            EXPECT_EQ(Key(path, attribute).hash, expected < 2 ? 2u : expected) << path << " " << attribute;
        }
    // Equal texts cancel out: the hash is then 4 ^ 0 = 4, never a reserved value.
    EXPECT_EQ(Key("same", "same").hash, 4u);
}

TEST(CurveKeyTable, NumbersDistinctKeysInInsertionOrderAndAnswersRepeatsWithTheFirstIndex)
{
    CurveKeyTable table;
    table.Init();
    std::vector<std::string> paths;
    for (int i = 0; i < 5000; ++i)
        paths.push_back("Root/Child" + std::to_string(i));
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(table.Insert(Key(paths[i].c_str(), "m_LocalPosition")), i);
    EXPECT_EQ(table.GetLiveCount(), 5000u);
    // With 5000 keys this needs at least 10002 buckets, so the table must have grown to stay less
    // than half full.
    EXPECT_LT(table.GetLiveCount(), table.GetBucketCount() / 2);
    for (int i = 4999; i >= 0; i -= 7)
    {
        // An equal key made from other text buffers is the same key.
        std::string copy = paths[i];
        // The walk runs from 4999 down to 1 in steps of 7, which makes 715 repeated inserts; none
        // may raise the live count.
        EXPECT_EQ(table.Insert(Key(copy.c_str(), "m_LocalPosition")), i);
    }
    EXPECT_EQ(table.GetLiveCount(), 5000u);
}

TEST(CurveKeyTable, ScriptTypeAndForcedHashCollisionsKeepKeysApart)
{
    CurveKeyTable table;
    table.Init();
    const Object* scriptA = reinterpret_cast<const Object*>(uintptr_t(0x10));
    const Object* scriptB = reinterpret_cast<const Object*>(uintptr_t(0x20));
    EXPECT_EQ(table.Insert(Key("A", "speed", scriptA)), 0);
    EXPECT_EQ(table.Insert(Key("A", "speed", scriptB)), 1) << "only the script differs";
    CurveKey otherType = Key("A", "speed", scriptA);
    // Changed after hashing on purpose: the hash takes in the texts, not this pointer, so only a
    // comparison of the type can separate this key from the first.
    otherType.type = reinterpret_cast<const RTTI*>(uintptr_t(0x2000));
    EXPECT_EQ(table.Insert(otherType), 2);

    CurveKey first = Key("B", "x");
    CurveKey second = Key("C", "y");
    // Both keys now share one hash, so the table has to compare their contents to tell them apart.
    second.hash = first.hash;
    EXPECT_EQ(table.Insert(first), 3);
    EXPECT_EQ(table.Insert(second), 4);
    EXPECT_EQ(table.Find(first), 3);
    EXPECT_EQ(table.Find(second), 4);
    EXPECT_EQ(table.Find(Key("D", "z")), -1);
}

TEST(CurveKeyTable, CompactingDropsUnboundTargetsAndRenumbersKeys)
{
    CurveKeyTable table;
    table.Init();
    const CurveKey keys[3] = {Key("a", "m"), Key("b", "m"), Key("c", "m")};
    for (const CurveKey& key : keys)
        table.Insert(key);

    // As long as the live count: taken as compacted already, unbound entries and all.
    dynamic_array<CurveTarget> targets(3, kMemDynamicArray);
    targets[0].kind = kCurveTargetFloat;
    targets[2].kind = kCurveTargetBool;
    // Three targets against three live keys: the sizes match, so the unbound middle entry stays
    // and no key is renumbered.
    table.CompactTargets(targets);
    EXPECT_EQ(targets.size(), 3u);
    EXPECT_EQ(table.Find(keys[2]), 2);

    // A fourth key was added since: {bound, kind 0, bound} keeps two and key 2 takes position 1.
    const CurveKey fourth = Key("d", "m");
    // Now four keys face three targets, and that difference makes the next call do the compaction.
    table.Insert(fourth);
    table.CompactTargets(targets);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].kind, kCurveTargetFloat);
    EXPECT_EQ(targets[1].kind, kCurveTargetBool);
    EXPECT_EQ(table.Find(keys[0]), 0);
    EXPECT_EQ(table.Find(keys[1]), 1) << "an unbound entry's key points at the next kept one";
    EXPECT_EQ(table.Find(keys[2]), 1);
}

TEST(CurveKeyTable, CompactingAgainstAnEmptyTableEmptiesTheTargets)
{
    CurveKeyTable table;
    table.Init();
    dynamic_array<CurveTarget> targets(2, kMemDynamicArray);
    // Bound on purpose: the entry must go because no key refers to it, not because it is unbound.
    targets[0].kind = kCurveTargetFloat;
    table.CompactTargets(targets);
    EXPECT_TRUE(targets.empty());
}
