#include "External/Physics2DKit/Math.h"

namespace Physics2DKit
{
namespace
{
float InvertedOrZero(float det)
{
    return det != 0.0f ? 1.0f / det : det;
}
}

void b2Mat33::GetInverse22(b2Mat33* M) const
{
    const float a = ex.x, b = ey.x, c = ex.y, d = ey.y;
    const float det = InvertedOrZero(a * d - b * c);
    M->ex = b2Vec3(det * d, -det * c, 0.0f);
    M->ey = b2Vec3(-det * b, det * a, 0.0f);
    M->ez = b2Vec3(0.0f, 0.0f, 0.0f);
}

void b2Mat33::GetSymInverse33(b2Mat33* M) const
{
    const float det = InvertedOrZero(b2Dot(ex, b2Cross(ey, ez)));
    const float a11 = ex.x, a12 = ey.x, a13 = ez.x;
    const float a22 = ey.y, a23 = ez.y;
    const float a33 = ez.z;
    M->ex.x = det * (a22 * a33 - a23 * a23);
    M->ex.y = det * (a13 * a23 - a12 * a33);
    M->ex.z = det * (a12 * a23 - a13 * a22);
    M->ey.x = M->ex.y;
    M->ey.y = det * (a11 * a33 - a13 * a13);
    M->ey.z = det * (a13 * a12 - a11 * a23);
    M->ez.x = M->ex.z;
    M->ez.y = M->ey.z;
    M->ez.z = det * (a11 * a22 - a12 * a12);
}
}
