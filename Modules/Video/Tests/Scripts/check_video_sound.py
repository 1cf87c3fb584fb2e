#!/usr/bin/env python3
"""Checks the sound device's recording of VideoSoundRun: check_video_sound.py RECORDING LOG.
RECORDING is the disk sound driver's float32 file, LOG the player's log, whose "AudioManager:
Using ..." line gives the rate and channel count. The clip's track is a 440 Hz tone: over half a
second of the recording once it sounds, every channel's strongest frequency is 440 Hz +- 1."""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../tools/sample-game"))
from check_sample_game import SILENCE, opened_sound_format, strongest_frequency  # noqa: E402

WINDOW_SECONDS = 0.5
# Past the first sound, so that the window lies inside the tone rather than across its onset.
SETTLE_SECONDS = 0.1


def check(recording, log):
    opened = opened_sound_format(log)
    if opened is None:
        return ["the log does not say which sound format the device was opened with"]
    rate, channels = opened
    if not os.path.exists(recording):
        return ["the recording %s was not written: no sound device was opened" % recording]
    data = np.fromfile(recording, dtype="<f4")
    if data.size == 0 or data.size % channels:
        return ["the recording holds %d floats, not a whole number of %d-channel frames" % (data.size, channels)]
    samples = data.reshape(-1, channels)
    loud = np.nonzero(np.abs(samples).max(axis=1) >= SILENCE)[0]
    if loud.size == 0:
        return ["the recording is silent: the clip's sound never reached the audio source"]
    start = int(loud[0]) + int(SETTLE_SECONDS * rate)
    window = samples[start:start + int(WINDOW_SECONDS * rate)]
    if window.shape[0] < int(WINDOW_SECONDS * rate):
        return ["the recording sounds for less than %.1f s" % (SETTLE_SECONDS + WINDOW_SECONDS)]
    failures = []
    for channel in range(channels):
        frequency = strongest_frequency(window[:, channel], rate)
        if abs(frequency - 440.0) > 1.0:
            failures.append("channel %d peaks at %.2f Hz, not 440 +- 1" % (channel, frequency))
    return failures


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(argv[2], "r", errors="replace") as f:
        failures = check(argv[1], f.read())
    for failure in failures:
        print("error: " + failure)
    if not failures:
        print("video sound: the clip's track plays at 440 Hz through its audio source")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
