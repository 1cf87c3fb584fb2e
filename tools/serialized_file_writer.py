#!/usr/bin/env python3
"""Writes serialized files from a JSON description, independently of the engine's own writer.

The engine's writer and its reader share the transfer code; this one shares nothing with them,
so a fault in the reader and the same fault in the writer cannot cancel out in the tests.
Standard library only.

Usage: serialized_file_writer.py DESCRIPTION.json OUTPUT
       serialized_file_writer.py --seeds FOLDER   (sample files for the reader's fuzz target)

The description (every key but "types" and "objects" optional):
{
  "version": 17,                 format version, 2 to 17 (others are written as given)
  "bigEndian": false,
  "engineVersion": "2017.2.0b11",
  "buildTarget": 5,
  "typeTrees": true,             from version 13 on; earlier versions always store trees
  "types": [{"classID": 30101, "className": "TestAsset", "flags": 0, "scriptTypeIndex": -1,
             "version": 1, "fields": [{"name": "m_Int", "type": "int"},
                                      {"name": "m_Byte", "type": "UInt8", "align": true},
                                      {"name": "m_Text", "type": "string"},
                                      {"name": "m_Values", "type": "vector", "element": "int"},
                                      {"name": "m_Records", "type": "vector", "array": {"type": "Pair",
                                       "fields": [...]}},  (also "fixed_bitset" and other Array holders)
                                      {"name": "m_Ref", "type": "PPtr<Object>"},
                                      {"name": "m_Pixels", "type": "TypelessData", "align": true},
                                      {"name": "m_Mask", "type": "BitField", "version": 1,
                                       "fields": [{"name": "m_Bits", "type": "unsigned int"}]},
                                      {"name": "m_Pose", "type": "Matrix4x4f"}]}],
  "objects": [{"id": 1, "type": 0, "values": {"m_Int": 5, "m_Ref": [0, 3], "m_Mask": {"m_Bits": 33}},
               "sizeDelta": 0}],   added to the stored byte size (to test mismatches)
  "scriptTypes": [{"fileIndex": 0, "id": 7}],
  "externals": [{"path": "library/x", "guid": [0, 0, 14, 0], "kind": 0}],
  "header": {"version": 1}       overrides of header fields after layout: metadataSize,
                                 fileSize, version, dataOffset, endianness
}
Damage for tests of the reader's checks: "counts" {"types", "objects", "scripts", "externals"}
replaces stored counts; "unsortedObjects" stores the object table in descending order;
"objectTypeOverride" replaces every object's type field; "objectSizeDelta" is added to every
stored byte size; an object's own "scriptTypeIndex" and "flags" replace its type's in the
object table (versions 11 to 16).
Missing values are written as zero / empty. Every node above a field that aligns carries the
meta flag 0x8000, as the engine's own trees do.

A "Matrix4x4f" value is four rows of four floats, [[e00, e01, e02, e03], [e10, ...], ...]; it is
stored row by row as the sixteen floats "e00", "e01", "e02", "e03", "e10", ... "e33".

Shader objects: a type {"classID": 48, "className": "Shader", "shader": true} gets the shader's
fields (its stored description records in full); its objects give "values" for "m_Name",
"m_ParsedForm" (records as nested objects, maps as lists of {"first", "second"}),
"m_Dependencies" ([[fileID, pathID], ...]) and "m_ShaderIsBaked", and "slices"
[{"platform": 15, "hex": "..."}]: each slice's bytes are written as one LZ4 block of literals only,
and the platform lists and "compressedBlob" are filled from them. "stateVersion": 1 on the type
stores each pass's render state as version 1 did (one blend block's seven values in the state).

RenderSettings objects: a type {"classID": 104, "className": "RenderSettings", "renderSettings": true,
"version": n} gets the fields the class stored at version n (1 to 8): the subtractive shadow colour
is "m_MixedShadowColor" up to version 7 and the sky colour the single "m_AmbientLight" in
version 1; "oldNames": {"m_AmbientIntensity": "m_AmbientSkyboxAmount"} stores fields under other
names. Colours are {"r", "g", "b", "a"}, the probe {"sh[ 0]": ..., "sh[26]": ...}.

Light probe sets: a type {"classID": 258, "className": "LightProbes", "lightProbes": true} gets the
set's fields; its objects' "values" may use short forms: "m_Tetrahedra" items
{"indices": [4], "neighbors": [4], "matrix": [12 floats, row by row e00 ... e23]}, "m_HullRays" and
"m_Positions" items [x, y, z], hashes as lists of 16 bytes, map items [hash, index],
"m_BakedCoefficients" items as lists of 27 floats. The occlusion arrays are plain lists, any length.
"""
import json
import struct
import sys

BASIC = {
    "bool": ("B", 1), "SInt8": ("b", 1), "UInt8": ("B", 1), "char": ("B", 1),
    "SInt16": ("h", 2), "UInt16": ("H", 2),
    "int": ("i", 4), "unsigned int": ("I", 4), "float": ("f", 4),
    "SInt64": ("q", 8), "UInt64": ("Q", 8), "double": ("d", 8),
    # A class reference stored as the class's persistent id.
    "Type*": ("i", 4),
}
ALIGN_BYTES = 0x4000
ANY_CHILD_ALIGNS = 0x8000
HIDE_IN_EDITOR = 0x1


class Node:
    def __init__(self, name, type_name, byte_size, meta=0, is_array=False, children=None, version=1):
        self.name = name
        self.type = type_name
        self.byte_size = byte_size
        self.meta = meta
        self.is_array = is_array
        self.children = children or []
        self.version = version


def field_node(field):
    """The stored layout of one field, as the engine describes its fields."""
    name, kind = field["name"], field["type"]
    if "array" in field:
        # Any node holding one "Array" of described elements: a vector of records, a bitset.
        array = Node("Array", "Array", -1, 0, True, [Node("size", "int", 4), field_node(dict(field["array"], name="data"))])
        node = Node(name, kind, -1, children=[array])
    elif "fields" in field:
        children = [field_node(f) for f in field["fields"]]
        size = -1 if any(c.byte_size == -1 for c in children) else sum(c.byte_size for c in children)
        node = Node(name, kind, size, field.get("meta", 0), children=children, version=field.get("version", 1))
    elif kind in BASIC:
        node = Node(name, kind, BASIC[kind][1])
    elif kind == "string":
        array = Node("Array", "Array", -1, HIDE_IN_EDITOR | ALIGN_BYTES, True,
                     [Node("size", "int", 4, HIDE_IN_EDITOR), Node("data", "char", 1, HIDE_IN_EDITOR)])
        node = Node(name, "string", -1, ANY_CHILD_ALIGNS, children=[array])
    elif kind == "vector":
        element = field["element"]
        array = Node("Array", "Array", -1, 0, True,
                     [Node("size", "int", 4), Node("data", element, BASIC[element][1])])
        node = Node(name, "vector", -1, children=[array])
    elif kind == "Matrix4x4f":
        node = Node(name, kind, 64, children=[Node("e%d%d" % (r, c), "float", 4) for r in range(4) for c in range(4)])
    elif kind == "TypelessData":
        # A byte block stored as an array node of its own (the engine's typeless pixel data).
        node = Node(name, "TypelessData", -1, 0, True, [Node("size", "int", 4), Node("data", "UInt8", 1)])
    elif kind.startswith("PPtr<"):
        node = Node(name, kind, 12, children=[Node("m_FileID", "int", 4, HIDE_IN_EDITOR),
                                              Node("m_PathID", "SInt64", 8, HIDE_IN_EDITOR)])
    else:
        raise ValueError("unknown field type " + kind)
    node.meta |= field.get("meta", 0)
    if field.get("align"):
        node.meta |= ALIGN_BYTES
    return node


def class_tree(type_desc):
    children = [field_node(f) for f in type_desc["fields"]]
    size = 0
    meta = 0
    for child in children:
        if child.byte_size == -1 or size == -1:
            size = -1
        else:
            size += child.byte_size
        if child.meta & (ALIGN_BYTES | ANY_CHILD_ALIGNS):
            meta |= ANY_CHILD_ALIGNS
    root = Node("Base", type_desc["className"], size, meta, children=children,
                version=type_desc.get("version", 1))
    # Every node above an aligning field says so, as the engine's trees do: a reader may take a
    # node of fixed size without that mark as one run of its stated bytes, which the padding
    # inside would outgrow.
    propagate_align_flags(root)
    return root


def _string(name, align=False):
    return {"name": name, "type": "string", "align": align}


def _scalar(name, kind, align=False):
    return {"name": name, "type": kind, "align": align}


def _vector_of(name, element, align=True, version=1):
    if isinstance(element, str):
        return {"name": name, "type": "vector", "element": element, "align": align}
    return {"name": name, "type": "vector", "align": align, "array": element}


def _record(name, kind, fields, version=1, align=False):
    return {"name": name, "type": kind, "fields": fields, "version": version, "align": align}


def _map(name, key, value, align=False):
    return {"name": name, "type": "map", "align": align,
            "array": {"type": "pair", "fields": [dict(key, name="first"), dict(value, name="second")]}}


def _float_value(name):
    return _record(name, "SerializedShaderFloatValue", [_scalar("val", "float"), _string("name")])


def _tag_map(name):
    return _record(name, "SerializedTagMap", [_map("tags", _string(""), _string(""))])


def _parameter(kind, fields):
    return {"type": kind, "fields": fields}


VECTOR_PARAMETER = _parameter("VectorParameter", [
    _scalar("m_NameIndex", "int"), _scalar("m_Index", "int"), _scalar("m_ArraySize", "int"),
    _scalar("m_Type", "SInt8"), _scalar("m_Dim", "SInt8", True)])
MATRIX_PARAMETER = _parameter("MatrixParameter", [
    _scalar("m_NameIndex", "int"), _scalar("m_Index", "int"), _scalar("m_ArraySize", "int"),
    _scalar("m_Type", "SInt8"), _scalar("m_RowCount", "SInt8", True)])
BUFFER_BINDING = _parameter("BufferBinding", [_scalar("m_NameIndex", "int"), _scalar("m_Index", "int")])


def _shader_state(version=2):
    blend = ["srcBlend", "destBlend", "srcBlendAlpha", "destBlendAlpha", "blendOp", "blendOpAlpha", "colMask"]
    stencil = ["pass", "fail", "zFail", "comp"]
    fields = [_string("m_Name")]
    if version == 1:
        # Version 1 kept the seven values of one blend block directly in the state.
        fields += [_float_value(b) for b in blend]
    else:
        fields += [_record("rtBlend%d" % i, "SerializedShaderRTBlendState", [_float_value(b) for b in blend]) for i in range(8)]
        fields.append(_scalar("rtSeparateBlend", "bool", True))
    fields += [_float_value(n) for n in ("zClip", "zTest", "zWrite", "culling", "offsetFactor", "offsetUnits", "alphaToMask")]
    fields += [_record(n, "SerializedStencilOp", [_float_value(o) for o in stencil]) for n in ("stencilOp", "stencilOpFront", "stencilOpBack")]
    fields += [_float_value(n) for n in ("stencilReadMask", "stencilWriteMask", "stencilRef", "fogStart", "fogEnd", "fogDensity")]
    fields.append(_record("fogColor", "SerializedShaderVectorValue", [_float_value(c) for c in "xyzw"] + [_string("name")]))
    fields += [_scalar("fogMode", "int"), _scalar("gpuProgramID", "int"), _tag_map("m_Tags"), _scalar("m_LOD", "int"),
               _scalar("lighting", "bool", True)]
    return _record("m_State", "SerializedShaderState", fields, version=version)


def _sub_program():
    channels = _record("m_Channels", "ParserBindChannels", [
        _vector_of("m_Channels", {"type": "ShaderBindChannel", "fields": [_scalar("source", "SInt8"), _scalar("target", "SInt8")]}),
        _scalar("m_SourceMap", "int")])
    fields = [
        _scalar("m_BlobIndex", "unsigned int"), channels, _vector_of("m_KeywordIndices", "UInt16"),
        _scalar("m_ShaderHardwareTier", "SInt8"), _scalar("m_GpuProgramType", "SInt8", True),
        _vector_of("m_VectorParams", VECTOR_PARAMETER), _vector_of("m_MatrixParams", MATRIX_PARAMETER),
        _vector_of("m_TextureParams", _parameter("TextureParameter", [
            _scalar("m_NameIndex", "int"), _scalar("m_Index", "int"), _scalar("m_SamplerIndex", "int"),
            _scalar("m_Dim", "SInt8", True)])),
        _vector_of("m_BufferParams", BUFFER_BINDING),
        _vector_of("m_ConstantBuffers", _parameter("ConstantBuffer", [
            _scalar("m_NameIndex", "int"), _vector_of("m_MatrixParams", MATRIX_PARAMETER),
            _vector_of("m_VectorParams", VECTOR_PARAMETER), _scalar("m_Size", "int")])),
        _vector_of("m_ConstantBufferBindings", BUFFER_BINDING),
        _vector_of("m_UAVParams", _parameter("UAVParameter", [
            _scalar("m_NameIndex", "int"), _scalar("m_Index", "int"), _scalar("m_OriginalIndex", "int")])),
        _vector_of("m_Samplers", _parameter("SamplerParameter", [_scalar("sampler", "unsigned int"), _scalar("bindPoint", "int")])),
        _scalar("m_ShaderRequirements", "int"),
    ]
    return {"type": "SerializedSubProgram", "version": 2, "fields": fields}


def _parsed_form(state_version=2):
    program = lambda name: _record(name, "SerializedProgram", [_vector_of("m_SubPrograms", _sub_program())])
    pass_fields = [
        _map("m_NameIndices", _string(""), _scalar("", "int")), _scalar("m_Type", "int"), _shader_state(state_version),
        _scalar("m_ProgramMask", "unsigned int"),
        program("progVertex"), program("progFragment"), program("progGeometry"), program("progHull"), program("progDomain"),
        _scalar("m_HasInstancingVariant", "bool", True), _string("m_UseName"), _string("m_Name"), _string("m_TextureName"),
        _tag_map("m_Tags")]
    property_fields = [
        _string("m_Name"), _string("m_Description"), _vector_of("m_Attributes", {"type": "string"}),
        _scalar("m_Type", "int"), _scalar("m_Flags", "unsigned int")]
    property_fields += [_scalar("m_DefValue[%d]" % i, "float") for i in range(4)]
    property_fields.append(_record("m_DefTexture", "SerializedTextureProperty", [_string("m_DefaultName"), _scalar("m_TexDim", "int")]))
    sub_shader = {"type": "SerializedSubShader", "fields": [
        _vector_of("m_Passes", {"type": "SerializedPass", "fields": pass_fields}), _tag_map("m_Tags"), _scalar("m_LOD", "int")]}
    return _record("m_ParsedForm", "SerializedShader", [
        _record("m_PropInfo", "SerializedProperties", [_vector_of("m_Props", {"type": "SerializedProperty", "fields": property_fields})]),
        _vector_of("m_SubShaders", sub_shader), _string("m_Name"), _string("m_CustomEditorName"),
        _string("m_FallbackName"),
        _vector_of("m_Dependencies", {"type": "SerializedShaderDependency", "fields": [_string("from"), _string("to")]}),
        _scalar("m_DisableNoSubshadersMessage", "bool", True)])


def shader_fields(state_version=2):
    fields = [dict(_string("m_Name"), meta=HIDE_IN_EDITOR), _parsed_form(state_version)]
    fields += [_vector_of(n, "unsigned int") for n in ("platforms", "offsets", "compressedLengths", "decompressedLengths")]
    fields.append(_vector_of("compressedBlob", "UInt8"))
    fields.append(_vector_of("m_Dependencies", {"type": "PPtr<Shader>"}))
    fields.append(_scalar("m_ShaderIsBaked", "bool", True))
    return fields


def _color(name):
    return _record(name, "ColorRGBA", [{"name": c, "type": "float"} for c in "rgba"])


def render_settings_fields(version, old_names=None):
    """The render settings' fields in stream order as the class stored them at `version`."""
    old_names = old_names or {}
    sky = "m_AmbientLight" if version <= 1 else "m_AmbientSkyColor"
    shadow = "m_MixedShadowColor" if version <= 7 else "m_SubtractiveShadowColor"
    probe = _record("m_AmbientProbe", "SphericalHarmonicsL2", [{"name": "sh[%2d]" % i, "type": "float"} for i in range(27)])
    fields = [_scalar("m_Fog", "bool", True), _color("m_FogColor"), _scalar("m_FogMode", "int"),
              _scalar("m_FogDensity", "float"), _scalar("m_LinearFogStart", "float"), _scalar("m_LinearFogEnd", "float"),
              _color(sky), _color("m_AmbientEquatorColor"), _color("m_AmbientGroundColor"),
              _scalar("m_AmbientIntensity", "float"), _scalar("m_AmbientMode", "int", True), _color(shadow),
              {"name": "m_SkyboxMaterial", "type": "PPtr<Material>"}, _scalar("m_HaloStrength", "float"),
              _scalar("m_FlareStrength", "float"), _scalar("m_FlareFadeSpeed", "float"),
              {"name": "m_HaloTexture", "type": "PPtr<Texture2D>"}, {"name": "m_SpotCookie", "type": "PPtr<Texture2D>"},
              _scalar("m_DefaultReflectionMode", "int"), _scalar("m_DefaultReflectionResolution", "int"),
              _scalar("m_ReflectionBounces", "int"), _scalar("m_ReflectionIntensity", "float"),
              {"name": "m_CustomReflection", "type": "PPtr<Cubemap>"}, probe,
              {"name": "m_GeneratedSkyboxReflection", "type": "PPtr<Cubemap>"}, {"name": "m_Sun", "type": "PPtr<Light>"},
              _color("m_IndirectSpecularColor")]
    for field in fields:
        field["name"] = old_names.get(field["name"], field["name"])
    return fields


def _hash128(name):
    return _record(name, "Hash128", [_scalar("bytes[%d]" % i, "UInt8") for i in range(16)])


def _vector3f_type():
    return {"type": "Vector3f", "fields": [_scalar(c, "float") for c in "xyz"]}


def _static_vector(name, element):
    return {"name": name, "type": "staticvector", "array": {"type": element}}


def light_probes_fields():
    matrix = _record("matrix", "Matrix3x4f", [_scalar("e%d%d" % (r, c), "float") for r in range(3) for c in range(4)])
    tetrahedron = {"type": "Tetrahedron", "fields": [_scalar("indices[%d]" % i, "int") for i in range(4)] +
                   [_scalar("neighbors[%d]" % i, "int") for i in range(4)] + [matrix]}
    mesh = _record("m_Tetrahedralization", "ProbeSetTetrahedralization", [
        _vector_of("m_Tetrahedra", tetrahedron), _vector_of("m_HullRays", _vector3f_type())])
    probe_set = {"type": "ProbeSetIndex", "fields": [_hash128("m_Hash"), _scalar("m_Offset", "int"), _scalar("m_Size", "int")]}
    data = _record("m_Data", "LightProbeData", [
        mesh, _vector_of("m_ProbeSets", probe_set), _vector_of("m_Positions", _vector3f_type()),
        _map("m_NonTetrahedralizedProbeSetIndexMap", _hash128(""), _scalar("", "int"), align=True)])
    sh = {"type": "SphericalHarmonicsL2", "fields": [_scalar("sh[%2d]" % i, "float") for i in range(27)]}
    occlusion = {"type": "LightProbeOcclusion", "fields": [
        _static_vector("m_ProbeOcclusionLightIndex", "int"), _static_vector("m_Occlusion", "float"),
        _static_vector("m_OcclusionMaskChannel", "SInt8")]}
    return [dict(_string("m_Name"), meta=HIDE_IN_EDITOR), data, _vector_of("m_BakedCoefficients", sh),
            _vector_of("m_BakedLightOcclusion", occlusion)]


def _hash_value(value):
    return {"bytes[%d]" % i: b for i, b in enumerate(value)} if isinstance(value, list) else value


def _xyz(value):
    return dict(zip("xyz", value)) if isinstance(value, list) else value


def _tetrahedron_value(value):
    if "matrix" not in value or isinstance(value["matrix"], dict):
        return value
    out = {"indices[%d]" % i: v for i, v in enumerate(value["indices"])}
    out.update({"neighbors[%d]" % i: v for i, v in enumerate(value["neighbors"])})
    out["matrix"] = {"e%d%d" % (i // 4, i % 4): v for i, v in enumerate(value["matrix"])}
    return out


def expand_light_probe_values(values):
    data = values.get("m_Data", {})
    mesh = data.get("m_Tetrahedralization", {})
    mesh["m_Tetrahedra"] = [_tetrahedron_value(t) for t in mesh.get("m_Tetrahedra", [])]
    mesh["m_HullRays"] = [_xyz(r) for r in mesh.get("m_HullRays", [])]
    data["m_ProbeSets"] = [dict(s, m_Hash=_hash_value(s.get("m_Hash", []))) for s in data.get("m_ProbeSets", [])]
    data["m_Positions"] = [_xyz(p) for p in data.get("m_Positions", [])]
    data["m_NonTetrahedralizedProbeSetIndexMap"] = [
        {"first": _hash_value(e[0]), "second": e[1]} if isinstance(e, list) else e
        for e in data.get("m_NonTetrahedralizedProbeSetIndexMap", [])]
    values["m_BakedCoefficients"] = [{"sh[%2d]" % i: v for i, v in enumerate(c)} if isinstance(c, list) else c
                                     for c in values.get("m_BakedCoefficients", [])]


def expand_light_probes(desc):
    for t in desc["types"]:
        if t.get("lightProbes"):
            t["fields"] = light_probes_fields()
    for obj in desc["objects"]:
        if desc["types"][obj["type"]].get("lightProbes"):
            expand_light_probe_values(obj.setdefault("values", {}))
    return desc


def literal_block(raw):
    """One LZ4 block holding `raw` as a single run of literals (valid, just not smaller)."""
    out = bytearray()
    n = len(raw)
    out.append(min(n, 15) << 4)
    if n >= 15:
        rest = n - 15
        while rest >= 255:
            out.append(255)
            rest -= 255
        out.append(rest)
    return bytes(out) + bytes(raw)


def expand_shaders(desc):
    """Fills in the shader and render-settings types' fields and turns each shader object's slices
    into its lists."""
    for t in desc["types"]:
        if t.get("shader"):
            t["fields"] = shader_fields(t.get("stateVersion", 2))
        if t.get("renderSettings"):
            t["fields"] = render_settings_fields(t.get("version", 8), t.get("oldNames"))
    for obj in desc["objects"]:
        if not desc["types"][obj["type"]].get("shader") or "slices" not in obj:
            continue
        values = obj.setdefault("values", {})
        lists = {"platforms": [], "offsets": [], "compressedLengths": [], "decompressedLengths": []}
        blob = bytearray()
        for piece in obj["slices"]:
            raw = bytes.fromhex(piece["hex"])
            block = literal_block(raw)
            lists["platforms"].append(piece["platform"])
            lists["offsets"].append(len(blob))
            lists["compressedLengths"].append(len(block))
            lists["decompressedLengths"].append(len(raw))
            blob += block
        values.update(lists)
        values["compressedBlob"] = list(blob)
    return desc


def propagate_align_flags(node):
    """Marks every node above an aligning field (meta 0x8000), as the engine's trees do."""
    below = False
    for child in node.children:
        if propagate_align_flags(child) or child.meta & ALIGN_BYTES:
            below = True
    if below:
        node.meta |= ANY_CHILD_ALIGNS
    return below or bool(node.meta & ALIGN_BYTES)


def flatten(node, depth=0, out=None):
    out = [] if out is None else out
    out.append((node, depth))
    for child in node.children:
        flatten(child, depth + 1, out)
    return out


class Out:
    def __init__(self, big_endian, origin=0):
        self.data = bytearray()
        self.end = ">" if big_endian else "<"
        self.origin = origin

    def put(self, fmt, *values):
        self.data += struct.pack(self.end + fmt, *values)

    def text(self, s):
        self.data += s.encode("latin-1") + b"\0"

    def align(self, n):
        while (len(self.data) - self.origin) % n:
            self.data.append(0)


def write_blob(out, tree):
    nodes = flatten(tree)
    strings = bytearray()
    offsets = {}

    def ref(text):
        if text not in offsets:
            offsets[text] = len(strings)
            strings.extend(text.encode("latin-1") + b"\0")
        return offsets[text]

    records = []
    for index, (node, depth) in enumerate(nodes):
        records.append((node.version, depth, 1 if node.is_array else 0, ref(node.type), ref(node.name),
                        node.byte_size, index, node.meta))
    out.put("I", len(nodes))
    out.put("I", len(strings))
    for r in records:
        out.put("HBBIIiiI", *r)
    out.data += strings


def write_old_form(out, node, version, counter):
    out.text(node.type)
    out.text(node.name)
    out.put("i", node.byte_size)
    if version == 2:
        out.put("i", 0)
    if version != 3:
        out.put("i", counter[0])
    counter[0] += 1
    out.put("i", 1 if node.is_array else 0)
    out.put("i", node.version)
    if version != 3:
        out.put("I", node.meta)
    out.put("i", len(node.children))
    for child in node.children:
        write_old_form(out, child, version, counter)


def encode_value(out, field, value):
    kind = field["type"]
    if "array" in field:
        # A list of element values, or {"count": stored count, "items": [...]} for damaged data.
        items = value.get("items", []) if isinstance(value, dict) else (value or [])
        out.put("i", value["count"] if isinstance(value, dict) else len(items))
        for item in items:
            encode_value(out, dict(field["array"], name="data"), item)
    elif "fields" in field:
        for child in field["fields"]:
            encode_value(out, child, (value or {}).get(child["name"]))
    elif kind in BASIC:
        out.put(BASIC[kind][0], value if value is not None else 0)
    elif kind == "string":
        raw = (value or "").encode("latin-1")
        out.put("i", len(raw))
        out.data += raw
        out.align(4)
    elif kind == "vector":
        items = value or []
        out.put("i", len(items))
        for item in items:
            out.put(BASIC[field["element"]][0], item)
    elif kind == "Matrix4x4f":
        rows = value or [[0.0] * 4] * 4
        for row in rows:
            for element in row:
                out.put("f", element)
    elif kind == "TypelessData":
        items = value or []
        out.put("i", len(items))
        out.data += bytes(items)
    elif kind.startswith("PPtr<"):
        file_id, path_id = value or (0, 0)
        out.put("i", file_id)
        out.put("q", path_id)
    if field.get("align"):
        out.align(4)


def object_bytes(desc, type_desc, obj):
    out = Out(desc.get("bigEndian", False))
    for field in type_desc["fields"]:
        encode_value(out, field, obj.get("values", {}).get(field["name"]))
    return bytes(out.data)


def metadata(desc, objects_layout, data_start):
    v = desc.get("version", 17)
    big = desc.get("bigEndian", False)
    types = desc["types"]
    type_trees = v <= 12 or desc.get("typeTrees", True)
    m = Out(big)
    if v >= 7:
        m.text(desc.get("engineVersion", "2017.2.0b11"))
    if v >= 8:
        m.put("i", desc.get("buildTarget", 5))
    if v >= 13:
        m.put("B", 1 if type_trees else 0)
    counts = desc.get("counts", {})
    m.put("i", counts.get("types", len(types)))
    for t in types:
        m.put("i", t["classID"])
        if v >= 16:
            m.put("B", t.get("flags", 0))
        if v >= 17:
            m.put("h", t.get("scriptTypeIndex", -1))
        if v >= 13:
            if t["classID"] in (114, -1):
                m.data += bytes(16)
            m.data += bytes(16)
        if type_trees:
            if v == 10 or v > 11:
                write_blob(m, class_tree(t))
            else:
                write_old_form(m, class_tree(t), v, [0])
    if 7 <= v <= 13:
        m.put("i", 0)
    m.put("i", counts.get("objects", len(objects_layout)))
    ordered = sorted(objects_layout, key=lambda o: o[0]["id"], reverse=desc.get("unsortedObjects", False))
    for obj, start, size in ordered:
        t = types[obj["type"]]
        type_field = obj["type"] if v >= 16 else t["classID"] & 0xFFFFFFFF
        type_field = desc.get("objectTypeOverride", type_field)
        if v >= 14:
            m.align(4)
            m.put("q", obj["id"])
        else:
            m.put("i", obj["id"])
        m.put("I", start - data_start)
        m.put("I", size + obj.get("sizeDelta", 0) + desc.get("objectSizeDelta", 0))
        m.put("I", type_field)
        if v <= 15:
            m.put("h", t["classID"])
            if v <= 10:
                m.put("h", 0)
        if 11 <= v <= 16:
            m.put("h", obj.get("scriptTypeIndex", t.get("scriptTypeIndex", -1)))
        if v in (15, 16):
            m.put("B", obj.get("flags", t.get("flags", 0)))
    if v >= 11:
        scripts = desc.get("scriptTypes", [])
        m.put("i", counts.get("scripts", len(scripts)))
        for s in scripts:
            m.put("i", s["fileIndex"])
            if v >= 14:
                m.align(4)
                m.put("q", s["id"])
            else:
                m.put("i", s["id"])
    externals = desc.get("externals", [])
    m.put("i", counts.get("externals", len(externals)))
    for e in externals:
        if v >= 6:
            m.text("")
        if v >= 5:
            for word in e.get("guid", [0, 0, 0, 0]):
                m.put("I", word)
            m.put("i", e.get("kind", 0))
        m.text(e["path"])
    if v >= 5:
        m.text("")
    return bytes(m.data)


def align_up(value, n):
    return (value + n - 1) // n * n


def lay_out_objects(desc, first):
    """Object data starting at `first` (a multiple of 8), each object at a multiple of 8."""
    data = bytearray()
    layout = []
    for obj in desc["objects"]:
        raw = object_bytes(desc, desc["types"][obj["type"]], obj)
        pad = align_up(first + len(data), 8) - (first + len(data))
        data += bytes(pad)
        layout.append((obj, first + len(data), len(raw)))
        data += raw
    return bytes(data), layout


def write_file(desc):
    desc = expand_light_probes(expand_shaders(desc))
    v = desc.get("version", 17)
    big = desc.get("bigEndian", False)
    header = {}
    if v >= 9:
        # The metadata's size does not depend on the byte starts it holds.
        _, probe_layout = lay_out_objects(desc, 0)
        meta_size = len(metadata(desc, probe_layout, 0))
        data_offset = align_up(20 + meta_size, 16)
        data, layout = lay_out_objects(desc, data_offset)
        meta = metadata(desc, layout, data_offset)
        body = bytearray(20) + meta
        body += bytes(data_offset - len(body))
        body += data
        header = {"metadataSize": len(meta), "fileSize": len(body), "version": v,
                  "dataOffset": data_offset, "endianness": 1 if big else 0}
    else:
        data_start = 24
        data, layout = lay_out_objects(desc, data_start)
        meta = metadata(desc, layout, 0)
        body = bytearray(data_start) + data
        body += bytes([1 if big else 0]) + meta
        header = {"metadataSize": len(meta) + 1, "fileSize": len(body), "version": v,
                  "dataOffset": 0, "endianness": 0}
    header.update(desc.get("header", {}))
    struct.pack_into(">IIII", body, 0, header["metadataSize"], header["fileSize"],
                     header["version"], header["dataOffset"])
    body[16] = header["endianness"]
    return bytes(body)


SEED_FIELDS = [
    {"name": "m_Int", "type": "int"}, {"name": "m_Short", "type": "SInt16"},
    {"name": "m_Byte", "type": "UInt8", "align": True}, {"name": "m_Float", "type": "float"},
    {"name": "m_Double", "type": "double"}, {"name": "m_Text", "type": "string"},
    {"name": "m_Values", "type": "vector", "element": "int"}, {"name": "m_Ref", "type": "PPtr<Object>"},
]


def write_seeds(folder):
    """The test class of the fuzz target in every version and byte order, plus a stored layout
    that differs from the class's (one field missing) so that the type-tree road is reached."""
    import os
    values = {"m_Int": 5, "m_Short": -2, "m_Byte": 9, "m_Float": 1.5, "m_Double": 2.5,
              "m_Text": "seed", "m_Values": [1, 2], "m_Ref": [1, 4]}
    for version in range(2, 18):
        for big in (False, True):
            for fields, tag in ((SEED_FIELDS, ""), (SEED_FIELDS[1:], "-older")):
                desc = {"version": version, "bigEndian": big,
                        "types": [{"classID": 30101, "className": "TestAsset", "fields": fields}],
                        "objects": [{"id": 1, "type": 0, "values": values}, {"id": 9, "type": 0}],
                        "externals": [{"path": "library/other", "guid": [0, 0, 14, 0]}],
                        "scriptTypes": [{"fileIndex": 1, "id": 12000}]}
                name = "python-v%d-%s%s" % (version, "be" if big else "le", tag)
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(write_file(desc))


def main(argv):
    if len(argv) == 3 and argv[1] == "--seeds":
        write_seeds(argv[2])
        return 0
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], "r", encoding="utf-8") as f:
        desc = json.load(f)
    with open(argv[2], "wb") as f:
        f.write(write_file(desc))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
