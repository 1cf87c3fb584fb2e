#!/usr/bin/env python3
"""Makes the movie texture's test files with Debian's ffmpeg.

    make_movie_fixtures.py [--frames N] [--size WxH] [--seeds] FOLDER

Frame i is one colour, (20 i, 255 - 20 i, 128) modulo 256, at 10 frames a second; the sound is a
440 Hz sine at 22050 Hz. Files written to FOLDER: m.ogv (Theora + mono Vorbis, with the stream
tags DURATION=10 on the pictures and DURATION=12.5 on the sound), ref.yuv (ffmpeg's I420 planes
of m.ogv), s.ogv (stereo Vorbis only), m3.ogv (three-channel Vorbis only) and v.ogv (Theora
only). With --seeds only the Ogg files and cut copies of them (the fuzz corpus). Standard
library only.
"""
import argparse
import math
import os
import struct
import subprocess
import sys


def write_colour_frames(path, width, height, frames):
    with open(path, "wb") as f:
        for i in range(frames):
            f.write(bytes([(20 * i) % 256, (255 - 20 * i) % 256, 128]) * (width * height))


def write_tone(path, seconds, rate=22050, frequency=440.0):
    count = int(seconds * rate)
    data = bytearray()
    for n in range(count):
        data += struct.pack("<h", int(12000 * math.sin(2.0 * math.pi * frequency * n / rate)))
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16))
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def run(args):
    subprocess.run(["ffmpeg", "-y", "-loglevel", "error"] + args, check=True, stdout=subprocess.DEVNULL)


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--frames", type=int, default=100)
    parser.add_argument("--size", default="64x48")
    parser.add_argument("--seeds", action="store_true")
    a = parser.parse_args(argv[1:])
    os.makedirs(a.folder, exist_ok=True)
    width, height = (int(v) for v in a.size.split("x"))
    rgb = os.path.join(a.folder, "f.rgb")
    wav = os.path.join(a.folder, "tone.wav")
    out = lambda name: os.path.join(a.folder, name)
    write_colour_frames(rgb, width, height, a.frames)
    write_tone(wav, a.frames / 10.0)
    pictures = ["-f", "rawvideo", "-pix_fmt", "rgb24", "-s", a.size, "-r", "10", "-i", rgb]
    theora = ["-c:v", "libtheora", "-q:v", "10"]
    run(pictures + ["-i", wav] + theora + ["-c:a", "libvorbis", "-ac", "1", "-ar", "22050",
        "-metadata:s:v", "DURATION=10", "-metadata:s:a", "DURATION=12.5", out("m.ogv")])
    run(["-i", wav, "-vn", "-c:a", "libvorbis", "-ac", "2", "-ar", "22050", out("s.ogv")])
    run(["-i", wav, "-vn", "-c:a", "libvorbis", "-ac", "3", "-ar", "22050", out("m3.ogv")])
    run(pictures + theora + [out("v.ogv")])
    if a.seeds:
        for name in ("m.ogv", "s.ogv", "v.ogv"):
            data = open(out(name), "rb").read()
            for cut in (200, 3000, 6000):
                with open(out("cut%d_%s" % (cut, name)), "wb") as f:
                    f.write(data[:cut])
        os.remove(out("m3.ogv"))
    else:
        run(["-i", out("m.ogv"), "-f", "rawvideo", "-pix_fmt", "yuv420p", out("ref.yuv")])
    os.remove(rgb)
    os.remove(wav)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
