#pragma once
// The pictures far trees are drawn with: one render texture holding a horizontal strip per tree
// prototype, and a hidden orthographic camera that renders each prototype's mesh into its strip
// as seen from the current view direction. The tree renderer asks every frame for pictures fitting
// the camera's view angles; they are rendered again only once the angles moved by 0.1 degree or
// the texture lost its surface. Main thread only, during render preparation: the render manager's
// current camera and the render state are put back before UpdateImposters returns.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Rectf.h"

class Camera;
class RenderTexture;
class TreeDatabase;

class TreeImposterRenderer
{
public:
    explicit TreeImposterRenderer(const TreeDatabase& trees);
    ~TreeImposterRenderer();
    TreeImposterRenderer(const TreeImposterRenderer&) = delete;
    TreeImposterRenderer& operator=(const TreeImposterRenderer&) = delete;

    // x pitch, y yaw, radians.
    void UpdateImposters(const float viewAngles[2]);
    void GetBillboardFade(float& oneMinusCos, float& fade) const;
    // Whether UpdateImposters would render for these angles.
    bool NeedsRendering(const float viewAngles[2]) const;

    RenderTexture* GetTexture() const { return m_Texture; }
    Camera* GetCamera() const { return m_Camera; }
    const dynamic_array<Rectf>& GetRects() const { return m_Rects; }
    const Matrix4x4f& GetCameraToWorld() const { return m_CameraToWorld; }

    // The texture width for strips of these relative widths, and each strip's rectangle.
    static int32_t ComputeLayout(const float* relativeWidths, size_t count, dynamic_array<Rectf>& outRects);

private:
    void RenderPrototypes();

    const TreeDatabase* m_TreeDatabase;
    dynamic_array<Rectf> m_Rects;
    Camera* m_Camera;
    RenderTexture* m_Texture;
    float m_AngleX;
    float m_AngleY;
    int32_t m_StripHeight;
    [[maybe_unused]] int32_t m_MaxWidth;
    Matrix4x4f m_CameraToWorld;
};

// A prototype's width over its height; 1 for a prototype without height, whose ratio would be
// infinite or undefined.
float TreeImposterRelativeWidth(float width, float height);
