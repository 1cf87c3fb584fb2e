// The line renderer component: point operations and their errors, reset values, bounds in both
// spaces, the stored form's old field name, and copy-on-write against a running job.
#include <gtest/gtest.h>
#include <cmath>
#include <thread>
#include "Runtime/Animation/AnimatedPropertyHandler.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Graphics/Lines/LineWidthBinding.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Transfer/TypeTree.h"

namespace
{
// Gives each test a renderer in its reset state, with the job system running for as long as the
// renderer exists.
class LineRendererTest : public JobSystemFixture
{
protected:
    void SetUp() override
    {
        // The base class goes first here and last in TearDown, so the renderer is made after the
        // job system has started and destroyed before it stops.
        JobSystemFixture::SetUp();
        rendertest::EnsureRendererEnvironment();
        line = rendertest::NewRendererObject<LineRenderer>("Line");
        // Puts the component at its defaults, which the tests build on: two points, world space,
        // no loop, width 1.
        line->Reset();
    }
    void TearDown() override
    {
        rendertest::DestroyRendererObject(line);
        JobSystemFixture::TearDown();
    }
    // Dereferences the queried pointer without a test, so the object made in SetUp has to carry a
    // transform.
    Transform& LineTransform() { return *line->GetGameObject().QueryTransform(); }

    LineRenderer* line = nullptr;
};

// Compares each component within 0.0001, an absolute tolerance. The text names the check in a
// failure message, because the reported line is the same for every caller.
void ExpectVector(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}
}

TEST_F(LineRendererTest, ResetGivesTheDefaultLine)
{
    // Other tests lean on these two points: the refused huge count must leave them in place, and
    // the job test expects their z values to add up to 1.
    EXPECT_EQ(line->GetPositionsCount(), 2);
    ExpectVector(line->GetPosition(0), Vector3f(0, 0, 0), "first");
    ExpectVector(line->GetPosition(1), Vector3f(0, 0, 1), "second");
    EXPECT_TRUE(line->GetUseWorldSpace());
    EXPECT_FALSE(line->GetLoop());
    EXPECT_EQ(line->GetParameters().widthMultiplier, 1.0f);
}

TEST_F(LineRendererTest, PointOperationsReportBadIndicesAndSizes)
{
    LogCapture log;
    // A negative count is reported and leaves the line empty, unlike the huge count in the next
    // test, which keeps the points.
    line->SetPositionsCount(-1);
    EXPECT_TRUE(log.Contains("LineRenderer.SetPositionsCount: Vertex count can't be set to negative value!"));
    EXPECT_EQ(line->GetPositionsCount(), 0);

    line->SetPositionsCount(3);
    const Vector3f three[3] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    line->SetPositions(three, 3);
    // The bad index is reported and nothing is written, so point 0 still holds the value given by
    // SetPositions.
    line->SetPosition(-1, Vector3f(9, 9, 9));
    EXPECT_TRUE(log.Contains("LineRenderer.SetPosition index out of bounds!"));
    ExpectVector(line->GetPosition(0), three[0], "unchanged by a bad index");

    // Index 3 is one past the last of three points. The read is reported and yields zero.
    ExpectVector(line->GetPosition(3), Vector3f(0, 0, 0), "read past the end");
    EXPECT_TRUE(log.Contains("LineRenderer.GetPosition index out of bounds!"));

    // Room for two of the three points: the return value is the number copied, so the caller knows
    // how much of the array was filled.
    Vector3f two[2];
    EXPECT_EQ(line->GetPositions(two, 2), 2);
    EXPECT_TRUE(log.Contains("LineRenderer.GetPositions array is too small!"));
    ExpectVector(two[1], three[1], "copied up to the capacity");

    // Five points on three change the three and add none.
    const Vector3f five[5] = {{5, 0, 0}, {6, 0, 0}, {7, 0, 0}, {8, 0, 0}, {9, 0, 0}};
    // SetPositions never changes the count; it writes as many points as both sides have. Here x
    // becomes 5, 6 and 7, while 8 and 9 are dropped.
    line->SetPositions(five, 5);
    EXPECT_EQ(line->GetPositionsCount(), 3);
    ExpectVector(line->GetPosition(2), five[2], "overwritten");
    // Two change the first two and keep the third.
    line->SetPositions(three, 2);
    ExpectVector(line->GetPosition(2), five[2], "kept");

    // Growing keeps the points and adds zeros.
    line->SetPositionsCount(5);
    // Point 1 was last written by the two-point call, so x is 2 again rather than 6.
    ExpectVector(line->GetPosition(1), three[1], "kept on growth");
    ExpectVector(line->GetPosition(4), Vector3f(0, 0, 0), "new point");
}

TEST_F(LineRendererTest, AHugeCountIsRefusedAndKeepsThePoints)
{
    LogCapture log;
    // The largest 32-bit signed count would need about 24 GiB at twelve bytes a point. The request
    // must fail with one error and leave the existing points untouched.
    line->SetPositionsCount(0x7FFFFFFF);
    EXPECT_EQ(line->GetPositionsCount(), 2);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
}

TEST_F(LineRendererTest, SimplifyKeepsTheShape)
{
    // Ten points on a straight line carry no shape between their ends, so any tolerance above zero
    // may drop the inner eight.
    line->SetPositionsCount(10);
    for (int i = 0; i < 10; ++i)
        line->SetPosition(i, Vector3f(float(i), 0, 0));
    line->Simplify(0.01f);
    ASSERT_EQ(line->GetPositionsCount(), 2);
    ExpectVector(line->GetPosition(1), Vector3f(9, 0, 0), "last point");
    // A single point is no line, and Simplify is expected to leave none instead of keeping it.
    line->SetPositionsCount(1);
    line->Simplify(1.0f);
    EXPECT_EQ(line->GetPositionsCount(), 0);
}

TEST_F(LineRendererTest, BoundsCoverThePointsAndHalfTheWidth)
{
    line->GetWritableParameters().widthMultiplier = 2.0f;
    line->SetUseWorldSpace(false);
    const Vector3f points[2] = {{0, 0, 0}, {10, 0, 0}};
    line->SetPositions(points, 2);
    AABB local = line->GetLocalBounds();
    ExpectVector(local.m_Center, Vector3f(5, 0, 0), "local centre");
    ExpectVector(local.m_Extent, Vector3f(6, 1, 1), "local extents");

    // Local points under a transform scaled by 2: the world box is twice the local one.
    LineTransform().SetLocalScale(Vector3f(2, 2, 2));
    // The width scales along with the points: the centre goes from 5 to 10 and the extents from 6,
    // 1, 1 to 12, 2, 2.
    AABB world = line->GetWorldBounds();
    ExpectVector(world.m_Center, Vector3f(10, 0, 0), "world centre");
    ExpectVector(world.m_Extent, Vector3f(12, 2, 2), "world extents");

    // World-space points under a flattened transform still give a finite local box.
    line->SetUseWorldSpace(true);
    // A y scale of 0 leaves the transform without an inverse. Turning the world box into a local
    // one by plain inversion would divide by zero and give infinities or NaNs.
    LineTransform().SetLocalScale(Vector3f(1, 0, 1));
    world = line->GetWorldBounds();
    local = line->GetLocalBounds();
    // World-space points ignore the transform, so the world box has the same extents as the
    // unscaled local one.
    ExpectVector(world.m_Extent, Vector3f(6, 1, 1), "world box of world points");
    // Only finiteness is checked, since no local box can map back to a world box with height
    // through a flattened transform.
    EXPECT_TRUE(std::isfinite(local.m_Center.y) && std::isfinite(local.m_Extent.x) && std::isfinite(local.m_Extent.y) && std::isfinite(local.m_Extent.z));

    // No points: an empty box at the transform's position.
    LineTransform().SetLocalScale(Vector3f(1, 1, 1));
    // The transform moves away from the origin so that an empty box left at zero can be told from
    // one placed at the transform.
    LineTransform().SetPosition(Vector3f(3, 4, 5));
    line->SetPositionsCount(0);
    world = line->GetWorldBounds();
    ExpectVector(world.m_Center, Vector3f(3, 4, 5), "empty line's centre");
    ExpectVector(world.m_Extent, Vector3f(0, 0, 0), "empty line's extents");
}

TEST_F(LineRendererTest, ConsistencyCheckClampsTheParameters)
{
    // The values go in unclamped through the writable block, and CheckConsistency brings them into
    // range. They are read back through GetParameters, so the test looks at whatever block the
    // component then holds.
    LineParameters& p = line->GetWritableParameters();
    p.numCornerVertices = -3;
    p.numCapVertices = 200;
    p.widthMultiplier = -1.0f;
    line->CheckConsistency();
    EXPECT_EQ(line->GetParameters().numCornerVertices, 0);
    EXPECT_EQ(line->GetParameters().numCapVertices, 90);
    EXPECT_EQ(line->GetParameters().widthMultiplier, 0.0f);
}

TEST_F(LineRendererTest, StoredWorldSpaceUnderItsOldNameIsRead)
{
    // Both flags are set to the opposite of their reset values. The copy is reset before reading,
    // so a flag the reader failed to match would keep its default and be noticed.
    line->SetUseWorldSpace(false);
    line->SetLoop(true);
    TypeTree tree;
    GenerateObjectTypeTree(*line, tree);
    // Only the description of the layout is renamed. The binary data holds no field names, so the
    // bytes written below, together with this tree, look like data stored under the old name.
    tree.SetNodeName(tree.Root().FindChild("m_UseWorldSpace"), "m_WorldSpace");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        ByteArrayCacheWriter target(bytes);
        StreamedBinaryWrite transfer(kIgnoreHierarchyLinks, false);
        transfer.GetCachedWriter().InitWrite(target);
        line->TransferStreamedWrite(transfer);
        // The writer has to be completed before the size of the byte array is used below, or data
        // still held in its cache could be missing.
        ASSERT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    }
    LineRenderer* copy = rendertest::NewRendererObject<LineRenderer>("Copy");
    copy->Reset();
    SafeBinaryRead transfer;
    // The reader gets the stored tree first and the byte source second; only then can ReadObject
    // match stored fields to the copy's by name. Errors are asked for before End closes the read.
    CachedReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), kIgnoreHierarchyLinks, copy->GetMemoryLabel());
    ByteArrayCacheReader source(bytes);
    reader.InitRead(source, 0, bytes.size());
    transfer.ReadObject(*copy);
    EXPECT_FALSE(transfer.HasReadError());
    transfer.End();
    EXPECT_FALSE(copy->GetUseWorldSpace());
    EXPECT_TRUE(copy->GetLoop());
    EXPECT_EQ(copy->GetPositionsCount(), 2);
    rendertest::DestroyRendererObject(copy);
}

TEST_F(LineRendererTest, StoredFormRoundTripsEveryParameter)
{
    // Growing from the two reset points adds a third, which then gets a value with three different
    // components so that a mixed-up order would show.
    line->SetPositionsCount(3);
    line->SetPosition(2, Vector3f(1, 2, 3));
    LineParameters& p = line->GetWritableParameters();
    p.widthMultiplier = 0.75f;
    // The reset curve already has a key at time 0, so these two bring it to the three keys
    // expected in the copy.
    p.widthCurve.AddKey(Keyframe(0.5f, 2.0f));
    p.widthCurve.AddKey(Keyframe(1.0f, 0.5f));
    p.widthCurve.SetInfinityCodes(AnimationCurve::kWrapRepeat, AnimationCurve::kWrapPingPong);
    const GradientColorKey colors[4] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.25f}, {ColorRGBAf(0, 0, 1, 1), 0.5f}, {ColorRGBAf(1, 1, 0, 1), 1.0f}};
    p.colorGradient.SetColorKeys(colors, 4);
    p.numCornerVertices = 4;
    p.numCapVertices = 2;
    p.alignment = 1;
    p.textureMode = kLineTextureTile;
    p.generateLightingData = 1;
    LineRenderer* copy = rendertest::NewRendererObject<LineRenderer>("Copy");
    CopyObjectData(*line, *copy);
    // Compares the stored forms of both objects. A field missing from the stored form would be
    // missing on both sides and go unnoticed here, which is why single values are also checked
    // below.
    EXPECT_TRUE(SerializedDataEqual(*line, *copy));
    const LineParameters& q = copy->GetParameters();
    EXPECT_EQ(q.widthCurve.GetKeyCount(), 3);
    EXPECT_EQ(q.widthCurve.GetPostInfinityCode(), AnimationCurve::kWrapPingPong);
    EXPECT_EQ(q.colorGradient.GetNumColorKeys(), 4);
    EXPECT_TRUE(q.colorGradient == p.colorGradient);
    EXPECT_EQ(q.numCornerVertices, 4);
    EXPECT_EQ(q.generateLightingData, 1);
    ExpectVector(copy->GetPosition(2), Vector3f(1, 2, 3), "stored point");
    rendertest::DestroyRendererObject(copy);
}

TEST_F(LineRendererTest, WritingPointsLeavesAJobsCopyIntact)
{
    // Both references are taken before the thread starts, so each block is already shared when the
    // first write looks at its count.
    LinePositions* jobPoints = line->RetainPositions();
    LineParameters* jobParameters = line->RetainParameters();
    std::thread job([jobPoints, jobParameters] {
        float sum = 0.0f;
        // The reset points have z values 0 and 1. If the write below reached the job's block the
        // sum would be 7.
        for (const Vector3f& p : jobPoints->points)
            sum += p.z;
        EXPECT_EQ(sum, 1.0f);
        sum += jobParameters->widthMultiplier;
        // The job gives up its own references. If it does so before the writer gets there, the
        // writer is the sole owner and may write in place; otherwise it copies first.
        jobPoints->Release();
        jobParameters->Release();
    });
    line->SetPosition(1, Vector3f(0, 0, 7));
    line->GetWritableParameters().widthMultiplier = 3.0f;
    job.join();
    ExpectVector(line->GetPosition(1), Vector3f(0, 0, 7), "the writer's copy");
    // After the join only the component holds its points, whichever of the two paths the write
    // took.
    EXPECT_EQ(line->GetPositionsBlock().refCount.load(), 1);
}

namespace
{
// The animation module's registry of property handlers, as the width binding meets it.
class RecordingAnimationModule : public AnimationInterface
{
public:
    // Keeps a single registration; a later call would overwrite the earlier one, which is enough
    // for the one binding under test.
    void RegisterCustomBinding(const RTTI& type, int32_t index, AnimatedPropertyHandler* handler) override
    {
        registeredType = &type;
        registeredIndex = index;
        registered = handler;
    }
    void UnregisterCustomBinding(int32_t index) override
    {
        // The handler is cleared only when the index matches, so unregistering under a wrong index
        // leaves it set and fails the last check of the test.
        if (index == registeredIndex)
            registered = nullptr;
    }
    const RTTI* registeredType = nullptr;
    int32_t registeredIndex = -1;
    AnimatedPropertyHandler* registered = nullptr;
};
}

TEST_F(LineRendererTest, WidthMultiplierAnimatesThroughItsBindingWithoutTouchingAHeldBlock)
{
    RecordingAnimationModule module;
    // The module has to be in place before the binding registers itself, because that call is
    // expected to reach it through the interface.
    SetAnimationInterface(&module);
    RegisterLineWidthMultiplierBinding();
    ASSERT_NE(module.registered, nullptr);
    EXPECT_EQ(module.registeredIndex, 29);
    EXPECT_EQ(module.registeredType, LineRenderer::GetTypeStatic());

    AnimatedPropertyHandler& handler = *module.registered;
    PropertyCurveBinding binding{};
    // The path alone is not enough: the same attribute is refused when the second argument is
    // true, and another parameter is refused when it is false.
    EXPECT_FALSE(handler.ParseAttribute("m_Parameters.widthMultiplier", true, binding));
    EXPECT_FALSE(handler.ParseAttribute("m_Parameters.numCornerVertices", false, binding));
    ASSERT_TRUE(handler.ParseAttribute("m_Parameters.widthMultiplier", false, binding));
    // The attribute slot starts at 0 and is filled in by ResolveAttribute. Parse, resolve, then
    // get or set is the order a handler is used in.
    ResolvedCurve curve{0, line};
    ASSERT_NE(handler.ResolveAttribute(binding, curve.attribute), nullptr);

    // This extra reference makes the block shared, so the animated write must copy it first: the
    // held block keeps 1 while the component moves to 3.
    LineParameters* held = line->RetainParameters();
    handler.SetFloatValue(curve, 3.0f);
    EXPECT_EQ(handler.GetFloatValue(curve), 3.0f);
    EXPECT_EQ(line->GetParameters().widthMultiplier, 3.0f);
    EXPECT_EQ(held->widthMultiplier, 1.0f);
    EXPECT_NE(held, &line->GetParameters());
    held->Release();

    UnregisterLineWidthMultiplierBinding();
    EXPECT_EQ(module.registered, nullptr);
    // The module is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    SetAnimationInterface(nullptr);
}
