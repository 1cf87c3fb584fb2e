// On Mesa's software renderer with a fixed renderer thread count: the shadow-map pass of a
// directional light with four cascades over 1,000 cube casters (the shadow-map drawing of a
// collected record into a pooled 1024 x 1024 map) against a hand-written GL loop making the same
// depth-only draws with the same viewports into a 16-bit depth framebuffer, with a program
// compiled from the same caster GLSL. Each frame ends with glFinish, so that its rendering is
// counted in it. Compared in CPU time (every thread's) in one run (goal: at most 1.3x).
// Also printed: a frame of the forward job drawing the casters and the plane under them with the
// map (collection, map and receivers) against the same frame without shadows, and the caster
// collection's time per caster.
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include "bench/Graphics/HandGLProgram.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Culling/PerObjectLightLists.h"
#include "Runtime/Camera/ForwardLighting/ForwardLightData.h"
#include "Runtime/Camera/ForwardLighting/ForwardRenderJobs.h"
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/Camera/RenderLoops/ForwardPrepareJob.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ShadowCache.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowBuiltins.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterCollection.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowLightMatrices.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMapRendering.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLDeviceConstants.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Testing/EglContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/Camera/ShadowSceneTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "tools/shaderpack/ShaderPack.h"

namespace
{
// The grid is 32 wide, so 1,000 cubes fill 31 rows and leave 8 cubes in the last one.
const int kCasterCount = 1000;
const int kMapSize = 1024;
const int kCascades = 4;
const int kSize = EglContext::kSurfaceSize;
const uint32_t kGLFramebuffer = 0x8D40, kGLDepthAttachment = 0x8D00;
const uint32_t kGLDepthComponent16 = 0x81A5, kGLDepthComponent = 0x1902, kGLUnsignedShort = 0x1403, kGLNone = 0;
const Vector3f kEye(0.0f, 30.0f, 30.0f);

// The benchmark functions receive only their State, so the device reaches them through this
// pointer. RunBenchmarks sets it before it builds the scene.
GfxDeviceGLES* s_Device = nullptr;

// The nodes keep raw pointers into the slot vectors, so a vector must not be resized while a live
// node points into it.
struct Scene
{
    Shader* shader = nullptr;
    Mesh* cube = nullptr;
    Mesh* plane = nullptr;
    SharedLightData* sun = nullptr;
    // Templates: NewCollectedJob copies them into a record's queue and points the copies at that
    // record's slots.
    std::vector<RenderNode> casterNodes;
    std::vector<RenderNodeMaterial> casterSlots;
    // Slot 0 belongs to the plane and slot i + 1 to cube i, the same order as the nodes of the
    // forward list.
    std::vector<RenderNodeMaterial> forwardSlots;
    // Slots of the long-lived `job`. They are kept apart from frameSlots so that collecting a
    // record for a single frame does not overwrite what this job's nodes point at.
    std::vector<RenderNodeMaterial> jobSlots;
    // Slots of the short-lived records. The next collection overwrites them, so the record using
    // them has to be released first, as ForwardFrame and BM_CasterCollection do.
    std::vector<RenderNodeMaterial> frameSlots;
    MinMaxAABB receivers;
    shadowscene::LookAtCamera camera;
    // Collected once in BuildScene, then drawn by BM_ShadowMapPass and read by BuildHandLoop, so
    // both sides of the comparison draw the same casters.
    ShadowMapJob* job = nullptr;
    CullResultsSharedData* shared = nullptr;
    ForwardRenderLoop* loop = nullptr;
    ForwardPrepareJob* forward = nullptr;
    // The forward job holds a pointer to this record during a shadowed frame, so it lives here and
    // not on ForwardFrame's stack.
    CachedShadowRecord record;
};
Scene s_Scene;

// What the raw GL loop needs, worked out ahead of time by BuildHandLoop so that the timed loop
// does little more than issue GL calls.
struct HandLoop
{
    uint32_t program = 0;
    uint32_t framebuffer = 0;
    uint32_t vao = 0;
    uint32_t buffers[2] = {};
    // -1 is also what GL returns for a uniform the linked program does not have, and glUniform
    // calls on -1 are silently ignored.
    int objectToWorld = -1, matrixVP = -1, lightPosition = -1, shadowBias = -1;
    // Runs parallel to `masks`: entry i of both describes one caster part of the record.
    std::vector<Matrix4x4f> worlds;
    // Bit k set means the part is drawn into cascade k: a mask of 6 (binary 110) draws it into
    // cascades 1 and 2 only.
    std::vector<uint32_t> masks;
    Matrix4x4f cascadeVP[kCascades];
    bool enabled[kCascades] = {};
    int indexCount = 0;
};
HandLoop s_Hand;

// Cube i of the 32-wide grid, scaled to 0.8, one unit above the plane.
RenderNode CubeNode(Mesh* cube, int i, RenderNodeMaterial* slot)
{
    // The row comes from integer division, done before the conversion to float. Cube 33 is column
    // 1, row 1, at x = z = -22.5; cube 999 is column 7, row 31, at x = -13.5, z = 22.5.
    const Vector3f centre(-24.0f + 1.5f * float(i % 32), 1.5f, -24.0f + 1.5f * float(i / 32));
    Matrix4x4f world;
    world.SetScale(Vector3f(0.8f, 0.8f, 0.8f));
    world.Get(0, 3) = centre.x;
    world.Get(1, 3) = centre.y;
    world.Get(2, 3) = centre.z;
    // The half extent of 0.4 is half of the 0.8 scale applied to a unit cube; the two have to
    // change together.
    return shadowscene::MeshNode(cube, world, AABB(centre, Vector3f(0.4f, 0.4f, 0.4f)), slot, true);
}

// A fresh record of the sun over the casters, fitted to the camera, collected on this thread. The
// record's node queue releases its nodes' materials and clears their slots: its nodes get slots of
// their own in `slots`, which must outlive the record.
ShadowMapJob* NewCollectedJob(Scene& scene, std::vector<RenderNodeMaterial>& slots)
{
    ShadowMapJob* job = TOVAN_NEW(ShadowMapJob, kMemTempJobAlloc)(kMemTempJobAlloc, *scene.sun);
    job->width = job->height = kMapSize;
    job->format = kShadowMapFormatShadowMap;
    // The job keeps the address, not a copy, so the scene's bounds must outlive it.
    job->receiverBounds = &scene.receivers;
    // Five boundaries make four adjoining ranges. As fractions of the 80 passed with them, they
    // fall at 0, 5.36, 16, 37.36 and 80.
    const float fractions[kCascades + 1] = {0.0f, 0.067f, 0.2f, 0.467f, 1.0f};
    shadowscene::SetDirectionalShadowView(*job, scene.camera, 80.0f, kCascades, fractions);
    // Must come before the loop takes addresses into the vector. It copies the material pointers
    // without adding references, and it overwrites the earlier entries without releasing them.
    slots = scene.casterSlots;
    for (size_t i = 0; i < scene.casterNodes.size(); ++i)
    {
        // Balances the release done by the record's queue. Without it, every record would use up a
        // reference that belongs to casterSlots.
        slots[i].sharedMaterialData->Retain();
        job->nodeQueue.GetNodeArray().push_back(scene.casterNodes[i]);
        // The copied node still points at the template's slot. Left so, the queue would clear
        // casterSlots, and the next record would start from empty slots.
        job->nodeQueue.GetNodeArray().back().materials = &slots[i];
    }
    // The count and the nodes have to be in place before the collection, which works from this
    // queue.
    job->nodeQueue.SetRendererNodeCount(int32_t(scene.casterNodes.size()));
    CollectShadowCasters(*job);
    return job;
}

// Builds the meshes, the sun, the collected shadow record and the forward job in the order they
// depend on each other. It needs s_Device, and it returns false before creating anything else when
// the shader is not supported.
bool BuildScene(Scene& scene)
{
    scene.shader = glpixeltest::LoadPackedShader("SampleLitTexture.json");
    if (scene.shader == nullptr || !scene.shader->IsSupported())
        return false;
    Material* material = Material::CreateMaterial(scene.shader, 0);
    material->UnshareMaterialData();
    // Set before the slots below acquire the material's data, so that what they hold already has
    // the texture.
    material->GetSharedMaterialData()->m_Properties.SetTextureId(FastPropertyName::FromName("_MainTex"), glpixeltest::UploadWhiteTexel(*s_Device), 2, 0);
    std::vector<Vector3f> positions, normals;
    std::vector<uint16_t> indices;
    glpixeltest::UnitCubeGeometry(positions, normals, indices);
    scene.cube = shadowscene::NewLitMesh(positions, normals, indices);
    // Half the plane's side. The cubes reach from -24.4 to 22.9 on x and z, so they stand well
    // inside its 60 x 60 area.
    const float s = 30.0f;
    // The index list gives both triangles twice, once in each winding, so that back-face culling
    // does not hide the plane from either side.
    scene.plane = shadowscene::NewLitMesh({Vector3f(-s, 0, -s), Vector3f(-s, 0, s), Vector3f(s, 0, s), Vector3f(s, 0, -s)}, std::vector<Vector3f>(4, Vector3f(0, 1, 0)),
                          {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2});

    scene.sun = SharedLightData::Create(kMemDefault);
    scene.sun->m_Type = kLightDirectional;
    // The direction the light travels, about (0.436, -0.873, 0.218) once normalized.
    // BM_RawGLShadowPass has the opposite vector written out as constants, so a change here has to
    // be made there too.
    const Vector3f forward = Normalize(Vector3f(1.0f, -2.0f, 0.5f));
    // This works because the sun is not vertical: a forward along the y axis would make the cross
    // product zero and leave no basis.
    const Vector3f right = Normalize(Cross(Vector3f(0, 1, 0), forward));
    scene.sun->m_LocalToWorld.SetPositionAndBasis(Vector3f(0, 0, 0), right, Cross(forward, right), forward);
    // An orthonormal basis at the origin always inverts.
    (void)scene.sun->m_LocalToWorld.InvertGeneral(scene.sun->m_WorldToLocal);
    scene.sun->m_Color = ColorRGBAf(0.6f, 0.6f, 0.6f, 1.0f);
    scene.sun->m_Intensity = 1.0f;
    scene.sun->m_Shadows.m_Type = 1;
    scene.sun->m_Shadows.m_Strength = 1.0f;
    scene.sun->m_Shadows.m_Bias = 0.05f;
    // Comes after the fields above are set, since it works out values from them.
    scene.sun->ComputeDerived();

    // Both vectors get their final size before any node takes the address of a slot; growing them
    // later would leave the nodes with dangling pointers.
    scene.casterSlots.resize(kCasterCount);
    scene.forwardSlots.resize(kCasterCount + 1);
    for (RenderNodeMaterial& slot : scene.casterSlots)
        slot = {material->AcquireSharedMaterialData(), -1};
    for (RenderNodeMaterial& slot : scene.forwardSlots)
        slot = {material->AcquireSharedMaterialData(), -1};
    for (int i = 0; i < kCasterCount; ++i)
        scene.casterNodes.push_back(CubeNode(scene.cube, i, &scene.casterSlots[size_t(i)]));
    // The plane is flat, so its bounds are given a thickness of 0.02 instead of none.
    scene.receivers = MinMaxAABB(Vector3f(-s, -0.01f, -s), Vector3f(s, 0.01f, s));
    scene.camera = shadowscene::MakeLookAtCamera(kEye, 60.0f, 0.3f, 200.0f);
    scene.job = NewCollectedJob(scene, scene.jobSlots);

    // The forward list: the plane (receiving) and the casters, one base pass each.
    scene.shared = TOVAN_NEW(CullResultsSharedData, kMemRenderer)(kMemRenderer);
    Matrix4x4f planeWorld;
    planeWorld.SetIdentity();
    // The plane has to go in first: the receiver registered below and the flag ForwardFrame
    // switches both refer to index 0.
    scene.shared->nodeQueue.GetNodeArray().push_back(
        shadowscene::MeshNode(scene.plane, planeWorld, AABB(Vector3f(0, 0, 0), Vector3f(s, 0.01f, s)), &scene.forwardSlots[0], false));
    for (int i = 0; i < kCasterCount; ++i)
        scene.shared->nodeQueue.GetNodeArray().push_back(CubeNode(scene.cube, i, &scene.forwardSlots[size_t(i) + 1]));
    scene.shared->nodeQueue.SetRendererNodeCount(kCasterCount + 1);
    ActiveLight light;
    // Clears the fields not assigned below. The cast to void* keeps the compiler from warning
    // about a memset over a class type.
    std::memset(static_cast<void*>(&light), 0, sizeof(light));
    light.light = scene.sun;
    light.castsShadows = true;
    light.luminance = 1.0f;
    light.lightType = kLightDirectional;
    // The light list holds the sun as well as scene.sun, so it gets a reference of its own.
    scene.sun->AddRef();
    scene.shared->lights.lights.push_back(light);
    scene.shared->lights.hasMainLight = true;
    scene.shared->lights.numDirLights = 1;
    {
        // The light lists are built from the nodes and the lights, so this has to follow the
        // filling of both.
        LightListInput input;
        input.nodes = &scene.shared->nodeQueue;
        input.lights = &scene.shared->lights;
        ScheduleLightListJobs(input, scene.shared->perObjectLightEntries, scene.shared->perObjectLightOffsets, scene.shared->perObjectLightFence);
    }
    scene.loop = CreateForwardRenderLoop(nullptr, *scene.shared);
    dynamic_array<ForwardRenderObject> objects(kMemTempAlloc);
    // Objects are pushed in node order, so object i is node i and one index serves for both in the
    // loops below.
    for (int i = 0; i <= kCasterCount; ++i)
    {
        ForwardRenderObject object;
        std::memset(static_cast<void*>(&object), 0, sizeof(object));
        object.shader = scene.shader;
        object.nodeIndex = i;
        object.renderQueue = 2000;
        objects.push_back(object);
    }
    scene.forward = TOVAN_NEW(ForwardPrepareJob, kMemTempJobAlloc)(*scene.loop, objects);
    for (uint32_t i = 0; i <= uint32_t(kCasterCount); ++i)
        FillForwardLightData(*scene.forward, ForwardLightRequest{i, i, false, false, 1, 1.0f});
    // Only the plane is registered as a receiver; the cubes cast shadows but do not sample the
    // map.
    scene.forward->AddReceiver(0, scene.shared->nodeQueue.GetNode(0).rendererData.worldBounds);
    ShaderPass* base = scene.shader->GetParsedForm()->GetSubShader(0).GetPass(0);
    // One record per object, with the shader's first pass. The last field packs two things: the
    // first-pass flag and, shifted above it, the pass type.
    for (int i = 0; i <= kCasterCount; ++i)
        scene.forward->GetDrawRecords().push_back(
            ForwardDrawRecord{base, i, uint32_t(kForwardFirstPass) | (uint32_t(kPassTypeForwardBase) << kForwardLightModeShift)});
    return true;
}

// The same draws as the record: its cascades' view-projections, as the device converts them, and
// each caster's cascade mask.
void BuildHandLoop(GLEntryPoints& gl, const Scene& scene)
{
    // The device keeps its own vertex array bound and mirrors GL's bindings: they are put back.
    GLint savedVertexArray = 0, savedProgram = 0, savedArrayBuffer = 0, savedFramebuffer = 0;
    gl.glGetIntegerv(0x85B5 /* vertex array binding */, &savedVertexArray);
    gl.glGetIntegerv(0x8B8D /* current program */, &savedProgram);
    gl.glGetIntegerv(0x8894 /* array buffer binding */, &savedArrayBuffer);
    gl.glGetIntegerv(0x8CA6 /* draw framebuffer binding */, &savedFramebuffer);
    const std::string source = handgl::ReadShaderSource("ShadowCaster.glsl");
    s_Hand.program = gl.glCreateProgram();
    gl.glAttachShader(s_Hand.program, handgl::CompileStage(gl, handgl::kVertexShader, source, "VERTEX"));
    gl.glAttachShader(s_Hand.program, handgl::CompileStage(gl, handgl::kFragmentShader, source, "FRAGMENT"));
    // Attribute locations take effect only at link time, so they are bound before glLinkProgram.
    // They match indices 0 and 1 of the vertex layout set up below.
    gl.glBindAttribLocation(s_Hand.program, 0, "in_POSITION0");
    gl.glBindAttribLocation(s_Hand.program, 1, "in_NORMAL0");
    gl.glLinkProgram(s_Hand.program);
    s_Hand.objectToWorld = gl.glGetUniformLocation(s_Hand.program, "hlslcc_mtx4x4tovan_ObjectToWorld");
    s_Hand.matrixVP = gl.glGetUniformLocation(s_Hand.program, "hlslcc_mtx4x4tovan_MatrixVP");
    s_Hand.lightPosition = gl.glGetUniformLocation(s_Hand.program, "_WorldSpaceLightPos0");
    s_Hand.shadowBias = gl.glGetUniformLocation(s_Hand.program, "tovan_LightShadowBias");

    uint32_t depth = 0;
    gl.glGenTextures(1, &depth);
    gl.glBindTexture(GL_TEXTURE_2D, depth);
    // A null pointer allocates the storage without filling it; the clear at the start of each raw
    // pass gives it its contents.
    gl.glTexImage2D(GL_TEXTURE_2D, 0, kGLDepthComponent16, kMapSize, kMapSize, 0, kGLDepthComponent, kGLUnsignedShort, nullptr);
    gl.glGenFramebuffers(1, &s_Hand.framebuffer);
    gl.glBindFramebuffer(kGLFramebuffer, s_Hand.framebuffer);
    gl.glFramebufferTexture2D(kGLFramebuffer, kGLDepthAttachment, GL_TEXTURE_2D, depth, 0);
    // There is no colour attachment, so drawing and reading colour are turned off. This is state
    // of the framebuffer object and has to be set while it is bound.
    gl.glDrawBuffer(kGLNone);
    gl.glReadBuffer(kGLNone);

    std::vector<Vector3f> positions, normals;
    std::vector<uint16_t> indices;
    glpixeltest::UnitCubeGeometry(positions, normals, indices);
    // Six floats per vertex, position then normal: a stride of 24 bytes, with the normal at byte
    // 12.
    std::vector<float> interleaved;
    for (size_t v = 0; v < positions.size(); ++v)
        interleaved.insert(interleaved.end(), {positions[v].x, positions[v].y, positions[v].z, normals[v].x, normals[v].y, normals[v].z});
    gl.glGenVertexArrays(1, &s_Hand.vao);
    gl.glBindVertexArray(s_Hand.vao);
    gl.glGenBuffers(2, s_Hand.buffers);
    gl.glBindBuffer(GL_ARRAY_BUFFER, s_Hand.buffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(interleaved.size() * sizeof(float)), interleaved.data(), GL_STATIC_DRAW);
    // The element buffer binding is stored in the vertex array, so the array has to be bound
    // already. The array buffer binding is not; glVertexAttribPointer captures it for each
    // attribute.
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s_Hand.buffers[1]);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(), GL_STATIC_DRAW);
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    gl.glEnableVertexAttribArray(1);
    gl.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    s_Hand.indexCount = int(indices.size());
    // Restoring the vertex array also takes the element buffer binding away with it, so that
    // binding needs no restoring of its own.
    gl.glBindVertexArray(GLuint(savedVertexArray));
    gl.glUseProgram(GLuint(savedProgram));
    gl.glBindBuffer(GL_ARRAY_BUFFER, GLuint(savedArrayBuffer));
    gl.glBindFramebuffer(kGLFramebuffer, GLuint(savedFramebuffer));

    // Reads the result of the collection, so BuildScene must have run first.
    const ShadowMapJob& job = *scene.job;
    for (const ShadowCasterPart& part : job.casterParts)
    {
        s_Hand.worlds.push_back(job.nodeQueue.GetNode(uint32_t(part.nodeIndex)).rendererData.worldMatrix);
        s_Hand.masks.push_back(part.splitMask);
    }
    for (int k = 0; k < kCascades; ++k)
    {
        s_Hand.enabled[k] = job.cascades[k].enabled;
        Matrix4x4f deviceProjection;
        GetShadowDeviceProjection(job.cascades[k].projection, false, false, deviceProjection);
        // Starts from the projection and multiplies the view on its right, giving projection *
        // view, so that a point goes through the view first.
        s_Hand.cascadeVP[k] = deviceProjection;
        s_Hand.cascadeVP[k] *= job.cascades[k].view;
    }
}

void BM_ShadowMapPass(benchmark::State& state)
{
    Scene& scene = s_Scene;
    for (auto _ : state)
    {
        // Draws the same collected job again in every iteration, so the collection is not part of
        // this time.
        RenderTexture* map = RenderShadowMap(*s_Device, *scene.job, GetDefaultPassContext(), 0);
        // Given back within the iteration, so that the pool can hand the map out again to the next
        // one.
        GiveShadowTextureBack(map);
        s_Device->GetApi().gl.glFinish();
    }
}

void BM_RawGLShadowPass(benchmark::State& state)
{
    GLEntryPoints& gl = s_Device->GetApi().gl;
    // Four cascades share the map as a 2 x 2 grid of 512 x 512 cells.
    const int cell = kMapSize / 2;
    for (auto _ : state)
    {
        // The loop sets the state it relies on in every iteration, since the engine's runs before
        // it may have left GL in another state.
        gl.glBindFramebuffer(kGLFramebuffer, s_Hand.framebuffer);
        // The scissor test and the depth mask also apply to glClear: with a scissor on, or depth
        // writes off, the old depths would stay.
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glDepthMask(GL_TRUE);
        gl.glEnable(GL_DEPTH_TEST);
        gl.glDepthFunc(GL_LEQUAL);
        gl.glEnable(GL_CULL_FACE);
        gl.glViewport(0, 0, kMapSize, kMapSize);
        gl.glClearDepthf(1.0f);
        gl.glClear(GL_DEPTH_BUFFER_BIT);
        gl.glUseProgram(s_Hand.program);
        gl.glBindVertexArray(s_Hand.vao);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s_Hand.buffers[1]);
        // The sun's forward, negated and rounded to three places. The zero w marks a direction and
        // not a position.
        const float towardsLight[4] = {-0.436f, 0.873f, -0.218f, 0.0f};
        const float bias[4] = {0.0f, 1.0f, 0.0f, 0.0f};
        gl.glUniform4fv(s_Hand.lightPosition, 1, towardsLight);
        gl.glUniform4fv(s_Hand.shadowBias, 1, bias);
        for (int k = 0; k < kCascades; ++k)
        {
            if (!s_Hand.enabled[k])
                continue;
            // Column k % 2, row k / 2: cascade 1 starts at (512, 0), cascade 2 at (0, 512) and
            // cascade 3 at (512, 512).
            gl.glViewport((k % 2) * cell, (k / 2) * cell, cell, cell);
            // The program holds its matrices as arrays of four vec4, so they are uploaded with
            // glUniform4fv and a count of 4 instead of a matrix call.
            gl.glUniform4fv(s_Hand.matrixVP, 4, s_Hand.cascadeVP[k].m_Data);
            for (size_t i = 0; i < s_Hand.worlds.size(); ++i)
            {
                // Parts outside this cascade are left out, as the collected mask says, which keeps
                // the draws equal to the record's.
                if ((s_Hand.masks[i] & (1u << k)) == 0)
                    continue;
                gl.glUniform4fv(s_Hand.objectToWorld, 4, s_Hand.worlds[i].m_Data);
                gl.glDrawElements(GL_TRIANGLES, GLsizei(s_Hand.indexCount), GL_UNSIGNED_SHORT, nullptr);
            }
        }
        gl.glFinish();
    }
}

// One frame of the forward job over the plane and the casters, with or without the shadow map
// (its collection, its drawing and the plane sampling it).
void ForwardFrame(bool shadows)
{
    Scene& scene = s_Scene;
    RenderTexture* map = nullptr;
    ShadowMapJob* job = nullptr;
    if (shadows)
    {
        // Collected anew for each frame, so that the cost of the collection is counted in the
        // shadowed frame.
        job = NewCollectedJob(scene, scene.frameSlots);
        map = RenderShadowMap(*s_Device, *job, GetDefaultPassContext(), 0);
        std::memset(static_cast<void*>(&scene.record), 0, sizeof(scene.record));
        scene.record.shadowMap = map;
        // Copies every matrix the record has room for, not just the kCascades in use, so that none
        // depends on the clearing above.
        for (int k = 0; k < kMaxShadowCascades; ++k)
            scene.record.worldToShadow[k] = job->worldToShadow[k];
        // Drawing the map made it the render target. This goes back to the default one, so that
        // the viewport and the clear below apply to the frame.
        RenderTexture::SetActive(nullptr);
    }
    // The two shadow settings are written on every call, because the shadowed and the unshadowed
    // benchmark share this forward job and would otherwise inherit each other's state.
    scene.forward->GetObjectLights()[0].receivesShadows = shadows;
    scene.forward->GetMainShadowLight().cacheEntry = shadows ? &scene.record : nullptr;
    RectInt viewport;
    viewport.width = kSize;
    viewport.height = kSize;
    s_Device->SetViewport(viewport);
    s_Device->SetProjectionMatrix(scene.camera.projection);
    s_Device->SetViewMatrix(scene.camera.view);
    const float clear[4] = {0.0f, 0.0f, 0.25f, 1.0f};
    s_Device->Clear(kClearColor | kClearDepth, clear, 1.0f, 0);
    ForwardRenderSetup setup;
    setup.job = scene.forward;
    setup.blocks = &GetForwardLightBlocks();
    setup.queue = &scene.shared->nodeQueue;
    RunForwardRenderJobs(setup, 1, GetDefaultPassContext());
    // The map goes back only after the forward jobs have run, as the plane samples it. With
    // shadows off, this call and the next are handed null.
    GiveShadowTextureBack(map);
    ShadowMapJob::Release(job);
    s_Device->GetApi().gl.glFinish();
}

void BM_FrameShadowsOn(benchmark::State& state)
{
    for (auto _ : state)
        ForwardFrame(true);
}

void BM_FrameShadowsOff(benchmark::State& state)
{
    for (auto _ : state)
        ForwardFrame(false);
}

void BM_CasterCollection(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The time covers the whole making of a record: copying the slots and nodes, retaining the
        // materials, setting the view and collecting.
        ShadowMapJob* job = NewCollectedJob(s_Scene, s_Scene.frameSlots);
        // Has to happen before the next iteration, which overwrites the frameSlots this job's
        // nodes point at.
        ShadowMapJob::Release(job);
    }
    // Counting casters as items makes the reported rate casters per second; its inverse is the
    // time per caster.
    state.SetItemsProcessed(state.iterations() * kCasterCount);
}

// Runs with a live device and returns the process's exit code: 1 when the scene cannot be built,
// otherwise 0, whether or not the goal is met.
int RunBenchmarks(GfxDeviceGLES& device)
{
    s_Device = &device;
    if (!BuildScene(s_Scene))
    {
        fprintf(stderr, "the project's lit shader is not supported\n");
        return 1;
    }
    BuildHandLoop(device.GetApi().gl, s_Scene);
    // The hand loop changed bindings behind the device's back.
    device.InvalidateState();
    BenchAddEnvironmentContext("LP_NUM_THREADS");
    // Printed with the results because the number of parts, together with their cascade masks,
    // decides how many draws a pass makes.
    benchmark::AddCustomContext("caster parts", std::to_string(s_Scene.job->casterParts.size()));
    BenchRatioReporter reporter(BenchClock::kCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered functions, and the ratios can be worked out only after
    // the benchmarks have run.
    reporter.TimeRatio("BM_ShadowMapPass", "BM_RawGLShadowPass", TimeGoal::AtMost(1.3));
    reporter.TimeRatio("BM_FrameShadowsOn", "BM_FrameShadowsOff", TimeGoal::None("the cost of shadows"));
    return 0;
}
}

// The engine's runs come first: the hand loop leaves GL state the device's mirror does not know.
BENCHMARK(BM_CasterCollection)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameShadowsOff)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameShadowsOn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShadowMapPass)->Unit(benchmark::kMicrosecond);
// Benchmarks run in the order they are registered, so this line has to stay last.
BENCHMARK(BM_RawGLShadowPass)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Set before the GL context exists, because the renderer reads it when it starts up. The final
    // 0 keeps a value already in the environment.
    setenv("LP_NUM_THREADS", "2", 0);
    benchmark::Initialize(&argc, argv);
    shaderruntimetests::EnsureShaderObjectModel();
    cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
    cameragltest::SoftwareGLRun options;
    options.renderTextures = true;
    const int result = cameragltest::RunOnSoftwareGL(options, RunBenchmarks);
    benchmark::Shutdown();
    // _exit runs no static destructors or exit handlers and does not flush stdio, so buffered
    // results would be lost without this call.
    fflush(stdout);
    _exit(result);
}
