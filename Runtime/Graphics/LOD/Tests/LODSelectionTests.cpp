// Level selection and cross-fading for one camera, on records filled by hand, and the renderer
// fade value derived from a group's active mask.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/Graphics/LOD/LODGroupManager.h"

namespace
{
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Levels 0.6, 0.3, 0.1 of a group of world size 2: distances 3.33, 6.67 and 20.
LODGroupRecord ThreeLevels(float size = 2.0f)
{
    LODGroupRecord record;
    const float heights[] = {0.6f, 0.3f, 0.1f};
    record.worldSize = size;
    record.lodCount = 3;
    for (int i = 0; i < 3; ++i)
        record.lodDistances[i] = size / heights[i];
    record.cullDistance = record.lodDistances[2];
    return record;
}

float PerspectiveMeasure(float distance, float bias)
{
    return distance * 2.0f * std::tan(30.0f * 3.1415927f / 180.0f) / bias;
}

struct Selection
{
    uint8_t mask;
    float fade;
};

Selection Select(const LODGroupRecord& record, float distance, uint32_t maximumLevel = 0, Selection previous = {0, 0.0f}, float step = 0.0f)
{
    Selection s = previous;
    SelectLOD(record, maximumLevel, uint8_t(1u << maximumLevel), s.mask, s.fade, distance, step);
    return s;
}
}

TEST(LODSelection, ThePerspectiveMeasureSelectsByDistanceBiasAndMaximumLevel)
{
    const LODGroupRecord record = ThreeLevels();
    const struct
    {
        float bias;
        uint32_t maximumLevel;
        uint8_t mask;
    } cases[] = {{1.0f, 0, 4}, {2.0f, 0, 2}, {2.0f, 2, 4}, {1.0f, 3, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Select(record, PerspectiveMeasure(10.0f, c.bias), c.maximumLevel).mask, c.mask) << "bias " << c.bias << " maximum " << c.maximumLevel;
    EXPECT_EQ(Select(record, 25.0f).mask, 0) << "beyond the cull distance";
    EXPECT_EQ(Select(record, std::nanf("")).mask, 0) << "a distance that is not a number";
}

TEST(LODSelection, AForcedMaskAndAnOrthographicCameraIgnoreTheDistance)
{
    LODGroupManager manager(kMemRenderer);
    LODGroupRecord record = ThreeLevels();
    record.worldReferencePoint = Vector3f(0.0f, 0.0f, 1000.0f);
    // Records 1 and 2 by hand: the manager's table is filled by groups elsewhere.
    manager.AddRecord(record);
    record.forcedLODMask = 2;
    manager.AddRecord(record);

    LODCameraParameters ortho;
    ortho.orthographic = true;
    ortho.orthoSize = 5.0f;
    uint8_t masks[3] = {0, 0, 0};
    float fades[3] = {1.0f, 1.0f, 1.0f};
    manager.CalculateLODMasks(ortho, masks, fades, 0.0f);
    // D = 10 whatever the position: level 2.
    EXPECT_EQ(masks[1], 4);
    EXPECT_EQ(masks[2], 2);
    EXPECT_FLOAT_EQ(fades[2], 0.0f);
    EXPECT_FLOAT_EQ(fades[0], 0.0f);
}

TEST(LODSelection, DistanceBandsBlendTwoLevels)
{
    LODGroupRecord record;
    record.worldSize = 1.0f;
    record.lodCount = 2;
    record.lodDistances[0] = 1.0f / 0.6f;
    record.lodDistances[1] = 1.0f / 0.3f;
    record.cullDistance = record.lodDistances[1];
    // Level 0's band starts at height 0.6 + 0.4 × 0.5 = 0.8 when its width is 0.5; level 1 as the
    // example: heights 0.6/0.3, width 0.5, start 0.45.
    const float width = 1.0f / 0.3f - 1.0f / 0.45f;
    record.fadeWords[0] = Bits(0.5f);
    record.fadeWords[1] = Bits(width);
    const Selection halfway = Select(record, 1.0f / 0.3f - width * 0.5f);
    EXPECT_EQ(halfway.mask, 6);
    EXPECT_NEAR(halfway.fade, 0.5f, 1e-5f);
    EXPECT_EQ(Select(record, 1.0f / 0.3f - width * 1.5f).mask, 2) << "before the band";
}

TEST(LODSelection, PercentageModeReportsHowFarThroughTheLevel)
{
    LODGroupRecord record = ThreeLevels();
    record.fadeWords[0] = kLODFadePercentage;
    record.fadeWords[1] = kLODFadePercentage;
    const Selection s = Select(record, 5.0f);
    EXPECT_EQ(s.mask, 2);
    EXPECT_NEAR(s.fade, 0.5f, 0.01f);
    const Selection first = Select(record, 2.0f);
    EXPECT_EQ(first.mask, 1);
    EXPECT_FLOAT_EQ(first.fade, 0.0f) << "level 0 starts at the world size";
}

TEST(LODSelection, TimedCrossFadesStepWithTheDeltaTime)
{
    LODGroupRecord record = ThreeLevels();
    record.fadeWords[0] = kLODFadeAnimated;
    record.fadeWords[1] = kLODFadeAnimatedFromFiner;
    record.fadeWords[2] = kLODFadeAnimatedFromFiner;
    const float step = 0.1f / 0.5f;
    // Moving from level 1 to level 0.
    Selection s{2, 0.0f};
    const float expected[] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f};
    for (float fade : expected)
    {
        s = Select(record, 1.0f, 0, s, step);
        EXPECT_EQ(s.mask, 3);
        EXPECT_NEAR(s.fade, fade, 1e-5f);
    }
    s = Select(record, 1.0f, 0, s, step);
    EXPECT_EQ(s.mask, 1);
    EXPECT_FLOAT_EQ(s.fade, 0.0f);

    // The last level fades out to the culled bit, then fades back in.
    s = Select(record, 30.0f, 0, Selection{4, 0.0f}, step);
    EXPECT_EQ(s.mask, 12);
    EXPECT_FLOAT_EQ(s.fade, 1.0f);
    // 1.0 less five steps of 0.2 stays a rounding error above 0: the sixth step ends the fade.
    for (int i = 0; i < 5; ++i)
        s = Select(record, 30.0f, 0, s, step);
    EXPECT_EQ(s.mask, 12);
    s = Select(record, 30.0f, 0, s, step);
    EXPECT_EQ(s.mask, 8);
    EXPECT_FLOAT_EQ(s.fade, 0.0f);

    // A zero step switches at once.
    EXPECT_EQ(Select(record, 1.0f, 0, Selection{2, 0.0f}, 0.0f).mask, 1);
    EXPECT_EQ(Select(record, 30.0f, 0, Selection{12, 0.5f}, 0.0f).mask, 8);
}

TEST(LODSelection, RendererFadeValues)
{
    const struct
    {
        uint8_t renderer, active;
        float fade, expected;
    } cases[] = {
        {2, 3, 0.3f, 0.7f}, {1, 3, 0.3f, 0.3f}, {1, 3, 0.5f, 0.499f}, {3, 3, 0.3f, 0.0f}, {1, 1, 0.25f, -0.25f},
        {1, 3, 0.0f, 0.001f}, {1, 3, 0.9999f, 0.999f}, {1, 7, 0.3f, 0.0f}, {1, 0, 0.3f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(GetLODFade(c.renderer, c.active, c.fade), c.expected, 1e-6f)
            << int(c.renderer) << " " << int(c.active) << " " << c.fade;
}

TEST(LODSelection, ACameraIsEvaluatedOncePerFrame)
{
    LODGroupManager manager(kMemRenderer);
    LODGroupRecord record = ThreeLevels();
    record.fadeWords[0] = kLODFadeAnimated;
    record.fadeWords[1] = kLODFadeAnimatedFromFiner;
    record.fadeWords[2] = kLODFadeAnimatedFromFiner;
    record.worldReferencePoint = Vector3f(0.0f, 0.0f, 1.0f);
    manager.AddRecord(record);
    LODCameraParameters camera;

    // Starts at level 1 (previous mask 2), then the camera is close: level 0 fades in.
    LODDataSet set = manager.GetCameraLODData(5, camera, LODEvaluationTime{1.0, 1, 0.1f});
    ASSERT_EQ(set.count, 2u);
    const_cast<uint8_t*>(set.masks)[1] = 2;
    set = manager.GetCameraLODData(5, camera, LODEvaluationTime{1.1, 2, 0.1f});
    EXPECT_EQ(set.masks[1], 3);
    EXPECT_FLOAT_EQ(set.fades[1], 0.0f);
    // The shadow cull and the main cull of frame 3, 5 ms apart: one step.
    set = manager.GetCameraLODData(5, camera, LODEvaluationTime{1.2, 3, 0.1f});
    set = manager.GetCameraLODData(5, camera, LODEvaluationTime{1.205, 3, 0.1f});
    EXPECT_NEAR(set.fades[1], 0.2f, 1e-6f);
    // The next frame steps again.
    set = manager.GetCameraLODData(5, camera, LODEvaluationTime{1.3, 4, 0.1f});
    EXPECT_NEAR(set.fades[1], 0.4f, 1e-6f);
    // A second frame within the same millisecond does not.
    set = manager.GetCameraLODData(5, camera, LODEvaluationTime{1.3005, 5, 0.1f});
    EXPECT_NEAR(set.fades[1], 0.4f, 1e-6f);

    // Camera data older than the duration goes with the next purge.
    manager.GetCameraLODData(6, camera, LODEvaluationTime{1.9, 6, 0.1f});
    manager.PurgeStaleCameraLODData(1.9);
    EXPECT_EQ(manager.FindCameraLODData(5), nullptr);
    EXPECT_NE(manager.FindCameraLODData(6), nullptr);
    manager.RemoveCameraLODData(6);
    EXPECT_EQ(manager.GetCameraCount(), 0u);
}
