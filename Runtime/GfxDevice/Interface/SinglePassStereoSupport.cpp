/*
 * Keeps the matrices of both eyes for stereo rendering and passes shader constants to a sink. A
 * table serves SetStereoMatrix and GetStereoMatrix, while the blocks mirror what the sink
 * receives: block 0 for mono, block 1 for the two eyes, block 2 as the saved copy of block 1.
 * SetStereoConstants writes the blocks alone; setting a view through SetStereoMatrix also sends
 * the table's view-projection to a block. In both paths the projection has to be set before the
 * view, since it is the view that triggers the product.
 */
#include "Runtime/GfxDevice/Interface/SinglePassStereoSupport.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Stands in until a real sink is given, so that the class can call its sink without null checks.
class NullStereoConstantSink final : public StereoConstantSink
{
public:
    void ApplyEyeParameter(const StereoEyeParameter&) override {}
    void TakeEyePairParameters(const StereoEyePair&) override {}
    void ApplyPairParameter(const StereoEyeParameter&) override {}
    void SetConstants(bool, uint32_t, const void*, uint32_t) override {}
};

// Eye 2 (mono) shares the left eye's slots.
int StereoSlot(int eye) { return eye == kStereoEyeRight ? 1 : 0; }
// The block and the slot are chosen separately: mono is block 0 slot 0, left is block 1 slot 0,
// right is block 1 slot 1.
int StereoBlockOf(int eye) { return eye == kStereoEyeMono ? 0 : 1; }

// Block matrix indices: kind k of eye e sits at 2k + e.
enum StereoBlockKind : uint32_t
{
    kBlockProjection = 0,
    kBlockView = 1,
    kBlockInverseView = 2,
    kBlockViewProjection = 3,
    kBlockCameraProjection = 4,
    kBlockCameraInverseProjection = 5,
    kBlockWorldToCamera = 6,
    kBlockCameraToWorld = 7,
    // Used directly as a matrix index, not doubled. The eight kinds above fill matrices 0 to 15,
    // and the positions share matrix 16 as rows of four floats, left at float 0 and right at float
    // 4.
    kBlockCameraPositions = 16,
};
}

StereoConstantSink& GetNullStereoConstantSink()
{
    static NullStereoConstantSink sink;
    return sink;
}

SinglePassStereoSupport::SinglePassStereoSupport()
{
    // The matrices start as zero, not identity, so a view-projection stays zero until both of its
    // factors have been set.
    memset(static_cast<void*>(m_Blocks), 0, sizeof(m_Blocks));
    memset(static_cast<void*>(m_Table), 0, sizeof(m_Table));
    m_Sink = &GetNullStereoConstantSink();
}

void SinglePassStereoSupport::Initialize(StereoConstantSink* sink, GfxDevice* device)
{
    // A null sink keeps the current one, so m_Sink is never null. The device may be null, and its
    // users check for that.
    if (sink != nullptr)
        m_Sink = sink;
    m_Device = device;
    m_CurrentEye = kStereoEyeMono;
    if (device != nullptr)
        device->SetStereoActiveEye(3);
    m_FlagByte = 0;
}

void SinglePassStereoSupport::ConvertToDeviceProjection(Matrix4x4f& projection) const
{
    if (m_Device == nullptr)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Converts in place, so callers pass a copy they own. Without a device the matrix keeps its
    // original form.
    m_Device->CalculateDeviceProjectionMatrix(projection, caps.usesOpenGLClipDepth, m_Device->GetInvertProjectionMatrix());
}

void SinglePassStereoSupport::Send(int block, uint32_t matrixIndex)
{
    // Matrices are 64 bytes apart: the right eye's view-projection is matrix 2 * 3 + 1 = 7, at
    // byte 448.
    m_Sink->SetConstants(block == 1, matrixIndex * 64, &m_Blocks[block][matrixIndex], 64);
}

void SinglePassStereoSupport::GetStereoMatrix(int eye, int type, Matrix4x4f& out) const
{
    const int slot = StereoSlot(eye);
    switch (type)
    {
    case kStereoMatrixProjection: out = Table(kTableProjection, slot); return;
    case kStereoMatrixView: out = Table(kTableView, slot); return;
    case kStereoMatrixViewProjection: out = Table(kTableViewProjection, slot); return;
    case kStereoMatrixWorldToCamera: out = Table(kTableWorldToCamera, slot); return;
    case kStereoMatrixCameraToWorld: out = Table(kTableCameraToWorld, slot); return;
    case kStereoMatrixCameraProjection: out = Table(kTableCameraProjection, slot); return;
    case kStereoMatrixCameraInverseProjection: out = Table(kTableCameraInverseProjection, slot); return;
    // The output matrix is left unwritten here, so the caller keeps whatever it held.
    default: ErrorString("Trying to get an unsupported stereo matrix."); return;
    }
}

void SinglePassStereoSupport::SetStereoMatrix(int eye, int type, const Matrix4x4f& matrix)
{
    const int slot = StereoSlot(eye);
    switch (type)
    {
    case kStereoMatrixProjection:
        Table(kTableProjection, slot) = matrix;
        // The table keeps both forms: the matrix as given, which GetStereoMatrix returns, and the
        // device form, which goes into the view-projection.
        Table(kTableDeviceProjection, slot) = matrix;
        ConvertToDeviceProjection(Table(kTableDeviceProjection, slot));
        return;
    case kStereoMatrixView:
    {
        // Copy first: the single-pass follow-up below may be handed one of our own matrices.
        const Matrix4x4f view = matrix;
        Table(kTableView, slot) = view;
        // Only the table's product is refreshed, because the block's entry is then overwritten
        // with that product instead of one made from the block's own matrices.
        UpdateViewProjection(eye, true);
        const int block = StereoBlockOf(eye);
        m_Blocks[block][2 * kBlockViewProjection + slot] = Table(kTableViewProjection, slot);
        Send(block, 2 * kBlockViewProjection + slot);
        // Drawing both eyes in one pass: the mono view is the device's view and both eyes'.
        // Only views follow up this way; other kinds of eye 2 stay with the left slot.
        if (eye == kStereoEyeMono && m_SinglePass)
        {
            CopyViewToLeftEye(view);
            if (m_Device != nullptr)
                m_Device->SetViewMatrix(view);
            // Recurses just once: the right eye does not meet the mono condition above. This call
            // fills table slot 1 and sends the right eye's view-projection in block 1.
            SetStereoMatrix(kStereoEyeRight, kStereoMatrixView, view);
        }
        return;
    }
    case kStereoMatrixWorldToCamera: Table(kTableWorldToCamera, slot) = matrix; return;
    case kStereoMatrixCameraToWorld: Table(kTableCameraToWorld, slot) = matrix; return;
    case kStereoMatrixCameraProjection: Table(kTableCameraProjection, slot) = matrix; return;
    case kStereoMatrixCameraInverseProjection: Table(kTableCameraInverseProjection, slot) = matrix; return;
    default: ErrorString("Trying to set an unsupported stereo matrix."); return;
    }
}

void SinglePassStereoSupport::SetStereoConstants(int eye, int type, const Matrix4x4f& matrix)
{
    const int block = StereoBlockOf(eye);
    const uint32_t slot = uint32_t(StereoSlot(eye));
    Matrix4x4f* m = m_Blocks[block];
    // Updates the block and the sink together, so that a later save and restore resends what the
    // sink was last given.
    auto store = [&](uint32_t kind, const Matrix4x4f& value) {
        m[2 * kind + slot] = value;
        Send(block, 2 * kind + slot);
    };
    switch (type)
    {
    case kStereoMatrixProjection:
    {
        Matrix4x4f projection = matrix;
        ConvertToDeviceProjection(projection);
        store(kBlockProjection, projection);
        return;
    }
    case kStereoMatrixView:
    {
        Matrix4x4f inverse;
        // A view that cannot be inverted sends a zero inverse instead of an uninitialized matrix.
        if (!matrix.InvertAffine(inverse))
            inverse.SetZero();
        store(kBlockView, matrix);
        store(kBlockInverseView, inverse);
        Matrix4x4f viewProjection;
        // Uses the projection already stored for this eye. The projection case does not redo this
        // product, so a new projection shows in it only after the next view.
        MultiplyMatrices4x4(m[2 * kBlockProjection + slot], m[2 * kBlockView + slot], viewProjection);
        store(kBlockViewProjection, viewProjection);
        return;
    }
    case kStereoMatrixWorldToCamera: store(kBlockWorldToCamera, matrix); return;
    case kStereoMatrixCameraProjection: store(kBlockCameraProjection, matrix); return;
    case kStereoMatrixCameraInverseProjection: store(kBlockCameraInverseProjection, matrix); return;
    case kStereoMatrixCameraToWorld:
    {
        store(kBlockCameraToWorld, matrix);
        // The fourth column of camera-to-world is the camera's position. For the right eye it goes
        // to float 4 of the matrix, 16 bytes after the left eye's, and w = 1 makes it a point.
        float* position = &m[kBlockCameraPositions][4 * slot];
        position[0] = matrix.Get(0, 3);
        position[1] = matrix.Get(1, 3);
        position[2] = matrix.Get(2, 3);
        position[3] = 1.0f;
        m_Sink->SetConstants(block == 1, kStereoCameraPositionOffset + 16 * slot, position, 16);
        return;
    }
    default: ErrorString("Invalid param to SetStereoMatrix()"); return;
    }
}

void SinglePassStereoSupport::SaveMatrices()
{
    // There is one save slot, so a second save replaces the first. The mono block and the table
    // are not part of it.
    memcpy(static_cast<void*>(m_Blocks[2]), m_Blocks[1], sizeof(m_Blocks[1]));
    m_SavedFlag = 1;
}

void SinglePassStereoSupport::RestoreMatrices()
{
    memcpy(static_cast<void*>(m_Blocks[1]), m_Blocks[2], sizeof(m_Blocks[1]));
    // Resends the whole block in one call, since any of its matrices may have changed after the
    // save.
    m_Sink->SetConstants(true, 0, m_Blocks[1], kStereoBlockBytes);
    m_SavedFlag = 0;
}

void SinglePassStereoSupport::SetEyeParameter(int eye, const StereoEyeParameter& value, bool defer)
{
    // Mono is refused as well: entries 2 and 3 of the array belong to SetEyePairParameters.
    if (eye < 0 || eye > 1)
        return;
    m_EyeParameters[eye] = value;
    // The value is already stored, so a deferred call or a missing device skips only the handover
    // to the sink.
    if (defer || m_Device == nullptr)
        return;
    if (m_Device->GetSinglePassStereoMode() == 1 && eye == m_CurrentEye)
        m_Sink->ApplyEyeParameter(m_EyeParameters[eye]);
}

void SinglePassStereoSupport::SetEyePairParameters(const StereoEyePair& pair)
{
    m_Sink->TakeEyePairParameters(pair);
    // The pair is kept behind the single-eye entries, left at 2 and right at 3. A current right
    // eye applies entry 3, any other eye entry 2.
    m_EyeParameters[2] = pair.eyes[0];
    m_EyeParameters[3] = pair.eyes[1];
    // The mono eye reads the left entry of the pair, as it does everywhere else.
    m_Sink->ApplyPairParameter(m_EyeParameters[2 + StereoSlot(m_CurrentEye)]);
}

// Makes two separate products: the table's from its device projection and view, and, unless
// tableOnly is set, the block's from the matrices stored in that block. Only the second is sent.
void SinglePassStereoSupport::UpdateViewProjection(int eye, bool tableOnly)
{
    const int e = StereoSlot(eye);
    MultiplyMatrices4x4(Table(kTableDeviceProjection, e), Table(kTableView, e), Table(kTableViewProjection, e));
    if (tableOnly)
        return;
    const int block = StereoBlockOf(eye);
    Matrix4x4f* m = m_Blocks[block];
    MultiplyMatrices4x4(m[2 * kBlockProjection + e], m[2 * kBlockView + e], m[2 * kBlockViewProjection + e]);
    Send(block, 2 * kBlockViewProjection + e);
}

// The table product goes to slot 0, which mono and left share. The product sent to the sink is
// made from block 1's own matrices, not from the table.
void SinglePassStereoSupport::CopyViewToLeftEye(const Matrix4x4f& view)
{
    Table(kTableView, 0) = view;
    MultiplyMatrices4x4(Table(kTableDeviceProjection, 0), Table(kTableView, 0), Table(kTableViewProjection, 0));
    Matrix4x4f* m = m_Blocks[1];
    MultiplyMatrices4x4(m[2 * kBlockProjection], m[2 * kBlockView], m[2 * kBlockViewProjection]);
    Send(1, 2 * kBlockViewProjection);
}
