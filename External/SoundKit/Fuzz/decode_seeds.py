#!/usr/bin/env python3
"""Writes the seeds of the sound kit's decoding fuzz target into the folder given last: short
sounds in every container the kit reads. The PCM containers and the tracker module come from the
fixture writer; Ogg Vorbis (one stream and a chain of two with different channel counts), FLAC
and MP3 are encoded from a short WAV by Debian's oggenc, flac and lame."""
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "Tests" / "Fixtures"))
import write_sound_fixtures as fixtures  # noqa: E402


def encode(command, quiet=True):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL if quiet else None)


def main(out_dir):
    out = Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    fixtures.seeds(out)
    short = fixtures.sine()[:2048]
    (out / "tone.mod").write_bytes(fixtures.tracker_module())
    with tempfile.TemporaryDirectory() as scratch:
        work = Path(scratch)
        mono = work / "mono.wav"
        stereo = work / "stereo.wav"
        mono.write_bytes(fixtures.wav(short, 16))
        stereo.write_bytes(fixtures.wav([s for x in short for s in (x, -x)], 16, channels=2))
        encode(["oggenc", "--quiet", "-q", "0", "-o", str(work / "mono.ogg"), str(mono)])
        encode(["oggenc", "--quiet", "-q", "0", "-o", str(work / "stereo.ogg"), str(stereo)])
        encode(["flac", "--silent", "--force", "-o", str(out / "mono.flac"), str(mono)])
        encode(["lame", "--quiet", "-b", "32", str(mono), str(out / "mono.mp3")])
        ogg_mono = (work / "mono.ogg").read_bytes()
        ogg_stereo = (work / "stereo.ogg").read_bytes()
        (out / "mono.ogg").write_bytes(ogg_mono)
        (out / "chained-same-layout.ogg").write_bytes(ogg_mono + ogg_mono)
        (out / "chained-channel-change.ogg").write_bytes(ogg_stereo + ogg_mono)


if __name__ == "__main__":
    main(sys.argv[-1])
