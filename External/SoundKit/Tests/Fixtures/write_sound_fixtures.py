#!/usr/bin/env python3
"""Writes the sound kit's test fixtures: a 1 s, 440 Hz sine of amplitude 0.5 at 44.1 kHz as WAV
(8, 16 and 24-bit PCM, 32-bit float) and big-endian AIFF (16 and 24-bit), a bank of three
sub-sounds, a small tracker module and one that lasts hours, half a second of the sine in stereo
(the first link of a chained Ogg), and a WAV whose data chunk claims more bytes than the file
holds. With --concatenate OUT PART..., writes the parts one after another (a chained Ogg).

Samples are quantised with round-half-to-even (Python's round), which the tests repeat."""
import math
import struct
import sys
from pathlib import Path

RATE = 44100
FRAMES = 44100


def sine():
    return [0.5 * math.sin(2.0 * math.pi * 440.0 * n / RATE) for n in range(FRAMES)]


def pcm_bytes(samples, bits, big_endian=False, signed8=False):
    out = bytearray()
    for x in samples:
        if bits == 8:
            value = round(x * 127)
            out += struct.pack("b", value) if signed8 else struct.pack("B", value + 128)
        elif bits == 16:
            out += struct.pack(">h" if big_endian else "<h", round(x * 32767))
        elif bits == 24:
            raw = struct.pack(">i" if big_endian else "<i", round(x * 8388607))
            out += raw[1:] if big_endian else raw[:3]
        elif bits == 32:
            out += struct.pack(">f" if big_endian else "<f", x)
    return bytes(out)


def wav(samples, bits, is_float=False, channels=1, rate=RATE, claimed_data=None):
    data = pcm_bytes(samples, bits)
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 3 if is_float else 1, channels, rate, rate * block, block, bits)
    size = len(data) if claimed_data is None else claimed_data
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", size) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def extended80(value):
    exponent = math.frexp(value)[1]
    mantissa = int(value * (1 << (64 - exponent)))
    return struct.pack(">HQ", exponent - 1 + 16383, mantissa)


def aiff(samples, bits):
    data = pcm_bytes(samples, bits, big_endian=True, signed8=True)
    comm = struct.pack(">hIh", 1, len(samples), bits) + extended80(RATE)
    ssnd = struct.pack(">II", 0, 0) + data
    body = b"AIFF" + b"COMM" + struct.pack(">I", len(comm)) + comm + b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    return b"FORM" + struct.pack(">I", len(body)) + body


def bank(payloads):
    header_size = 12 + 8 * len(payloads)
    directory = bytearray()
    offset = header_size
    for payload in payloads:
        directory += struct.pack("<II", offset, len(payload))
        offset += len(payload)
    return b"SKBK" + struct.pack("<II", 1, len(payloads)) + bytes(directory) + b"".join(payloads)


def tracker_module():
    """A four-channel tracker module: one looping square-wave sample struck on row 0, the pattern
    broken after row 3, so the song lasts four rows (0.48 s at speed 6, 125 BPM)."""
    title = b"tone".ljust(20, b"\0")
    sample_words = 16
    samples = b"square".ljust(22, b"\0") + struct.pack(">HBBHH", sample_words, 0, 64, 0, sample_words)
    samples += (b"\0" * 22 + struct.pack(">HBBHH", 0, 0, 0, 0, 1)) * 30
    orders = bytes([1, 127]) + bytes(128)
    pattern = bytearray(64 * 4 * 4)
    period = 428
    pattern[0:4] = bytes([(1 & 0xF0) | (period >> 8), period & 0xFF, (1 & 0x0F) << 4, 0])
    row3 = 3 * 16
    pattern[row3:row3 + 4] = bytes([0, 0, 0x0D, 0x00])
    data = bytes([0x60] * 16 + [0xA0] * 16)
    return title + samples + orders + b"M.K." + bytes(pattern) + data


def hours_long_module(positions=128):
    """The tone module made to last about 5.5 hours: every one of its 128 order positions plays
    the 64-row pattern, whose first row sets speed 31 and 32 BPM (2.4 s a row)."""
    module = bytearray(tracker_module())
    orders = 20 + 31 * 30
    module[orders:orders + 2] = bytes([positions, 127])
    pattern = orders + 2 + 128 + 4
    module[pattern + 4:pattern + 8] = bytes([0, 0, 0x0F, 31])
    module[pattern + 8:pattern + 12] = bytes([0, 0, 0x0F, 32])
    module[pattern + 3 * 16:pattern + 3 * 16 + 4] = bytes(4)
    return bytes(module)


def main(out_dir):
    out = Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    samples = sine()
    files = {
        "sine_pcm8.wav": wav(samples, 8),
        "sine_pcm16.wav": wav(samples, 16),
        "sine_pcm24.wav": wav(samples, 24),
        "sine_float.wav": wav(samples, 32, is_float=True),
        "sine_pcm16.aiff": aiff(samples, 16),
        "sine_pcm24.aiff": aiff(samples, 24),
        # Three 0.1 s sub-sounds at 48 kHz, each a constant level of its own.
        "three.bank": bank([wav([level] * 4800, 16, rate=48000) for level in (0.25, 0.5, -0.5)]),
        # The data chunk claims a full second; only 1000 frames follow.
        "truncated.wav": wav(samples[:1000], 16, claimed_data=FRAMES * 2),
        "tone.mod": tracker_module(),
        "hours.mod": hours_long_module(),
        # The same with 4 order positions: about ten minutes.
        "minutes.mod": hours_long_module(4),
        # Half a second of a stereo sine (the right channel inverted), the first link of a chained
        # Ogg whose second link is the mono sine.
        "sine_stereo.wav": wav([s for x in samples[:FRAMES // 2] for s in (x, -x)], 16, channels=2),
    }
    for name, content in files.items():
        (out / name).write_bytes(content)


def seeds(out_dir):
    """Small inputs for the reader's fuzz target: each container and layout at 64 frames."""
    out = Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    short = sine()[:64]
    files = {
        "pcm8.wav": wav(short, 8),
        "pcm16.wav": wav(short, 16),
        "pcm24.wav": wav(short, 24),
        "float.wav": wav(short, 32, is_float=True),
        "pcm16.aiff": aiff(short, 16),
        "pcm24.aiff": aiff(short, 24),
        "two.bank": bank([wav(short, 16), aiff(short, 16)]),
        "truncated.wav": wav(short[:8], 16, claimed_data=1000),
    }
    for name, content in files.items():
        (out / name).write_bytes(content)


def concatenate(out_path, parts):
    Path(out_path).write_bytes(b"".join(Path(part).read_bytes() for part in parts))


if __name__ == "__main__":
    if sys.argv[1] == "--seeds":
        seeds(sys.argv[2])
    elif sys.argv[1] == "--concatenate":
        concatenate(sys.argv[2], sys.argv[3:])
    else:
        main(sys.argv[1])
