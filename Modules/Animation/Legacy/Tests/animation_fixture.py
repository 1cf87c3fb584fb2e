#!/usr/bin/env python3
"""A stored legacy Animation component written by the independent serialized-file writer.

Usage: animation_fixture.py OUTPUT [--version N] [--only-if-visible 0|1] [--visible-name NAME]
                            [--physics-name NAME] [--culling N]

OUTPUT receives the component's type tree in the blob form followed by its object bytes
(little-endian). The component stores a null default clip, two null clip entries, wrap mode 2,
play automatically off and animate physics on (under --physics-name, "m_AnimatePhysics" by
default). --only-if-visible adds the bool of version 2 data after "m_WrapMode", under
--visible-name ("m_AnimateOnlyIfVisible" by default); --culling adds "m_CullingType" at the end.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tools"))
import serialized_file_writer as writer  # noqa: E402


def scalar(name, kind, align=False):
    return {"name": name, "type": kind, "align": align}


def animation_type(args):
    fields = [{"name": "m_GameObject", "type": "PPtr<GameObject>"}, scalar("m_Enabled", "UInt8", True),
              {"name": "m_Animation", "type": "PPtr<AnimationClip>"},
              {"name": "m_Animations", "type": "vector", "array": {"type": "PPtr<AnimationClip>"}, "align": True},
              scalar("m_WrapMode", "int")]
    if args.only_if_visible is not None:
        fields.append(scalar(args.visible_name, "bool"))
    fields += [scalar("m_PlayAutomatically", "bool"), scalar(args.physics_name, "bool", True)]
    if args.culling is not None:
        fields.append(scalar("m_CullingType", "int"))
    return {"classID": 111, "className": "Animation", "version": args.version, "fields": fields}


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--version", type=int, default=3)
    parser.add_argument("--only-if-visible", type=int, choices=(0, 1))
    parser.add_argument("--visible-name", default="m_AnimateOnlyIfVisible")
    parser.add_argument("--physics-name", default="m_AnimatePhysics")
    parser.add_argument("--culling", type=int)
    args = parser.parse_args(argv)
    type_desc = animation_type(args)
    values = {"m_Enabled": 1, "m_Animations": [[0, 0], [0, 0]], "m_WrapMode": 2, "m_PlayAutomatically": 0,
              args.physics_name: 1, args.visible_name: args.only_if_visible or 0, "m_CullingType": args.culling or 0}
    out = writer.Out(False)
    writer.write_blob(out, writer.class_tree(type_desc))
    tree = bytes(out.data)
    data = writer.object_bytes({"bigEndian": False}, type_desc, {"values": values})
    with open(args.output, "wb") as f:
        f.write(tree + data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
