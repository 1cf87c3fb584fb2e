#pragma once
// Moves and turns the root motion its inputs produce by a fixed offset: once the inputs have run
// their root-motion pass, the root transform of the output's motion record is carried by the
// offset's rotation and position. Setting its local time sets the same time on its inputs.
#include "Modules/Animation/Animator/AnimationPlayable.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

class AnimationOffsetPlayable final : public AnimationPlayable
{
public:
    PlayableManagedClass GetManagedClass() const override { return {"TovanEngine.AnimationModule.dll", "TovanEngine.Animations", "AnimationOffsetPlayable"}; }
    AnimationOffsetPlayable();

    const Vector3f& GetPosition() const { return m_Position; }
    void SetPosition(const Vector3f& position) { m_Position = position; }
    // Stored as given; GetRotation answers it normalised.
    void SetRotation(const Quaternionf& rotation) { m_Rotation = rotation; }
    // The identity when the stored rotation is (nearly) zero.
    Quaternionf GetRotation() const;
    const Quaternionf& GetStoredRotation() const { return m_Rotation; }

    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output) override;

private:
    Vector3f m_Position;
    Quaternionf m_Rotation;
};
