#pragma once
// The script calls of the render context, the script cull, the draw settings and the camera's
// SetupCurrent.
void RegisterScriptableRenderLoopBindings();
// The script calls of RenderPassAttachment.
void RegisterRenderPassAttachmentBindings();
