// The device's per-eye stereo matrices and constant block, and the fixed-depth matrix stacks.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/MatrixStack.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// These tests drive the device's stereo matrix support and the matrix stacks, then check what was
// stored against what was sent. A recording sink stands where constants would go to the device and
// logs each call in order, while the tests read the same matrices back from the per-eye table and
// the constant block. The fixture installs one recording device as both the current and the real
// device and attaches the sink to its stereo support. Tests clear the log just before the call
// they measure, so setup traffic is not counted. The stack tests need neither device nor sink.
struct StereoSinkCall
{
    const char* what;
    bool stereoPair;
    uint32_t offset;
    uint32_t size;
    float first;
};

class RecordingStereoSink final : public StereoConstantSink
{
public:
    // Offset 0 and the sizes 16 and 32 are filled in by the recorder for the three parameter
    // calls, not measured from the arguments. Only the kind and the first value say anything about
    // such an entry.
    void ApplyEyeParameter(const StereoEyeParameter& v) override { calls.push_back({"eye", false, 0, 16, v.values[0]}); }
    void TakeEyePairParameters(const StereoEyePair& p) override { calls.push_back({"pair", false, 0, 32, p.eyes[0].values[0]}); }
    void ApplyPairParameter(const StereoEyeParameter& v) override { calls.push_back({"pairEye", false, 0, 16, v.values[0]}); }
    // Keeps just the first float of the block, so the data must be at least four bytes long. For a
    // translation matrix that float is the 1 of its diagonal, whichever way it moves.
    void SetConstants(bool stereoPair, uint32_t offset, const void* data, uint32_t size) override
    {
        float first;
        memcpy(&first, data, sizeof(first));
        calls.push_back({"constants", stereoPair, offset, size, first});
    }
    std::vector<StereoSinkCall> calls;
};

Matrix4x4f TranslationMatrix(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

// Scales only element (0, 0): ScaledIdentity(2) has the diagonal 2, 1, 1, 1. Tests that use it
// must look at the first row to see the factor.
Matrix4x4f ScaledIdentity(float s)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = s;
    return m;
}

class StereoSupportTest : public ::testing::Test
{
protected:
    // The device has to be selected before the stereo support is initialised with it and the sink.
    // Both selections point at a fixture member, so they are valid only until TearDown clears
    // them.
    void SetUp() override
    {
        CreateGraphicsCapsInstance();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        device.GetSinglePassStereoSupport().Initialize(&sink, &device);
    }
    // The sink is declared after the device and so is destroyed first. Swapping in the null sink
    // here keeps the stereo support from holding a pointer to a dead one.
    void TearDown() override
    {
        device.GetSinglePassStereoSupport().Initialize(&GetNullStereoConstantSink(), &device);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }
    SinglePassStereoSupport& Stereo() { return device.GetSinglePassStereoSupport(); }
    RecordingGfxDevice device;
    RecordingStereoSink sink;
};
}

TEST(MatrixStack, DepthIsBoundedAtBothEnds)
{
    MatrixStack stack;
    LogCapture log;
    // A new stack already has depth 1, so 15 pushes reach the limit of 16 without a log entry.
    for (int i = 0; i < 15; ++i)
        stack.Push();
    EXPECT_EQ(stack.GetDepth(), 16);
    EXPECT_EQ(log.Count("Matrix stack full depth reached"), 0u);
    // At full depth both kinds of push are refused: each logs once and the depth stays 16.
    stack.Push();
    stack.PushMatrix(ScaledIdentity(2));
    EXPECT_EQ(stack.GetDepth(), 16);
    EXPECT_EQ(log.Count("Matrix stack full depth reached"), 2u);

    // Reset returns to depth 1, and the last entry cannot be popped: Pop logs and leaves an
    // identity matrix in place.
    stack.Reset();
    stack.Pop();
    EXPECT_EQ(stack.GetDepth(), 1);
    EXPECT_EQ(log.Count("Matrix stack empty"), 1u);
    EXPECT_TRUE(stack.GetMatrix().IsIdentity(0.0f));
}

// PushMatrix writes its argument into the current top and then opens an identity slot above it.
// The pushed matrix is therefore seen again only after a Pop.
TEST(MatrixStack, PushMatrixThenPopLeavesThePushedMatrixOnTop)
{
    MatrixStack stack;
    const Matrix4x4f a = TranslationMatrix(1, 2, 3);
    stack.PushMatrix(a);
    // The new top is never an uninitialised slot, even after earlier pushes left values above.
    EXPECT_TRUE(stack.GetMatrix().IsIdentity(0.0f));
    stack.MultMatrix(ScaledIdentity(4));
    EXPECT_FLOAT_EQ(stack.GetMatrix().Get(0, 0), 4.0f);
    stack.Pop();
    EXPECT_TRUE(CompareApproximatelyMatrix(stack.GetMatrix(), a, 0.0f));

    // The slot above the bottom one has been in use by now, having held the scale of 4. PushMatrix
    // must still write identity there rather than just raise the depth.
    stack.SetMatrix(ScaledIdentity(5));
    stack.Push();
    stack.Pop();
    stack.PushMatrix(a);
    EXPECT_TRUE(stack.GetMatrix().IsIdentity(0.0f));
}

TEST(MatrixStack, ProcessWideStacksAreDistinct)
{
    EXPECT_NE(&GetMatrixStack(kMatrixStackView), &GetMatrixStack(kMatrixStackWorld));
    EXPECT_NE(&GetMatrixStack(kMatrixStackWorld), &GetMatrixStack(kMatrixStackProjection));
    // The stacks are shared by the whole process, so this holds only if earlier code balanced its
    // pushes on the projection stack.
    EXPECT_EQ(GetMatrixStack(kMatrixStackProjection).GetDepth(), 1);
}

TEST_F(StereoSupportTest, InitializeMakesTheMonoEyeCurrent)
{
    EXPECT_EQ(Stereo().GetCurrentEye(), kStereoEyeMono);
    EXPECT_EQ(device.GetStereoActiveEye(), 3);
    EXPECT_EQ(Stereo().GetFlagByte(), 0);
    sink.calls.clear();
    // The mono eye's view-projection goes to the non-stereo block at byte 384, which is matrix 6
    // at 64 bytes each.
    Stereo().UpdateViewProjection(kStereoEyeMono, false);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].offset, 384u);
    EXPECT_FALSE(sink.calls[0].stereoPair);
}

TEST_F(StereoSupportTest, UnsupportedTypesAreRefused)
{
    LogCapture log;
    // The 7 is a marker: a refused read must leave the caller's matrix as it was.
    Matrix4x4f out = ScaledIdentity(7);
    Stereo().GetStereoMatrix(0, kStereoMatrixInverseView, out);
    EXPECT_EQ(log.Count("Trying to get an unsupported stereo matrix."), 1u);
    EXPECT_FLOAT_EQ(out.Get(0, 0), 7.0f);
    Stereo().SetStereoMatrix(0, 9, out);
    EXPECT_EQ(log.Count("Trying to set an unsupported stereo matrix."), 1u);
    sink.calls.clear();
    Stereo().SetStereoConstants(0, 9, out);
    EXPECT_EQ(log.Count("Invalid param to SetStereoMatrix()"), 1u);
    EXPECT_TRUE(sink.calls.empty());
}

TEST_F(StereoSupportTest, DeviceProjectionForTheRightEyeGoesToTheStereoBlockOnly)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    sink.calls.clear();
    device.SetStereoMatrix(kStereoEyeRight, kStereoMatrixProjection, projection);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_TRUE(sink.calls[0].stereoPair);
    // Each kind of matrix has a left and a right slot side by side. The left projection is at 0,
    // so the right one is one 64-byte matrix further on.
    EXPECT_EQ(sink.calls[0].offset, 64u);
    EXPECT_EQ(sink.calls[0].size, 64u);

    Matrix4x4f back;
    Stereo().GetStereoMatrix(kStereoEyeRight, kStereoMatrixProjection, back);
    EXPECT_TRUE(CompareApproximatelyMatrix(back, projection, 0.0f));
    EXPECT_TRUE(CompareApproximatelyMatrix(device.GetStereoMatrix(kStereoEyeRight, kStereoMatrixProjection), projection, 0.0f));
    // Block 0 is the mono block and block 1 the stereo one. Every mono matrix must still be zero,
    // which shows that the right eye's projection did not leak into it.
    const Matrix4x4f* mono = Stereo().GetConstantBlock(0);
    for (uint32_t i = 0; i < kStereoBlockMatrixCount; ++i)
        EXPECT_TRUE(CompareApproximatelyMatrix(mono[i], Matrix4x4f().SetZero(), 0.0f)) << i;
}

TEST_F(StereoSupportTest, ViewAndCameraToWorldFillTheirOffsets)
{
    sink.calls.clear();
    Stereo().SetStereoConstants(kStereoEyeLeft, kStereoMatrixView, TranslationMatrix(1, 0, 0));
    std::vector<uint32_t> offsets;
    for (const StereoSinkCall& call : sink.calls)
        offsets.push_back(call.offset);
    // One view matrix causes three sends in this order: the view at 128, its inverse at 256 and
    // the view-projection at 384. Byte 256 is matrix 4, read back on the next line, where moving
    // by 1 has become -1.
    EXPECT_EQ(offsets, (std::vector<uint32_t>{128, 256, 384}));
    EXPECT_FLOAT_EQ(Stereo().GetConstantBlock(1)[4].Get(0, 3), -1.0f);   // inverse view

    sink.calls.clear();
    Stereo().SetStereoConstants(kStereoEyeRight, kStereoMatrixCameraToWorld, TranslationMatrix(4, 5, 6));
    ASSERT_EQ(sink.calls.size(), 2u);
    // The right eye's camera-to-world matrix is number 15, and 15 * 64 = 960. Its translation is
    // also sent as a 16-byte eye position: positions start at matrix 16, byte 1024, and the right
    // eye's entry follows the left one at 1040.
    EXPECT_EQ(sink.calls[0].offset, 960u);
    EXPECT_EQ(sink.calls[1].offset, 1040u);
    EXPECT_EQ(sink.calls[1].size, 16u);
    EXPECT_FLOAT_EQ(sink.calls[1].first, 4.0f);
    const Matrix4x4f& positions = Stereo().GetConstantBlock(1)[16];
    // Elements 4 to 7 are the right eye's four floats, here 4, 5, 6 and a w of 1.
    const float position[4] = {positions[4], positions[5], positions[6], positions[7]};
    EXPECT_FLOAT_EQ(position[1], 5.0f);
    EXPECT_FLOAT_EQ(position[3], 1.0f);
}

TEST_F(StereoSupportTest, SavedStereoBlockComesBackWhole)
{
    Stereo().SetStereoConstants(kStereoEyeLeft, kStereoMatrixWorldToCamera, TranslationMatrix(1, 1, 1));
    Stereo().SaveMatrices();
    EXPECT_TRUE(Stereo().HasSavedMatrices());
    Stereo().SetStereoConstants(kStereoEyeLeft, kStereoMatrixWorldToCamera, TranslationMatrix(9, 9, 9));
    sink.calls.clear();
    device.RestoreStereoMatrices();
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].offset, 0u);
    // The restore sends the block in one piece: 17 matrices of 64 bytes make 1088. It also uses up
    // the saved copy, so a second restore would need a new save.
    EXPECT_EQ(sink.calls[0].size, 1088u);
    EXPECT_FLOAT_EQ(Stereo().GetConstantBlock(1)[12].Get(0, 3), 1.0f);
    EXPECT_FALSE(Stereo().HasSavedMatrices());
}

TEST_F(StereoSupportTest, SinglePassMonoViewIsSharedByBothEyes)
{
    device.SetSinglePassStereo(1);
    const Matrix4x4f view = TranslationMatrix(0, 2, 0);
    // With single-pass on, a view set for the mono eye is written to both eyes' slots and also
    // becomes the device's ordinary view matrix.
    Stereo().SetStereoMatrix(kStereoEyeMono, kStereoMatrixView, view);
    Matrix4x4f left, right;
    Stereo().GetStereoMatrix(kStereoEyeLeft, kStereoMatrixView, left);
    Stereo().GetStereoMatrix(kStereoEyeRight, kStereoMatrixView, right);
    EXPECT_TRUE(CompareApproximatelyMatrix(left, view, 0.0f));
    EXPECT_TRUE(CompareApproximatelyMatrix(right, view, 0.0f));
    EXPECT_TRUE(CompareApproximatelyMatrix(device.GetViewMatrix(), view, 0.0f));

    // Other kinds of the mono eye stay in the left slot only.
    const Matrix4x4f projection = ScaledIdentity(3);
    Stereo().SetStereoMatrix(kStereoEyeMono, kStereoMatrixCameraProjection, projection);
    // The right view is read again to show that writing another kind for the mono eye has not
    // disturbed it.
    Stereo().GetStereoMatrix(kStereoEyeRight, kStereoMatrixView, right);
    EXPECT_TRUE(CompareApproximatelyMatrix(right, view, 0.0f));
    Stereo().GetStereoMatrix(kStereoEyeRight, kStereoMatrixCameraProjection, right);
    EXPECT_FALSE(CompareApproximatelyMatrix(right, projection, 0.0f));
    device.SetSinglePassStereo(0);
}

TEST_F(StereoSupportTest, EyeParametersReachTheSinkOnlyForTheCurrentEyeInSinglePass)
{
    StereoEyeParameter value;
    value.values[0] = 0.25f;
    device.SetSinglePassStereo(1);
    Stereo().SetCurrentEye(kStereoEyeLeft);
    sink.calls.clear();
    // Nothing is sent for two separate reasons: the left call passes true, which holds back the
    // send, and the right call is not for the current eye. The right value is still stored, as the
    // read below shows.
    Stereo().SetEyeParameter(kStereoEyeLeft, value, true);
    Stereo().SetEyeParameter(kStereoEyeRight, value, false);
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_FLOAT_EQ(Stereo().GetEyeParameter(kStereoEyeRight).values[0], 0.25f);
    Stereo().SetEyeParameter(kStereoEyeLeft, value, false);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_STREQ(sink.calls[0].what, "eye");
    device.SetSinglePassStereo(0);
}

TEST_F(StereoSupportTest, PairParametersApplyTheCurrentEyesEntry)
{
    StereoEyePair pair;
    pair.eyes[0].values[0] = 1.0f;
    pair.eyes[1].values[0] = 2.0f;
    struct Case { int eye; float expected; };
    // Mono shares entry 0 with the left eye; only the right eye picks entry 1. The sink gets the
    // whole pair first and then the chosen entry.
    for (const Case& c : {Case{kStereoEyeMono, 1.0f}, Case{kStereoEyeLeft, 1.0f}, Case{kStereoEyeRight, 2.0f}})
    {
        Stereo().SetCurrentEye(c.eye);
        sink.calls.clear();
        Stereo().SetEyePairParameters(pair);
        ASSERT_EQ(sink.calls.size(), 2u);
        EXPECT_STREQ(sink.calls[0].what, "pair");
        EXPECT_FLOAT_EQ(sink.calls[1].first, c.expected) << c.eye;
    }
}

TEST_F(StereoSupportTest, TableOnlyUpdateSendsNothing)
{
    Stereo().SetStereoMatrix(kStereoEyeRight, kStereoMatrixProjection, ScaledIdentity(2));
    Stereo().SetStereoMatrix(kStereoEyeRight, kStereoMatrixView, TranslationMatrix(1, 0, 0));
    sink.calls.clear();
    Stereo().UpdateViewProjection(kStereoEyeRight, true);
    EXPECT_TRUE(sink.calls.empty());
    Matrix4x4f vp;
    Stereo().GetStereoMatrix(kStereoEyeRight, kStereoMatrixViewProjection, vp);
    // The product is projection times view: the x scale of 2 acts on the translation of 1 and
    // gives 2. The opposite order would leave 1 here.
    EXPECT_FLOAT_EQ(vp.Get(0, 3), 2.0f);
}
