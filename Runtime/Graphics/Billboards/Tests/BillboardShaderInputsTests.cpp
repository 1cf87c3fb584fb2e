// The per-camera billboard plane, the per-asset shader properties, the camera set-up and the
// scope that shadow views use to put the camera's values back.
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/Billboards/BillboardShaderInputs.h"
#include "Runtime/Graphics/Billboards/SharedBillboardData.h"
#include "Runtime/Shaders/ShaderKeywordSet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"

namespace
{
// Puts the camera's axes into the rows of the upper 3x3 part, since the orientation is read from
// the first and third rows. The translation stays zero.
Matrix4x4f ViewFromRows(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    Matrix4x4f v;
    v.SetIdentity();
    const Vector3f rows[3] = {x, y, z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            v.Get(r, c) = rows[r][c];
    return v;
}

void ExpectOrientation(const Vector3f& actual, const Vector3f& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-6f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-6f) << what;
}

class BillboardShaderInputsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        // SetUp runs for every test, but a static local is initialised once in the process, so the
        // keyword registry is made only the first time. The comma expression merely gives the
        // variable a value.
        static bool keywordRegistry = (InitShaderKeywords(), true);
        (void)keywordRegistry;
        // Has to follow both registries, because it looks up its property names and its keyword in
        // them.
        BillboardRendering::Initialize();
        // Gives each test a freshly initialised block; the last fixture test relies on its tangent
        // still reading zero.
        block.Init();
    }
    int BuiltinSlot(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVector(name, &index));
        return index;
    }
    // Returns a copy, so a value taken earlier stays the same when the block is written later. The
    // scope test compares against such a copy.
    Vector4f Builtin(const char* name)
    {
        const float* v = block.GetVector(BuiltinSlot(name));
        return Vector4f(v[0], v[1], v[2], v[3]);
    }
    BuiltinShaderParamValues block;
    ShaderKeywordSet keywords;
};
}

TEST_F(BillboardShaderInputsTest, ThePlaneFacesTheViewAndFallsBackToTheRightAxisAtThePoles)
{
    struct Case
    {
        const char* what;
        Matrix4x4f view;
        Vector3f tangent, normal;
        float angle;
    };
    // Identity with the third row negated, which makes z = (0, 0, -1). Then z × up is (1, 0, 0)
    // and up × tangent is (0, 0, -1). The angle atan2(-1, 0) is -π/2, and adding 2π to bring it
    // into range gives 4.712389.
    Matrix4x4f flipZ;
    flipZ.SetIdentity();
    flipZ.Get(2, 2) = -1.0f;
    const Case cases[] = {
        {"identity rotation looking along +Z", flipZ, Vector3f(1, 0, 0), Vector3f(0, 0, -1), 4.712389f},
        // z parallel to up: the tangent is the first row as it is, the normal comes from it.
        {"looking straight down", ViewFromRows(Vector3f(0.6f, 0, 0.8f), Vector3f(0, 0, 1), Vector3f(0, 1, 0)), Vector3f(0.6f, 0, 0.8f),
         Vector3f(0.8f, 0, -0.6f), std::atan2(-0.6f, 0.8f) + 6.2831855f},
        {"looking straight up", ViewFromRows(Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)), Vector3f(1, 0, 0), Vector3f(0, 0, -1),
         4.712389f},
    };
    for (const Case& c : cases)
    {
        Vector3f tangent, normal;
        // Starts outside the allowed range, so an angle that was never written fails the checks
        // below.
        float angle = -1.0f;
        CalculateBillboardOrientation(c.view, tangent, normal, angle);
        ExpectOrientation(tangent, c.tangent, std::string(c.what) + " tangent");
        ExpectOrientation(normal, c.normal, std::string(c.what) + " normal");
        EXPECT_NEAR(angle, c.angle, 1e-6f) << c.what;
        // The range is half open: a full turn must come out as 0, not as 2π.
        EXPECT_GE(angle, 0.0f) << c.what;
        EXPECT_LT(angle, 6.2831855f) << c.what;
    }
}

TEST_F(BillboardShaderInputsTest, AssetPropertiesGiveImageCountOverAFullTurnAndTheSize)
{
    SharedBillboardData* data = SharedBillboardData::Create(kMemTempAlloc);
    data->width = 2.0f;
    data->height = 3.0f;
    data->bottom = 0.5f;
    data->imageTexCoords.resize_initialized(8, Vector4f(0.25f, 0.5f, 0.125f, -0.125f));
    ShaderPropertySheet sheet(kMemTempAlloc);
    BillboardRendering::SetAssetProperties(sheet, *data);
    const BillboardPropertyNames& names = BillboardRendering::GetPropertyNames();
    const Vector4f info = sheet.GetVectorAt(sheet.Find(names.info, kShaderPropVector));
    EXPECT_EQ(info.x, 8.0f);
    // Eight images share a full turn, 2π / 8 = 0.7853982 each, and the reciprocal is 1.2732395. An
    // angle multiplied by it is thus a number of images.
    EXPECT_FLOAT_EQ(info.y, 1.2732395f);
    EXPECT_EQ(info.z, 0.0f);
    const Vector4f size = sheet.GetVectorAt(sheet.Find(names.size, kShaderPropVector));
    EXPECT_EQ(size.x, 2.0f);
    EXPECT_EQ(size.y, 3.0f);
    EXPECT_EQ(size.z, 0.5f);
    EXPECT_EQ(size.w, 0.0f);
    EXPECT_TRUE(sheet.HasProperty(names.imageTexCoords));

    // No images: no division by zero.
    data->imageTexCoords.clear_dealloc();
    // A second sheet, so that the values found cannot be those of the eight images set before.
    ShaderPropertySheet empty(kMemTempAlloc);
    BillboardRendering::SetAssetProperties(empty, *data);
    EXPECT_EQ(empty.GetVectorAt(empty.Find(names.info, kShaderPropVector)).y, 0.0f);
    data->Release();
}

TEST_F(BillboardShaderInputsTest, CameraSetUpWritesTheKeywordAndTheDeviceVectors)
{
    Matrix4x4f flipZ;
    flipZ.SetIdentity();
    flipZ.Get(2, 2) = -1.0f;
    // Cleared first, so that the 1 read below can only come from the set-up, which has to mark the
    // block as changed when it writes the vectors.
    block.changed = 0;
    BillboardRendering::SetupBillboardsForCamera(keywords, block, true, flipZ, Vector3f(1, 2, 3));
    EXPECT_TRUE(keywords.IsEnabled(BillboardRendering::GetFaceCameraPositionKeyword()));
    EXPECT_EQ(block.changed, 1);
    const Vector4f params = Builtin("tovan_BillboardCameraParams");
    EXPECT_EQ(params.x, 1.0f);
    EXPECT_EQ(params.z, 3.0f);
    // The fourth component carries the heading angle of this view, 3π/2, beside the camera
    // position in the first three.
    EXPECT_FLOAT_EQ(params.w, 4.712389f);
    EXPECT_EQ(Builtin("tovan_BillboardTangent").x, 1.0f);
    EXPECT_EQ(Builtin("tovan_BillboardNormal").z, -1.0f);
    // Uses the same keyword set, in which the bit is now on, to show that a false flag clears the
    // bit and does not merely leave it alone.
    BillboardRendering::SetupBillboardsForCamera(keywords, block, false, flipZ, Vector3f(1, 2, 3));
    EXPECT_FALSE(keywords.IsEnabled(BillboardRendering::GetFaceCameraPositionKeyword()));
}

TEST_F(BillboardShaderInputsTest, AScopeRestoresOnlyWhatAnApplyChanged)
{
    const int keyword = BillboardRendering::GetFaceCameraPositionKeyword();
    Matrix4x4f camera;
    // With z = (0, 0, 1) the tangent is (-1, 0, 0) and the angle π/2. The flipped shadow view
    // below gives 3π/2, so the two views differ in their angle as well as in their position.
    camera.SetIdentity();
    BillboardRendering::SetupBillboardsForCamera(keywords, block, false, camera, Vector3f(5, 6, 7));
    const Vector4f cameraParams = Builtin("tovan_BillboardCameraParams");

    // Begun but never applied: what changed meanwhile stays.
    BillboardCameraScope idle;
    idle.Begin(keywords, block);
    keywords.Enable(keyword);
    // Written straight into the block after Begin, so an End that restored without an Apply would
    // be caught putting the old 5 back.
    block.GetVector(BuiltinSlot("tovan_BillboardCameraParams"))[0] = 42.0f;
    idle.End();
    EXPECT_TRUE(keywords.IsEnabled(keyword));
    EXPECT_EQ(Builtin("tovan_BillboardCameraParams").x, 42.0f);

    // Applied with the other flag: the end puts the saved bit and vectors back.
    keywords.Disable(keyword);
    // Takes back the 42, so that the next Begin saves the camera's own vector.
    block.GetVector(BuiltinSlot("tovan_BillboardCameraParams"))[0] = cameraParams.x;
    BillboardCameraScope shadow;
    shadow.Begin(keywords, block);
    Matrix4x4f shadowView;
    shadowView.SetIdentity();
    shadowView.Get(2, 2) = -1.0f;
    shadow.Apply(true, shadowView, Vector3f(0, 0, 0));
    EXPECT_TRUE(keywords.IsEnabled(keyword));
    // The x of the shadow view's position has replaced the camera's 5, so the checks after End
    // have something to restore.
    EXPECT_EQ(Builtin("tovan_BillboardCameraParams").x, 0.0f);
    shadow.End();
    EXPECT_FALSE(keywords.IsEnabled(keyword));
    EXPECT_EQ(Builtin("tovan_BillboardCameraParams").x, cameraParams.x);
    EXPECT_EQ(Builtin("tovan_BillboardCameraParams").w, cameraParams.w);
}

TEST_F(BillboardShaderInputsTest, MaterialPropertiesCarryTheViewInsteadOfTheDevice)
{
    SharedBillboardData* data = SharedBillboardData::Create(kMemTempAlloc);
    data->imageTexCoords.resize_initialized(4, Vector4f(0, 0, 1, 1));
    ShaderPropertySheet sheet(kMemTempAlloc);
    // The third row equals up, so their cross product is zero and the tangent has to come from the
    // first row, (1, 0, 0).
    const Matrix4x4f down = ViewFromRows(Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0));
    BillboardRendering::MakeMaterialProperties(sheet, down, Vector3f(0, 10, 0), *data);
    const BillboardPropertyNames& names = BillboardRendering::GetPropertyNames();
    const Vector4f tangent = sheet.GetVectorAt(sheet.Find(names.tangent, kShaderPropVector));
    EXPECT_EQ(tangent.x, 1.0f) << "the camera's right axis when looking straight down";
    EXPECT_EQ(sheet.GetVectorAt(sheet.Find(names.cameraParams, kShaderPropVector)).y, 10.0f);
    EXPECT_EQ(sheet.GetVectorAt(sheet.Find(names.info, kShaderPropVector)).x, 4.0f);
    // Zero is what the block held after SetUp; had this view been written to it, the value would
    // be 1.
    EXPECT_EQ(Builtin("tovan_BillboardTangent").x, 0.0f) << "the device block is left alone";
    data->Release();
}

// The inputs are made at first use: two threads asking at once in a fresh process get the same
// inputs, and only one of them makes them.
TEST(BillboardShaderInputsFirstUse, TwoThreadsAskingFirstShareOneMaking)
{
    // Needs a process of its own, because the fixture's SetUp calls Initialize and, depending on
    // the order of the tests, the first use could already be over in this one.
    const ChildResult child = RunInFreshProcess([] {
        rendertest::EnsureRendererEnvironment();
        // Both registries are made on this thread before the others start, since the first use of
        // the inputs depends on them.
        FastPropertyName::InitializeRegistry();
        InitShaderKeywords();
        // A starting gate: each thread lowers the count and then spins until it reaches zero, so
        // neither asks before both are running and the two first calls come as close together as
        // possible.
        std::atomic<int> waiting{2};
        int keywords[2] = {-1, -1};
        int32_t names[2] = {-1, -1};
        auto ask = [&](int i) {
            waiting.fetch_sub(1);
            while (waiting.load() != 0)
            {
            }
            // Each thread writes only its own element, and the joins below order these writes
            // before the checks, so the arrays need no lock.
            keywords[i] = BillboardRendering::GetFaceCameraPositionKeyword();
            names[i] = BillboardRendering::GetPropertyNames().imageTexCoords.index;
        };
        std::thread first(ask, 0), second(ask, 1);
        first.join();
        second.join();
        // The two checks use different codes, so a failure tells whether the keyword or the
        // property name went wrong. Testing against -1 as well keeps two unset results from
        // passing as equal.
        CHILD_CHECK_CODE(keywords[0] >= 0 && keywords[0] == keywords[1], 1);
        CHILD_CHECK_CODE(names[0] != -1 && names[0] == names[1], 2);
        return 0;
    });
    EXPECT_EQ(child.exitCode, 0) << child.output;
}
