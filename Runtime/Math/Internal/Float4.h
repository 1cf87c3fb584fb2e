#pragma once
// Four floats in one SSE register through the compiler's vector extension. Loads and stores
// go through memcpy, so matrices need no alignment. With -ffp-contract=off a multiply followed
// by an add stays two rounded operations, exactly as the scalar code rounds.
#include <cstring>

typedef float Float4 __attribute__((vector_size(16)));

inline Float4 LoadFloat4(const float* p)
{
    Float4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline void StoreFloat4(float* p, Float4 v)
{
    std::memcpy(p, &v, sizeof(v));
}

inline Float4 SplatFloat4(float s)
{
    return Float4{s, s, s, s};
}

// The four columns of a column-major 4x4 matrix.
struct Columns4
{
    Float4 c[4];
};

inline Columns4 LoadColumns(const float* m)
{
    return Columns4{{LoadFloat4(m), LoadFloat4(m + 4), LoadFloat4(m + 8), LoadFloat4(m + 12)}};
}

// Column j of a · b, where a's columns are given: Σk a.column k · b[k][j], summed k = 0..3 in order.
inline Float4 ProductColumn(const Columns4& a, const float* bColumn)
{
    return a.c[0] * SplatFloat4(bColumn[0]) + a.c[1] * SplatFloat4(bColumn[1]) + a.c[2] * SplatFloat4(bColumn[2])
         + a.c[3] * SplatFloat4(bColumn[3]);
}

// out = a · b; out may be a or b, since both are read before anything is written.
inline void MultiplyMatrices4x4Wide(const float* a, const float* b, float* out)
{
    Columns4 left = LoadColumns(a);
    Float4 r0 = ProductColumn(left, b);
    Float4 r1 = ProductColumn(left, b + 4);
    Float4 r2 = ProductColumn(left, b + 8);
    Float4 r3 = ProductColumn(left, b + 12);
    StoreFloat4(out, r0);
    StoreFloat4(out + 4, r1);
    StoreFloat4(out + 8, r2);
    StoreFloat4(out + 12, r3);
}
