/*
 * Picks which side of the target the picture must match, scales the other side to keep the
 * picture's shape, and centres the result. Native size and stretch match neither side, and an
 * unknown mode is drawn as stretch.
 */
#include "Modules/Video/Player/VideoAspectFit.h"

#include "Modules/Video/Player/VideoPlayer.h"

bool ComputeVideoCompositeRect(int32_t aspectMode, float videoWidth, float videoHeight, float targetWidth, float targetHeight,
                               VideoCompositeRect* rect)
{
    // Written as a negated "all above 0" so that a NaN size fails it too; the rectangle is then
    // left untouched.
    if (!(videoWidth > 0.0f && videoHeight > 0.0f && targetWidth > 0.0f && targetHeight > 0.0f))
        return false;
    const float videoRatio = videoWidth / videoHeight;
    const float targetRatio = targetWidth / targetHeight;
    bool matchWidth = false;
    bool matchHeight = false;
    float drawnWidth = targetWidth;
    float drawnHeight = targetHeight;
    switch (aspectMode)
    {
        case kAspectNativeSize:
            drawnWidth = videoWidth;
            drawnHeight = videoHeight;
            break;
        case kAspectMatchHeight: matchHeight = true; break;
        case kAspectMatchWidth: matchWidth = true; break;
        case kAspectFitInside:
            matchWidth = videoRatio > targetRatio;
            matchHeight = !matchWidth;
            break;
        case kAspectCover:
            matchWidth = targetRatio > videoRatio;
            matchHeight = !matchWidth;
            break;
        default: break;  // stretch
    }
    // A 200 × 100 picture in a 100 × 100 target: fitting inside matches the width and draws 100 ×
    // 50, so y runs from 0.25 to 0.75; covering matches the height and draws 200 × 100, so x runs
    // from -0.5 to 1.5.
    if (matchWidth)
    {
        drawnWidth = targetWidth;
        drawnHeight = videoHeight * targetWidth / videoWidth;
    }
    else if (matchHeight)
    {
        drawnWidth = videoWidth * targetHeight / videoHeight;
        drawnHeight = targetHeight;
    }
    rect->x0 = (targetWidth * 0.5f - drawnWidth * 0.5f) / targetWidth;
    rect->y0 = (targetHeight * 0.5f - drawnHeight * 0.5f) / targetHeight;
    rect->x1 = drawnWidth / targetWidth + rect->x0;
    rect->y1 = drawnHeight / targetHeight + rect->y0;
    return true;
}
