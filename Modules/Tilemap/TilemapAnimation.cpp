// Animated tiles: a cell's frames advance by game time, once per frame, only inside the areas a
// renderer reported visible.
#include "Modules/Tilemap/Tilemap.h"

#include <cmath>
#include "Modules/Tilemap/Internal/TilemapInternal.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/TimeManager.h"

namespace
{
const float kSameTimeTolerance = 1e-6f;
const double kFrameNumberLimit = 4294967296.0;

// The frame shown at the record's animation time. A time that is not finite restarts at 0, and
// one that is negative or beyond the 32-bit frame numbers is first taken into one cycle, so that
// the frame number always exists.
uint32_t FrameAtTime(TileAnimationData& animation, size_t frameCount, float frameRate)
{
    double time = animation.m_AnimationTime;
    // The caller has already ruled out an empty frame list and a rate that is not above zero, so
    // the cycle is a positive length.
    const double cycle = double(frameCount) / double(frameRate);
    if (!std::isfinite(time))
        time = 0.0;
    if (time < 0.0 || time * frameRate >= kFrameNumberLimit)
    {
        time = std::fmod(time, cycle);
        // fmod keeps the sign of its first argument: with a cycle of 2, a time of -0.5 stays -0.5
        // and becomes 1.5 here.
        if (time < 0.0)
            time += cycle;
        // Adding a cycle to a tiny negative remainder can round up to the cycle itself, which lies
        // one past the last frame.
        if (!(time < cycle))
            time = 0.0;
    }
    animation.m_AnimationTime = float(time);
    // The frame comes from the stored float, so that record and frame agree. It may be the frame
    // count or more; UpdateAnimatedTiles wraps it.
    return uint32_t(double(animation.m_AnimationTime) * double(frameRate));
}
} // namespace

void Tilemap::SetTileAnimation(const Vector3Int& cell, TileAnimationData& animation)
{
    SendTilePreChange(cell, kTileAnimationChanged);
    if (!animation.m_AnimatedSprites.empty())
    {
        TileAnimationData& record = m_AnimatedTiles.try_emplace(cell).first->second;
        record.m_AnimatedSprites.swap(animation.m_AnimatedSprites);
        record.m_AnimationSpeed = animation.m_AnimationSpeed;
        record.m_AnimationTimeOffset = animation.m_AnimationTimeOffset;
        // From a last update at 0, the first step adds the speed times the whole game time. The
        // phase therefore follows the clock and the offset, not the moment the cell was set:
        // offset 0.5 and speed 1 at 10 s give 10.5.
        record.m_LastUpdateTime = 0.0;
        // No frame has this number, so the first step stores a frame even when that frame is 0.
        record.m_CurrentFrame = -1;
        record.m_AnimationTime = animation.m_AnimationTimeOffset;
    }
    else
        m_AnimatedTiles.erase(cell);
    SendTileChanged(cell, kTileAnimationChanged);
}

void Tilemap::SetAnimationFrameSprite(const Vector3Int& cell, InstanceID sprite)
{
    if (FindTile(cell) == nullptr)
        return;
    SendTilePreChange(cell, kTileAnimationChanged);
    if (Tile* tile = FindTileMutable(cell))
    {
        // Only while the flag is set does the index stand for a counted reference; releasing it
        // otherwise would take away another cell's count.
        if ((tile->m_TileFlags & kTileFlagShowsAnimationFrame) != 0)
            m_AnimationSpriteIndex.Release(m_AnimationSpriteArray, tile->m_AnimationSpriteIndex);
        tile->m_TileFlags |= kTileFlagShowsAnimationFrame;
        tile->m_AnimationSpriteIndex = tilemapinternal::Resolves(sprite) ? AcquireSpriteSlot(m_AnimationSpriteArray, sprite) : kNoTileIndex;
    }
    SendTileChanged(cell, kTileAnimationChanged);
}

void Tilemap::AddAnimationArea(const TileCellRect& area)
{
    if (IsWorldPlaying())
        m_AnimationAreas.push_back(area);
}

const TileAnimationData* Tilemap::FindTileAnimation(const Vector3Int& cell) const
{
    auto it = m_AnimatedTiles.find(cell);
    return it != m_AnimatedTiles.end() ? &it->second : nullptr;
}

InstanceID Tilemap::GetShownSprite(const Vector3Int& cell) const
{
    const Tile* tile = FindTile(cell);
    if (tile == nullptr || (tile->m_TileFlags & kTileFlagShowsAnimationFrame) == 0)
        return GetSprite(cell);
    // A frame whose sprite did not resolve has no index: the cell then answers 0 and does not fall
    // back to its own sprite.
    return tile->m_AnimationSpriteIndex < m_AnimationSpriteArray.size() ? m_AnimationSpriteArray[tile->m_AnimationSpriteIndex].m_Data.id : 0;
}

void Tilemap::UpdateAnimatedTiles()
{
    if (!IsWorldPlaying())
        return;
    const TimeManager& time = GetTimeManager();
    const bool advances = time.GetDeltaTime() > 0.0f || (std::fabs(time.GetTimeScale()) <= kSameTimeTolerance && time.GetUnscaledDeltaTime() > 0.0f);
    const float rate = m_AnimationFrameRate;
    if (!advances || !(rate > 0.0f) || !std::isfinite(rate))
        return;
    const double now = time.GetCurTime();
    // Stepping changes tile records only, never the animation map, so its iterators stay valid.
    for (const TileCellRect& area : m_AnimationAreas)
    {
        // The counter has 64 bits so that a maxY of INT32_MAX still ends the loop.
        for (int64_t y = area.minY; y <= area.maxY; ++y)
        {
            auto it = m_AnimatedTiles.lower_bound(Vector3Int(area.minX, int32_t(y), INT32_MIN));
            // The map is ordered by y before x and z, so finding nothing here means that the later
            // rows are empty too.
            if (it == m_AnimatedTiles.end())
                break;
            if (it->first.y != y)
            {
                // The loop's increment lands on the row found: if the next animated cell is in row
                // 40, y becomes 39 and then 40.
                y = int64_t(it->first.y) - 1;  // rows without animated cells are skipped
                continue;
            }
            for (; it != m_AnimatedTiles.end() && it->first.y == y && it->first.x <= area.maxX; ++it)
            {
                TileAnimationData& animation = it->second;
                const size_t frameCount = animation.m_AnimatedSprites.size();
                if (frameCount == 0 || (!animation.m_IsLooping && animation.m_CurrentFrame == int32_t(frameCount) - 1) || !(animation.m_AnimationSpeed > 0.0f))
                    continue;
                // Areas may overlap, and this keeps a cell from stepping twice at one time. Time
                // skipped here is not lost, because the next step measures from the last update.
                if (std::fabs(float(now) - float(animation.m_LastUpdateTime)) <= kSameTimeTolerance)
                    continue;
                animation.m_AnimationTime = float(double(animation.m_AnimationTime) + double(animation.m_AnimationSpeed) * (now - animation.m_LastUpdateTime));
                animation.m_LastUpdateTime = now;
                uint32_t frame = FrameAtTime(animation, frameCount, rate);
                // The 64-bit comparison keeps -1 distinct from every unsigned frame number. The
                // advanced time is already stored, so steps shorter than a frame add up.
                if (int64_t(frame) == animation.m_CurrentFrame)
                    continue;
                if (frame >= frameCount)
                {
                    // With 4 frames at rate 2 a cycle is 2: time 5.5 gives frame 11, which wraps
                    // to 3, and the time wraps to 1.5, which is frame 3 again.
                    const double cycle = double(frameCount) / double(rate);
                    frame %= uint32_t(frameCount);
                    animation.m_AnimationTime = float(animation.m_AnimationTime - std::floor(animation.m_AnimationTime / cycle) * cycle);
                }
                animation.m_CurrentFrame = int32_t(frame);
                SetAnimationFrameSprite(it->first, animation.m_AnimatedSprites[frame].id);
            }
        }
    }
}
