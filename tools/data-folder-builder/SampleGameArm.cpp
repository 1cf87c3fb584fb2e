/*
 * Writes into a level an arm that bends at its elbow and a jet of particles, and joins them with
 * the other sample content into whole scenes. AddArmObjects builds one arm from nested objects, a
 * skinned mesh, a clip and a controller; AddArms calls it for the scripted arm and then for a
 * load's copies, which share mesh, material and clip. s_Load decides how many arms and particles
 * are written, so it must be set first. The level must already hold the lit shader. Failures
 * travel up as null or false, and nothing already added is taken back.
 */
#include "tools/data-folder-builder/SampleGameArm.h"
#include <cstdint>
#include <cstring>
#include <vector>
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorController.h"
#include "Runtime/Testing/Animation/ControllerStoredForm.h"
#include "Modules/Animation/ClipBuilding/MuscleClipBuilder.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ControllerConstantBuilder.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"
#include "tools/data-folder-builder/PlacedObjects.h"
#include "tools/data-folder-builder/SampleFrameContent.h"
#include "tools/data-folder-builder/StoredAnimatorController.h"
#include "tools/data-folder-builder/SampleGame2D.h"
#include "tools/data-folder-builder/SampleGameAgent.h"
#include "tools/data-folder-builder/SampleGameUi.h"
#include "tools/data-folder-builder/SampleGameWorld.h"

namespace databuilder
{
namespace
{
// The arm and the particles, as the game's checks (tools/sample-game/check_sample_game.py)
// compute them.
const Vector3f kRootPosition(1.2f, -0.5f, -0.6f);
// Used for both Elbow and Tip, each relative to its parent, so the tip rests at y = 1 in the
// root's space, level with the top ring. The elbow's bind pose is derived from it as well.
const Vector3f kBoneOffset(0.0f, 0.5f, 0.0f);
const float kArmHalfWidth = 0.1f;
// The middle rings lie 0.05 below and above the elbow at 0.5, so only the short band between them
// deforms in the bend; the parts on either side stay rigid.
const float kRingHeights[4] = {0.0f, 0.45f, 0.55f, 1.0f};
const uint8_t kArmTexel[4] = {90, 160, 220, 255};
// Has to equal the name AddArmObjects gives the elbow object: the clip finds the bone by its path
// below the Animator's object.
const char kElbowPath[] = "Elbow";
const float kBendDegrees = 90.0f;
const float kBendSeconds = 1.0f;

const Vector3f kParticlesPosition(-1.0f, -0.4f, -0.9f);
const int32_t kParticleSeed = 4187;
const float kParticleLifetime = 2.0f;
const float kParticleSpeed = 1.0f;
const float kParticleSize = 0.05f;
const float kEmissionRate = 10.0f;
// Far above what the default rate needs: 10 particles a second living 2 seconds make about 20
// alive at once.
const int32_t kMaxParticles = 100;
const char kColoredShaderDescription[] = "Internal-Colored.json";
// The copies of the arm that load benchmarks add stand in rows of ten behind the game's arm.
const int32_t kCopiesPerRow = 10;
const float kCopySpacing = 0.3f;

// Read by AddArms and AddParticles while a level is written, and kept for later levels until it is
// set again.
SampleArmLoad s_Load;

// A box of four rings of four corners, from y = 0 to 1 in the root's space, its two lower rings on
// the root and its two upper ones on the elbow. Vertex 4 r + k is corner k of ring r.
Mesh* AddArmMesh(FileUnderConstruction& level, const Matrix4x4f (&bindPoses)[2])
{
    Mesh* mesh = level.Add<Mesh>();
    if (mesh == nullptr)
        return nullptr;
    mesh->SetName("SampleArm");
    // The corners run round the box in order, which lets the side faces join corner k to corner k
    // + 1.
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uvs;
    std::vector<BoneWeights4> weights;
    for (int ring = 0; ring < 4; ++ring)
        for (const auto& corner : corners)
        {
            positions.push_back(Vector3f(kArmHalfWidth * corner[0], kRingHeights[ring], kArmHalfWidth * corner[1]));
            // The normals point out along the diagonals and are shared by adjoining sides, so the
            // shading runs smoothly round the arm. The caps reuse these vertices and so have no
            // upward or downward normals of their own.
            normals.push_back(Normalize(Vector3f(corner[0], 0.0f, corner[1])));
            uvs.push_back(Vector2f(0.5f, 0.5f));
            // Zeroed first, so that the unused influences carry no weight; each vertex follows one
            // bone fully.
            BoneWeights4 weight = {};
            weight.weight[0] = 1.0f;
            weight.boneIndex[0] = ring < 2 ? 0 : 1;
            weights.push_back(weight);
        }
    std::vector<uint16_t> indices;
    // Front faces are clockwise as seen from outside: the sides between rings, then both caps.
    for (uint16_t ring = 0; ring < 3; ++ring)
        for (uint16_t side = 0; side < 4; ++side)
        {
            // The remainder closes the ring: for ring 0, side 3, a = 3, b = 0, c = 4 and d = 7,
            // giving the triangles 3 7 4 and 3 4 0.
            const uint16_t a = uint16_t(4 * ring + side), b = uint16_t(4 * ring + (side + 1) % 4);
            const uint16_t c = uint16_t(b + 4), d = uint16_t(a + 4);
            indices.insert(indices.end(), {a, d, c, a, c, b});
        }
    // The bottom cap uses vertices 0 to 3 and the top cap 12 to 15. The top one is wound the other
    // way round because it is seen from above.
    indices.insert(indices.end(), {0, 1, 2, 0, 2, 3, 12, 14, 13, 12, 15, 14});
    if (!StoreMesh(*mesh, positions, normals, uvs, indices) || !mesh->SetBoneWeights(weights.data(), uint32_t(weights.size())))
        return nullptr;
    // Pose i belongs to bone index i of the weights, and to entry i of the bones given to the
    // renderer: 0 is the root, 1 the elbow.
    mesh->SetBindposes(bindPoses, 2);
    return mesh;
}

// "Bend": the elbow's Euler z from 0 to 90 degrees over one second, two keys with flat tangents,
// compiled into the form the Animator samples.
AnimationClip* AddBendClip(FileUnderConstruction& level)
{
    AnimationClip* clip = level.Add<AnimationClip>();
    if (clip == nullptr)
        return nullptr;
    clip->SetName("Bend");
    // An Animator plays only clips that are not legacy.
    clip->SetLegacy(false);
    AnimationCurveVec3 curve;
    KeyframeTpl<Vector3f> first(0.0f, Vector3f(0.0f, 0.0f, 0.0f)), last(kBendSeconds, Vector3f(0.0f, 0.0f, kBendDegrees));
    // Flat slopes make the bend ease in and out: 45 degrees at half a second, but only about 14 at
    // a quarter.
    first.inSlope = first.outSlope = last.inSlope = last.outSlope = Vector3f(0.0f, 0.0f, 0.0f);
    curve.AddKey(first);
    curve.AddKey(last);
    clip->AddEulerCurve(curve, core::string(kElbowPath));

    MuscleClipBuildInfo info;
    info.startTime = 0.0f;
    info.stopTime = kBendSeconds;
    // Takes the curve back from the clip, so the compiled form is built from the same keys as the
    // stored curve.
    AddEulerCurve(clip->GetEulerCurves()[0].curve, core::string(kElbowPath), info, true);
    if (!StoreAnimatorClip(*clip, info))
        return nullptr;
    return clip;
}

// One layer: "Idle" (no motion, the default) moves to "Bend" on the trigger "Go" at once (no exit
// time, no duration, no offset).
AnimatorController* AddArmController(FileUnderConstruction& level, AnimationClip& bend, bool bendingInALoop)
{
    // All the constants below are allocated here and refer to one another, so the pool has to live
    // until AddStoredController has stored them.
    ChainedBlockAllocator pool{kMemAnimation};
    const uint32_t kGo = ControllerNameHash("Go");
    const uint32_t types[] = {kTriggerType};
    ValueArrayConstant* layout = CreateValueArrayConstantFromTypes(types, 1, pool);
    // The parameter and the transition's condition are tied together only by this hash; both must
    // use the same one.
    layout->m_ValueArray[0].m_ID = kGo;

    ConditionConstant* condition = AnimationNew<ConditionConstant>(pool);
    condition->m_ConditionMode = kConditionIf;
    condition->m_EventID = kGo;
    TransitionConstant* toBend = AnimationNew<TransitionConstant>(pool);
    // An index into the machine's state array, filled below with Idle at 0 and Bend at 1.
    // Reordering the states means changing this and the default state.
    toBend->m_DestinationState = 1;
    toBend->m_ConditionConstantCount = 1;
    toBend->m_ConditionConstantArray.Set(AnimationNewArray<OffsetPtr<ConditionConstant>>(pool, 1));
    toBend->m_ConditionConstantArray[0].Set(condition);
    toBend->m_HasExitTime = false;
    toBend->m_TransitionDuration = 0.0f;
    toBend->m_TransitionOffset = 0.0f;
    toBend->m_FullPathID = ControllerNameHash("Base Layer.Idle -> Base Layer.Bend");

    StateConstant* idle = AnimationNew<StateConstant>(pool);
    idle->m_NameID = ControllerNameHash("Idle");
    idle->m_PathID = ControllerNameHash("Base Layer");
    idle->m_FullPathID = ControllerNameHash("Base Layer.Idle");
    idle->m_BlendTreeConstantIndexCount = 1;
    idle->m_BlendTreeConstantIndexArray.Set(AnimationNewArray<int32_t>(pool, 1));
    // Minus one stands for no blend tree, so Idle leaves the elbow as it was stored.
    idle->m_BlendTreeConstantIndexArray[0] = -1;
    idle->m_TransitionConstantCount = 1;
    idle->m_TransitionConstantArray.Set(AnimationNewArray<OffsetPtr<TransitionConstant>>(pool, 1));
    idle->m_TransitionConstantArray[0].Set(toBend);

    // This state has no transition out: once entered, the arm stays in it, at the end of the bend
    // or looping.
    StateConstant* bendState = AnimationNew<StateConstant>(pool);
    bendState->m_NameID = ControllerNameHash("Bend");
    bendState->m_PathID = ControllerNameHash("Base Layer");
    bendState->m_FullPathID = ControllerNameHash("Base Layer.Bend");
    bendState->m_Loop = bendingInALoop;
    bendState->m_BlendTreeCount = 1;
    bendState->m_BlendTreeConstantArray.Set(AnimationNewArray<OffsetPtr<BlendTreeConstant>>(pool, 1));
    bendState->m_BlendTreeConstantArray[0].Set(CreateSingleClipBlendTree(0, pool));
    bendState->m_BlendTreeConstantIndexCount = 1;
    bendState->m_BlendTreeConstantIndexArray.Set(AnimationNewArray<int32_t>(pool, 1));
    bendState->m_BlendTreeConstantIndexArray[0] = 0;

    StateMachineConstant* machine = AnimationNew<StateMachineConstant>(pool);
    machine->m_MotionSetCount = 1;
    // The looping variant starts in Bend, so the copies move without a script to set the trigger.
    // Idle and its transition are still stored but are not where it begins.
    machine->m_DefaultState = bendingInALoop ? 1 : 0;
    machine->m_StateConstantCount = 2;
    machine->m_StateConstantArray.Set(AnimationNewArray<OffsetPtr<StateConstant>>(pool, 2));
    machine->m_StateConstantArray[0].Set(idle);
    machine->m_StateConstantArray[1].Set(bendState);
    LayerConstant* layer = CreateLayerConstant(0, 0, pool);

    controllertest::StoredController stored;
    stored.m_Name = bendingInALoop ? "SampleArmBendingInALoop" : "SampleArm";
    stored.constant = CreateControllerConstant(1, &layer, 1, &machine, layout, CreateValueArray(*layout, pool), pool);
    stored.m_AnimationClips.push_back(PPtr<AnimationClip>::FromInstanceID(bend.GetInstanceID()));
    // The constants hold only hashes of names, so the readable strings are handed over beside
    // them.
    return AddStoredController(level, stored, pool, {"Go", "Idle", "Bend", "Base Layer", "Base Layer.Idle", "Base Layer.Bend"},
        "the sample arm's controller");
}

// Places the child kBoneOffset above its parent. The result is null when the object cannot be
// added.
GameObject* AddChildObject(FileUnderConstruction& level, const char* name, GameObject& parent)
{
    GameObject* go = AddGameObject(level, name, parent.QueryComponent<Transform>(), {});
    if (go == nullptr)
        return nullptr;
    go->QueryComponent<Transform>()->SetLocalPositionWithoutNotification(kBoneOffset);
    MarkStoredActive(*go);
    return go;
}

// What every arm shares: the skinned mesh, its material and the clip.
struct ArmAssets
{
    // Null means not made yet; the first call of AddArmObjects fills the members and later calls
    // reuse them.
    Mesh* mesh = nullptr;
    Material* material = nullptr;
    AnimationClip* clip = nullptr;
};

// The bones Root, Elbow and Tip under a root at `position`, with the skinned renderer and the
// Animator on the root; the assets are made when `assets` has none yet.
Animator* AddArmObjects(FileUnderConstruction& level, const char* name, const Vector3f& position, Shader& litShader, ArmAssets& assets,
    AnimatorController* controller)
{
    // Each step runs only if the one before succeeded, so testing the tip covers all three
    // objects.
    GameObject* root = AddPlacedObject(level, name, position);
    GameObject* elbow = root != nullptr ? AddChildObject(level, "Elbow", *root) : nullptr;
    GameObject* tip = elbow != nullptr ? AddChildObject(level, "Tip", *elbow) : nullptr;
    if (tip == nullptr)
        return nullptr;
    // In the root's space the root bone is the identity and the elbow sits half a unit up.
    Matrix4x4f bindPoses[2];
    bindPoses[0].SetIdentity();
    // A bind pose takes a vertex from the root's space into its bone's, the inverse of the bone's
    // resting place: height 0.55 becomes 0.05 above the elbow.
    bindPoses[1].SetTranslate(-1.0f * kBoneOffset);
    // The mesh stands for the material too, as they are made together. The bind poses of the first
    // arm fit every later one because all arms have the same bone offsets.
    if (assets.mesh == nullptr)
    {
        assets.mesh = AddArmMesh(level, bindPoses);
        assets.material = AddTexelMaterial(level, litShader, "SampleArmMaterial", kArmTexel);
    }
    SkinnedMeshRenderer* renderer = AddComponentTo<SkinnedMeshRenderer>(level, *root);
    if (assets.clip == nullptr)
        assets.clip = AddBendClip(level);
    // Without a controller from the caller the arm gets its own, which waits in Idle. If the clip
    // failed, the controller stays null and the common check below reports it.
    if (controller == nullptr && assets.clip != nullptr)
        controller = AddArmController(level, *assets.clip, false);
    Animator* animator = AddComponentTo<Animator>(level, *root);
    if (assets.mesh == nullptr || assets.material == nullptr || renderer == nullptr || controller == nullptr || animator == nullptr)
        return nullptr;
    renderer->SetMesh(assets.mesh);
    // The order must match the bind poses. The tip is left out because no vertex is weighted to
    // it.
    const InstanceID bones[2] = {root->QueryComponent<Transform>()->GetInstanceID(), elbow->QueryComponent<Transform>()->GetInstanceID()};
    renderer->SetBones(bones, 2);
    // The bounds set next are measured in this bone's space: centre and half extents, so x from
    // -1.2 to 1.2 and y from -0.2 to 1.2.
    renderer->SetRootBone(root->QueryComponent<Transform>());
    // Wide enough for every angle of the bend.
    renderer->SetLocalAABB(AABB(Vector3f(0.0f, 0.5f, 0.0f), Vector3f(1.2f, 0.7f, 0.2f)));
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(MaterialReference::FromInstanceID(assets.material->GetInstanceID()), 0);
    renderer->SetCastShadows(0);
    renderer->SetReceiveShadows(false);
    // The pose is evaluated even while the arm is out of view.
    const int32_t kAlwaysAnimate = 0;
    animator->SetCullingMode(kAlwaysAnimate);
    animator->SetUpdateMode(Animator::kUpdateModeNormal);
    animator->SetRuntimeAnimatorControllerID(controller->GetInstanceID());
    return animator;
}

// The game's arm with its script, then the load's copies: no script, one shared controller that
// starts in "Bend" and loops it, so that every copy is evaluated and skinned in every frame.
bool AddArms(FileUnderConstruction& level, Shader& litShader)
{
    ArmAssets assets;
    Animator* animator = AddArmObjects(level, "Root", kRootPosition, litShader, assets, nullptr);
    if (animator == nullptr || !AddScript(level, *animator->GetGameObjectPtr(), "ArmScript"))
        return false;
    // The count includes the game's own arm, so zero or one adds no copies.
    if (s_Load.armCount <= 1)
        return true;
    // The clip is set here: the first arm got its controller from it, and could not have succeeded
    // otherwise.
    AnimatorController* looping = AddArmController(level, *assets.clip, true);
    if (looping == nullptr)
        return false;
    for (int32_t copy = 1; copy < s_Load.armCount; ++copy)
    {
        // Counting starts at 1, so the first row holds nine copies: copy 1 is offset by (0.3, 0,
        // -0.3), copy 10 opens the second row at (0, 0, -0.6), and copy 25 stands at (1.5, 0,
        // -0.9).
        const Vector3f offset(kCopySpacing * float(copy % kCopiesPerRow), 0.0f, -kCopySpacing * float(1 + copy / kCopiesPerRow));
        if (AddArmObjects(level, "ArmCopy", kRootPosition + offset, litShader, assets, looping) == nullptr)
            return false;
    }
    return true;
}

// Adds a thin upward jet: all particles leave one point at 1 unit a second and live 2 seconds, so
// they climb from y = -0.4 to about 1.6.
bool AddParticles(FileUnderConstruction& level)
{
    GameObject* go = AddPlacedObject(level, "Particles", kParticlesPosition);
    ParticleSystem* system = go != nullptr ? AddComponentTo<ParticleSystem>(level, *go) : nullptr;
    ParticleSystemRenderer* renderer = go != nullptr ? AddComponentTo<ParticleSystemRenderer>(level, *go) : nullptr;
    Shader* shader = AddPackedShader(level, kColoredShaderDescription);
    Material* material = level.Add<Material>();
    // The order matters: the system is tested before its modules are asked for.
    if (system == nullptr || renderer == nullptr || shader == nullptr || material == nullptr || system->GetModules() == nullptr)
        return false;
    ParticleSystemMainSettings& settings = system->GetMainSettings();
    settings.randomSeed = kParticleSeed;
    // With automatic seeding on, the fixed seed would not be used and runs would differ.
    settings.autoRandomSeed = false;
    const int32_t kWorldSpace = 1;
    settings.moveWithTransform = kWorldSpace;
    ParticleSystemModules& modules = *system->GetModules();
    InitialModule& main = modules.m_InitialModule;
    main.startLifetime.Reset(kCurveModeConstant, kParticleLifetime);
    main.startSpeed.Reset(kCurveModeConstant, kParticleSpeed);
    main.startSize.Reset(kCurveModeConstant, kParticleSize);
    main.startColor.Reset(kGradientModeColor);
    main.startColor.GetMaxColor() = ColorRGBAf(1.0f, 0.0f, 1.0f, 1.0f);
    main.gravityModifier.Reset(kCurveModeConstant, 0.0f);
    // A load's count is kept alive: each lifetime emits the whole limit.
    main.maxNumParticles = s_Load.particleCount > 0 ? s_Load.particleCount : kMaxParticles;
    EmissionModule& emission = modules.m_EmissionModule;
    // A load of 1000 particles gives 500 a second, which over a lifetime of 2 seconds keeps 1000
    // alive. Zero or less falls back to the default rate and limit.
    emission.m_RateOverTime.Reset(kCurveModeConstant, s_Load.particleCount > 0 ? float(s_Load.particleCount) / kParticleLifetime : kEmissionRate);
    emission.SetBurstCount(0);
    ShapeModule& shape = modules.m_ShapeModule;
    // With no angle and no radius the cone shrinks to a single line, which leaves no spread in
    // start point or direction.
    shape.type = kCone;
    shape.angle = 0.0f;
    shape.radius.value = 0.0f;
    // The cone opens along its local z: turned to +y.
    shape.m_Rotation = Vector3f(-90.0f, 0.0f, 0.0f);

    material->SetName("SampleParticleMaterial");
    material->SetShader(shader);
    const int32_t kBillboard = 0;
    renderer->SetRenderMode(kBillboard);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), 0);
    renderer->SetCastShadows(0);
    renderer->SetReceiveShadows(false);
    return AddScript(level, *go, "ParticleScript");
}
} // namespace

// Copies the load for the levels written after this call; those already written do not change.
void SetSampleGameArmLoad(const SampleArmLoad& load)
{
    s_Load = load;
}

// Needs a level that already holds the lit shader. The lookup takes the first shader found and
// runs before AddParticles adds the particles' own, so the arm cannot pick that one up by mistake.
bool AddSampleGameArmAndParticles(FileUnderConstruction& level)
{
    Shader* litShader = static_cast<Shader*>(level.Find(Shader::GetTypeStatic()));
    if (litShader != nullptr && AddArms(level, *litShader) && AddParticles(level))
        return true;
    ErrorString("The data-folder builder cannot write the sample game's arm or particles");
    return false;
}

// The world goes first, and the arm and particles are written only if it succeeded.
bool AddSampleGameWorldAndArm(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets)
{
    return AddSampleGameWorld(level, folder, buildIndex, assets) && AddSampleGameArmAndParticles(level);
}

// The first part that fails ends the chain. The agent comes after parts that add further shaders,
// yet it also looks up the level's first one for its body.
bool AddWholeSampleGame(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets)
{
    return AddSampleGameWorldAndArm(level, folder, buildIndex, assets) && AddSampleGame2D(level) && AddSampleGameAgent(level) &&
           AddSampleGameUi(level);
}

// Differs from AddSampleGameWorldAndArm only in the function that writes the world; the 2D corner,
// the agent and the UI are not added.
bool AddSampleGameEarlierScene(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets)
{
    return AddSampleGameWorldWithToneInLevel(level, folder, buildIndex, assets) && AddSampleGameArmAndParticles(level);
}
}
