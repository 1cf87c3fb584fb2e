#pragma once
// Binds sprites to the atlases that scripts register at run time. A sprite names its atlases by
// tag; an atlas carries one tag. The manager keeps the registered atlases and the sprites still
// waiting for one, both by tag, and once per frame (early, before the fixed-step loop) asks the
// game's scripts, through the managed atlasRequested event, for atlases of the tags sprites wait
// for. Registering an atlas binds every sprite waiting for its tag at once.
//
// Every tag is an ordinary key, the empty one and "~" included. Main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/ObjectDefines.h"

class Sprite;
class SpriteAtlas;

// What asking the scripts for a tag's atlas gave.
enum AtlasRequestAnswer : int32_t
{
    kAtlasRequestListened,
    kAtlasRequestNotListened,
    kAtlasRequestThrew,
};
// The managed request; the default calls the scripts' RequestAtlas and logs a managed exception
// itself (tests put their own).
typedef AtlasRequestAnswer (*AtlasRequestFunction)(const core::string& tag);

class SpriteAtlasManager
{
public:
    SpriteAtlasManager();
    virtual ~SpriteAtlasManager();

    // The sprite's atlas among the registered ones (the lowest instance id when several match,
    // with a warning), or null after queuing the sprite under its tags.
    SpriteAtlas* GetAtlasForSprite(Sprite& sprite);
    void AddPendingSprite(InstanceID sprite);
    // A null or dead atlas is ignored.
    void Register(InstanceID atlas);
    void PurgeDeadAtlases();
    void RaiseAtlasRequests();
    void Update();

    // Off while script calls hand out sprite copies, so the copies queue no requests.
    void SetRequestRegistrationEnabled(bool enabled) { m_RequestRegistrationEnabled = enabled; }
    bool IsRequestRegistrationEnabled() const { return m_RequestRegistrationEnabled; }
    void SetRequestFunction(AtlasRequestFunction function);
    const dynamic_array<core::string>& GetRequestedTags() const { return m_RequestedTags; }
    // The registered atlases under a tag, ascending; empty when none.
    dynamic_array<InstanceID> GetAtlases(const core::string& tag) const;
    size_t GetWaitingSpriteCount(const core::string& tag) const;

private:
    struct Maps;
    Maps* m_Maps;
    dynamic_array<core::string> m_RequestedTags;
    AtlasRequestFunction m_Request;
    bool m_RequestsPending = false;
    bool m_PurgeNeeded = false;
    bool m_RequestRegistrationEnabled = true;
};

// Null outside the lifetime between creation and destruction.
SpriteAtlasManager* GetSpriteAtlasManagerPtr();
SpriteAtlasManager& GetSpriteAtlasManager();
// The library's wiring row makes the manager and fills its player-loop slot.
void CreateSpriteAtlasManager();
void DestroySpriteAtlasManager();
void SpriteAtlasManagerUpdate();
// Early in the frame, before the fixed-step loop.
const int32_t kSpriteAtlasPlayerLoopSlot = 36;
