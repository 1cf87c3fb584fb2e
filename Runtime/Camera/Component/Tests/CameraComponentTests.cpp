// The camera component: defaults, consistency, stored form and its upgrades, the render manager's
// camera lists, and the all-cameras list under construction from another thread.
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/CommandBuffers/CameraCommandBuffers.h"
#include "Runtime/Camera/CommandBuffers/RenderEventsContext.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoopState.h"
#include "Runtime/Camera/RenderLoops/ShadowCache.h"
#include "Runtime/Testing/Graphics/CameraTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Transfer/TypeTree.h"

using cameratest::CameraTest;

namespace
{
// What the Behaviour part before the camera's fields takes: a behaviour with no fields of its own.
size_t BehaviourPartSize()
{
    // Measured at run time, so the offsets in the layout test still hold if the part stored before
    // the camera's own fields changes size.
    Object* plain = NewObject<testclasses::TestCamera>();
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*plain, bytes);
    DestroySingleObject(plain);
    return bytes.size();
}

template<class T>
T ReadAt(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    // Copied byte by byte because an offset need not be aligned for T. Nothing checks the range,
    // so the caller has to assert the size first.
    T value;
    memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// A stored camera as older data has it: class version given, the culling mask a BitField of the
// given version and "orthographic" under its old name.
std::string OldCameraDescription(int classVersion, int maskVersion, uint32_t mask)
{
    // Fields absent from this list, such as the viewport rectangle, target eye and stereo values,
    // are what the upgrade test relies on to see that missing data leaves the camera's values
    // alone.
    return R"({"types": [{"classID": 20, "className": "Camera", "version": )" + std::to_string(classVersion) + R"(, "fields": [
        {"name": "m_GameObject", "type": "PPtr<GameObject>"}, {"name": "m_Enabled", "type": "UInt8", "align": true},
        {"name": "m_ClearFlags", "type": "unsigned int"},
        {"name": "m_BackGroundColor", "type": "ColorRGBA", "fields": [{"name": "r", "type": "float"}, {"name": "g", "type": "float"},
            {"name": "b", "type": "float"}, {"name": "a", "type": "float"}]},
        {"name": "near clip plane", "type": "float"}, {"name": "far clip plane", "type": "float"},
        {"name": "field of view", "type": "float"}, {"name": "is ortho graphic", "type": "bool", "align": true},
        {"name": "orthographic size", "type": "float"}, {"name": "m_Depth", "type": "float"},
        {"name": "m_CullingMask", "type": "BitField", "version": )" + std::to_string(maskVersion) + R"(, "fields": [{"name": "m_Bits", "type": "unsigned int"}]}]}],
      "objects": [{"id": 1, "type": 0, "values": {"m_Enabled": 1, "m_ClearFlags": 2, "near clip plane": 0.5, "far clip plane": 200,
        "field of view": 45, "is ortho graphic": 1, "orthographic size": 3, "m_Depth": 2, "m_CullingMask": {"m_Bits": )" +
           std::to_string(mask) + "}}}]}";
}
}

// The values are spelled out here and not taken from constants, so a changed default shows up as a
// failure. Rendering path -1 is also the lowest value the consistency check allows.
TEST_F(CameraTest, ResetGivesTheDocumentedDefaults)
{
    Camera* camera = NewCamera(false);
    EXPECT_EQ(camera->GetClearFlags(), 1u);
    const ColorRGBAf& color = camera->GetBackgroundColor();
    EXPECT_FLOAT_EQ(color.r, 49.0f / 255.0f);
    EXPECT_FLOAT_EQ(color.g, 77.0f / 255.0f);
    EXPECT_FLOAT_EQ(color.b, 121.0f / 255.0f);
    EXPECT_FLOAT_EQ(color.a, 0.0f);
    EXPECT_EQ(camera->GetNormalizedViewportRect(), Rectf(0, 0, 1, 1));
    EXPECT_FLOAT_EQ(camera->GetNear(), 0.3f);
    EXPECT_FLOAT_EQ(camera->GetFar(), 1000.0f);
    EXPECT_FLOAT_EQ(camera->GetFov(), 60.0f);
    EXPECT_FLOAT_EQ(camera->GetOrthographicSize(), 5.0f);
    EXPECT_FLOAT_EQ(camera->GetDepth(), 0.0f);
    EXPECT_EQ(camera->GetRenderingPath(), -1);
    EXPECT_TRUE(camera->GetAllowHDR());
    EXPECT_TRUE(camera->GetAllowMSAA());
    EXPECT_EQ(camera->GetTargetEye(), 3);
    // Values the constructor sets and Reset leaves.
    EXPECT_EQ(camera->GetCullingMask(), 0xFFFFFFFFu);
    EXPECT_EQ(camera->GetEventMask(), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(camera->GetStereoSeparation(), 0.022f);
    EXPECT_FLOAT_EQ(camera->GetStereoConvergence(), 10.0f);
    EXPECT_EQ(camera->GetCameraType(), 1);
    EXPECT_EQ(camera->GetTransparencySortMode(), 0);
    EXPECT_TRUE(cameratest::Near(camera->GetTransparencySortAxis(), Vector3f(0, 0, 1)));
}

// Nothing has been rendered at this point, so the objects must exist from the camera's creation
// and start empty. The pointers that are dereferenced are asserted first, which stops the test
// before a null is used.
TEST_F(CameraTest, EveryCameraOwnsItsRenderObjects)
{
    Camera* camera = NewCamera();
    ASSERT_NE(GetCameraRenderLoopState(*camera), nullptr);
    EXPECT_EQ(GetCameraRenderLoopState(*camera)->GetCamera(), camera);
    EXPECT_NE(GetImageEffects(*camera), nullptr) << "the image-effect lists live with the render-loop state";
    ASSERT_NE(camera->GetShadowCache(), nullptr);
    EXPECT_EQ(static_cast<ShadowCache*>(camera->GetShadowCache())->GetCount(), 0u);
    ASSERT_NE(GetCameraRenderEvents(*camera), nullptr);
    EXPECT_EQ(GetCameraRenderEvents(*camera)->GetCommandBufferCount(0), 0);
}

// The path is clamped to -1..3, so 7 becomes 3 and -5 becomes -1. A perspective near of 0 is
// raised to 0.01, while an orthographic one may stay 0. A far that does not lie beyond near
// becomes near plus 0.01, as in 5 and 2 giving 5 and 5.01.
TEST_F(CameraTest, ConsistencyClampsPathAndClipPlanes)
{
    struct Case
    {
        int32_t path;
        bool orthographic;
        float zNear, zFar;
        int32_t expectedPath;
        float expectedNear, expectedFar;
    };
    const Case cases[] = {
        {7, false, 0.3f, 1000.0f, 3, 0.3f, 1000.0f},
        {-5, false, 0.3f, 1000.0f, -1, 0.3f, 1000.0f},
        {2, false, 0.0f, 1000.0f, 2, 0.01f, 1000.0f},
        {1, true, 0.0f, 0.0f, 1, 0.0f, 0.01f},
        {0, false, 5.0f, 2.0f, 0, 5.0f, 5.01f},
        {0, false, 1.0e6f, 2.0f, 0, 1.0e6f, 1.0e6f},
    };
    // One camera serves all the cases; each sets the path, projection kind, near and far anew, so
    // nothing carries over between them.
    Camera* camera = NewCamera(false);
    for (const Case& c : cases)
    {
        camera->SetRenderingPath(c.path);
        camera->SetOrthographic(c.orthographic);
        camera->SetNear(c.zNear);
        camera->SetFar(c.zFar);
        camera->CheckConsistency();
        EXPECT_EQ(camera->GetRenderingPath(), c.expectedPath) << c.path;
        EXPECT_FLOAT_EQ(camera->GetNear(), c.expectedNear) << c.zNear;
        EXPECT_FLOAT_EQ(camera->GetFar(), c.expectedFar) << c.zFar;
        // EXPECT_FLOAT_EQ tolerates a difference of a few float steps, so for near 1000000 it
        // would also pass with far equal to near. This strict comparison is what proves that far
        // moved on to a later float.
        EXPECT_GT(camera->GetFar(), camera->GetNear()) << "far must lie beyond near " << c.zNear;
    }
}

// Offsets count from the end of the behaviour part. Most fields are set to values other than their
// defaults, so a swapped or skipped field is unlikely to match by chance.
TEST_F(CameraTest, BinaryFieldsFollowTheStoredOrder)
{
    Camera* camera = NewCamera(false);
    camera->SetClearFlags(2);
    camera->SetNormalizedViewportRect(Rectf(0.25f, 0, 0.5f, 1));
    camera->SetOrthographic(true);
    camera->SetDepth(-2.0f);
    camera->SetCullingMask(0x21);
    camera->SetRenderingPath(3);
    camera->SetAllowMSAA(false);
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*camera, bytes);
    const size_t start = BehaviourPartSize();
    // Clear flags 4, colour 16, viewport 16 and three floats 12 make 48. The padded orthographic
    // flag brings 52, then size, depth, mask and path 68, the target texture 80, display and eye
    // 88, four single-byte flags 92 and two stereo floats 100. Asserted before any read so that
    // none goes past the end.
    ASSERT_EQ(bytes.size(), start + 100);
    EXPECT_EQ(ReadAt<uint32_t>(bytes, start), 2u);
    // Clear flags take 4 bytes and the colour 16, so the viewport starts at 20; its own 16 bytes
    // put near at 36.
    EXPECT_FLOAT_EQ(ReadAt<float>(bytes, start + 4 + 16), 0.25f);        // viewport x
    EXPECT_FLOAT_EQ(ReadAt<float>(bytes, start + 4 + 32), 0.3f);         // near
    EXPECT_EQ(bytes[start + 48], 1);                                      // orthographic, then 3 bytes padding
    EXPECT_FLOAT_EQ(ReadAt<float>(bytes, start + 52), 5.0f);             // orthographic size
    EXPECT_FLOAT_EQ(ReadAt<float>(bytes, start + 56), -2.0f);            // depth
    EXPECT_EQ(ReadAt<uint32_t>(bytes, start + 60), 0x21u);               // culling mask
    EXPECT_EQ(ReadAt<int32_t>(bytes, start + 64), 3);                    // rendering path
    EXPECT_EQ(ReadAt<int64_t>(bytes, start + 72), 0);                    // target texture path id, right after the file id
    EXPECT_EQ(ReadAt<int32_t>(bytes, start + 84), 3);                    // target eye
    EXPECT_EQ(bytes[start + 88], 1);                                      // HDR
    EXPECT_EQ(bytes[start + 89], 0);                                      // MSAA
    EXPECT_FLOAT_EQ(ReadAt<float>(bytes, start + 92), 10.0f);            // convergence
    EXPECT_FLOAT_EQ(ReadAt<float>(bytes, start + 96), 0.022f);           // separation

    // A new camera has a full culling mask and path -1, so the mask and path checked below can
    // only have come from the bytes.
    Camera* copy = NewCamera(false);
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes));
    EXPECT_EQ(copy->GetCullingMask(), 0x21u);
    EXPECT_TRUE(copy->GetOrthographic());
    EXPECT_EQ(copy->GetRenderingPath(), 3);
}

// Looks at single nodes by path, including nested ones such as the bits inside the mask. The mask
// iterator is asserted non-null before its type and version are read.
TEST_F(CameraTest, StoredFieldDescriptions)
{
    Camera* camera = NewCamera(false);
    TypeTree tree;
    GenerateObjectTypeTree(*camera, tree);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    TypeTreeIterator mask = tree.Root().FindChild("m_CullingMask");
    ASSERT_FALSE(mask.IsNull());
    EXPECT_STREQ(mask.GetType(), "BitField");
    EXPECT_EQ(mask.GetNode().m_Version, 2);
    EXPECT_EQ(tree.Root().FindChild("m_CullingMask.m_Bits").GetNode().m_MetaFlag, 0x400001u);
    EXPECT_EQ(tree.Root().FindChild("m_NormalizedViewPortRect").GetNode().m_Version, 2);
    // Tests one bit and ignores the others; the exact flags of this node are pinned by the
    // whole-tree test at the end.
    EXPECT_EQ(tree.Root().FindChild("m_BackGroundColor").GetNode().m_MetaFlag & 0x200000u, 0x200000u);
    EXPECT_EQ(tree.Root().FindChild("m_BackGroundColor.r").GetNode().m_MetaFlag & 1u, 1u);
    EXPECT_STREQ(tree.Root().FindChild("m_TargetTexture").GetType(), "PPtr<RenderTexture>");
    EXPECT_STREQ(tree.Root().FindChild("orthographic").GetType(), "bool");
}

// The two version 1 masks differ only in bit 5. With it set the upper sixteen bits are filled in,
// 0x21 becoming 0xFFFF0021; without it 0x01 stays as stored. Version 2 data keeps 0x21. Class and
// mask versions change together in the table, so the cases do not show which of the two triggers
// the change.
TEST_F(CameraTest, OlderStoredFormsAreUpgraded)
{
    struct Case
    {
        int classVersion, maskVersion;
        uint32_t stored, expected;
    };
    const Case cases[] = {
        {1, 1, 0x21u, 0xFFFF0021u},
        {1, 1, 0x01u, 0x01u},
        {2, 2, 0x21u, 0x21u},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> file = WriteSerializedFileWithPython(OldCameraDescription(c.classVersion, c.maskVersion, c.stored));
        // An empty result means the Python writer produced no file, and nothing after this would
        // make sense.
        ASSERT_FALSE(file.empty());
        SerializedFile* serialized = SerializedFile::Create();
        ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
        Camera* camera = NewCamera(false);
        // Cleared first so that the expected mask has to come out of the stored data and not from
        // the default of all bits.
        camera->SetCullingMask(0);
        const TypeTree* storedTree = nullptr;
        bool throughTree = false;
        EXPECT_TRUE(serialized->ReadObject(1, 0, true, &storedTree, &throughTree, *camera));
        serialized->Release();
        // The old data lacks fields and uses another name for one, so it has to be matched through
        // the stored type tree and cannot be read as the present layout.
        EXPECT_TRUE(throughTree);
        EXPECT_EQ(camera->GetCullingMask(), c.expected) << c.classVersion << " " << c.stored;
        // Stored under the old field name, so this also proves that the renamed field is found.
        EXPECT_TRUE(camera->GetOrthographic());
        EXPECT_FLOAT_EQ(camera->GetNear(), 0.5f);
        EXPECT_FLOAT_EQ(camera->GetOrthographicSize(), 3.0f);
        EXPECT_EQ(camera->GetClearFlags(), 2u);
        // Fields the old data lacks keep their values.
        EXPECT_EQ(camera->GetTargetEye(), 3);
        EXPECT_FLOAT_EQ(camera->GetStereoSeparation(), 0.022f);
    }
}

// Two cameras share depth 1 so that the order among equals is visible, and the depth 0 camera is
// activated between them so that sorting has to move it ahead of one added earlier.
TEST_F(CameraTest, RenderManagerListsCamerasByDepthInAddingOrder)
{
    Camera* first = NewCamera(false);
    Camera* zero = NewCamera(false);
    Camera* second = NewCamera(false);
    // The depths are set while the game objects are still inactive, so these calls list nothing;
    // activation in the loop below does the adding, in the order first, zero, second.
    first->SetDepth(1);
    zero->SetDepth(0);
    second->SetDepth(1);
    for (Camera* c : {first, zero, second})
        c->GetGameObject().Activate();
    ASSERT_EQ(RenderManagerGetCameraCount(kOnscreenCameras), 3u);
    EXPECT_EQ(RenderManagerGetCamera(kOnscreenCameras, 0), zero->GetInstanceID());
    EXPECT_EQ(RenderManagerGetCamera(kOnscreenCameras, 1), first->GetInstanceID());
    EXPECT_EQ(RenderManagerGetCamera(kOnscreenCameras, 2), second->GetInstanceID());

    // Re-adding on a depth change puts the camera after the others of equal depth.
    zero->SetDepth(1);
    EXPECT_EQ(RenderManagerGetCamera(kOnscreenCameras, 2), zero->GetInstanceID());

    // A disabled camera changes no list; enabling it places it by its new depth.
    zero->SetEnabled(false);
    EXPECT_EQ(RenderManagerGetCameraCount(kOnscreenCameras), 2u);
    zero->SetDepth(-1);
    // Still two: the depth change of a disabled camera must not bring it back into a list.
    EXPECT_EQ(RenderManagerGetCameraCount(kOnscreenCameras), 2u);
    zero->SetEnabled(true);
    EXPECT_EQ(RenderManagerGetCamera(kOnscreenCameras, 0), zero->GetInstanceID());
}

TEST_F(CameraTest, ChangesDuringAWalkWaitForItsEnd)
{
    // The first camera is active and listed before the walk begins, the second is not, so the walk
    // covers one removal and one addition.
    Camera* a = NewCamera();
    Camera* b = NewCamera(false);
    RenderManagerBeginCameraWalk();
    b->GetGameObject().Activate();
    a->SetEnabled(false);
    // Both changes are queued by now, yet the list still holds just the first camera, which is
    // what a caller stepping through it by index depends on.
    EXPECT_EQ(RenderManagerGetCameraCount(kOnscreenCameras), 1u);
    EXPECT_EQ(RenderManagerGetCamera(kOnscreenCameras, 0), a->GetInstanceID());
    // Adding again drops the queued removal: the camera is listed once.
    a->SetEnabled(true);
    RenderManagerEndCameraWalk();
    // The queue held two adds. Replaying the one for the first camera erases its old entry before
    // inserting it again, so the count is 2 and not 3.
    EXPECT_EQ(RenderManagerGetCameraCount(kOnscreenCameras), 2u);
}

// The loader thread adds 200 cameras while the main thread keeps adding and removing its own, so
// both change the shared list at once. Without a guard, entries could be lost or the list
// corrupted, which the counts at the end would reveal.
TEST_F(CameraTest, AllCamerasListIsGuardedAgainstTheLoadingThread)
{
    // Taken as a baseline because other cameras may already exist when the test starts.
    const uint32_t before = GetCameraCountForTests();
    const int kPerThread = 200;
    std::vector<Camera*> made(kPerThread, nullptr);
    // The loader alone writes to the vector until the join, so the vector itself needs no lock;
    // its size is fixed beforehand and the loop just fills the slots.
    std::thread loader([&made] {
        for (Camera*& camera : made)
            camera = static_cast<Camera*>(Object::Produce(Camera::GetTypeStatic(), Camera::GetTypeStatic(), kInstanceIDNone, kMemBaseObject, kCreateObjectFromNonMainThread));
    });
    for (int i = 0; i < kPerThread; ++i)
    {
        Camera* local = NewObject<Camera>();
        DestroySingleObject(local);
    }
    // Has to come before the count and before the pointers are read, since the loader may still be
    // creating cameras.
    loader.join();
    // The main thread destroyed each camera it made, so exactly the loader's 200 remain on top of
    // the baseline.
    EXPECT_EQ(GetCameraCountForTests(), before + uint32_t(kPerThread));
    for (Camera* camera : made)
        DestroySingleObject(camera);
    EXPECT_EQ(GetCameraCountForTests(), before);
}

// Every node of the generated tree, flags included, as the stored form gives it.
TEST_F(CameraTest, TypeTreeIsTheStoredFormNodeByNode)
{
    Camera* camera = NewCamera(false);
    TypeTree tree;
    GenerateObjectTypeTree(*camera, tree, 0);
    // The root size of 110 is the sum of the fields without padding: 12 for the game object
    // reference, 1 for the enabled flag and 97 for the camera's own fields. The binary test counts
    // 100 for the latter because three padding bytes follow the orthographic flag there.
    const char* const expected =
        "Base:Camera 110 flags=0x8000 v=2\n"
        "  m_GameObject:PPtr<GameObject> 12 flags=0x41\n"
        "    m_FileID:int 4 flags=0x41\n"
        "    m_PathID:SInt64 8 flags=0x41\n"
        "  m_Enabled:UInt8 1 flags=0x4101\n"
        "  m_ClearFlags:unsigned int 4\n"
        "  m_BackGroundColor:ColorRGBA 16 flags=0x200000\n"
        "    r:float 4 flags=0x200001\n"
        "    g:float 4 flags=0x200001\n"
        "    b:float 4 flags=0x200001\n"
        "    a:float 4 flags=0x200001\n"
        "  m_NormalizedViewPortRect:Rectf 16 v=2\n"
        "    x:float 4\n"
        "    y:float 4\n"
        "    width:float 4\n"
        "    height:float 4\n"
        "  near clip plane:float 4\n"
        "  far clip plane:float 4\n"
        "  field of view:float 4\n"
        "  orthographic:bool 1 flags=0x4000\n"
        "  orthographic size:float 4\n"
        "  m_Depth:float 4\n"
        "  m_CullingMask:BitField 4 v=2\n"
        "    m_Bits:unsigned int 4 flags=0x400001\n"
        "  m_RenderingPath:int 4\n"
        "  m_TargetTexture:PPtr<RenderTexture> 12\n"
        "    m_FileID:int 4 flags=0x1\n"
        "    m_PathID:SInt64 8 flags=0x1\n"
        "  m_TargetDisplay:int 4\n"
        "  m_TargetEye:int 4\n"
        "  m_HDR:bool 1\n"
        "  m_AllowMSAA:bool 1\n"
        "  m_ForceIntoRT:bool 1\n"
        "  m_OcclusionCulling:bool 1 flags=0x4000\n"
        "  m_StereoConvergence:float 4\n"
        "  m_StereoSeparation:float 4\n";
    // Comparing one text of the whole tree makes an added, dropped, renamed or reordered field
    // fail, even one the other tests never mention.
    EXPECT_EQ(storedlayout::DescribeTree(tree), expected);
}
