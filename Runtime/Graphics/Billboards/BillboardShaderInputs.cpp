/*
 * Works out how billboards face a camera and passes the result to shaders by two routes.
 * SetupBillboardsForCamera writes it to the built-in parameter block and sets a keyword, while
 * MakeMaterialProperties puts it in a property sheet together with an asset's sizes and image
 * rectangles. Both take the vectors from CalculateBillboardOrientation, so the routes agree.
 * BillboardCameraScope wraps the first route: Begin saves the block's vectors and the keyword,
 * Apply changes them and End puts them back. Names, slots and keyword are shared statics filled on
 * first use.
 */
#include "Runtime/Graphics/Billboards/BillboardShaderInputs.h"
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/Billboards/SharedBillboardData.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Shaders/ShaderKeywordSet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
const float kOrientationTwoPi = 6.2831855f;

BillboardPropertyNames s_Names;
// Doubles as the mark for first use: a negative value means Initialize has not run.
int s_FaceCameraPositionKeyword = -1;
int s_TangentSlot = -1;
int s_NormalSlot = -1;
int s_CameraParamsSlot = -1;
VertexChannelLayout s_Layout;

VertexChannelLayout MakeLayout()
{
    VertexChannelLayout layout;
    // Channels not set below stay zero, with no components.
    std::memset(static_cast<void*>(&layout), 0, sizeof(layout));
    // One interleaved stream: three floats take bytes 0 to 11, two floats 12 to 19 and four floats
    // 20 to 35, so a vertex is 36 bytes. Code that fills these vertices has to keep the same
    // offsets.
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 12, kChannelFormatFloat, 2};
    layout.channels[kShaderChannelTexCoord1] = ChannelInfo{0, 20, kChannelFormatFloat, 4};
    return layout;
}

void WriteVector(BuiltinShaderParamValues& block, int slot, const Vector4f& value)
{
    // A negative slot means the built-in vector was not found; the write is dropped, and
    // ReadVector answers with zeros to match.
    if (slot < 0)
        return;
    float* v = block.GetVector(slot);
    v[0] = value.x;
    v[1] = value.y;
    v[2] = value.z;
    v[3] = value.w;
}

Vector4f ReadVector(BuiltinShaderParamValues& block, int slot)
{
    if (slot < 0)
        return Vector4f(0, 0, 0, 0);
    const float* v = block.GetVector(slot);
    return Vector4f(v[0], v[1], v[2], v[3]);
}

// The names, the keyword and the slots are made on first use rather than at start-up: the
// renderers' node fills are registered when the render manager is made, which tools and tests may
// do before the property-name and keyword registries exist. The first camera's set-up makes them
// on the main thread, before any billboard is drawn.
void EnsureInitialized()
{
    if (s_FaceCameraPositionKeyword < 0)
        BillboardRendering::Initialize();
}

void SetKeyword(ShaderKeywordSet& keywords, bool on)
{
    if (on)
        keywords.Enable(s_FaceCameraPositionKeyword);
    else
        keywords.Disable(s_FaceCameraPositionKeyword);
}
}

// Takes the camera's axes from the rows of the view matrix and builds an upright frame, so
// billboards turn about world Y and do not tilt. For an identity view, z is (0, 0, 1), the tangent
// (-1, 0, 0), the normal (0, 0, 1) and the angle atan2(1, 0), about 1.5708.
void CalculateBillboardOrientation(const Matrix4x4f& v, Vector3f& tangent, Vector3f& normal, float& angle)
{
    const Vector3f z(v.Get(2, 0), v.Get(2, 1), v.Get(2, 2));
    const Vector3f x(v.Get(0, 0), v.Get(0, 1), v.Get(0, 2));
    // t = z × (0, 1, 0), written out with up's zeros.
    const Vector3f t(-z.z, 0.0f, z.x);
    const float lengthSquared = t.x * t.x + t.y * t.y + t.z * t.z;
    // When the camera looks almost straight up or down, its z axis is parallel to up and the cross
    // product vanishes. The camera's x axis is then nearly horizontal, so it can stand in and
    // still gives a normal of usable length.
    if (std::fabs(lengthSquared) <= 0.000001f)
        tangent = x;
    else
        tangent = t / std::sqrt(lengthSquared);
    // n = (0, 1, 0) × tangent.
    const Vector3f n(tangent.z, 0.0f, -tangent.x);
    // The camera's x axis may have a small y part, which the normal leaves out, so its length can
    // fall short of 1 and needs dividing out.
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    normal = n / length;
    angle = std::atan2(-tangent.x, tangent.z);
    // atan2 answers between -π and π; adding a full turn to negative results gives the 0 to 2π
    // range used for choosing an image.
    if (angle < 0.0f)
        angle += kOrientationTwoPi;
}

namespace BillboardRendering
{
// Needs the property-name and keyword registries to exist. Vectors that are not built in get slot
// -1, which the block helpers skip.
void Initialize()
{
    s_Names.tangent.Init("tovan_BillboardTangent");
    s_Names.normal.Init("tovan_BillboardNormal");
    s_Names.cameraParams.Init("tovan_BillboardCameraParams");
    s_Names.info.Init("tovan_BillboardInfo");
    s_Names.size.Init("tovan_BillboardSize");
    s_Names.imageTexCoords.Init("tovan_BillboardImageTexCoords");
    s_FaceCameraPositionKeyword = GetOrCreateShaderKeyword("BILLBOARD_FACE_CAMERA_POS");
    if (!FindBuiltinVector("tovan_BillboardTangent", &s_TangentSlot))
        s_TangentSlot = -1;
    if (!FindBuiltinVector("tovan_BillboardNormal", &s_NormalSlot))
        s_NormalSlot = -1;
    if (!FindBuiltinVector("tovan_BillboardCameraParams", &s_CameraParamsSlot))
        s_CameraParamsSlot = -1;
    s_Layout = MakeLayout();
}

const BillboardPropertyNames& GetPropertyNames()
{
    EnsureInitialized();
    return s_Names;
}

int GetFaceCameraPositionKeyword()
{
    EnsureInitialized();
    return s_FaceCameraPositionKeyword;
}

const VertexChannelLayout& GetVertexLayout()
{
    EnsureInitialized();
    return s_Layout;
}

// Adds to the sheet without clearing it or computing its hash; both are left to the caller, as
// MakeMaterialProperties does.
void SetAssetProperties(ShaderPropertySheet& sheet, const SharedBillboardData& data)
{
    EnsureInitialized();
    const size_t count = data.imageTexCoords.size();
    const float n = float(count);
    // Room for the image rectangles plus the info and size vectors.
    sheet.Reserve(count + 2);
    // The second value is images per radian, n / 2π. With 8 images it is about 1.273, so an angle
    // of π leads to image 4. No images gives 0 and avoids dividing by zero.
    const Vector4f info(n, count == 0 ? 0.0f : 1.0f / (kOrientationTwoPi / n), 0.0f, 0.0f);
    sheet.SetVector(s_Names.info, &info, 0);
    const Vector4f size(data.width, data.height, data.bottom, 0.0f);
    sheet.SetVector(s_Names.size, &size, 0);
    // The sheet caps the array at its own limit.
    sheet.SetArrayProperty(s_Names.imageTexCoords, kShaderPropVector, data.imageTexCoords.data(), int32_t(count));
}

void SetupBillboardsForCamera(ShaderKeywordSet& keywords, BuiltinShaderParamValues& block, bool faceCameraPosition, const Matrix4x4f& worldToCamera,
                              const Vector3f& cameraPosition)
{
    EnsureInitialized();
    SetKeyword(keywords, faceCameraPosition);
    Vector3f tangent, normal;
    float angle;
    CalculateBillboardOrientation(worldToCamera, tangent, normal, angle);
    WriteVector(block, s_NormalSlot, Vector4f(normal.x, normal.y, normal.z, 0.0f));
    WriteVector(block, s_TangentSlot, Vector4f(tangent.x, tangent.y, tangent.z, 0.0f));
    WriteVector(block, s_CameraParamsSlot, Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, angle));
    // The vectors were written straight into the block's memory, so the change has to be flagged
    // by hand.
    block.changed = 1;
}

void MakeMaterialProperties(ShaderPropertySheet& sheet, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition, const SharedBillboardData& data)
{
    EnsureInitialized();
    // Clearing comes first, so nothing from an earlier asset or camera remains, and the hash comes
    // last, so it covers all the values set in between.
    sheet.Clear(true);
    SetAssetProperties(sheet, data);
    Vector3f tangent, normal;
    float angle;
    CalculateBillboardOrientation(worldToCamera, tangent, normal, angle);
    const Vector4f t(tangent.x, tangent.y, tangent.z, 0.0f);
    const Vector4f nrm(normal.x, normal.y, normal.z, 0.0f);
    const Vector4f camera(cameraPosition.x, cameraPosition.y, cameraPosition.z, angle);
    sheet.SetVector(s_Names.tangent, &t, 0);
    sheet.SetVector(s_Names.normal, &nrm, 0);
    sheet.SetVector(s_Names.cameraParams, &camera, 0);
    sheet.ComputeHash();
}
}

// Keeps pointers to both arguments, so they must outlive the matching End. The slots have to be
// known before the vectors are read, hence the initialization first.
void BillboardCameraScope::Begin(ShaderKeywordSet& keywords, BuiltinShaderParamValues& block)
{
    EnsureInitialized();
    m_Keywords = &keywords;
    m_Block = &block;
    m_Tangent = ReadVector(block, s_TangentSlot);
    m_Normal = ReadVector(block, s_NormalSlot);
    m_CameraParams = ReadVector(block, s_CameraParamsSlot);
    m_KeywordWasSet = keywords.IsEnabled(s_FaceCameraPositionKeyword);
    m_Applied = false;
}

void BillboardCameraScope::Apply(bool faceCameraPosition, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition)
{
    // Without a Begin there is nothing to write to. Apply may run several times in one scope; the
    // saved values still date from Begin.
    if (m_Keywords == nullptr)
        return;
    BillboardRendering::SetupBillboardsForCamera(*m_Keywords, *m_Block, faceCameraPosition, worldToCamera, cameraPosition);
    m_Applied = true;
}

void BillboardCameraScope::End()
{
    // If Apply never ran, the block is left untouched and not marked as changed. A second End does
    // nothing either.
    if (!m_Applied)
        return;
    // Returns the keyword to its state at Begin, which may have been on.
    SetKeyword(*m_Keywords, m_KeywordWasSet);
    WriteVector(*m_Block, s_TangentSlot, m_Tangent);
    WriteVector(*m_Block, s_NormalSlot, m_Normal);
    WriteVector(*m_Block, s_CameraParamsSlot, m_CameraParams);
    m_Block->changed = 1;
    m_Applied = false;
}
