#pragma once
// Reading a projection matrix back into its frustum. The projection setters themselves are
// members of Matrix4x4f.
struct Matrix4x4f;

// The view volume's extents on the near plane (perspective) or of the box (orthographic).
struct FrustumExtents
{
    float left, right, bottom, top, zNear, zFar;
};

// A singular projection gives infinities or NaNs.
FrustumExtents DecomposeProjection(const Matrix4x4f& projection);
