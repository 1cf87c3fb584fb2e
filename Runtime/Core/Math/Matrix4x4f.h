#pragma once
// A 4x4 float matrix, column-major: the element in row r and column c is m_Data[r + 4 * c].
// Vectors are columns transformed as M * v, so column 3 holds the translation. Serialized as
// the sixteen floats "e00" to "e33" ("e" followed by row and column).
// Only what the core needs for now; the full matrix record joins the math library later.
struct Matrix4x4f
{
    float m_Data[16];

    float& Get(int row, int column) { return m_Data[row + 4 * column]; }
    float Get(int row, int column) const { return m_Data[row + 4 * column]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }

    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetZero();

    // Writes the inverse of this matrix into out (Gauss-Jordan elimination with partial pivoting)
    // and returns true. Only an exactly zero pivot fails: out becomes sixteen zeros and the answer
    // is false. The whole input is read before out is written, so out may be this matrix.
    bool InvertGeneral(Matrix4x4f& out) const;
};
