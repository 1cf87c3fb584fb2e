// The shape module's defaults, conversion of older data, validation and animated properties.
#include "Modules/ParticleSystem/Modules/ShapeModule.h"
#include "Modules/ParticleSystem/Internal/CheckedConversion.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// Two-sided limits keep NaN, as a comparison with NaN is false both ways.
float ClampRange(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}
// One-sided limits replace NaN by the bound.
float AtLeast(float v, float lo)
{
    return v >= lo ? v : lo;
}

// All three box kinds kept their size in the old box fields. kBoxShell and kBoxEdge are still
// kinds of their own, so they count here but are not folded into kBox by VolumeKindOfShell.
bool IsBoxKind(int32_t type)
{
    return type == kBox || type == kBoxShell || type == kBoxEdge;
}
bool IsMeshKind(int32_t type)
{
    return type == kMesh || type == kMeshRenderer || type == kSkinnedMeshRenderer;
}

// The legacy shell kinds are their volume kind emitting from the surface only.
int32_t VolumeKindOfShell(int32_t type)
{
    // A kind that is not listed comes back unchanged, and ConvertOldData relies on that to tell
    // whether there was a shell to convert. A new case here therefore also sets the thickness of
    // that kind to 0.
    switch (type)
    {
        case kSphereShell: return kSphere;
        case kHemisphereShell: return kHemisphere;
        case kConeShell: return kCone;
        case kConeVolumeShell: return kConeVolume;
        case kCircleEdge: return kCircle;
        default: return type;
    }
}

// Old data holds a bare float under the name that now belongs to the whole parameter. It goes into
// `value`, and the other members get the same defaults as in Reset: random picking, no snapping
// and a constant speed of 1.
void ReadOldParameter(SafeBinaryRead& transfer, MultiModeParameter& parameter, const char* name)
{
    transfer.Transfer(parameter.value, name);
    parameter.mode = kModeRandom;
    parameter.spread = 0.0f;
    parameter.speed.Reset(kCurveModeConstant, 1.0f);
}
}

ShapeModule::ShapeModule()
{
    // Reset leaves `random` alone, so the constructor has to seed it to give a new module a
    // defined sequence.
    random.SetSeed(0);
    Reset();
}

// The member initialisers in the header repeat most of these values, so a changed default has to
// be changed in both places.
void ShapeModule::Reset()
{
    m_Enabled = true;
    type = kCone;
    radius.value = 1.0f;
    radius.mode = kModeRandom;
    radius.spread = 0.0f;
    radius.speed.Reset(kCurveModeConstant, 1.0f);
    angle = 25.0f;
    length = 5.0f;
    radiusThickness = 1.0f;
    donutRadius = 0.2f;
    boxThickness = Vector3f(0.0f, 0.0f, 0.0f);
    arc.value = 360.0f;
    arc.mode = kModeRandom;
    arc.spread = 0.0f;
    arc.speed.Reset(kCurveModeConstant, 1.0f);
    m_Position = Vector3f(0.0f, 0.0f, 0.0f);
    m_Rotation = Vector3f(0.0f, 0.0f, 0.0f);
    m_Scale = Vector3f(1.0f, 1.0f, 1.0f);
    placementMode = 0;
    m_MeshMaterialIndex = 0;
    m_MeshNormalOffset = 0.0f;
    randomDirectionAmount = 0.0f;
    sphericalDirectionAmount = 0.0f;
    randomPositionAmount = 0.0f;
    alignToDirection = false;
    m_UseMeshMaterialIndex = false;
    m_UseMeshColors = true;
    // With no cached mesh, the next AcquireMeshData of a mesh kind resolves the source again, so
    // the tables follow whatever type and references are set by then.
    cachedMesh = nullptr;
    cachedMeshBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    meshColorsSwapped = false;
    ClearLoopPhases();
}

void ShapeModule::ResetRandom(uint32_t randomSeed)
{
    // Seed and phases are reset together, so a restart with the same seed begins from the same
    // state.
    random.SetSeed(randomSeed);
    ClearLoopPhases();
}

// Runs at the end of Transfer for version 4 and older, when `type`, `m_Scale` and the thickness
// have already been read, and overwrites them where the old layout differs. The steps add up:
// version 2 data passes through all of them, version 4 data only through the box, mesh and shell
// steps and the structured read of radius and arc.
void ShapeModule::ConvertOldData(SafeBinaryRead& transfer)
{
    // The box size is now expressed by the shape's scale: an old box of 2 by 1 by 3 becomes
    // m_Scale (2, 1, 3).
    if (IsBoxKind(type))
    {
        transfer.Transfer(m_Scale.x, "boxX");
        transfer.Transfer(m_Scale.y, "boxY");
        transfer.Transfer(m_Scale.z, "boxZ");
    }
    else if (IsMeshKind(type))
    {
        transfer.Transfer(m_Scale.x, "m_MeshScale");
        // The old mesh scale was one number for all axes, so 2 becomes (2, 2, 2).
        m_Scale.y = m_Scale.z = m_Scale.x;
    }
    const int32_t volume = VolumeKindOfShell(type);
    // True for the shell kinds only. An old kConeShell (7) becomes kCone (4) with thickness 0,
    // replacing the thickness Transfer has just read; an old kCone keeps its own.
    if (volume != type)
    {
        type = volume;
        radiusThickness = 0.0f;
    }
    // Both branches must read radius and arc, because Transfer returns right after the conversion
    // and does not reach its own reads of them.
    if (transfer.IsVersionSmallerOrEqual(3))
    {
        ReadOldParameter(transfer, radius, "radius");
        ReadOldParameter(transfer, arc, "arc");
    }
    else
    {
        transfer.Transfer(radius, "radius");
        transfer.Transfer(arc, "arc");
    }
    if (transfer.IsVersionSmallerOrEqual(2))
    {
        bool randomDirection = false;
        transfer.Transfer(randomDirection, "randomDirection");
        // The old switch maps to the two ends of the present 0 to 1 range.
        randomDirectionAmount = randomDirection ? 1.0f : 0.0f;
    }
}

template<class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
    // Marks the vector nodes as stored type trees have them.
    const uint32_t kVectorNodeFlag = 0x200000;
    // The version is set ahead of the fields, and the check for older data further down depends on
    // it.
    transfer.SetVersion(kStoredVersion);
    ParticleModule::Transfer(transfer);
    TRANSFER(type);
    TRANSFER(angle);
    TRANSFER(length);
    TRANSFER_WITH_FLAGS(boxThickness, kVectorNodeFlag);
    TRANSFER(radiusThickness);
    TRANSFER(donutRadius);
    TRANSFER_WITH_FLAGS(m_Position, kVectorNodeFlag);
    TRANSFER_WITH_FLAGS(m_Rotation, kVectorNodeFlag);
    TRANSFER_WITH_FLAGS(m_Scale, kVectorNodeFlag);
    TRANSFER(placementMode);
    TRANSFER(m_Mesh);
    TRANSFER(m_MeshRenderer);
    TRANSFER(m_SkinnedMeshRenderer);
    TRANSFER(m_MeshMaterialIndex);
    TRANSFER(m_MeshNormalOffset);
    TRANSFER(m_UseMeshMaterialIndex);
    TRANSFER(m_UseMeshColors);
    TRANSFER(alignToDirection);
    // The three bools above need not end on an aligned position, so the floats below are brought
    // back to one. Moving a bool across this call changes the stored layout.
    transfer.Align();
    TRANSFER(randomDirectionAmount);
    TRANSFER(sphericalDirectionAmount);
    TRANSFER(randomPositionAmount);
    // ConvertOldData accepts only a SafeBinaryRead, so this must be a compile-time test; with a
    // plain `if` the other transfer kinds would not compile.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // The form of radius and arc depends on the version, so for older data they are left to
        // ConvertOldData, and the return keeps them from being read a second time.
        if (transfer.IsVersionSmallerOrEqual(4))
        {
            ConvertOldData(transfer);
            return;
        }
    }
    TRANSFER(radius);
    TRANSFER(arc);
}

// Instantiated here for every transfer kind: the references need the mesh and renderer classes.
#define INSTANTIATE_SHAPE_TRANSFER(Kind, ...) template void ShapeModule::Transfer(Kind&);
// The template's body is only in this source file, so a transfer kind missing from the list would
// fail at link time when used elsewhere.
TOVAN_FOR_EACH_TRANSFER_KIND(INSTANTIATE_SHAPE_TRANSFER)
#undef INSTANTIATE_SHAPE_TRANSFER

void ShapeModule::CheckConsistency()
{
    // A negative type becomes kSphere and one past the end becomes kDonut, so 40 turns into 17.
    // Shell kinds lie inside the range and pass unchanged.
    type = type < 0 ? 0 : (type > kDonut ? int32_t(kDonut) : type);
    placementMode = placementMode < 0 ? 0 : (placementMode > 2 ? 2 : placementMode);
    angle = ClampRange(angle, 0.0f, 90.0f);
    // The radius stays above zero: 0, a negative value and NaN all become 0.01. There is no upper
    // limit.
    radius.value = AtLeast(radius.value, 0.01f);
    radius.spread = ClampRange(radius.spread, 0.0f, 1.0f);
    radiusThickness = ClampRange(radiusThickness, 0.0f, 1.0f);
    boxThickness = Vector3f(ClampRange(boxThickness.x, 0.0f, 1.0f), ClampRange(boxThickness.y, 0.0f, 1.0f), ClampRange(boxThickness.z, 0.0f, 1.0f));
    length = AtLeast(length, 0.0f);
    arc.value = ClampRange(arc.value, 0.0f, 360.0f);
    arc.spread = ClampRange(arc.spread, 0.0f, 1.0f);
    donutRadius = AtLeast(donutRadius, 0.01f);
    randomDirectionAmount = ClampRange(randomDirectionAmount, 0.0f, 1.0f);
    sphericalDirectionAmount = ClampRange(sphericalDirectionAmount, 0.0f, 1.0f);
    randomPositionAmount = AtLeast(randomPositionAmount, 0.0f);
    // Negative scales become 0 instead of mirroring the shape.
    m_Scale = Vector3f(AtLeast(m_Scale.x, 0.0f), AtLeast(m_Scale.y, 0.0f), AtLeast(m_Scale.z, 0.0f));
    if (cachedMesh != nullptr)
    {
        // The subtraction is done in signed 64 bits so that a count of 0 cannot wrap round to a
        // huge limit. With 3 sub-meshes an index of 7 becomes 2. Without a resolved mesh the index
        // stays as it is until ResolveMeshSource clamps it.
        const int64_t last = int64_t(cachedMesh->GetSubMeshCount()) - 1;
        m_MeshMaterialIndex = m_MeshMaterialIndex < 0 ? 0 : int32_t(m_MeshMaterialIndex < last ? m_MeshMaterialIndex : last);
    }
}

// ---- Animated properties ------------------------------------------------------------------------

namespace
{
using ShapeRow = ParticlePropertyRow<ShapeModule>;

// The setter stores the animated value unchanged; the limits are applied in CheckConsistency, not
// here. The lambdas capture nothing, so a row holds no state of any module.
#define FLOAT_ROW(path, field)                                                                                 \
    ShapeRow{"ShapeModule." path, ParticlePropertyKind::kFloat, [](const ShapeModule& m) { return m.field; },     \
        [](ShapeModule& m, float v) { m.field = v; }}
#define BOOL_ROW(path, field)                                                                                  \
    ShapeRow{"ShapeModule." path, ParticlePropertyKind::kBool, [](const ShapeModule& m) { return PropertyValueFromBool(m.field); }, \
        [](ShapeModule& m, float v) { m.field = BoolFromPropertyValue(v); }}
// Makes four rows. The name serves both as the member and as part of the path, so renaming the
// member would also change the path that animations refer to. The picking mode has no row.
#define PARAMETER_ROWS(name)                                                                                   \
    FLOAT_ROW(#name ".value", name.value), FLOAT_ROW(#name ".spread", name.spread),                            \
    ShapeRow{"ShapeModule." #name ".speed.scalar", ParticlePropertyKind::kFloat,                                    \
        [](const ShapeModule& m) { return m.name.speed.GetScalar(); },                                        \
        [](ShapeModule& m, float v) { SetCurveScalarFromProperty(m.name.speed, v); }},                        \
    ShapeRow{"ShapeModule." #name ".speed.minScalar", ParticlePropertyKind::kFloat,                                 \
        [](const ShapeModule& m) { return m.name.speed.GetMinScalar(); },                                     \
        [](ShapeModule& m, float v) { m.name.speed.SetMinScalar(v); }}
#define VECTOR_ROWS(name) FLOAT_ROW(#name ".x", name.x), FLOAT_ROW(#name ".y", name.y), FLOAT_ROW(#name ".z", name.z)

// The shape type, the placement mode, the donut radius and the mesh references cannot be animated
// through this table. The material index is an integer shown as a float, so its setter drops the
// fraction: 2.7 selects index 2.
const ShapeRow kShapeRows[] = {
    EnabledPropertyRow<ShapeModule>("ShapeModule.enabled"),
    PARAMETER_ROWS(radius),
    FLOAT_ROW("radiusThickness", radiusThickness),
    FLOAT_ROW("angle", angle),
    FLOAT_ROW("length", length),
    VECTOR_ROWS(boxThickness),
    PARAMETER_ROWS(arc),
    ShapeRow{"ShapeModule.m_MeshMaterialIndex", ParticlePropertyKind::kFloat, [](const ShapeModule& m) { return float(m.m_MeshMaterialIndex); },
        [](ShapeModule& m, float v) { TruncateToInt32(v, m.m_MeshMaterialIndex); }},
    FLOAT_ROW("m_MeshNormalOffset", m_MeshNormalOffset),
    BOOL_ROW("alignToDirection", alignToDirection),
    FLOAT_ROW("randomDirectionAmount", randomDirectionAmount),
    FLOAT_ROW("sphericalDirectionAmount", sphericalDirectionAmount),
    FLOAT_ROW("randomPositionAmount", randomPositionAmount),
    BOOL_ROW("m_UseMeshMaterialIndex", m_UseMeshMaterialIndex),
    BOOL_ROW("m_UseMeshColors", m_UseMeshColors),
    VECTOR_ROWS(m_Position),
    VECTOR_ROWS(m_Rotation),
    VECTOR_ROWS(m_Scale),
};
// One enabled row, 2 · 4 for the parameters, 4 · 3 for the vectors and 11 single values make 32.
// Adding a row means changing this number and the comment in the header.
static_assert(sizeof(kShapeRows) / sizeof(kShapeRows[0]) == 32, "the shape module animates 32 values");
#undef FLOAT_ROW
#undef BOOL_ROW
#undef PARAMETER_ROWS
#undef VECTOR_ROWS

// Gives null for a target without modules, so the handler's user must expect that there may be no
// module to read or write.
ShapeModule* ShapeModuleOf(ParticlePropertyTarget& target)
{
    return target.modules ? &target.modules->m_ShapeModule : nullptr;
}
}

ParticleModuleRowsHandler<ShapeModule> g_ShapeModulePropertyHandler(kShapeRows, &ShapeModuleOf);
