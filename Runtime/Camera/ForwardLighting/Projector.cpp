// The projector component: its settings with their consistency rules, its stored form and its
// place in the render manager's projector list.
#include "Runtime/Camera/ForwardLighting/Projector.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Transfer/NameConversionRegistry.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// Only an exact 2000 is replaced. A material queue of 2450 or 3000 is used as it is, so a material
// can still place its projector before or after 2501.
const int32_t kDefaultGeometryQueue = 2000;
const int32_t kQueueAfterOpaque = 2501;
// Keeps far minus near away from zero, because CalculateProjectorMatrices divides by that
// difference.
const float kMinPlaneSeparation = 0.01f;
// Applies to the perspective case only; an orthographic projector may have a near plane at zero or
// behind its origin.
const float kMinNearPlane = 0.01f;
const float kMinMagnitude = 1e-8f;

// The last argument of each call has to match the name under which Transfer handles the field, so
// renaming a field there means changing it here too.
void InitializeProjectorClass()
{
    RegisterAllowNameConversion("Projector", "m_IsOrthoGraphic", "m_Orthographic");
    RegisterAllowNameConversion("Projector", "m_OrthoGraphicSize", "m_OrthographicSize");
}

void CleanupProjectorClass() {}

// Magnitudes below the minimum become the minimum with the value's sign (+ for zero).
float AwayFromZero(float value)
{
    // A NaN fails this comparison and the next one, so it comes out as the positive minimum.
    if (std::fabs(value) >= kMinMagnitude)
        return value;
    // For example -1e-9 becomes -1e-8, while 0 and -0.0 both become 1e-8.
    return value < 0.0f ? -kMinMagnitude : kMinMagnitude;
}
}

IMPLEMENT_OBJECT_CLASS(Projector, {.persistentTypeID = 119, .callbacks = {.initialize = InitializeProjectorClass, .cleanup = CleanupProjectorClass}})

int32_t GetProjectorRenderQueue(const Material* material)
{
    if (material == nullptr)
        return kQueueAfterOpaque;
    const int32_t queue = material->GetActualRenderQueue();
    return queue == kDefaultGeometryQueue ? kQueueAfterOpaque : queue;
}

// Reset repeats these starting values, so a changed default has to be changed in both places.
Projector::Projector(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_NearClipPlane(0.1f), m_FarClipPlane(100.0f), m_FieldOfView(60.0f), m_AspectRatio(1.0f), m_Orthographic(false),
      m_OrthographicSize(10.0f)
{
}

Projector::~Projector() = default;

void Projector::Reset()
{
    Super::Reset();
    m_NearClipPlane = 0.1f;
    m_FarClipPlane = 100.0f;
    m_FieldOfView = 60.0f;
    m_AspectRatio = 1.0f;
    m_Orthographic = false;
    m_OrthographicSize = 10.0f;
    m_IgnoreLayers.m_Bits = 0;
    m_Material = PPtr<Material>();
}

// Every float setter and SetOrthographic end here, so one new value can also move another field.
// The matrix code relies on the result and does not check the planes again.
void Projector::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_Orthographic)
    {
        // The sign is kept because an orthographic far plane may lie behind the near plane. With
        // near 5 and far 4.995 the depth is -0.005, so far moves to 4.99 and stays on its side.
        // Planes further apart than the minimum are left alone in either order.
        const float depth = m_FarClipPlane - m_NearClipPlane;
        if (std::fabs(depth) < kMinPlaneSeparation)
            m_FarClipPlane = depth >= 0.0f ? SmallestFarClip(m_NearClipPlane, kMinPlaneSeparation) : m_NearClipPlane - kMinPlaneSeparation;
    }
    else
    {
        // Near has to be settled first, since the lower bound of far is computed from it. Near 200
        // with far 100 keeps near and pushes far out beyond 200.
        m_NearClipPlane = std::max(m_NearClipPlane, kMinNearPlane);
        m_FarClipPlane = std::max(m_FarClipPlane, SmallestFarClip(m_NearClipPlane, kMinPlaneSeparation));
    }
    // These three are corrected in both modes, so the values of the mode not in use are already
    // valid when SetOrthographic switches over.
    m_FieldOfView = AwayFromZero(m_FieldOfView);
    m_AspectRatio = AwayFromZero(m_AspectRatio);
    m_OrthographicSize = AwayFromZero(m_OrthographicSize);
}

void Projector::SetNearClipPlane(float value)
{
    m_NearClipPlane = value;
    CheckConsistency();
}

void Projector::SetFarClipPlane(float value)
{
    m_FarClipPlane = value;
    CheckConsistency();
}

void Projector::SetFieldOfView(float value)
{
    m_FieldOfView = value;
    CheckConsistency();
}

void Projector::SetAspectRatio(float value)
{
    m_AspectRatio = value;
    CheckConsistency();
}

// Switching to perspective applies the stricter plane rules at once: a near plane of -5 becomes
// 0.01, and switching back does not bring -5 back.
void Projector::SetOrthographic(bool value)
{
    m_Orthographic = value;
    CheckConsistency();
}

void Projector::SetOrthographicSize(float value)
{
    m_OrthographicSize = value;
    CheckConsistency();
}

Matrix4x4f Projector::CalculateProjection() const
{
    Matrix4x4f projection;
    if (m_Orthographic)
    {
        // The orthographic size is half the height. With size 10 and aspect 2 the half width is
        // 20, which gives a box 40 wide and 20 high.
        const float halfWidth = m_AspectRatio * m_OrthographicSize;
        projection.SetOrtho(-halfWidth, halfWidth, -m_OrthographicSize, m_OrthographicSize, m_NearClipPlane, m_FarClipPlane);
    }
    else
        projection.SetPerspective(m_FieldOfView, m_AspectRatio, m_NearClipPlane, m_FarClipPlane);
    return projection;
}

void Projector::AddToManager()
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    // Removing first lets this method run again on a projector that is already listed: it ends up
    // with one entry, under the queue its material has now.
    manager->RemoveProjector(this);
    // Resolving loads the material when it is not in memory yet.
    manager->AddProjector(this, GetProjectorRenderQueue(m_Material.Get()));
}

void Projector::RemoveFromManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveProjector(this);
}

template<class TransferFunction>
void Projector::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_NearClipPlane);
    TRANSFER(m_FarClipPlane);
    TRANSFER(m_FieldOfView);
    TRANSFER(m_AspectRatio);
    // Written out in full because TRANSFER takes only the field, and the bool needs the align flag
    // before the float that follows it.
    transfer.Transfer(m_Orthographic, "m_Orthographic", kAlignBytesFlag);
    TRANSFER(m_OrthographicSize);
    TRANSFER(m_Material);
    TRANSFER(m_IgnoreLayers);
}
IMPLEMENT_TRANSFERS(Projector)
