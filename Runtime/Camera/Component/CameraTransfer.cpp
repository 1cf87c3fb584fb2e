// The camera's stored form: class version 2, the settings in stream order after the Behaviour
// part. Older data stored "orthographic" as "is ortho graphic" (a registered rename) and the
// culling mask as BitField version 1.
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
const TransferMetaFlags kCameraColorFlags = 0x200000;

// The viewport is stored as a version-2 "Rectf".
struct StoredViewportRect
{
    // A reference to the camera's own rectangle, so reading through this temporary wrapper fills
    // the camera directly; the wrapper must not outlive it.
    Rectf& rect;
    static const char* GetTypeString() { return "Rectf"; }
    static constexpr bool kMightContainPPtr = false;
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // This version belongs to the nested rectangle and is separate from the camera's own
        // version, which happens to have the same number.
        transfer.SetVersion(2);
        transfer.Transfer(rect.x, "x");
        transfer.Transfer(rect.y, "y");
        transfer.Transfer(rect.width, "width");
        transfer.Transfer(rect.height, "height");
    }
};

// The background colour's channels carry meta flag 1.
struct StoredBackgroundColor
{
    // Also a reference, so loaded channels land straight in the camera's colour.
    ColorRGBAf& color;
    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool kMightContainPPtr = false;
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(color.r, "r", 1);
        transfer.Transfer(color.g, "g", 1);
        transfer.Transfer(color.b, "b", 1);
        transfer.Transfer(color.a, "a", 1);
    }
};
}

// One body serves every transfer direction, so the order and the name strings here are the stored
// format. Moving, renaming or retyping a field changes what existing data means and needs a
// version step or a registered rename.
template<class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    // The base class part comes first in the stream, ahead of the camera's fields.
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    StoredBackgroundColor color{m_BackGroundColor};
    transfer.Transfer(color, "m_BackGroundColor", kCameraColorFlags);
    StoredViewportRect viewport{m_NormalizedViewPortRect};
    transfer.Transfer(viewport, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view");
    // The align flag pads the stream after this field, so the orthographic size that follows
    // starts on an aligned position.
    transfer.Transfer(m_Orthographic, "orthographic", kAlignBytesFlag);
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
    transfer.Transfer(m_TargetEye, "m_TargetEye");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_AllowMSAA, "m_AllowMSAA");
    transfer.Transfer(m_ForceIntoRT, "m_ForceIntoRT");
    // Alignment is asked for only here, at the end of the run of switches that starts with m_HDR;
    // a switch added to the run should go before this one, or take over the flag.
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling", kAlignBytesFlag);
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
}
// Camera::Transfer is a template whose body exists only in this file, so this line has to stay
// here, below the definition.
IMPLEMENT_TRANSFERS(Camera)
