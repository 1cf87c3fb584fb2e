/*
 * Matches sprites to registered atlases by tag, using one tag map for atlas ids and one for
 * waiting sprite ids. A sprite that finds no live atlas is queued, and the first one queued under
 * a tag also lists that tag for a request. Update raises the listed requests through a replaceable
 * function, and Register later binds the sprites that waited. Script and sprite code may call back
 * in during both steps, so each takes its list out of shared state before walking it. The single
 * manager lives between CreateSpriteAtlasManager and DestroySpriteAtlasManager.
 */
#include "Runtime/Sprites/SpriteAtlasManager.h"

#include <algorithm>
#include <cstring>
#include <xxhash.h>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptionLogging.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteAtlas.h"

namespace
{
// A power of two, as the bucket masks require; shrinking also stops here.
const size_t kMinTagBuckets = 32;
const uint32_t kTagHashSeed = 0x8f37154bu;

SpriteAtlasManager* s_Manager = nullptr;

bool IsLive(InstanceID id)
{
    return id != kInstanceIDNone && PPtr<Object>::FromInstanceID(id).Get() != nullptr;
}

// Open addressing keyed by tag: a power-of-two bucket count of at least 32, probing by 1, 2,
// 3, ... buckets, at most half full. Each bucket keeps its own state, so no tag is reserved for
// empty or erased buckets. An erase asks the next insert to shrink while under 0.2 full.
template<class Value>
class TagMap
{
public:
    TagMap() : m_Buckets(kMemDynamicArray) { m_Buckets.resize_initialized(kMinTagBuckets, Bucket()); }

    // The pointer leads into the bucket array, so it must not be kept across an Insert, which may
    // rebuild the array.
    Value* Find(const core::string& tag)
    {
        const size_t at = Locate(tag);
        return at < m_Buckets.size() ? &m_Buckets[at].value : nullptr;
    }
    const Value* Find(const core::string& tag) const { return const_cast<TagMap*>(this)->Find(tag); }
    // The tag must not be live already: nothing here looks for it, and a second bucket would hide
    // one of the two values. Callers try Find first.
    Value& Insert(const core::string& tag, Value&& value)
    {
        // Shrinking comes before the growth check, so that the check sees the final bucket count.
        if (m_ShrinkRequested)
            Shrink();
        if (m_Count + 1 > m_Buckets.size() / 2)
        {
            size_t buckets = kMinTagBuckets;
            while (buckets / 2 < m_Count + 1)
                buckets *= 2;
            Rebuild(std::max(buckets, m_Buckets.size()));
        }
        ++m_Count;
        return Place(tag, static_cast<Value&&>(value));
    }
    // The shrink is left to the next Insert, so erasing does not move the other buckets. An absent
    // tag is ignored.
    void Erase(const core::string& tag)
    {
        const size_t at = Locate(tag);
        if (at >= m_Buckets.size())
            return;
        // Assigning a fresh bucket releases the tag and value. The state then becomes erased
        // rather than empty, since an empty bucket would end the probe for tags placed beyond it.
        m_Buckets[at] = Bucket();
        m_Buckets[at].state = kErased;
        --m_Count;
        m_ShrinkRequested = true;
    }
    // The callback receives references into the buckets, so it must not insert: a rebuild would
    // replace the array being walked.
    template<class F>
    void ForEach(F&& f)
    {
        for (Bucket& bucket : m_Buckets)
            if (bucket.state == kLive)
                f(bucket.tag, bucket.value);
    }

private:
    enum State : uint8_t
    {
        kEmpty,
        kLive,
        kErased,
    };
    struct Bucket
    {
        core::string tag;
        Value value;
        State state = kEmpty;
    };

    static uint32_t Hash(const core::string& tag) { return XXH32(tag.data(), tag.size(), kTagHashSeed); }
    // Gives the bucket index, or the bucket count when the tag is absent, which callers test as
    // out of range.
    size_t Locate(const core::string& tag) const
    {
        const size_t mask = m_Buckets.size() - 1;
        size_t at = Hash(tag) & mask;
        // Erased buckets are walked through, and they may leave no empty bucket to stop at. The
        // step limit ends the search after as many probes as there are buckets, which in a
        // power-of-two table visits each one once.
        for (size_t step = 1; step <= m_Buckets.size() && m_Buckets[at].state != kEmpty; ++step)
        {
            const Bucket& bucket = m_Buckets[at];
            if (bucket.state == kLive && bucket.tag.size() == tag.size() && std::memcmp(bucket.tag.data(), tag.data(), tag.size()) == 0)
                return at;
            at = (at + step) & mask;
        }
        return m_Buckets.size();
    }
    Value& Place(const core::string& tag, Value&& value)
    {
        const size_t mask = m_Buckets.size() - 1;
        size_t at = Hash(tag) & mask;
        // Takes the first bucket that is not live, so erased ones are reused. At least half the
        // buckets are not live, so the loop ends.
        for (size_t step = 1; m_Buckets[at].state == kLive; ++step)
            at = (at + step) & mask;
        Bucket& bucket = m_Buckets[at];
        bucket.tag = tag;
        bucket.value = static_cast<Value&&>(value);
        bucket.state = kLive;
        return bucket.value;
    }
    // Moves the live entries to positions under the new mask. The live count stays as it is,
    // because Place does not touch it.
    void Rebuild(size_t buckets)
    {
        dynamic_array<Bucket> old(static_cast<dynamic_array<Bucket>&&>(m_Buckets));
        m_Buckets = dynamic_array<Bucket>(kMemDynamicArray);
        m_Buckets.resize_initialized(buckets, Bucket());
        for (Bucket& bucket : old)
            if (bucket.state == kLive)
                Place(bucket.tag, static_cast<Value&&>(bucket.value));
    }
    void Shrink()
    {
        m_ShrinkRequested = false;
        size_t buckets = m_Buckets.size();
        // With 20 live tags in 256 buckets: 20 < 51.2 gives 128, 20 < 25.6 gives 64, and 20 < 12.8
        // fails, so 64 remain. Halving only below 0.2 leaves the result under 0.4 full, within the
        // half-full limit.
        while (buckets > kMinTagBuckets && double(m_Count) < 0.2 * double(buckets))
            buckets /= 2;
        // Erased buckets are dropped by every rebuild.
        Rebuild(buckets);
    }

    dynamic_array<Bucket> m_Buckets;
    size_t m_Count = 0;
    bool m_ShrinkRequested = false;
};

typedef dynamic_array<InstanceID> IdList;

AtlasRequestAnswer RequestAtlasFromScripts(const core::string& tag)
{
    ScriptingExceptionPtr exception = nullptr;
    const bool listened = CoreSpriteAtlasRequestAtlas::Invoke(tag.c_str(), &exception);
    // An exception outranks the listened result. It is logged here, so RaiseAtlasRequests adds no
    // warning of its own for this answer.
    if (exception != nullptr)
    {
        LogScriptingException(exception, 0, "Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback.", true);
        return kAtlasRequestThrew;
    }
    return listened ? kAtlasRequestListened : kAtlasRequestNotListened;
}

// Leaves the ids ascending, which is what makes the first candidate in GetAtlasForSprite the
// lowest id.
void SortUnique(IdList& ids)
{
    std::sort(ids.begin(), ids.end());
    ids.resize_uninitialized(size_t(std::unique(ids.begin(), ids.end()) - ids.begin()));
}

// Orders by bytes, with a shorter tag before a longer one it begins, so "ab" precedes "abc". Tags
// equal under TagEqual end up adjacent, as std::unique needs.
bool TagLess(const core::string& a, const core::string& b)
{
    const size_t common = std::min(a.size(), b.size());
    const int c = std::memcmp(a.data(), b.data(), common);
    return c != 0 ? c < 0 : a.size() < b.size();
}

bool TagEqual(const core::string& a, const core::string& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}
}

struct SpriteAtlasManager::Maps
{
    // Each list is ascending without duplicates, but may hold ids of destroyed atlases until a
    // purge.
    TagMap<IdList> atlases;
    // Sprites in the order they were queued; a tag's entry lasts until an atlas with that tag is
    // registered.
    TagMap<IdList> waiting;
};

SpriteAtlasManager::SpriteAtlasManager() : m_Maps(TOVAN_NEW(Maps, kMemDynamicArray)()), m_RequestedTags(kMemDynamicArray), m_Request(&RequestAtlasFromScripts) {}

SpriteAtlasManager::~SpriteAtlasManager()
{
    TOVAN_DELETE(m_Maps, kMemDynamicArray);
}

void SpriteAtlasManager::SetRequestFunction(AtlasRequestFunction function)
{
    // Null restores the default, so m_Request can be called without a check.
    m_Request = function != nullptr ? function : &RequestAtlasFromScripts;
}

SpriteAtlas* SpriteAtlasManager::GetAtlasForSprite(Sprite& sprite)
{
    IdList candidates(kMemTempAlloc);
    for (const core::string& tag : sprite.GetAtlasTags())
        if (const IdList* ids = m_Maps->atlases.Find(tag))
            for (InstanceID id : *ids)
            {
                if (IsLive(id))
                    candidates.push_back(id);
                else
                    m_PurgeNeeded = true;
            }
    // Removing duplicates keeps a sprite that names the same tag twice from appearing to match two
    // atlases.
    SortUnique(candidates);
    if (candidates.empty())
    {
        AddPendingSprite(sprite.GetInstanceID());
        return nullptr;
    }
    if (candidates.size() > 1)
    {
        core::string list;
        for (InstanceID id : candidates)
            if (const SpriteAtlas* atlas = PPtr<SpriteAtlas>::FromInstanceID(id).Get())
                list += atlas->GetTag() + ",";
        WarningStringFormat("Sprite %s matches more than one atlases (%s). Default to first atlas.", sprite.GetName(), list.c_str());
    }
    return PPtr<SpriteAtlas>::FromInstanceID(candidates[0]).Get();
}

void SpriteAtlasManager::AddPendingSprite(InstanceID spriteID)
{
    if (!m_RequestRegistrationEnabled)
        return;
    const Sprite* sprite = PPtr<Sprite>::FromInstanceID(spriteID).Get();
    if (sprite == nullptr)
        return;
    for (const core::string& tag : const_cast<Sprite*>(sprite)->GetAtlasTags())
    {
        // A tag with waiting sprites has already been listed for a request, so further sprites
        // join the list without causing another.
        if (IdList* waiting = m_Maps->waiting.Find(tag))
        {
            waiting->push_back(spriteID);
            continue;
        }
        IdList ids(kMemDynamicArray);
        ids.push_back(spriteID);
        m_Maps->waiting.Insert(tag, static_cast<IdList&&>(ids));
        // The tag can still be listed from a run that went unanswered, even though its waiting
        // list is new.
        if (std::none_of(m_RequestedTags.begin(), m_RequestedTags.end(), [&](const core::string& t) { return TagEqual(t, tag); }))
            m_RequestedTags.push_back(tag);
        // Set even if the tag was listed already, so that leftover tags are raised again.
        m_RequestsPending = true;
    }
}

void SpriteAtlasManager::Register(InstanceID atlasID)
{
    const SpriteAtlas* atlas = IsLive(atlasID) ? PPtr<SpriteAtlas>::FromInstanceID(atlasID).Get() : nullptr;
    if (atlas == nullptr)
        return;
    const core::string tag = atlas->GetTag();
    if (IdList* ids = m_Maps->atlases.Find(tag))
    {
        // Registering the same atlas again changes nothing in the list, as the duplicate is
        // removed.
        ids->push_back(atlasID);
        SortUnique(*ids);
    }
    else
    {
        IdList single(kMemDynamicArray);
        single.push_back(atlasID);
        m_Maps->atlases.Insert(tag, static_cast<IdList&&>(single));
    }
    // The atlas is recorded before any sprite is bound, so a lookup made during binding already
    // finds it.
    IdList* waiting = m_Maps->waiting.Find(tag);
    if (waiting == nullptr)
        return;
    // Binding tells the sprites' users, whose code may queue sprites again: the list is taken out
    // of the map first so that nothing walks storage the map has moved or freed.
    IdList sprites(static_cast<IdList&&>(*waiting));
    m_Maps->waiting.Erase(tag);
    for (InstanceID spriteID : sprites)
        if (IsLive(spriteID))
            if (Sprite* sprite = PPtr<Sprite>::FromInstanceID(spriteID).Get())
                sprite->SetSpriteAtlas(atlasID);
}

void SpriteAtlasManager::PurgeDeadAtlases()
{
    // Emptied tags are copied and erased after the walk, because Erase resets the bucket that the
    // callback's tag refers to.
    dynamic_array<core::string> emptied(kMemTempAlloc);
    m_Maps->atlases.ForEach([&](const core::string& tag, IdList& ids) {
        ids.resize_uninitialized(size_t(std::remove_if(ids.begin(), ids.end(), [](InstanceID id) { return !IsLive(id); }) - ids.begin()));
        if (ids.empty())
            emptied.push_back(tag);
    });
    for (const core::string& tag : emptied)
        m_Maps->atlases.Erase(tag);
}

// Asks for the listed tags in byte order and stops at the first one nobody handles. If all are
// listened to, only tags that arrived meanwhile remain, and they wait for the next Update.
void SpriteAtlasManager::RaiseAtlasRequests()
{
    if (m_RequestedTags.empty())
        return;
    // A listener may load sprites that queue new tags while the event runs: the list being
    // raised is taken out, and what arrives meanwhile joins it for the next run.
    dynamic_array<core::string> tags(static_cast<dynamic_array<core::string>&&>(m_RequestedTags));
    m_RequestedTags = dynamic_array<core::string>(kMemDynamicArray);
    std::stable_sort(tags.begin(), tags.end(), TagLess);
    const size_t unique = size_t(std::unique(tags.begin(), tags.end(), TagEqual) - tags.begin());
    while (tags.size() > unique)
        tags.pop_back();
    // Cleared before the calls, because a listener may queue sprites and set it again.
    m_RequestsPending = false;
    bool allListened = true;
    for (const core::string& tag : tags)
    {
        const AtlasRequestAnswer answer = m_Request(tag);
        if (answer == kAtlasRequestListened)
            continue;
        if (answer == kAtlasRequestNotListened)
            WarningStringFormat("SpriteAtlasManager.atlasRequested wasn't listened to while %s requested.", tag.c_str());
        allListened = false;
        break;
    }
    const bool arrived = !m_RequestedTags.empty();
    if (!allListened)
    {
        // If A is listened to and B is not, C is never asked. With D arriving meanwhile, the kept
        // list is A, B, C, D, and the next run raises all four.
        for (const core::string& tag : m_RequestedTags)
            if (std::none_of(tags.begin(), tags.end(), [&](const core::string& t) { return TagEqual(t, tag); }))
                tags.push_back(tag);
        m_RequestedTags = static_cast<dynamic_array<core::string>&&>(tags);
        // Stays off so that an unanswered request is not repeated every frame; the next waiting
        // list started by AddPendingSprite turns it on.
        m_RequestsPending = false;
        return;
    }
    m_RequestsPending = arrived;
}

// Both steps depend on flags, so a frame with nothing to do costs two tests.
void SpriteAtlasManager::Update()
{
    if (m_PurgeNeeded)
    {
        PurgeDeadAtlases();
        m_PurgeNeeded = false;
    }
    if (m_RequestsPending)
        RaiseAtlasRequests();
}

// Returns a copy, which stays valid when the map changes. Dead atlases can appear in it until the
// next purge.
dynamic_array<InstanceID> SpriteAtlasManager::GetAtlases(const core::string& tag) const
{
    const IdList* ids = m_Maps->atlases.Find(tag);
    return ids != nullptr ? *ids : IdList(kMemDynamicArray);
}

// Counts queued entries, including sprites destroyed since they were queued.
size_t SpriteAtlasManager::GetWaitingSpriteCount(const core::string& tag) const
{
    const IdList* ids = m_Maps->waiting.Find(tag);
    return ids != nullptr ? ids->size() : 0;
}

SpriteAtlasManager* GetSpriteAtlasManagerPtr()
{
    return s_Manager;
}

// Requires a created manager; code that may run outside its lifetime should use the pointer form
// and test it.
SpriteAtlasManager& GetSpriteAtlasManager()
{
    return *s_Manager;
}

// A repeated call keeps the existing manager and its registrations.
void CreateSpriteAtlasManager()
{
    if (s_Manager == nullptr)
        s_Manager = TOVAN_NEW_ALIGNED(SpriteAtlasManager, kMemDynamicArray, 16)();
}

void DestroySpriteAtlasManager()
{
    TOVAN_DELETE(s_Manager, kMemDynamicArray);
    // Resetting the pointer turns later updates into no-ops and lets a new manager be created.
    s_Manager = nullptr;
}

void SpriteAtlasManagerUpdate()
{
    if (s_Manager != nullptr)
        s_Manager->Update();
}
