#!/usr/bin/env python3
"""Checks what the sample game shows, simulates and plays beyond its first frame, from the formulas.

The world (kept in step with tools/data-folder-builder/SampleGameWorld.cpp and SampleFrameContent.cpp):
a ground box 8 x 0.02 x 8 centred at (0, -0.51, 0) of texel (200, 200, 200), whose top y = -0.5
the unit cube shadows under the directional light L = (-1, 2, 3)/sqrt(14); a ball of radius 0.25
dropped from y = 2.5; a 1 s tone of 440 Hz at amplitude 0.5, played at volume 0.8 in 2D.

  shadow PNG --log LOG [--linear] [--no-shadows]
      Every plane pixel whose world point sees the light blocked by the cube is dark,
      c = round(255 * clamp01(t * a)), every other plane pixel is lit,
      c = round(255 * clamp01(t * (l * max(0, n.L) + a))) with n = (0, 1, 0), both within +-3 (in linear
      space through the first frame's conversions). Pixels within 2 pixels of a shadow edge or of
      anything but the plane (the cube, the ball at its logged capture position, the sky) are not
      judged. At least 500 shadowed pixels must be judged; with --no-shadows every plane pixel is lit.
  physics LOG
      The "Ball t=<t> y=<y>" lines follow semi-implicit Euler steps (dt 0.02, g -9.81) within 1e-4
      until the ball reaches the plane; from t = 2 s on it rests at y = -0.25 +- 0.01; "Ball hit Ground"
      is logged exactly once.
  sound RAW [--rate R] [--channels C]
      The file is 32-bit float samples of C interleaved channels at R Hz (the sound kit's output
      format: stereo at 48000 Hz unless told otherwise). Over the middle 0.8 s of the tone the
      strongest frequency is 440 Hz +- 1 on every channel and each channel's RMS is
      0.5 * 0.8 / sqrt(2) * 1 / sqrt(2) +- 5%; after the tone the file is silent (|x| < 1e-4).
  self-test
      Each check passes on data made from its own formula and fails, naming the cause, on a missing
      shadow, a ball that passes through the plane, a silent or a wrong-pitched file.
Exit status 0 when the check passes, 1 when it fails, 2 on bad usage. Python 3 with numpy.
"""
import math
import os
import re
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_first_frame as frame  # noqa: E402

# ---- The world ------------------------------------------------------------------------------

GROUND_TOP = -0.5
GROUND_HALF = 4.0
GROUND_TEXEL = (200, 200, 200)
CUBE_HALF = 0.5
BALL_RADIUS = 0.25
BALL_START_Y = 2.5
EDGE_MARGIN = 2
COLOUR_TOLERANCE = 3
MIN_SHADOWED_PIXELS = 500

FIXED_STEP = 0.02
GRAVITY = -9.81
TRAJECTORY_TOLERANCE = 1e-4
REST_Y = GROUND_TOP + BALL_RADIUS
REST_TOLERANCE = 0.01
REST_BY = 2.0
MIN_FREE_FALL_STEPS = 20

TONE_FREQUENCY = 440.0
TONE_SECONDS = 1.0
TONE_RMS = 0.5 * 0.8 / math.sqrt(2.0) * (1.0 / math.sqrt(2.0))
SILENCE = 1e-4
KIT_RATE = 48000
KIT_CHANNELS = 2


# ---- Shadow ---------------------------------------------------------------------------------

def camera_rays():
    """Unit directions through every pixel centre, shape (HEIGHT, WIDTH, 3), as frame.project()."""
    forward = np.array(frame._normalize(tuple(-c for c in frame.CAMERA)))
    right = np.array(frame._normalize(frame._cross((0.0, 1.0, 0.0), tuple(forward))))
    up = np.cross(forward, right)
    tangent = math.tan(math.radians(frame.FIELD_OF_VIEW) / 2.0)
    xs = (np.arange(frame.WIDTH) + 0.5) / frame.WIDTH * 2.0 - 1.0
    ys = 1.0 - (np.arange(frame.HEIGHT) + 0.5) / frame.HEIGHT * 2.0
    nx, ny = np.meshgrid(xs, ys)
    rays = forward + (nx * tangent * frame.WIDTH / frame.HEIGHT)[..., None] * right + (ny * tangent)[..., None] * up
    return rays / np.linalg.norm(rays, axis=-1, keepdims=True)


def box_hit(origin, direction, low, high):
    """The entry distance of each ray into the box (inf where it misses), rays along the last axis."""
    with np.errstate(divide="ignore", invalid="ignore"):
        inverse = 1.0 / direction
        t1 = (np.asarray(low) - origin) * inverse
        t2 = (np.asarray(high) - origin) * inverse
    near = np.nanmax(np.minimum(t1, t2), axis=-1)
    far = np.nanmin(np.maximum(t1, t2), axis=-1)
    hit = (far >= np.maximum(near, 0.0)) & (far > 1e-6)
    return np.where(hit, np.maximum(near, 0.0), np.inf)


def sphere_hit(origin, direction, centre, radius):
    offset = origin - np.asarray(centre)
    b = np.sum(offset * direction, axis=-1)
    c = np.sum(offset * offset, axis=-1) - radius * radius
    disc = b * b - c
    return np.where(disc >= 0.0, -b - np.sqrt(np.maximum(disc, 0.0)), np.inf)


def scene_masks(ball_centre):
    """(plane, shadowed): the pixels whose nearest surface is the ground's top, and those of them
    whose point sees the light blocked by the cube."""
    origin = np.array(frame.CAMERA)
    rays = camera_rays()
    with np.errstate(divide="ignore", invalid="ignore"):
        t_plane = (GROUND_TOP - origin[1]) / rays[..., 1]
    points = origin + t_plane[..., None] * rays
    on_plane = (t_plane > 0) & (np.abs(points[..., 0]) <= GROUND_HALF) & (np.abs(points[..., 2]) <= GROUND_HALF)
    t_cube = box_hit(origin, rays, (-CUBE_HALF,) * 3, (CUBE_HALF,) * 3)
    t_ball = sphere_hit(origin, rays, ball_centre, BALL_RADIUS) if ball_centre is not None else np.full(t_plane.shape, np.inf)
    plane = on_plane & (t_plane < t_cube) & (t_plane < t_ball)
    towards_light = np.broadcast_to(np.array(frame.TOWARDS_LIGHT), points.shape)
    shadowed = plane & np.isfinite(box_hit(points, towards_light, (-CUBE_HALF,) * 3, (CUBE_HALF,) * 3))
    return plane, shadowed


def judged(plane, shadowed):
    """Plane pixels whose whole (2 * margin + 1)^2 neighbourhood is plane of the same kind."""
    keep = plane.copy()
    height, width = plane.shape
    for dy in range(-EDGE_MARGIN, EDGE_MARGIN + 1):
        for dx in range(-EDGE_MARGIN, EDGE_MARGIN + 1):
            shifted_plane = np.zeros_like(plane)
            shifted_shadow = np.zeros_like(plane)
            ys = slice(max(0, dy), height + min(0, dy))
            yd = slice(max(0, -dy), height + min(0, -dy))
            xs = slice(max(0, dx), width + min(0, dx))
            xd = slice(max(0, -dx), width + min(0, -dx))
            shifted_plane[yd, xd] = plane[ys, xs]
            shifted_shadow[yd, xd] = shadowed[ys, xs]
            keep &= shifted_plane & (shifted_shadow == shadowed)
    return keep


def plane_colours(linear):
    facing = frame._dot((0.0, 1.0, 0.0), frame.TOWARDS_LIGHT)
    return np.array(frame.shade(GROUND_TEXEL, facing, linear)), np.array(frame.shade(GROUND_TEXEL, 0.0, linear))


def logged_ball(log_text):
    found = re.findall(r"^Ball capture pos=(-?[0-9.]+),(-?[0-9.]+),(-?[0-9.]+)\s*$", log_text, re.M)
    return tuple(float(v) for v in found[-1]) if found else None


def image_array(image):
    return np.array([list(row) for row in image.rows], dtype=np.int32).reshape(image.height, image.width, image.bpp)[..., :3]


def check_shadow(pixels, ball_centre, linear, shadows_on=True):
    """Answers failure lines for an (HEIGHT, WIDTH, 3) frame."""
    plane, shadowed = scene_masks(ball_centre)
    if not shadows_on:
        shadowed = np.zeros_like(shadowed)
    keep = judged(plane, shadowed)
    lit_colour, dark_colour = plane_colours(linear)
    expected = np.where(shadowed[..., None], dark_colour, lit_colour)
    wrong = keep & (np.abs(pixels - expected) > COLOUR_TOLERANCE).any(axis=-1)
    failures = []
    dark_judged = int((keep & shadowed).sum())
    if shadows_on and dark_judged < MIN_SHADOWED_PIXELS:
        failures.append("only %d shadowed pixels can be judged, fewer than %d" % (dark_judged, MIN_SHADOWED_PIXELS))
    wrong_dark = int((wrong & shadowed).sum())
    wrong_lit = int((wrong & ~shadowed).sum())
    if wrong_dark:
        seen_lit = keep & shadowed & (np.abs(pixels - lit_colour) <= COLOUR_TOLERANCE).all(axis=-1)
        cause = "the shadow is missing: " if seen_lit.sum() * 2 > (keep & shadowed).sum() else ""
        y, x = np.argwhere(wrong & shadowed)[0]
        failures.append("%s%d of %d shadowed plane pixels are not %s, e.g. (%d, %d) is %s" %
                        (cause, wrong_dark, dark_judged, tuple(dark_colour), x, y, tuple(pixels[y, x])))
    if wrong_lit:
        y, x = np.argwhere(wrong & ~shadowed)[0]
        failures.append("%d of %d lit plane pixels are not %s, e.g. (%d, %d) is %s" %
                        (wrong_lit, int((keep & ~shadowed).sum()), tuple(lit_colour), x, y, tuple(pixels[y, x])))
    return failures


def shadow_command(path, log_path, linear, shadows_on):
    if not os.path.exists(path):
        return ["the capture failed: no PNG at %s" % path]
    try:
        image = frame.read_png(path)
    except frame.PngError as error:
        return ["the capture is no readable PNG: %s" % error]
    if (image.width, image.height) != (frame.WIDTH, frame.HEIGHT):
        return ["the PNG is %d x %d, expected %d x %d" % (image.width, image.height, frame.WIDTH, frame.HEIGHT)]
    with open(log_path, "r", errors="replace") as f:
        ball = logged_ball(f.read())
    if ball is None:
        return ["the log has no 'Ball capture pos=' line: the ball's pixels cannot be left out"]
    return check_shadow(image_array(image), ball, linear, shadows_on)


# ---- Physics --------------------------------------------------------------------------------

def free_fall(start_y, steps):
    """The heights after 0..steps-1 semi-implicit Euler steps: v += g dt, then y += v dt."""
    heights, y, v = [], start_y, 0.0
    for _ in range(steps):
        heights.append(y)
        v += GRAVITY * FIXED_STEP
        y += v * FIXED_STEP
    return heights


def check_physics(log_text):
    failures = []
    rows = [(float(t), float(y)) for t, y in re.findall(r"^Ball t=(-?[0-9.]+) y=(-?[0-9.]+)\s*$", log_text, re.M)]
    if not rows:
        return ["the log has no 'Ball t=' lines: the ball's script did not run its fixed steps"]
    hits = re.findall(r"^Ball hit (.*?)\s*$", log_text, re.M)
    if hits != ["Ground"]:
        failures.append("'Ball hit Ground' must be logged exactly once; the log has %s" % (hits,))
    expected = free_fall(BALL_START_Y, len(rows))
    falling = [(row, y) for row, y in zip(rows, expected) if y >= REST_Y]
    if len(falling) < MIN_FREE_FALL_STEPS:
        failures.append("only %d steps before the ball reaches the plane" % len(falling))
    for (t, seen), y in falling:
        if abs(seen - y) > TRAJECTORY_TOLERANCE:
            failures.append("at t=%.6f the ball is at y=%.6f, the Euler steps give %.6f" % (t, seen, y))
            break
    resting = [(t, y) for t, y in rows if t >= REST_BY - 1e-6]
    if not resting:
        failures.append("the run ended before t=%.1f s: the ball's rest cannot be judged (run longer with -play-seconds)" % REST_BY)
    lowest = min(y for _, y in rows)
    if lowest < REST_Y - 10 * REST_TOLERANCE:
        failures.append("the ball passes through the plane: it reaches y=%.6f" % lowest)
    for t, y in resting:
        if abs(y - REST_Y) > REST_TOLERANCE:
            failures.append("at t=%.6f the ball is at y=%.6f, not resting at %.2f +- %.2f" % (t, y, REST_Y, REST_TOLERANCE))
            break
    return failures


# ---- Sound ----------------------------------------------------------------------------------

def strongest_frequency(samples, rate):
    window = np.hanning(len(samples))
    spectrum = np.abs(np.fft.rfft(samples * window))
    peak = int(np.argmax(spectrum))
    # The peak between bins: a parabola through the log magnitudes of the peak and its neighbours.
    if 0 < peak < len(spectrum) - 1:
        a, b, c = np.log(spectrum[peak - 1:peak + 2] + 1e-30)
        peak = peak + 0.5 * (a - c) / (a - 2 * b + c)
    return peak * rate / len(samples)


def check_sound(samples, rate):
    """samples: (frames, channels) floats."""
    if samples.size == 0:
        return ["the sound file is empty: nothing was written"]
    loud = np.nonzero(np.abs(samples).max(axis=1) >= SILENCE)[0]
    if loud.size == 0:
        return ["the sound file is silent: the tone did not play"]
    start = int(loud[0])
    length = int(TONE_SECONDS * rate)
    if start + length > samples.shape[0]:
        return ["the sound file ends %.3f s into the tone: the run quit before it finished" % ((samples.shape[0] - start) / rate)]
    failures = []
    middle = samples[start + int(0.1 * rate):start + int(0.9 * rate)]
    for channel in range(samples.shape[1]):
        frequency = strongest_frequency(middle[:, channel], rate)
        if abs(frequency - TONE_FREQUENCY) > 1.0:
            failures.append("the tone is wrong-pitched: channel %d peaks at %.2f Hz, not 440 +- 1" % (channel, frequency))
        rms = float(np.sqrt(np.mean(middle[:, channel] ** 2)))
        if abs(rms - TONE_RMS) > 0.05 * TONE_RMS:
            failures.append("channel %d has RMS %.4f, expected %.4f +- 5%%" % (channel, rms, TONE_RMS))
    # A few frames of the resampler's tail are allowed past the tone's length.
    tail = samples[start + length + 64:]
    if tail.size and np.abs(tail).max() >= SILENCE:
        late = start + length + 64 + int(np.nonzero(np.abs(tail).max(axis=1) >= SILENCE)[0][0])
        failures.append("the file is not silent after the tone: sound at %.3f s after its start" % ((late - start) / rate))
    return failures


def sound_command(path, rate, channels):
    if not os.path.exists(path):
        return ["the sound file %s was not written: no sound device was opened" % path]
    data = np.fromfile(path, dtype="<f4")
    if data.size % channels:
        return ["the sound file holds %d floats, not a whole number of %d-channel frames" % (data.size, channels)]
    return check_sound(data.reshape(-1, channels), rate)


# ---- Self-test ------------------------------------------------------------------------------

def synthetic_shadow_frame(ball, linear, shadows=True):
    plane, shadowed = scene_masks(ball)
    lit_colour, dark_colour = plane_colours(linear)
    pixels = np.zeros((frame.HEIGHT, frame.WIDTH, 3), dtype=np.int32)
    pixels[...] = frame.background()
    pixels[plane] = lit_colour
    if shadows:
        pixels[shadowed] = dark_colour
    return pixels


def synthetic_log(heights, hits=("Ground",)):
    lines = ["Ball t=%.6f y=%.6f" % (i * FIXED_STEP, y) for i, y in enumerate(heights)]
    return "\n".join(lines[:40] + ["Ball hit %s" % h for h in hits] + lines[40:]) + "\n"


def good_heights(steps):
    heights = free_fall(BALL_START_Y, steps)
    return [max(y, REST_Y) for y in heights]


def tone(rate, frequency=TONE_FREQUENCY, seconds=3.0, lead=0.4, amplitude=TONE_RMS * math.sqrt(2.0)):
    frames = int(seconds * rate)
    out = np.zeros((frames, 2), dtype=np.float32)
    start = int(lead * rate)
    n = np.arange(int(TONE_SECONDS * rate))
    out[start:start + n.size, :] = (amplitude * np.sin(2 * math.pi * frequency * n / rate))[:, None]
    return out


def self_test():
    problems = []

    def expect(failures, cause, what):
        if cause is None and failures:
            problems.append("%s fails: %s" % (what, failures[0]))
        elif cause is not None and not any(cause in line for line in failures):
            problems.append("%s is not reported as '%s': %s" % (what, cause, failures[:1]))

    ball = (-1.2, 2.4, -0.8)
    for linear in (False, True):
        expect(check_shadow(synthetic_shadow_frame(ball, linear), ball, linear), None, "a shadowed frame")
        expect(check_shadow(synthetic_shadow_frame(ball, linear, shadows=False), ball, linear), "the shadow is missing",
               "a frame without the shadow")
        expect(check_shadow(synthetic_shadow_frame(ball, linear, shadows=False), ball, linear, shadows_on=False), None,
               "an unshadowed frame with shadows off")
    dimmed = synthetic_shadow_frame(ball, False)
    dimmed[200:, :] -= 8
    expect(check_shadow(dimmed, ball, False), "lit plane pixels", "a frame with its lit plane 8 darker")
    folder = tempfile.mkdtemp()
    png = os.path.join(folder, "frame.png")
    pixels = synthetic_shadow_frame(ball, False).astype(np.uint8)
    frame.write_png(png, frame.Image(frame.WIDTH, frame.HEIGHT, 2, [bytearray(row.tobytes()) for row in pixels]))
    log = os.path.join(folder, "frame.log")
    with open(log, "w") as f:
        f.write("Ball capture pos=-1.200000,2.400000,-0.800000\n")
    expect(shadow_command(png, log, False, True), None, "a shadowed frame read from its PNG")

    steps = int(3.0 / FIXED_STEP) + 1
    expect(check_physics(synthetic_log(good_heights(steps))), None, "a ball that falls and rests")
    expect(check_physics(synthetic_log(free_fall(BALL_START_Y, steps), hits=())), "passes through the plane",
           "a ball that falls through the plane")
    expect(check_physics(synthetic_log(good_heights(steps), hits=("Ground", "Ground"))), "exactly once", "a hit logged twice")
    slow = [BALL_START_Y + (y - BALL_START_Y) * 0.99 for y in good_heights(steps)]
    expect(check_physics(synthetic_log(slow)), "Euler steps", "a fall 1% slow")
    expect(check_physics(synthetic_log(good_heights(60))), "ended before", "a run too short to rest")

    for rate in (KIT_RATE, 44100):
        expect(check_sound(tone(rate), rate), None, "a 440 Hz tone at %d Hz" % rate)
    expect(check_sound(np.zeros((KIT_RATE * 3, 2), dtype=np.float32), KIT_RATE), "silent", "a silent file")
    expect(check_sound(tone(KIT_RATE, frequency=442.0), KIT_RATE), "wrong-pitched", "a 442 Hz tone")
    expect(check_sound(tone(KIT_RATE, amplitude=0.5), KIT_RATE), "RMS", "a tone without the volume")
    looped = tone(KIT_RATE)
    looped[int(1.4 * KIT_RATE):int(1.6 * KIT_RATE)] = 0.1
    expect(check_sound(looped, KIT_RATE), "not silent after", "a tone that goes on")
    return problems


def report(failures, success):
    for line in failures:
        print("FAIL: " + line)
    if not failures:
        print(success)
    return 1 if failures else 0


def option(argv, name, default):
    if name in argv and argv.index(name) + 1 < len(argv):
        return argv[argv.index(name) + 1]
    return default


def main(argv):
    if len(argv) == 2 and argv[1] == "self-test":
        problems = self_test()
        return report(problems, "sample game checker self-test: passed")
    if len(argv) >= 3 and argv[1] == "shadow" and "--log" in argv:
        shadows_on = "--no-shadows" not in argv
        linear = "--linear" in argv
        return report(shadow_command(argv[2], option(argv, "--log", ""), linear, shadows_on),
                      "the ground plane matches the %s formula (%s space)" % ("shadow" if shadows_on else "unshadowed", "linear" if linear else "gamma"))
    if len(argv) == 3 and argv[1] == "physics":
        with open(argv[2], "r", errors="replace") as f:
            return report(check_physics(f.read()), "the ball falls by the Euler steps and rests on the plane")
    if len(argv) >= 3 and argv[1] == "sound":
        rate = option(argv, "--rate", str(KIT_RATE))
        channels = option(argv, "--channels", str(KIT_CHANNELS))
        if not rate.isdigit() or not channels.isdigit() or int(rate) <= 0 or int(channels) <= 0:
            print("--rate and --channels take positive whole numbers", file=sys.stderr)
            return 2
        return report(sound_command(argv[2], int(rate), int(channels)), "the tone plays at 440 Hz at its volume, then silence")
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
