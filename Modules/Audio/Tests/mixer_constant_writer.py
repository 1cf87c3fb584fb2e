#!/usr/bin/env python3
"""Writes the binary stream of the three-group mixer constant the mixer tests describe
(ThreeGroupMixer in MixerTestSupport.h), independently of the engine's writer."""
import struct
import sys
import zlib

NONE = 0xFFFFFFFF


class Stream:
    def __init__(self):
        self.data = bytearray()

    def u32(self, value):
        self.data += struct.pack("<I", value & 0xFFFFFFFF)

    def i32(self, value):
        self.data += struct.pack("<i", value)

    def f32(self, value):
        self.data += struct.pack("<f", value)

    def u8(self, value):
        self.data += struct.pack("<B", value)

    def align(self):
        while len(self.data) % 4:
            self.data += b"\0"

    def guids(self, first, count):
        self.u32(count)
        for i in range(count):
            for word in (first + i, 1, 2, 3):
                self.u32(word)

    def words(self, values):
        self.u32(len(values))
        for value in values:
            self.u32(value)

    def names(self, names):
        data = b"".join(name.encode() + b"\0" for name in names)
        self.u32(len(data))
        self.data += data
        self.align()


def main(path):
    groups = [("Master", -1, 0, 1, 0, 0, 0), ("Music", 0, 2, 3, 0, 0, 0), ("Drums", 1, 4, 5, 1, 0, 0)]
    effects = [(-2, 0, NONE, NONE, NONE, 0, []), (3, 1, NONE, 6, NONE, 0, [7, 8]),
               (-3, 1, 3, 9, 1, 0, []), (-4, 2, NONE, NONE, NONE, 0, [])]
    snapshots = [("Snapshot", [0.0, 1.0, 0.0, 1.0, -6.0, 1.0, 0.0, 5000.0, 1.0, -80.0], [2], [4]),
                 ("Quiet", [-10.0, 1.0, -20.0, 0.5, -30.0, 1.0, -3.0, 800.0, 2.0, 0.0], [], [])]
    exposed = [("MusicVolume", 2), ("DrumsPitch", 5)]

    s = Stream()
    s.u32(len(groups))
    for _, parent, volume, pitch, mute, solo, bypass in groups:
        s.i32(parent); s.u32(volume); s.u32(pitch); s.u8(mute); s.u8(solo); s.u8(bypass); s.align()
    s.guids(0x100, len(groups))
    s.u32(len(effects))
    for kind, group, send, wet, prev, bypass, parameters in effects:
        s.i32(kind); s.u32(group); s.u32(send); s.u32(wet); s.u32(prev); s.u8(bypass); s.align()
        s.words(parameters)
    s.guids(0x200, len(effects))
    s.u32(1)
    s.u32(len(snapshots))
    for name, values, types, indices in snapshots:
        s.u32(zlib.crc32(name.encode()))
        s.u32(len(values))
        for value in values:
            s.f32(value)
        s.words(types)
        s.words(indices)
    s.guids(0x300, len(snapshots))
    s.names([g[0] for g in groups])
    s.names([snap[0] for snap in snapshots])
    s.names([])
    s.words([zlib.crc32(name.encode()) for name, _ in exposed])
    s.words([index for _, index in exposed])
    with open(path, "wb") as out:
        out.write(s.data)


if __name__ == "__main__":
    main(sys.argv[1])
