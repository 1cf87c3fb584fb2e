/*
 * Checks which sprite an animated tile shows as game time passes: looping, stopping on the last
 * frame, extreme start times and a frame rate of zero. The fixture registers a tile whose script
 * hands out four sprites; RunUntil then steps the clock, reports the cell as visible and updates
 * the map. ShownFrame turns the displayed sprite back into a frame index. Time runs on through a
 * test, so each wait has to name a later moment than the one before.
 */
#include "Modules/Tilemap/Tests/TestTileScriptHost.h"

#include <cmath>
#include <limits>
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Settings/TimeManager.h"

namespace tilemaptests
{
namespace
{
const Vector3Int kCell(0, 0, 0);

class TilemapAnimationTest : public TilemapTest
{
protected:
    void SetUp() override
    {
        TilemapTest::SetUp();
        for (int i = 0; i < 4; ++i)
            frames[i] = NewAsset();
        // At 2 frames a second and tile speed 1 a frame lasts 0.5 s and the cycle of four lasts 2
        // s; the moments waited for below rest on this rate.
        map->SetAnimationFrameRate(2.0f);
    }
    InstanceID AnimatedTile(float speed, float startTime)
    {
        // The still sprite is a fifth asset, so ShownFrame can tell it from the four animation
        // frames.
        const InstanceID tile = NewDataTile(NewAsset());
        host.tiles[tile].getAnimation = [this, speed, startTime](const Vector3Int&, Tilemap&, TileAnimationData& out) {
            out.m_AnimatedSprites.clear();
            for (InstanceID frame : frames)
                out.m_AnimatedSprites.push_back(SpriteReference{frame});
            out.m_AnimationSpeed = speed;
            out.m_AnimationTimeOffset = startTime;
            return true;
        };
        return tile;
    }
    // Frames until game time passes the given time; the tilemap sees its cell visible each one.
    void RunUntil(Tilemap& tilemap, double gameTime, float timeScale = 1.0f)
    {
        // A time that has already passed runs no update at all, so the map keeps its old state.
        while (time->GetCurTime() < gameTime)
        {
            StepFrame(timeScale);
            tilemap.AddAnimationArea(TileCellRect{0, 0, 0, 0});
            tilemap.Update();
        }
    }
    int ShownFrame(Tilemap& tilemap) const
    {
        const InstanceID shown = tilemap.GetShownSprite(kCell);
        for (int i = 0; i < 4; ++i)
            if (frames[i] == shown)
                return i;
        return -1;
    }
    InstanceID frames[4] = {};
};
} // namespace

TEST_F(TilemapAnimationTest, LoopingFramesFollowGameTimeAndWrap)
{
    map->SetTileAsset(kCell, AnimatedTile(1.0f, 0.0f));
    const TileAnimationData* animation = map->FindTileAnimation(kCell);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->m_CurrentFrame, -1);
    RunUntil(*map, 0.02);
    EXPECT_EQ(ShownFrame(*map), 0);
    RunUntil(*map, 0.45);
    EXPECT_EQ(ShownFrame(*map), 0);
    RunUntil(*map, 0.52);
    EXPECT_EQ(ShownFrame(*map), 1);
    // 1.97 / 0.5 = 3.94 gives frame 3, while 2.02 / 0.5 = 4.04 is past the fourth frame and wraps
    // to 0. The m_AnimationTime check shows that the stored time wraps along with the index.
    RunUntil(*map, 1.97);
    EXPECT_EQ(ShownFrame(*map), 3);
    RunUntil(*map, 2.02);
    EXPECT_EQ(ShownFrame(*map), 0);
    EXPECT_LT(map->FindTileAnimation(kCell)->m_AnimationTime, 0.5f);

    // Time scale 0 passes the time gate but moves no frame.
    RunUntil(*map, 2.52);
    const int before = ShownFrame(*map);
    for (int i = 0; i < 10; ++i)
    {
        StepFrame(0.0f);
        map->AddAnimationArea(TileCellRect{0, 0, 0, 0});
        map->Update();
    }
    EXPECT_EQ(ShownFrame(*map), before);

    // Outside every reported area nothing moves.
    const double pause = time->GetCurTime();
    for (int i = 0; i < 10; ++i)
    {
        StepFrame();
        map->AddAnimationArea(TileCellRect{5, 5, 9, 9});
        map->Update();
    }
    EXPECT_GT(time->GetCurTime(), pause + 0.4);
    EXPECT_EQ(ShownFrame(*map), before);
}

TEST_F(TilemapAnimationTest, ANonLoopingAnimationStaysOnItsLastFrame)
{
    map->SetTileAsset(kCell, AnimatedTile(1.0f, 0.0f));
    // Looping is stored with the map only: clear it in the stored bytes and load them.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*map, bytes);
    // Behaviour (4), one tile pair (4 + 48), one animation pair: count, cell, frame count, four
    // frames, speed and start time, then the looping byte.
    const size_t loopingOffset = 4 + 4 + 48 + 4 + 12 + 4 + 4 * 12 + 8;
    ASSERT_EQ(bytes[loopingOffset], 1);
    bytes[loopingOffset] = 0;
    GameObject& other = NewGameObject("Loaded", "Tilemap");
    Tilemap& loaded = *other.QueryComponent<Tilemap>();
    ASSERT_TRUE(ReadObjectFromByteArray(loaded, bytes));
    loaded.AwakeFromLoad(kDidLoadFromDisk);
    ASSERT_FALSE(loaded.FindTileAnimation(kCell)->m_IsLooping);
    const double start = time->GetCurTime();
    RunUntil(loaded, start + 1.6);
    EXPECT_EQ(ShownFrame(loaded), 3);
    // After 3.1 s a looping animation would be 6.2 frames along and show frame 2, so frame 3
    // proves that it stopped.
    RunUntil(loaded, start + 3.1);
    EXPECT_EQ(ShownFrame(loaded), 3);
}

TEST_F(TilemapAnimationTest, StartTimesOutsideAnyCycleStillShowAFrame)
{
    const float startTimes[] = {-1e30f, std::numeric_limits<float>::quiet_NaN(), 1e30f, -std::numeric_limits<float>::infinity()};
    for (float startTime : startTimes)
    {
        SCOPED_TRACE(startTime);
        map->SetTileAsset(kCell, 0);
        map->SetTileAsset(kCell, AnimatedTile(1.0f, startTime));
        RunUntil(*map, time->GetCurTime() + 0.1);
        const TileAnimationData* animation = map->FindTileAnimation(kCell);
        ASSERT_NE(animation, nullptr);
        EXPECT_GE(animation->m_CurrentFrame, 0);
        EXPECT_LT(animation->m_CurrentFrame, 4);
        EXPECT_GE(ShownFrame(*map), 0);
        // A NaN or infinite time would stay that way however many steps are added to it, so the
        // start time has to be brought into range.
        EXPECT_TRUE(std::isfinite(animation->m_AnimationTime));
    }
}

TEST_F(TilemapAnimationTest, NoFrameRateNoAnimation)
{
    map->SetAnimationFrameRate(0.0f);
    map->SetTileAsset(kCell, AnimatedTile(1.0f, 0.0f));
    RunUntil(*map, 1.0);
    // At the fixture's rate one second would have moved through two frames; at rate 0 the index
    // keeps its initial -1.
    EXPECT_EQ(map->FindTileAnimation(kCell)->m_CurrentFrame, -1);
    EXPECT_EQ(map->GetTileFlags(kCell) & kTileFlagShowsAnimationFrame, 0u);
}
} // namespace tilemaptests
