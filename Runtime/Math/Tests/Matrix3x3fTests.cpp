/*
 * Checks the 3x3 matrix: storage order, Euler construction, identity test, products, determinant
 * and inversion. Small integer matrices, written row by row through FromRows, let many results be
 * compared exactly, while trigonometric and inverse results get a tolerance. Several tests reach
 * one result by two routes and compare them, so a convention that changes in one route shows up as
 * a mismatch.
 */
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"
#include <gtest/gtest.h>
#include <cmath>

namespace
{
using mathtests::kPi;

Matrix3x3f FromRows(float a, float b, float c, float d, float e, float f, float g, float h, float i)
{
    Matrix3x3f m;
    m.SetRows(Vector3f(a, b, c), Vector3f(d, e, f), Vector3f(g, h, i));
    return m;
}

// A tolerance of 0 demands equal values, which some callers use to show that two routes agree
// exactly.
void ExpectNear(const Matrix3x3f& a, const Matrix3x3f& b, float tolerance = 1e-5f)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}
}

TEST(Matrix3x3f, LayoutIsColumnMajor)
{
    Matrix3x3f rows = FromRows(1, 2, 3, 4, 5, 6, 7, 8, 9);
    Matrix3x3f columns;
    columns.SetColumns(Vector3f(1, 4, 7), Vector3f(2, 5, 8), Vector3f(3, 6, 9));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(rows[i], columns[i]);
    EXPECT_EQ(rows.Get(0, 1), 2.0f);
    EXPECT_EQ(rows[3], 2.0f); // row 0, column 1

    Matrix4x4f big;
    for (int i = 0; i < 16; ++i)
        big[i] = float(i);
    Matrix3x3f block(big);
    EXPECT_EQ(block.Get(2, 1), big.Get(2, 1));
    // Each element of big holds its own index, and row 0, column 2 of a column-major 4x4 is 0 + 4
    // · 2 = 8.
    EXPECT_EQ(block.Get(0, 2), 8.0f);
}

TEST(Matrix3x3f, EulerAngles)
{
    Matrix3x3f m;
    m.SetFromEulerAngles(Vector3f(0, 0, 0));
    EXPECT_TRUE(m.IsIdentity(0.0f));

    m.SetFromEulerAngles(Vector3f(kPi / 2, 0, 0));
    // Row 1, column 2 of a rotation about x is −sin(x), which fixes the direction of positive
    // angles.
    EXPECT_NEAR(m.Get(1, 2), -1.0f, 1e-6f);

    // Ry(y) * Rx(x) * Rz(z), built from single-axis rotations.
    const float x = 0.3f, y = -1.1f, z = 2.0f;
    Matrix3x3f rx, ry, rz;
    rx.SetFromEulerAngles(Vector3f(x, 0, 0));
    ry.SetFromEulerAngles(Vector3f(0, y, 0));
    rz.SetFromEulerAngles(Vector3f(0, 0, z));
    // operator*= multiplies on the right, so the factors are appended in the order they are
    // written.
    Matrix3x3f product = ry;
    product *= rx;
    product *= rz;
    m.SetFromEulerAngles(Vector3f(x, y, z));
    ExpectNear(m, product);
    // Rz leaves the third column alone, so this entry comes from Ry · Rx only.
    EXPECT_NEAR(m.Get(0, 2), std::cos(x) * std::sin(y), 1e-6f);
}

TEST(Matrix3x3f, IsIdentityUsesTheEpsilon)
{
    Matrix3x3f m;
    m.SetIdentity();
    EXPECT_TRUE(m.IsIdentity(0.0f));
    m.Get(2, 0) = 1e-4f;
    EXPECT_FALSE(m.IsIdentity(0.0f));
    EXPECT_TRUE(m.IsIdentity(1e-3f));
    // SetScale replaces the whole matrix, so what fails now is the diagonal, off by 0.01.
    m.SetScale(Vector3f(1, 1, 1.01f));
    EXPECT_FALSE(m.IsIdentity(1e-3f));
}

TEST(Matrix3x3f, ArithmeticAndDeterminant)
{
    Matrix3x3f m = FromRows(2, 0, 1, 1, 3, 2, 1, 1, 2);
    // Along the first row: 2 · (3·2 − 2·1) + 1 · (1·1 − 3·1) = 8 − 2 = 6.
    EXPECT_FLOAT_EQ(m.GetDeterminant(), 6.0f);

    Matrix3x3f scaled = m;
    scaled.ScaleColumns(Vector3f(1, 2, 3));
    Matrix3x3f diagonal;
    diagonal.SetScale(Vector3f(1, 2, 3));
    Matrix3x3f product = m;
    product *= diagonal;
    ExpectNear(scaled, product, 0.0f);

    Matrix3x3f transposed = m;
    transposed.Transpose();
    EXPECT_EQ(transposed.Get(0, 2), m.Get(2, 0));
    EXPECT_EQ(transposed.Get(1, 2), m.Get(2, 1));

    Matrix3x3f doubled = m;
    doubled *= 2.0f;
    EXPECT_EQ(doubled.Get(1, 2), 4.0f);

    Matrix4x4f big;
    big.SetIdentity();
    big.Get(0, 0) = 2.0f;
    big.Get(0, 3) = 99.0f; // translation is not part of the product
    Matrix3x3f withBig = m;
    withBig *= big;
    EXPECT_EQ(withBig.Get(1, 0), 2.0f);
    EXPECT_EQ(withBig.Get(1, 1), 3.0f);
}

TEST(Matrix3x3f, InvertAndInvertTranspose)
{
    const Matrix3x3f m = FromRows(2, 0, 1, 1, 3, 2, 1, 1, 2);
    Matrix3x3f inverse = m;
    EXPECT_TRUE(inverse.Invert());
    Matrix3x3f product = m;
    product *= inverse;
    EXPECT_TRUE(product.IsIdentity(1e-5f));

    Matrix3x3f normal = m;
    // Must equal Invert followed by Transpose with no tolerance, so the two have to round alike.
    EXPECT_TRUE(normal.InvertTranspose());
    inverse.Transpose();
    ExpectNear(normal, inverse, 0.0f);

    // Row 1 is twice row 0, so the determinant is 0. A refused inversion must also overwrite the
    // matrix with zeros.
    Matrix3x3f singular = FromRows(1, 2, 3, 2, 4, 6, 0, 1, 1);
    EXPECT_FALSE(singular.Invert());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(singular[i], 0.0f);
}
