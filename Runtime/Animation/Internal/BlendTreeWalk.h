#pragma once
// The general evaluation of a blend tree: every node in array order, whatever its shape.
// EvaluateBlendTree takes a shorter path for some common shapes; each must give exactly what
// this walk gives, and tests hold them to it.
#include "Runtime/Animation/BlendTreeEvaluation.h"

void EvaluateBlendTreeByWalk(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
    BlendTreeWorkspace& workspace, const BlendTreeClipTable& clips);
