// Sprite atlases and the atlas manager: the render-data map's growth and stored form, name
// lookups bounded by the sprites, empty keys dropped on read, and the manager's course of a tag
// from a waiting sprite through one request to the binding registration, with listeners that
// answer false, throw, or load more tagged sprites while they are asked.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteAtlas.h"
#include "Runtime/Sprites/SpriteAtlasManager.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Different n give different keys, in both the GUID and the id. The constant words 3 and 4 keep
// the GUID from being all zero, so no key made here counts as empty.
SpriteRenderDataKey Key(uint32_t n)
{
    return SpriteRenderDataKey(GUID(n, n * 7u + 1u, 3u, 4u), int64_t(n) * 1000);
}

SpriteAtlasData Data(float x)
{
    // The number goes into both the rect's x and settingsRaw, so a test can tell from either field
    // which record it got back. Pass whole, non-negative values: settingsRaw drops any fraction.
    SpriteAtlasData data;
    data.textureRect = Rectf(x, 0, 8, 8);
    data.settingsRaw = uint32_t(x);
    return data;
}

class SpriteAtlasTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        texture = NewObject<Texture2D>();
        ASSERT_TRUE(texture->InitTexture(64, 64, TextureFormat::RGBA32, 0, 1, -1));
        CreateSpriteAtlasManager();
    }
    void TearDown() override
    {
        // The manager goes first, then the atlases and sprites, and last the texture that the
        // sprites were created from.
        DestroySpriteAtlasManager();
        for (Object* object : objects)
            DestroyObjectChecked(object, true);
        DestroyObjectChecked(texture, true);
    }
    SpriteAtlas* NewAtlas(const char* tag)
    {
        SpriteAtlas* atlas = NewObject<SpriteAtlas>();
        atlas->SetTag(core::string(tag));
        objects.push_back(atlas);
        return atlas;
    }
    // The default key is shared: sprites made without a key of their own all look up Key(1), so
    // one map entry can serve several of them. The fixture destroys the sprite in TearDown, so
    // tests must not.
    Sprite* NewSprite(const char* name, std::initializer_list<const char*> tags, uint32_t key = 1)
    {
        char error[256] = {};
        Sprite* sprite = CreateSprite(*texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 16, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), error,
                                      sizeof(error));
        EXPECT_NE(sprite, nullptr) << error;
        sprite->SetName(name);
        sprite->SetRenderDataKey(Key(key));
        for (const char* tag : tags)
            sprite->GetAtlasTags().push_back(core::string(tag));
        objects.push_back(sprite);
        return sprite;
    }

    Texture2D* texture = nullptr;
    // Atlases and sprites in creation order, owned by the fixture until TearDown.
    std::vector<Object*> objects;
};

// The fake scripts: what each request answered, and what the listener does.
std::vector<std::string> s_Requests;
AtlasRequestAnswer s_Answer = kAtlasRequestListened;
// A plain function pointer, so only a lambda without captures fits. Null means requests are
// recorded and nothing else happens.
void (*s_Listener)(const core::string& tag) = nullptr;

// The tag is recorded before the listener runs, so s_Requests shows the order of asking even when
// the listener loads more sprites. The answer is read after the listener returns.
AtlasRequestAnswer RecordRequest(const core::string& tag)
{
    s_Requests.push_back(std::string(tag.c_str()));
    if (s_Listener != nullptr)
        s_Listener(tag);
    return s_Answer;
}

class SpriteAtlasManagerTest : public SpriteAtlasTest
{
public:
    void SetUp() override
    {
        // The base goes first because it creates the manager that takes the request function
        // below. The statics outlive a test, so they are reset here lest one test's listener or
        // answer reach the next.
        SpriteAtlasTest::SetUp();
        s_Requests.clear();
        s_Answer = kAtlasRequestListened;
        s_Listener = nullptr;
        GetSpriteAtlasManager().SetRequestFunction(&RecordRequest);
    }
};
}

TEST_F(SpriteAtlasTest, TheRenderDataMapGrowsPastHalfFullAndKeepsEveryLookup)
{
    SpriteRenderDataMap map;
    // Sixteen entries in 32 buckets are exactly half, which is still allowed. The seventeenth
    // would make 17 * 2 = 34 > 32, so the table doubles to 64.
    for (uint32_t n = 1; n <= 16; ++n)
        ASSERT_TRUE(map.insert({Key(n), Data(float(n))}));
    EXPECT_EQ(map.bucket_count(), 32u);
    ASSERT_TRUE(map.insert({Key(17), Data(17)}));
    EXPECT_EQ(map.bucket_count(), 64u);
    // Looks up every key again after the growth, since each entry has to be found in the larger
    // table too.
    for (uint32_t n = 1; n <= 17; ++n)
    {
        const SpriteAtlasData* found = map.find(Key(n));
        ASSERT_NE(found, nullptr) << n;
        EXPECT_EQ(found->settingsRaw, n);
    }
    // The first record under a key stays.
    EXPECT_FALSE(map.insert({Key(3), Data(99)}));
    EXPECT_EQ(map.find(Key(3))->settingsRaw, 3u);
    // A key that was not inserted ends in null rather than in some neighbour's record.
    EXPECT_EQ(map.find(Key(18)), nullptr);
}

TEST_F(SpriteAtlasTest, AnAtlasRoundTripsWithItsEntriesInBucketOrder)
{
    SpriteAtlas* source = NewAtlas("UI");
    source->SetIsVariant(true);
    Sprite* packed = NewSprite("A", {});
    source->GetPackedSprites().push_back(PPtr<Sprite>::FromInstanceID(packed->GetInstanceID()));
    source->GetPackedSpriteNames().push_back(core::string("A"));
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*source, bytes, 0);
    // The size with an empty map is the baseline, so the difference below holds nothing but the
    // entries: 5 * 104 = 520 bytes. This relies on the second write replacing the first one's
    // bytes instead of appending to them.
    const size_t empty = bytes.size();
    for (uint32_t n = 1; n <= 5; ++n)
        source->GetRenderDataMap().insert({Key(n), Data(float(n))});
    WriteObjectToByteArray(*source, bytes, 0);
    EXPECT_EQ(bytes.size() - empty, 5u * 104u) << "each entry is 104 bytes";

    SpriteAtlas* copy = NewAtlas("");
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes, 0));
    EXPECT_STREQ(copy->GetTag().c_str(), "UI");
    EXPECT_TRUE(copy->IsVariant());
    ASSERT_EQ(copy->GetPackedSprites().size(), 1u);
    EXPECT_EQ(copy->GetPackedSprites()[0].GetInstanceID(), packed->GetInstanceID());
    // settingsRaw is 1 to 5 here and names each record, so equal lists mean that both maps iterate
    // in the same order.
    std::vector<uint32_t> sourceOrder, copyOrder;
    for (const auto& entry : source->GetRenderDataMap())
        sourceOrder.push_back(entry.second.settingsRaw);
    for (const auto& entry : copy->GetRenderDataMap())
        copyOrder.push_back(entry.second.settingsRaw);
    EXPECT_EQ(copyOrder, sourceOrder);
    // Compares addresses: the lookup by sprite goes through the sprite's key, Key(1), and hands
    // out the map's own record, not a copy.
    EXPECT_EQ(copy->FindSpriteRenderData(*packed), copy->GetRenderDataMap().find(Key(1)));
}

TEST_F(SpriteAtlasTest, AnEmptyKeyIsDroppedOnReadWithOneWarning)
{
    SpriteAtlas* source = NewAtlas("T");
    source->GetRenderDataMap().insert({Key(1), Data(1)});
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*source, bytes, 0);
    // The one entry's key is the first 24 bytes of its 104: zero them in the stored form.
    const size_t entry = bytes.size() - 104 - 8 /* tag "T" */ - 4 /* variant */;
    // The offset is counted back from the end, 104 + 8 + 4 = 116 bytes, so the size of what
    // precedes the map does not matter. It depends on the tag's stored length and on the fields
    // written after the map.
    std::memset(bytes.data() + entry, 0, 24);
    SpriteAtlas* copy = NewAtlas("");
    // Capturing starts after the write, so the count covers the read alone. The read still
    // succeeds; only the entry is lost.
    LogCapture log;
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes, 0));
    EXPECT_EQ(log.CountOfType(kLogTypeWarning), 1u) << log.All();
    EXPECT_TRUE(copy->GetRenderDataMap().empty());
}

TEST_F(SpriteAtlasTest, NameLookupsAreExactAndStopAtTheLastSprite)
{
    SpriteAtlas* atlas = NewAtlas("T");
    Sprite* a = NewSprite("a", {});
    Sprite* b = NewSprite("b", {});
    atlas->GetPackedSprites().push_back(PPtr<Sprite>::FromInstanceID(a->GetInstanceID()));
    atlas->GetPackedSprites().push_back(PPtr<Sprite>::FromInstanceID(b->GetInstanceID()));
    // Five names stand against two sprites. Indices 0 and 1 match, 2 differs in case, and 3 and 4
    // match but lie past the last sprite, so the search below yields two results, not four.
    for (const char* name : {"Leaf", "Leaf", "leaf", "Leaf", "Leaf"})
        atlas->GetPackedSpriteNames().push_back(core::string(name));
    dynamic_array<InstanceID> found;
    atlas->FindPackedSpritesByName(found, core::string("Leaf"), false);
    ASSERT_EQ(found.size(), 2u) << "names past the sprites have no sprite behind them";
    EXPECT_EQ(found[0], a->GetInstanceID());
    found.clear();
    // Neither a trailing space nor a difference in case is forgiven.
    atlas->FindPackedSpritesByName(found, core::string("Leaf "), false);
    atlas->FindPackedSpritesByName(found, core::string("LEAF"), false);
    EXPECT_TRUE(found.empty());
    // With the last argument true the search ends at the first match, giving one result where
    // false gave two.
    atlas->FindPackedSpritesByName(found, core::string("Leaf"), true);
    EXPECT_EQ(found.size(), 1u);
}

TEST_F(SpriteAtlasManagerTest, WaitingSpritesRaiseTheirTagOnceAndAllBindWhenItsAtlasRegisters)
{
    Sprite* sprites[3] = {NewSprite("s0", {"T"}), NewSprite("s1", {"T"}), NewSprite("s2", {"T"})};
    // No atlas is registered yet, so each refresh leaves its sprite waiting and the shared tag is
    // listed once.
    for (Sprite* sprite : sprites)
        sprite->RefreshAtlasRenderData();
    EXPECT_TRUE(s_Requests.empty()) << "requests wait for the frame";
    GetSpriteAtlasManager().Update();
    EXPECT_EQ(s_Requests, std::vector<std::string>{"T"});
    GetSpriteAtlasManager().Update();
    EXPECT_EQ(s_Requests.size(), 1u);

    SpriteAtlas* atlas = NewAtlas("T");
    atlas->GetRenderDataMap().insert({Key(1), Data(40)});
    // Registering binds the waiting sprites within the call, with no Update in between. The second
    // call with the same id must not list the atlas twice.
    GetSpriteAtlasManager().Register(atlas->GetInstanceID());
    GetSpriteAtlasManager().Register(atlas->GetInstanceID());
    EXPECT_EQ(GetSpriteAtlasManager().GetAtlases(core::string("T")).size(), 1u);
    for (Sprite* sprite : sprites)
    {
        EXPECT_EQ(sprite->GetSpriteAtlasID(), atlas->GetInstanceID());
        // The 40 comes from the entry under Key(1), which all three sprites share.
        EXPECT_EQ(sprite->GetRenderData().textureRect.x, 40.0f);
    }
    // A fourth sprite finds the atlas at once.
    Sprite* late = NewSprite("late", {"T"});
    // This refresh binds directly and queues nothing, so the Update below leaves the request count
    // at 1.
    late->RefreshAtlasRenderData();
    EXPECT_EQ(late->GetSpriteAtlasID(), atlas->GetInstanceID());
    GetSpriteAtlasManager().Update();
    EXPECT_EQ(s_Requests.size(), 1u);
}

TEST_F(SpriteAtlasManagerTest, AnUnansweredRequestWarnsWithTheFirstTagAndStops)
{
    s_Answer = kAtlasRequestNotListened;
    NewSprite("s", {"B", "A"})->RefreshAtlasRenderData();
    LogCapture log;
    GetSpriteAtlasManager().Update();
    // Tags are raised in sorted order, not in the sprite's order, so A comes before B. The refusal
    // ends the run before B is asked.
    EXPECT_EQ(s_Requests, std::vector<std::string>{"A"});
    EXPECT_TRUE(log.Contains("SpriteAtlasManager.atlasRequested wasn't listened to while A requested.")) << log.All();
    EXPECT_EQ(GetSpriteAtlasManager().GetRequestedTags().size(), 2u) << "both stay listed";
    // A throwing listener stops the raise the same way (its exception is logged by the call).
    s_Answer = kAtlasRequestThrew;
    NewSprite("t", {"C"})->RefreshAtlasRenderData();
    s_Requests.clear();
    GetSpriteAtlasManager().Update();
    // A is asked again because its earlier request was not listened to; a tag that was listened to
    // is not raised twice. The throw then keeps B and C from being asked.
    EXPECT_EQ(s_Requests, std::vector<std::string>{"A"});
    EXPECT_EQ(GetSpriteAtlasManager().GetRequestedTags().size(), 3u);
}

TEST_F(SpriteAtlasManagerTest, SeveralMatchingAtlasesWarnAndTheLowestIdWins)
{
    SpriteAtlas* first = NewAtlas("A");
    SpriteAtlas* second = NewAtlas("B");
    // Registered in reverse of creation, so that registration order is not mistaken for the rule.
    // Neither atlas has render data for the sprite: the tags alone decide the binding.
    GetSpriteAtlasManager().Register(second->GetInstanceID());
    GetSpriteAtlasManager().Register(first->GetInstanceID());
    Sprite* sprite = NewSprite("Both", {"A", "B"});
    LogCapture log;
    sprite->RefreshAtlasRenderData();
    // The list runs in ascending instance id order.
    const bool firstIsLower = first->GetInstanceID() < second->GetInstanceID();
    const std::string expected = std::string("Sprite Both matches more than one atlases (") + (firstIsLower ? "A,B," : "B,A,") + "). Default to first atlas.";
    EXPECT_TRUE(log.Contains(expected.c_str())) << log.All();
    EXPECT_EQ(sprite->GetSpriteAtlasID(), std::min(first->GetInstanceID(), second->GetInstanceID()));
}

// A listener that loads tagged sprites while it is asked queues new tags into the list being
// raised; they are raised in the next run, and the empty tag and "~" are tags like any other.
TEST_F(SpriteAtlasManagerTest, AListenerLoadingTaggedSpritesDuringTheRequestQueuesThemForTheNextRun)
{
    // The listener cannot capture, so it reaches the fixture through this static, which is set
    // anew on each run.
    static SpriteAtlasManagerTest* self = nullptr;
    self = this;
    s_Listener = [](const core::string& tag) {
        // Only T loads more sprites; without this check each later request would load three again.
        if (tag == core::string("T"))
            for (const char* more : {"", "~", "U"})
                self->NewSprite("loaded", {more})->RefreshAtlasRenderData();
    };
    NewSprite("s", {"T"})->RefreshAtlasRenderData();
    GetSpriteAtlasManager().Update();
    EXPECT_EQ(s_Requests, std::vector<std::string>{"T"});
    GetSpriteAtlasManager().Update();
    // The new tags come in byte order, not load order: the empty string, then U (0x55), then ~
    // (0x7E). T was listened to and is not repeated.
    EXPECT_EQ(s_Requests, (std::vector<std::string>{"T", "", "U", "~"}));

    for (const char* tag : {"", "~"})
    {
        SpriteAtlas* atlas = NewAtlas(tag);
        GetSpriteAtlasManager().Register(atlas->GetInstanceID());
        // The loaded sprite was waiting under this tag; registration must take it off the list.
        EXPECT_EQ(GetSpriteAtlasManager().GetWaitingSpriteCount(core::string(tag)), 0u);
        EXPECT_EQ(GetSpriteAtlasManager().GetAtlases(core::string(tag)).size(), 1u);
    }
}

TEST_F(SpriteAtlasManagerTest, CopiesMadeWithRegistrationOffQueueNothing)
{
    GetSpriteAtlasManager().SetRequestRegistrationEnabled(false);
    NewSprite("copy", {"T"})->RefreshAtlasRenderData();
    // Switched back on before the Update, to show that the refresh was not merely postponed: the
    // sprite is neither requested now nor left waiting.
    GetSpriteAtlasManager().SetRequestRegistrationEnabled(true);
    GetSpriteAtlasManager().Update();
    EXPECT_TRUE(s_Requests.empty());
    EXPECT_EQ(GetSpriteAtlasManager().GetWaitingSpriteCount(core::string("T")), 0u);
}
