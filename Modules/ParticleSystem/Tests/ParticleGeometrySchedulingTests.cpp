// The particle geometry of a pass scheduled on the recording device: where each system's range
// lies in the one chunk, the shared quad-index block after the mesh indices, which renderers get
// no job, the request made of the device, and the job data freed after the jobs.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJobParams.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryScheduling.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/ParticleQuadTestSupport.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace schedulingtests
{
// Runs an action when its game object receives "OnParticleCollision" (a script handler).
class CollisionHandlerProbe : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(CollisionHandlerProbe, Component)
public:
    CollisionHandlerProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    static void InitializeClass()
    {
        GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnParticleCollision, &Receive, GameObject::GetTypeStatic());
    }
    static void Receive(Object* receiver, int32_t, MessageData&)
    {
        CollisionHandlerProbe& self = *static_cast<CollisionHandlerProbe*>(receiver);
        if (self.onReceive)
        {
            auto action = self.onReceive;
            self.onReceive = nullptr;
            action();
        }
    }
    std::function<void()> onReceive;
};
IMPLEMENT_OBJECT_CLASS(CollisionHandlerProbe, {.persistentTypeID = kFirstTestPersistentTypeID + 15803, .callbacks = {.initialize = CollisionHandlerProbe::InitializeClass}})
}

namespace
{
using schedulingtests::CollisionHandlerProbe;

class ParticleGeometryScheduling : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        m_Meshes = std::make_unique<meshtest::MeshTest>();
        playertests::EnsurePlayerObjectModel();
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        if (!JobSystemExists())
            CreateJobSystem(2);
        camera.worldToView.SetTranslate(Vector3f(0.0f, 0.0f, -10.0f));
        camera.farPlane = 100.0f;
        camera.viewSize = 100.0f;
    }
    void TearDown() override
    {
        Finish();
        for (GameObject* go : m_Made)
            DestroyGameObjectHierarchy(*go);
        for (Mesh* mesh : m_MeshesMade)
            meshtest::DestroyMesh(mesh);
        m_Meshes.reset();
    }
    RecordingGfxDevice& Device() { return m_Meshes->device; }

    // A renderer of `mode` whose system holds `count` particles at the origin.
    ParticleSystemRenderer& Make(uint16_t mode, size_t count, const char* name = "Particles")
    {
        GameObject* go = CreateGameObject(name, "Transform", "ParticleSystem", nullptr);
        m_Made.push_back(go);
        ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
        ResetParticles(*system.GetParticles(), count);
        ParticleSystemRenderer& renderer = *go->QueryComponent<ParticleSystemRenderer>();
        renderer.SetRenderMode(mode);
        return renderer;
    }
    // Mesh mode with a mesh of `vertexCount` positions and one triangle.
    ParticleSystemRenderer& MakeMeshSystem(size_t count, uint32_t vertexCount)
    {
        Mesh* mesh = meshtest::NewMesh();
        m_MeshesMade.push_back(mesh);
        std::vector<Vector3f> positions(vertexCount, Vector3f(0.0f, 0.0f, 0.0f));
        mesh->SetVertices(positions.data(), vertexCount);
        const uint16_t triangle[3] = {0, 1, 2};
        EXPECT_TRUE(mesh->SetIndices16(triangle, 3, 0, kMeshTopologyTriangles));
        ParticleSystemRenderer& renderer = Make(kParticleRenderModeMesh, count, "Meshes");
        renderer.SetMesh(PPtr<Mesh>(mesh));
        return renderer;
    }
    uint32_t Schedule(std::vector<ParticleSystemRenderer*> renderers)
    {
        Device().ClearCalls();
        return ScheduleParticleGeometryJobs(Device(), renderers.data(), uint32_t(renderers.size()), camera);
    }
    // Waits for the last batch's jobs and the release of its job data.
    void Finish()
    {
        if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
            manager->WaitForRenderJobs();
    }
    std::vector<std::string> ChunkRequests() const
    {
        std::vector<std::string> out;
        for (const RecordedCall& call : m_Meshes->device.CallsNamed("DynamicVBO::GetChunk"))
            out.push_back(call.arguments);
        return out;
    }

    ParticleGeometryCamera camera;
    std::vector<GameObject*> m_Made;

private:
    std::unique_ptr<meshtest::MeshTest> m_Meshes;
    std::vector<Mesh*> m_MeshesMade;
};

TEST_F(ParticleGeometryScheduling, OneBillboardSystemGetsWholeQuadsAndTheIndexJob)
{
    ParticleSystemRenderer& r = Make(kParticleRenderModeBillboard, 5);
    EXPECT_EQ(Schedule({&r}), 2u);
    // 8 quads of 36-byte vertices, and 48 indices for them.
    EXPECT_EQ(ChunkRequests(), std::vector<std::string>{"36, 32, 48, 0"});
    const ParticleRenderData& data = r.GetRenderData();
    EXPECT_EQ(data.particleCount, 5u);
    EXPECT_EQ(data.firstVertexByte, 0);
    EXPECT_EQ(data.firstIndexByte, 0);
    Finish();
    ASSERT_NE(data.particleChunk.indices, nullptr);
    const uint16_t* indices = data.particleChunk.indices;
    EXPECT_EQ(indices[42], 28);
    EXPECT_EQ(indices[47], 31);
}

TEST_F(ParticleGeometryScheduling, BillboardSystemsShareOneIndexBlockAfterTheMeshIndices)
{
    ParticleSystemRenderer& small = Make(kParticleRenderModeBillboard, 3);
    ParticleSystemRenderer& meshes = MakeMeshSystem(2, 24);
    ParticleSystemRenderer& large = Make(kParticleRenderModeBillboard, 40);
    EXPECT_EQ(Schedule({&small, &meshes, &large}), 4u);
    EXPECT_EQ(meshes.GetRenderData().firstIndexByte, 0);
    EXPECT_EQ(small.GetRenderData().firstIndexByte, 12) << "after the mesh system's 2 x 3 indices";
    EXPECT_EQ(large.GetRenderData().firstIndexByte, 12);
    // Vertices: 16 x 36, then the mesh copies (stride 16) at 576, then the 40 quads.
    EXPECT_EQ(meshes.GetRenderData().firstVertexByte, 576);
    EXPECT_EQ(large.GetRenderData().firstVertexByte, 1368) << "1344 rounded up to a multiple of 36";
    ASSERT_EQ(ChunkRequests().size(), 1u);
    // 1368 + 160 x 36 = 7128 bytes in units of lcm(36, 16) = 144; 6 mesh indices and 6 x 40 quad indices.
    EXPECT_EQ(ChunkRequests()[0], "144, 50, 246, 0");
}

TEST_F(ParticleGeometryScheduling, EachRangeStartsAtAMultipleOfItsOwnStride)
{
    ParticleSystemRenderer& meshes = MakeMeshSystem(1, 3);
    ParticleSystemRenderer& custom = Make(kParticleRenderModeBillboard, 1);
    // Position, normal, colour, UV and size: 40 bytes.
    const uint8_t codes[] = {kVertexStreamPosition, kVertexStreamNormal, kVertexStreamColor, kVertexStreamUV, kVertexStreamSizeX};
    custom.SetActiveVertexStreams(codes, 5);
    EXPECT_EQ(Schedule({&meshes, &custom}), 3u);
    EXPECT_EQ(custom.GetVertexStride(), 40);
    EXPECT_EQ(custom.GetRenderData().firstVertexByte, 80) << "48 bytes of mesh vertices round up to 80";
}

TEST_F(ParticleGeometryScheduling, PassesWithoutBillboardsOrWithoutAnythingDrawable)
{
    ParticleSystemRenderer& meshes = MakeMeshSystem(2, 3);
    ParticleSystemRenderer& none = Make(kParticleRenderModeNone, 4);
    ParticleSystemRenderer& empty = Make(kParticleRenderModeBillboard, 0);
    ParticleSystemRenderer& noMesh = Make(kParticleRenderModeMesh, 4);

    EXPECT_EQ(Schedule({&meshes, &none}), 1u) << "no shared index job";
    EXPECT_EQ(Device().Count("ScheduleDynamicVBOGeometryJobs"), 1u);
    Finish();

    EXPECT_EQ(Schedule({&none, &empty, &noMesh}), 0u);
    EXPECT_EQ(Device().Count("ScheduleDynamicVBOGeometryJobs"), 0u);
    EXPECT_TRUE(ChunkRequests().empty());
    EXPECT_EQ(empty.GetRenderData().particleCount, 0u);
}

TEST_F(ParticleGeometryScheduling, TheSharedIndexBlockStopsAtSixteenBitVertices)
{
    ParticleSystemRenderer& r = Make(kParticleRenderModeBillboard, 20000);
    EXPECT_EQ(Schedule({&r}), 2u);
    ASSERT_EQ(ChunkRequests().size(), 1u);
    EXPECT_EQ(ChunkRequests()[0], "36, 80000, 98304, 0");
}

TEST_F(ParticleGeometryScheduling, ASystemDestroyedWhileItsJobIsPendingIsFreedByTheJob)
{
    ParticleSystemRenderer& r = Make(kParticleRenderModeBillboard, 100);
    EXPECT_EQ(Schedule({&r}), 2u);
    // Destroying the object drops the system's hold; the job's hold keeps the buffer alive until
    // the job ends, which the address sanitizer would catch otherwise.
    GameObject* go = r.GetGameObjectPtr();
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), go));
    DestroyGameObjectHierarchy(*go);
    Finish();
}

// A collision handler that refills a system listed earlier in the pass, while the pass finishes
// the colliding system's update: the refilled system is measured after the handler, so its job
// writes no more than its range.
TEST_F(ParticleGeometryScheduling, AHandlerRefillingAListedSystemGetsItsNewSize)
{
    ParticleSystemRenderer& refilled = Make(kParticleRenderModeBillboard, 4, "Refilled");
    ParticleSystem& target = *refilled.GetGameObjectPtr()->QueryComponent<ParticleSystem>();

    GameObject* floor = CreateGameObject("Floor", "Transform", nullptr);
    m_Made.push_back(floor);
    floor->QueryComponent<Transform>()->SetPosition(Vector3f(0, -1, 0));
    GameObject* go = CreateGameObject("Falling", "Transform", "ParticleSystem", "CollisionHandlerProbe", nullptr);
    m_Made.push_back(go);
    ParticleSystem& falling = *go->QueryComponent<ParticleSystem>();
    ParticleSystemModules& m = *falling.GetModules();
    m.m_ShapeModule.SetEnabled(false);
    m.m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, 0.0f);
    m.m_EmissionModule.m_Bursts[0].time = 0.0f;
    m.m_EmissionModule.m_Bursts[0].countCurve.Reset(kCurveModeConstant, 8.0f);
    m.m_EmissionModule.m_Bursts[0].cycleCount = 1;
    m.m_EmissionModule.SetBurstCount(1);
    m.m_InitialModule.gravityModifier.Reset(kCurveModeConstant, 1.0f);
    m.m_InitialModule.startSpeed.Reset(kCurveModeConstant, 0.0f);
    m.m_InitialModule.startSize.Reset(kCurveModeConstant, 0.2f);
    m.m_InitialModule.startLifetime.Reset(kCurveModeConstant, 10.0f);
    falling.GetMainSettings().startDelay.Reset(kCurveModeConstant, 0.0f);
    falling.GetState().playState = kParticlePlaying;
    falling.GetState().stopEmitting = false;
    falling.GetState().supportsProcedural = false;
    CollisionModule& collision = m.m_CollisionModule;
    collision.SetEnabled(true);
    collision.collisionMessages = true;
    collision.planes[0] = PPtr<Transform>(floor->QueryComponent<Transform>());
    ParticleSystemRenderer& fallingRenderer = *go->QueryComponent<ParticleSystemRenderer>();

    bool handled = false;
    std::vector<Particle> records(100);
    target.GetParticles()->CopyParticle(records.data(), 1, 0);
    for (Particle& p : records)
        p = records[0];
    go->QueryComponent<CollisionHandlerProbe>()->onReceive = [&] {
        target.SetParticles(records.data(), records.size());
        handled = true;
    };
    GetParticleSystemManagerPtr()->SetFrameDeltaTimes(0.05f, 0.05f);
    falling.AddToManager();
    for (int frame = 0; frame < 40 && !handled; ++frame)
    {
        // Each frame leaves the falling system's update pending until the pass synchronises it.
        ParticleSystem::UpdateLiveSystems(0.0);
        ASSERT_TRUE(falling.IsJobPending());
        Schedule({&refilled, &fallingRenderer});
        Finish();
    }
    falling.RemoveFromManager();
    GetParticleSystemManagerPtr()->SetFrameDeltaTimes(1.0f, 0.0f);
    ASSERT_TRUE(handled) << "the particles reached the floor";
    EXPECT_EQ(refilled.GetRenderData().particleCount, 100u);
    const std::vector<std::string> requests = ChunkRequests();
    ASSERT_EQ(requests.size(), 1u);
    // 100 particles take 100 quads of 36-byte vertices; the falling system's follow.
    EXPECT_EQ(fallingRenderer.GetRenderData().firstVertexByte, 400 * 36);
}
} // namespace

namespace
{
// Switches trails on for the renderer's system and gives particle i the records (x, y, 0).
void GiveTrail(ParticleSystemRenderer& renderer, size_t i, std::initializer_list<Vector2f> records, bool lit = false)
{
    ParticleSystem& system = *renderer.GetGameObjectPtr()->QueryComponent<ParticleSystem>();
    system.GetModules()->m_TrailModule.SetEnabled(true);
    system.GetModules()->m_TrailModule.generateLightingData = lit;
    ParticleSystemParticles& particles = *system.GetParticles();
    if (!particles.UsesTrails())
        particles.EnableTrails();
    for (const Vector2f& r : records)
    {
        if (particles.TrailCounts()[i] == particles.GetTrailRingLength())
            particles.LayOutTrails(particles.GetCapacity(), particles.GetTrailRingLength() * 2);
        uint64_t& head = particles.TrailHeads()[i];
        head = (head + 1) % particles.GetTrailRingLength();
        particles.TrailRow(i)[head] = ParticleTrailRecord{r.x, r.y, 0.0f, 0.0f};
        ++particles.TrailCounts()[i];
    }
}
ParticleSystemParticles& ParticlesOf(ParticleSystemRenderer& renderer)
{
    return *renderer.GetGameObjectPtr()->QueryComponent<ParticleSystem>()->GetParticles();
}
}

TEST_F(ParticleGeometryScheduling, ASystemDrawingOnlyTrailsGetsOnlyATrailJob)
{
    ParticleSystemRenderer& r = Make(kParticleRenderModeNone, 2);
    GiveTrail(r, 1, {Vector2f(0, 1)});
    EXPECT_EQ(Schedule({&r}), 1u);
    EXPECT_EQ(Device().Count("ScheduleDynamicVBOGeometryJobs"), 1u);
    EXPECT_EQ(ChunkRequests(), std::vector<std::string>{"24, 6, 0, 1"}) << "one trail of one record, as a triangle strip";
    const ParticleRenderData& data = r.GetRenderData();
    EXPECT_EQ(data.trailVertexCount, 6);
    EXPECT_EQ(data.trailFirstVertexByte, 0);
    EXPECT_FALSE(data.trailHasLightingData);
    // The one job dropped the one hold it was given (the job may already have run, so the count
    // is read once the batch is done).
    Finish();
    EXPECT_EQ(ParticlesOf(r).GetReferenceCount(), 1);
}

TEST_F(ParticleGeometryScheduling, TrailsWithoutRecordsGetNoJob)
{
    ParticleSystemRenderer& r = Make(kParticleRenderModeBillboard, 3);
    GiveTrail(r, 0, {});
    EXPECT_EQ(Schedule({&r}), 2u) << "the particles and their indices only";
    EXPECT_EQ(r.GetRenderData().trailVertexCount, 0);
    EXPECT_EQ(ChunkRequests().size(), 1u);
    Finish();
    EXPECT_EQ(ParticlesOf(r).GetReferenceCount(), 1);
}

// The rings are counted when the pass is scheduled, whatever changed them since the last update
// (here a ring that doubled): the job fills exactly the range the device made for it, which the
// address sanitizer checks, and lit and unlit ranges each start at a multiple of their stride.
TEST_F(ParticleGeometryScheduling, TrailRangesAreSizedFromTheRingsAsScheduled)
{
    ParticleSystemRenderer& unlit = Make(kParticleRenderModeNone, 2, "Unlit");
    GiveTrail(unlit, 0, {Vector2f(0, 1)});
    ParticleSystemRenderer& lit = Make(kParticleRenderModeNone, 1, "Lit");
    GiveTrail(lit, 0, {Vector2f(0, 1), Vector2f(0, 2), Vector2f(0, 3), Vector2f(0, 4), Vector2f(0, 5)}, true);
    EXPECT_EQ(ParticlesOf(lit).GetTrailRingLength(), 8u);
    EXPECT_EQ(Schedule({&unlit, &lit}), 2u);
    EXPECT_EQ(unlit.GetRenderData().trailVertexCount, 6);
    EXPECT_EQ(lit.GetRenderData().trailVertexCount, 14);
    EXPECT_EQ(lit.GetRenderData().trailFirstVertexByte, 156) << "144 bytes of unlit vertices round up to a multiple of 52";
    EXPECT_TRUE(lit.GetRenderData().trailHasLightingData);
    Finish();
    const uint8_t* bytes = static_cast<const uint8_t*>(lit.GetRenderData().trailChunk.vertices);
    ASSERT_NE(bytes, nullptr);
    // The lit strip runs from the particle to its oldest record, (0, 1), its last vertex offset
    // across the trail (along x); the newest, (0, 5), is its second point.
    float last[3], second[3];
    std::memcpy(last, bytes + 156 + 13 * 52, sizeof(last));
    std::memcpy(second, bytes + 156 + 3 * 52, sizeof(second));
    EXPECT_NEAR(last[1], 1.0f, 1e-4f);
    EXPECT_NEAR(second[1], 5.0f, 1e-4f);
}
