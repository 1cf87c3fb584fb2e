#pragma once
// Skin matrices straight from an Animator's evaluated avatar skeleton, for skinned renderers whose
// bones are skeleton nodes instead of Transforms. The renderer fills the job record, runs the job
// (on a worker after the Animator's evaluation, or directly) and releases the record; the job
// only reads the Animator's pose and writes the record's matrices.
#include <cstdint>
#include "Runtime/Animation/AnimationMath.h"

class Animator;
struct AffineMatrix;

// The global matrix of every node of the Animator's avatar skeleton, and the global rotation of
// the requested root node. Before the Animator has evaluated, the pose is made from the avatar's
// default pose placed at the Animator's Transform, in a temporary block that Release frees.
struct AnimatedPose
{
    const AffineMatrix* global = nullptr;
    uint32_t count = 0;
    float4 rootRotation = float4(0.0f, 0.0f, 0.0f, 1.0f);
    AffineMatrix* temporary = nullptr;

    void Release();
};

// False (nothing to release) when the Animator has no skeleton pose or `rootIndex` is not a node
// of it.
bool GetAnimatedPose(const Animator& animator, int32_t rootIndex, AnimatedPose& pose);

// The job function behind the skinning hook; its argument is an AnimatorSkinJobData.
void AnimatedPoseSkinningJob(void* jobData);
