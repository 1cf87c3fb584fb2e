// Skinning into the renderer's own vertex buffer on the OpenGL device and Mesa's software renderer:
// the bytes the GL holds after the write, read back with glGetBufferSubData. Each case runs in a
// child (the device and the context module are process-wide); they skip under the thread
// sanitizer, which cannot see the software renderer's own synchronisation.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRendererManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"

namespace
{
const GLenum kArrayBuffer = 0x8892;
using GetBufferSubDataProc = void (*)(GLenum, intptr_t, intptr_t, void*);
using BindBufferProc = void (*)(GLenum, GLuint);

// Runs in the child and reports through its exit code: 0 for success or a skip, 10 to 16 for the
// setup step that failed, and 20 + v for the first wrong vertex v.
int CheckMovedBoneMovesItsVerticesInTheDeviceBuffer()
{
    if (kUnderThreadSanitizer)
        return 0;
    rendertest::EnsureRendererEnvironment();
    DeviceOnEgl* run = new DeviceOnEgl(EglContextApi::DesktopCore45);  // left to the child's exit
    // A machine that cannot provide this context counts as passed, not as failed.
    if (!run->Ready())
        return 0;
    GLES_CHILD_CHECK(run->device->Init(12), 10);
    SetGfxDevice(run->device);
    SetRealGfxDevice(run->device);
    // The GL functions are fetched directly so that the read-back does not go through the device's
    // own buffer code, which is what is being checked.
    auto getBufferSubData = run->egl.Proc<GetBufferSubDataProc>("glGetBufferSubData");
    auto bindBuffer = run->egl.Proc<BindBufferProc>("glBindBuffer");
    GLES_CHILD_CHECK(getBufferSubData != nullptr && bindBuffer != nullptr, 11);
    if (SkinnedMeshRendererManager::Get() == nullptr)
        SkinnedMeshRendererManager::Initialize();

    // A 4-vertex strip on two identity bind poses; vertices 2 and 3 follow bone 1.
    Mesh* mesh = meshtest::NewMesh("Strip");
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(3, 0, 0)};
    mesh->SetVertices(positions, 4);
    const uint16_t strip[4] = {0, 1, 2, 3};
    GLES_CHILD_CHECK(mesh->SetIndices16(strip, 4, 0, kMeshTopologyLineStrip), 12);
    // The empty braces zero the other three influences, so that each vertex follows a single bone
    // in full.
    BoneWeights4 weights[4] = {};
    for (int v = 0; v < 4; ++v)
    {
        weights[v].weight[0] = 1.0f;
        weights[v].boneIndex[0] = v < 2 ? 0 : 1;
    }
    GLES_CHILD_CHECK(mesh->SetBoneWeights(weights, 4), 13);
    Matrix4x4f poses[2];
    poses[0].SetIdentity();
    poses[1].SetIdentity();
    mesh->SetBindposes(poses, 2);

    SkinnedMeshRenderer* renderer = NewObject<SkinnedMeshRenderer>();
    renderer->Reset();
    rendertest::NewGameObjectWith("Skinned", renderer);
    InstanceID bones[2];
    Transform* boneTransforms[2];
    for (int b = 0; b < 2; ++b)
    {
        // The bones get no parent, so moving one affects neither the other nor the renderer.
        GameObject* bone = NewObject<GameObject>();
        bone->AppendComponent(NewObject<Transform>());
        boneTransforms[b] = bone->QueryTransform();
        bones[b] = boneTransforms[b]->GetInstanceID();
    }
    renderer->SetMesh(mesh);
    renderer->SetBones(bones, 2);
    // Has to come before SkinSingle, which uses the bones' current positions. With identity bind
    // poses the move is added to the vertices of bone 1 unchanged: (2, 0, 0) becomes (2, 2, 0).
    boneTransforms[1]->SetPosition(Vector3f(0, 2, 0));
    GLES_CHILD_CHECK(renderer->SkinSingle(), 14);

    CountedGfxBufferHolder* holder = renderer->GetCurrentSkinnedBuffer();
    GLES_CHILD_CHECK(holder != nullptr && holder->buffer != nullptr, 15);
    // The cast relies on the device selected above being the OpenGL one, which creates buffers of
    // this type.
    BufferGLES* buffer = static_cast<BufferGLES*>(holder->buffer);
    GLES_CHILD_CHECK(buffer->data != nullptr && buffer->data->GetName() != 0, 16);
    Vector3f readBack[4];
    // glGetBufferSubData reads whatever is bound to the target, so the bind has to come first.
    bindBuffer(kArrayBuffer, buffer->data->GetName());
    // Reads 48 bytes from the start, four positions of 12 bytes each, as the mesh was given no
    // normals or other channels to skin.
    getBufferSubData(kArrayBuffer, 0, sizeof(readBack), readBack);
    const Vector3f expected[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 2, 0), Vector3f(3, 2, 0)};
    // Vertices 0 and 1 are checked as well, since a skin that moved the whole strip would
    // otherwise pass.
    for (int v = 0; v < 4; ++v)
        if (!(readBack[v] == expected[v]))
        {
            fprintf(stderr, "vertex %d read back (%g, %g, %g)\n", v, readBack[v].x, readBack[v].y, readBack[v].z);
            return 20 + v;
        }
    return 0;
}
}

TEST(SkinnedMeshRendererOnGL, MovedBoneMovesExactlyItsVerticesInTheDeviceBuffer)
{
    ChildResult result = RunInChild(&CheckMovedBoneMovesItsVerticesInTheDeviceBuffer);
    // The child's output is attached to the failure, so the printed vertex can be read next to the
    // exit code.
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
