#!/usr/bin/env python3
"""A controller constant as older writers stored it, written by the independent serialized-file
writer, for the controller tests.

Usage: controller_fixture.py OUTPUT [--big-endian] [--state-version 1|2|3] [--node-version 1|2]

OUTPUT receives the constant's type tree in the blob form (node count, string size, nodes,
strings) followed by its bytes, both in the chosen byte order. The constant holds its one layer
under the old name "m_HumanLayerArray" (blending mode 2 under "(int&)m_LayerBlendingMode",
default weight 0.5) and one state machine of one state. The state keeps its path under the old
name "m_ID" (77) and a cycle offset of 0.7; at version 2 it also stores a leaf-info table holding
the clip identifiers (7, 9) at index offset 4. Its one transition was
stored without "m_CanTransitionToSelf", "m_OrderedInterruption" and "m_ExitTime". Its tree is a
one-dimensional root over three leaves naming the clips 9, 8 and 7 with the thresholds (0, 0.5, 1):
a version-1 node keeps the thresholds on the node and stores no data blocks; a version-2 node
stores them in "m_Blend1dData". The parameter layout holds one float, id 10, at index 0.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))
import serialized_file_writer as writer  # noqa: E402

NO_ID = 0xFFFFFFFF


def scalar(name, kind, align=False):
    return {"name": name, "type": kind, "align": align}


def record(name, kind, fields, version=1, align=False):
    return {"name": name, "type": kind, "fields": fields, "version": version, "align": align}


def offset_ptr(name, target):
    return record(name, "OffsetPtr", [dict(target, name="data")])


def blob_array(name, element):
    """A counted array: a "vector" of elements, no padding after it."""
    if isinstance(element, str):
        return {"name": name, "type": "vector", "element": element}
    return {"name": name, "type": "vector", "array": element}


def references(name, target):
    """An array of references: every element an "OffsetPtr" holding its record."""
    return blob_array(name, {"type": "OffsetPtr", "fields": [dict(target, name="data")]})


def uints(*names):
    return [scalar(n, "unsigned int") for n in names]


def components(names):
    return [scalar(c, "float") for c in names]


CONDITION = {"type": "ConditionConstant", "fields": uints("m_ConditionMode", "m_EventID") + components(("m_EventThreshold", "m_ExitTime"))}

# What an older writer kept of a transition: the three fields stored last are missing.
TRANSITION = {"type": "TransitionConstant", "fields": [
    references("m_ConditionConstantArray", CONDITION),
    *uints("m_DestinationState", "m_FullPathID", "m_ID", "m_UserID"),
    *components(("m_TransitionDuration", "m_TransitionOffset")),
    scalar("m_HasExitTime", "bool"), scalar("m_HasFixedDuration", "bool", True),
    scalar("m_InterruptionSource", "int")]}


def node_type(version):
    fields = [*uints("m_BlendType", "m_BlendEventID", "m_BlendEventYID"), blob_array("m_ChildIndices", "unsigned int")]
    if version <= 1:
        fields.append(blob_array("m_ChildThresholdArray", "float"))
    else:
        vector2 = {"type": "Vector2f", "fields": components("xy")}
        neighbours = {"type": "MotionNeighborList", "fields": [blob_array("m_NeighborArray", "unsigned int")]}
        fields += [
            offset_ptr("m_Blend1dData", {"type": "Blend1dDataConstant", "fields": [blob_array("m_ChildThresholdArray", "float")]}),
            offset_ptr("m_Blend2dData", {"type": "Blend2dDataConstant", "fields": [
                blob_array("m_ChildPositionArray", vector2), blob_array("m_ChildMagnitudeArray", "float"),
                blob_array("m_ChildPairVectorArray", vector2), blob_array("m_ChildPairAvgMagInvArray", "float"),
                blob_array("m_ChildNeighborListArray", neighbours)]}),
            offset_ptr("m_BlendDirectData", {"type": "BlendDirectDataConstant", "fields": [
                blob_array("m_ChildBlendEventIDArray", "unsigned int"), scalar("m_NormalizedBlendValues", "bool", True)]})]
    fields += [scalar("m_ClipID", "unsigned int"), *components(("m_Duration", "m_CycleOffset")), scalar("m_Mirror", "bool", True)]
    return {"type": "BlendTreeNodeConstant", "version": version, "fields": fields}


def state_type(state_version, node_version):
    tree = {"type": "BlendTreeConstant", "fields": [references("m_NodeArray", node_type(node_version))]}
    fields = [references("m_TransitionConstantArray", TRANSITION), blob_array("m_BlendTreeConstantIndexArray", "int"),
              references("m_BlendTreeConstantArray", tree),
              *uints("m_NameID", "m_ID", "m_FullPathID", "m_TagID", "m_SpeedParamID", "m_MirrorParamID",
                     "m_CycleOffsetParamID", "m_TimeParamID"),
              *components(("m_Speed", "m_CycleOffset")),
              scalar("m_IKOnFeet", "bool"), scalar("m_WriteDefaultValues", "bool"), scalar("m_Loop", "bool"),
              scalar("m_Mirror", "bool", True)]
    if state_version == 2:
        leaf_info = {"type": "LeafInfoConstant", "fields": [blob_array("m_IDArray", "unsigned int"), scalar("m_IndexOffset", "unsigned int")]}
        fields.append(blob_array("m_LeafInfoArray", leaf_info))
    return {"type": "StateConstant", "version": state_version, "fields": fields}


def controller_type(state_version, node_version):
    mask = {"type": "SkeletonMask", "fields": [blob_array("m_Data", {"type": "SkeletonMaskElement", "fields": [
        scalar("m_PathHash", "unsigned int"), scalar("m_Weight", "float")]})]}
    layer = {"type": "LayerConstant", "fields": [
        *uints("m_StateMachineIndex", "m_StateMachineMotionSetIndex"),
        record("m_BodyMask", "HumanPoseMask", uints("word0", "word1", "word2")),
        offset_ptr("m_SkeletonMask", mask), scalar("m_Binding", "unsigned int"),
        scalar("(int&)m_LayerBlendingMode", "int"), scalar("m_DefaultWeight", "float"),
        scalar("m_IKPass", "bool"), scalar("m_SyncedLayerAffectsTiming", "bool", True)]}
    machine = {"type": "StateMachineConstant", "fields": [
        references("m_StateConstantArray", state_type(state_version, node_version)),
        references("m_AnyStateTransitionConstantArray", TRANSITION),
        references("m_SelectorStateConstantArray", {"type": "SelectorStateConstant", "fields": [
            references("m_TransitionConstantArray", {"type": "SelectorTransitionConstant", "fields": [
                scalar("m_Destination", "unsigned int"), references("m_ConditionConstantArray", CONDITION)]}),
            scalar("m_FullPathID", "unsigned int"), scalar("m_IsEntry", "bool", True)]}),
        *uints("m_DefaultState", "m_MotionSetCount")]}
    layout = {"type": "ValueArrayConstant", "fields": [blob_array("m_ValueArray", {"type": "ValueConstant", "fields": uints("m_ID", "m_Type", "m_Index")})]}
    float3 = {"type": "float3", "fields": components("xyz")}
    float4 = {"type": "float4", "fields": components("xyzw")}
    defaults = {"type": "ValueArray", "fields": [
        blob_array("m_PositionValues", float3), blob_array("m_QuaternionValues", float4), blob_array("m_ScaleValues", float3),
        blob_array("m_FloatValues", "float"), blob_array("m_IntValues", "int"), dict(blob_array("m_BoolValues", "bool"), align=True)]}
    return {"className": "ControllerConstant", "fields": [
        references("m_HumanLayerArray", layer), references("m_StateMachineArray", machine),
        offset_ptr("m_Values", layout), offset_ptr("m_DefaultValues", defaults)]}


def node_values(node_version, blend_type, children, thresholds, clip):
    node = {"m_BlendType": blend_type, "m_BlendEventID": 10 if children else NO_ID, "m_BlendEventYID": NO_ID,
            "m_ChildIndices": children, "m_ClipID": clip, "m_Duration": 1.0}
    if node_version <= 1:
        node["m_ChildThresholdArray"] = thresholds
    else:
        node["m_Blend1dData"] = {"data": {"m_ChildThresholdArray": thresholds}}
        node["m_Blend2dData"] = {"data": {}}
        node["m_BlendDirectData"] = {"data": {}}
    return {"data": node}


def controller_values(state_version, node_version):
    nodes = [node_values(node_version, 0, [1, 2, 3], [0.0, 0.5, 1.0], NO_ID)]
    nodes += [node_values(node_version, 0, [], [], clip) for clip in (9, 8, 7)]
    transition = {"m_ConditionConstantArray": [{"data": {"m_ConditionMode": 3, "m_EventID": 10, "m_EventThreshold": 0.25}}],
                  "m_DestinationState": 0, "m_TransitionDuration": 0.1}
    state = {"m_TransitionConstantArray": [{"data": transition}], "m_BlendTreeConstantIndexArray": [0],
             "m_BlendTreeConstantArray": [{"data": {"m_NodeArray": nodes}}],
             "m_NameID": 5, "m_ID": 77, "m_Speed": 1.0, "m_CycleOffset": 0.7, "m_WriteDefaultValues": 1}
    if state_version == 2:
        state["m_LeafInfoArray"] = [{"m_IDArray": [7, 9], "m_IndexOffset": 4}]
    machine = {"m_StateConstantArray": [{"data": state}], "m_DefaultState": 0, "m_MotionSetCount": 1}
    layer = {"m_BodyMask": {}, "m_SkeletonMask": {"data": {}}, "(int&)m_LayerBlendingMode": 2, "m_DefaultWeight": 0.5, "m_IKPass": 1}
    return {"m_HumanLayerArray": [{"data": layer}], "m_StateMachineArray": [{"data": machine}],
            "m_Values": {"data": {"m_ValueArray": [{"m_ID": 10, "m_Type": 1, "m_Index": 0}]}},
            "m_DefaultValues": {"data": {"m_FloatValues": [0.5]}}}


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--big-endian", action="store_true")
    parser.add_argument("--state-version", type=int, choices=(1, 2, 3), default=3)
    parser.add_argument("--node-version", type=int, choices=(1, 2), default=2)
    args = parser.parse_args(argv)
    type_desc = controller_type(args.state_version, args.node_version)
    out = writer.Out(args.big_endian)
    writer.write_blob(out, writer.class_tree(type_desc))
    tree = bytes(out.data)
    data = writer.object_bytes({"bigEndian": args.big_endian}, type_desc, {"values": controller_values(args.state_version, args.node_version)})
    with open(args.output, "wb") as f:
        f.write(tree + data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
