/*
 * Picks identity, scale or a converting matrix by comparing the module's space with the system's.
 */
#include "Modules/ParticleSystem/Core/ModuleSpaceMatrix.h"

void CalculateModuleToSimulationMatrix(Matrix3x3f& out, bool systemInWorldSpace, bool moduleInWorldSpace,
    const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal, const Vector3f& scale)
{
    if (systemInWorldSpace == moduleInWorldSpace)
    {
        // Same space: a world module on a world system still follows the emitter's scale.
        if (systemInWorldSpace)
            out.SetScale(scale);
        else
            out.SetIdentity();
        return;
    }
    if (systemInWorldSpace)
    {
        out = Matrix3x3f(localToWorld);
        return;
    }
    out = Matrix3x3f(worldToLocal);
    // Only the world-to-local case gets here. Scaling the columns scales the incoming vector's x,
    // y and z before worldToLocal applies, countering the scale division in that matrix.
    const float columnScale[3] = {scale.x, scale.y, scale.z};
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            out.Get(row, column) *= columnScale[column];
}
