#pragma once
// An inverse of an affine matrix that stays usable when the matrix is singular: axes are first
// scaled to unit mean length, a well-conditioned 3x3 part is inverted from cofactors, and a
// (near-)singular one gets its pseudo-inverse, so a transform scaled by 0 on an axis still maps
// boxes and points to finite values.
#include "Runtime/Math/Matrix4x4f.h"

Matrix4x4f RobustAffineInverse(const Matrix4x4f& m);
