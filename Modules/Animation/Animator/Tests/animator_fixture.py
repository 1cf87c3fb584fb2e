#!/usr/bin/env python3
"""A stored Animator written by the independent serialized-file writer, for the Animator tests.

Usage: animator_fixture.py OUTPUT [--version N] [--animate-physics 0|1] [--without-allow-flags]

OUTPUT receives the Animator's type tree in the blob form followed by its object bytes
(little-endian). The Animator stores no references, culling mode 1, update mode 2, root motion
on, linear velocity blending off, and both allow flags 0. --animate-physics adds the field
"m_AnimatePhysics" (bool) of older versions after "m_LinearVelocityBlending"; --without-allow-flags
leaves out "m_HasTransformHierarchy" and "m_AllowConstantClipSamplingOptimization".
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tools"))
import serialized_file_writer as writer  # noqa: E402


def scalar(name, kind, align=False):
    return {"name": name, "type": kind, "align": align}


def animator_type(version, animate_physics, allow_flags):
    fields = [{"name": "m_GameObject", "type": "PPtr<GameObject>"}, scalar("m_Enabled", "UInt8", True),
              {"name": "m_Avatar", "type": "PPtr<Avatar>"},
              {"name": "m_Controller", "type": "PPtr<RuntimeAnimatorController>"},
              scalar("m_CullingMode", "int"), scalar("m_UpdateMode", "int"),
              scalar("m_ApplyRootMotion", "bool"), scalar("m_LinearVelocityBlending", "bool")]
    if animate_physics is not None:
        fields.append(scalar("m_AnimatePhysics", "bool"))
    # The flags before the allow flags end at a 4-byte boundary.
    fields[-1]["align"] = True
    if allow_flags:
        fields += [scalar("m_HasTransformHierarchy", "bool"), scalar("m_AllowConstantClipSamplingOptimization", "bool", True)]
    return {"classID": 95, "className": "Animator", "version": version, "fields": fields}


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--version", type=int, default=3)
    parser.add_argument("--animate-physics", type=int, choices=(0, 1))
    parser.add_argument("--without-allow-flags", action="store_true")
    args = parser.parse_args(argv)
    type_desc = animator_type(args.version, args.animate_physics, not args.without_allow_flags)
    values = {"m_Enabled": 1, "m_CullingMode": 1, "m_UpdateMode": 2, "m_ApplyRootMotion": 1, "m_AnimatePhysics": args.animate_physics or 0}
    out = writer.Out(False)
    writer.write_blob(out, writer.class_tree(type_desc))
    tree = bytes(out.data)
    data = writer.object_bytes({"bigEndian": False}, type_desc, {"values": values})
    with open(args.output, "wb") as f:
        f.write(tree + data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
