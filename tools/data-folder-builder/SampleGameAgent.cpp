#include "tools/data-folder-builder/SampleGameAgent.h"
#include "Modules/AI/Builder/NavMeshBuildQueue.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/NavMeshData.h"
#include "Modules/AI/NavMeshSettings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"
#include "tools/data-folder-builder/PlacedObjects.h"
#include "tools/data-folder-builder/PrimitiveMeshes.h"
#include "tools/data-folder-builder/SampleGameWorld.h"

namespace databuilder
{
namespace
{
// The world's ground and cube (as SampleGameWorld.cpp and SampleFrameContent.cpp place them) and
// the agent, as the game's check (tools/sample-game/check_sample_agent.py) computes from them.
const Vector3f kGroundCentre(0.0f, -0.51f, 0.0f);
const Vector3f kGroundSize(8.0f, 0.02f, 8.0f);
const Vector3f kCubeCentre(0.0f, 0.0f, 0.0f);
const Vector3f kCubeSize(1.0f, 1.0f, 1.0f);
const float kAgentRadius = 0.2f;
const float kAgentHeight = 1.0f;
const float kAgentSlope = 45.0f;
const float kAgentStep = 0.3f;
// At the first frame's capture the agent stands in front of the cube's right side, clear of the
// tile row above it.
const Vector3f kAgentStart(-3.0f, -0.5f, 1.5f);
const float kAgentSpeed = 2.0f;
const float kAgentAcceleration = 8.0f;
const float kAgentAngularSpeed = 720.0f;
const float kAgentStoppingDistance = 0.05f;
// The body drawn at the agent: a lit cylinder of the agent's radius standing on its position, in
// a colour of its own; it casts no shadow, so that the shadow check judges the cube's alone.
const float kBodyHeight = 0.6f;
const uint8_t kBodyTexel[4] = {40, 200, 190, 255};
bool gBodyRendererOff = false;

Tovan::NavMeshBuildSource BoxSource(const Vector3f& centre, const Vector3f& size)
{
    Tovan::NavMeshBuildSource source = {};
    source.transform.SetTR(centre, Quaternionf(0, 0, 0, 1));
    source.size = size;
    source.shape = Tovan::kBuildSourceBox;
    source.area = 0;
    return source;
}

// The build's tiles are voxelised by jobs: the builder's program has no job system of its own, so
// the bake brings one up for its length.
bool BakeNavMesh(Tovan::NavMeshData& data)
{
    Tovan::NavMeshBuildSettings settings;
    settings.agentRadius = kAgentRadius;
    settings.agentHeight = kAgentHeight;
    settings.agentSlope = kAgentSlope;
    settings.agentClimb = kAgentStep;
    const Tovan::NavMeshBuildSource sources[] = {BoxSource(kGroundCentre, kGroundSize), BoxSource(kCubeCentre, kCubeSize)};
    // Everything from below the ground to above the cube.
    const AABB bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f * kGroundSize.x, 1.0f, 0.5f * kGroundSize.z));
    const bool ownJobs = !JobSystemExists();
    if (ownJobs)
        CreateJobSystem(2);
    Tovan::UpdateNavMeshData(data, settings, sources, 2, bounds);
    if (ownJobs)
    {
        StopJobSystem();
        DestroyJobSystem();
    }
    return !data.m_NavMeshTiles.empty();
}

// The primitive cylinder (radius 0.5 from y = -1 to 1) shrunk to the body and raised onto its base.
Mesh* AddBodyMesh(FileUnderConstruction& level)
{
    PrimitiveGeometry geometry;
    Mesh* mesh = MakePrimitiveGeometry("New-Cylinder.fbx", geometry) ? level.Add<Mesh>() : nullptr;
    if (mesh == nullptr)
        return nullptr;
    const float across = 2.0f * kAgentRadius, along = 0.5f * kBodyHeight;
    for (Vector3f& p : geometry.positions)
        p = Vector3f(p.x * across, p.y * along + along, p.z * across);
    mesh->SetName("SampleAgentBody");
    return FillPrimitiveMesh(geometry, *mesh) ? mesh : nullptr;
}

bool AddBody(FileUnderConstruction& level, GameObject& go)
{
    // The first frame's lit shader, the first the level holds.
    Shader* shader = static_cast<Shader*>(level.Find(Shader::GetTypeStatic()));
    Mesh* mesh = AddBodyMesh(level);
    Material* material = shader != nullptr ? AddTexelMaterial(level, *shader, "SampleAgentMaterial", kBodyTexel) : nullptr;
    if (mesh == nullptr || material == nullptr || !AddRenderer(level, go, *mesh, *material, false, false))
        return false;
    MeshRenderer* renderer = go.QueryComponent<MeshRenderer>();
    if (renderer == nullptr)
        return false;
    if (gBodyRendererOff)
        renderer->SetEnabled(false);
    return true;
}

bool AddAgent(FileUnderConstruction& level)
{
    GameObject* go = AddPlacedObject(level, "Agent", kAgentStart);
    Tovan::NavMeshAgent* agent = go != nullptr ? AddComponentTo<Tovan::NavMeshAgent>(level, *go) : nullptr;
    if (agent == nullptr || !AddBody(level, *go))
        return false;
    agent->SetRadius(kAgentRadius);
    agent->SetHeight(kAgentHeight);
    agent->SetSpeed(kAgentSpeed);
    agent->SetAcceleration(kAgentAcceleration);
    agent->SetAngularSpeed(kAgentAngularSpeed);
    agent->SetStoppingDistance(kAgentStoppingDistance);
    agent->SetAutoBraking(true);
    return AddScript(level, *go, "AgentScript");
}
} // namespace

void SetSampleAgentRendererOff(bool off)
{
    gBodyRendererOff = off;
}

bool AddSampleGameAgent(FileUnderConstruction& level)
{
    Tovan::NavMeshSettings* settings = static_cast<Tovan::NavMeshSettings*>(level.Find(Tovan::NavMeshSettings::GetTypeStatic()));
    Tovan::NavMeshData* data = settings != nullptr ? level.Add<Tovan::NavMeshData>() : nullptr;
    if (data == nullptr || !BakeNavMesh(*data) || !AddAgent(level))
    {
        ErrorString("The data-folder builder cannot bake the sample game's navmesh or write its agent");
        return false;
    }
    data->SetName("SampleNavMesh");
    settings->m_NavMeshData = PPtr<Tovan::NavMeshData>(data);
    return true;
}
}
