#!/usr/bin/env python3
"""A stored AnimationClip written by the independent serialized-file writer, for the clip tests.

Usage: clip_fixture.py OUTPUT [--big-endian] [--clip-version N] [--muscle-version N]
                              [--binding-version N] [--animator-class ID]
                              [--value-constant none|typed|untyped]

OUTPUT receives the clip's type tree in the blob form (node count, string size, nodes, strings)
followed by the clip's object bytes, both in the chosen byte order. The clip holds one rotation
curve, one float curve of the animator class (attribute "MotionQ.w"), one object-reference curve,
a compiled clip (161 constant curves with zero start and stop values, every index entry naming
the curve of its position, loop blend set), one binding and one
event. Older layouts: a clip version of 5 or less stores "m_AnimationType" 2 after "m_Bounds";
a binding version of 1 stores the bound class as "classID" 9997 instead of "typeID" 4; the
muscle version is only recorded in the tree (the layout did not change). The compiled clip's
binding lists no value unless --value-constant asks for one (id 5, index 2): "typed" stores its
type 3, "untyped" stores the record without "m_Type", as some older layouts did.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))
import serialized_file_writer as writer  # noqa: E402


def scalar(name, kind, align=False):
    return {"name": name, "type": kind, "align": align}


def record(name, kind, fields, version=1, align=False):
    return {"name": name, "type": kind, "fields": fields, "version": version, "align": align}


def array_of(name, element, align=True, kind="vector"):
    return {"name": name, "type": kind, "array": element, "align": align}


def basic_vector(name, element, align=True):
    return {"name": name, "type": "vector", "element": element, "align": align}


def components(kind, names):
    return [scalar(c, "float") for c in names]


def float3(name):
    return record(name, "float3", components("float3", "xyz"))


def float4(name):
    return record(name, "float4", components("float4", "xyzw"))


def xform(name):
    return record(name, "xform", [float3("t"), float4("q"), float3("s")])


def pptr(name, kind="PPtr<Object>"):
    return {"name": name, "type": kind}


def curve(value_type, channels):
    if value_type == "float":
        value = lambda n: scalar(n, "float")  # noqa: E731
    else:
        value = lambda n: record(n, value_type, components(value_type, channels))  # noqa: E731
    key = {"type": "Keyframe", "version": 2, "fields": [scalar("time", "float"), value("value"), value("inSlope"), value("outSlope")]}
    return record("curve", "AnimationCurve", [array_of("m_Curve", key), scalar("m_PreInfinity", "int"),
                                              scalar("m_PostInfinity", "int"), scalar("m_RotationOrder", "int")], version=2)


def string(name):
    return {"name": name, "type": "string"}


def human_pose():
    goal = {"type": "HumanGoal", "fields": [xform("m_X"), scalar("m_WeightT", "float"), scalar("m_WeightR", "float"),
                                            float3("m_HintT"), scalar("m_HintWeightT", "float")]}
    hand = lambda n: record(n, "HandPose", [xform("m_GrabX"), array_of("m_DoFArray", {"type": "float"}, False, "staticvector"),  # noqa: E731
                                            scalar("m_Override", "float"), scalar("m_CloseOpen", "float"),
                                            scalar("m_InOut", "float"), scalar("m_Grab", "float")])
    return record("m_DeltaPose", "HumanPose", [
        xform("m_RootX"), float3("m_LookAtPosition"), float4("m_LookAtWeight"),
        array_of("m_GoalArray", goal, False, "staticvector"), hand("m_LeftHandPose"), hand("m_RightHandPose"),
        array_of("m_DoFArray", {"type": "float"}, False, "staticvector"),
        array_of("m_TDoFArray", {"type": "float3", "fields": components("float3", "xyz")}, False, "staticvector")])


FLAGS = ["m_Mirror", "m_LoopTime", "m_LoopBlend", "m_LoopBlendOrientation", "m_LoopBlendPositionY",
         "m_LoopBlendPositionXZ", "m_StartAtOrigin", "m_KeepOriginalOrientation", "m_KeepOriginalPositionY",
         "m_KeepOriginalPositionXZ", "m_HeightFromFeet"]


def muscle_constant(version, value_constant_kind):
    names = ("m_ID", "m_Index") if value_constant_kind == "untyped" else ("m_ID", "m_Type", "m_Index")
    value_constant = {"type": "ValueConstant", "fields": [scalar(n, "unsigned int") for n in names]}
    clip = {"type": "Clip", "fields": [
        record("m_StreamedClip", "StreamedClip", [basic_vector("data", "unsigned int", False), scalar("curveCount", "unsigned int")]),
        record("m_DenseClip", "DenseClip", [scalar("m_FrameCount", "int"), scalar("m_CurveCount", "unsigned int"),
                                            scalar("m_SampleRate", "float"), scalar("m_BeginTime", "float"),
                                            basic_vector("m_SampleArray", "float", False)]),
        record("m_ConstantClip", "ConstantClip", [basic_vector("data", "float", False)]),
        record("m_Binding", "OffsetPtr", [record("data", "ValueArrayConstant", [array_of("m_ValueArray", value_constant, False)])])]}
    fields = [human_pose()] + [xform(n) for n in ("m_StartX", "m_StopX", "m_LeftFootStartX", "m_RightFootStartX")]
    fields += [float3("m_AverageSpeed"), record("m_Clip", "OffsetPtr", [dict(clip, name="data")])]
    fields += [scalar(n, "float") for n in ("m_StartTime", "m_StopTime", "m_OrientationOffsetY", "m_Level", "m_CycleOffset", "m_AverageAngularSpeed")]
    fields += [array_of("m_IndexArray", {"type": "int"}, False, "staticvector"),
               array_of("m_ValueArrayDelta", {"type": "ValueDelta", "fields": [scalar("m_Start", "float"), scalar("m_Stop", "float")]}, False),
               basic_vector("m_ValueArrayReferencePose", "float", False)]
    fields += [scalar(n, "bool") for n in FLAGS]
    fields[-1]["align"] = True
    return record("m_MuscleClip", "ClipMuscleConstant", fields, version=version)


def identity():
    return {"t": {}, "q": {"w": 1.0}, "s": {"x": 1.0, "y": 1.0, "z": 1.0}}


def muscle_values(value_constant_kind):
    goal = {"m_X": identity()}
    hand = {"m_GrabX": identity(), "m_DoFArray": [0.0] * 20}
    pose = {"m_RootX": identity(), "m_GoalArray": [goal] * 4, "m_LeftHandPose": hand, "m_RightHandPose": hand,
            "m_DoFArray": [0.0] * 55, "m_TDoFArray": [{}] * 8}
    values = {"m_DeltaPose": pose, "m_StopTime": 1.0, "m_IndexArray": list(range(161)),
              "m_ValueArrayDelta": [{}] * 161,
              "m_Clip": {"data": {"m_ConstantClip": {"data": [0.0] * 161}, "m_Binding": {"data": {}}}}}
    if value_constant_kind != "none":
        entry = {"m_ID": 5, "m_Index": 2}
        if value_constant_kind == "typed":
            entry["m_Type"] = 3
        values["m_Clip"]["data"]["m_Binding"]["data"]["m_ValueArray"] = [entry]
    for name in ("m_StartX", "m_StopX", "m_LeftFootStartX", "m_RightFootStartX"):
        values[name] = identity()
    for name in ("m_LoopBlend", "m_StartAtOrigin", "m_KeepOriginalPositionY"):
        values[name] = 1
    return values


def clip_type(clip_version, muscle_version, binding_version, value_constant_kind="none"):
    quaternion_curve = {"type": "QuaternionCurve", "fields": [curve("Quaternionf", "xyzw"), string("path")]}
    vector3_curve = {"type": "Vector3Curve", "fields": [curve("Vector3f", "xyz"), string("path")]}
    float_curve = {"type": "FloatCurve", "fields": [curve("float", ""), string("attribute"), string("path"),
                                                    scalar("classID", "Type*"), pptr("script", "PPtr<MonoScript>")]}
    pptr_key = {"type": "PPtrKeyframe", "fields": [scalar("time", "float"), pptr("value")]}
    pptr_curve = {"type": "PPtrCurve", "fields": [array_of("curve", pptr_key), string("attribute"), string("path"),
                                                  scalar("classID", "Type*"), pptr("script", "PPtr<MonoScript>")]}
    packed = lambda n, extra, bits: record(n, "PackedBitVector", [scalar("m_NumItems", "unsigned int")] + extra +  # noqa: E731
                                           [basic_vector("m_Data", "UInt8")] + ([scalar("m_BitSize", "UInt8", True)] if bits else []), align=not bits)
    compressed = {"type": "CompressedAnimationCurve", "fields": [
        string("m_Path"), packed("m_Times", [], True), packed("m_Values", [], False),
        packed("m_Slopes", [scalar("m_Range", "float"), scalar("m_Start", "float")], True),
        scalar("m_PreInfinity", "int"), scalar("m_PostInfinity", "int")]}
    bound_class = scalar("classID", "Type*") if binding_version <= 1 else scalar("typeID", "int")
    binding = {"type": "GenericBinding", "version": binding_version, "fields": [
        scalar("path", "unsigned int"), scalar("attribute", "unsigned int"), pptr("script"), bound_class,
        scalar("customType", "UInt8"), scalar("isPPtrCurve", "UInt8", True)]}
    event = {"type": "AnimationEvent", "fields": [scalar("time", "float"), string("functionName"), string("data"),
                                                  pptr("objectReferenceParameter"), scalar("floatParameter", "float"),
                                                  scalar("intParameter", "int"), scalar("messageOptions", "int")]}
    aabb = record("m_Bounds", "AABB", [record("m_Center", "Vector3f", components("", "xyz")),
                                       record("m_Extent", "Vector3f", components("", "xyz"))])
    fields = [string("m_Name"), scalar("m_Legacy", "bool"), scalar("m_Compressed", "bool"),
              scalar("m_UseHighQualityCurve", "bool", True),
              array_of("m_RotationCurves", quaternion_curve), array_of("m_CompressedRotationCurves", compressed)]
    fields += [array_of(n, vector3_curve) for n in ("m_EulerCurves", "m_PositionCurves", "m_ScaleCurves")]
    fields += [array_of("m_FloatCurves", float_curve), array_of("m_PPtrCurves", pptr_curve),
               scalar("m_SampleRate", "float"), scalar("m_WrapMode", "int"), aabb]
    if clip_version <= 5:
        fields.append(scalar("m_AnimationType", "int"))
    fields += [scalar("m_MuscleClipSize", "unsigned int"), muscle_constant(muscle_version, value_constant_kind),
               record("m_ClipBindingConstant", "AnimationClipBindingConstant",
                      [array_of("genericBindings", binding), array_of("pptrCurveMapping", {"type": "PPtr<Object>"})]),
               array_of("m_Events", event)]
    return {"classID": 74, "className": "AnimationClip", "version": clip_version, "fields": fields}


def clip_values(animator_class, binding_version, value_constant_kind="none"):
    slope = {"x": 0.25}
    rotation_key = lambda t: {"time": t, "value": {"y": 0.6, "w": 0.8}, "inSlope": slope, "outSlope": slope}  # noqa: E731
    curve_tail = {"m_PreInfinity": 2, "m_PostInfinity": 2, "m_RotationOrder": 4}
    binding = {"path": 7, "attribute": 2, "customType": 0}
    binding["classID" if binding_version <= 1 else "typeID"] = 9997 if binding_version <= 1 else 4
    return {
        "m_Name": "Walk", "m_UseHighQualityCurve": 1,
        "m_RotationCurves": [{"curve": dict(curve_tail, m_Curve=[rotation_key(0.0), rotation_key(0.5)]), "path": "Hips"}],
        "m_FloatCurves": [{"curve": dict(curve_tail, m_Curve=[{"time": 0.0, "value": 1.0}, {"time": 1.0, "value": 2.0}]),
                           "attribute": "MotionQ.w", "path": "", "classID": animator_class}],
        "m_PPtrCurves": [{"curve": [{"time": 0.0, "value": [42, 0]}], "attribute": "m_Sprite", "path": "Body", "classID": -1}],
        "m_SampleRate": 60.0, "m_AnimationType": 2,
        "m_MuscleClip": muscle_values(value_constant_kind),
        "m_ClipBindingConstant": {"genericBindings": [binding], "pptrCurveMapping": [[42, 0]]},
        "m_Events": [{"time": 0.5, "functionName": "Step", "data": "left", "intParameter": 3}],
    }


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--big-endian", action="store_true")
    parser.add_argument("--clip-version", type=int, default=6)
    parser.add_argument("--muscle-version", type=int, default=3)
    parser.add_argument("--binding-version", type=int, default=2)
    parser.add_argument("--animator-class", type=int, default=95)
    parser.add_argument("--value-constant", choices=("none", "typed", "untyped"), default="none")
    args = parser.parse_args(argv)
    type_desc = clip_type(args.clip_version, args.muscle_version, args.binding_version, args.value_constant)
    values = clip_values(args.animator_class, args.binding_version, args.value_constant)
    out = writer.Out(args.big_endian)
    writer.write_blob(out, writer.class_tree(type_desc))
    tree = bytes(out.data)
    data = writer.object_bytes({"bigEndian": args.big_endian}, type_desc, {"values": values})
    with open(args.output, "wb") as f:
        f.write(tree + data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
