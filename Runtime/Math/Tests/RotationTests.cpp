/*
 * Checks conversions between Euler angles, quaternions and matrices, and the functions that build
 * or blend rotations. Many tests convert there and back and compare rotations, not components,
 * because q and -q turn a vector the same way and several Euler triples can describe one rotation.
 * Other cases aim at the special branches: poles, opposite vectors, zero input and order codes out
 * of range.
 */
#include "Runtime/Math/Rotation.h"
#include <cstring>
#include "Runtime/Math/Tests/MathTestHelpers.h"

using namespace mathtests;

TEST(Rotation, EulerRoundTripsInEveryOrder)
{
    TestRandom random(7);
    // Keeps the middle angle 0.01 short of a quarter turn, where the first and third axes line up
    // and the split between their angles is lost. The test of the poles covers that spot with a
    // looser tolerance.
    const float middleLimit = kPi / 2 - 0.01f;
    // The angle of the axis applied second, per order: y, z, z, x, x, y.
    const int middleAxis[kRotationOrderCount] = {1, 2, 2, 0, 0, 1};
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        for (int i = 0; i < 10000; ++i)
        {
            Vector3f euler(random.Range(-kPi, kPi), random.Range(-kPi, kPi), random.Range(-kPi, kPi));
            euler[middleAxis[order]] = random.Range(-middleLimit, middleLimit);
            Quaternionf q = EulerToQuaternion(euler, RotationOrder(order));
            Quaternionf back = EulerToQuaternion(QuaternionToEuler(q, RotationOrder(order)), RotationOrder(order));
            ASSERT_TRUE(SameRotation(back, q, 1e-5f)) << "order " << order << " case " << i;
        }
    }
}

// At a pole the outer two angles turn about the same line, so the angles that come back may differ
// from those put in. What must survive is the rotation they make together.
TEST(Rotation, EulerPolesGiveTheSameRotation)
{
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        for (float middle : {kPi / 2, -kPi / 2})
        {
            const int middleAxis[kRotationOrderCount] = {1, 2, 2, 0, 0, 1};
            Vector3f euler(0.3f, -0.7f, 1.1f);
            euler[middleAxis[order]] = middle;
            Quaternionf q = EulerToQuaternion(euler, RotationOrder(order));
            Quaternionf back = EulerToQuaternion(QuaternionToEuler(q, RotationOrder(order)), RotationOrder(order));
            EXPECT_TRUE(SameRotation(back, q, 1e-3f)) << "order " << order;
        }
    }
}

TEST(Rotation, QuarterTurnAboutXTakesThePoleBranch)
{
    // This is a quarter turn about x, the middle axis of this order. The pole branch leaves z at
    // exactly 0, hence the exact check after the approximate one.
    Vector3f euler = QuaternionToEuler(Quaternionf(0.7071068f, 0, 0, 0.7071068f), kOrderZXY);
    ExpectVectorNear(euler, Vector3f(kPi / 2, 0, 0), 1e-6f);
    EXPECT_EQ(euler.z, 0.0f);
}

// With two angles at zero the order cannot matter. An angle of 0.8 gives the half-angle 0.4 in the
// quaternion.
TEST(Rotation, SingleAxisEulerIsTheSameInEveryOrder)
{
    for (int order = 0; order < kRotationOrderCount; ++order)
        EXPECT_TRUE(SameRotation(EulerToQuaternion(Vector3f(0.8f, 0, 0), RotationOrder(order)),
                                 Quaternionf(std::sin(0.4f), 0, 0, std::cos(0.4f)), 1e-7f));
}

TEST(Rotation, OrdersOutsideTheTableGiveNeutralResults)
{
    // Orders come from files and scripts; a bad code must never index anything.
    for (int order : {6, -1, 1000})
    {
        // 6 is the first code past the table. Bad codes give the identity in one direction and
        // zero angles in the other.
        EXPECT_EQ(EulerToQuaternion(Vector3f(1, 2, 3), RotationOrder(order)), Quaternionf::Identity());
        EXPECT_EQ(QuaternionToEuler(Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), RotationOrder(order)), Vector3f());
    }
}

TEST(Rotation, FromToRotation)
{
    Matrix3x3f m;
    // Opposite vectors leave the axis open, since any axis perpendicular to them would do. The
    // expected choice for x is a half turn about y, which is the diagonal matrix (-1, 1, -1).
    FromToRotationToMatrix(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), m);
    Matrix3x3f halfTurn;
    halfTurn.SetScale(Vector3f(-1, 1, -1));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m[i], halfTurn[i], 1e-7f) << i;

    FromToRotationToMatrix(Vector3f(0, 1, 0), Vector3f(0, 1, 0), m);
    EXPECT_TRUE(m.IsIdentity(0.0f));

    Vector3f from = Normalize(Vector3f(1, 2, 3)), to = Normalize(Vector3f(-2, 0.5f, 1));
    // The factors 4 and 0.5 show that the lengths of the inputs do not affect the result. A zero
    // vector has no direction, so the last check expects the identity.
    Quaternionf q = FromToRotationToQuaternion(from * 4.0f, to * 0.5f);
    ExpectVectorNear(RotateVectorByQuaternion(q, from), to, 1e-6f);
    EXPECT_EQ(FromToRotationToQuaternion(Vector3f(), Vector3f(1, 0, 0)), Quaternionf::Identity());
}

TEST(Rotation, QuaternionMatrixRoundTripAndRotationAgree)
{
    TestRandom random(3);
    for (int i = 0; i < 1000; ++i)
    {
        // The quaternion must have unit length, because the product below uses the conjugate as
        // the inverse.
        Quaternionf q = Normalize(Quaternionf(random.Range(-1, 1), random.Range(-1, 1), random.Range(-1, 1), random.Range(-1, 1)));
        Vector3f v(random.Range(-1, 1), random.Range(-1, 1), random.Range(-1, 1));
        Matrix4x4f m;
        QuaternionToMatrix(q, m);
        // The Hamilton product q·v·q⁻¹ taken literally.
        Quaternionf rotated = (q * Quaternionf(v.x, v.y, v.z, 0)) * Conjugate(q);
        ExpectVectorNear(m.MultiplyVector3(v), Vector3f(rotated.x, rotated.y, rotated.z), 1e-6f);
        ExpectVectorNear(RotateVectorByQuaternion(q, v), Vector3f(rotated.x, rotated.y, rotated.z), 1e-6f);
        Quaternionf back;
        Matrix4x4fToQuaternion(m, back);
        ASSERT_TRUE(SameRotation(back, q, 1e-6f));
    }
    // Trace -1: the largest-diagonal branch.
    Matrix3x3f halfTurnAboutY;
    // The trace equals 4w² - 1 for a unit quaternion, so -1 means w = 0 and nothing can be divided
    // by w. The y diagonal is the largest and gives y = 1 exactly, which is why the tolerance is
    // 0.
    halfTurnAboutY.SetScale(Vector3f(-1, 1, -1));
    Quaternionf q;
    Matrix3x3ToQuaternion(halfTurnAboutY, q);
    EXPECT_TRUE(SameRotation(q, Quaternionf(0, 1, 0, 0), 0.0f));
}

TEST(Rotation, LookRotation)
{
    struct Case
    {
        Vector3f forward, up;
        bool result;
    };
    // In order: a valid pair, a zero forward, a forward parallel to up, and a zero up. The valid
    // pair is itself the identity, so one check after the call serves all four.
    const Case cases[] = {
        {Vector3f(0, 0, 1), Vector3f(0, 1, 0), true},
        {Vector3f(0, 0, 0), Vector3f(0, 1, 0), false},
        {Vector3f(0, 2, 0), Vector3f(0, 1, 0), false},
        {Vector3f(0, 0, 1), Vector3f(0, 0, 0), false},
    };
    for (const Case& c : cases)
    {
        Matrix3x3f m;
        // Zeroed first so that the identity found afterwards must have been written by the call,
        // on failure too.
        m.SetZero();
        EXPECT_EQ(LookRotationToMatrix(c.forward, c.up, m), c.result);
        EXPECT_TRUE(m.IsIdentity(0.0f));
    }
    // Unlike the matrix form, the quaternion form leaves its output untouched when it fails. The
    // odd values make any write show.
    Quaternionf q(1, 2, 3, 4);
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f(0, 0, 0), Vector3f(0, 1, 0), q));
    EXPECT_EQ(q, Quaternionf(1, 2, 3, 4));
    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(1, 0, 0), Vector3f(0, 1, 0), q));
    ExpectVectorNear(RotateVectorByQuaternion(q, Vector3f(0, 0, 1)), Vector3f(1, 0, 0), 1e-6f);
}

TEST(Rotation, Slerp)
{
    // a and -a are the same rotation, so a blend between them must stay put for any t, even past
    // 1.
    Quaternionf a = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    for (float t : {0.0f, 0.3f, 1.0f, 2.5f})
        EXPECT_TRUE(SameRotation(Slerp(a, -a, t), a, 1e-6f)) << t;
    // SameRotation ignores the sign, so this checks separately that the result keeps the sign of
    // the first input.
    EXPECT_GT(Dot(Slerp(a, -a, 0.5f), a), 0.0f);

    Quaternionf identity = Quaternionf::Identity();
    Quaternionf quarter(0, std::sin(kPi / 4), 0, std::cos(kPi / 4));
    EXPECT_TRUE(SameRotation(Slerp(identity, quarter, 0.5f), Quaternionf(0, std::sin(kPi / 8), 0, std::cos(kPi / 8)), 1e-6f));
    // Unclamped: t = 2 keeps turning.
    EXPECT_TRUE(SameRotation(Slerp(identity, quarter, 2.0f), Quaternionf(0, 1, 0, 0), 1e-6f));
    // The angle is that of the rotation, π/2, which is twice the π/4 between the two quaternions.
    EXPECT_NEAR(AngleBetweenQuaternions(identity, quarter), kPi / 2, 1e-6f);
}

// The batch gives each pair the bits of the single call: near pairs (blended four at a time), far
// pairs (the arc), pairs in opposite hemispheres, and a tail that does not fill four lanes; also
// when it writes over its first input.
TEST(Rotation, SlerpEachMatchesSlerpToTheBit)
{
    const Quaternionf a = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    const Quaternionf near = Normalize(Quaternionf(0.11f, 0.2f, 0.29f, 0.9f));
    const Quaternionf quarter(0, std::sin(kPi / 4), 0, std::cos(kPi / 4));
    const Quaternionf pairs[][2] = {
        {a, near}, {a, -near}, {Quaternionf::Identity(), quarter}, {a, -a}, {a, a}, {quarter, -Quaternionf::Identity()},
        {near, a}, {Quaternionf(0, 0, 0, 0), a}, {a, Normalize(Quaternionf(0.1f, 0.2f, 0.31f, 0.9f))}, {quarter, a}, {-a, near},
    };
    // Eleven pairs make two groups of four and a tail of three.
    const size_t count = sizeof(pairs) / sizeof(pairs[0]);
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f, 1.5f})
    {
        Quaternionf from[count], to[count], out[count];
        for (size_t i = 0; i < count; ++i)
        {
            from[i] = pairs[i][0];
            to[i] = pairs[i][1];
        }
        SlerpEach(from, to, t, out, count);
        // The second call overwrites its inputs, so it must come after the one into out. The
        // expected values are read from pairs, which stays unchanged.
        SlerpEach(from, to, t, from, count);
        for (size_t i = 0; i < count; ++i)
        {
            const Quaternionf expected = Slerp(pairs[i][0], pairs[i][1], t);
            // Comparing bytes also tells 0 from -0, which == would accept as equal.
            EXPECT_EQ(std::memcmp(&out[i], &expected, sizeof(expected)), 0) << "pair " << i << " t " << t;
            EXPECT_EQ(std::memcmp(&from[i], &expected, sizeof(expected)), 0) << "in place, pair " << i << " t " << t;
        }
    }
}
