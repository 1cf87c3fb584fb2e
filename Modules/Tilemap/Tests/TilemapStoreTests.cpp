/*
 * Exercises the tilemap's cell edits and the reference-counted arrays in which cells share equal
 * colours and matrices. A plain linear search serves as the model for the index: random acquires
 * and releases run through both and have to give the same entry each time. The fixture tests then
 * work on a live map, reading the shared arrays directly to see counts and reuse, and reading the
 * recorded events to see which edits announce themselves. Events pile up from call to call, so a
 * test clears them before the part it wants to check.
 */
#include "Modules/Tilemap/Tests/TestTileScriptHost.h"

#include <random>
#include "Runtime/Testing/LogCapture.h"

namespace tilemaptests
{
namespace
{
const Vector3Int kA(0, 0, 0), kB(1, 0, 0);

// The comparison is exact, so colours must come back unrounded; 0.0f and -0.0f still pass as
// equal.
void ExpectColor(const ColorRGBAf& actual, const ColorRGBAf& expected)
{
    EXPECT_EQ(actual.r, expected.r);
    EXPECT_EQ(actual.g, expected.g);
    EXPECT_EQ(actual.b, expected.b);
    EXPECT_EQ(actual.a, expected.a);
}

// The acquire rule walked linearly, as the index must answer it.
template<class T>
uint32_t LinearAcquire(dynamic_array<TilemapRefCountedData<T>>& array, const T& value)
{
    // The first equal entry wins, even one whose count is 0, but among unequal free entries the
    // last wins. With counts {0, 2, 0} and a value found nowhere, the answer is entry 2.
    uint32_t equal = kNoTileIndex, lastFree = kNoTileIndex;
    for (size_t i = 0; i < array.size() && equal == kNoTileIndex; ++i)
    {
        if (SharedValuesEqual(array[i].m_Data, value))
            equal = uint32_t(i);
        else if (array[i].m_RefCount == 0)
            lastFree = uint32_t(i);
    }
    uint32_t index = equal != kNoTileIndex ? equal : lastFree;
    if (index == kNoTileIndex)
    {
        array.push_back(TilemapRefCountedData<T>());
        index = uint32_t(array.size() - 1);
    }
    ++array[index].m_RefCount;
    // The value is written even when an equal entry was found. Equality of matrices has a
    // tolerance, so this can shift what the earlier holders read.
    array[index].m_Data = value;
    return index;
}

template<class T>
void LinearRelease(dynamic_array<TilemapRefCountedData<T>>& array, uint32_t index)
{
    // An index past the array or an entry already at 0 is left alone, so a count cannot wrap below
    // zero. The last release resets the value, which a later search may then match.
    if (index < array.size() && array[index].m_RefCount != 0 && --array[index].m_RefCount == 0)
        array[index].m_Data = T();
}

// Random acquires and releases of the palette's values through the index and the linear rule
// give the same entries.
template<class T, size_t N>
void ExpectIndexMatchesLinearRule(const T (&palette)[N], unsigned seed)
{
    // The standard fixes what mt19937 yields for a seed, so a failing step number can be
    // reproduced.
    std::mt19937 random(seed);
    dynamic_array<TilemapRefCountedData<T>> indexed, linear;
    SharedValueIndex<T> index;
    std::vector<uint32_t> heldIndexed, heldLinear;
    for (int step = 0; step < 4000; ++step)
    {
        // About two steps in three acquire, so the held lists grow over the run. The empty check
        // comes first because the release branch takes a remainder by the list's size.
        if (heldIndexed.empty() || random() % 3 != 0)
        {
            const T& value = palette[random() % N];
            heldIndexed.push_back(index.Acquire(indexed, value));
            heldLinear.push_back(LinearAcquire(linear, value));
            // Both lists must stay in step, since one k picks the entry to release from each;
            // going on after a mismatch would compare unrelated entries.
            ASSERT_EQ(heldIndexed.back(), heldLinear.back()) << step;
        }
        else
        {
            const size_t k = random() % heldIndexed.size();
            index.Release(indexed, heldIndexed[k]);
            LinearRelease(linear, heldLinear[k]);
            heldIndexed.erase(heldIndexed.begin() + k);
            heldLinear.erase(heldLinear.begin() + k);
        }
        ASSERT_EQ(indexed.size(), linear.size()) << step;
    }
}

Matrix4x4f Shifted(float delta)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.m_Data[12] = 0.5f / 1024.0f + delta;  // at a bucket edge of the index
    return m;
}
} // namespace

TEST_F(TilemapTest, EqualColoursShareOneEntryAndFreedEntriesAreReused)
{
    const InstanceID tile = NewDataTile(NewAsset());
    map->SetTileAsset(kA, tile);
    map->SetTileAsset(kB, tile);
    // This refers to the map's live array, so the checks further down see each later edit without
    // fetching it again.
    const TileColorArray& colors = map->GetTileColorArray();
    ASSERT_EQ(colors.size(), 1u);
    EXPECT_EQ(colors[0].m_RefCount, 2u);

    const ColorRGBAf red(1, 0, 0, 1), blue(0, 0, 1, 1);
    map->SetTileColor(kA, red);
    map->SetTileColor(kB, red);
    // Red finds no free entry while cell B still holds the first colour, so it is appended as
    // entry 1. Once B turns red too, entry 0 falls to count 0 and stays in the array as a free
    // slot.
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_EQ(colors[0].m_RefCount, 0u);
    ExpectColor(colors[0].m_Data, ColorRGBAf(0, 0, 0, 0));
    EXPECT_EQ(colors[1].m_RefCount, 2u);
    // B keeps red alive in entry 1, so blue goes into the free entry 0 and the array does not
    // grow.
    map->SetTileColor(kA, blue);
    ASSERT_EQ(colors.size(), 2u);
    ExpectColor(colors[0].m_Data, blue);
    EXPECT_EQ(colors[0].m_RefCount, 1u);
    ExpectColor(map->GetTileColor(kA), blue);
    ExpectColor(map->GetTileColor(kB), red);
}

TEST_F(TilemapTest, MatricesWithinTheToleranceShareAnEntryAcrossBucketEdges)
{
    const InstanceID tile = NewDataTile(NewAsset());
    map->SetTileAsset(kA, tile);
    map->SetTileAsset(kB, tile);
    // An element right at the edge of the index's buckets, and one a little over the edge.
    const float edge = 0.5f / 1024.0f;
    Matrix4x4f first, second, far;
    first.SetIdentity();
    // The two elements are 8e-6 apart, within the 1e-5 tolerance though on opposite sides of the
    // edge. A lookup in one bucket alone would miss the match.
    first.m_Data[12] = edge - 4e-6f;
    second = first;
    second.m_Data[12] = edge + 4e-6f;
    far = first;
    // This lies 2.6e-5 above the second matrix, too far to share its entry.
    far.m_Data[12] = edge + 3e-5f;
    map->SetTransformMatrix(kA, first);
    map->SetTransformMatrix(kB, second);
    const TileMatrixArray& matrices = map->GetTileMatrixArray();
    // Entries are counted by use, as the array may still hold free ones from the tiles' first
    // matrices.
    size_t used = 0;
    for (const auto& entry : matrices)
        used += entry.m_RefCount != 0;
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(map->GetTransformMatrix(kA).m_Data[12], second.m_Data[12]);  // the last acquired wins
    map->SetTransformMatrix(kB, far);
    EXPECT_EQ(map->GetTransformMatrix(kB).m_Data[12], far.m_Data[12]);
    // Cell A was given the first matrix but keeps reading the second: B's leaving the shared entry
    // does not bring A's old value back.
    EXPECT_EQ(map->GetTransformMatrix(kA).m_Data[12], second.m_Data[12]);
}

TEST(TilemapSharedValueIndex, AnswersTheEntriesOfTheLinearRule)
{
    // -0.0f equals 0.0f as a float while its bits differ, so the index and SharedValuesEqual have
    // to agree on this pair.
    const ColorRGBAf colors[] = {ColorRGBAf(0, 0, 0, 0), ColorRGBAf(1, 0, 0, 1), ColorRGBAf(-0.0f, 0, 0, 0), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1)};
    ExpectIndexMatchesLinearRule(colors, 7);
    // Chains of matrices each within 1e-5 of the next but not of the one after, and near zero.
    Matrix4x4f nearZero;
    nearZero.SetZero();
    nearZero.m_Data[3] = 6e-6f;
    // Neighbours are 6e-6 apart and every second one 1.2e-5. As an entry takes the last value
    // acquired, 0, 6e-6 and 1.2e-5 in that order stay in one entry, while 1.2e-5 straight after 0
    // needs another. The 3e-5 matrix is near none of them.
    const Matrix4x4f matrices[] = {Shifted(-6e-6f), Shifted(0), Shifted(6e-6f), Shifted(1.2e-5f), Shifted(3e-5f), nearZero, Matrix4x4f().SetZero()};
    ExpectIndexMatchesLinearRule(matrices, 11);
    ExpectIndexMatchesLinearRule(matrices, 12);
}

TEST_F(TilemapTest, EmptyCellsReadDefaultsAndIgnoreWrites)
{
    LogCapture log;
    EXPECT_EQ(map->GetTileAsset(kA), 0);
    EXPECT_EQ(map->GetSprite(kA), 0);
    EXPECT_EQ(map->GetTransformMatrix(kA).m_Data[0], 1.0f);
    // An absent cell reads white, unlike the (0, 0, 0, 0) that a freed colour entry holds.
    ExpectColor(map->GetTileColor(kA), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(map->GetTileFlags(kA), 0u);
    map->SetTileColor(kA, ColorRGBAf(1, 0, 0, 1));
    map->SetTileFlags(kA, 1);
    map->SetColliderType(kA, 2);
    Matrix4x4f m;
    m.SetIdentity();
    map->SetTransformMatrix(kA, m);
    // Writes to an absent cell neither create it nor send a message before or after.
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(map->GetTileCount(), 0u);
}

TEST_F(TilemapTest, FlagWritesAreBracketedAndNeverSetTheFrameFlag)
{
    map->SetTileAsset(kA, NewDataTile(NewAsset()));
    Events().clear();
    map->SetTileFlags(kA, kTileFlagShowsAnimationFrame);
    EXPECT_EQ(map->GetTileFlags(kA), 0u);
    map->AddTileFlags(kA, kTileFlagColorFromAsset);
    map->AddTileFlags(kA, kTileFlagColorFromAsset);     // all set already: nothing
    map->RemoveTileFlags(kA, kTileFlagTransformFromAsset);  // none set: nothing
    // The first pair comes from SetTileFlags, which announces itself although the frame flag is
    // dropped and the flags stay 0. The second comes from the first AddTileFlags; the last two
    // calls change no bit and send nothing.
    const std::vector<std::string> expected = {"pre (0, 0, 0) 0x200000", "post (0, 0, 0) 0x200000", "pre (0, 0, 0) 0x200000", "post (0, 0, 0) 0x200000"};
    EXPECT_EQ(Events(), expected);
    // ColorFromAsset refuses colours from outside.
    Events().clear();
    map->SetTileColor(kA, ColorRGBAf(1, 0, 0, 1));
    EXPECT_TRUE(Events().empty());
}

TEST_F(TilemapTest, BlockReadLaysCellsOutZFastestAndSkipsCellsOutside)
{
    const InstanceID tile = NewDataTile(0);
    map->SetTileAsset(Vector3Int(1, 0, 0), tile);
    map->SetTileAsset(Vector3Int(1, 0, 5), tile);
    map->SetTileAsset(Vector3Int(2, 0, 0), tile);
    // The second argument is a size, not a far corner: (2, 1, 1) covers only x 0 and 1, so the
    // tiles at z 5 and at x 2 stay out. The empty cell still takes its place as 0.
    const dynamic_array<InstanceID> block = map->GetTileAssetsBlock(Vector3Int(0, 0, 0), Vector3Int(2, 1, 1));
    ASSERT_EQ(block.size(), 2u);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[1], tile);
    EXPECT_TRUE(map->GetTileAssetsBlock(Vector3Int(0, 0, 0), Vector3Int(2, 0, 1)).empty());
    LogCapture log;
    // 2^20 * 2^20 is 2^40 cells, above the limit of 2^26. In 32 bits the product would wrap to 0
    // and pass as an empty block, so the count has to be made in 64.
    EXPECT_TRUE(map->GetTileAssetsBlock(Vector3Int(0, 0, 0), Vector3Int(1 << 20, 1 << 20, 1)).empty());
    EXPECT_EQ(log.Count("GetTileAssetsBlock refused a block of 1099511627776 cells: a block holds at most 67108864."), 1u);
}

TEST_F(TilemapTest, ClearAllTilesAnnouncesItselfEvenWhenEmpty)
{
    map->ClearAllTiles();
    EXPECT_EQ(Events(), std::vector<std::string>{"changed 65536"});
    map->SetTileAsset(kB, NewDataTile(0));
    map->ClearAllTiles();
    EXPECT_EQ(map->GetTileCount(), 0u);
    EXPECT_EQ(map->GetSize().x, 0);
    // A cleared map is 0 wide but keeps a depth of 1, the same size a default tilemap writes.
    EXPECT_EQ(map->GetSize().z, 1);
    EXPECT_TRUE(map->GetTileAssetArray().empty());
}
} // namespace tilemaptests
