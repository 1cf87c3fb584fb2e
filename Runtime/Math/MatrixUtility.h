#pragma once
// 4x4 matrix products over single matrices and arrays, computed a column at a time with
// four-wide arithmetic: column j of a · b is Σk a.column k · b[k][j], summed k = 0..3 in order,
// so every element equals the scalar sum bit for bit.
#include <cstddef>

struct Matrix4x4f;

// out = transpose of m (out may be m).
void TransposeMatrix4x4(const Matrix4x4f& m, Matrix4x4f& out);
// out = a · b.
void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// out[i] = a[i] · b[i] for i < count. The arrays need no alignment; a count of 0 writes nothing.
void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count);
// out[i] = (base · a[i]) · b[i].
void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count);
