/*
 * Writes the levels for a set of 2D physics runs: a free fall, boxes or particles landing on a
 * ground, a ball on a row of tiles, a motorised hinge with a one-way platform, and a body moved by
 * an animation. Each public function builds its objects through file-local helpers, attaches
 * script classes by name and returns true only if every piece was made. Checks are chained so that
 * the first failure stops the rest, and the public function logs one message for the whole run.
 * Objects added before a failure stay in the level.
 */
#include "tools/data-folder-builder/Physics2DRunBody.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Modules/Animation/ClipBuilding/MuscleClipBuilder.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipMotion.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Modules/Grid/Grid.h"
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/CircleCollider2D.h"
#include "Modules/Physics2D/CompositeCollider2D.h"
#include "Modules/Physics2D/Effectors/ContactEffectors2D.h"
#include "Modules/Physics2D/Joints/HingeJoint2D.h"
#include "Modules/Physics2D/Tilemap/TilemapCollider2D.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"
#include "tools/data-folder-builder/PlacedObjects.h"
#include "tools/data-folder-builder/StoredAnimatorController.h"
#include "tools/data-folder-builder/TileScene.h"

namespace databuilder
{
// The unnamed parameters keep the signature that all the run functions here share; this run needs
// only the level.
bool AddPhysics2DRunBody(FileUnderConstruction& level, const std::string&, int, std::vector<Object*>&)
{
    GameObject* go = AddPlacedObject(level, "Body2D", Vector3f(0.0f, 10.0f, 0.0f));
    if (go != nullptr && AddComponentTo<Rigidbody2D>(level, *go) != nullptr && AddScript(level, *go, "Rigidbody2DFallBody"))
        return true;
    ErrorString("The data-folder builder cannot write the 2D physics run's body");
    return false;
}

namespace
{
// The static ground both runs stand on: 10 x 1 centred at the origin, its top at y = 0.5.
GameObject* AddGround(FileUnderConstruction& level)
{
    // Without a Rigidbody2D the collider counts as static, so gravity does not move it. It spans x
    // from -5 to 5 and y from -0.5 to 0.5.
    GameObject* ground = AddPlacedObject(level, "Ground2D", Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider2D* box = ground ? AddComponentTo<BoxCollider2D>(level, *ground) : nullptr;
    if (box == nullptr)
        return nullptr;
    box->SetSize(Vector2f(10.0f, 1.0f));
    return ground;
}

// Particles of size 0.2 dropped from y = 3 under gravity, colliding with the 2D world.
bool AddFallingParticles(FileUnderConstruction& level)
{
    GameObject* go = AddPlacedObject(level, "Particles2D", Vector3f(0.0f, 3.0f, 0.0f));
    ParticleSystem* system = go != nullptr ? AddComponentTo<ParticleSystem>(level, *go) : nullptr;
    if (system == nullptr || system->GetModules() == nullptr)
        return false;
    const int32_t kWorldSpace = 1;
    // Particles are simulated in world space, so once emitted they do not follow the emitter's
    // Transform.
    system->GetMainSettings().moveWithTransform = kWorldSpace;
    // With automatic seeding off, the system uses its stored seed, so repeated runs start from the
    // same random sequence.
    system->GetMainSettings().autoRandomSeed = false;
    ParticleSystemModules& modules = *system->GetModules();
    InitialModule& main = modules.m_InitialModule;
    main.startLifetime.Reset(kCurveModeConstant, 10.0f);
    // No start speed and, further down, no emission shape: the particles begin at the emitter and
    // gravity alone sets them moving.
    main.startSpeed.Reset(kCurveModeConstant, 0.0f);
    main.startSize.Reset(kCurveModeConstant, 0.2f);
    main.gravityModifier.Reset(kCurveModeConstant, 1.0f);
    // Ten particles a second living ten seconds would add up to 100, so this cap is what limits
    // them: it is reached after about 5 seconds, and emission then waits for the first ones to
    // expire.
    main.maxNumParticles = 50;
    modules.m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, 10.0f);
    modules.m_EmissionModule.SetBurstCount(0);
    modules.m_ShapeModule.SetEnabled(false);
    CollisionModule& collision = modules.m_CollisionModule;
    collision.SetEnabled(true);
    collision.type = kCollisionTypeWorld;
    collision.collisionMode = kCollisionMode2D;
    collision.quality = kCollisionQualityHigh;
    // Needed for the script to be told of hits; without it the particles would still bounce but no
    // collision message would be sent.
    collision.collisionMessages = true;
    return AddScript(level, *go, "Physics2DQueriesParticles");
}
} // namespace

bool AddPhysics2DParticleRun(FileUnderConstruction& level, const std::string&, int, std::vector<Object*>&)
{
    GameObject* ground = AddGround(level);
    if (ground != nullptr && AddScript(level, *ground, "Physics2DQueriesRun") && AddFallingParticles(level))
        return true;
    ErrorString("The data-folder builder cannot write the 2D particle run's objects");
    return false;
}

// The 2D scene of the sample game: three boxes with bodies falling from different heights onto
// the static ground, so that they land one after another, each with the logging script.
bool AddPhysics2DCollisionRun(FileUnderConstruction& level, const std::string&, int, std::vector<Object*>&)
{
    struct Drop
    {
        const char* name;
        Vector3f start;
    };
    // The unit boxes' undersides start at y = 2.5, 3.5 and 4.5 and fall 2, 3 and 4 units to the
    // ground's top at 0.5. With a gravity of 9.81 they land after about 0.64, 0.78 and 0.90
    // seconds. They are 3 apart in x, so they do not touch each other, and the outer edges at -3.5
    // and 3.5 stay over the ground.
    const Drop drops[] = {{"Box2D_A", Vector3f(-3.0f, 3.0f, 0.0f)}, {"Box2D_B", Vector3f(0.0f, 4.0f, 0.0f)}, {"Box2D_C", Vector3f(3.0f, 5.0f, 0.0f)}};
    // Carries success through the loop: once it is false, the remaining drops add nothing and it
    // stays false.
    bool written = AddGround(level) != nullptr;
    for (const Drop& drop : drops)
    {
        GameObject* box = written ? AddPlacedObject(level, drop.name, drop.start) : nullptr;
        written = box != nullptr && AddComponentTo<Rigidbody2D>(level, *box) != nullptr && AddComponentTo<BoxCollider2D>(level, *box) != nullptr &&
                  AddScript(level, *box, "Collision2DRunBox");
    }
    if (written)
        return true;
    ErrorString("The data-folder builder cannot write the 2D collision run's objects");
    return false;
}

namespace
{
// The tile row's map: a tilemap under the grid whose tile collider feeds the composite of its
// static body.
bool AddTileRow(FileUnderConstruction& level)
{
    GameObject* grid = AddPlacedObject(level, "Grid2D", Vector3f(0.0f, 0.0f, 0.0f));
    if (grid == nullptr || AddComponentTo<Grid>(level, *grid) == nullptr)
        return false;
    // The tilemap takes its cell layout from the Grid on its parent, so it has to be a child of
    // that object. This call does not mark the object active, unlike AddPlacedObject, so that is
    // done by hand.
    GameObject* tiles = AddGameObject(level, "Tiles2D", grid->QueryComponent<Transform>(), {});
    if (tiles == nullptr)
        return false;
    MarkStoredActive(*tiles);
    // The body is added ahead of the composite, which needs a Rigidbody2D on the same object.
    Rigidbody2D* body = AddComponentTo<Rigidbody2D>(level, *tiles);
    if (AddComponentTo<Tilemap>(level, *tiles) == nullptr || body == nullptr || AddComponentTo<CompositeCollider2D>(level, *tiles) == nullptr)
        return false;
    // A Rigidbody2D is dynamic unless told otherwise; left so, the whole row would fall.
    body->SetBodyType(kRigidbodyStatic);
    TilemapCollider2D* collider = AddComponentTo<TilemapCollider2D>(level, *tiles);
    if (collider == nullptr)
        return false;
    // Hands the tile shapes to the composite, which merges the 20 cells into one outline. Without
    // it the tile collider would act by itself and the composite would have nothing to merge.
    collider->SetUsedByComposite(true);
    // One stored tile asset in all 20 cells, its collision outline the grid cell.
    TileAssetData data;
    const uint32_t kLockColour = 1;
    const int32_t kGridCollider = 2;
    data.flags = kLockColour;
    data.colliderType = kGridCollider;
    MonoBehaviour* tile = AddTileAsset(level, "GridTile", data);
    if (tile == nullptr)
        return false;
    const int32_t kRowLength = 20;
    // Every cell refers to the same tile asset and the same data, so the row costs one asset, not
    // 20.
    const std::vector<StoredTile> row(kRowLength, StoredTile{tile, data});
    // The row starts at -20 / 2 = -10 and covers cells -10 to 9. As cells are one unit wide, the
    // surface runs from x = -10 to 10 with its top at y = 1.
    return LayTiles(*tiles->QueryComponent<Tilemap>(), Vector3Int(-kRowLength / 2, 0, 0), Vector3Int(kRowLength, 1, 1), row) &&
           AddScript(level, *tiles, "Physics2DTileRunMap");
}
} // namespace

bool AddPhysics2DTileRun(FileUnderConstruction& level, const std::string&, int, std::vector<Object*>&)
{
    // The ball is placed only if the whole row was written. At x = 0.5 it is above the middle of
    // cell 0, and its underside falls from y = 3.5 to the tiles' top at 1.
    GameObject* ball = AddTileRow(level) ? AddPlacedObject(level, "Ball2D", Vector3f(0.5f, 4.0f, 0.0f)) : nullptr;
    if (ball != nullptr && AddComponentTo<Rigidbody2D>(level, *ball) != nullptr && AddComponentTo<CircleCollider2D>(level, *ball) != nullptr &&
        AddScript(level, *ball, "Physics2DTileRunBall"))
        return true;
    ErrorString("The data-folder builder cannot write the 2D tile run's objects");
    return false;
}

namespace
{
// A box turning on a motorised hinge about its centre, pinned to a static anchor.
bool AddMotorHinge(FileUnderConstruction& level)
{
    // The anchor and the box share one position, so the joint's two anchor points coincide and the
    // box turns in place without being pulled.
    GameObject* anchor = AddPlacedObject(level, "Anchor2D", Vector3f(0.0f, 5.0f, 0.0f));
    Rigidbody2D* anchorBody = anchor ? AddComponentTo<Rigidbody2D>(level, *anchor) : nullptr;
    GameObject* box = AddPlacedObject(level, "Hinged2D", Vector3f(0.0f, 5.0f, 0.0f));
    if (anchorBody == nullptr || box == nullptr || AddComponentTo<Rigidbody2D>(level, *box) == nullptr || AddComponentTo<BoxCollider2D>(level, *box) == nullptr)
        return false;
    // The anchor must not move: as a dynamic body it would fall and take the hinged box with it.
    anchorBody->SetBodyType(kRigidbodyStatic);
    HingeJoint2D* hinge = AddComponentTo<HingeJoint2D>(level, *box);
    if (hinge == nullptr)
        return false;
    // The joint sits on the box and names the anchor as the other body. Without a connected body
    // it would be pinned to a fixed point in the world.
    hinge->SetConnectedBody(anchorBody->GetInstanceID());
    JointMotor2D motor;
    // The motor drives the anchor's angle relative to the box's: a negative speed turns the box
    // counter-clockwise, its z angle rising.
    motor.m_MotorSpeed = -45.0f;
    // An upper limit on the torque, far more than a unit box needs, so the box can hold its speed.
    // At 45 degrees a second a full turn takes 8 seconds.
    motor.m_MaximumMotorForce = 10000.0f;
    hinge->SetMotor(motor);
    // The motor's values have no effect until this switch is on.
    hinge->SetUseMotor(true);
    return AddScript(level, *box, "Joints2DRunHinge");
}

// A one-way platform whose top is at y = 0.25.
bool AddOneWayPlatform(FileUnderConstruction& level)
{
    // With the size set below, the platform spans x from 3 to 7 and y from -0.25 to 0.25. It has
    // no body, so it stays in place.
    GameObject* platform = AddPlacedObject(level, "Platform2D", Vector3f(5.0f, 0.0f, 0.0f));
    BoxCollider2D* box = platform ? AddComponentTo<BoxCollider2D>(level, *platform) : nullptr;
    if (box == nullptr || AddComponentTo<PlatformEffector2D>(level, *platform) == nullptr)
        return false;
    box->SetSize(Vector2f(4.0f, 0.5f));
    // An effector acts only on colliders that carry this flag; without it the box would be solid
    // from both sides.
    box->SetUsedByEffector(true);
    return true;
}
} // namespace

bool AddPhysics2DJointsRun(FileUnderConstruction& level, const std::string&, int, std::vector<Object*>&)
{
    // The ball comes from above, the side on which the platform holds it: its underside falls from
    // y = 2.5 to 0.25. At x = 5 it is also well clear of the turning box at x = 0.
    GameObject* ball = AddMotorHinge(level) && AddOneWayPlatform(level) ? AddPlacedObject(level, "Ball2D", Vector3f(5.0f, 3.0f, 0.0f)) : nullptr;
    if (ball != nullptr && AddComponentTo<Rigidbody2D>(level, *ball) != nullptr && AddComponentTo<CircleCollider2D>(level, *ball) != nullptr &&
        AddScript(level, *ball, "Joints2DRunBall"))
        return true;
    ErrorString("The data-folder builder cannot write the 2D joints run's objects");
    return false;
}

namespace
{
// The clip's root motion: the animation set's motion position slots (x and y) ramp from 0 to
// their end values over the clip's second, straight lines whose tangents are the slopes.
const Vector2f kWalkEnd(2.0f, 1.0f);
// Serves as the time of the last key, the clip's stop time and the divisor of the slopes, so
// changing it keeps the three in step.
const float kWalkSeconds = 1.0f;

// Fills the caller's two curves, x first and then y, and builds the clip from them. Null means the
// clip could not be added or compiled; in the second case the clip object is already in the level.
AnimationClip* AddWalkClip(FileUnderConstruction& level, AnimationCurve (&curves)[2])
{
    AnimationClip* clip = level.Add<AnimationClip>();
    if (clip == nullptr)
        return nullptr;
    clip->SetName("Walk2D");
    // An Animator plays only clips that are not legacy.
    clip->SetLegacy(false);
    MuscleClipBuildInfo info;
    info.startTime = 0.0f;
    info.stopTime = kWalkSeconds;
    const float ends[2] = {kWalkEnd.x, kWalkEnd.y};
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        const float slope = ends[axis] / kWalkSeconds;
        KeyframeTpl<float> first(0.0f, 0.0f), last(kWalkSeconds, ends[axis]);
        // Equal tangents at both ends, matching the slope, make the cubic curve a straight line.
        // For x the slope is 2 / 1 = 2, giving 1 at half a second; for y it is 1, giving 0.5. Flat
        // tangents would ease in and out instead.
        first.inSlope = first.outSlope = last.inSlope = last.outSlope = slope;
        curves[axis].AddKey(first);
        curves[axis].AddKey(last);
        GenericBinding binding;
        binding.typeID = kAnimatorPersistentTypeID;
        binding.customType = PropertyBindingCache::kAnimatorCustomType;
        // The two motion slots are neighbours, so adding the axis gives the x slot for 0 and the y
        // slot for 1.
        binding.attribute = uint32_t(kMotionSlot + axis);
        AddFloatCurve(curves[axis], binding, info, true);
    }
    return StoreAnimatorClip(*clip, info) ? clip : nullptr;
}
} // namespace

bool AddPhysics2DRootMotionRun(FileUnderConstruction& level, const std::string&, int, std::vector<Object*>&)
{
    GameObject* walker = AddPlacedObject(level, "Walker2D", Vector3f(0.0f, 10.0f, 0.0f));
    Animator* animator = walker != nullptr && AddComponentTo<Rigidbody2D>(level, *walker) != nullptr ? AddComponentTo<Animator>(level, *walker) : nullptr;
    // The curves must outlive the clip's build.
    AnimationCurve curves[2];
    AnimationClip* walk = animator != nullptr ? AddWalkClip(level, curves) : nullptr;
    // A null controller has two meanings: storing one is not supported, or making it failed. The
    // condition below asks StoresAnimatorController() again to tell them apart.
    AnimatorController* controller = walk != nullptr && StoresAnimatorController() ? AddSingleClipController(level, *walk) : nullptr;
    // Where controllers are not stored, the run still goes ahead and the Animator is left without
    // one. Where they are, a missing controller is a failure.
    if (walk != nullptr && (controller != nullptr || !StoresAnimatorController()))
    {
        if (controller != nullptr)
            animator->SetRuntimeAnimatorControllerID(controller->GetInstanceID());
        const int32_t kAlwaysAnimate = 0;
        // The walker has nothing to render, so culling by visibility could stop its animation;
        // this mode keeps it running.
        animator->SetCullingMode(kAlwaysAnimate);
        // Without this the clip's motion curves would not move the object.
        animator->SetApplyRootMotion(true);
        if (AddScript(level, *walker, "RootMotion2DWalker"))
            return true;
    }
    ErrorString("The data-folder builder cannot write the 2D root-motion run's body, its Animator or its clip");
    return false;
}
}
