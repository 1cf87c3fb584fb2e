#!/usr/bin/env python3
"""A stored Avatar written by the independent serialized-file writer, for the avatar tests.

Usage: avatar_fixture.py OUTPUT [--big-endian] [--duplicate-key] [--human] [--human-version 1|2]
                          [--avatar-version 1|2|3] [--old-names]

OUTPUT receives the avatar's type tree in the blob form (node count, string size, nodes, strings)
followed by the avatar's object bytes, both in the chosen byte order. The avatar "Walker" holds a
rig of three nodes ("", "Hips", "Hips/Spine", parents -1, 0, 1) with its pose, default pose and
name ids, no human (an empty human record), root-motion bone index -1 and an identity root-motion
transform, and a name table of the three paths. --duplicate-key stores the table as four entries
with the id of "Hips" twice, "Hips" first and "Other" second.

Older layouts, as earlier writers stored them:
--human gives the avatar a human over the rig's three nodes (node maps 0, 1, 2 both ways) whose
  Hips is node 1 and Neck node 2. --human-version 1 stores it as before "UpperChest" existed: 24
  bone indices, masses and collider indices, Neck at index 9 (one place lower).
--avatar-version 2 stores no map from rig nodes back to human nodes; 1 also no root-motion
  skeleton, pose or map (the root-motion node, then Hips, 1, stands in the rig itself).
--old-names stores the rig and its pose under their older names "m_Skeleton" and
  "m_SkeletonPose".
"""
import argparse
import os
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tools"))
import serialized_file_writer as writer  # noqa: E402


def scalar(name, kind, align=False):
    return {"name": name, "type": kind, "align": align}


def record(name, kind, fields, version=1, align=False):
    return {"name": name, "type": kind, "fields": fields, "version": version, "align": align}


def array_of(name, element, kind="vector", align=False):
    return {"name": name, "type": kind, "array": element, "align": align}


def basic_vector(name, element, align=False):
    return {"name": name, "type": "vector", "element": element, "align": align}


def float3(name):
    return record(name, "float3", [scalar(c, "float") for c in "xyz"])


def float4(name):
    return record(name, "float4", [scalar(c, "float") for c in "xyzw"])


def xform(name):
    return record(name, "xform", [float3("t"), float4("q"), float3("s")])


def pointer(name, target):
    return record(name, "OffsetPtr", [dict(target, name="data")])


def skeleton():
    node = {"type": "Node", "fields": [scalar("m_ParentId", "int"), scalar("m_AxesId", "int")]}
    limit = record("m_Limit", "Limit", [float3("m_Min"), float3("m_Max")])
    axes = {"type": "Axes", "fields": [float4("m_PreQ"), float4("m_PostQ"), float3("m_Sgn"), limit,
                                       scalar("m_Length", "float"), scalar("m_Type", "unsigned int")]}
    return {"type": "Skeleton", "fields": [array_of("m_Node", node), basic_vector("m_ID", "unsigned int"),
                                           array_of("m_AxesArray", axes)]}


def skeleton_pose():
    return {"type": "SkeletonPose", "fields": [array_of("m_X", dict(xform("data"), name=None))]}


def human(version=2):
    hand = {"type": "Hand", "fields": [array_of("m_HandBoneIndex", {"type": "int"}, "staticvector")]}
    handle = {"type": "Handle", "fields": [xform("m_X"), scalar("m_ParentHumanIndex", "unsigned int"), scalar("m_ID", "unsigned int")]}
    collider = {"type": "Collider", "fields": [xform("m_X")] + [scalar(n, "unsigned int") for n in
                                                                 ("m_Type", "m_XMotionType", "m_YMotionType", "m_ZMotionType")]
                + [scalar(n, "float") for n in ("m_MinLimitX", "m_MaxLimitX", "m_MaxLimitY", "m_MaxLimitZ")]}
    fields = [xform("m_RootX"), pointer("m_Skeleton", skeleton()), pointer("m_SkeletonPose", skeleton_pose()),
              pointer("m_LeftHand", hand), pointer("m_RightHand", hand),
              array_of("m_Handles", handle), array_of("m_ColliderArray", collider),
              array_of("m_HumanBoneIndex", {"type": "int"}, "staticvector"),
              array_of("m_HumanBoneMass", {"type": "float"}, "staticvector"),
              array_of("m_ColliderIndex", {"type": "int"}, "staticvector")]
    fields += [scalar(n, "float") for n in ("m_Scale", "m_ArmTwist", "m_ForeArmTwist", "m_UpperLegTwist",
                                            "m_LegTwist", "m_ArmStretch", "m_LegStretch", "m_FeetSpacing")]
    fields += [scalar("m_HasLeftHand", "bool"), scalar("m_HasRightHand", "bool"), scalar("m_HasTDoF", "bool", True)]
    return {"type": "Human", "version": version, "fields": fields}


def layout(**changes):
    """The current layout of a little-endian avatar without a human, with the given changes."""
    chosen = argparse.Namespace(big_endian=False, duplicate_key=False, human=False, human_version=2, avatar_version=3, old_names=False)
    for key, value in changes.items():
        setattr(chosen, key, value)
    return chosen


def avatar_type(layout=layout()):
    rig_names = ("m_Skeleton", "m_SkeletonPose") if layout.old_names else ("m_AvatarSkeleton", "m_AvatarSkeletonPose")
    fields = [pointer(rig_names[0], skeleton()), pointer(rig_names[1], skeleton_pose()),
              pointer("m_DefaultPose", skeleton_pose()), basic_vector("m_SkeletonNameIDArray", "unsigned int"),
              pointer("m_Human", human(layout.human_version)), basic_vector("m_HumanSkeletonIndexArray", "int")]
    if layout.avatar_version >= 3:
        fields.append(basic_vector("m_HumanSkeletonReverseIndexArray", "int"))
    fields += [scalar("m_RootMotionBoneIndex", "int"), xform("m_RootMotionBoneX")]
    if layout.avatar_version >= 2:
        fields += [pointer("m_RootMotionSkeleton", skeleton()), pointer("m_RootMotionSkeletonPose", skeleton_pose()),
                   basic_vector("m_RootMotionSkeletonIndexArray", "int", True)]
    else:
        # The stream is aligned after the constant's last field, whichever it is.
        fields[-1] = record("m_RootMotionBoneX", "xform", fields[-1]["fields"], align=True)
    constant = record("m_Avatar", "AvatarConstant", fields, version=layout.avatar_version)
    tos = array_of("m_TOS", {"type": "pair", "fields": [scalar("first", "unsigned int"), {"name": "second", "type": "string"}]}, "map")
    fields = [{"name": "m_Name", "type": "string"}, scalar("m_AvatarSize", "unsigned int"), constant, tos]
    return {"classID": 90, "className": "Avatar", "version": 1, "fields": fields}


PATHS = ["", "Hips", "Hips/Spine"]


def crc(text):
    return zlib.crc32(text.encode("utf-8")) & 0xFFFFFFFF


def identity():
    return {"t": {}, "q": {"w": 1.0}, "s": {"x": 1.0, "y": 1.0, "z": 1.0}}


def avatar_values(layout=layout()):
    ids = [crc(p) for p in PATHS]
    pose = {"m_X": [{"t": {"y": float(i)}, "q": {"w": 1.0}, "s": {"x": 1.0, "y": 1.0, "z": 1.0}} for i in range(3)]}
    rig = {"m_Node": [{"m_ParentId": i - 1, "m_AxesId": -1} for i in range(3)], "m_ID": ids}
    hand = {"m_HandBoneIndex": [-1] * 15}
    empty_human = {"m_RootX": identity(), "m_Skeleton": {"data": {}}, "m_SkeletonPose": {"data": {}},
                   "m_LeftHand": {"data": hand}, "m_RightHand": {"data": hand},
                   "m_HumanBoneIndex": [-1] * 25, "m_HumanBoneMass": [0.04] * 25, "m_ColliderIndex": [-1] * 25,
                   "m_Scale": 1.0, "m_ArmTwist": 0.5, "m_ForeArmTwist": 0.5, "m_UpperLegTwist": 0.5, "m_LegTwist": 0.5,
                   "m_ArmStretch": 0.05, "m_LegStretch": 0.05}
    human_values = empty_human
    if layout.human:
        bones = 25 if layout.human_version >= 2 else 24
        index = [-1] * bones
        index[0] = 1
        index[10 if layout.human_version >= 2 else 9] = 2
        human_values = dict(empty_human, m_Skeleton={"data": rig}, m_SkeletonPose={"data": pose}, m_HumanBoneIndex=index,
                            m_HumanBoneMass=[0.04] * bones, m_ColliderIndex=[-1] * bones)
    rig_names = ("m_Skeleton", "m_SkeletonPose") if layout.old_names else ("m_AvatarSkeleton", "m_AvatarSkeletonPose")
    constant = {rig_names[0]: {"data": rig}, rig_names[1]: {"data": pose}, "m_DefaultPose": {"data": pose},
                "m_SkeletonNameIDArray": ids, "m_Human": {"data": human_values},
                "m_RootMotionBoneIndex": 1 if layout.avatar_version == 1 else -1,
                "m_RootMotionBoneX": identity(), "m_RootMotionSkeleton": {"data": {}}, "m_RootMotionSkeletonPose": {"data": {}}}
    if layout.human:
        constant["m_HumanSkeletonIndexArray"] = [0, 1, 2]
        constant["m_HumanSkeletonReverseIndexArray"] = [0, 1, 2]
    tos = sorted(({"first": i, "second": p} for i, p in zip(ids, PATHS)), key=lambda e: e["first"])
    if layout.duplicate_key:
        tos.append({"first": crc("Hips"), "second": "Other"})
    return {"m_Name": "Walker", "m_AvatarSize": 0, "m_Avatar": constant, "m_TOS": tos}


def write(output, layout):
    big_endian = layout.big_endian
    type_desc = avatar_type(layout)
    out = writer.Out(big_endian)
    writer.write_blob(out, writer.class_tree(type_desc))
    tree = bytes(out.data)
    data = writer.object_bytes({"bigEndian": big_endian}, type_desc, {"values": avatar_values(layout)})
    with open(output, "wb") as f:
        f.write(tree + data)
    return tree, data


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--big-endian", action="store_true")
    parser.add_argument("--duplicate-key", action="store_true")
    parser.add_argument("--human", action="store_true")
    parser.add_argument("--human-version", type=int, choices=(1, 2), default=2)
    parser.add_argument("--avatar-version", type=int, choices=(1, 2, 3), default=3)
    parser.add_argument("--old-names", action="store_true")
    args = parser.parse_args(argv)
    write(args.output, args)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
