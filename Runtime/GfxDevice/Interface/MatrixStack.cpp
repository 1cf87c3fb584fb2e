/*
 * Keeps the stack in a fixed array where m_Depth counts the live entries, so the top is slot
 * m_Depth - 1 and the depth stays between 1 and 16.
 */
#include "Runtime/GfxDevice/Interface/MatrixStack.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/MatrixUtility.h"

void MatrixStack::Reset()
{
    for (Matrix4x4f& matrix : m_Matrices)
        matrix.SetIdentity();
    m_Depth = 1;
}

void MatrixStack::Push()
{
    // At depth 16 the top is slot 15; another push would write slot 16, past the array.
    if (m_Depth > kMaxDepth - 1)
    {
        ErrorString("Matrix stack full depth reached");
        return;
    }
    m_Matrices[m_Depth] = m_Matrices[m_Depth - 1];
    ++m_Depth;
}

void MatrixStack::PushMatrix(const Matrix4x4f& matrix)
{
    if (m_Depth > kMaxDepth - 1)
    {
        ErrorString("Matrix stack full depth reached");
        return;
    }
    m_Matrices[m_Depth - 1] = matrix;
    m_Matrices[m_Depth].SetIdentity();
    ++m_Depth;
}

void MatrixStack::Pop()
{
    if (m_Depth < 2)
    {
        ErrorString("Matrix stack empty");
        return;
    }
    --m_Depth;
}

void MatrixStack::MultMatrix(const Matrix4x4f& matrix)
{
    Matrix4x4f& top = m_Matrices[m_Depth - 1];
    // The product is written into top, so the left operand is read from a copy.
    const Matrix4x4f current = top;
    MultiplyMatrices4x4(current, matrix, top);
}

MatrixStack& GetMatrixStack(MatrixStackKind kind)
{
    static MatrixStack s_Stacks[3];
    return s_Stacks[kind];
}
