#pragma once
// Surface properties of shapes. A pair's coefficient is combined with the higher of the two
// materials' combine modes: when the two shapes' modes differ, the higher-numbered one applies
// (minimum over average, multiply over minimum, maximum over all).
// Lifetime: the creator and every shape using a material hold a reference; release drops the
// creator's, and the material goes with the last one, so a shape never meets a freed material.
#include <cstdint>

namespace pk
{
class Physics;

enum CombineMode : int32_t
{
    kCombineAverage = 0,
    kCombineMin = 1,
    kCombineMultiply = 2,
    kCombineMax = 3,
};

class Material
{
public:
    void setStaticFriction(float value);
    void setDynamicFriction(float value);
    void setRestitution(float value);
    void setFrictionCombineMode(CombineMode mode);
    void setRestitutionCombineMode(CombineMode mode);
    float getStaticFriction() const { return m_StaticFriction; }
    float getDynamicFriction() const { return m_DynamicFriction; }
    float getRestitution() const { return m_Restitution; }
    CombineMode getFrictionCombineMode() const { return m_FrictionCombine; }
    CombineMode getRestitutionCombineMode() const { return m_RestitutionCombine; }
    void release();
    uint32_t getReferenceCount() const { return m_References; }

    void* userData = nullptr;

    // Kit internals: shapes take and drop their references.
    void acquireReference() { ++m_References; }
    void releaseReference();

private:
    friend class Physics;
    Material(Physics& physics, float staticFriction, float dynamicFriction, float restitution)
        : m_Physics(physics), m_StaticFriction(staticFriction), m_DynamicFriction(dynamicFriction), m_Restitution(restitution) {}
    ~Material() = default;
    template<class T> friend void kitDelete(T*);
    template<class T, class... A> friend T* kitNew(A&&...);

    Physics& m_Physics;
    float m_StaticFriction;
    float m_DynamicFriction;
    float m_Restitution;
    CombineMode m_FrictionCombine = kCombineAverage;
    CombineMode m_RestitutionCombine = kCombineAverage;
    uint32_t m_References = 1;
    bool m_Released = false;
};

// The combined coefficient of a pair of values.
float combineCoefficients(float a, CombineMode modeA, float b, CombineMode modeB);
} // namespace pk
