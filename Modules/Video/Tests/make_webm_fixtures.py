#!/usr/bin/env python3
"""Makes the WebM reader's test and benchmark files with Debian's ffmpeg and vpxdec.

    make_webm_fixtures.py [--width W --height H --frames N] [--only NAME] [--fast] [--no-reference] [--seeds] FOLDER

Raw I420 frames are written here: frame i carries its index as a bar code of 8 x 8 blocks along
the top block row (bit b of i in block b, white for 1, black for 0), the rest mid grey, so the
index survives lossy coding. A 440 Hz stereo tone (48 kHz, 16-bit) lasts as long as the frames.
Files written to FOLDER: a.webm (VP8 + Vorbis), nodur.webm (the same written to a pipe: no
Duration, no Cues), vp9.webm, audio.webm (Vorbis only), opus.webm (VP8 with an Opus track), alpha.webm (VP8
with an alpha stream), color.webm (one colour, 0x3366CC), c.webm (VP8 + Vorbis, frame i of one colour
(8i, 255 - 8i, 128), for the player runs), ref.yuv (vpxdec's I420 planes of a.webm), odd.webm (6 frames of
97 x 55 whose chroma changes from row to row and column to column) and odd.yuv (vpxdec's planes of it).
Standard library only.
"""
import argparse
import math
import os
import struct
import subprocess
import sys


def write_frames(path, width, height, frames):
    with open(path, "wb") as f:
        for i in range(frames):
            y = bytearray([128]) * (width * height)
            for b in range(min(width // 8, 16)):
                value = 235 if (i >> b) & 1 else 16
                for row in range(min(8, height)):
                    start = row * width + b * 8
                    y[start:start + 8] = bytes([value]) * 8
            f.write(y)
            chroma = bytes([128]) * (((width + 1) // 2) * ((height + 1) // 2))
            f.write(chroma)
            f.write(chroma)


def write_colour_frames(path, width, height, frames):
    with open(path, "wb") as f:
        for i in range(frames):
            f.write(bytes([(8 * i) % 256, (255 - 8 * i) % 256, 128]) * (width * height))


def write_odd_frames(path, width=97, height=55, frames=6):
    chroma_width, chroma_height = (width + 1) // 2, (height + 1) // 2
    with open(path, "wb") as f:
        for i in range(frames):
            f.write(bytes(16 + ((2 * x + 3 * y + 7 * i) % 220) for y in range(height) for x in range(width)))
            f.write(bytes(16 + ((37 * r + 3 * c + 11 * i) % 224) for r in range(chroma_height) for c in range(chroma_width)))
            f.write(bytes(16 + ((29 * c + 5 * r + 13 * i) % 224) for r in range(chroma_height) for c in range(chroma_width)))


def write_tone(path, seconds, rate=48000, frequency=440.0):
    count = int(seconds * rate)
    data = bytearray()
    for n in range(count):
        s = int(12000 * math.sin(2.0 * math.pi * frequency * n / rate))
        data += struct.pack("<hh", s, s)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, 2, rate, rate * 4, 4, 16))
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def run(args, stdout=None):
    subprocess.run(args, check=True, stdout=stdout, stderr=subprocess.DEVNULL)


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--width", type=int, default=64)
    parser.add_argument("--height", type=int, default=48)
    parser.add_argument("--frames", type=int, default=30)
    parser.add_argument("--only", default="")
    parser.add_argument("--fast", action="store_true", help="the encoder's real-time speed setting (big pictures)")
    parser.add_argument("--no-reference", action="store_true", help="skip vpxdec's planes (large for big pictures)")
    parser.add_argument("--seeds", action="store_true", help="the reader's fuzz corpus: WebM files only, with cut copies")
    a = parser.parse_args(argv[1:])
    os.makedirs(a.folder, exist_ok=True)
    yuv = os.path.join(a.folder, "f.yuv")
    wav = os.path.join(a.folder, "tone.wav")
    write_frames(yuv, a.width, a.height, a.frames)
    rgb = os.path.join(a.folder, "f.rgb")
    write_colour_frames(rgb, a.width, a.height, a.frames)
    write_tone(wav, a.frames / 30.0)
    odd = os.path.join(a.folder, "odd.yuv.in")
    write_odd_frames(odd)
    base = ["ffmpeg", "-y", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", f"{a.width}x{a.height}", "-r", "30", "-i", yuv]
    vp8 = ["-c:v", "libvpx", "-crf", "4", "-b:v", "0", "-g", "10"] + (["-deadline", "realtime", "-cpu-used", "8"] if a.fast else [])
    vorbis = ["-c:a", "libvorbis", "-ar", "48000", "-ac", "2"]
    out = lambda name: os.path.join(a.folder, name)
    jobs = {
        "a.webm": base + ["-i", wav] + vp8 + vorbis + [out("a.webm")],
        "vp9.webm": base + ["-c:v", "libvpx-vp9", "-b:v", "0", "-crf", "30", "-g", "10", out("vp9.webm")],
        "audio.webm": ["ffmpeg", "-y", "-loglevel", "error", "-i", wav, "-vn"] + vorbis + [out("audio.webm")],
        # A video track too, so that the open reaches the audio tracks.
        "opus.webm": base + ["-i", wav] + vp8 + ["-c:a", "libopus", out("opus.webm")],
        "alpha.webm": base + ["-pix_fmt", "yuva420p", "-auto-alt-ref", "0"] + vp8 + [out("alpha.webm")],
        # One colour over the whole picture (BT.601 limited range), for the decode shader's pixels.
        "color.webm": ["ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i", f"color=c=0x3366CC:s={a.width}x{a.height}:r=30", "-t", "1",
                       "-pix_fmt", "yuv420p"] + vp8 + [out("color.webm")],
        "odd.webm": ["ffmpeg", "-y", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "97x55", "-r", "30", "-i", odd]
                    + vp8 + [out("odd.webm")],
        "c.webm": ["ffmpeg", "-y", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", f"{a.width}x{a.height}", "-r", "30", "-i", rgb,
                   "-i", wav, "-pix_fmt", "yuv420p"] + vp8 + vorbis + [out("c.webm")],
    }
    if a.only:
        jobs = {a.only: jobs[a.only]}
    for args in jobs.values():
        run(args)
    if not a.only:
        with open(out("nodur.webm"), "wb") as f:
            run(base + ["-i", wav] + vp8 + vorbis + ["-f", "webm", "pipe:1"], stdout=f)
    if (not a.only or a.only == "a.webm") and not a.no_reference:
        run(["vpxdec", "--i420", "-o", out("ref.yuv"), out("a.webm")])
    if (not a.only or a.only == "odd.webm") and not a.no_reference:
        run(["vpxdec", "--i420", "-o", out("odd.yuv"), out("odd.webm")])
    os.remove(yuv)
    os.remove(rgb)
    os.remove(wav)
    os.remove(odd)
    if a.seeds:
        for reference in ("ref.yuv", "odd.yuv"):
            if os.path.exists(out(reference)):
                os.remove(out(reference))
        with open(out("a.webm"), "rb") as f:
            whole = f.read()
        for name, length in (("head10.webm", 10), ("cut60.webm", len(whole) * 6 // 10)):
            with open(out(name), "wb") as f:
                f.write(whole[:length])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
