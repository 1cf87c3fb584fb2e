#pragma once
// A stand-alone rope of point masses, integrated position-based: a stretching constraint between
// neighbours and a bending constraint over each triple of points. It belongs to no world; its
// owner steps it and reads m_count and m_ps back.
#include "External/Physics2DKit/Math.h"

namespace Physics2DKit
{
class b2Draw;

struct b2RopeDef
{
    // count entries each.
    b2Vec2* vertices = nullptr;
    int32_t count = 0;
    // 0 or less pins the point.
    float* masses = nullptr;
    b2Vec2 gravity = b2Vec2(0.0f, 0.0f);
    // Per second.
    float damping = 0.1f;
    // Share of the length error removed per pass (0 to 1).
    float k2 = 0.9f;
    // Share of the angle error removed per pass.
    float k3 = 0.1f;
};

class b2Rope
{
public:
    b2Rope();
    ~b2Rope();
    b2Rope(const b2Rope&) = delete;
    b2Rope& operator=(const b2Rope&) = delete;

    // Releases any earlier arrays first. Fewer than 3 points are refused with a logged error and
    // leave the rope empty.
    void Initialize(const b2RopeDef* def);
    // A step of 0 changes nothing.
    void Step(float h, int32_t iterations);
    // Every rest angle becomes the given one; a non-finite angle is refused with a logged error.
    void SetAngle(float angle);
    void Draw(b2Draw* draw) const;

    int32_t GetVertexCount() const { return m_count; }
    const b2Vec2* GetVertices() const { return m_ps; }

    int32_t m_count;
    b2Vec2* m_ps;
    b2Vec2* m_p0s;
    b2Vec2* m_vs;
    float* m_ims;
    float* m_Ls;
    float* m_as;
    b2Vec2 m_gravity;
    float m_damping;
    float m_k2;
    float m_k3;

private:
    void Release();
    void SolveC2();
    void SolveC3();
};
}
