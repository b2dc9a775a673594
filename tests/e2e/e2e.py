#!/usr/bin/env python3
"""The game as a player meets it: the real program in a real window.

Each case starts its own X server (Xvfb, on a display number it picks
itself), runs the game in a temporary working folder holding a copy of
Media/, drives it with xdotool, looks at it through screenshots, and stops
everything it started, by process id, whether it passes or fails. The cases
of a window manager's own doings (its close box, minimising, the focus) run
openbox on that server too.

    e2e.py --list               the cases, one a line (CMake makes a test of each)
    e2e.py CASE --game EXE --media DIR --tools DIR --reference DIR --out DIR [--sanitized]
    e2e.py CASE ... --record    writes the screenshots as new references

Everything a case leaves goes to its own folder, OUT/CASE: the logs of each
process it started, and, when it fails, NAME-actual.png and NAME-diff.png
for a picture that differs from its reference, and its working folder, as
OUT/CASE/folder. Pictures are read and written through ImageMagick.
"""

import argparse
import ctypes
import errno
import itertools
import os
import re
import resource
import select
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time

# ---------------------------------------------------------------- settings

WIDTH, HEIGHT = 640, 480
KEY = (128, 0, 192)  # the sprite sheet's transparent colour
GROUND_Y = 320       # screen row of an actor standing on the ground
SCORE_LINE = (0, 448, 640, 32)  # the black band that holds the score line
EGG_X = 200          # the egg starts at logical x 100 and flies straight up
SHORTEST_FRAME = 0.015  # a frame waits for 16 steps of a millisecond counter: more than 15 ms
REFUSAL = 1          # seconds within which a refused start ends
OPENBOX_SETTINGS = "/etc/xdg/openbox/rc.xml"  # the settings Debian's openbox package installs

# Every wait below is given as a plain build needs it; a build with
# AddressSanitizer starts and runs slower, and may take this many times as long.
SANITIZED_PATIENCE = 4
PATIENCE = 1  # set from --sanitized


def game_constants(*names):
    """The "constexpr int Name = number;" and "constexpr double Name = number;"
    lines of the given files in game/, by name."""
    found = {}
    for name in names:
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "game", name)) as f:
            for kind, key, value in re.findall(r"^constexpr (int|double) (\w+) = ([-+.\d]+);", f.read(), re.M):
                found[key] = int(value) if kind == "int" else float(value)
    return found


# The sheet's layout and tile numbers, and the clouds' lanes, start, speeds
# and first frame, as the game has them.
TILE = game_constants("Tiles.h")
SKY = game_constants("CloudEffect.h", "GameMain.cpp")
CLOUD_ROWS = [2 * SKY["CloudLaneHeight"] * lane for lane in range(SKY["CloudLanes"])]  # screen rows, slowest first
CLOUD_START = 2 * SKY["CloudStartX"]  # screen column of a new cloud, before its first move
CLOUD_FRAME = SKY["CloudFrame"]       # the first cloud is made, and moved once, in this frame of play

CREATURE_TILES = {
    "standing": [TILE["TileStand"]],
    "walking": [first + step for first in (TILE["TileWalkLeft"], TILE["TileWalkRight"])
                for step in range(TILE["WalkSteps"])],
    "jumping": [TILE["TileJumpLeft"], TILE["TileJumpRight"]],
}

# ---------------------------------------------------------------- failing and waiting


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def on_terminate(number, frame):
    raise Failure(f"stopped by signal {number}")


def until(condition, failure, timeout=20, pause=0.02):
    """Calls condition() every `pause` seconds until it gives a true value, and
    gives that value; fails once `timeout` seconds (times the patience) have
    passed, with `failure`, or with failure(last value) if that is a function."""
    deadline = time.monotonic() + timeout * PATIENCE
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Failure(failure(value) if callable(failure) else failure)
        time.sleep(pause)


def wait_exit(process, timeout=10):
    """The process's exit status, once it has ended within the timeout."""
    try:
        return process.wait(timeout=timeout * PATIENCE)
    except subprocess.TimeoutExpired:
        raise Failure(f"the game did not end within {timeout * PATIENCE} s")


def check_running(game, when=""):
    check(game.poll() is None, f"the game ended with {game.returncode}{when}")


# ---------------------------------------------------------------- pictures

class Picture:
    """An RGB picture, 3 bytes a pixel, rows from the top."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, bytes(data)

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def crop(self, x, y, w, h):
        rows = [self.data[3 * ((y + r) * self.width + x):3 * ((y + r) * self.width + x + w)] for r in range(h)]
        return Picture(w, h, b"".join(rows))

    def differing(self, other):
        """The number of pixels that differ (all, if the sizes differ)."""
        if (self.width, self.height) != (other.width, other.height):
            return max(self.width * self.height, other.width * other.height)
        a, b = self.data, other.data
        return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])

    def is_blank(self):
        return self.data.count(self.data[:3]) * 3 == len(self.data)

    def save(self, path):
        """Writes an 8-bit RGB PNG, with no time stamps, so that the same picture makes the same file."""
        result = subprocess.run(["convert", "-size", f"{self.width}x{self.height}", "-depth", "8", "rgb:-",
                                 "-strip", "-define", "png:exclude-chunks=date,time", f"png24:{path}"],
                                input=self.data, capture_output=True, timeout=30)
        check(result.returncode == 0, f"convert could not write {path}: {result.stderr.decode().strip()}")


def read_picture(path):
    """A picture file that ImageMagick reads (the references' PNG, the sprite
    sheet's BMP) in 8-bit RGB; an alpha channel is dropped, not blended."""
    check(os.path.exists(path), f"no picture {path}")
    result = subprocess.run(["convert", path, "-alpha", "off", "-depth", "8", "ppm:-"], capture_output=True, timeout=30)
    check(result.returncode == 0, f"convert could not read {path}: {result.stderr.decode().strip()}")
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", result.stdout)
    check(header is not None, f"{path}: convert gave no 8-bit picture")
    width, height = int(header[1]), int(header[2])
    data = result.stdout[header.end():]
    check(len(data) == 3 * width * height, f"{path}: convert gave {len(data)} bytes for {width}x{height}")
    return Picture(width, height, data)


def difference(actual, expected):
    """Differing pixels in red over a faded copy of the actual picture."""
    out = bytearray()
    for i in range(0, len(actual.data), 3):
        if actual.data[i:i + 3] != expected.data[i:i + 3]:
            out += b"\xff\x00\x00"
        else:
            out += bytes(128 + v // 2 for v in actual.data[i:i + 3])
    return Picture(actual.width, actual.height, out)


def compare(options, name, actual, reference_name):
    """Compares a picture with a reviewed reference in the source tree."""
    path = os.path.join(options.reference, reference_name)
    if options.record:
        actual.save(path)
        print(f"recorded {path}")
        return
    check(os.path.exists(path), f"no reference picture {path} (run with --record and review it)")
    expected = read_picture(path)
    wrong = actual.differing(expected)
    if wrong:
        actual.save(os.path.join(options.out, f"{name}-actual.png"))
        if (actual.width, actual.height) == (expected.width, expected.height):
            difference(actual, expected).save(os.path.join(options.out, f"{name}-diff.png"))
        raise Failure(f"{wrong} pixels differ from {reference_name}; see {name}-actual.png and {name}-diff.png "
                      f"in {options.out}")


def load_tiles(path):
    """The sprite sheet's tiles: each a list of rows of colours, None where
    the colour key makes the tile transparent."""
    sheet = read_picture(path)
    size, columns = TILE["TileSize"], TILE["SheetColumns"]
    tiles = []
    for n in range(columns * TILE["SheetRows"]):
        tx, ty = n % columns * size, n // columns * size
        tile = []
        for y in range(size):
            row = []
            for x in range(size):
                c = sheet.pixel(tx + x, ty + y) if tx + x < sheet.width and ty + y < sheet.height else KEY
                row.append(None if c == KEY else c)
            tile.append(row)
        tiles.append(tile)
    return tiles


def tiles(options):
    return load_tiles(os.path.join(options.media, "chara.bmp"))


def match(picture, tile, X, Y, threshold=0.0):
    """The share of the tile's opaque pixels that the picture shows drawn
    doubled with its top-left corner at screen (X, Y). Both diagonal corners
    of each doubled pixel are looked at, so a place one pixel off does not
    pass; the count stops early once the threshold cannot be reached."""
    opaque = [(i, j, c) for j, row in enumerate(tile) for i, c in enumerate(row) if c is not None]
    total = 2 * len(opaque)
    if not total:
        return 0.0
    allowed = total * (1 - threshold)
    misses = 0
    for i, j, c in opaque:
        for d in (0, 1):
            x, y = X + 2 * i + d, Y + 2 * j + d
            if not (0 <= x < picture.width and 0 <= y < picture.height and picture.pixel(x, y) == c):
                misses += 1
                if misses > allowed:
                    return 0.0
    return (total - misses) / total


def find(picture, tiles, xs, ys, threshold=0.9):
    """The best place (score, X, Y, tile) among the candidates, or None."""
    best = None
    for tile in tiles:
        for Y in ys:
            for X in xs:
                score = match(picture, tile, X, Y, threshold)
                if score >= threshold and (best is None or score > best[0]):
                    best = (score, X, Y, tile)
    return best


def creature(picture, sheet, kinds, xs=range(0, 609), ys=(GROUND_Y,), threshold=0.6):
    """Where the creature shows one of the given kinds of tile: the best match,
    so that a dust puff or the egg drawn over part of it does not hide it."""
    found = find(picture, [sheet[n] for kind in kinds for n in CREATURE_TILES[kind]], xs, ys, threshold)
    return (found[1], found[2]) if found else None


def egg_y(picture, sheet):
    found = find(picture, [sheet[TILE["TileEgg"]], sheet[TILE["TileEggStruck"]]], [EGG_X], range(0, GROUND_Y + 1), 0.8)
    return found[2] if found else None


def cloud_frame(picture, tile):
    """The frames of play that the first cloud's place allows, as a range
    (earliest, latest), or None if no cloud shows. The cloud moves left by
    its lane's speed in every frame from the one that makes it, and shows
    64x32 from twice its place, truncated. The diagonal corners of each 4x2
    block are looked at; columns right of the window do not count, as the
    cloud comes in half shown."""
    samples = [(4 * i + d, 2 * j + e, c) for j, row in enumerate(tile) for i, c in enumerate(row) if c is not None
               for d, e in ((0, 0), (3, 1))]
    best = None
    for lane, Y in enumerate(CLOUD_ROWS):
        for X in range(0, WIDTH - 32):
            shown = [(dx, dy, c) for dx, dy, c in samples if X + dx < WIDTH] if X > WIDTH - 64 else samples
            allowed, misses = len(shown) // 5, 0
            for dx, dy, c in shown:
                if picture.pixel(X + dx, Y + dy) != c:
                    misses += 1
                    if misses > allowed:
                        break
            else:
                if best is None or misses < best[0]:
                    best = (misses, X, lane)
    if best is None:
        return None
    _, X, lane = best
    step = 2 * (SKY["CloudSpeed"] + SKY["CloudSpeedStep"] * lane)  # screen pixels a frame
    # After m moves twice its place lies in [X, X + 1): m is above (START - X - 1) / step and at most
    # (START - X) / step, give or take the rounding of its 32-bit steps.
    moves = (CLOUD_START - X - 1) / step - 0.01, (CLOUD_START - X) / step + 0.01
    return CLOUD_FRAME - 1 + moves[0], CLOUD_FRAME - 1 + moves[1]


# ---------------------------------------------------------------- media that the game must refuse

def bmp_header(width, height):
    """The start of a 24-bit BMP whose header gives the size, and no pixels."""
    return (b"BM" + struct.pack("<III", 54, 0, 54) + struct.pack("<IiiHHI", 40, width, height, 1, 24, 0) +
            bytes(20))


def wav_at(rate, frames):
    """A mono 8-bit WAV of `frames` frames at `rate` frames a second."""
    return (b"RIFF" + struct.pack("<I", 36 + frames) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, rate, rate, 1, 8) + b"data" + struct.pack("<I", frames) +
            b"\x80" * frames)


def wav_two_pairs():
    """A WAV of two format and data pairs: 470 frames at 1 a second first, an
    honest-looking 44.1 kHz pair last. The decoder plays the first."""
    def pair(rate):
        return (b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate, 1, 8) + b"data" + struct.pack("<I", 470) +
                b"\x80" * 470)
    chunks = b"WAVE" + pair(1) + pair(44100)
    return b"RIFF" + struct.pack("<I", len(chunks)) + chunks


# ---------------------------------------------------------------- processes and other users

def die_with_parent():
    """Run in each child before it starts: the kernel kills it if this driver dies."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def stop(process):
    if process.poll() is not None:
        return
    try:
        process.send_signal(signal.SIGTERM)
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=5)
    except ProcessLookupError:
        pass


def stderr_lines(process):
    with open(process.stderr_path) as f:
        return [line for line in f.read().splitlines() if line.strip()]


def passable(path):
    """Whether any user may pass through every folder from the root to path."""
    path = os.path.realpath(path)
    while True:
        if not os.stat(path).st_mode & stat.S_IXOTH:
            return False
        if path == os.path.dirname(path):
            return True
        path = os.path.dirname(path)


def scratch_parent():
    """Where the cases' working folders go: the usual temporary folder, unless
    another user could not reach a folder in it, as the lock cases' unprivileged
    run must."""
    usual = tempfile.gettempdir()
    return usual if passable(usual) or not passable("/tmp") else "/tmp"


SANITIZER_VARIABLES = ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")


def sanitizer_options(text):
    """The name=value pairs of a sanitizer's options, which colons, commas or
    white space part; a value in single or double quotes may hold those."""
    return re.findall(r"""([^\s:,=]+)=("[^"]*"|'[^']*'|[^\s:,]*)""", text)


# ---------------------------------------------------------------- the world

class World:
    """One X server, one working folder, and every process started in
    them; all of it goes when the case ends."""

    def __init__(self, options, name):
        self.options, self.name = options, name
        self.processes = []
        self.server = None
        self.folder = tempfile.mkdtemp(prefix=f"hoplinder-e2e-{name}-", dir=scratch_parent())
        shutil.copytree(options.media, os.path.join(self.folder, "Media"))
        self.locks = os.path.join(self.folder, "locks")
        os.mkdir(self.locks)

    def __enter__(self):
        try:
            return self.open()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise

    def open(self):
        """Starts an X server and waits for the display number it writes."""
        read_end, write_end = os.pipe()
        with open(self.log("xvfb"), "w") as log:
            self.server = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-noreset", "-nolisten", "tcp"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=log, preexec_fn=die_with_parent)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20 * PATIENCE
        while not number.endswith(b"\n") and select.select([read_end], [], [], max(0, deadline - time.monotonic()))[0]:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        check(number.strip().isdigit(), "Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ)
        self.env["DISPLAY"] = self.display
        # The kit allows one copy per user through a lock file; each case has its own.
        self.env["TMPDIR"] = self.locks
        self.env.pop("XDG_RUNTIME_DIR", None)
        return self

    def __exit__(self, kind, value, trace):
        for process in reversed(self.processes):
            stop(process)
        if self.server:
            stop(self.server)
        if kind is not None:
            # The working folder of a failed case stays beside its logs.
            kept = os.path.join(self.options.out, "folder")
            shutil.rmtree(kept, ignore_errors=True)
            shutil.copytree(self.folder, kept, symlinks=True, ignore_dangling_symlinks=True)
            print(f"the working folder is kept in {kept}", file=sys.stderr)
        shutil.rmtree(self.folder, ignore_errors=True)
        return False

    def log(self, what):
        return os.path.join(self.options.out, f"{what}.log")

    def file(self, name):
        return os.path.join(self.folder, name)

    def start_game(self, tag="game", env=None, program=None, folder=None, **popen):
        """Starts the game (or a copy of it elsewhere) in the working folder or
        the one given, with the world's environment or the one given; its
        output goes to TAG-stdout.log and TAG-stderr.log, unless `stderr`
        says where."""
        setup = popen.pop("preexec_fn", None)

        def preexec():
            die_with_parent()
            if setup:
                setup()

        with open(self.log(tag + "-stdout"), "w") as out, open(self.log(tag + "-stderr"), "w") as err:
            game = subprocess.Popen([program or self.options.game], cwd=folder or self.folder,
                                    env=self.env if env is None else env, stdout=out, stderr=popen.pop("stderr", err),
                                    preexec_fn=preexec, **popen)
        game.stderr_path = err.name
        game.started = time.monotonic()
        self.processes.append(game)
        return game

    def start_tool(self, name, *args):
        """Starts one of the suite's tools, talking to it through pipes."""
        process = subprocess.Popen([os.path.join(self.options.tools, name), *args], cwd=self.folder, env=self.env,
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, preexec_fn=die_with_parent)
        self.processes.append(process)
        return process

    def run(self, *args, **kwargs):
        return subprocess.run(list(args), env=self.env, cwd=self.folder, capture_output=True, text=True,
                              timeout=30, **kwargs)

    def tool(self, name, *args):
        result = self.run(os.path.join(self.options.tools, name), *args)
        check(result.returncode == 0, f"{name} {' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout.strip()

    def xdotool(self, *args):
        result = self.run("xdotool", *args)
        check(result.returncode == 0, f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")

    def for_another_user(self):
        """What a run as another user needs, where that user can reach it: a
        copy of the game and of the sanitizers' suppression files in the
        working folder, which is open to all with its Media/ and its lock
        folder. Gives the copy's path and the environment to run it in."""
        for path in (self.folder, self.locks):
            os.chmod(path, 0o777)
        check(passable(self.folder), f"another user cannot reach {self.folder}")
        for top, folders, files in os.walk(self.file("Media")):
            os.chmod(top, 0o755)
            for name in files:
                os.chmod(os.path.join(top, name), 0o644)
        program = self.file("hoplinder-shared")
        shutil.copyfile(self.options.game, program)
        os.chmod(program, 0o755)
        env = dict(self.env)
        for variable in SANITIZER_VARIABLES:
            if variable not in env:
                continue
            options = []
            for name, value in sanitizer_options(env[variable]):
                if name == "suppressions":
                    copy = self.file(f"{variable.lower()}-suppressions")
                    shutil.copyfile(value.strip("'\""), copy)
                    os.chmod(copy, 0o644)
                    value = f'"{copy}"'
                options.append(f"{name}={value}")
            env[variable] = ":".join(options)
        return program, env

    def start_window_manager(self):
        """Runs openbox on this display with the settings its package installs
        (none of the user's), and waits until it manages windows. The cases
        that need one call this before they start the game."""
        home = os.path.join(self.folder, "openbox")
        os.mkdir(home)
        env = dict(self.env, HOME=home, XDG_CONFIG_HOME=home, XDG_CACHE_HOME=home, XDG_DATA_HOME=home)
        with open(self.log("openbox"), "w") as log:
            manager = subprocess.Popen(["openbox", "--sm-disable", "--config-file", OPENBOX_SETTINGS], cwd=self.folder,
                                       env=env, stdout=subprocess.DEVNULL, stderr=log, preexec_fn=die_with_parent)
        self.processes.append(manager)

        def managing():
            check(manager.poll() is None, f"openbox ended with {manager.returncode}")
            return self.run("wmctrl", "-m").returncode == 0

        until(managing, "openbox did not start managing windows")

    def windows(self, pid=None):
        args = ["xdotool", "search", "--onlyvisible"]
        if pid is not None:
            args += ["--all", "--pid", str(pid)]
        result = self.run(*args, "--name", "^Hoplinder$")
        return [int(w) for w in result.stdout.split()]

    def wait_window(self, game):
        def shown():
            check_running(game, " before its window appeared")
            found = self.windows(game.pid)
            return found[0] if found else None

        return until(shown, "no window appeared")

    def screenshot(self, window):
        result = subprocess.run(["import", "-silent", "-window", str(window), "-depth", "8", "rgb:-"],
                                env=self.env, capture_output=True, timeout=30)
        check(result.returncode == 0, f"import failed: {result.stderr.decode().strip()}")
        check(len(result.stdout) == WIDTH * HEIGHT * 3,
              f"the window's picture has {len(result.stdout)} bytes, not 640x480x3")
        return Picture(WIDTH, HEIGHT, result.stdout)

    def wait_picture(self, game, window, test, failure, timeout=20):
        """Takes pictures until test(picture) gives a true value, and gives
        that value; fails with `failure` and the last value by the timeout."""
        def seen():
            check_running(game)
            return test(self.screenshot(window))

        return until(seen, lambda last: f"{failure} (last seen: {last})", timeout)

    def wait_still(self, game, window, hold=0.3, failure="the picture did not settle"):
        """The first picture that is not blank and stays the same for `hold` seconds."""
        previous = []

        def settled():
            check_running(game)
            shot = self.screenshot(window)
            same = previous and not shot.is_blank() and shot.data == previous[-1].data
            previous[:] = [shot]
            return shot if same else None

        return until(settled, failure, pause=hold)


# ---------------------------------------------------------------- playing

def title_then_play(world, game, key="space"):
    """Waits for the title screen, then presses and releases a key; returns
    the window, the title picture and the first picture of play."""
    window = world.wait_window(game)
    title = world.wait_still(game, window)
    world.xdotool("key", key)
    first = world.wait_picture(game, window, lambda shot: shot if shot.data != title.data else None,
                               "play did not start after a key was pressed and released", 5)
    return window, title, first


def at_title(world, game):
    window = world.wait_window(game)
    world.wait_still(game, window)
    return window


def in_play(world, game):
    return title_then_play(world, game)[0]


def quit_with_escape(world, game):
    """Holds Escape until the game ends; gives its exit status."""
    world.xdotool("keydown", "Escape")
    code = wait_exit(game)
    world.xdotool("keyup", "Escape")
    return code


def check_record(world, value=None, tag="game"):
    """Hoplinder.dat is written: 8 bytes, holding `value` when one is given."""
    path = world.file("Hoplinder.dat")
    check(os.path.exists(path), f"{tag}: no record was written")
    check(os.path.getsize(path) == 8, f"{tag}: the record is not 8 bytes")
    if value is not None:
        read = world.tool("hiscore_tool", "read")
        check(read == str(value), f"{tag}: the record reads {read}, not {value}")


def record_saved(world, tag):
    check_record(world, 0, tag)
    os.remove(world.file("Hoplinder.dat"))


def expect_refusal(game, tag, said):
    """The game ends within the refusal deadline with 255 and exactly one line
    on stderr, which holds `said`."""
    deadline = REFUSAL * PATIENCE
    try:
        code = game.wait(timeout=game.started + deadline - time.monotonic())
    except subprocess.TimeoutExpired:
        raise Failure(f"{tag}: the game did not end within {deadline} s")
    lines = stderr_lines(game)
    print(f"{tag}: {code} within {time.monotonic() - game.started:.3f} s: {lines}")
    check(code == 255, f"{tag}: exit status {code}")
    check(len(lines) == 1 and said in lines[0], f"{tag}: stderr says {lines}")


def start_and_close(world, tag, env, **start):
    """Starts the game, waits for its title, closes its window; exit status 0."""
    game = world.start_game(tag, env, **start)
    window = world.wait_window(game)
    world.wait_still(game, window)
    world.tool("x11tool", "close", str(window))
    code = wait_exit(game)
    check(code == 0, f"{tag}: exit status {code} after the window was closed")
    check(stderr_lines(game) == [], f"{tag}: stderr says {stderr_lines(game)}")


# ---------------------------------------------------------------- under a window manager

def window_info(world, window):
    """What xwininfo tells of the window, by field name."""
    result = world.run("xwininfo", "-id", str(window))
    check(result.returncode == 0, f"xwininfo {window} failed: {result.stderr.strip()}")
    return dict(line.strip().split(": ", 1) for line in result.stdout.splitlines() if ": " in line)


def close_box(world, window):
    """The middle of the close box on the window's frame, in screen pixels.
    In openbox's title-bar layout the close button comes last, at the right
    end of the bar, a square as high as the bar; the bar is the frame's top
    extent less the border above and below it, the border being the frame's
    bottom extent (a window of fixed size has no resize handle)."""
    with open(OPENBOX_SETTINGS) as f:
        settings = f.read()
    layout = settings.partition("<titleLayout>")[2].partition("</titleLayout>")[0]
    check(layout.endswith("C"), f"{OPENBOX_SETTINGS}: the title-bar layout {layout!r} does not end with the close box")

    def extents():
        found = world.run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS").stdout.partition("=")[2].split(",")
        return [int(n) for n in found] if len(found) == 4 else None

    left, right, top, bottom = until(extents, "the window has no frame", 10)
    info = window_info(world, window)
    x, y = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])
    bar = top - 2 * bottom
    check(bar > 0, f"the frame has no title bar: its extents are {left}, {right}, {top}, {bottom}")
    return x + WIDTH + right - bottom - bar // 2, y - top + bottom + bar // 2


def click_close_box(world, window):
    x, y = close_box(world, window)
    world.xdotool("mousemove", str(x), str(y), "click", "1")


def window_manager_close(world, window):
    result = world.run("wmctrl", "-i", "-c", str(window))
    check(result.returncode == 0, f"wmctrl -c {window} failed: {result.stderr.strip()}")


def activate(world, window):
    """Gives the window the focus as a task bar does, restoring it if it is
    minimised."""
    result = world.run("wmctrl", "-i", "-a", str(window))
    check(result.returncode == 0, f"wmctrl -a {window} failed: {result.stderr.strip()}")
    until(lambda: world.run("xdotool", "getactivewindow").stdout.strip() == str(window)
          and window_info(world, window).get("Map State") == "IsViewable",
          f"the window {window} did not become active", 10)


def minimise(world, window):
    world.xdotool("windowminimize", str(window))
    until(lambda: window_info(world, window).get("Map State") == "IsUnMapped", "the window was not minimised", 10)


def focus_elsewhere(world, window):
    """Opens another window and gives it the focus."""
    other = world.start_tool("x11tool", "window")
    other_window = other.stdout.readline().strip()
    check(other_window.isdigit(), "the other window did not open")
    activate(world, other_window)


def cpu_ticks(pid, thread=None):
    """The CPU time, user and system, in clock ticks, that the process or one
    of its threads has used."""
    path = f"/proc/{pid}/stat" if thread is None else f"/proc/{pid}/task/{thread}/stat"
    with open(path) as f:
        fields = f.read().rpartition(")")[2].split()
    return int(fields[11]) + int(fields[12])


def stands_still(game, hold=1.0):
    """Waits until the game's own thread, which runs every frame and busy-waits
    between frames, has used no CPU time for 0.3 s; then checks that it uses
    none for `hold` seconds more, and the whole process next to none (the
    kit's sound thread goes on mixing). Gives the time at which it stood."""
    def quiet():
        start, before = time.monotonic(), cpu_ticks(game.pid, game.pid)
        time.sleep(0.3)
        return start if cpu_ticks(game.pid, game.pid) == before else None

    check_running(game)
    still = until(quiet, "the game's thread went on using CPU time", 10)
    thread, process = cpu_ticks(game.pid, game.pid), cpu_ticks(game.pid)
    time.sleep(hold)
    check_running(game, " while it stood still")
    thread, process = cpu_ticks(game.pid, game.pid) - thread, cpu_ticks(game.pid) - process
    print(f"CPU ticks in {hold} s standing still: game thread {thread}, whole process {process}")
    check(thread == 0, f"the game's thread used {thread} ticks of CPU time in {hold} s while it stood still")
    # A twentieth of the time at most, and a tick either way for where the readings fell.
    check(process <= 2 + hold * os.sysconf("SC_CLK_TCK") / 20,
          f"the game used {process} ticks of CPU time in {hold} s while it stood still")
    return still


def minimised_in_play(world, game):
    window = in_play(world, game)
    minimise(world, window)
    stands_still(game, hold=0.3)
    return window


def frame_shown(world, window, tile, past):
    """A picture's frame range from its cloud, with the times before and after
    the picture was taken; None unless its earliest frame is past the given
    one, or while the picture cannot be read (as while the window comes back)."""
    before = time.monotonic()
    try:
        frames = cloud_frame(world.screenshot(window), tile)
    except Failure:
        return None
    return (before, time.monotonic()) + frames if frames and frames[0] > past else None


# ---------------------------------------------------------------- cases

def title_screen(options, world):
    """The title screen appears and equals the reviewed picture."""
    game = world.start_game()
    window = world.wait_window(game)
    geometry = world.run("xdotool", "getwindowgeometry", str(window)).stdout
    check("640x480" in geometry, f"the window is not 640x480: {geometry.strip()}")
    check("Position: 192,144 " in geometry, f"the window is not centred on the 1024x768 screen: {geometry.strip()}")
    shot = world.wait_still(game, window)
    compare(options, "title_screen", shot, "title-screen.png")


def play_starts(options, world):
    """A key pressed and released starts play: the egg rises and falls back."""
    sheet = tiles(options)
    game = world.start_game()
    window, title, first = title_then_play(world, game)
    heights = [egg_y(first, sheet)]
    deadline = time.monotonic() + 3
    while time.monotonic() < deadline:
        heights.append(egg_y(world.screenshot(window), sheet))
    print("egg rows:", heights)
    check(any(y is not None and y < GROUND_Y - 8 for y in heights), f"the egg was never seen in the air: {heights}")
    check(heights[-1] == GROUND_Y, f"the egg did not come back to the ground: {heights}")
    check_running(game)


def steering(options, world):
    """Left, Right and Z move and jump the creature. All of it happens in the
    first seconds of play, before a radish can sprout (frame 300) and stun it."""
    sheet = tiles(options)
    game = world.start_game()
    window, _, _ = title_then_play(world, game)

    start = creature(world.screenshot(window), sheet, ["standing"])
    check(start == (120, GROUND_Y), f"the creature does not stand at its start: {start}")

    def standing_at(x):
        return lambda shot: creature(shot, sheet, ["standing"]) == (x, GROUND_Y)

    # Walking left, it reaches the left side in 30 frames and stays there.
    world.xdotool("keydown", "Left")
    world.wait_picture(game, window, lambda shot: creature(shot, sheet, ["walking"]) == (0, GROUND_Y),
                       "with Left held, the creature never walked at the left side")
    world.xdotool("keyup", "Left")
    world.wait_picture(game, window, standing_at(0), "after Left released, the creature does not stand at the left side")

    # Z pressed: a standing jump, up to about row 236 and back.
    world.xdotool("keydown", "z")
    rows = []

    def high_in_the_air(shot):
        found = creature(shot, sheet, ["jumping"], xs=[0], ys=range(200, GROUND_Y + 1))
        rows.append(found[1] if found else None)
        return found is not None and found[1] < GROUND_Y - 40

    world.wait_picture(game, window, high_in_the_air, "the creature did not jump")
    world.xdotool("keyup", "z")
    print("jump rows:", rows)
    world.wait_picture(game, window, standing_at(0), "after the jump the creature does not stand at the left side")

    # Right held until it has walked: a few steps to the right, 4 screen
    # pixels a frame, and it stands where it was let go.
    def walking_right(shot):
        at = creature(shot, sheet, ["walking"])
        return at if at and at[0] >= 20 else None

    def stopped(shot):
        at = creature(shot, sheet, ["standing"])
        return at if at and at[0] >= walked[0] else None

    world.xdotool("keydown", "Right")
    walked = world.wait_picture(game, window, walking_right, "with Right held, the creature never walked right")
    world.xdotool("keyup", "Right")
    moved = world.wait_picture(game, window, stopped, "after Right released, the creature does not stand where it walked")
    print("walked right to", walked, "and stood at", moved)


def escape_keeps_high_score(options, world):
    """Escape ends the game with 0 and an 8-byte high-score file, whose value
    the next run shows on its score line. Escape pressed and released on the
    title screen starts play like any other key."""
    game = world.start_game()
    window, _, _ = title_then_play(world, game, "Escape")
    time.sleep(0.3)
    check(game.poll() is None, f"Escape on the title screen ended the game ({game.returncode})")
    code = quit_with_escape(world, game)
    check(code == 0, f"exit status {code} after Escape")
    check_record(world, 0, "a first run without points")

    world.tool("hiscore_tool", "write", "1234")
    for run in ("first", "second"):
        game = world.start_game(f"game-{run}")
        window, _, _ = title_then_play(world, game)
        time.sleep(0.3)
        band = world.screenshot(window).crop(*SCORE_LINE)
        compare(options, f"escape_keeps_high_score-{run}", band, "score-line-1234.png")
        code = quit_with_escape(world, game)
        check(code == 0, f"exit status {code} after Escape in the {run} run")
        check_record(world, 1234, f"the {run} run")


def closed_on_title(options, world):
    """The window closed while the title waits ends the game at once, with 0
    and the loaded high score written back; SIGTERM in play is a close too."""
    world.tool("hiscore_tool", "write", "77")
    with open(world.file("Hoplinder.dat"), "rb") as f:
        stored = f.read()
    os.remove(world.file("Hoplinder.dat"))
    with open(world.file("Hoplinder.dat"), "wb") as f:
        f.write(stored)
    before = os.stat(world.file("Hoplinder.dat")).st_mtime_ns
    game = world.start_game()
    window = world.wait_window(game)
    world.wait_still(game, window)
    time.sleep(0.05)
    world.tool("x11tool", "close", str(window))
    code = wait_exit(game, 5)
    check(code == 0, f"exit status {code} after the window was closed")
    check(os.stat(world.file("Hoplinder.dat")).st_mtime_ns != before, "the high-score file was not written")
    with open(world.file("Hoplinder.dat"), "rb") as f:
        check(f.read() == stored, "the high-score file does not hold the loaded value")

    game = world.start_game("game-terminated")
    window, _, _ = title_then_play(world, game)
    time.sleep(0.3)
    game.send_signal(signal.SIGTERM)
    code = wait_exit(game)
    check(code == 0, f"exit status {code} after SIGTERM")
    check(world.tool("hiscore_tool", "read") == "77", "the high score was not written at SIGTERM")


def second_copy(options, world):
    """A second copy started while the first runs ends at once with 255 and
    opens no window."""
    first = world.start_game("game-first")
    window = world.wait_window(first)
    world.wait_still(first, window)
    second = world.start_game("game-second")

    def ended_without_window():
        check(not world.windows(second.pid), "the second copy opened a window")
        return second.poll() is not None

    until(ended_without_window, "the second copy did not end", 10)
    check(second.returncode == 255, f"the second copy ended with {second.returncode}")
    check(world.windows() == [window], "the first copy's window is not the only one")
    check(first.poll() is None, "the first copy ended")
    world.tool("x11tool", "close", str(window))
    check(wait_exit(first) == 0, "the first copy did not end normally")


def broken_media(options, world):
    """A missing sprite sheet or a damaged voice: one line on stderr naming
    the file, exit status 255, no high-score file."""
    media = world.file("Media")
    cases = [("chara.bmp", lambda path: os.remove(path)),
             ("VoiceKaa.wav", lambda path: open(path, "r+b").truncate(30))]
    for name, damage in cases:
        shutil.rmtree(media)
        shutil.copytree(options.media, media)
        damage(os.path.join(media, name))
        game = world.start_game(f"game-{name}")
        code = wait_exit(game)
        said = stderr_lines(game)
        check(code == 255, f"{name}: exit status {code}")
        check(len(said) == 1 and name in said[0], f"{name}: stderr says {said}")
        check(not os.path.exists(world.file("Hoplinder.dat")), f"{name}: a high-score file was written")


def focus_loss(options, world):
    """Another window takes the focus: the game stands still, and goes on
    when the focus comes back. A cloud drifts by at least a pixel every five
    frames, so a picture that holds still for 0.6 s is a game standing still."""
    other = world.start_tool("x11tool", "window")
    other_window = other.stdout.readline().strip()
    check(other_window.isdigit(), "the other window did not open")
    game = world.start_game()
    window, _, first = title_then_play(world, game)
    world.wait_picture(game, window, lambda shot: shot.data != first.data, "play stood still before the focus left")

    world.xdotool("windowfocus", other_window)
    held = world.wait_still(game, window, hold=0.6, failure="the game went on without the focus")

    world.xdotool("windowfocus", str(window))
    world.wait_picture(game, window, lambda shot: shot.data != held.data,
                       "the game did not go on when the focus came back")
    check_running(game)


# The high-score file as the player set it up: Hoplinder.dat need not be a
# plain file in the working folder: a FIFO in its place must not hold the
# game up, and a link to a record kept elsewhere is read and written
# through, and stays a link.

def high_score_fifo(options, world):
    """A FIFO as Hoplinder.dat: the title comes up as without a record, SIGTERM
    ends the game with 0, the FIFO stays, and one line on stderr says that the
    high score was not saved."""
    path = world.file("Hoplinder.dat")
    os.mkfifo(path)
    game = world.start_game()
    window = world.wait_window(game)
    compare(options, "high_score_fifo", world.wait_still(game, window), "title-screen.png")
    game.send_signal(signal.SIGTERM)
    code = wait_exit(game)
    check(code == 0, f"exit status {code} after SIGTERM")
    check(stat.S_ISFIFO(os.lstat(path).st_mode), "the FIFO is gone")
    said = stderr_lines(game)
    check(len(said) == 1 and "Hoplinder.dat" in said[0], f"stderr says {said}")


def high_score_link(options, world):
    """Hoplinder.dat as a link to a record in another folder: the score line
    shows the linked record, the save at Escape goes to the link's target, and
    the link stays, with nothing else left beside either."""
    world.tool("hiscore_tool", "write", "1234")
    records = world.file("records")
    os.mkdir(records)
    target = os.path.join(records, "best.dat")
    os.rename(world.file("Hoplinder.dat"), target)
    os.symlink(target, world.file("Hoplinder.dat"))
    before = os.stat(target).st_mtime_ns
    entries = sorted(os.listdir(world.folder))

    game = world.start_game()
    window, _, _ = title_then_play(world, game)
    time.sleep(0.3)
    compare(options, "high_score_link", world.screenshot(window).crop(*SCORE_LINE), "score-line-1234.png")
    code = quit_with_escape(world, game)
    check(code == 0, f"exit status {code} after Escape")
    check(os.path.islink(world.file("Hoplinder.dat")) and os.readlink(world.file("Hoplinder.dat")) == target,
          "Hoplinder.dat is no longer the link")
    check(os.stat(target).st_mtime_ns != before, "the link's target was not written")
    check(os.path.getsize(target) == 8, "the link's target is not 8 bytes")
    check(world.tool("hiscore_tool", "read") == "1234", "the high score was not kept")
    check(os.listdir(records) == ["best.dat"], f"the records folder holds {sorted(os.listdir(records))}")
    check(sorted(os.listdir(world.folder)) == entries, f"the working folder holds {sorted(os.listdir(world.folder))}")


# The record kept with others, or where room runs out. Two copies that would
# write one record, through a link or not, never run at once; a save that
# finds no room, or a file-size limit, leaves the old record whole.

SAME_RECORD = "another copy is already running with the high score in Hoplinder.dat"
SAME_FOLDER = "another copy is already running in this folder"

CLONE_NEWNS = 0x00020000
MS_NOSUID, MS_NODEV, MS_PRIVATE, MS_REC = 0x2, 0x4, 0x40000, 0x4000
MNT_DETACH = 2


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


def record_bytes(world, value):
    """The 8 bytes that a save of `value` writes, as hiscore_tool makes them in
    the working folder, which keeps no record afterwards."""
    path = world.file("Hoplinder.dat")
    world.tool("hiscore_tool", "write", str(value))
    record = read_bytes(path)
    os.remove(path)
    check(len(record) == 8, f"hiscore_tool wrote {len(record)} bytes for {value}")
    return record


def unsaved(record):
    """The record with its bytes 4-6, which the load passes over, changed: it
    reads as the same value, and a save, even a part of one, shows."""
    return record[:4] + bytes(b ^ 0xFF for b in record[4:7]) + record[7:]


def record_through_link(kind):
    def case(options, world):
        """W1/Hoplinder.dat is a link to W2/Hoplinder.dat: a symbolic or a hard
        link to a record of 1234, or a symbolic link to none yet. Copy A runs
        in W2 with a runtime folder of its own, copy B in W1 without, so that
        neither the user's lock nor a working folder's stands between them:
        only the record's lock. Whichever starts second ends within the
        deadline with 255 and one line, and leaves no window; the first plays,
        quits with Escape and saves through the link, which stays as it was,
        with nothing left beside the record."""
        present = kind != "dangling"
        saved = record_bytes(world, 1234 if present else 0)
        for first, second in (("A", "B"), ("B", "A")):
            root = world.file(f"{first}-first")
            folders = {"A": os.path.join(root, "W2"), "B": os.path.join(root, "W1")}
            for folder in folders.values():
                shutil.copytree(options.media, os.path.join(folder, "Media"))
            runtime = os.path.join(root, "runtime")
            os.mkdir(runtime, 0o700)
            envs = {"A": dict(world.env, XDG_RUNTIME_DIR=runtime), "B": world.env}
            record, link = (os.path.join(folders[copy], "Hoplinder.dat") for copy in ("A", "B"))
            if present:
                write_bytes(record, unsaved(saved))
            if kind == "hard":
                os.link(record, link)
            else:
                os.symlink(os.path.join("..", "W2", "Hoplinder.dat"), link)
            inode = os.stat(record).st_ino if present else None
            # A copy in W2 with no record there meets the first one's lock on its working folder.
            said = SAME_FOLDER if kind == "dangling" and second == "A" else SAME_RECORD
            tag = f"{first} first"

            game = world.start_game(f"{first}-first-copy-{first}", envs[first], folder=folders[first])
            window = in_play(world, game)
            refused = world.start_game(f"{first}-first-copy-{second}", envs[second], folder=folders[second])
            expect_refusal(refused, f"{tag}: copy {second}", said)
            check(world.windows() == [window], f"{tag}: the first copy's window is not the only one")
            # The second copy is refused after its window has come up, and with no window manager here
            # the focus it took does not come back to the first one, which stands still until it has it.
            world.xdotool("windowfocus", str(window))
            code = quit_with_escape(world, game)
            check(code == 0, f"{tag}: copy {first} ended with {code} after Escape")
            check(stderr_lines(game) == [], f"{tag}: copy {first} said {stderr_lines(game)}")

            for copy, folder in folders.items():
                held = sorted(os.listdir(folder))
                check(held == ["Hoplinder.dat", "Media"], f"{tag}: copy {copy}'s folder holds {held}")
            check(read_bytes(record) == saved, f"{tag}: W2/Hoplinder.dat does not hold the record that copy "
                                                f"{first} saved: {read_bytes(record).hex()}, not {saved.hex()}")
            if kind == "hard":
                names = os.stat(record), os.stat(link)
                check(names[0].st_ino == names[1].st_ino == inode and names[0].st_nlink == 2,
                      f"{tag}: W1's and W2's Hoplinder.dat are no longer one file")
            else:
                check(os.path.islink(link) and os.readlink(link) == os.path.join("..", "W2", "Hoplinder.dat"),
                      f"{tag}: W1/Hoplinder.dat is no longer the link")
    return case


def private_mounts():
    """Gives this driver, and what it starts from now on, a mount namespace of
    its own, so that what it mounts goes with it however it ends."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNS) != 0 or libc.mount(b"none", b"/", None, MS_REC | MS_PRIVATE, None) != 0:
        raise Failure(f"cannot make a mount namespace of its own: {os.strerror(ctypes.get_errno())}; "
                      f"the case needs root")


def mount_tmpfs(path, settings):
    """A refusal is the case's failure: as root it works."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.mount(b"tmpfs", path.encode(), b"tmpfs", MS_NOSUID | MS_NODEV, settings.encode()) != 0:
        raise Failure(f"cannot mount a tmpfs ({settings}) at {path}: {os.strerror(ctypes.get_errno())}; "
                      f"the case needs root")


def unmount(path):
    ctypes.CDLL(None, use_errno=True).umount2(path.encode(), MNT_DETACH)


def fill_space(folder):
    """Writes one file until no block is left."""
    with open(os.path.join(folder, "filler"), "wb", buffering=0) as f:
        try:
            while True:
                f.write(bytes(1 << 16))
        except OSError as error:
            check(error.errno == errno.ENOSPC, f"filling {folder}: {error}")


def fill_inodes(folder):
    """Makes empty files until no inode is left."""
    for n in itertools.count():
        try:
            open(os.path.join(folder, f"filler-{n}"), "x").close()
        except OSError as error:
            check(error.errno == errno.ENOSPC, f"filling {folder}: {error}")
            return


def full_file_system(options, world):
    """A tmpfs as the working folder, with Media/, filled until no block, or no
    inode, is left. With a record of 1234 there, a play ended with Escape
    saves it in place: exit status 0, nothing said, the same file holding
    the record as a save writes it, and no other file. With none, the save
    fails with one line: exit status 0, and no file left behind."""
    saved = record_bytes(world, 1234)
    media = sum(os.path.getsize(os.path.join(top, name)) for top, _, names in os.walk(options.media) for name in names)
    entries = sum(1 + len(names) for _, _, names in os.walk(options.media))
    runs_out = [("no-space", f"size={media // 1024 + 1024}k", fill_space),
                ("no-inodes", f"nr_inodes={entries + 64}", fill_inodes)]
    private_mounts()
    for what, settings, fill in runs_out:
        for present in (True, False):
            tag = f"{what}-{'record' if present else 'no-record'}"
            folder = world.file(tag)
            os.mkdir(folder)
            mount_tmpfs(folder, f"{settings},mode=0755")
            try:
                shutil.copytree(options.media, os.path.join(folder, "Media"))
                record = os.path.join(folder, "Hoplinder.dat")
                if present:
                    write_bytes(record, unsaved(saved))
                fill(folder)
                before = sorted(os.listdir(folder))
                inode = os.stat(record).st_ino if present else None

                game = world.start_game(tag, folder=folder)
                in_play(world, game)
                code = quit_with_escape(world, game)
                said = stderr_lines(game)
                check(code == 0, f"{tag}: exit status {code} after Escape")
                after = sorted(os.listdir(folder))
                check(after == before, f"{tag}: the folder held {set(before) - set(after)} and now holds "
                                       f"{set(after) - set(before)}")
                if present:
                    check(said == [], f"{tag}: stderr says {said}")
                    check(os.stat(record).st_ino == inode, f"{tag}: the record is no longer the same file")
                    check(read_bytes(record) == saved, f"{tag}: the record holds {read_bytes(record).hex()}, "
                                                       f"not the save's {saved.hex()}")
                else:
                    check(len(said) == 1 and "could not be saved" in said[0] and
                          said[0].endswith("No space left on device"), f"{tag}: stderr says {said}")
            finally:
                unmount(folder)


def drain_stderr(game):
    """Copies the game's stderr pipe into its stderr log as it comes, so that
    the game never waits on a full pipe; gives the thread that copies."""
    def copy():
        with open(game.stderr_path, "ab") as log:
            shutil.copyfileobj(game.stderr, log)

    thread = threading.Thread(target=copy, daemon=True)
    thread.start()
    return thread


def file_size_limit(options, world):
    """Under a file-size limit below the record's 8 bytes (that of ulimit -f 0,
    and one of 7), the save at Escape is not begun: exit status 0, not
    SIGXFSZ, the old record as it was, nothing beside it, and one line that
    ends "File too large". The limit holds for a stderr that is a file too,
    where that line cannot go: the game ends with 0 all the same, and has
    written nothing. The limit is set once the title is up, and in one more
    run from the start, where SDL's sound meets it first (its PulseAudio
    client sizes a 64 MiB shared-memory file) and the game starts all the
    same."""
    path = world.file("Hoplinder.dat")
    old = unsaved(record_bytes(world, 1234))
    write_bytes(path, old)
    before = os.stat(path)
    entries = sorted(os.listdir(world.folder))
    for tag, limit, stderr, from_start in (("limit-0-stderr-file", 0, None, False),
                                           ("limit-0-stderr-pipe", 0, subprocess.PIPE, False),
                                           ("limit-7-stderr-pipe", 7, subprocess.PIPE, False),
                                           ("limit-0-from-the-start", 0, None, True)):
        options = {"stderr": stderr} if stderr else {}
        if from_start:
            options["preexec_fn"] = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        game = world.start_game(tag, **options)
        copying = drain_stderr(game) if stderr else None
        at_title(world, game)
        if not from_start:
            resource.prlimit(game.pid, resource.RLIMIT_FSIZE, (limit, limit))
        in_play(world, game)
        code = quit_with_escape(world, game)
        if copying:
            copying.join(timeout=5)
        check(code != -signal.SIGXFSZ, f"{tag}: the game was ended by SIGXFSZ")
        check(code == 0, f"{tag}: exit status {code} after Escape")
        said = stderr_lines(game)
        if stderr:
            check(len(said) == 1 and "Hoplinder.dat" in said[0] and said[0].endswith("File too large"),
                  f"{tag}: stderr says {said}")
        else:
            check(os.path.getsize(game.stderr_path) == 0, f"{tag}: stderr, a file, got {said} past the limit")
        now = os.stat(path)
        check(read_bytes(path) == old, f"{tag}: the record holds {read_bytes(path).hex()}, not {old.hex()}")
        check((now.st_ino, now.st_mtime_ns) == (before.st_ino, before.st_mtime_ns), f"{tag}: the record was written")
        check(sorted(os.listdir(world.folder)) == entries, f"{tag}: the working folder holds "
                                                           f"{sorted(os.listdir(world.folder))}")


def refused_start(options, world):
    """Media that are no files, far too large or too long, no font, no display:
    each is refused within a second, exit status 255, one line, no hang."""
    media = world.file("Media")

    def write(blob):
        def make(path):
            with open(path, "wb") as f:
                f.write(blob)
        return make

    def sparse(size):
        def make(path):
            with open(path, "wb") as f:
                f.truncate(size)
        return make

    no_fonts = os.path.join(world.folder, "fonts.conf")
    with open(no_fonts, "w") as f:
        f.write(f'<?xml version="1.0"?>\n<fontconfig><cachedir>{world.folder}/fonts</cachedir></fontconfig>\n')
    cases = [
        # (tag, file in Media/ and how it is made, changes to the environment, what the line holds)
        ("voice-dev-zero", "VoiceTei.wav", lambda path: os.symlink("/dev/zero", path), {}, "VoiceTei.wav"),
        ("voice-fifo", "VoiceKaa.wav", lambda path: os.mkfifo(path), {}, "VoiceKaa.wav"),
        ("voice-huge", "VoiceOuch.wav", sparse(5 << 20), {}, "VoiceOuch.wav"),
        ("voice-1-hz", "VoiceTei.wav", write(wav_at(1, 100000)), {}, "VoiceTei.wav"),
        ("voice-two-pairs", "VoiceKaa.wav", write(wav_two_pairs()), {}, "VoiceKaa.wav"),
        ("sheet-20000", "chara.bmp", write(bmp_header(20000, 20000)), {}, "chara.bmp"),
        ("sheet-40000", "chara.bmp", write(bmp_header(40000, 40000)), {}, "chara.bmp"),
        ("no-font", None, None, {"FONTCONFIG_FILE": no_fonts}, "fonts-ipafont-gothic"),
        ("no-display", None, None, {"DISPLAY": None, "XDG_RUNTIME_DIR": None, "WAYLAND_DISPLAY": None},
         "DISPLAY"),
    ]
    for tag, name, make, changes, said in cases:
        env = {key: value for key, value in dict(world.env, **changes).items() if value is not None}
        try:
            if name:
                os.remove(os.path.join(media, name))
                make(os.path.join(media, name))
            expect_refusal(world.start_game(tag, env), tag, said)
            check(not os.path.exists(world.file("Hoplinder.dat")), f"{tag}: a record was written")
        finally:
            # Whole again, and with no FIFO left that keeping a failed case's folder would read.
            shutil.rmtree(media)
            shutil.copytree(options.media, media)


def copies_and_lock_folders(options, world):
    """A second copy is refused whatever its name or environment; a lock folder
    that is missing, or holds another user's lock file, passes the lock on to
    the next, and the game starts."""
    first = world.start_game("game-first")
    window = world.wait_window(first)
    world.wait_still(first, window)
    renamed = world.file("renamed-copy")
    shutil.copy2(options.game, renamed)
    other = world.file("other-locks")
    os.mkdir(other)
    for tag, program, changes in [("renamed", renamed, {}),
                                  ("other-tmpdir", None, {"TMPDIR": other}),
                                  ("other-runtime-folder", None, {"XDG_RUNTIME_DIR": other})]:
        expect_refusal(world.start_game(tag, dict(world.env, **changes), program), tag,
                       "another copy is already running")
    check(world.windows() == [window], "the first copy's window is not the only one")
    world.tool("x11tool", "close", str(window))
    check(wait_exit(first) == 0, "the first copy did not end normally")

    # A lock file of ours that another user left in a shared folder (as root,
    # where modes stop nothing; else one we cannot open); and, for an
    # unprivileged user, one that root left in its own runtime folder.
    nobody = 65534
    shared = world.file("shared")
    os.mkdir(shared)
    os.chmod(shared, 0o1777)
    ours = os.path.join(shared, f"hoplinder-{os.getuid()}.lock")
    open(ours, "w").close()
    if os.getuid() == 0:
        os.chown(ours, nobody, nobody)
    else:
        os.chmod(ours, 0)
    start_and_close(world, "runtime-folder-missing", dict(world.env, XDG_RUNTIME_DIR=world.file("missing")))
    start_and_close(world, "another-users-lock-file", dict(world.env, XDG_RUNTIME_DIR=shared))
    if os.getuid() == 0:
        runtime = world.file("nobodys-runtime")
        os.mkdir(runtime, 0o700)
        os.chown(runtime, nobody, nobody)
        open(os.path.join(runtime, f"hoplinder-{nobody}.lock"), "w").close()
        os.chmod(os.path.join(runtime, f"hoplinder-{nobody}.lock"), 0o600)
        if os.path.exists(world.file("Hoplinder.dat")):
            os.remove(world.file("Hoplinder.dat"))
        program, env = world.for_another_user()
        start_and_close(world, "unprivileged", dict(env, XDG_RUNTIME_DIR=runtime, HOME=world.folder),
                        program=program, user=nobody, group=nobody, extra_groups=[])
        check(os.path.exists(os.path.join(world.locks, f"hoplinder-{nobody}.lock")),
              "the unprivileged copy did not lock in TMPDIR")


def closed_streams(options, world):
    """Started with its standard streams closed (hoplinder <&- >&- 2>&-, as
    some launchers do), the game finds each on /dev/null, not on a file or a
    connection of its own; a line it says then (here a save that fails: the
    record is a link into a folder that is not there) goes nowhere, and the
    game ends as ever when its window is closed, its lock let go."""
    os.symlink(os.path.join("missing", "Hoplinder.dat"), world.file("Hoplinder.dat"))

    def close_streams():
        for stream in (0, 1, 2):
            os.close(stream)

    game = world.start_game("closed", preexec_fn=close_streams)
    window = at_title(world, game)
    for stream in (0, 1, 2):
        target = os.readlink(f"/proc/{game.pid}/fd/{stream}")
        check(target == "/dev/null", f"the game's descriptor {stream} is {target}, not /dev/null")
    world.tool("x11tool", "close", str(window))
    code = wait_exit(game)
    check(code == 0, f"exit status {code} after the window was closed")
    # The lock went with it: the next copy starts.
    os.remove(world.file("Hoplinder.dat"))
    start_and_close(world, "next", world.env)


def unlockable_folder(options, world):
    """A working folder that cannot be locked (here one its user may enter and
    write but not read, as root may not be refused; on NFS, flock on a
    folder fails): the game starts all the same, saying in at most one line
    that a second copy cannot be detected, and saves its record."""
    nobody = 65534
    program, env = world.for_another_user()
    os.chmod(world.folder, 0o333 if os.getuid() == 0 else 0o300)
    try:
        env = dict(env, HOME=world.folder)
        game = world.start_game("unlockable", env, program, **({"user": nobody, "group": nobody, "extra_groups": []}
                                                             if os.getuid() == 0 else {}))
        window = at_title(world, game)
        world.tool("x11tool", "close", str(window))
        code = wait_exit(game)
        said = stderr_lines(game)
        check(code == 0, f"exit status {code} after the window was closed")
        check(len(said) <= 1, f"stderr says {said}")
        check(all("second copy" in line for line in said), f"stderr says {said}")
    finally:
        os.chmod(world.folder, 0o777)
    check_record(world, 0)


def hang_up(options, world):
    """SIGHUP (the terminal closed) ends the game as a closed window does: the
    record is saved and the exit status is 0, at the title and in play."""
    for where, reach in (("title", at_title), ("play", in_play)):
        game = world.start_game(f"game-{where}")
        reach(world, game)
        game.send_signal(signal.SIGHUP)
        code = wait_exit(game)
        check(code == 0, f"{where}: exit status {code} after SIGHUP")
        record_saved(world, where)


def display_lost(options, world):
    """The X server goes away: Xlib ends the game at once, with 1 and one line
    that says the display was lost, and the record is saved all the same, at
    the title and in play."""
    for where, reach in (("title", at_title), ("play", in_play)):
        if where != "title":
            world.open()  # a new server; the old one is dead
        game = world.start_game(f"game-{where}")
        reach(world, game)
        world.server.kill()
        world.server.wait(timeout=5)
        code = wait_exit(game)
        lines = stderr_lines(game)
        check(code == 1, f"{where}: exit status {code} after the display was lost")
        check(len(lines) == 1 and f"lost the display {world.display}" in lines[0], f"{where}: stderr says {lines}")
        record_saved(world, where)


def hidden(world, game):
    """At the title, then the window unmapped by another program: the game
    stands still, waiting for it to come back."""
    window = at_title(world, game)
    world.xdotool("windowunmap", str(window))
    return window


def window_destroyed(options, world):
    """Another program destroys the game's window (as a crashed window
    manager's clean-up does): the game ends as a closed window does, with 0 and
    nothing said, and the record is saved, at the title, in play and while the
    window is hidden."""
    for where, reach in (("title", at_title), ("play", in_play), ("hidden", hidden)):
        game = world.start_game(f"game-{where}")
        window = reach(world, game)
        world.xdotool("windowclose", str(window))
        code = wait_exit(game)
        lines = stderr_lines(game)
        check(code == 0, f"{where}: exit status {code} after the window was destroyed")
        check(lines == [], f"{where}: stderr says {lines}")
        record_saved(world, where)


def closed_by_window_manager(where, close):
    def case(options, world):
        """The window closed through the window manager ends the game with 0,
        and the high score read at set-up is written back."""
        world.start_window_manager()
        world.tool("hiscore_tool", "write", "56")
        game = world.start_game()
        window = where(world, game)
        os.remove(world.file("Hoplinder.dat"))  # read at set-up, so the game must write it anew
        close(world, window)
        code = wait_exit(game)
        check(code == 0, f"exit status {code} after the window was closed")
        check_record(world, 56, "the loaded value written back")
    return case


def paused_by_window_manager(leave):
    def case(options, world):
        """The game stands still while the window is left, and play goes on
        where it was when the window is active again: the first cloud, which
        moves in every frame, has moved on by no more than the frames the time
        with the window active allows."""
        world.start_window_manager()
        tile = tiles(options)[TILE["TileCloud"]]
        game = world.start_game()
        window, _, _ = title_then_play(world, game)
        taken, _, _, latest = until(lambda: frame_shown(world, window, tile, 40), "no cloud crossed the sky", 10)
        leave(world, window)
        still = stands_still(game)
        back = time.monotonic()
        activate(world, window)
        _, seen, earliest, _ = until(lambda: frame_shown(world, window, tile, latest), "play did not go on", 10)
        ran = earliest - latest
        # Beside the paced frames: the one under way, and the first after the pause, which does not wait.
        allowed = ((still - taken) + (seen - back)) / SHORTEST_FRAME + 2
        print(f"frame {latest:.0f} or before, then {earliest:.0f} or after: at least {ran:.0f} frames ran, "
              f"at most {allowed:.0f} could with the window active")
        check(ran <= allowed, f"{ran:.0f} frames ran while only {allowed:.0f} could with the window active")
        check(quit_with_escape(world, game) == 0, "the game did not end with 0 after Escape")
        check_record(world)
    return case


# ---------------------------------------------------------------- the cases, in the order they run

CASES = {
    "title_screen": title_screen,
    "play_starts": play_starts,
    "steering": steering,
    "escape_keeps_high_score": escape_keeps_high_score,
    "closed_on_title": closed_on_title,
    "second_copy": second_copy,
    "broken_media": broken_media,
    "focus_loss": focus_loss,
    "high_score_fifo": high_score_fifo,
    "high_score_link": high_score_link,
    # The record: shared through a link, and saved where room runs out.
    "record_symbolic_link": record_through_link("symbolic"),
    "record_hard_link": record_through_link("hard"),
    "record_dangling_link": record_through_link("dangling"),
    "record_full_tmpfs": full_file_system,
    "record_file_size_limit": file_size_limit,
    # Under a window manager: its close box, minimising, its close, and the focus.
    "close_box_on_title": closed_by_window_manager(at_title, click_close_box),
    "close_box_in_play": closed_by_window_manager(in_play, click_close_box),
    "closed_while_minimised": closed_by_window_manager(minimised_in_play, window_manager_close),
    "minimised_in_play": paused_by_window_manager(minimise),
    "focus_taken": paused_by_window_manager(focus_elsewhere),
    # Refusals, locks and ends from outside.
    "refused_start": refused_start,
    "copies_and_lock_folders": copies_and_lock_folders,
    "closed_streams": closed_streams,
    "unlockable_folder": unlockable_folder,
    "hang_up": hang_up,
    "display_lost": display_lost,
    "window_destroyed": window_destroyed,
}


def main():
    global PATIENCE
    parser = argparse.ArgumentParser()
    parser.add_argument("case", nargs="?", choices=list(CASES))
    parser.add_argument("--list", action="store_true", help="print the cases, one a line, and end")
    for name in ("game", "media", "tools", "reference", "out"):
        parser.add_argument(f"--{name}")
    parser.add_argument("--sanitized", action="store_true")
    parser.add_argument("--record", action="store_true")
    options = parser.parse_args()
    if options.list:
        print("\n".join(CASES))
        return 0
    missing = [f"--{name}" for name in ("game", "media", "tools", "reference", "out") if not getattr(options, name)]
    if not options.case or missing:
        parser.error("a case needs " + " ".join(["CASE"] * (not options.case) + missing))
    PATIENCE = SANITIZED_PATIENCE if options.sanitized else 1
    for name in ("game", "media", "tools", "reference"):
        setattr(options, name, os.path.abspath(getattr(options, name)))
    # The case's own folder, emptied of what an earlier run left.
    options.out = os.path.join(os.path.abspath(options.out), options.case)
    shutil.rmtree(options.out, ignore_errors=True)
    os.makedirs(options.out)
    signal.signal(signal.SIGTERM, on_terminate)
    signal.signal(signal.SIGINT, on_terminate)
    try:
        with World(options, options.case) as world:
            CASES[options.case](options, world)
    except Failure as failure:
        print(f"FAIL {options.case}: {failure} (its logs are in {options.out})", file=sys.stderr)
        return 1
    print(f"ok {options.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
