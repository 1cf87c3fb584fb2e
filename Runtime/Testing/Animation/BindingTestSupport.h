#pragma once
// What the curve binding tests share: a component with animatable and unanimatable fields, and
// hierarchies built from "/"-separated paths.
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/Component.h"

class GameObject;
class Transform;

namespace bindingtest
{
class AnimatedFields : public Component
{
    DECLARE_OBJECT_CLASS(AnimatedFields, Component)
public:
    using Super::Super;
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Super::AwakeFromLoad(mode);
        lastAwakeMode = mode;
        ++awakeCount;
    }
    float m_Speed = 0.0f;
    bool m_On = false;
    uint8_t m_Flag = 0;   // an integer flagged as a boolean
    uint8_t m_Count = 0;  // a plain integer
    float m_Hidden = 0.0f;  // flagged unanimatable
    Vector3f m_Offset = Vector3f(0, 0, 0);
    int32_t lastAwakeMode = -1;
    int32_t awakeCount = 0;
};

// A game object named after the last path component with a Transform, below the game object of the
// parent path ("" makes a root).
GameObject* MakeNode(const char* name, GameObject* parent);
}
