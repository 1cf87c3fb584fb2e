#pragma once
// How recorded work takes a texture's image: for sampling, or as a storage image written in
// shaders. Each use records the layout transition it needs into the command buffer and stamps
// the image (and the sampler) with the command buffer's fence, so both outlive the work.
//
// Layout transitions cannot be recorded inside a render pass: a use that would need one there
// is refused, and the caller leaves the pass first when it may.
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"

class VKCommandBuffer;
class VKImage;
class VKSampler;
class VKTexture;

// An image rendered into (a colour or depth attachment) outside the sampling layout: sampling it
// needs a transition first.
bool ImageNeedsSamplingTransition(const VKImage& image);

// The descriptor of the texture's image sampled in the given stages with the sampler: an
// attachment not in the sampling layout is moved there first; depth images are sampled through
// their depth aspect alone. False, nothing recorded, without an image, or when the image would
// need a transition inside a render pass, or the image is in another layout it cannot be sampled in.
bool UseImageForSampling(VkDescriptorImageInfo& out, const VKTexture& texture, VKCommandBuffer& cmd, VkPipelineStageFlags stages, VKSampler& sampler);

// The descriptor of the image written in the given stages: it is moved to the general layout.
// False, nothing recorded, for an image without a storage view, or one not yet in the general
// layout inside a render pass.
bool UseImageForStorage(VkDescriptorImageInfo& out, VKImage& image, VKCommandBuffer& cmd, VkPipelineStageFlags stages);
