// The tracking half of the OpenVR device: the compositor's poses become the render and game node
// tables, and the record's tracking-space, presence, boundary and haptics entries ask the runtime.
#include "Modules/VR/Providers/OpenVR/OpenVRProviderState.h"

#include <xxhash.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Modules/VR/Tracking/VRTrackingNodes.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Math/Vector3f.h"

namespace
{
const int32_t kPoseCount = 16;
// Also the pulse length of a full amplitude: TriggerHapticPulse multiplies by it and then limits
// the product to it.
const int32_t kMaxHapticMicroseconds = 3999;
const int32_t kFirstFreeAfterHmd = 4;
// FillTable and GetControllerInputs both use these two texts, so a controller's node and its input
// record carry the same name.
const char* const kLeftControllerName = "OpenVR Controller - Left";
const char* const kRightControllerName = "OpenVR Controller - Right";

// The runtime's pose of one device (80 bytes).
struct OpenVRPose
{
    // Row-major and right-handed; the fourth value of each row is the translation. Convert must
    // run before the engine uses it.
    float matrix[3][4];
    // Both velocities are in the runtime's right-handed space too, and the code that copies them
    // changes the signs itself, as Convert handles only the matrix.
    float velocity[3];
    float angularVelocity[3];
    int32_t trackingResult;
    // Becomes isTracked in the node. deviceConnected is a separate answer, which WriteHmdNodes
    // uses to choose between the matrix and a fixed standing pose.
    bool poseValid;
    bool deviceConnected;
    uint8_t padding[2];
};
// The runtime fills sixteen of these in a row, so a different size here would shift every record
// after the first.
static_assert(sizeof(OpenVRPose) == 80, "the runtime's pose record is 80 bytes");

enum OpenVRDeviceClass : int32_t
{
    kClassHmd = 1,
    kClassController = 2,
    kClassTracker = 3,
    kClassTrackingReference = 4,
};

// Positions in the runtime's function tables. Values repeat because they belong to different
// interfaces: 0 is called on the compositor by SetTrackingSpace and on the chaperone by
// IsBoundaryConfigured, so a slot is only meaningful with the right object.
enum : int
{
    kSlotWaitGetPoses = 2,
    kSlotFrameTiming = 8,
    kSlotEyeToHead = 4,
    kSlotActivityLevel = 15,
    kSlotControllerRole = 18,
    kSlotDeviceClass = 19,
    kSlotHapticPulse = 34,
    kSlotInt32Property = 23,
    kSlotHiddenAreaMesh = 31,
    kSlotLiveCollisionBounds = 5,
    kSlotControllerState = 32,
    kSlotSetTrackingSpace = 0,
    kSlotChaperoneCalibration = 0,
    kSlotPlayAreaSize = 1,
    kSlotPlayAreaRect = 2,
    kSlotBoundsVisible = 6,
    kSlotForceBoundsVisible = 7,
};

// A column-major 4 x 4 rigid transform in the engine's left-handed space.
struct OpenVRTransform
{
    float m[4][4]; // m[column][row]
};

// The runtime's right-handed row-major 3 x 4 becomes column-major, mirrored in z.
OpenVRTransform Convert(const float (&source)[3][4])
{
    OpenVRTransform out = {};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
        {
            // Mirroring in z on both sides of the matrix flips an element when exactly one of its
            // indices is 2. Element (2, 2) flips twice and stays, while the z translation at row
            // 2, column 3 flips once: -1.5 becomes 1.5.
            const float sign = (row == 2) != (column == 2) ? -1.0f : 1.0f;
            out.m[column][row] = source[row][column] * sign;
        }
    // The rest of the bottom row is zero from the initialiser. Without this 1, Multiply would lose
    // the translation of its first operand.
    out.m[3][3] = 1.0f;
    return out;
}

// The product a * b applies b first and a second, so a child's offset goes on the right, as in
// head times eye.
OpenVRTransform Multiply(const OpenVRTransform& a, const OpenVRTransform& b)
{
    OpenVRTransform out = {};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[k][row] * b.m[column][k];
            out.m[column][row] = sum;
        }
    return out;
}

OpenVRTransform Translation(float x, float y, float z)
{
    OpenVRTransform out = {};
    for (int i = 0; i < 4; ++i)
        out.m[i][i] = 1.0f;
    out.m[3][0] = x;
    out.m[3][1] = y;
    out.m[3][2] = z;
    return out;
}

// Looks at the upper 3 x 3 alone, read row by row; the translation has no part in it. A rotation
// gives 1.
float Determinant(const OpenVRTransform& t)
{
    const float a = t.m[0][0], b = t.m[1][0], c = t.m[2][0];
    const float d = t.m[0][1], e = t.m[1][1], f = t.m[2][1];
    const float g = t.m[0][2], h = t.m[1][2], i = t.m[2][2];
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// Writes position and rotation only. Velocities, flags and the name stay as they are, so callers
// set those themselves.
void WritePose(TovanVRTrackedObjectInfo& node, const OpenVRTransform& t)
{
    node.position[0] = t.m[3][0];
    node.position[1] = t.m[3][1];
    node.position[2] = t.m[3][2];
    Matrix3x3f rotation;
    // The transform is indexed column first and Matrix3x3f row first, so the indices swap here;
    // copying them in the same order would give the inverse rotation.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            rotation.Get(row, column) = t.m[column][row];
    Quaternionf q;
    Matrix3x3ToQuaternion(rotation, q);
    node.rotation[0] = q.x;
    node.rotation[1] = q.y;
    node.rotation[2] = q.z;
    node.rotation[3] = q.w;
}

void SetName(TovanVRTrackedObjectInfo& node, const char* name, size_t length)
{
    // At most 63 bytes and a terminator; the id is taken from the whole text.
    std::memset(node.name, 0, sizeof(node.name));
    // The buffer was zeroed first because table entries are reused: a shorter name would otherwise
    // keep the tail of the longer one before it. The last byte is never copied over, which keeps
    // the terminator.
    std::memcpy(node.name, name, std::min(length, sizeof(node.name) - 1));
}

// Resets the type and nothing else. Poses and velocities of the previous update must survive,
// because TakePose leaves them in place when it rejects a matrix.
void ClearTable(TovanVRTrackedObjectInfo* table)
{
    for (int32_t i = 0; i < kOpenVRNodeSlots; ++i)
        table[i].nodeType = kTovanVRNodeTypeNone;
}

// Writes the two eyes and the head from the pose, then derives the centre eye from the finished
// eyes, so the loop has to come before the centre.
void WriteHmdNodes(OpenVRProviderState& state, const OpenVRPose& pose, TovanVRTrackedObjectInfo* table)
{
    void* system = state.api.system;
    const bool tracked = pose.poseValid;
    // A display that the pose reports as disconnected gets an unrotated head 1.75 above the
    // origin. A connected one uses its matrix even when the pose is not valid.
    const OpenVRTransform head = pose.deviceConnected ? Convert(pose.matrix) : Translation(0.0f, 1.75f, 0.0f);
    static const char* const kNames[] = {"Left Eye", "Right Eye", "Center Eye", "Head"};
    // The number serves as table index, name index and node type at once, and for 0 and 1 also as
    // the runtime's eye number. Type 2 is left out because it is computed after the loop.
    for (int32_t type : {0, 1, 3})
    {
        OpenVRTransform node = head;
        if (type < 2)
        {
            float eye[3][4];
            // A function cannot return a bare array, so the 3 x 4 matrix is wrapped in a struct
            // for the call.
            struct Matrix34 { float m[3][4]; };
            const Matrix34 eyeToHead = CallOpenVRSlot<Matrix34>(system, kSlotEyeToHead, type);
            std::memcpy(eye, eyeToHead.m, sizeof(eye));
            // The eye's offset is relative to the head, so it goes on the right; the other order
            // would swing the head's position by the eye's rotation.
            node = Multiply(head, Convert(eye));
        }
        TovanVRTrackedObjectInfo& entry = table[type];
        SetName(entry, kNames[type], std::strlen(kNames[type]));
        entry.uniqueID = state.deviceId;
        entry.nodeType = type;
        entry.isTracked = tracked;
        entry.availableFields = 15;
        WritePose(entry, node);
        entry.velocity[0] = pose.velocity[0];
        entry.velocity[1] = pose.velocity[1];
        // Under the z mirror a linear velocity flips its z. An angular velocity behaves the other
        // way round: x and y flip and z stays, as in the lines below.
        entry.velocity[2] = -pose.velocity[2];
        entry.angularVelocity[0] = -pose.angularVelocity[0];
        entry.angularVelocity[1] = -pose.angularVelocity[1];
        entry.angularVelocity[2] = pose.angularVelocity[2];
    }
    TovanVRTrackedObjectInfo& centre = table[2];
    SetName(centre, kNames[2], std::strlen(kNames[2]));
    centre.uniqueID = state.deviceId;
    centre.nodeType = 2;
    centre.isTracked = tracked;
    centre.availableFields = 15;
    // Without tracking the centre keeps the pose and velocities of the last tracked update; its
    // name, id and flags above are refreshed either way.
    if (!tracked)
        return;
    const TovanVRTrackedObjectInfo& left = table[0];
    const TovanVRTrackedObjectInfo& right = table[1];
    for (int i = 0; i < 3; ++i)
    {
        // Halfway between the eyes: with x at -0.03 and 0.03 the centre lands on 0.
        centre.position[i] = 0.5f * (left.position[i] + right.position[i]);
        centre.velocity[i] = 0.5f * (left.velocity[i] + right.velocity[i]);
        centre.angularVelocity[i] = 0.5f * (left.angularVelocity[i] + right.angularVelocity[i]);
    }
    Quaternionf a(left.rotation[0], left.rotation[1], left.rotation[2], left.rotation[3]);
    Quaternionf b(right.rotation[0], right.rotation[1], right.rotation[2], right.rotation[3]);
    // A quaternion and its negative are the same rotation. Blending (0, 0, 0, 1) with (0, 0, 0,
    // -1) would give a zero quaternion that has no direction to normalise; flipping one to the
    // same side gives (0, 0, 0, 1).
    if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f)
        b = Quaternionf(-b.x, -b.y, -b.z, -b.w);
    // The component-wise midpoint is shorter than 1 whenever the eyes are rotated differently,
    // hence the normalisation.
    const Quaternionf blend = Normalize(Quaternionf(a.x + (b.x - a.x) * 0.5f, a.y + (b.y - a.y) * 0.5f, a.z + (b.z - a.z) * 0.5f, a.w + (b.w - a.w) * 0.5f));
    centre.rotation[0] = blend.x;
    centre.rotation[1] = blend.y;
    centre.rotation[2] = blend.z;
    centre.rotation[3] = blend.w;
}

void TakePose(TovanVRTrackedObjectInfo& entry, const OpenVRPose& pose)
{
    // Convert mirrors twice, which leaves the determinant's sign alone, so a proper rotation still
    // gives 1 in the test below. With the 0.005 tolerance 0.997 passes, while 0.99 or a mirrored
    // -1 returns before anything is written.
    const OpenVRTransform t = Convert(pose.matrix);
    // A matrix that is no rotation (a runtime glitch) keeps the previous pose.
    if (std::fabs(Determinant(t) - 1.0f) > 0.005f)
        return;
    WritePose(entry, t);
    if ((entry.availableFields & 4) != 0)
    {
        entry.velocity[0] = pose.velocity[0];
        entry.velocity[1] = pose.velocity[1];
        entry.velocity[2] = -pose.velocity[2];
    }
    if ((entry.availableFields & 8) != 0)
    {
        const Quaternionf spin = EulerToQuaternion(Vector3f(-pose.angularVelocity[0], -pose.angularVelocity[1], pose.angularVelocity[2]), kOrderZXY);
        entry.angularVelocity[0] = spin.x;
        entry.angularVelocity[1] = spin.y;
        entry.angularVelocity[2] = spin.z;
    }
    entry.availableFields = 15;
}

// Model number, " S/N ", serial number: at most 127 + 5 + 127 bytes, composed on the stack.
struct DeviceName
{
    // The longest text is 259 bytes and its terminator makes 260, which fits.
    char text[264];
    size_t length;
};

// The results of both property reads are ignored. The buffers start zeroed, so a property that
// leaves its buffer untouched adds an empty part, and the separator is there in any case.
DeviceName DeviceSerialName(void* system, uint32_t index)
{
    char model[128] = {};
    char serial[128] = {};
    (void)CallOpenVRSlot<uint32_t>(system, 26, index, int32_t(1001), static_cast<char*>(model), uint32_t(sizeof(model)), static_cast<int32_t*>(nullptr));
    (void)CallOpenVRSlot<uint32_t>(system, 26, index, int32_t(1002), static_cast<char*>(serial), uint32_t(sizeof(serial)), static_cast<int32_t*>(nullptr));
    DeviceName name;
    // The length is capped at 127, so the copies below stay inside the buffers even if a text came
    // back without a terminator.
    const size_t modelLength = strnlen(model, sizeof(model) - 1);
    const size_t serialLength = strnlen(serial, sizeof(serial) - 1);
    std::memcpy(name.text, model, modelLength);
    // Five characters without the literal's terminator; the serial number follows directly and the
    // text is closed once at the end.
    std::memcpy(name.text + modelLength, " S/N ", 5);
    std::memcpy(name.text + modelLength + 5, serial, serialLength);
    name.length = modelLength + 5 + serialLength;
    name.text[name.length] = '\0';
    return name;
}

// One pass: the table from one of the two pose arrays. Entries 0 to 3 belong to the first
// head-mounted display; every other device takes the next free entry from 4 on, and none is
// written at 20 or beyond.
void FillTable(OpenVRProviderState& state, const OpenVRPose* poses, TovanVRTrackedObjectInfo* table)
{
    void* system = state.api.system;
    ClearTable(table);
    // Next free entry for devices other than the display. It only grows, so entries are handed out
    // in the order of the device indices.
    int32_t next = 0;
    bool hmdWritten = false;
    for (uint32_t index = 0; index < uint32_t(kPoseCount); ++index)
    {
        if (!CallOpenVRSlot<bool>(system, kOpenVRDeviceConnected, index))
            continue;
        const int32_t deviceClass = CallOpenVRSlot<int32_t>(system, kSlotDeviceClass, index);
        const OpenVRPose& pose = poses[index];
        if (deviceClass == kClassHmd)
        {
            // A second display is skipped altogether; writing it would replace the nodes of the
            // first.
            if (hmdWritten)
                continue;
            WriteHmdNodes(state, pose, table);
            hmdWritten = true;
            next = std::max(next, kFirstFreeAfterHmd);
            continue;
        }
        if (deviceClass != kClassController && deviceClass != kClassTracker && deviceClass != kClassTrackingReference)
            continue;
        int32_t role = 0;
        if (deviceClass == kClassController)
        {
            role = CallOpenVRSlot<int32_t>(system, kSlotControllerRole, index);
            // A controller without a role leaves before an entry is taken, so it uses up no place
            // in the table.
            if (role == 0)
                continue;
        }
        // Entries 0 to 3 stay the head-mounted display's even before it is seen.
        next = std::max(next, kFirstFreeAfterHmd);
        // Skips this device but keeps looping: a display at a higher index must still get entries
        // 0 to 3.
        if (next >= kOpenVRNodeSlots)
            continue;
        TovanVRTrackedObjectInfo& entry = table[next++];
        const bool tracked = pose.poseValid;
        if (deviceClass == kClassController)
        {
            const bool left = role == 1;
            const bool right = role == 2;
            // Both passes of an update store the index here. OpenVRUpdateTracking resets the two
            // fields before the first pass, so a side that is not found stays at -1.
            if (left)
                state.leftControllerIndex = int32_t(index);
            if (right)
                state.rightControllerIndex = int32_t(index);
            // Role 1 becomes node type 4 and role 2 becomes 5. A controller with another role
            // keeps its entry but has no type, so code that filters by type passes over it.
            entry.nodeType = left ? 4 : right ? 5 : kTovanVRNodeTypeNone;
            entry.uniqueID = left ? state.leftControllerId : right ? state.rightControllerId : 0;
            if (tracked)
                TakePose(entry, pose);
            const char* name = left ? kLeftControllerName : right ? kRightControllerName : "";
            SetName(entry, name, std::strlen(name));
            entry.isTracked = tracked;
            continue;
        }
        const DeviceName name = DeviceSerialName(system, index);
        // The id is a hash of model and serial number, so a device keeps it when its index or its
        // table entry changes.
        entry.uniqueID = OpenVRNodeId(name.text, name.length);
        entry.nodeType = deviceClass == kClassTrackingReference ? 7 : 8;
        entry.isTracked = tracked;
        SetName(entry, name.text, name.length);
        if (tracked)
            TakePose(entry, pose);
    }
}

// The caller checks that the record exists. Everything is cleared first, so when the runtime has
// no timing the valid flags stay 0 and old numbers cannot pass for new ones.
void UpdateFrameStatistics(OpenVRProviderState& state)
{
    VRDeviceStatistics& stats = state.record->stats;
    std::memset(&stats, 0, sizeof(stats));
    uint8_t timing[176] = {};
    const uint32_t size = sizeof(timing);
    // The runtime expects the structure's own size in its first four bytes, so this must be stored
    // before the call.
    std::memcpy(timing, &size, sizeof(size));
    if (!CallOpenVRSlot<bool>(state.api.compositor, kSlotFrameTiming, static_cast<void*>(timing), uint32_t(0)))
        return;
    // The timing is a plain byte buffer, so each field is copied out from its offset instead of
    // being read through a typed pointer.
    std::memcpy(&stats.gpuTimeLastFrame.value.floatValue, timing + 40, sizeof(float));
    std::memcpy(&stats.droppedFrameCount.value.intValue, timing + 16, sizeof(uint32_t));
    std::memcpy(&stats.framePresentCount.value.intValue, timing + 8, sizeof(uint32_t));
    stats.gpuTimeLastFrame.valid = stats.droppedFrameCount.valid = stats.framePresentCount.valid = 1;
}

// The runtime's controller state (60 bytes, packed to 4).
#pragma pack(push, 4)
struct OpenVRControllerState
{
    uint32_t packetNumber;
    // Packed to 4 this starts at byte 4, which gives 4 + 8 + 8 + 40 = 60. With the usual
    // eight-byte alignment it would start at 8 and the record would grow to 64.
    uint64_t pressed;
    uint64_t touched;
    float axes[5][2];
};
#pragma pack(pop)
static_assert(sizeof(OpenVRControllerState) == 60, "the runtime's controller state is 60 bytes");

// Places in a side's mapping array: first the device index it was read for, then the axis number
// of each control, with -1 for none.
enum : int32_t
{
    kMappingDevice = 0,
    kMappingPad = 1,
    kMappingTrigger = 2,
    kMappingGrip = 3,
};

// The mapping is cached per device index: while the index stays the same the runtime is not asked
// again. A changed index first drops all old axes, so nothing from the previous device remains.
void ReadAxisMapping(void* system, int32_t index, int32_t* mapping)
{
    if (mapping[kMappingDevice] == index)
        return;
    mapping[kMappingDevice] = index;
    mapping[kMappingPad] = mapping[kMappingTrigger] = mapping[kMappingGrip] = -1;
    for (int32_t axis = 0; axis < 5; ++axis)
    {
        // Properties 3002 to 3006 give the type of axes 0 to 4. The first axis of type 3 becomes
        // the trigger and a later one the grip, so the types 2, 3, 3 map to pad 0, trigger 1 and
        // grip 2.
        const int32_t type = CallOpenVRSlot<int32_t>(system, kSlotInt32Property, uint32_t(index), int32_t(3002 + axis), static_cast<int32_t*>(nullptr));
        if (type == 1 || type == 2)
            mapping[kMappingPad] = axis;
        else if (type == 3)
            (mapping[kMappingTrigger] == -1 ? mapping[kMappingTrigger] : mapping[kMappingGrip]) = axis;
    }
}

bool ButtonBit(uint64_t bits, int bit)
{
    return ((bits >> bit) & 1u) != 0;
}

// One side's record: the pad, trigger and grip axes and four buttons at the side's own slots.
void WriteControllerRecord(VRControllerInputRecord& record, const OpenVRControllerState& input, const int32_t* mapping, bool right)
{
    const int32_t pad = mapping[kMappingPad];
    const int32_t trigger = mapping[kMappingTrigger];
    const int32_t grip = mapping[kMappingGrip];
    // Most slots come in pairs with the left side first, so the right side adds 1. The pad axes
    // and the first button do not follow this and are chosen one by one.
    const int offset = right ? 1 : 0;
    // A missing pad or trigger axis leaves its slots in the record as they were; the grip slot is
    // always written.
    if (pad >= 0)
    {
        record.axes[right ? 3 : 0] = input.axes[pad][0];
        record.axes[right ? 4 : 1] = -input.axes[pad][1];
    }
    if (trigger >= 0)
        record.axes[8 + offset] = input.axes[trigger][0];
    // Without a grip axis, button bit 2 stands in as an all-or-nothing value of 1 or 0.
    record.axes[10 + offset] = grip >= 0 ? input.axes[grip][0] : (ButtonBit(input.pressed, 2) ? 1.0f : 0.0f);
    record.buttons[8 + offset] = ButtonBit(input.pressed, 32) ? 1 : 0;
    record.buttons[right ? 0 : 2] = ButtonBit(input.pressed, 1) ? 1 : 0;
    record.buttons[16 + offset] = ButtonBit(input.touched, 32) ? 1 : 0;
    record.buttons[14 + offset] = ButtonBit(input.touched, 33) ? 1 : 0;
}

// Fills at most one record for each side that has a device. The records are packed, so a right
// controller alone lands in the first one; the id and name tell the sides apart.
void GetControllerInputs(void* records, uint32_t count, void*)
{
    OpenVRProviderState* state = GetOpenVRProviderState();
    if (state == nullptr || records == nullptr || state->api.system == nullptr)
        return;
    VRControllerInputRecord* out = static_cast<VRControllerInputRecord*>(records);
    struct Side
    {
        const int32_t* mapping;
        uint64_t id;
        const char* name;
        bool right;
    };
    const Side sides[2] = {{state->leftMapping, state->leftControllerId, kLeftControllerName, false},
                           {state->rightMapping, state->rightControllerId, kRightControllerName, true}};
    // A side without a record counts as 0: with the left one missing and the right one at 0.75,
    // the shared axis reads 0.75.
    float triggers[2] = {0.0f, 0.0f};
    uint32_t written = 0;
    for (const Side& side : sides)
    {
        if (side.mapping[kMappingDevice] == -1 || written >= count)
            continue;
        VRControllerInputRecord& record = out[written++];
        std::memset(record.name, 0, sizeof(record.name));
        std::strncpy(record.name, side.name, sizeof(record.name) - 1);
        record.id = side.id;
        // Zeroed so that a state the runtime does not fill reads as nothing pressed and all axes
        // centred.
        OpenVRControllerState input = {};
        (void)CallOpenVRSlot<bool>(state->api.system, kSlotControllerState, uint32_t(side.mapping[kMappingDevice]), &input, uint32_t(sizeof(input)));
        WriteControllerRecord(record, input, side.mapping, side.right);
        triggers[side.right ? 1 : 0] = input.axes[1][0];
    }
    // Both triggers on one axis: right minus left.
    for (uint32_t i = 0; i < written; ++i)
        out[i].axes[2] = triggers[1] - triggers[0];
}

// ---- Record entries ----------------------------------------------------------------------------
void GetNodeStates(TovanVRTrackedObjectInfo* nodes, uint32_t capacity)
{
    OpenVRProviderState* state = GetOpenVRProviderState();
    if (state == nullptr || nodes == nullptr)
        return;
    uint32_t written = 0;
    // Used entries are packed to the front of the output, and gaps in the table are skipped.
    // Output beyond the last one written is not touched.
    for (int32_t i = 0; i < kOpenVRNodeSlots && written < capacity; ++i)
        if (state->currentNodes[i].nodeType != kTovanVRNodeTypeNone)
            nodes[written++] = state->currentNodes[i];
}

int32_t IsRoomScale()
{
    OpenVRProviderState* state = GetOpenVRProviderState();
    return state != nullptr && state->api.compositor != nullptr && CallOpenVRSlot<int32_t>(state->api.compositor, kOpenVRTrackingSpace) != 0 ? 1 : 0;
}

bool SetTrackingSpace(int32_t type)
{
    OpenVRProviderState* state = GetOpenVRProviderState();
    // Any type other than 0 is sent as 1. The function answers true even without a compositor, so
    // the result does not show that the runtime was told.
    if (state != nullptr && state->api.compositor != nullptr)
        CallOpenVRSlot<void>(state->api.compositor, kSlotSetTrackingSpace, int32_t(type != 0 ? 1 : 0));
    return true;
}

int32_t GetUserPresence()
{
    OpenVRProviderState* state = GetOpenVRProviderState();
    if (state == nullptr || state->api.system == nullptr)
        return 0;
    const int32_t level = CallOpenVRSlot<int32_t>(state->api.system, kSlotActivityLevel, uint32_t(0));
    // An activity level of -1 becomes 2 and level 1 stays 1; every other level, and a runtime that
    // is not there, gives 0.
    return level == -1 ? 2 : level == 1 ? 1 : 0;
}

void* Chaperone()
{
    OpenVRProviderState* state = GetOpenVRProviderState();
    return state != nullptr ? state->api.chaperone : nullptr;
}

bool GetPlayAreaSize(float* out, int32_t kind)
{
    void* chaperone = Chaperone();
    if (kind != 0 || chaperone == nullptr || out == nullptr)
        return false;
    float width = 0.0f, depth = 0.0f;
    const bool answer = CallOpenVRSlot<bool>(chaperone, kSlotPlayAreaSize, &width, &depth);
    // Width and depth go to the x and z places of a three-float vector, so the caller's buffer
    // needs room for three floats.
    out[0] = width;
    out[2] = depth;
    return answer;
}

bool IsBoundaryVisible()
{
    void* chaperone = Chaperone();
    return chaperone != nullptr && CallOpenVRSlot<bool>(chaperone, kSlotBoundsVisible);
}

void SetBoundaryVisible(bool visible)
{
    if (void* chaperone = Chaperone())
        CallOpenVRSlot<void>(chaperone, kSlotForceBoundsVisible, visible);
}

bool IsBoundaryConfigured()
{
    void* chaperone = Chaperone();
    // Calibration state 1 alone counts as configured; warnings and errors count as not configured.
    return chaperone != nullptr && CallOpenVRSlot<int32_t>(chaperone, kSlotChaperoneCalibration) == 1;
}

// The tracked area: the first corner of each of the runtime's live collision quads.
bool GetTrackedAreaGeometry(float* points, uint32_t capacity, uint32_t* count)
{
    OpenVRProviderState* state = GetOpenVRProviderState();
    void* setup = state != nullptr ? state->api.chaperoneSetup : nullptr;
    if (setup == nullptr)
        return false;
    // The runtime is asked twice: first without a buffer for the number of quads, then with one
    // for the corners.
    uint32_t quads = 0;
    (void)CallOpenVRSlot<bool>(setup, kSlotLiveCollisionBounds, static_cast<float*>(nullptr), &quads);
    // No play area has more corners than the engine asks for at most.
    if (quads == 0 || quads > (1u << 16))
        return false;
    dynamic_array<float> buffer(kMemTempAlloc);
    // Each quad has four corners of three floats. Six quads need 72 floats, of which the first
    // three of every twelve are handed out, 18 in all.
    buffer.resize_uninitialized(size_t(quads) * 12);
    // Goes in as the buffer's capacity in quads and comes back as the number written. It is
    // limited to the first answer below, so the copy cannot run past the buffer if the second
    // answer is larger.
    uint32_t filled = quads;
    if (!CallOpenVRSlot<bool>(setup, kSlotLiveCollisionBounds, buffer.data(), &filled))
        return false;
    filled = std::min(filled, quads);
    *count = filled;
    // The count is already stored, so a caller can pass no buffer, or one that is too small, to
    // learn the size and then call again.
    if (points != nullptr && capacity >= filled)
        for (uint32_t i = 0; i < filled; ++i)
            std::memcpy(points + 3 * i, buffer.data() + 12 * i, 3 * sizeof(float));
    return true;
}

bool GetBoundaryGeometry(int32_t kind, float* points, uint32_t capacity, uint32_t* count)
{
    // Checked before the branch because GetTrackedAreaGeometry writes through the pointer without
    // looking.
    if (count == nullptr)
        return false;
    if (kind == 1)
        return GetTrackedAreaGeometry(points, capacity, count);
    void* chaperone = Chaperone();
    if (kind != 0 || chaperone == nullptr)
        return false;
    float corners[4][3] = {};
    if (!CallOpenVRSlot<bool>(chaperone, kSlotPlayAreaRect, static_cast<void*>(corners)))
        return false;
    *count = 4;
    // As with the tracked area, a missing or small buffer still gives true and a count, here
    // always 4 corners or 12 floats.
    if (points != nullptr && capacity >= 4)
        std::memcpy(points, corners, sizeof(corners));
    return true;
}

// The amplitude is limited to [0, 1] before it becomes microseconds, so a large one cannot wrap.
bool TriggerHapticPulse(uint64_t device, uint32_t channel, const float* samples, uint32_t count)
{
    OpenVRProviderState* state = GetOpenVRProviderState();
    if (state == nullptr || samples == nullptr || count == 0 || state->api.system == nullptr)
        return true;
    // Ids that belong to neither controller return true without a pulse, just as missing samples
    // do.
    int32_t index = -1;
    if (device == state->leftControllerId)
        index = state->leftControllerIndex;
    else if (device == state->rightControllerId)
        index = state->rightControllerIndex;
    else
        return true;
    // Only the first sample is used. NaN needs its own test because clamp would let it through,
    // and converting it to an integer is undefined.
    const float amplitude = std::isnan(samples[0]) ? 0.0f : std::clamp(samples[0], 0.0f, 1.0f);
    // The fraction is cut off: an amplitude of 0.5 gives 1999.5 and so a pulse of 1999
    // microseconds.
    const uint16_t duration = uint16_t(std::min(int32_t(float(kMaxHapticMicroseconds) * amplitude), kMaxHapticMicroseconds));
    CallOpenVRSlot<void>(state->api.system, kSlotHapticPulse, uint32_t(index), channel, duration);
    return true;
}

// The runtime's hidden-area mesh of an eye, as triangles of (x, y) pairs.
struct OpenVRHiddenAreaMesh
{
    // The vertices are the runtime's memory; BuildOpenVRHiddenAreaMeshes copies them before they
    // are handed to the engine.
    const float* vertices;
    uint32_t triangleCount;
};

struct EyeMesh
{
    dynamic_array<float> vertices = dynamic_array<float>(kMemVR);
    dynamic_array<uint32_t> indices = dynamic_array<uint32_t>(kMemVR);
};
// Own copies of both masks, filled by BuildOpenVRHiddenAreaMeshes. GetHiddenAreaMesh hands out
// pointers into them, which end with the next build or release.
EyeMesh s_EyeMeshes[2];

void GetHiddenAreaMesh(int32_t eye, const float** vertices, const uint32_t** indices, uint32_t* count)
{
    if (vertices == nullptr || indices == nullptr || count == nullptr)
        return;
    const EyeMesh& mesh = s_EyeMeshes[eye == 0 ? 0 : 1];
    *vertices = mesh.vertices.data();
    *indices = mesh.indices.data();
    *count = uint32_t(mesh.indices.size());
}

uint32_t GetHapticRate(uint64_t)
{
    return 200;
}

// Composes 32 bytes: the device id, four integers from byte 8, a flag at byte 24 and zeros to the
// end. The buffer behind out must hold all of them.
bool GetHapticCapabilities(uint64_t device, void* out)
{
    OpenVRProviderState* state = GetOpenVRProviderState();
    if (state == nullptr || out == nullptr || (device != state->leftControllerId && device != state->rightControllerId))
        return false;
    uint8_t record[32] = {};
    const int32_t values[4] = {1, 200, 1, 1};
    std::memcpy(record, &device, sizeof(device));
    std::memcpy(record + 8, values, sizeof(values));
    record[24] = 1;
    std::memcpy(out, record, sizeof(record));
    return true;
}

bool GetHapticState(uint64_t, uint32_t, void* out)
{
    if (out == nullptr)
        return false;
    const int32_t state[2] = {1, 0};
    std::memcpy(out, state, sizeof(state));
    return true;
}
} // namespace

uint64_t OpenVRNodeId(const char* text, size_t length)
{
    // The hash has 32 bits, so the upper half of the id is zero.
    return XXH32(text, length, kOpenVRNodeIdSeed);
}

void OpenVRUpdateTracking(OpenVRProviderState& state)
{
    if (state.api.compositor == nullptr || state.api.system == nullptr)
        return;
    // Zeroed, so a pose the runtime does not fill counts as neither valid nor connected.
    OpenVRPose renderPoses[kPoseCount] = {};
    OpenVRPose gamePoses[kPoseCount] = {};
    (void)CallOpenVRSlot<int32_t>(state.api.compositor, kSlotWaitGetPoses, static_cast<OpenVRPose*>(renderPoses), uint32_t(kPoseCount),
                                  static_cast<OpenVRPose*>(gamePoses), uint32_t(kPoseCount));
    TovanVRTrackedObjectInfo local[kOpenVRNodeSlots];
    // The work is done on a copy that starts from the last game table, because FillTable relies on
    // the earlier poses still being in the entries.
    std::memcpy(local, state.gameNodes, sizeof(local));
    state.leftControllerIndex = state.rightControllerIndex = -1;
    if (state.record != nullptr)
        UpdateFrameStatistics(state);
    FillTable(state, renderPoses, state.renderNodes);
    FillTable(state, gamePoses, local);
    // All runtime calls are finished by now. The lock covers just the copy, so another thread that
    // takes it waits briefly and sees a whole table, not a half-filled one.
    state.lock.Lock();
    std::memcpy(state.gameNodes, local, sizeof(local));
    state.lock.Unlock();
    // Must follow the FillTable calls, which find the controllers' indices.
    ReadAxisMapping(state.api.system, state.leftControllerIndex, state.leftMapping);
    ReadAxisMapping(state.api.system, state.rightControllerIndex, state.rightMapping);
}

void ReleaseOpenVRHiddenAreaMeshes()
{
    for (EyeMesh& mesh : s_EyeMeshes)
    {
        mesh.vertices.clear_dealloc();
        mesh.indices.clear_dealloc();
    }
}

void BuildOpenVRHiddenAreaMeshes(OpenVRProviderState& state)
{
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        // Each mesh is emptied before the checks, so a missing runtime or a rejected mask leaves
        // an empty mesh and not the one from before.
        EyeMesh& mesh = s_EyeMeshes[eye];
        mesh.vertices.clear_dealloc();
        mesh.indices.clear_dealloc();
        if (state.api.system == nullptr)
            continue;
        const OpenVRHiddenAreaMesh area = CallOpenVRSlot<OpenVRHiddenAreaMesh>(state.api.system, kSlotHiddenAreaMesh, eye, int32_t(0));
        // A count no headset's mask has is not copied.
        if (area.vertices == nullptr || area.triangleCount == 0 || area.triangleCount > (1u << 16))
            continue;
        // Three vertices of two floats make six floats per triangle. Two triangles give 12 floats
        // and the indices 0 to 5, since no vertices are shared and the indices simply count up.
        mesh.vertices.assign(area.vertices, area.vertices + size_t(area.triangleCount) * 6);
        mesh.indices.resize_uninitialized(size_t(area.triangleCount) * 3);
        for (uint32_t i = 0; i < mesh.indices.size(); ++i)
            mesh.indices[i] = i;
    }
}

// Sets the tracking, boundary, haptics and mask entries and leaves the record's other fields
// alone.
void FillOpenVRTrackingRecord(VRDeviceCallbacks& record)
{
    record.getOcclusionMesh = &GetHiddenAreaMesh;
    record.getNodeStates = &GetNodeStates;
    record.getControllerInput = &GetControllerInputs;
    record.getTrackingSpaceType = &IsRoomScale;
    record.setTrackingSpaceType = &SetTrackingSpace;
    record.getUserPresence = &GetUserPresence;
    record.tryGetBoundaryDimensions = &GetPlayAreaSize;
    record.getBoundaryVisible = &IsBoundaryVisible;
    record.setBoundaryVisible = &SetBoundaryVisible;
    record.tryGetBoundaryGeometry = &GetBoundaryGeometry;
    record.getBoundaryConfigured = &IsBoundaryConfigured;
    record.sendHapticSamples = &TriggerHapticPulse;
    record.getHapticSampleRate = &GetHapticRate;
    record.getHapticCapabilities = &GetHapticCapabilities;
    record.getHapticState = &GetHapticState;
}
