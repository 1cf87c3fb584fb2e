// The forward shadow step's records: a second record of a light, or a record without a cache,
// gives its texture back to the pool at once, and a stored one goes back with the cache.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Camera/RenderLoops/ShadowCache.h"
#include "Runtime/Camera/RenderLoops/Shadows/ForwardShadows.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Testing/Graphics/CameraTestSupport.h"

namespace
{
class ForwardShadowRecordTest : public cameratest::CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        CreateTempRenderTexturePool();
        pool = GetTempRenderTexturePool();
        cache = ShadowCache::Create();
    }
    void TearDown() override
    {
        ShadowCache::Destroy(cache);
        pool->ReleaseAllTempBuffers();
        DeleteTempRenderTexturePool();
        CameraTest::TearDown();
    }
    CachedShadowRecord RecordWithMap()
    {
        CachedShadowRecord record;
        std::memset(static_cast<void*>(&record), 0, sizeof(record));
        record.shadowMap = pool->GetTempBuffer(64, 64, kDepthFormat16, 0, kTempBufferDeferCreation, 1, 1, 0);
        EXPECT_NE(record.shadowMap, nullptr);
        return record;
    }

    TempRenderTexturePool* pool = nullptr;
    ShadowCache* cache = nullptr;
};

TEST_F(ForwardShadowRecordTest, EveryTextureGoesBackExactlyOnce)
{
    StoreShadowRecord(cache, RecordWithMap(), InstanceID(2));
    EXPECT_EQ(pool->GetTakenCount(), 1);
    // The light already has a record: the new texture is not kept.
    StoreShadowRecord(cache, RecordWithMap(), InstanceID(2));
    EXPECT_EQ(pool->GetTakenCount(), 1);
    StoreShadowRecord(nullptr, RecordWithMap(), InstanceID(4));
    EXPECT_EQ(pool->GetTakenCount(), 1);
    cache->Clear();
    EXPECT_EQ(pool->GetTakenCount(), 0);
    EXPECT_EQ(pool->GetFreeCount(), 2);
}
}
