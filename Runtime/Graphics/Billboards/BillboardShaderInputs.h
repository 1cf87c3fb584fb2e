#pragma once
// What billboard shaders are given to turn billboards toward the viewer. The program does not
// rotate billboard vertices: per camera it hands over the tangent and normal of a camera-facing
// plane, the camera position with a heading angle, and the keyword "BILLBOARD_FACE_CAMERA_POS"
// that picks how shaders face billboards; per asset its image count, quad size and atlas
// rectangles; per vertex the billboard's position, outline vertex, scale and heading.
//
// The orientation and the asset properties are pure; the keyword set and the device block are
// those of the thread that renders the camera, which begins, applies and ends a scope.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Shaders/FastPropertyName.h"

class ShaderPropertySheet;
struct BuiltinShaderParamValues;
struct ShaderKeywordSet;
struct SharedBillboardData;

// Vertex of the billboard stream: position (3 floats), the outline vertex as the first texture
// coordinate (2), and scale x, scale y, heading and the node's fourth float as the second (4).
const uint32_t kBillboardVertexStride = 36;
const uint32_t kBillboardChannelMask = 25;

struct BillboardPropertyNames
{
    FastPropertyName tangent;
    FastPropertyName normal;
    FastPropertyName cameraParams;
    FastPropertyName info;
    FastPropertyName size;
    FastPropertyName imageTexCoords;
};

namespace BillboardRendering
{
// The property names, the keyword and the device's built-in vector slots. The operations below
// make them on first use, after the property-name and keyword registries exist; calling it again
// (registries made anew) is harmless.
void Initialize();
const BillboardPropertyNames& GetPropertyNames();
int GetFaceCameraPositionKeyword();
const VertexChannelLayout& GetVertexLayout();

// "tovan_BillboardInfo" (n, 1 / (2π / n), 0, 0), "tovan_BillboardSize" (width, height, bottom, 0)
// and "tovan_BillboardImageTexCoords" with the n atlas rectangles (the sheet caps arrays).
void SetAssetProperties(ShaderPropertySheet& sheet, const SharedBillboardData& data);
// The set-up of every camera render and shadow view: the keyword bit set or cleared by the flag,
// and the device's billboard vectors for the view.
void SetupBillboardsForCamera(ShaderKeywordSet& keywords, BuiltinShaderParamValues& block, bool faceCameraPosition, const Matrix4x4f& worldToCamera,
                              const Vector3f& cameraPosition);
// A property sheet filled with everything a billboard shader needs for that view, instead of
// the device's vectors (the script call).
void MakeMaterialProperties(ShaderPropertySheet& sheet, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition, const SharedBillboardData& data);
}

// The camera-facing plane of a view (V: world to camera): the tangent is normalise(z × up), z the
// third row of V, or the first row of V when z is parallel to up (straight down or up); the
// normal is normalise(up × tangent); the angle atan2(−t.x, t.z) in [0, 2π).
void CalculateBillboardOrientation(const Matrix4x4f& worldToCamera, Vector3f& tangent, Vector3f& normal, float& angle);

// Shadow views change the billboard parameters for their own view and put the camera's back:
// Begin keeps them, Apply sets a view's, End restores the kept ones, but only after an Apply.
class BillboardCameraScope
{
public:
    void Begin(ShaderKeywordSet& keywords, BuiltinShaderParamValues& block);
    void Apply(bool faceCameraPosition, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition);
    void End();
    bool IsApplied() const { return m_Applied; }

private:
    ShaderKeywordSet* m_Keywords = nullptr;
    BuiltinShaderParamValues* m_Block = nullptr;
    Vector4f m_Tangent;
    Vector4f m_Normal;
    Vector4f m_CameraParams;
    bool m_KeywordWasSet = false;
    bool m_Applied = false;
};
