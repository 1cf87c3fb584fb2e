// The temporary render-texture pool: reuse by description, camera-relative sizes, ageing and
// collection, and its player hooks.
#include <gtest/gtest.h>
#include <cstdint>
#include "Runtime/Testing/Graphics/RenderTextureTestSupport.h"
#include "Runtime/Graphics/Texture/StereoRenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using rttest::RenderTextureTest;

// These tests borrow render textures from the temporary pool, give them back and check which are
// reused, aged or destroyed. A returned texture waits in the free list, where a matching request
// takes it out again and each collection pass makes it older until it passes the limit. The
// fixture creates the pool after the base setup and empties it before deleting it. Because pool
// calls can destroy textures, tests note instance ids beforehand and look those up afterwards. The
// last fixture sets up the same pool for the per-eye stereo textures.
class TempRenderTexturePoolTest : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        CreateTempRenderTexturePool();
        pool = GetTempRenderTexturePool();
    }
    // Goes through the member pointer, so a test that replaces the pool must store the new one in
    // it. The textures are released while the pool still exists to find them.
    void TearDown() override
    {
        pool->ReleaseAllTempBuffers();
        DeleteTempRenderTexturePool();
        RenderTextureTest::TearDown();
    }
    // Keeps the depth and colour format fixed, so two calls differ only in size and flags. The
    // result may be null and is handed to Track even then. The seventh argument has to be nonzero:
    // a request with 0 there is refused, as UnusableRequestsAnswerNull shows.
    RenderTexture* Borrow(int width, int height, uint32_t requestFlags = 0)
    {
        RenderTexture* rt = pool->GetTempBuffer(width, height, kDepthFormat24Stencil, kRTFormatARGB32, requestFlags, 0, 1, 0);
        Track(rt);
        return rt;
    }
    // Looks up the id instead of touching a pointer, which would dangle once the texture is
    // destroyed.
    static bool Alive(InstanceID id) { return FindObjectInIdMap(id) != nullptr; }

    TempRenderTexturePool* pool = nullptr;
};

TEST_F(TempRenderTexturePoolTest, GivenBackTextureIsHandedOutAgainReset)
{
    RenderTexture* first = Borrow(256, 256);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "TempBuffer 1 256x256");
    EXPECT_TRUE(first->IsCreated());
    EXPECT_EQ(first->GetHideFlags(), 61u);
    first->SetWrapMode(kTexWrapRepeat);
    first->SetFilterMode(kTexFilterNearest);
    pool->ReleaseTempBuffer(first);
    EXPECT_EQ(pool->GetFreeCount(), 1);
    // One pass with a limit of 15 only ages the free texture, so the next request of the same size
    // can still have it.
    pool->GarbageCollect(15);
    RenderTexture* second = Borrow(256, 256);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->GetWrapModeU(), kTexWrapClamp);
    EXPECT_EQ(second->GetWrapModeV(), kTexWrapClamp);
    EXPECT_EQ(second->GetWrapModeW(), kTexWrapClamp);
    EXPECT_EQ(second->GetFilterMode(), kTexFilterBilinear);
    EXPECT_EQ(pool->GetFreeCount(), 0);
    EXPECT_EQ(pool->GetTakenCount(), 1);
    // The first texture is out, so a new one is made. Its name carries 2 and not 3, because the
    // number moves on when a texture is created, not when one is reused.
    RenderTexture* third = Borrow(256, 256);
    EXPECT_NE(third, first);
    EXPECT_STREQ(third->GetName(), "TempBuffer 2 256x256");
}

TEST_F(TempRenderTexturePoolTest, CameraRelativeSizes)
{
    EXPECT_EQ(Borrow(-2, 0), nullptr);   // no current camera
    camera.present = true;
    camera.info.pixelWidth = 1280;
    camera.info.pixelHeight = 720;
    // A negative size divides the camera's, so -2 gives 1280 / 2 = 640, and 0 means the camera's
    // full size.
    RenderTexture* half = Borrow(-2, 0);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->GetWidth(), 640);
    EXPECT_EQ(half->GetHeight(), 720);
    // One zero makes the whole request camera-relative: the positive width of 256 is ignored and
    // the full 1280 is used.
    RenderTexture* full = Borrow(256, 0);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->GetWidth(), 1280);
    EXPECT_EQ(full->GetHeight(), 720);
    // Divisors larger than the camera's size would give 0, so the result is held at 1. INT32_MIN
    // is the edge case, as its negation does not fit in an int.
    RenderTexture* tiny = Borrow(INT32_MIN, -1000);
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(tiny->GetWidth(), 1);
    EXPECT_EQ(tiny->GetHeight(), 1);
}

TEST_F(TempRenderTexturePoolTest, UnusableRequestsAnswerNull)
{
    camera.present = true;
    camera.info.pixelWidth = 128;
    camera.info.pixelHeight = 128;
    LogCapture log;
    EXPECT_EQ(Borrow(100, 100, kTempBufferCube), nullptr);
    // The camera is 128 x 128, so the zero would resolve to a square size, yet a cube request with
    // a camera-relative size is still refused. The same cube with 128 written out succeeds below.
    EXPECT_EQ(Borrow(0, 128, kTempBufferCube), nullptr);
    EXPECT_EQ(pool->GetTempBuffer(64, 64, 2, 0, 0, 0, 0, 0), nullptr);
    EXPECT_TRUE(log.Entries().empty());
    RenderTexture* cube = Borrow(128, 128, kTempBufferCube);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetDimension(), kTexDimCUBE);
}

TEST_F(TempRenderTexturePoolTest, GarbageCollectDestroysAfterFifteenUnusedFrames)
{
    RenderTexture* rt = Borrow(64, 64);
    const InstanceID id = rt->GetInstanceID();
    pool->ReleaseTempBuffer(rt);
    // The age must exceed the limit, not just reach it: after 15 passes the texture is alive, and
    // the 16th destroys it.
    for (int frame = 1; frame <= 15; ++frame)
        pool->GarbageCollect(15);
    EXPECT_TRUE(Alive(id));
    pool->GarbageCollect(15);
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(pool->GetFreeCount(), 0);
}

TEST_F(TempRenderTexturePoolTest, BorrowingInBetweenResetsTheAge)
{
    RenderTexture* rt = Borrow(64, 64);
    const InstanceID id = rt->GetInstanceID();
    pool->ReleaseTempBuffer(rt);
    for (int frame = 1; frame <= 10; ++frame)
        pool->GarbageCollect(15);
    // Being borrowed sets the age back to zero. The texture then outlives 10 + 15 = 25 passes in
    // total and goes only on the 16th after its second return.
    ASSERT_EQ(Borrow(64, 64), rt);
    pool->ReleaseTempBuffer(rt);
    for (int frame = 1; frame <= 15; ++frame)
        pool->GarbageCollect(15);
    EXPECT_TRUE(Alive(id));
    pool->GarbageCollect(15);
    EXPECT_FALSE(Alive(id));
}

TEST_F(TempRenderTexturePoolTest, ShadowSamplingModeIsNotComparedAndTheOldestMatchWins)
{
    RenderTextureDesc desc;
    desc.width = desc.height = 32;
    desc.shadowSamplingMode = 0;
    RenderTexture* a = pool->GetTempBufferFromDesc(desc);
    desc.shadowSamplingMode = 2;
    RenderTexture* b = pool->GetTempBufferFromDesc(desc);
    Track(a);
    Track(b);
    ASSERT_NE(a, b);
    pool->ReleaseTempBuffer(a);
    pool->ReleaseTempBuffer(b);
    // Mode 1 equals neither stored mode, but both textures match. They come out in the order a, b,
    // in which they were also created and returned.
    desc.shadowSamplingMode = 1;
    EXPECT_EQ(pool->GetTempBufferFromDesc(desc), a);
    EXPECT_EQ(pool->GetTempBufferFromDesc(desc), b);
}

TEST_F(TempRenderTexturePoolTest, MatchedFlagsMustAgree)
{
    RenderTexture* srgb = pool->GetTempBuffer(32, 32, 2, 0, 0, 0, 1, 0);
    Track(srgb);
    pool->ReleaseTempBuffer(srgb);
    // Were this request to take the free texture despite its different flags, the next one could
    // not get srgb back.
    RenderTexture* randomWrite = Borrow(32, 32, kTempBufferRandomWrite);
    EXPECT_NE(randomWrite, srgb);
    RenderTexture* linear = pool->GetTempBuffer(32, 32, 2, 0, 0, 1, 1, 0);
    Track(linear);
    EXPECT_EQ(linear, srgb);   // the sRGB bit is cleared outside linear projects
}

TEST_F(TempRenderTexturePoolTest, DeferredCreationLeavesTheSurfacesForLater)
{
    RenderTexture* rt = Borrow(32, 32, kTempBufferDeferCreation);
    ASSERT_NE(rt, nullptr);
    // The pool hands out the object without its surfaces, whereas a plain Borrow returns a texture
    // that is already created.
    EXPECT_FALSE(rt->IsCreated());
    EXPECT_NE(rt->GetFlags() & kRTFlagCreatedFromScript, 0u);
}

TEST_F(TempRenderTexturePoolTest, ReleasingTwiceLogsTheSecondTime)
{
    RenderTexture* rt = Borrow(32, 32);
    pool->ReleaseTempBuffer(rt);
    // Null is passed before the capture starts, so the single entry counted below belongs to the
    // second release of rt.
    pool->ReleaseTempBuffer(nullptr);
    LogCapture log;
    pool->ReleaseTempBuffer(rt);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Attempting to release RenderTexture that were not gotten as a temp buffer");
    EXPECT_EQ(log.Entries()[0].instanceId, rt->GetInstanceID());
    // The repeated release must not add a second entry to the free list, or two borrowers could be
    // given the same texture.
    EXPECT_EQ(pool->GetFreeCount(), 1);
}

TEST_F(TempRenderTexturePoolTest, ReleaseAllDestroysTakenAndFreeTextures)
{
    const InstanceID taken = Borrow(32, 32)->GetInstanceID();
    RenderTexture* given = Borrow(16, 16);
    const InstanceID free = given->GetInstanceID();
    pool->ReleaseTempBuffer(given);
    // This also destroys textures that are still lent out, so every borrowed pointer is dead
    // afterwards.
    pool->ReleaseAllTempBuffers();
    EXPECT_FALSE(Alive(taken));
    EXPECT_FALSE(Alive(free));
    EXPECT_EQ(pool->GetFreeCount(), 0);
    EXPECT_EQ(pool->GetTakenCount(), 0);
}

TEST_F(TempRenderTexturePoolTest, DestroyedTexturesAreSkipped)
{
    RenderTexture* rt = Borrow(32, 32);
    pool->ReleaseTempBuffer(rt);
    // The texture dies behind the pool's back while it is in the free list. The next request must
    // pass over that entry and make a new texture.
    DestroySingleObject(rt);
    RenderTexture* fresh = Borrow(32, 32);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->IsCreated());
}

TEST_F(TempRenderTexturePoolTest, PlayerStepsCreateCollectAndEmptyThePool)
{
    pool->ReleaseAllTempBuffers();
    DeleteTempRenderTexturePool();
    // Without a pool the frame's steps do nothing.
    CollectTempRenderTextures(0);
    ReleaseTempRenderTextures();
    CreateTempRenderTexturePool();
    pool = GetTempRenderTexturePool();
    ASSERT_NE(pool, nullptr);
    RenderTexture* rt = Borrow(32, 32);
    const InstanceID id = rt->GetInstanceID();
    pool->ReleaseTempBuffer(rt);
    // With a limit of 0 a single pass is enough, since the age of 1 already exceeds it.
    CollectTempRenderTextures(0);
    EXPECT_FALSE(Alive(id));
    // This one is never given back, which shows that the release step empties the lent-out
    // textures as well as the free ones.
    const InstanceID taken = Borrow(32, 32)->GetInstanceID();
    ReleaseTempRenderTextures();
    EXPECT_FALSE(Alive(taken));
}
}

namespace
{
// Allocation takes place with a temporary pool in place, and the pool is emptied before it is
// deleted.
class StereoRenderTextureTest : public rttest::RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        CreateTempRenderTexturePool();
    }
    void TearDown() override
    {
        GetTempRenderTexturePool()->ReleaseAllTempBuffers();
        DeleteTempRenderTexturePool();
        RenderTextureTest::TearDown();
    }
};

TEST_F(StereoRenderTextureTest, EyesShareOneTextureUnlessEachHasItsOwn)
{
    for (int vrUsage : {0, 1, 2})
    {
        SCOPED_TRACE(vrUsage);
        StereoRenderTexture stereo;
        EXPECT_TRUE(stereo.IsNull());
        RenderTextureDesc desc;
        desc.width = desc.height = 32;
        desc.vrUsage = vrUsage;
        stereo.Allocate(desc);
        ASSERT_FALSE(stereo.IsNull());
        // Only usage 1 gives each eye its own texture; with 0 and 2 both eyes answer the same one.
        EXPECT_EQ(stereo.GetEyeTexture(0) != stereo.GetEyeTexture(1), vrUsage == 1);
        // Any eye past the pair answers the second texture, never memory beyond it.
        EXPECT_EQ(stereo.GetEyeTexture(7), stereo.GetEyeTexture(1));
        EXPECT_EQ(stereo.GetEyeTexture(-1), stereo.GetEyeTexture(1));

        LogCapture log;
        RenderTexture* first = stereo.GetEyeTexture(0);
        // A second Allocate logs and keeps the first textures, so nothing already handed out
        // changes.
        stereo.Allocate(desc);
        EXPECT_TRUE(log.Contains("StereoRenderTexture already allocated."));
        EXPECT_EQ(stereo.GetEyeTexture(0), first);
        stereo.Release();
        EXPECT_TRUE(stereo.IsNull());
        EXPECT_EQ(stereo.GetEyeTexture(1), nullptr);
        // Drops the earlier entry so that the check for silence covers ReleaseIfAllocated alone.
        // On an empty object that call does nothing, while plain Release logs.
        log.Clear();
        stereo.ReleaseIfAllocated();
        EXPECT_TRUE(log.Entries().empty());
        stereo.Release();
        EXPECT_TRUE(log.Contains("Can't release a temp StereoRenderTexture that is not allocated."));
    }
}
}
