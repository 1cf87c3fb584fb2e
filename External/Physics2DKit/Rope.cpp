/*
 * Simulates a chain of points by moving positions and deriving velocities from the movement.
 * Initialize copies the points and takes their shape as the rest shape; Step predicts free motion,
 * lets SolveC2 and SolveC3 correct m_ps in place, then recomputes m_vs from m_p0s. Inverse masses
 * weight each correction, and a value of 0 keeps a point where it is. An empty rope has m_count 0,
 * so the loops over it do not run.
 */
#include "External/Physics2DKit/Rope.h"

#include <cmath>

#include "External/Physics2DKit/Draw.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace Physics2DKit
{
namespace
{
// An angle error within this many turns is wrapped one turn at a time, as the pass always did.
const float kTurnsWrappedOneByOne = 2.0f;
}

b2Rope::b2Rope()
{
    m_count = 0;
    // Initialize releases before it allocates, so the pointers must be null from the start.
    m_ps = nullptr;
    m_p0s = nullptr;
    m_vs = nullptr;
    m_ims = nullptr;
    m_Ls = nullptr;
    m_as = nullptr;
    m_gravity.SetZero();
    m_damping = 0.0f;
    m_k2 = 1.0f;
    m_k3 = 0.1f;
}

b2Rope::~b2Rope()
{
    Release();
}

void b2Rope::Release()
{
    b2Free(m_as);
    b2Free(m_Ls);
    b2Free(m_ims);
    b2Free(m_vs);
    b2Free(m_p0s);
    b2Free(m_ps);
    m_as = nullptr;
    m_Ls = nullptr;
    m_ims = nullptr;
    m_vs = nullptr;
    m_p0s = nullptr;
    m_ps = nullptr;
    // Count and pointers are reset together, which leaves a valid empty rope when Initialize
    // refuses a definition.
    m_count = 0;
}

void b2Rope::Initialize(const b2RopeDef* def)
{
    Release();
    if (def->count < 3)
    {
        ErrorStringFormat("A rope needs at least 3 points, not %d; it stays empty", int(def->count));
        return;
    }

    const int32_t count = def->count;
    m_count = count;
    m_ps = static_cast<b2Vec2*>(b2Alloc(count * int32_t(sizeof(b2Vec2))));
    m_p0s = static_cast<b2Vec2*>(b2Alloc(count * int32_t(sizeof(b2Vec2))));
    m_vs = static_cast<b2Vec2*>(b2Alloc(count * int32_t(sizeof(b2Vec2))));
    m_ims = static_cast<float*>(b2Alloc(count * int32_t(sizeof(float))));

    for (int32_t i = 0; i < count; ++i)
    {
        m_ps[i] = def->vertices[i];
        m_p0s[i] = def->vertices[i];
        m_vs[i].SetZero();
        const float m = def->masses[i];
        // Stored inverted, so that 0 stands for a point that no correction or gravity moves.
        m_ims[i] = m > 0.0f ? 1.0f / m : 0.0f;
    }

    // Five points have four segments and three bends; the minimum of 3 points leaves at least one
    // bend.
    const int32_t count2 = count - 1;
    const int32_t count3 = count - 2;
    m_Ls = static_cast<float*>(b2Alloc(count2 * int32_t(sizeof(float))));
    m_as = static_cast<float*>(b2Alloc(count3 * int32_t(sizeof(float))));

    for (int32_t i = 0; i < count2; ++i)
        m_Ls[i] = (m_ps[i + 1] - m_ps[i]).Length();

    for (int32_t i = 0; i < count3; ++i)
    {
        b2Vec2 d1 = m_ps[i + 1] - m_ps[i];
        b2Vec2 d2 = m_ps[i + 2] - m_ps[i + 1];
        // Signed turn from one segment to the next: 0 when straight, pi/2 for a left right-angle
        // turn.
        m_as[i] = std::atan2(b2Cross(d1, d2), b2Dot(d1, d2));
    }

    m_gravity = def->gravity;
    m_damping = def->damping;
    m_k2 = def->k2;
    m_k3 = def->k3;
}

void b2Rope::Step(float h, int32_t iterations)
{
    // The velocity update below divides by h.
    if (h == 0.0f)
        return;

    // Exponential decay makes two half steps damp as much as one whole step.
    const float d = std::exp(-h * m_damping);
    for (int32_t i = 0; i < m_count; ++i)
    {
        m_p0s[i] = m_ps[i];
        if (m_ims[i] > 0.0f)
            m_vs[i] += h * m_gravity;
        m_vs[i] *= d;
        m_ps[i] += h * m_vs[i];
    }

    for (int32_t i = 0; i < iterations; ++i)
    {
        // Bending shifts points and so alters lengths; the second stretch pass repairs that before
        // the iteration ends.
        SolveC2();
        SolveC3();
        SolveC2();
    }

    const float inv_h = 1.0f / h;
    for (int32_t i = 0; i < m_count; ++i)
        m_vs[i] = inv_h * (m_ps[i] - m_p0s[i]);
}

void b2Rope::SolveC2()
{
    const int32_t count2 = m_count - 1;
    for (int32_t i = 0; i < count2; ++i)
    {
        b2Vec2 p1 = m_ps[i];
        b2Vec2 p2 = m_ps[i + 1];
        b2Vec2 d = p2 - p1;
        const float L = d.Normalize();

        const float im1 = m_ims[i];
        const float im2 = m_ims[i + 1];
        // Two pinned ends cannot move, and the shares below would divide by zero.
        if (im1 + im2 == 0.0f)
            continue;

        const float s1 = im1 / (im1 + im2);
        const float s2 = im2 / (im1 + im2);
        // Each end moves by its share of the error along the segment. Rest length 1, length 1.5,
        // equal masses and m_k2 0.9 move each end 0.225 inwards, leaving 1.05. The next segment
        // already sees the moved point.
        p1 -= m_k2 * s1 * (m_Ls[i] - L) * d;
        p2 += m_k2 * s2 * (m_Ls[i] - L) * d;
        m_ps[i] = p1;
        m_ps[i + 1] = p2;
    }
}

void b2Rope::SetAngle(float angle)
{
    // A non-finite rest angle would make the error in SolveC3 not a number and spread it into the
    // positions.
    if (!std::isfinite(angle))
    {
        ErrorStringFormat("A rope's rest angle must be finite, not %f; the rest angles stay as they were", double(angle));
        return;
    }
    const int32_t count3 = m_count - 2;
    for (int32_t i = 0; i < count3; ++i)
        m_as[i] = angle;
}

void b2Rope::SolveC3()
{
    const int32_t count3 = m_count - 2;
    for (int32_t i = 0; i < count3; ++i)
    {
        b2Vec2 p1 = m_ps[i];
        b2Vec2 p2 = m_ps[i + 1];
        b2Vec2 p3 = m_ps[i + 2];
        const float m1 = m_ims[i];
        const float m2 = m_ims[i + 1];
        const float m3 = m_ims[i + 2];

        b2Vec2 d1 = p2 - p1;
        b2Vec2 d2 = p3 - p2;
        const float L1sqr = d1.LengthSquared();
        const float L2sqr = d2.LengthSquared();
        // A segment of zero length has no direction, and its square is a divisor below.
        if (L1sqr * L2sqr == 0.0f)
            continue;

        float angle = std::atan2(b2Cross(d1, d2), b2Dot(d1, d2));

        b2Vec2 Jd1 = (-1.0f / L1sqr) * d1.Skew();
        b2Vec2 Jd2 = (1.0f / L2sqr) * d2.Skew();
        // The three gradients sum to zero, so without pinned points the correction leaves the
        // centre of mass in place.
        b2Vec2 J1 = -Jd1;
        b2Vec2 J2 = Jd1 - Jd2;
        b2Vec2 J3 = Jd2;

        float mass = m1 * b2Dot(J1, J1) + m2 * b2Dot(J2, J2) + m3 * b2Dot(J3, J3);
        if (mass == 0.0f)
            continue;
        mass = 1.0f / mass;

        // The error is wrapped into (-pi, pi] so that the correction takes the shorter way round.
        // Far from the rest angle a turn at a time would loop for as many turns (for ever once the
        // float absorbs a turn): the whole turns then go at once, by the exact remainder.
        float C = angle - m_as[i];
        // The measured angle lies within one half turn, so this needs a rest angle beyond about 3
        // pi. An error of 14 becomes about 1.43, two turns less.
        if (std::fabs(C) > kTurnsWrappedOneByOne * 2.0f * b2_pi)
            C = float(std::remainder(double(C), double(2.0f * b2_pi)));
        else
        {
            // An angle of 3 against a rest angle of -3 gives 6, which one turn less makes about
            // -0.28.
            while (C > b2_pi)
            {
                angle -= 2.0f * b2_pi;
                C = angle - m_as[i];
            }
            while (C < -b2_pi)
            {
                angle += 2.0f * b2_pi;
                C = angle - m_as[i];
            }
        }

        // Removes roughly the share m_k3 of the error: with 0.1, an error of 0.5 shrinks by about
        // 0.05.
        const float impulse = -m_k3 * mass * C;
        p1 += (m1 * impulse) * J1;
        p2 += (m2 * impulse) * J2;
        p3 += (m3 * impulse) * J3;
        m_ps[i] = p1;
        m_ps[i + 1] = p2;
        m_ps[i + 2] = p3;
    }
}

void b2Rope::Draw(b2Draw* draw) const
{
    const b2Color color(0.4f, 0.5f, 0.7f);
    for (int32_t i = 0; i < m_count - 1; ++i)
        draw->DrawSegment(m_ps[i], m_ps[i + 1], color);
}
}
