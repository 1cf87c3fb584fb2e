/*
 * Keeps the 2D physics settings and carries them to the running simulation. Values arrive from the
 * defaults, the setters or a load through Transfer; most numeric setters clamp at once, while
 * loaded numbers are clamped in CheckConsistency and applied in AwakeFromLoad. Gravity is handed
 * to the manager's world, whereas the tuning values go to globals of the physics library and need
 * no world. The layer matrix holds one 32-bit row per layer, in which a set bit means that the two
 * layers collide. The class callbacks also start and stop the physics world.
 */
#include "Modules/Physics2D/Physics2DSettings.h"

#include <cmath>
#include "External/Physics2DKit/Common.h"
#include "External/Physics2DKit/World.h"
#include "Modules/Physics2D/Physics2DManager.h"
#include "Modules/Physics2D/Physics2DSetup.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Transfer/NameConversionRegistry.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(Physics2DSettings, {.persistentTypeID = 19,
                                           .callbacks = {.initialize = Physics2DSettings::InitializeClass,
                                                         .cleanup = Physics2DSettings::CleanupClass}})

namespace
{
const uint32_t kAllLayers = 0xFFFFFFFFu;
// The lower bound is above zero, so a tuning value of zero or less never survives clamping.
const float kMinTuning = 0.0001f;
const float kMaxTuning = 1000000.0f;
const float kMaxContactOffset = 1.0f;
const TransferMetaFlags kGravityMetaFlag = 0x200000;

bool IsLayer(int layer) { return layer >= 0 && layer < Physics2DSettings::kLayerCount; }

int32_t ClampIterations(int32_t value)
{
    return value < 1 ? 1 : (value > Physics2DSettings::kMaxIterations ? Physics2DSettings::kMaxIterations : value);
}

float ClampFloat(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }

// The contact offset has a far tighter ceiling than the other fields: 5 is cut to 1 for it but
// stays 5 for the rest.
float TuningUpperBound(Physics2DSettings::TuningField field)
{
    return field == Physics2DSettings::kDefaultContactOffset ? kMaxContactOffset : kMaxTuning;
}

// Tells whether the last property was present in the data. The check is made at compile time, and
// a transfer type without DidReadLastProperty counts as having read it.
template<class TransferFunction>
bool WasRead(TransferFunction& transfer)
{
    if constexpr (requires { transfer.DidReadLastProperty(); })
        return transfer.DidReadLastProperty();
    else
        return true;
}
} // namespace

// The slot can be empty, so callers test for null before use.
Physics2DSettings* GetPhysics2DSettings()
{
    return static_cast<Physics2DSettings*>(GetManagerFromContext(kPhysics2DSettingsSlot));
}

Physics2DSettings::Physics2DSettings(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    // The world's tuning is left alone until Reset or a load.
    SetDefaults();
}

void Physics2DSettings::SetDefaults()
{
    m_DefaultMaterial = PPtr<PhysicsMaterial2D>();
    m_Gravity = Vector2f(0.0f, -9.81f);
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    // A default-constructed tuning record supplies the starting values, which keeps these defaults
    // equal to the library's own without repeating the numbers here.
    const Physics2DKit::b2TuningSettings tuning;
    m_VelocityThreshold = tuning.velocityThreshold;
    m_MaxLinearCorrection = tuning.maxLinearCorrection;
    m_MaxAngularCorrection = tuning.maxAngularCorrection;
    m_MaxTranslationSpeed = tuning.maxTranslationSpeed;
    m_MaxRotationSpeed = tuning.maxRotationSpeed;
    m_DefaultContactOffset = tuning.defaultContactOffset;
    m_BaumgarteScale = tuning.baumgarteScale;
    m_BaumgarteTimeOfImpactScale = tuning.baumgarteTimeOfImpactScale;
    m_TimeToSleep = tuning.timeToSleep;
    m_LinearSleepTolerance = tuning.linearSleepTolerance;
    m_AngularSleepTolerance = tuning.angularSleepTolerance;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_ChangeStopsCallbacks = false;
    m_CallbacksOnDisable = true;
    m_AutoSyncTransforms = true;
    m_AutoSimulation = true;
    m_AlwaysShowColliders = false;
    m_ShowColliderSleep = true;
    m_ShowColliderContacts = false;
    m_ShowColliderAABB = false;
    m_ContactArrowScale = 0.2f;
    m_ColliderAwakeColor = ColorRGBAf(145.0f / 255.0f, 244.0f / 255.0f, 139.0f / 255.0f, 192.0f / 255.0f);
    // Same colour as for awake colliders, only fainter: the alpha drops from 192 to 92.
    m_ColliderAsleepColor = ColorRGBAf(145.0f / 255.0f, 244.0f / 255.0f, 139.0f / 255.0f, 92.0f / 255.0f);
    m_ColliderContactColor = ColorRGBAf(1.0f, 0.0f, 1.0f, 175.0f / 255.0f);
    m_ColliderAABBColor = ColorRGBAf(1.0f, 1.0f, 0.0f, 64.0f / 255.0f);
    // Setting all bits lets each layer collide with every layer, itself included.
    for (uint32_t& row : m_LayerCollisionMatrix)
        row = kAllLayers;
}

void Physics2DSettings::Reset()
{
    Super::Reset();
    SetDefaults();
    ApplyWorldTuning();
}

// Gives the address of the member, so callers can both read and write through it. The field is not
// range-checked here; SetTuning tests it first and ClampStoredValues loops within the count.
float* Physics2DSettings::TuningSlot(TuningField field)
{
    // The order must follow the TuningField values, since the field is used directly as the index.
    // A swapped pair would silently write one setting into another.
    float* const slots[kTuningFieldCount] = {&m_VelocityThreshold, &m_MaxLinearCorrection, &m_MaxAngularCorrection, &m_MaxTranslationSpeed,
                                             &m_MaxRotationSpeed, &m_DefaultContactOffset, &m_BaumgarteScale, &m_BaumgarteTimeOfImpactScale,
                                             &m_TimeToSleep, &m_LinearSleepTolerance, &m_AngularSleepTolerance};
    return slots[field];
}

void Physics2DSettings::ClampStoredValues()
{
    m_VelocityIterations = ClampIterations(m_VelocityIterations);
    m_PositionIterations = ClampIterations(m_PositionIterations);
    for (int field = 0; field < kTuningFieldCount; ++field)
    {
        float& value = *TuningSlot(TuningField(field));
        // A stored NaN compares false against both bounds: the default takes its place.
        if (std::isnan(value))
            value = *Physics2DSettings(kMemTempAlloc, kCreateObjectDefault).TuningSlot(TuningField(field));
        // A stored infinity is brought to the nearer bound here, whereas SetTuning refuses one and
        // keeps the old value.
        value = ClampFloat(value, kMinTuning, TuningUpperBound(TuningField(field)));
    }
    // The NaN has to be replaced before clamping, as it would pass through both comparisons
    // unchanged. The 0.2 matches the value in SetDefaults.
    m_ContactArrowScale = ClampFloat(std::isnan(m_ContactArrowScale) ? 0.2f : m_ContactArrowScale, 0.1f, 1.0f);
}

void Physics2DSettings::CheckConsistency()
{
    Super::CheckConsistency();
    ClampStoredValues();
}

void Physics2DSettings::WakeSleepersUnderGravity()
{
    Physics2DManager* manager = GetPhysics2DManager();
    Physics2DKit::b2World* world = manager ? manager->GetWorld() : nullptr;
    // With no world the gravity simply stays in the member; the manager uses the settings' gravity
    // when it makes a world anew.
    if (!world)
        return;
    world->SetGravity(Physics2DKit::b2Vec2(m_Gravity.x, m_Gravity.y));
    // This return comes after SetGravity, so zero gravity still reaches the world. It only skips
    // the waking, since no body would start to fall.
    if (m_Gravity.x == 0.0f && m_Gravity.y == 0.0f)
        return;
    // The solver leaves sleeping bodies alone, so one at rest would ignore the new gravity until
    // something else woke it. Static and kinematic bodies, and those with a gravity scale of 0, do
    // not respond to gravity and may sleep on.
    for (Physics2DKit::b2Body* body = world->GetBodyList(); body; body = body->GetNext())
        if (body->GetType() == Physics2DKit::b2_dynamicBody && body->GetGravityScale() != 0.0f && !body->IsAwake())
            body->SetAwake(true);
}

void Physics2DSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    WakeSleepersUnderGravity();
    ApplyWorldTuning();
}

// Copies the members into a fresh record and hands it over whole. A tuning field added to the
// class must be copied here too, or the library would keep its default for it.
void Physics2DSettings::ApplyWorldTuning()
{
    Physics2DKit::b2TuningSettings tuning;
    tuning.defaultContactOffset = m_DefaultContactOffset;
    tuning.velocityThreshold = m_VelocityThreshold;
    tuning.maxLinearCorrection = m_MaxLinearCorrection;
    tuning.maxAngularCorrection = m_MaxAngularCorrection;
    tuning.maxTranslationSpeed = m_MaxTranslationSpeed;
    tuning.maxRotationSpeed = m_MaxRotationSpeed;
    tuning.baumgarteScale = m_BaumgarteScale;
    tuning.baumgarteTimeOfImpactScale = m_BaumgarteTimeOfImpactScale;
    tuning.timeToSleep = m_TimeToSleep;
    tuning.linearSleepTolerance = m_LinearSleepTolerance;
    tuning.angularSleepTolerance = m_AngularSleepTolerance;
    Physics2DKit::b2ResetTuningGlobals(tuning);
}

void Physics2DSettings::SetGravity(const Vector2f& value)
{
    // One bad component rejects the whole vector, so the old gravity stays complete.
    if (!std::isfinite(value.x) || !std::isfinite(value.y))
    {
        WarningString("Physics2D.gravity must be finite; the value was not changed.");
        return;
    }
    m_Gravity = value;
    WakeSleepersUnderGravity();
}

void Physics2DSettings::SetVelocityIterations(int32_t value) { m_VelocityIterations = ClampIterations(value); }
void Physics2DSettings::SetPositionIterations(int32_t value) { m_PositionIterations = ClampIterations(value); }

// A finite value out of range is clamped without a warning: 0 is stored as 0.0001. An unknown
// field is ignored, and a NaN or infinity is refused with a warning.
void Physics2DSettings::SetTuning(TuningField field, float value)
{
    if (field < 0 || field >= kTuningFieldCount)
        return;
    if (!std::isfinite(value))
    {
        WarningString("A 2D physics tuning value must be finite; the value was not changed.");
        return;
    }
    *TuningSlot(field) = ClampFloat(value, kMinTuning, TuningUpperBound(field));
    ApplyWorldTuning();
}

void Physics2DSettings::SetContactArrowScale(float value)
{
    // Only NaN is turned away, as clamping cannot handle it; an infinity ends up at 0.1 or 1.
    if (!std::isnan(value))
        m_ContactArrowScale = ClampFloat(value, 0.1f, 1.0f);
}

void Physics2DSettings::IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if (!IsLayer(layer1) || !IsLayer(layer2))
    {
        ErrorStringFormat("Failed IgnoreLayerCollision : layer numbers must be between 0 and %d", kLayerCount - 1);
        return;
    }
    if (ignore)
    {
        // Both rows change so that the answer is the same whichever layer is asked first. For
        // layers 3 and 5 this clears bit 5 of row 3 and bit 3 of row 5. For a layer paired with
        // itself both lines touch the same bit.
        m_LayerCollisionMatrix[layer1] &= ~(1u << layer2);
        m_LayerCollisionMatrix[layer2] &= ~(1u << layer1);
    }
    else
    {
        m_LayerCollisionMatrix[layer1] |= 1u << layer2;
        m_LayerCollisionMatrix[layer2] |= 1u << layer1;
    }
}

bool Physics2DSettings::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    if (!IsLayer(layer1) || !IsLayer(layer2))
    {
        ErrorStringFormat("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d", kLayerCount - 1);
        return false;
    }
    // A clear bit means ignored. Reading layer1's row is enough for pairs set through
    // IgnoreLayerCollision, which writes both rows alike.
    return (m_LayerCollisionMatrix[layer1] & (1u << layer2)) == 0;
}

void Physics2DSettings::SetLayerCollisionMask(int layer, uint32_t mask)
{
    if (!IsLayer(layer))
    {
        ErrorStringFormat("Failed SetLayerCollisionMask : layer numbers must be between 0 and %d", kLayerCount - 1);
        return;
    }
    m_LayerCollisionMatrix[layer] = mask;
}

uint32_t Physics2DSettings::GetLayerCollisionMask(int layer) const
{
    if (!IsLayer(layer))
    {
        ErrorStringFormat("Failed GetLayerCollisionMask : layer numbers must be between 0 and %d", kLayerCount - 1);
        // A bad layer number answers with the mask of a layer that collides with everything, the
        // same as the default row.
        return kAllLayers;
    }
    return m_LayerCollisionMatrix[layer];
}

template<class TransferFunction>
void Physics2DSettings::TransferLayerMatrix(TransferFunction& transfer)
{
    // The stored count is bounded by the reader against the bytes left; the rows kept are
    // always 32, cut or padded with rows that collide with every layer.
    dynamic_array<uint32_t> rows(kMemTempAlloc);
    // Only a writing transfer needs the current rows copied in; a reading one starts from an empty
    // list.
    if constexpr (!TransferFunction::kIsReading)
        rows.assign(m_LayerCollisionMatrix, m_LayerCollisionMatrix + kLayerCount);
    transfer.Transfer(rows, "m_LayerCollisionMatrix", kHideInEditorMask | kAlignBytesFlag);
    // Data without a matrix leaves the present rows alone. With 20 stored rows, rows 0 to 19 are
    // taken over and rows 20 to 31 get all bits set.
    if constexpr (TransferFunction::kIsReading)
        if (WasRead(transfer))
            for (int i = 0; i < kLayerCount; ++i)
                m_LayerCollisionMatrix[i] = size_t(i) < rows.size() ? rows[i] : kAllLayers;
}

// The members are stored under their own names, so renaming one needs a name conversion in
// InitializeClass. The collider display flags, colours and arrow scale are not transferred here.
template<class TransferFunction>
void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Gravity, "m_Gravity", kGravityMetaFlag);
    TRANSFER(m_DefaultMaterial);
    TRANSFER(m_VelocityIterations);
    TRANSFER(m_PositionIterations);
    TRANSFER(m_VelocityThreshold);
    TRANSFER(m_MaxLinearCorrection);
    TRANSFER(m_MaxAngularCorrection);
    TRANSFER(m_MaxTranslationSpeed);
    TRANSFER(m_MaxRotationSpeed);
    TRANSFER(m_BaumgarteScale);
    TRANSFER(m_BaumgarteTimeOfImpactScale);
    TRANSFER(m_TimeToSleep);
    TRANSFER(m_LinearSleepTolerance);
    TRANSFER(m_AngularSleepTolerance);
    TRANSFER(m_DefaultContactOffset);
    TRANSFER(m_AutoSimulation);
    TRANSFER(m_QueriesHitTriggers);
    TRANSFER(m_QueriesStartInColliders);
    TRANSFER(m_ChangeStopsCallbacks);
    TRANSFER(m_CallbacksOnDisable);
    // The alignment flag sits on the last of the bools, so that padding follows the run of them
    // and the matrix starts aligned.
    transfer.Transfer(m_AutoSyncTransforms, "m_AutoSyncTransforms", kAlignBytesFlag);
    TransferLayerMatrix(transfer);
}

IMPLEMENT_TRANSFERS(Physics2DSettings)

void Physics2DSettings::InitializeClass()
{
    // Each call lets data stored under the former name (the second argument) load into the current
    // member. Without it that value would not be found and the member would keep what it had.
    RegisterAllowNameConversion("Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks");
    RegisterAllowNameConversion("Physics2DSettings", "m_RaycastsHitTriggers", "m_QueriesHitTriggers");
    RegisterAllowNameConversion("Physics2DSettings", "m_RaycastsStartInColliders", "m_QueriesStartInColliders");
    RegisterAllowNameConversion("Physics2DSettings", "m_MinPenetrationForPenalty", "m_DefaultContactOffset");
    StartPhysics2DWorld();
}

void Physics2DSettings::CleanupClass() { StopPhysics2DWorld(); }
