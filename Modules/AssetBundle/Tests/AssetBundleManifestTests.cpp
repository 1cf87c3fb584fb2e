/*
 * Checks the manifest that lists bundles by index, with a name, a hash and the indices of the
 * bundles they depend on. MakeManifest fills the tables directly, and the tests then ask by name
 * for hashes, direct dependencies and the full set reached through other bundles. A second group
 * writes manifests to bytes and reads them back, including tables stored in the wrong order and an
 * empty manifest. The tests own the manifests they make and destroy them at the end.
 */
#include <gtest/gtest.h>
#include "Modules/AssetBundle/AssetBundleManifest.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"

namespace
{
typedef std::vector<std::string> Names;

// Copies the names into standard strings, keeping their order, so that a whole answer can be
// compared with a braced list.
Names Strings(const dynamic_array<core::string>& names)
{
    Names out;
    for (const core::string& name : names)
        out.push_back(name.c_str());
    return out;
}

// Bundles 0 "a", 1 "b", 2 "c", 3 "foo/bar.bundle", 4 "self", 5 "x", 6 "y": a -> (c, b), b -> c,
// self -> self, x <-> y.
AssetBundleManifest* MakeManifest()
{
    testclasses::EnsureObjectModel();
    AssetBundleManifest* manifest = NewObject<AssetBundleManifest>();
    const char* const names[] = {"a", "b", "c", "foo/bar.bundle", "self", "x", "y"};
    for (int32_t i = 0; i < 7; ++i)
        manifest->GetNames().push_back(AssetBundleManifest::NameEntry(i, ConstantString(names[i])));
    // The list of "a" is given as {2, 1}, while the tests expect "b" before "c", so answers do not
    // follow the order in which dependencies were added.
    const std::vector<std::vector<int32_t>> dependencies = {{2, 1}, {2}, {}, {}, {4}, {6}, {5}};
    for (int32_t i = 0; i < 7; ++i)
    {
        AssetBundleInfo info;
        // The first hash byte is the index plus 1. Bundle 3 therefore has 4, and no bundle has the
        // zero hash that is returned for an unknown name.
        info.AssetBundleHash.bytes[0] = uint8_t(i + 1);
        for (int32_t d : dependencies[size_t(i)])
            info.AssetBundleDependencies.push_back(d);
        manifest->GetInfos().push_back(AssetBundleManifest::InfoEntry(i, info));
    }
    // Index 3 has a name and index 9 has none, which gives the variant list one entry that cannot
    // be resolved.
    manifest->GetVariants().push_back(3);
    manifest->GetVariants().push_back(9);
    return manifest;
}
}

TEST(AssetBundleManifest, NamesHashesAndDependencies)
{
    AssetBundleManifest* manifest = MakeManifest();
    // The query is brought to lower case with forward slashes before the search, so it matches
    // "foo/bar.bundle" at index 3.
    EXPECT_EQ(manifest->GetAssetBundleIndex("Foo\\Bar.bundle"), 3);
    EXPECT_EQ(manifest->GetAssetBundleHash("foo/bar.bundle").bytes[0], 4);

    dynamic_array<core::string> names(kMemTempAlloc);
    // The same list is passed to one getter after another without being cleared, so a getter has
    // to replace what is in it.
    manifest->GetDirectDependencies("a", names);
    EXPECT_EQ(Strings(names), (Names{"b", "c"}));
    // "c" is reached twice, directly and through "b", but is listed once.
    manifest->GetAllDependencies("a", names);
    EXPECT_EQ(Strings(names), (Names{"b", "c"}));
    manifest->GetDirectDependencies("self", names);
    EXPECT_EQ(Strings(names), (Names{"self"}));
    // The full set leaves out the bundle that was asked about, even when it names itself. The
    // direct list above keeps it.
    manifest->GetAllDependencies("self", names);
    EXPECT_TRUE(names.empty());
    // x leads to y and y back to x. The walk must stop there, and x itself is left out.
    manifest->GetAllDependencies("x", names);
    EXPECT_EQ(Strings(names), (Names{"y"}));
    manifest->GetAllDependencies("y", names);
    EXPECT_EQ(Strings(names), (Names{"x"}));

    // An unknown name: one warning with the name as passed, and the tables keep their size; an
    // index without a name answers the empty name without becoming an entry.
    LogCapture log;
    EXPECT_EQ(manifest->GetAssetBundleHash("Nope"), Hash128());
    EXPECT_EQ(log.Count("AssetBundle with name \"Nope\" doesn't exist in the AssetBundleManifest."), 1u) << log.All();
    manifest->GetDirectDependencies("nope", names);
    EXPECT_TRUE(names.empty());
    manifest->GetAllAssetBundlesWithVariant(names);
    // Variant 9 has no name and answers with the empty one, which sorts ahead of "foo/bar.bundle".
    EXPECT_EQ(Strings(names), (Names{"", "foo/bar.bundle"}));
    manifest->GetAllAssetBundles(names);
    EXPECT_EQ(names.size(), 7u);
    // Index 9 was looked up above, so a lookup that inserts missing keys, as operator[] of
    // std::map does, would have raised the count to 8.
    EXPECT_EQ(manifest->GetNames().size(), 7u);
    EXPECT_EQ(manifest->GetInfos().size(), 7u);
    DestroySingleObject(manifest);
}

TEST(AssetBundleManifest, SortedNamesAndADeepChain)
{
    testclasses::EnsureObjectModel();
    AssetBundleManifest* manifest = NewObject<AssetBundleManifest>();
    const char* const names[] = {"ab", "a", "B", "b"};
    for (int32_t i = 0; i < 4; ++i)
        manifest->GetNames().push_back(AssetBundleManifest::NameEntry(i, ConstantString(names[i])));
    dynamic_array<core::string> all(kMemTempAlloc);
    manifest->GetAllAssetBundles(all);
    // The order is by character code: the capital "B" comes before the small letters, and "a"
    // before the longer "ab". A query is lowered first, so asking for "B" gives index 3, the entry
    // "b", and not index 2.
    EXPECT_EQ(Strings(all), (Names{"B", "a", "ab", "b"}));
    // "B" has a capital: it can never be found.
    EXPECT_EQ(manifest->GetAssetBundleIndex("B"), 3);

    // 100,000 bundles in one chain: no recursion, every one once.
    AssetBundleManifest* chain = NewObject<AssetBundleManifest>();
    const int32_t length = 100000;
    for (int32_t i = 0; i < length; ++i)
    {
        AssetBundleInfo info;
        // The last bundle depends on nothing, which ends the chain.
        if (i + 1 < length)
            info.AssetBundleDependencies.push_back(i + 1);
        chain->GetInfos().push_back(AssetBundleManifest::InfoEntry(i, info));
    }
    std::set<int32_t> reached;
    // The walk works on indices, so this manifest needs no names. It starts at 0 and must collect
    // 1 to 99,999, leaving out the start, hence length - 1.
    chain->CollectAllDependencies(0, reached);
    EXPECT_EQ(reached.size(), size_t(length - 1));
    DestroySingleObject(manifest);
    DestroySingleObject(chain);
}

TEST(AssetBundleManifest, StoredFormReadsBackAndOutOfOrderTablesAreSorted)
{
    AssetBundleManifest* manifest = MakeManifest();
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*manifest, bytes);
    AssetBundleManifest* copy = NewObject<AssetBundleManifest>();
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes));
    EXPECT_TRUE(SerializedDataEqual(*manifest, *copy));
    dynamic_array<core::string> names(kMemTempAlloc);
    copy->GetAllDependencies("a", names);
    EXPECT_EQ(Strings(names), (Names{"b", "c"}));

    TypeTree tree;
    GenerateObjectTypeTree(*manifest, tree);
    const std::string described = storedlayout::DescribeTree(tree);
    // The search for a field starts where the one before it was found, so the loop checks the
    // order of the stored fields as well as their presence.
    size_t at = 0;
    for (const char* field : {"AssetBundleNames:map", "first:int", "second:string", "AssetBundlesWithVariant:set", "AssetBundleInfos:map",
             "second:AssetBundleInfo", "AssetBundleHash:Hash128", "bytes[0]:UInt8", "AssetBundleDependencies:set"})
    {
        const size_t found = described.find(field, at);
        ASSERT_NE(found, std::string::npos) << field << "\n" << described;
        at = found;
    }

    // Written with its names in descending index order, the manifest still finds them.
    AssetBundleManifest* reversed = MakeManifest();
    // Names and infos are both turned around, so reading has to sort the two tables before lookups
    // by index can work.
    std::reverse(reversed->GetNames().begin(), reversed->GetNames().end());
    std::reverse(reversed->GetInfos().begin(), reversed->GetInfos().end());
    WriteObjectToByteArray(*reversed, bytes);
    // copy still holds the first manifest, so this also needs a read to replace the old tables.
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes));
    copy->GetDirectDependencies("b", names);
    EXPECT_EQ(Strings(names), (Names{"c"}));
    // "c" is index 2, so its first hash byte is 3.
    EXPECT_EQ(copy->GetAssetBundleHash("c").bytes[0], 3);

    // Zero entries: three zero counts after the name.
    AssetBundleManifest* empty = NewObject<AssetBundleManifest>();
    WriteObjectToByteArray(*empty, bytes);
    // The empty name takes 4 bytes for its length. The counts of names, variants and infos take 4
    // bytes apiece, which makes the other 12.
    ASSERT_EQ(bytes.size(), 4u + 12u);
    for (size_t i = 4; i < 16; ++i)
        EXPECT_EQ(bytes[i], 0);
    for (Object* object : {(Object*)manifest, (Object*)copy, (Object*)reversed, (Object*)empty})
        DestroySingleObject(object);
}
