#!/usr/bin/env python3
"""Checks what the sample game shows, simulates and plays beyond its first frame, from the formulas.

The world (kept in step with tools/data-folder-builder/SampleGameWorld.cpp, SampleGameArm.cpp and
SampleFrameContent.cpp): a ground box 8 x 0.02 x 8 centred at (0, -0.51, 0) of texel (200, 200, 200),
whose top y = -0.5 the unit cube shadows under the directional light L = (-1, 2, 3)/sqrt(14); a ball
of radius 0.25 dropped from y = 2.5; a 1 s tone of 440 Hz at amplitude 0.5, played at volume 0.8 in
2D; an arm of two 0.5 bones from Root (1.2, -0.5, -0.6) whose elbow bends about z from 0 to 90
degrees over 1 s after "Go"; particles from (-1, -0.4, -0.9) rising at 1 unit/s, 10 a second.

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
  sound RAW [--rate R] [--channels C | --log LOG]
      The file is 32-bit float samples of C interleaved channels at R Hz (the sound kit's output
      format: stereo at 48000 Hz unless told otherwise; with --log, the rate and channels of the
      player's "AudioManager: Using ...: ..., R Hz, C channels, float32" line). Over the middle 0.8 s of the tone the
      strongest frequency is 440 Hz +- 1 on every channel and each channel's RMS is
      0.5 * 0.8 / sqrt(2) * 1 / sqrt(2) +- 5%; after the tone the file is silent (|x| < 1e-4).
  arm LOG
      With s the time since "Go" clamped to [0, 1] and theta = 90 deg * (3 s^2 - 2 s^3) (the Hermite
      form of two keys with flat tangents), every "Arm t=<s> tip=<p>" line has
      p = Root + (0, 0.5, 0) + Rz(theta) (0, 0.5, 0), and the "Arm baked=<v>" line after it the tip-ring
      vertex 12 turned by theta about the elbow, both within 1e-4; the "Arm rest tip=" lines before
      "Go" show the rest position; the log shows s >= 1 and no warning of the Animator.
  particles LOG [--same-as OTHER_LOG]
      The "Particles n=<n>" list at 1.0 s holds as many particles as the emission rule gives for
      rate 10 over 50 steps of 0.02 s (a float accumulator of rate x step whose whole part is
      emitted), each aged a multiple of the step (its emission step's age, within 1e-6), at
      origin + (0, age, 0) within 1e-4 in y and within the shape's smallest radius 0.01 across;
      with --same-as, the other run's list is the same, byte for byte.
  pixels PNG --log LOG
      Each particle of the captured frame's list ("P capture") that neither the cube nor the ball
      hides has a magenta pixel (255, 0, 255) +- 3 within 2 pixels of its projected centre; the
      arm's colour (blue above red and green) covers the projected "Arm capture tip=" within 2 pixels.
  ui PNG --log LOG [--linear]
  layout LOG
      The canvas quad's pixels and the text's rectangle and pixels (check_sample_ui.py); layout judges
      the quad's logged place and the text rectangle's extent from the log alone (batch mode).
  sprite LOG, tiles PNG --log LOG
      The sprite falling onto the tile row, and the row's and the resting sprite's pixels (the agent's
      body, at its logged capture position, left out): see check_sample_2d.py.
  agent LOG, agent-body PNG --log LOG [--linear]
      The agent's walk round the cube to its target, and its body's pixels at its logged capture
      position: see check_sample_agent.py.
  self-test
      Each check passes on data made from its own formula and fails, naming the cause, on a missing
      shadow, a ball that passes through the plane, a silent or a wrong-pitched file, an arm that
      does not move, a transition that never fires, particles that are missing or move wrongly.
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
import check_sample_2d as sample_2d  # noqa: E402
import check_sample_agent as sample_agent  # noqa: E402
import check_sample_ui as ui  # noqa: E402
import log_numbers  # noqa: E402
from log_numbers import non_finite_failures  # noqa: E402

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


def check_shadow(pixels, ball_centre, linear, shadows_on=True, covered=None, counts=None):
    """Answers failure lines for an (HEIGHT, WIDTH, 3) frame; `covered` marks pixels that the arm
    and the particles may hide, which are not judged. A `counts` dict receives the numbers of
    shadowed and lit plane pixels judged."""
    plane, shadowed = scene_masks(ball_centre)
    if covered is not None:
        plane = plane & ~covered
    if not shadows_on:
        shadowed = np.zeros_like(shadowed)
    keep = judged(plane, shadowed)
    lit_colour, dark_colour = plane_colours(linear)
    expected = np.where(shadowed[..., None], dark_colour, lit_colour)
    wrong = keep & (np.abs(pixels - expected) > COLOUR_TOLERANCE).any(axis=-1)
    failures = []
    dark_judged = int((keep & shadowed).sum())
    if counts is not None:
        counts.update(shadowed=dark_judged, lit=int((keep & ~shadowed).sum()))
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
        log_text = f.read()
    failures = non_finite_failures(log_text, ("Ball ", "Arm ", "Particles ", "P "))
    if failures:
        return failures
    ball = logged_ball(log_text)
    if ball is None:
        return ["the log has no 'Ball capture pos=' line: the ball's pixels cannot be left out"]
    covered = covered_by_arm_and_particles(log_text) | tile_pixels()[0] | sprite_pixels()[0] | ui.covered_by_ui() | \
        sample_agent.covered_by_body(log_text, (frame.HEIGHT, frame.WIDTH))
    counts = {}
    failures = check_shadow(image_array(image), ball, linear, shadows_on, covered, counts)
    print("judged %d shadowed and %d lit plane pixels" % (counts["shadowed"], counts["lit"]))
    return failures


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
    failures = non_finite_failures(log_text, ("Ball ",))
    if failures:
        return failures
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


# The player's line for an opened sound device, with the format its recording is in.
OPENED_FORMAT = re.compile(r"^AudioManager: Using [^:\n]+: .*, (\d+) Hz, (\d+) channels, float32$", re.M)


def opened_sound_format(log):
    """(rate, channels) from the player's log, or None when the line is missing."""
    found = OPENED_FORMAT.search(log)
    return (int(found.group(1)), int(found.group(2))) if found else None


def sound_command(path, rate, channels):
    if not os.path.exists(path):
        return ["the sound file %s was not written: no sound device was opened" % path]
    data = np.fromfile(path, dtype="<f4")
    if data.size % channels:
        return ["the sound file holds %d floats, not a whole number of %d-channel frames" % (data.size, channels)]
    return check_sound(data.reshape(-1, channels), rate)


# ---- Arm ------------------------------------------------------------------------------------

ARM_ROOT = (1.2, -0.5, -0.6)
ARM_BONE = 0.5
ARM_TIP_VERTEX = (-0.1, 1.0, -0.1)
BEND_DEGREES = 90.0
ARM_TOLERANCE = 1e-4
ARM_COLOUR_MARGIN = 20


def bend_angle(since):
    s = min(max(since, 0.0), 1.0)
    return math.radians(BEND_DEGREES * (3.0 * s * s - 2.0 * s * s * s))


def turned_about_elbow(local, theta):
    """A point of the arm in the root's space, above the elbow, turned by theta about z there."""
    x, y, z = local[0], local[1] - ARM_BONE, local[2]
    c, s = math.cos(theta), math.sin(theta)
    return (ARM_ROOT[0] + c * x - s * y, ARM_ROOT[1] + ARM_BONE + s * x + c * y, ARM_ROOT[2] + z)


def expected_tip(since):
    return turned_about_elbow((0.0, 2.0 * ARM_BONE, 0.0), bend_angle(since))


VECTOR = r"(-?[0-9.]+),(-?[0-9.]+),(-?[0-9.]+)"


def parse_vector(groups):
    return tuple(float(v) for v in groups)


def far(a, b, tolerance):
    return any(abs(x - y) > tolerance for x, y in zip(a, b))


def game_lines(log_text):
    """The log without its blank lines and the source locations the log adds after each message."""
    return "\n".join(line for line in log_text.splitlines() if line.strip() and not line.startswith("(Filename: ")) + "\n"


def check_arm(log_text):
    log_text = game_lines(log_text)
    failures = non_finite_failures(log_text, ("Arm ",))
    if failures:
        return failures
    rest = [parse_vector(m) for m in re.findall(r"^Arm rest tip=" + VECTOR + r"\s*$", log_text, re.M)]
    rows = []
    for m in re.finditer(r"^Arm t=(-?[0-9.]+) tip=" + VECTOR + r"\s*\n^Arm baked=" + VECTOR + r"\s*$", log_text, re.M):
        rows.append((float(m.group(1)), parse_vector(m.group(2, 3, 4)), parse_vector(m.group(5, 6, 7))))
    if not rest and not rows:
        return ["the log has no 'Arm' lines: the arm's script did not run"]
    resting = expected_tip(0.0)
    for tip in rest:
        if far(tip, resting, ARM_TOLERANCE):
            failures.append("before 'Go' the tip is at %s, not at the rest position %s" % (tip, resting))
            break
    if not rows:
        return failures + ["the log has no 'Arm t=' lines: the trigger 'Go' was never set"]
    if all(not far(tip, resting, ARM_TOLERANCE) for _, tip, _ in rows):
        failures.append("the arm does not move: the tip stays at its rest position %s over %d frames after 'Go' "
                        "(the transition never fired or the clip does not play)" % (resting, len(rows)))
        return failures
    for since, tip, baked in rows:
        theta = bend_angle(since)
        want = expected_tip(since)
        if far(tip, want, ARM_TOLERANCE):
            failures.append("at %.6f s after 'Go' the tip is at %s, the bend of %.4f degrees gives %s" %
                            (since, tip, math.degrees(theta), tuple(round(v, 6) for v in want)))
            break
        want = turned_about_elbow(ARM_TIP_VERTEX, theta)
        if far(baked, want, ARM_TOLERANCE):
            failures.append("at %.6f s after 'Go' the baked vertex 12 is at %s, the skinning of the bend gives %s" %
                            (since, baked, tuple(round(v, 6) for v in want)))
            break
    if max(since for since, _, _ in rows) < 1.0:
        failures.append("the run ended %.3f s after 'Go', before the 1 s bend finished" % max(since for since, _, _ in rows))
    warnings = [line for line in log_text.splitlines()
                if re.search(r"Animator|state machine|[Tt]ransition", line) and not line.startswith("Arm ")]
    if warnings:
        failures.append("the Animator warned: %s" % warnings[0].strip())
    return failures


# ---- Particles ------------------------------------------------------------------------------

PARTICLE_ORIGIN = (-1.0, -0.4, -0.9)
EMISSION_RATE = 10.0
PARTICLE_SPEED = 1.0
FRAME_STEP = 0.02
LIST_TIME = 1.0
# The shape's radius is raised to its floor of 0.01: particles start that far from the centre at most.
SHAPE_RADIUS_FLOOR = 0.01
PARTICLE_TOLERANCE = 1e-4
AGE_TOLERANCE = 1e-6
MAGENTA = (255, 0, 255)
PIXEL_REACH = 2
MIN_VISIBLE_PARTICLES = 3


def emission_steps(steps, rate=EMISSION_RATE, step=FRAME_STEP):
    """(count, births) of the emission over `steps` steps, as the emission rule counts them in
    single precision: each step advances the cycle time t by the step, adds rate x (t1 - t0) to the
    accumulator and emits its whole part, keeping the fraction. The j-th particle of a step is born
    a fraction clamp((j + accumulator) / amount, 0, 1) of the step before its end."""
    f32 = np.float32
    time, accumulator, births = f32(0.0), f32(0.0), []
    for _ in range(steps):
        after = f32(time + f32(step))
        amount = f32(f32(rate) * f32(after - time))
        accumulator = f32(accumulator + amount)
        count = int(np.floor(np.float64(accumulator)))
        accumulator = f32(accumulator - f32(count))
        interval = f32(1.0) / amount if amount >= f32(0.0001) else f32(1.0)
        for j in range(count):
            fraction = min(max(float(f32(f32(f32(j) + accumulator) * interval)), 0.0), 1.0)
            births.append(float(after) - fraction * step)
        time = after
    return len(births), births, float(time)


def steps_at(seconds):
    """The system's steps by game time `seconds`: one per frame of the fixed clock, the first in the
    first frame (loading the level before it takes none)."""
    return int(round(seconds / FRAME_STEP))


def expected_ages(steps):
    """The ages of the live particles after `steps` steps, oldest first (none dies within 1 s)."""
    _, births, now = emission_steps(steps)
    return sorted((now - birth for birth in births), reverse=True)


def particle_lists(log_text, head, line):
    """Each logged list as [(age, (x, y, z))], with the raw lines."""
    lists = []
    lines = game_lines(log_text).splitlines()
    for i, text in enumerate(lines):
        m = re.match(r"^" + head + r"([0-9]+)\s*$", text)
        if not m:
            continue
        entries, raw = [], [text.strip()]
        for follow in lines[i + 1:]:
            if not follow.strip():
                continue
            p = re.match(r"^" + line + r"(-?[0-9.]+) pos=" + VECTOR + r"\s*$", follow)
            if not p:
                break
            entries.append((float(p.group(1)), parse_vector(p.group(2, 3, 4))))
            raw.append(follow.strip())
        lists.append((int(m.group(1)), entries, raw))
    return lists


def check_particles(log_text, other_text=None):
    failures = non_finite_failures(log_text, ("Particles ", "P "))
    if failures:
        return failures
    lists = particle_lists(log_text, "Particles n=", "P age=")
    if not lists:
        return ["the log has no 'Particles n=' line: the particle script did not list the particles"]
    count, entries, raw = lists[0]
    failures = []
    if count != len(entries):
        failures.append("'Particles n=%d' is followed by %d particle lines" % (count, len(entries)))
    steps = steps_at(LIST_TIME)
    ages = expected_ages(steps)
    if count == 0:
        return failures + ["the particles are missing: none live at %.1f s, the emission rule gives %d" % (LIST_TIME, len(ages))]
    if count != len(ages):
        failures.append("%d particles live at %.1f s, the emission rule gives %d for rate %g over %d steps of %g s" %
                        (count, LIST_TIME, len(ages), EMISSION_RATE, steps, FRAME_STEP))
    seen_ages = sorted((age for age, _ in entries), reverse=True)
    for age in seen_ages:
        if abs(age - FRAME_STEP * round(age / FRAME_STEP)) > AGE_TOLERANCE + 5e-7:
            failures.append("a particle is %.6f s old, not a multiple of the %g s step" % (age, FRAME_STEP))
            break
    if len(seen_ages) == len(ages) and any(abs(a - b) > AGE_TOLERANCE + 5e-7 for a, b in zip(seen_ages, ages)):
        failures.append("the particles are aged %s, their births in the emission steps give %s" % (seen_ages, [round(a, 6) for a in ages]))
    for age, pos in entries:
        rise = PARTICLE_ORIGIN[1] + PARTICLE_SPEED * age
        across = math.hypot(pos[0] - PARTICLE_ORIGIN[0], pos[2] - PARTICLE_ORIGIN[2])
        if abs(pos[1] - rise) > PARTICLE_TOLERANCE or across > SHAPE_RADIUS_FLOOR + PARTICLE_TOLERANCE:
            failures.append("a particle %.6f s old is at %s, it moves wrongly: expected y %.6f within %g of the "
                            "emitter's axis" % (age, pos, rise, SHAPE_RADIUS_FLOOR))
            break
    if other_text is not None:
        others = particle_lists(other_text, "Particles n=", "P age=")
        if not others:
            failures.append("the second run has no 'Particles n=' list")
        elif others[0][2] != raw:
            difference = next((a, b) for a, b in zip(raw + [""] * len(others[0][2]), others[0][2] + [""] * len(raw)) if a != b)
            failures.append("the second run lists other particles: '%s' against '%s' (is the seed fixed?)" % difference)
    return failures


# ---- Pixels of the arm and the particles ----------------------------------------------------

def hidden(point, ball_centre):
    """Whether the cube or the ball lies between the camera and the point."""
    origin = np.array(frame.CAMERA)
    offset = np.array(point) - origin
    distance = float(np.linalg.norm(offset))
    direction = offset / distance
    t_cube = float(box_hit(origin, direction, (-CUBE_HALF,) * 3, (CUBE_HALF,) * 3))
    t_ball = float(sphere_hit(origin, direction, ball_centre, BALL_RADIUS)) if ball_centre is not None else math.inf
    return min(t_cube, t_ball) < distance - 1e-3


def near_pixels(pixels, x, y):
    height, width = pixels.shape[:2]
    column, row = int(math.floor(x)), int(math.floor(y))
    return pixels[max(0, row - PIXEL_REACH):min(height, row + PIXEL_REACH + 1), max(0, column - PIXEL_REACH):min(width, column + PIXEL_REACH + 1)]


def check_arm_and_particle_pixels(pixels, log_text):
    failures = non_finite_failures(log_text, ("Particles ", "P ", "Arm ", "Ball "))
    if failures:
        return failures
    lists = particle_lists(log_text, "Particles capture n=", "P capture age=")
    if not lists:
        return ["the log has no 'Particles capture n=' line: the captured frame's particles are unknown"]
    ball = logged_ball(log_text)
    visible = 0
    for age, pos in lists[-1][1]:
        x, y = frame.project(pos)
        if hidden(pos, ball) or not (0 <= x < frame.WIDTH and 0 <= y < frame.HEIGHT):
            continue
        visible += 1
        block = near_pixels(pixels, x, y)
        if not (np.abs(block - np.array(MAGENTA)) <= COLOUR_TOLERANCE).all(axis=-1).any():
            failures.append("the particle %.2f s old at %s has no magenta pixel within %d pixels of (%.1f, %.1f)" %
                            (age, pos, PIXEL_REACH, x, y))
    if visible < MIN_VISIBLE_PARTICLES:
        failures.append("only %d particles of the captured frame can be seen, fewer than %d" % (visible, MIN_VISIBLE_PARTICLES))
    tips = re.findall(r"^Arm capture tip=" + VECTOR + r"\s*$", log_text, re.M)
    if not tips:
        return failures + ["the log has no 'Arm capture tip=' line: the arm's pixels cannot be judged"]
    x, y = frame.project(parse_vector(tips[-1]))
    block = near_pixels(pixels, x, y).reshape(-1, 3)
    arm_like = (block[:, 2] > block[:, 0] + ARM_COLOUR_MARGIN) & (block[:, 2] > block[:, 1] + ARM_COLOUR_MARGIN // 2)
    not_sky = (np.abs(block - np.array(frame.background())) > COLOUR_TOLERANCE).any(axis=-1)
    if not (arm_like & not_sky).any():
        failures.append("the arm does not cover its projected tip (%.1f, %.1f): the pixels there are %s" %
                        (x, y, [tuple(p) for p in block[:3]]))
    return failures


COVER_MARGIN = 3


def arm_points(log_text):
    """Points of the arm at its logged capture pose; none without the pose."""
    points = []
    tips = re.findall(r"^Arm capture tip=" + VECTOR + r"\s*$", log_text, re.M)
    if tips:
        tip = parse_vector(tips[-1])
        theta = math.atan2(-(tip[0] - ARM_ROOT[0]), tip[1] - ARM_ROOT[1] - ARM_BONE)
        for x in np.linspace(-0.1, 0.1, 5):
            for y in np.linspace(0.0, 1.0, 21):
                for z in np.linspace(-0.1, 0.1, 5):
                    local = (x, y, z)
                    points.append(turned_about_elbow(local, theta) if y > 0.5 else tuple(a + b for a, b in zip(ARM_ROOT, local)))
    return points


def covered_by_points(points):
    covered = np.zeros((frame.HEIGHT, frame.WIDTH), dtype=bool)
    for point in points:
        x, y = frame.project(point)
        column, row = int(math.floor(x)), int(math.floor(y))
        covered[max(0, row - COVER_MARGIN):max(0, row + COVER_MARGIN + 1), max(0, column - COVER_MARGIN):max(0, column + COVER_MARGIN + 1)] = True
    return covered


def covered_by_arm_and_particles(log_text):
    """The pixels near the arm (at its logged capture pose) and the captured frame's particles."""
    points = arm_points(log_text)
    lists = particle_lists(log_text, "Particles capture n=", "P capture age=")
    if lists:
        points += [pos for _, pos in lists[-1][1]]
    return covered_by_points(points)


def grown(mask, margin):
    """The mask with every pixel within `margin` (in x and y) of one of its pixels."""
    out = mask.copy()
    height, width = mask.shape
    for dy in range(-margin, margin + 1):
        for dx in range(-margin, margin + 1):
            ys = slice(max(0, dy), height + min(0, dy))
            yd = slice(max(0, -dy), height + min(0, -dy))
            xs = slice(max(0, dx), width + min(0, dx))
            xd = slice(max(0, -dx), width + min(0, -dx))
            out[yd, xd] |= mask[ys, xs]
    return out


def depth_tie_pixels(log_text, ball_centre):
    """Where two surfaces may lie within one depth step of each other, so that which one is nearer
    turns on how each device rounds depth: the arm's two bones, which cross at the elbow, and the
    edge of the cube's shadow (the cube's bottom meets the ground there, and the two shadow maps
    round its depth apart)."""
    plane, shadowed = scene_masks(ball_centre)
    shadow_edge = grown(shadowed, 1) & grown(plane & ~shadowed, 1)
    return covered_by_points(arm_points(log_text)) | shadow_edge


def check_against_reference(pixels, reference, log_text, tolerance):
    """Failure lines when a pixel of `pixels` differs from `reference` by more than `tolerance` in
    a channel anywhere but at a possible depth tie."""
    ball = logged_ball(log_text)
    if ball is None:
        return ["the log has no 'Ball capture pos=' line: the depth ties cannot be placed"]
    beyond = (np.abs(pixels.astype(np.int32) - reference.astype(np.int32)) > tolerance).any(axis=2)
    stray = beyond & ~depth_tie_pixels(log_text, ball)
    if not stray.any():
        return []
    rows, columns = np.nonzero(stray)
    return ["%d pixels differ by more than %d away from any depth tie; the first at (%d, %d): %s and %s" %
            (len(rows), tolerance, columns[0], rows[0], tuple(int(v) for v in pixels[rows[0], columns[0]]),
             tuple(int(v) for v in reference[rows[0], columns[0]]))]


def compare_command(path, reference_path, log_path, tolerance):
    images = []
    for each in (path, reference_path):
        pixels, failures = read_capture(each)
        if failures:
            return failures
        images.append(pixels)
    with open(log_path, "r", errors="replace") as f:
        return check_against_reference(images[0], images[1], f.read(), tolerance)


def tile_pixels():
    """(covered, shown) of the 2D corner's tile row in the capture."""
    return sample_2d.tile_pixels(np.array(frame.CAMERA), camera_rays(), GROUND_TOP, GROUND_HALF)


def sprite_pixels():
    """(covered, shown) of the 2D corner's sprite at rest in the capture."""
    return sample_2d.sprite_pixels(np.array(frame.CAMERA), camera_rays())


def read_capture(path):
    """(pixels, failures) of the captured frame at `path`."""
    if not os.path.exists(path):
        return None, ["the capture failed: no PNG at %s" % path]
    try:
        image = frame.read_png(path)
    except frame.PngError as error:
        return None, ["the capture is no readable PNG: %s" % error]
    if (image.width, image.height) != (frame.WIDTH, frame.HEIGHT):
        return None, ["the PNG is %d x %d, expected %d x %d" % (image.width, image.height, frame.WIDTH, frame.HEIGHT)]
    return image_array(image), []


def tiles_command(path, log_path):
    pixels, failures = read_capture(path)
    if pixels is None:
        return failures
    with open(log_path, "r", errors="replace") as f:
        body = sample_agent.covered_by_body(f.read(), pixels.shape[:2])
    return sample_2d.check_tiles(pixels, tile_pixels()[1] & ~body) + sample_2d.check_sprite_pixels(pixels, sprite_pixels()[1] & ~body)


def agent_body_command(path, log_path, linear):
    pixels, failures = read_capture(path)
    if pixels is None:
        return failures
    with open(log_path, "r", errors="replace") as f:
        return sample_agent.check_body(pixels, f.read(), linear)


def pixels_command(path, log_path):
    if not os.path.exists(path):
        return ["the capture failed: no PNG at %s" % path]
    try:
        image = frame.read_png(path)
    except frame.PngError as error:
        return ["the capture is no readable PNG: %s" % error]
    with open(log_path, "r", errors="replace") as f:
        return check_arm_and_particle_pixels(image_array(image), f.read())


def ui_command(path, log_path, linear):
    if not os.path.exists(path):
        return ["the capture failed: no PNG at %s" % path]
    try:
        image = frame.read_png(path)
    except frame.PngError as error:
        return ["the capture is no readable PNG: %s" % error]
    if (image.width, image.height) != (ui.WIDTH, ui.HEIGHT):
        return ["the PNG is %d x %d, expected %d x %d" % (image.width, image.height, ui.WIDTH, ui.HEIGHT)]
    with open(log_path, "r", errors="replace") as f:
        return ui.check_ui(image_array(image), f.read(), ui.font_metrics(), linear)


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

    # Pixels beyond the bound against a reference frame: at the arm or the shadow's edge they
    # pass, anywhere else one pixel fails.
    capture_log = synthetic_capture_log()
    logged = logged_ball(capture_log)
    reference = synthetic_shadow_frame(logged, False)
    ties = depth_tie_pixels(capture_log, logged)
    plane, shadowed = scene_masks(logged)
    for what, where, cause in (("at the arm", covered_by_points(arm_points(capture_log)), None),
                               ("on the shadow's edge", grown(shadowed, 1) & grown(plane & ~shadowed, 1), None),
                               ("inside the shadow", shadowed & ~grown(ties, 2), "away from any depth tie"),
                               ("on the sky", ~plane & ~grown(ties, 2), "away from any depth tie")):
        rows, columns = np.nonzero(where)
        changed = reference.copy()
        changed[rows[len(rows) // 2], columns[len(rows) // 2]] += 40
        expect(check_against_reference(changed, reference, capture_log, 8), cause, "a pixel changed %s" % what)
    expect(check_against_reference(reference, reference, capture_log, 8), None, "an equal frame")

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
    for log, wanted in (("AudioManager: Using SDL disk: System audio output device, 44100 Hz, 1 channels, float32\n", (44100, 1)),
                        ("AudioManager: Using Unknown: No sound\n", None)):
        if opened_sound_format(log) != wanted:
            problems.append("the opened-format line %r reads as %r" % (log, opened_sound_format(log)))
    expect(check_sound(tone(KIT_RATE, frequency=442.0), KIT_RATE), "wrong-pitched", "a 442 Hz tone")
    expect(check_sound(tone(KIT_RATE, amplitude=0.5), KIT_RATE), "RMS", "a tone without the volume")
    looped = tone(KIT_RATE)
    looped[int(1.4 * KIT_RATE):int(1.6 * KIT_RATE)] = 0.1
    expect(check_sound(looped, KIT_RATE), "not silent after", "a tone that goes on")

    expect(check_arm(synthetic_arm_log()), None, "an arm that bends")
    expect(check_arm(synthetic_arm_log(moves=False)), "does not move", "an arm that does not move")
    expect(check_arm(synthetic_arm_log(fires=False)), "never set", "a trigger that is never set")
    expect(check_arm(synthetic_arm_log(speed=1.1)), "the bend of", "a bend 10% fast")
    expect(check_particles(synthetic_particle_log()), None, "particles by the emission rule")
    expect(check_particles(synthetic_particle_log(), synthetic_particle_log()), None, "a second run with the same particles")
    expect(check_particles(synthetic_particle_log(count=0)), "missing", "no particles")
    expect(check_particles(synthetic_particle_log(count=len(expected_ages(steps_at(LIST_TIME))) - 1)), "the emission rule gives",
           "one particle too few")
    expect(check_particles(synthetic_particle_log(speed=1.05)), "moves wrongly", "particles 5% fast")
    expect(check_particles(synthetic_particle_log(), synthetic_particle_log(shift=0.001)), "second run", "a run with other particles")
    capture_log = synthetic_capture_log()
    expect(check_arm_and_particle_pixels(synthetic_capture_frame(capture_log), capture_log), None, "a frame with its particles and arm")
    expect(check_arm_and_particle_pixels(synthetic_capture_frame(capture_log, particles=False), capture_log), "no magenta pixel",
           "a frame without its particles")
    expect(check_arm_and_particle_pixels(synthetic_capture_frame(capture_log, arm=False), capture_log), "does not cover",
           "a frame without its arm")
    # A value that is no finite number, in any line a check parses, fails that check and names the line.
    for check, line in ((check_physics, "Ball t=0.020000 y=NaN"), (check_arm, "Arm t=0.100000 tip=Infinity,0.000000,0.000000"),
                        (check_particles, "P age=NaN pos=0.000000,0.000000,0.000000"),
                        (sample_2d.check_sprite, "Sprite t=0.020000 y=-Infinity"),
                        (sample_agent.check_agent, "Agent t=0.020000 pos=NaN,-0.486667,NaN"),
                        (lambda log: ui.layout_command(log, None), "UI quad pos=NaN,8.000000,0.000000 size=48.000000,16.000000")):
        expect(check(line + "\n"), "not a finite number: '%s'" % line, "a log with '%s'" % line)
    problems += log_numbers.self_test()
    problems += ui.self_test()
    problems += sample_2d.self_test(np.array(frame.CAMERA), camera_rays(), GROUND_TOP, GROUND_HALF, frame.background())
    problems += sample_agent.self_test()
    return problems


def synthetic_capture_log():
    lines = ["Ball capture pos=-1.200000,-0.250000,-0.800000", "Arm capture tip=%.6f,%.6f,%.6f" % expected_tip(0.7)]
    ages = expected_ages(steps_at(1.2))
    lines.append("Particles capture n=%d" % len(ages))
    for age in ages:
        lines.append("P capture age=%.6f pos=%.6f,%.6f,%.6f" % (age, PARTICLE_ORIGIN[0], PARTICLE_ORIGIN[1] + age, PARTICLE_ORIGIN[2]))
    return "\n".join(lines) + "\n"


def synthetic_capture_frame(log_text, particles=True, arm=True):
    pixels = np.zeros((frame.HEIGHT, frame.WIDTH, 3), dtype=np.int32)
    pixels[...] = frame.background()
    points = []
    if particles:
        points += [(pos, MAGENTA) for _, pos in particle_lists(log_text, "Particles capture n=", "P capture age=")[-1][1]]
    if arm:
        tip = parse_vector(re.findall(r"^Arm capture tip=" + VECTOR + r"\s*$", log_text, re.M)[-1])
        points.append((tip, (60, 110, 170)))
    for pos, colour in points:
        x, y = frame.project(pos)
        pixels[int(y) - 1:int(y) + 2, int(x) - 1:int(x) + 2] = colour
    return pixels


def synthetic_arm_log(moves=True, fires=True, speed=1.0):
    lines = ["Arm rest tip=%.6f,%.6f,%.6f" % expected_tip(0.0)] * 3
    if fires:
        for frame_index in range(60):
            since = frame_index * FRAME_STEP
            theta = bend_angle(since * speed) if moves else 0.0
            lines.append("Arm t=%.6f tip=%.6f,%.6f,%.6f" % ((since,) + turned_about_elbow((0.0, 1.0, 0.0), theta)))
            lines.append("Arm baked=%.6f,%.6f,%.6f" % turned_about_elbow(ARM_TIP_VERTEX, theta))
    return "\n".join(lines) + "\n"


def synthetic_particle_log(count=None, speed=PARTICLE_SPEED, shift=0.0):
    ages = expected_ages(steps_at(LIST_TIME))
    ages = ages[:count] if count is not None else ages
    lines = ["Particles n=%d" % len(ages)]
    for age in ages:
        lines.append("P age=%.6f pos=%.6f,%.6f,%.6f" % (age, PARTICLE_ORIGIN[0] + 0.005 + shift, PARTICLE_ORIGIN[1] + speed * age, PARTICLE_ORIGIN[2]))
    return "\n".join(lines) + "\n"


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
        if "--log" in argv:
            with open(option(argv, "--log", ""), "r", errors="replace") as f:
                opened = opened_sound_format(f.read())
            if opened is None:
                return report(["the log does not say which sound format the device was opened with"], "")
            rate, channels = str(opened[0]), str(opened[1])
        if not rate.isdigit() or not channels.isdigit() or int(rate) <= 0 or int(channels) <= 0:
            print("--rate and --channels take positive whole numbers", file=sys.stderr)
            return 2
        return report(sound_command(argv[2], int(rate), int(channels)), "the tone plays at 440 Hz at its volume, then silence")
    if len(argv) == 3 and argv[1] == "arm":
        with open(argv[2], "r", errors="replace") as f:
            return report(check_arm(f.read()), "the arm rests, then bends by the Hermite curve about its elbow, skinned alike")
    if len(argv) >= 3 and argv[1] == "particles":
        other = None
        if "--same-as" in argv:
            with open(option(argv, "--same-as", ""), "r", errors="replace") as f:
                other = f.read()
        with open(argv[2], "r", errors="replace") as f:
            return report(check_particles(f.read(), other), "the particles are emitted by the rate rule and rise at their speed")
    if len(argv) >= 4 and argv[1] == "compare" and "--log" in argv:
        tolerance = option(argv, "--tolerance", "8")
        if not tolerance.isdigit():
            print("--tolerance takes a whole number", file=sys.stderr)
            return 2
        return report(compare_command(argv[2], argv[3], option(argv, "--log", ""), int(tolerance)),
                      "every pixel beyond %s of the reference frame is at a possible depth tie" % tolerance)
    if len(argv) >= 3 and argv[1] == "pixels" and "--log" in argv:
        return report(pixels_command(argv[2], option(argv, "--log", "")), "the particles show magenta and the arm covers its tip")
    if len(argv) >= 3 and argv[1] == "ui" and "--log" in argv:
        return report(ui_command(argv[2], option(argv, "--log", ""), "--linear" in argv), "the canvas quad and the text are where and as large as their formulas say")
    if len(argv) == 3 and argv[1] == "layout":
        with open(argv[2], "r", errors="replace") as f:
            return report(ui.layout_command(f.read(), ui.font_metrics()), "the quad lies where its anchors say and the text is as large as the font's metrics say")
    if len(argv) == 3 and argv[1] == "sprite":
        with open(argv[2], "r", errors="replace") as f:
            return report(sample_2d.check_sprite(f.read()), "the sprite falls by the 2D Euler steps, hits the tiles once and rests on them")
    if len(argv) == 3 and argv[1] == "agent":
        with open(argv[2], "r", errors="replace") as f:
            return report(sample_agent.check_agent(f.read()), "the agent walks round the cube and arrives in time")
    if len(argv) >= 3 and argv[1] == "tiles" and "--log" in argv:
        return report(tiles_command(argv[2], option(argv, "--log", "")), "the tile row and the sprite resting on it show their colours")
    if len(argv) >= 3 and argv[1] == "agent-body" and "--log" in argv:
        return report(agent_body_command(argv[2], option(argv, "--log", ""), "--linear" in argv), "the agent's body shows its lit colour where it stands")
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
