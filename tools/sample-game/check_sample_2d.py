"""The sample game's 2D corner, checked from the formulas (called from check_sample_game.py).

The set-up (kept in step with tools/data-folder-builder/SampleGame2D.cpp): a Grid of unit cells in
the plane z = 0, placed at (0.5, 0.5, 0), whose Tilemap holds the cells (-5..-3, -1), so its tiles
cover x -4.5..-1.5, y -0.5..0.5 (standing on the ground's top right of the cube in the first frame)
in the colour (90, 90, 160), colliding as grid cells; a sprite of 32 x 32 texels at 100 pixels per
unit (a 0.32 box) of the colour (250, 220, 40), dropped from (-3, 2, 0) under the 2D gravity -9.81
with fixed steps of 0.02 s.

  sprite LOG
      The "Sprite t=<t> y=<y>" lines follow the 2D world's semi-implicit Euler steps
      (v += g dt, then y += v dt) within 1e-4 as long as the steps keep the box above the tiles'
      top; from t = 2 s on the sprite rests at y = 0.5 + 0.16 +- 0.02 (the tiles' top plus half the
      box, within the 2D world's contact skin); "Sprite hit Tilemap" is logged exactly once.
  tiles PNG
      Every pixel whose ray meets the tile row before anything else, 1 pixel in from its outline,
      reads (90, 90, 160) +- 3; every pixel whose ray meets the sprite at its rest in the captured
      frame (game time 1.2 s), 1 pixel in from its outline grown by the rest's tolerance, reads
      (250, 220, 40) +- 3 (the sprite shader's unlit texel).
"""
import re

import numpy as np

from log_numbers import non_finite_failures

TILE_LOW = (-4.5, -0.5)
TILE_HIGH = (-1.5, 0.5)
TILE_Z = 0.0
TILE_COLOUR = (90, 90, 160)
TILE_TOLERANCE = 3
MIN_TILE_PIXELS = 4
TILES_NAME = "Tilemap"

SPRITE_X = -3.0
SPRITE_START_Y = 2.0
SPRITE_HALF = 0.16
SPRITE_COLOUR = (250, 220, 40)
MIN_SPRITE_PIXELS = 20
TILES_TOP = 0.5
REST_Y = TILES_TOP + SPRITE_HALF
REST_TOLERANCE = 0.02
REST_BY = 2.0
FIXED_STEP = 0.02
GRAVITY = -9.81
TRAJECTORY_TOLERANCE = 1e-4
MIN_FREE_FALL_STEPS = 20


def free_fall(start_y, steps):
    """The heights after 0..steps-1 semi-implicit Euler steps: v += g dt, then y += v dt."""
    heights, y, v = [], start_y, 0.0
    for _ in range(steps):
        heights.append(y)
        v += GRAVITY * FIXED_STEP
        y += v * FIXED_STEP
    return heights


def check_sprite(log_text):
    failures = non_finite_failures(log_text, ("Sprite ",))
    if failures:
        return failures
    rows = [(float(t), float(y)) for t, y in re.findall(r"^Sprite t=(-?[0-9.]+) y=(-?[0-9.]+)\s*$", log_text, re.M)]
    if not rows:
        return ["the log has no 'Sprite t=' lines: the sprite's script did not run its fixed steps"]
    failures = []
    hits = re.findall(r"^Sprite hit (.*?)\s*$", log_text, re.M)
    if hits != [TILES_NAME]:
        failures.append("'Sprite hit %s' must be logged exactly once; the log has %s" % (TILES_NAME, hits))
    lowest = min(y for _, y in rows)
    if lowest < TILES_TOP:
        failures.append("the sprite falls through the tiles: it reaches y=%.6f, below their top at %.2f" % (lowest, TILES_TOP))
    # A step that would take the box below the tiles' top is the first the contact changes.
    falling = [(row, y) for row, y in zip(rows, free_fall(SPRITE_START_Y, len(rows))) if y >= REST_Y]
    if len(falling) < MIN_FREE_FALL_STEPS:
        failures.append("only %d steps before the sprite reaches the tiles" % len(falling))
    for (t, seen), y in falling:
        if abs(seen - y) > TRAJECTORY_TOLERANCE:
            failures.append("at t=%.6f the sprite is at y=%.6f, the Euler steps give %.6f" % (t, seen, y))
            break
    resting = [(t, y) for t, y in rows if t >= REST_BY - 1e-6]
    if not resting:
        failures.append("the run ended before t=%.1f s: the sprite's rest cannot be judged (run longer with -play-seconds)" % REST_BY)
    for t, y in resting:
        if abs(y - REST_Y) > REST_TOLERANCE:
            failures.append("at t=%.6f the sprite is at y=%.6f, not resting at %.2f +- %.2f" % (t, y, REST_Y, REST_TOLERANCE))
            break
    return failures


def grown(mask, reach):
    out = mask.copy()
    height, width = mask.shape
    for dy in range(-reach, reach + 1):
        for dx in range(-reach, reach + 1):
            out[max(0, dy):height + min(0, dy), max(0, dx):width + min(0, dx)] |= \
                mask[max(0, -dy):height + min(0, -dy), max(0, -dx):width + min(0, -dx)]
    return out


def tile_pixels(origin, rays, ground_top, ground_half):
    """(covered, shown): the pixels within 1 pixel of where the tile row shows, which the other
    checks leave out, and those whose ray meets the tiles first, 1 pixel in from the outline.
    Neither the cube nor the ball, the arm or the particles stand between the camera and the row
    (every segment to a tile point passes beside the cube, and the others stand behind the row's
    plane); the ground is kept as a blocker, and the agent's body is left out by the caller."""
    with np.errstate(divide="ignore", invalid="ignore"):
        t_tile = (TILE_Z - origin[2]) / rays[..., 2]
        t_ground = (ground_top - origin[1]) / rays[..., 1]
    at_tile = origin + t_tile[..., None] * rays
    on_tile = (t_tile > 0) & (at_tile[..., 0] >= TILE_LOW[0]) & (at_tile[..., 0] <= TILE_HIGH[0]) & \
        (at_tile[..., 1] >= TILE_LOW[1]) & (at_tile[..., 1] <= TILE_HIGH[1])
    at_ground = origin + t_ground[..., None] * rays
    on_ground = (t_ground > 0) & (np.abs(at_ground[..., 0]) <= ground_half) & (np.abs(at_ground[..., 2]) <= ground_half)
    front = on_tile & ~(on_ground & (t_ground < t_tile))
    return grown(front, 1), front & ~grown(~front, 1)


def sprite_pixels(origin, rays):
    """(covered, shown) of the sprite at rest, as tile_pixels: its box in the plane z = TILE_Z,
    the covered pixels from the box grown by the rest's tolerance, the shown ones from the box
    shrunk by it."""
    with np.errstate(divide="ignore", invalid="ignore"):
        t = (TILE_Z - origin[2]) / rays[..., 2]
    at = origin + t[..., None] * rays

    def inside(half):
        return (t > 0) & (np.abs(at[..., 0] - SPRITE_X) <= half) & (np.abs(at[..., 1] - REST_Y) <= half)

    shrunk = inside(SPRITE_HALF - REST_TOLERANCE)
    return grown(inside(SPRITE_HALF + REST_TOLERANCE), 1), shrunk & ~grown(~shrunk, 1)


def check_sprite_pixels(pixels, shown):
    count = int(shown.sum())
    if count < MIN_SPRITE_PIXELS:
        return ["only %d pixels of the resting sprite can be judged, fewer than %d" % (count, MIN_SPRITE_PIXELS)]
    wrong = shown & (np.abs(pixels - np.array(SPRITE_COLOUR)) > TILE_TOLERANCE).any(axis=-1)
    if wrong.any():
        y, x = np.argwhere(wrong)[0]
        return ["the sprite is not seen resting on the tiles: %d of its %d pixels are not %s, e.g. (%d, %d) is %s" %
                (int(wrong.sum()), count, SPRITE_COLOUR, x, y, tuple(pixels[y, x]))]
    return []


def check_tiles(pixels, shown):
    count = int(shown.sum())
    if count < MIN_TILE_PIXELS:
        return ["only %d pixels of the tile row can be judged, fewer than %d" % (count, MIN_TILE_PIXELS)]
    wrong = shown & (np.abs(pixels - np.array(TILE_COLOUR)) > TILE_TOLERANCE).any(axis=-1)
    if wrong.any():
        y, x = np.argwhere(wrong)[0]
        return ["the tile row is missing or wrongly coloured: %d of its %d pixels are not %s, e.g. (%d, %d) is %s" %
                (int(wrong.sum()), count, TILE_COLOUR, x, y, tuple(pixels[y, x]))]
    return []


def synthetic_log(fall_through=False, hits=(TILES_NAME,)):
    heights = free_fall(SPRITE_START_Y, int(3.0 / FIXED_STEP) + 1)
    if not fall_through:
        heights = [max(y, REST_Y + 0.015) for y in heights]
    lines = ["Sprite t=%.6f y=%.6f" % (i * FIXED_STEP, y) for i, y in enumerate(heights)]
    return "\n".join(lines[:31] + ["Sprite hit %s" % h for h in hits] + lines[31:]) + "\n"


def self_test(origin, rays, ground_top, ground_half, background):
    """Failure lines of the checks on data made from their own formulas, and on wrong data."""
    problems = []

    def expect(failures, cause, what):
        if cause is None and failures:
            problems.append("%s fails: %s" % (what, failures[0]))
        elif cause is not None and not any(cause in line for line in failures):
            problems.append("%s is not reported as '%s': %s" % (what, cause, failures[:1]))

    expect(check_sprite(synthetic_log()), None, "a sprite that falls and rests on the tiles")
    expect(check_sprite(synthetic_log(fall_through=True, hits=())), "falls through the tiles", "a sprite that falls through the tiles")
    expect(check_sprite(synthetic_log(hits=(TILES_NAME, TILES_NAME))), "exactly once", "a sprite that hits twice")
    slow = synthetic_log().replace("Sprite t=0.500000 y=0.724700", "Sprite t=0.500000 y=0.730000")
    if slow == synthetic_log():
        problems.append("the sprite's step at t=0.5 s is not where the test changes it")
    expect(check_sprite(slow), "Euler steps", "a sprite off its Euler steps")
    _, shown = tile_pixels(origin, rays, ground_top, ground_half)
    frame = np.zeros(shown.shape + (3,), dtype=np.int32)
    frame[...] = background
    expect(check_tiles(frame, shown), "tile row is missing", "a frame without the tiles")
    frame[shown] = TILE_COLOUR
    expect(check_tiles(frame, shown), None, "a frame with the tiles")
    _, sprite_shown = sprite_pixels(origin, rays)
    expect(check_sprite_pixels(frame, sprite_shown), "not seen resting", "a frame without the sprite")
    frame[sprite_pixels(origin, rays)[0]] = SPRITE_COLOUR
    expect(check_sprite_pixels(frame, sprite_shown), None, "a frame with the sprite at rest")
    return problems
