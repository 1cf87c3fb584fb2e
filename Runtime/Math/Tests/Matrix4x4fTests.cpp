/*
 * Checks the 4x4 matrix and its helpers: products, affine and general inversion, scale
 * classification, construction, array transforms and extraction of the rotation. Products are held
 * bit for bit to a plain scalar sum, and array transforms to the single-vector methods, so a
 * faster path may not round differently. Inversions and rotations are judged within a tolerance by
 * what they must satisfy, such as a product near the identity. Failure cases prefill the output,
 * so that the zeros expected there prove a write.
 */
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"

using namespace mathtests;

namespace
{
// Sines scaled to −3 to 3 fill the mantissas, so a different order of operations is likely to show
// in the last bits. Small integers would hide it.
Matrix4x4f Sample(float offset)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = std::sin(float(i) * 1.7f + offset) * 3.0f;
    return m;
}

// The reference: Σk a[r][k]·b[k][c], summed in order, one rounding per operation.
Matrix4x4f ScalarProduct(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            // volatile forces each intermediate out as a float, which keeps the compiler from
            // fusing a multiplication and an addition into one step with a single rounding.
            volatile float sum = a.Get(r, 0) * b.Get(0, c);
            for (int k = 1; k < 4; ++k)
            {
                volatile float product = a.Get(r, k) * b.Get(k, c);
                sum = sum + product;
            }
            out.Get(r, c) = sum;
        }
    return out;
}

void ExpectBitIdentical(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Bits(a[i]), Bits(b[i])) << "element " << i;
}
}

TEST(Matrix4x4f, ProductsEqualTheScalarSumBitForBit)
{
    Matrix4x4f a = Sample(0.1f), b = Sample(2.3f);
    Matrix4x4f expected = ScalarProduct(a, b);

    Matrix4x4f m = a;
    m *= b;
    ExpectBitIdentical(m, expected);

    // Source and destination are the same object here, so the product must not read elements it
    // has already replaced.
    Matrix4x4f self = a;
    self *= self;
    ExpectBitIdentical(self, ScalarProduct(a, a));

    Matrix4x4f out;
    MultiplyMatrices4x4(a, b, out);
    ExpectBitIdentical(out, expected);

    Matrix4x4f as[3] = {a, b, a}, bs[3] = {b, a, a}, outs[3];
    MultiplyMatrixArray4x4(as, bs, outs, 3);
    for (int i = 0; i < 3; ++i)
        ExpectBitIdentical(outs[i], ScalarProduct(as[i], bs[i]));

    // The grouping is part of the contract: (base · as[i]) · bs[i] and base · (as[i] · bs[i]) can
    // round differently.
    Matrix4x4f base = Sample(5.0f);
    MultiplyMatrixArrayWithBase4x4(base, as, bs, outs, 3);
    for (int i = 0; i < 3; ++i)
        ExpectBitIdentical(outs[i], ScalarProduct(ScalarProduct(base, as[i]), bs[i]));
}

TEST(Matrix4x4f, InvertAffineRefusesNearlySingularScale)
{
    Matrix4x4f out;
    out.SetIdentity();
    // Brackets the limit: a uniform scale of 1e-5 (determinant 1e-15) is refused, and 1e-4
    // (determinant 1e-12) is accepted.
    EXPECT_FALSE(Scaled(1e-5f, 1e-5f, 1e-5f).InvertAffine(out));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], 0.0f);
    ASSERT_TRUE(Scaled(1e-4f, 1e-4f, 1e-4f).InvertAffine(out));
    EXPECT_NEAR(out.Get(0, 0), 1e4f, 1.0f);

    // A projective last row is ignored.
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), Normalize(Quaternionf(0.2f, 0.4f, 0.1f, 0.9f)), Vector3f(2, 3, 4));
    m.Get(3, 0) = 0.5f;
    m.Get(3, 3) = 7.0f;
    ASSERT_TRUE(m.InvertAffine(out));
    EXPECT_EQ(out.Get(3, 0), 0.0f);
    EXPECT_EQ(out.Get(3, 3), 1.0f);
    // The usual last row is put back before multiplying, because the inverse was formed without
    // the projective terms and would not cancel them.
    m.Get(3, 0) = 0.0f;
    m.Get(3, 3) = 1.0f;
    Matrix4x4f product = m;
    product *= out;
    EXPECT_TRUE(product.IsIdentity(1e-5f));
}

TEST(Matrix4x4f, InvertGeneral)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = 2.0f;
    m.Get(1, 2) = 3.0f;
    m.Get(2, 3) = -4.0f;
    // Makes the last row projective, which InvertAffine would ignore.
    m.Get(3, 0) = 0.5f;
    Matrix4x4f inverse;
    ASSERT_TRUE(m.InvertGeneral(inverse));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            float sum = 0;
            // Summed by hand, so the check does not lean on operator*=.
            for (int k = 0; k < 4; ++k)
                sum += m.Get(r, k) * inverse.Get(k, c);
            EXPECT_NEAR(sum, r == c ? 1.0f : 0.0f, 1e-5f);
        }

    // A permutation matrix (all diagonal entries 0) inverts through the row swaps, in place.
    Matrix4x4f permutation;
    permutation.SetZero();
    // The inverse of a permutation is its transpose. This one is a single cycle, 0 → 2 → 3 → 1 →
    // 0, and so not its own inverse: a call that left the matrix unchanged would fail.
    const int target[4] = {2, 0, 3, 1};
    for (int r = 0; r < 4; ++r)
        permutation.Get(r, target[r]) = 1.0f;
    ASSERT_TRUE(permutation.InvertGeneral(permutation));
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(permutation.Get(target[r], r), 1.0f);

    Matrix4x4f zeroRow;
    zeroRow.SetIdentity();
    zeroRow.Get(2, 2) = 0.0f;
    Matrix4x4f out;
    out.SetIdentity();
    EXPECT_FALSE(zeroRow.InvertGeneral(out));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], 0.0f);
}

TEST(Matrix4x4f, ClassifyScaleAndLossyScale)
{
    Matrix4x4f rotation;
    rotation.SetTR(Vector3f(5, 6, 7), Normalize(Quaternionf(0.3f, -0.2f, 0.5f, 0.8f)));
    struct Case
    {
        Matrix4x4f m;
        MatrixScaleClass expected;
    };
    // A translation and rotation count as no scale, and an axis flattened to 0 as non-uniform
    // scale.
    const Case cases[] = {
        {rotation, kNoScaleTransform},
        {Scaled(2, 2, 2), kUniformScaleTransform},
        {Scaled(1, 1, 2), kNonUniformScaleTransform},
        {Scaled(0, 1, 1), kNonUniformScaleTransform},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyMatrixScale(c.m, 0.00001f), c.expected);

    // A mirrored matrix does not tell which axis was flipped, so the minus sign is reported on x:
    // (2, −3, 4) and (−2, 3, 4) give the same answer.
    EXPECT_EQ(GetLossyScale(Scaled(2, -3, 4)), Vector3f(-2, 3, 4));
    EXPECT_EQ(GetLossyScale(Scaled(-2, 3, 4)), Vector3f(-2, 3, 4));
}

TEST(Matrix4x4f, ConstructionAndQueries)
{
    Vector3f p(1, -2, 3);
    Quaternionf q = Normalize(Quaternionf(0.1f, 0.7f, -0.2f, 0.6f));
    Matrix4x4f tr, inverse;
    tr.SetTR(p, q);
    inverse.SetTRInverse(p, q);
    inverse *= tr;
    EXPECT_TRUE(inverse.IsIdentity(1e-5f));

    Matrix4x4f trs;
    trs.SetTRS(p, q, Vector3f(2, 3, 4));
    // A point is scaled first, then rotated, then moved.
    ExpectVectorNear(trs.MultiplyPoint3(Vector3f(1, 1, 1)), RotateVectorByQuaternion(q, Vector3f(2, 3, 4)) + p, 1e-5f);

    Matrix4x4f basis;
    basis.SetPositionAndBasis(p, Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9));
    // The axes are the columns: row 1, column 2 is the y of the third axis, 8. After
    // SetBasisTransposed they are the rows, and the same place holds the z of the second axis, 6.
    EXPECT_EQ(basis.Get(1, 2), 8.0f);
    EXPECT_EQ(basis.Get(2, 3), 3.0f);
    basis.SetBasisTransposed(Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9));
    EXPECT_EQ(basis.Get(1, 2), 6.0f);

    Matrix4x4f m;
    m.SetIdentity();
    EXPECT_TRUE(m.ValidTRS());
    // A corner of −1 still passes, while NaN must not.
    m.Get(3, 3) = -1.0f;
    EXPECT_TRUE(m.ValidTRS());
    m.Get(3, 3) = std::nanf("");
    EXPECT_FALSE(m.ValidTRS());

    EXPECT_NEAR(Scaled(2, 3, 4).GetDeterminant(), 24.0f, 0.0f);
    // The rotation contributes a factor of 1, leaving 2 · 3 · 4.
    EXPECT_NEAR(trs.GetDeterminant(), 24.0f, 1e-4f);

    Matrix4x4f translated = Scaled(2, 2, 2);
    // Both calls append on the right, so the last one acts first: (1, 1, 0) is scaled to (1, 3,
    // 0), moved to (2, 3, 0) and doubled to (4, 6, 0).
    translated.Translate(Vector3f(1, 0, 0)).Scale(Vector3f(1, 3, 1));
    ExpectVectorNear(translated.MultiplyPoint3(Vector3f(1, 1, 0)), Vector3f(4, 6, 0), 0.0f);
}

TEST(Matrix4x4f, ArraysOfVectorsMayBeTransformedInPlace)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), Normalize(Quaternionf(0.3f, 0.1f, 0.2f, 0.9f)), Vector3f(1, 2, 1));
    Vector3f points[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 2, 3)};
    Vector3f expected[3], directions[3];
    for (int i = 0; i < 3; ++i)
    {
        expected[i] = m.MultiplyPoint3(points[i]);
        directions[i] = m.MultiplyVector3(points[i]);
    }
    // The expected results were taken from the single-vector methods beforehand, since the
    // in-place call overwrites its input.
    Vector3f copy[3] = {points[0], points[1], points[2]};
    m.TransformPoints3x4(copy, copy, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(copy[i], expected[i]);

    // Strided: vectors inside 20-byte records.
    struct Record
    {
        Vector3f v;
        float pad[2];
    };
    Record records[3];
    for (int i = 0; i < 3; ++i)
        records[i] = Record{points[i], {9.0f, 9.0f}};
    // The stride is in bytes. The padding of 9 shows whether a write runs past the 12 bytes of a
    // vector.
    m.TransformPointsStrided3x4(records, sizeof(Record), records, sizeof(Record), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(records[i].v, expected[i]);
        EXPECT_EQ(records[i].pad[0], 9.0f);
    }
    Vector3f out[3];
    TransformDirections3x3(m, points, out, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out[i], directions[i]);
    // The in-place call above replaced the vectors, so the inputs are restored.
    for (int i = 0; i < 3; ++i)
        records[i].v = points[i];
    // Input and output strides differ here, 20 bytes against 12.
    TransformDirectionsStrided(m, records, sizeof(Record), out, sizeof(Vector3f), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out[i], directions[i]);
    m.TransformPoints3x4(points, out, 0); // nothing
}

TEST(Matrix4x4f, GetRotation)
{
    TestRandom random(11);
    for (int i = 0; i < 200; ++i)
    {
        Quaternionf q = Normalize(Quaternionf(random.Range(-1, 1), random.Range(-1, 1), random.Range(-1, 1), random.Range(-1, 1)));
        Matrix4x4f m;
        m.SetTRS(Vector3f(4, 5, 6), q, Vector3f(1, 2, 5));
        ASSERT_TRUE(SameRotation(m.GetRotation(), q, 1e-5f)) << i;
        // Scales stay positive, as a negative one would mirror the axes and the rotation found
        // would no longer have to be q.
        m.SetTRS(Vector3f(), q, Vector3f(random.Range(0.1f, 3), random.Range(0.1f, 3), random.Range(0.1f, 3)));
        m.Get(3, 0) = 0.25f; // projection terms are not read
        ASSERT_TRUE(SameRotation(m.GetRotation(), q, 1e-5f)) << i;
    }

    // Every Jacobi step of a uniform scale takes the fixed π/8 turn; they cancel to a few ulps.
    EXPECT_TRUE(SameRotation(Scaled(2, 2, 2).GetRotation(), Quaternionf::Identity(), 1e-6f));

    // A skewed matrix: the polar factor R leaves Rᵀ·A symmetric.
    Matrix4x4f skewed;
    skewed.SetIdentity();
    skewed.Get(0, 1) = 0.8f;
    skewed.Get(2, 0) = -0.4f;
    skewed.Get(1, 1) = 2.0f;
    Quaternionf r = skewed.GetRotation();
    EXPECT_NEAR(Magnitude(r), 1.0f, 1e-6f);
    Matrix3x3f rotation;
    QuaternionToMatrix3x3(r, rotation);
    rotation.Transpose();
    // The 4x4 operand contributes only its upper 3x3 block, so this is Rᵀ·A, and symmetry means
    // that the three mirrored pairs below agree.
    rotation *= skewed;
    EXPECT_NEAR(rotation.Get(0, 1), rotation.Get(1, 0), 1e-5f);
    EXPECT_NEAR(rotation.Get(0, 2), rotation.Get(2, 0), 1e-5f);
    EXPECT_NEAR(rotation.Get(1, 2), rotation.Get(2, 1), 1e-5f);

    // The zero matrix: the QR steps are identities, so the answer is the conjugate of the
    // accumulated Jacobi rotation (a unit quaternion, not NaN).
    Matrix4x4f zero;
    zero.SetZero();
    EXPECT_NEAR(Magnitude(zero.GetRotation()), 1.0f, 1e-6f);
    // The square of 1e-25 is 1e-50, below the smallest float, so products of these elements
    // underflow to 0 although the elements themselves are not 0.
    Matrix4x4f tiny = Scaled(1e-25f, 1e-25f, 1e-25f);
    EXPECT_NEAR(Magnitude(tiny.GetRotation()), 1.0f, 1e-6f);
}
