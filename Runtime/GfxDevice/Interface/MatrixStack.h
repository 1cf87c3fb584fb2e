#pragma once
// A fixed-depth stack of 16 matrices. Three process-wide stacks (view, world, projection) keep the
// device matrices that scripts push and pop. Main thread only.
#include <cstdint>
#include "Runtime/Math/Matrix4x4f.h"

class MatrixStack
{
public:
    enum { kMaxDepth = 16 };

    MatrixStack() { Reset(); }
    // Depth 1; every slot the identity, so nothing above the top is ever read uninitialised.
    void Reset();
    // Duplicates the top.
    void Push();
    // Stores matrix in the current top and grows by one: after the matching Pop the top holds
    // the matrix pushed. The new top starts as the identity.
    void PushMatrix(const Matrix4x4f& matrix);
    void Pop();
    void SetMatrix(const Matrix4x4f& matrix) { m_Matrices[m_Depth - 1] = matrix; }
    void SetIdentity() { m_Matrices[m_Depth - 1].SetIdentity(); }
    // top = top * matrix
    void MultMatrix(const Matrix4x4f& matrix);
    const Matrix4x4f& GetMatrix() const { return m_Matrices[m_Depth - 1]; }
    const Matrix4x4f& GetMatrixAt(int index) const { return m_Matrices[index]; }
    int GetDepth() const { return m_Depth; }

private:
    Matrix4x4f m_Matrices[kMaxDepth];
    int32_t m_Depth = 1;
};

enum MatrixStackKind : int32_t
{
    kMatrixStackView = 0,
    kMatrixStackWorld = 1,
    kMatrixStackProjection = 2,
};
// One of the three process-wide stacks; made on first use and never destroyed.
MatrixStack& GetMatrixStack(MatrixStackKind kind);
