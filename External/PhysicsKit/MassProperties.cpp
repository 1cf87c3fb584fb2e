/*
 * Turns an actor's simulation shapes into a mass, a centre of mass and a principal inertia, and
 * applies them to the body. MassOf gives a volume and an inertia per unit mass for one geometry.
 * computeMassProperties shares the total mass out by volume, sums the shapes' tensors about the
 * common centre and diagonalizes the sum. setMassAndUpdateInertia writes that result to an actor,
 * and updateMassAndInertia first derives the mass from a density before going the same way. Shapes
 * without kSimulationShape are passed over at every stage, so the volume, centre and tensor
 * describe the same set of shapes.
 */
#include "External/PhysicsKit/MassProperties.h"

#include <cmath>
#include <vector>
#include <btBulletDynamicsCommon.h>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/CallLog.h"
#include "External/PhysicsKit/Internal/Convert.h"
#include "External/PhysicsKit/Internal/KitAlloc.h"
#include "External/PhysicsKit/Internal/MeshQuery.h"
#include "External/PhysicsKit/Shape.h"

namespace pk
{
namespace
{
const float kPi = 3.14159265358979f;

struct ShapeMass
{
    float volume = 0.0f;
    // Inertia per unit mass about the shape's own centre, in its own axes.
    btVector3 unitInertia;
};

// A volume of zero means the geometry cannot be weighed. It is the result for triangle meshes and
// for a convex mesh that fails isValid, and callers test the summed volume before dividing by it.
ShapeMass MassOf(const Geometry& g)
{
    ShapeMass m;
    switch (g.type)
    {
        case kGeometrySphere:
        {
            const float r2 = g.radius * g.radius;
            m.volume = 4.0f / 3.0f * kPi * r2 * g.radius;
            m.unitInertia = btVector3(0.4f * r2, 0.4f * r2, 0.4f * r2);
            break;
        }
        case kGeometryBox:
        {
            const float x2 = g.halfExtents.x * g.halfExtents.x, y2 = g.halfExtents.y * g.halfExtents.y, z2 = g.halfExtents.z * g.halfExtents.z;
            m.volume = 8.0f * g.halfExtents.x * g.halfExtents.y * g.halfExtents.z;
            // With half extents the usual (width² + depth²) / 12 becomes a division by 3. Half
            // extents (1, 2, 3) give a volume of 48 and an x inertia of (4 + 9) / 3 = 4.33 per
            // unit mass.
            m.unitInertia = btVector3((y2 + z2) / 3.0f, (x2 + z2) / 3.0f, (x2 + y2) / 3.0f);
            break;
        }
        case kGeometryCapsule:
        {
            // A cylinder along x with a hemisphere at each end; the library's own capsule
            // inertia is that of its bounding box.
            const float r = g.radius, h = g.halfHeight, r2 = r * r;
            const float cylinder = kPi * r2 * 2.0f * h;
            const float spheres = 4.0f / 3.0f * kPi * r2 * r;
            m.volume = cylinder + spheres;
            const float axial = cylinder * r2 * 0.5f + spheres * 0.4f * r2;
            // Volumes stand in for masses here and are divided out on the next line. The 0.75 * h
            // * r term comes from each hemisphere's centroid lying 3r/8 beyond the cylinder's end.
            // With r = 1 and h = 1 the volume is 10.47, axial is 4.82 and across is 12.67, so the
            // unit inertia is about (0.46, 1.21, 1.21).
            const float across = cylinder * (r2 * 0.25f + h * h / 3.0f) + spheres * (0.4f * r2 + h * h + 0.75f * h * r);
            m.unitInertia = btVector3(axial, across, across) / m.volume;
            break;
        }
        case kGeometryConvexMesh:
        {
            // The hull weighs as the box around its scaled vertices: close for the blocky hulls
            // bodies carry, and never zero for a hull with volume.
            if (!g.isValid())
                break;
            btVector3 centre, half;
            meshLocalBox(g, centre, half);
            const float x2 = half.x() * half.x(), y2 = half.y() * half.y(), z2 = half.z() * half.z();
            m.volume = 8.0f * half.x() * half.y() * half.z();
            m.unitInertia = btVector3((y2 + z2) / 3.0f, (x2 + z2) / 3.0f, (x2 + y2) / 3.0f);
            break;
        }
        default: break; // a triangle mesh encloses no volume
    }
    return m;
}
} // namespace

bool computeMassProperties(const Shape* const* shapes, unsigned count, float mass, const Vec3* centreOfMass, MassProperties& out)
{
    if (!(std::isfinite(mass) && mass > 0.0f))
        return false;
    float totalVolume = 0.0f;
    for (unsigned i = 0; i < count; ++i)
        if (shapes[i]->getFlags() & kSimulationShape)
            totalVolume += MassOf(shapes[i]->getGeometry()).volume;
    // Written as a negated comparison so that NaN is refused too. The total divides every share
    // below, so zero must not get past this point.
    if (!(totalVolume > 0.0f) || !std::isfinite(totalVolume))
        return false;

    // The volume-weighted mean of the shapes' positions: volumes 1 and 3 at x = 0 and x = 4 put
    // the centre at x = 3. Shape origins serve as their centres.
    btVector3 centre(0, 0, 0);
    for (unsigned i = 0; i < count; ++i)
        if (shapes[i]->getFlags() & kSimulationShape)
            centre += ToBullet(shapes[i]->getLocalPose().p) * (MassOf(shapes[i]->getGeometry()).volume / totalVolume);
    if (centreOfMass)
        centre = ToBullet(*centreOfMass);

    btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (unsigned i = 0; i < count; ++i)
    {
        if (!(shapes[i]->getFlags() & kSimulationShape))
            continue;
        const ShapeMass m = MassOf(shapes[i]->getGeometry());
        const float shapeMass = mass * m.volume / totalVolume;
        const btTransform pose = ToBullet(shapes[i]->getLocalPose());
        const btMatrix3x3& r = pose.getBasis();
        // Scaling the identity gives a diagonal tensor in the shape's own axes. R * I * Rᵀ then
        // turns it into the actor's axes, where tensors of differently rotated shapes can be
        // added.
        btMatrix3x3 local = btMatrix3x3::getIdentity().scaled(m.unitInertia * shapeMass);
        tensor += r * local * r.transpose();
        // The parallel axis theorem moves it to the centre of mass.
        const btVector3 d = pose.getOrigin() - centre;
        // A share of mass 3 at d = (2, 0, 0) has d2 = 4: it adds 3 * (4 - 4) = 0 about x and 12
        // about both y and z.
        const btScalar d2 = d.length2();
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                tensor[row][col] += shapeMass * ((row == col ? d2 : 0.0f) - d[row] * d[col]);
    }
    btMatrix3x3 rotation = btMatrix3x3::getIdentity();
    // Afterwards the tensor holds the principal inertias on its diagonal, and rotation takes that
    // principal frame to the actor's axes. The two belong together: the diagonal means nothing
    // without the rotation.
    tensor.diagonalize(rotation, 1e-6f, 32);
    btQuaternion q;
    rotation.getRotation(q);
    out.mass = mass;
    out.centreOfMass = FromBullet(centre);
    // Rounding may leave a hair below zero; a negative inertia is no inertia.
    out.inertia = Vec3(std::fmax(tensor[0][0], 0.0f), std::fmax(tensor[1][1], 0.0f), std::fmax(tensor[2][2], 0.0f));
    out.principalRotation = Quat(q.x(), q.y(), q.z(), q.w());
    // The output is already filled when this returns false, so its contents count only on true.
    return out.inertia.isFinite() && out.centreOfMass.isFinite();
}

namespace
{
std::vector<Shape*> ShapesOf(RigidDynamic& actor)
{
    std::vector<Shape*> shapes(actor.getNbShapes());
    actor.getShapes(shapes.data(), uint32_t(shapes.size()));
    return shapes;
}
} // namespace

bool setMassAndUpdateInertia(RigidDynamic& actor, float mass, const Vec3* centreOfMass)
{
    const std::vector<Shape*> shapes = ShapesOf(actor);
    MassProperties properties;
    if (!computeMassProperties(shapes.data(), unsigned(shapes.size()), mass, centreOfMass, properties))
    {
        PK_CALL_LOG("setMassAndUpdateInertia: nothing to compute from");
        return false;
    }
    // The inertia is diagonal only in the principal frame, so that frame's rotation goes into the
    // centre-of-mass pose along with the position.
    actor.setCMassLocalPose(Transform(properties.centreOfMass, properties.principalRotation));
    actor.setMassSpaceInertiaTensor(properties.inertia);
    actor.setMass(mass);
    PK_CALL_LOG("setMassAndUpdateInertia(%g)", mass);
    return true;
}

bool updateMassAndInertia(RigidDynamic& actor, float density)
{
    PK_CHECK_PARAM_RETURN(std::isfinite(density) && density > 0.0f, "updateMassAndInertia", false);
    float volume = 0.0f;
    for (const Shape* shape : ShapesOf(actor))
        if (shape->getFlags() & kSimulationShape)
            volume += MassOf(shape->getGeometry()).volume;
    const float mass = density * volume;
    // A large density can overflow the product to infinity, and a body without volume gives zero;
    // both take the fallback below. A density of 1000 on a box with half extents of 0.5 has volume
    // 1 and so mass 1000.
    if (std::isfinite(mass) && mass > 0.0f && setMassAndUpdateInertia(actor, mass))
        return true;
    PK_REPORT(kDebugWarning, "updateMassAndInertia: no simulation shape with a volume; mass 1 and inertia (1, 1, 1) are used");
    // The fallback leaves the centre-of-mass pose as it was.
    actor.setMass(1.0f);
    actor.setMassSpaceInertiaTensor(Vec3(1.0f, 1.0f, 1.0f));
    return false;
}
} // namespace pk
