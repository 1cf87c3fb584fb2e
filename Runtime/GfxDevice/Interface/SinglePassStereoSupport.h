#pragma once
// The per-eye copies of the built-in camera matrices every graphics device keeps, laid out as the
// stereo constant block shaders read when both eyes are drawn in one pass ("TovanStereoGlobals").
// Changes reach a StereoConstantSink; the default sink does nothing, back ends that keep a real
// constant buffer install their own. Owned by one device and used only on that device's thread.
#include <cstdint>
#include "Runtime/Math/Matrix4x4f.h"

class GfxDevice;

// Built-in matrix kinds the stereo operations accept (indices of the built-in matrix name table).
enum StereoMatrixType : int32_t
{
    kStereoMatrixProjection = 0,
    kStereoMatrixView = 1,
    kStereoMatrixInverseView = 2,
    kStereoMatrixViewProjection = 3,
    kStereoMatrixWorldToCamera = 4,
    kStereoMatrixCameraToWorld = 5,
    kStereoMatrixCameraProjection = 16,
    kStereoMatrixCameraInverseProjection = 17,
};

enum StereoEye : int32_t
{
    kStereoEyeLeft = 0,
    kStereoEyeRight = 1,
    kStereoEyeMono = 2,   // both eyes, or no stereo: stored in the left slots
};

// One per-eye value of stereo rendering (16 bytes).
struct StereoEyeParameter
{
    float values[4] = {0, 0, 0, 0};
};

struct StereoEyePair
{
    StereoEyeParameter eyes[2];
};

// The byte layout of one constant block: the matrix of kind k for eye e sits at (2k + e) * 64,
// the two world-space camera positions at 1024 and 1040.
enum StereoConstantLayout : uint32_t
{
    kStereoBlockMatrixCount = 17,
    kStereoBlockBytes = kStereoBlockMatrixCount * 64,   // 1088
    kStereoCameraPositionOffset = 1024,
};

// How a device back end follows the stereo state.
class StereoConstantSink
{
public:
    virtual ~StereoConstantSink() = default;
    // The eye parameter of the current eye changed.
    virtual void ApplyEyeParameter(const StereoEyeParameter& value) = 0;
    // A pair of eye parameters was set.
    virtual void TakeEyePairParameters(const StereoEyePair& pair) = 0;
    // The current eye's parameter out of the pair.
    virtual void ApplyPairParameter(const StereoEyeParameter& value) = 0;
    // Bytes of a constant block changed: the stereo pair's block or the mono one.
    virtual void SetConstants(bool stereoPair, uint32_t offset, const void* data, uint32_t size) = 0;
};

// The sink every device starts with: it ignores everything.
StereoConstantSink& GetNullStereoConstantSink();

class SinglePassStereoSupport
{
public:
    SinglePassStereoSupport();

    // Binds the state to its device when the device starts: current eye mono, the device's stereo
    // target "both", the flag byte cleared. A null sink keeps the current one.
    void Initialize(StereoConstantSink* sink, GfxDevice* device);

    // Copies the stored matrix of that type and eye into out; unsupported types log an error and
    // leave out untouched.
    void GetStereoMatrix(int eye, int type, Matrix4x4f& out) const;
    // Stores a matrix by type in the per-eye table.
    void SetStereoMatrix(int eye, int type, const Matrix4x4f& matrix);
    // Writes a matrix by type into the mono (eye 2) or stereo block and sends it to the sink.
    void SetStereoConstants(int eye, int type, const Matrix4x4f& matrix);
    void SaveMatrices();
    void RestoreMatrices();

    void SetSinglePassStereo(bool enabled) { m_SinglePass = enabled; }
    bool GetSinglePassStereo() const { return m_SinglePass; }
    void SetCurrentEye(int eye) { m_CurrentEye = eye; }
    int GetCurrentEye() const { return m_CurrentEye; }

    void SetEyeParameter(int eye, const StereoEyeParameter& value, bool defer);
    const StereoEyeParameter& GetEyeParameter(int eye) const { return m_EyeParameters[eye]; }
    void SetEyePairParameters(const StereoEyePair& pair);

    // Recomputes an eye's view-projection in the table and, unless tableOnly, in its block.
    void UpdateViewProjection(int eye, bool tableOnly);
    // Single-pass: the mono view also becomes the left eye's.
    void CopyViewToLeftEye(const Matrix4x4f& view);

    // A block as it would be uploaded: 0 mono, 1 stereo pair, 2 the saved stereo block.
    const Matrix4x4f* GetConstantBlock(int block) const { return m_Blocks[block]; }
    bool HasSavedMatrices() const { return m_SavedFlag != 0; }
    uint8_t GetFlagByte() const { return m_FlagByte; }

private:
    enum TableKind : int32_t
    {
        kTableProjection = 0,
        kTableView = 1,
        kTableDeviceProjection = 2,
        kTableViewProjection = 3,
        kTableWorldToCamera = 4,
        kTableCameraToWorld = 5,
        kTableCameraProjection = 6,
        kTableCameraInverseProjection = 7,
        kTableKindCount = 9,
    };
    Matrix4x4f& Table(int kind, int slot) { return m_Table[2 * kind + slot]; }
    const Matrix4x4f& Table(int kind, int slot) const { return m_Table[2 * kind + slot]; }
    void ConvertToDeviceProjection(Matrix4x4f& projection) const;
    void Send(int block, uint32_t matrixIndex);

    Matrix4x4f m_Blocks[3][kStereoBlockMatrixCount];
    uint8_t m_FlagByte = 0;
    uint8_t m_SavedFlag = 0;
    StereoEyeParameter m_EyeParameters[4];
    Matrix4x4f m_Table[2 * kTableKindCount];
    bool m_SinglePass = false;
    int32_t m_CurrentEye = kStereoEyeMono;
    StereoConstantSink* m_Sink = nullptr;
    GfxDevice* m_Device = nullptr;
};

// The same object under the name the device's stereo state goes by.
using DeviceStereoState = SinglePassStereoSupport;
