#!/usr/bin/env python3
"""Checks the sound device's recording of VideoSoundRun: check_video_sound.py RECORDING LOG.
RECORDING is the disk sound driver's float32 file, LOG the player's log, whose "AudioManager:
Using ..." line gives the rate and channel count. The clip's track is a 440 Hz tone: in the
windows of the recording that sound throughout, every channel's strongest frequency is 440 Hz +- 1
(the median of the windows). A slow build (the address sanitizer's) cannot always decode in time,
and the device then plays gaps of silence; a window across a gap would judge the gap, not the pitch."""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../tools/sample-game"))
from check_sample_game import SILENCE, opened_sound_format, strongest_frequency  # noqa: E402

WINDOW_SECONDS = 0.1
MIN_WINDOWS = 3
# A quiet run this long (1 ms at 48 kHz) is a gap; a sine's zero crossings are far shorter.
GAP_FRAMES = 48


def sounding_windows(samples, rate):
    """Start frames of the windows that lie wholly inside sounding stretches, half a window apart."""
    quiet = np.abs(samples).max(axis=1) < SILENCE
    length = int(WINDOW_SECONDS * rate)
    starts = []
    begin = None
    run = 0
    for index in range(len(quiet) + 1):
        at_end = index == len(quiet)
        if not at_end and not quiet[index]:
            if begin is None:
                begin = index
            run = 0
            continue
        run = run + 1 if not at_end else GAP_FRAMES
        if begin is not None and run >= GAP_FRAMES:
            end = index - run + 1
            starts.extend(range(begin, end - length + 1, length // 2))
            begin = None
    return starts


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
    if not np.any(np.abs(samples).max(axis=1) >= SILENCE):
        return ["the recording is silent: the clip's sound never reached the audio source"]
    starts = sounding_windows(samples, rate)
    if len(starts) < MIN_WINDOWS:
        return ["the recording sounds without a gap for less than %d windows of %.1f s" % (MIN_WINDOWS, WINDOW_SECONDS)]
    length = int(WINDOW_SECONDS * rate)
    failures = []
    for channel in range(channels):
        frequency = float(np.median([strongest_frequency(samples[start:start + length, channel], rate) for start in starts]))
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
