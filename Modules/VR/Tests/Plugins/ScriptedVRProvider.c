/* A VR provider whose tracked nodes and controllers a game's script sets through its exported
 * functions: what the script sets before a frame is what the engine reads at the frame's start.
 * It registers "ScriptedHMD" when the engine loads it. */
#include <stdio.h>
#include <string.h>
#include "Modules/VR/TovanVRDeviceRecords.h"

#define EXPORT __attribute__((visibility("default")))
#define NODE_SLOTS 20
#define CONTROLLER_SLOTS 12

/* The order of the pointers is the layout shared with the engine. TovanPluginLoad calls through
   the third one, so moving a member would call the wrong function. */
typedef struct PluginRegistry
{
    void* (*getInterfaceByGuid)(const void* guid);
    void (*registerInterfaceByGuid)(const void* guid, void* pointer);
    void* (*getInterfaceByGuidHalves)(uint64_t high, uint64_t low);
    void (*registerInterfaceByGuidHalves)(uint64_t high, uint64_t low, void* pointer);
} PluginRegistry;

/* The engine's controller record (208 bytes). */
typedef struct ControllerRecord
{
    char name[64];
    uint64_t id;
    float axes[28];
    uint8_t buttons[24];
} ControllerRecord;

/* The exported setters write these arrays and counts, and the two callbacks copy them out. A
   slot's content and the count are separate: a slot at or beyond the count is kept but not
   reported. */
static TovanVRTrackedObjectInfo s_Nodes[NODE_SLOTS];
static int s_NodeCount = 0;
static ControllerRecord s_Controllers[CONTROLLER_SLOTS];
static int s_ControllerCount = 0;
static int s_NodeReads = 0;

static bool Present(void)
{
    return true;
}

/* Copies as many nodes as both the script's count and the caller's capacity allow. Entries after
   those are left as the caller had them. */
static void GetNodeStates(TovanVRTrackedObjectInfo* nodes, uint32_t capacity)
{
    int i;
    ++s_NodeReads;
    for (i = 0; i < s_NodeCount && (uint32_t)i < capacity; ++i)
        nodes[i] = s_Nodes[i];
}

static void GetControllerInput(void* records, uint32_t count, void* trackingNodes)
{
    ControllerRecord* out = (ControllerRecord*)records;
    int i;
    (void)trackingNodes;
    for (i = 0; i < s_ControllerCount && (uint32_t)i < count; ++i)
        out[i] = s_Controllers[i];
}

/* Hands the engine the two callbacks through which the scripted arrays are read. The enable
   argument makes no difference, and the call reports success either way. */
static bool Initialize(VRDeviceCallbacks* callbacks, bool enable)
{
    (void)enable;
    strncpy(callbacks->modelName, "Scripted HMD", sizeof(callbacks->modelName) - 1);
    callbacks->refreshRate = 90.0f;
    callbacks->notHeadMounted = 1;
    callbacks->hasTrackingNodes = 1;
    callbacks->getNodeStates = &GetNodeStates;
    callbacks->getControllerInput = &GetControllerInput;
    return true;
}

EXPORT void TovanPluginLoad(PluginRegistry* registry)
{
    TovanVRInterface* vr = (TovanVRInterface*)registry->getInterfaceByGuidHalves(TOVAN_VR_INTERFACE_GUID_HIGH, TOVAN_VR_INTERFACE_GUID_LOW);
    TovanVRDeviceDefinition definition;
    if (vr == NULL)
        return;
    /* Members that are not assigned below must read as zero or null. The clearing also leaves a
       terminator in the last byte of each name, which strncpy is kept from writing. */
    memset(&definition, 0, sizeof(definition));
    strncpy(definition.deviceName, "ScriptedHMD", sizeof(definition.deviceName) - 1);
    strncpy(definition.deviceModel, "Scripted HMD", sizeof(definition.deviceModel) - 1);
    definition.rendersToGameWindow = true;
    definition.initializeDevice = &Initialize;
    definition.isDevicePresent = &Present;
    /* The definition is passed by value, so the local record may end with this function. */
    vr->registerDevice(definition);
}

EXPORT void ScriptedVRSetNodeCount(int count)
{
    /* The read loop indexes s_Nodes up to this count, so it is held to 0 to 20: -3 becomes 0 and
       25 becomes 20. */
    s_NodeCount = count < 0 ? 0 : count > NODE_SLOTS ? NODE_SLOTS : count;
}

/* Replaces the whole slot, and ignores a slot outside 0 to 19. It does not raise the count, so the
   node is reported only once ScriptedVRSetNodeCount covers its slot. */
EXPORT void ScriptedVRSetNode(int slot, uint64_t id, int type, int tracked, float px, float py, float pz, float rx, float ry, float rz, float rw)
{
    TovanVRTrackedObjectInfo* node;
    if (slot < 0 || slot >= NODE_SLOTS)
        return;
    node = &s_Nodes[slot];
    memset(node, 0, sizeof(*node));
    snprintf(node->name, sizeof(node->name), "scripted node %llu", (unsigned long long)id);
    node->uniqueID = id;
    node->nodeType = type;
    node->availableFields = 3;
    node->isTracked = tracked != 0;
    node->position[0] = px;
    node->position[1] = py;
    node->position[2] = pz;
    node->rotation[0] = rx;
    node->rotation[1] = ry;
    node->rotation[2] = rz;
    node->rotation[3] = rw;
}

EXPORT void ScriptedVRSetControllerCount(int count)
{
    /* The same clamp as for nodes, here with 12 slots. */
    s_ControllerCount = count < 0 ? 0 : count > CONTROLLER_SLOTS ? CONTROLLER_SLOTS : count;
}

/* A controller that reports no button and no axis until the script sets them. */
EXPORT void ScriptedVRSetController(int slot, const char* name)
{
    ControllerRecord* record;
    int i;
    if (slot < 0 || slot >= CONTROLLER_SLOTS || name == NULL)
        return;
    record = &s_Controllers[slot];
    memset(record, 0, sizeof(*record));
    strncpy(record->name, name, sizeof(record->name) - 1);
    /* The value 255 marks an axis or button as not reported. Only the first 20 button bytes get
       it; the last four stay zero from the memset. */
    for (i = 0; i < 28; ++i)
        record->axes[i] = 255.0f;
    memset(record->buttons, 255, 20);
}

/* Only the low eight bits of the value are kept, and passing 255 puts the button back to not
   reported. */
EXPORT void ScriptedVRSetButton(int slot, int button, int value)
{
    if (slot >= 0 && slot < CONTROLLER_SLOTS && button >= 0 && button < 20)
        s_Controllers[slot].buttons[button] = (uint8_t)value;
}

EXPORT void ScriptedVRSetAxis(int slot, int axis, float value)
{
    if (slot >= 0 && slot < CONTROLLER_SLOTS && axis >= 0 && axis < 28)
        s_Controllers[slot].axes[axis] = value;
}

/* Counts the GetNodeStates calls since the library was loaded, including those that copied no
   node. Nothing sets it back, so compare two readings. */
EXPORT int ScriptedVRNodeReads(void)
{
    return s_NodeReads;
}
