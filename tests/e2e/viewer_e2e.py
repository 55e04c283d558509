#!/usr/bin/python3
"""Drives the real viewer binary as a user would: on an X display (the tests run
it on a private Xvfb), with xdotool for the keyboard, the mouse and resizing,
python3-xlib for the window's close control and for reading the screen back.

    viewer_e2e.py VIEWER TEXTURE SCENARIO [TEXT_MASK]

VIEWER is the binary, TEXTURE the grid512.bmp to put beside it, TEXT_MASK the
tool that tells where the overlay's text belongs (the overlay scenario needs
it); each scenario runs the viewer in a fresh directory and exits 0 when every
check held. Every wait is bounded, so a hung viewer fails the test instead of
stalling it.

Sections, in order: the viewer process (Viewer); keys and the screen; what the
screen should show (the text mask among it); start-up and shutdown lines; the
scenarios; main.
"""
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from Xlib import X, display, protocol

START_TIMEOUT = 30.0  # the sanitizer build starts slowly
EVENT_TIMEOUT = 10.0
WIDTH, HEIGHT = 800, 600


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Viewer:
    """One run of the viewer, its console lines collected as they arrive.

    closed names standard descriptors (0, 1, 2) the viewer starts without;
    with 1 among them there are no lines to collect. hang_up_after closes the
    console's read end once that many lines have come, as `| head` does."""

    def __init__(self, binary, workdir, env=None, closed=(), hang_up_after=None):
        env = dict(os.environ if env is None else env)
        # glfwTerminate unloads the GL driver before a sanitizer build's leak
        # check runs, leaving the driver's allocations without a module name
        # to suppress them by. The GL tests check our code for leaks with the
        # driver kept loaded; here other sanitizer errors still fail the run.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        # A file, not a pipe nobody reads: a chatty driver must not block it.
        self.stderr = tempfile.TemporaryFile(mode="w+")
        command = [binary]
        if closed:
            # The shell closes them and execs the viewer, so the pid stays its.
            redirections = " ".join("%d>&-" % fd for fd in closed)
            command = ["/bin/sh", "-c", 'exec "$0" ' + redirections, binary]
        self.proc = subprocess.Popen(
            command, cwd=workdir, env=env, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL if 1 in closed else subprocess.PIPE,
            stderr=self.stderr, text=True)
        self.hang_up_after = hang_up_after
        self.lines = []
        self.queue = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.wid = None

    def _read(self):
        if self.proc.stdout is not None:
            count = 0
            for line in self.proc.stdout:
                self.queue.put(line.rstrip("\n"))
                count += 1
                if count == self.hang_up_after:
                    self.proc.stdout.close()
                    break
        self.queue.put(None)

    def wait_line(self, predicate, timeout=EVENT_TIMEOUT):
        """Collects lines until one satisfies predicate; returns it."""
        for line in self.lines:
            if predicate(line):
                return line
        deadline = time.monotonic() + timeout
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise Failure("timed out waiting for a console line; got %r" % self.lines)
            try:
                line = self.queue.get(timeout=remaining)
            except queue.Empty:
                continue
            if line is None:
                self.queue.put(None)
                raise Failure("the viewer ended before the expected line; got %r" % self.lines)
            self.lines.append(line)
            if predicate(line):
                return line

    def drain(self, seconds):
        """Collects whatever arrives within the next few seconds."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                line = self.queue.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                break
            if line is None:
                self.queue.put(None)
                break
            self.lines.append(line)

    def wait_exit(self, timeout=EVENT_TIMEOUT):
        try:
            status = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            self.stderr.seek(0)
            raise Failure("the viewer did not end; got %r, stderr %r"
                          % (self.lines, self.stderr.read()[-2000:]))
        self.reader.join(timeout=EVENT_TIMEOUT)
        while True:
            line = self.queue.get_nowait() if not self.queue.empty() else None
            if line is None:
                break
            self.lines.append(line)
        return status

    def wait_window(self):
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            check(self.proc.poll() is None, "the viewer ended before its window appeared")
            found = subprocess.run(["xdotool", "search", "--pid", str(self.proc.pid)],
                                   capture_output=True, text=True, timeout=EVENT_TIMEOUT)
            ids = found.stdout.split()
            if ids:
                self.wid = ids[0]
                return self.wid
            time.sleep(0.1)
        raise Failure("the viewer's window did not appear")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.workdir, ignore_errors=True)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=EVENT_TIMEOUT)


def press(viewer, key):
    xdotool("windowfocus", "--sync", viewer.wid, "key", key)


def screen_pixels(width=WIDTH, height=HEIGHT):
    """The window's area at the screen's top-left corner (no window manager
    moves it), as rows of (r, g, b)."""
    d = display.Display()
    try:
        image = d.screen().root.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF)
    finally:
        d.close()
    data = image.data
    check(len(data) == width * height * 4, "unexpected screen format")
    # 24-bit Xvfb screens use 32-bit pixels, blue first.
    return [[(data[(y * width + x) * 4 + 2], data[(y * width + x) * 4 + 1],
              data[(y * width + x) * 4]) for x in range(width)] for y in range(height)]


def lit(pixel):
    return max(pixel) > 24


def lit_span(pixels):
    """Width and height of the cube's image: the widest run from the first to
    the last non-black pixel over a few rows and columns near the middle, so
    that dark lines of the texture cannot hide it. The columns lie right of
    the middle, clear of the overlay text in the left-hand corners."""
    width = height = 0
    for offset in (-77, -41, 0, 23, 59):
        row = [x for x in range(WIDTH) if lit(pixels[HEIGHT // 2 + offset][x])]
        column = [y for y in range(HEIGHT) if lit(pixels[y][WIDTH // 2 + 100 + abs(offset) // 4])]
        if row:
            width = max(width, row[-1] - row[0] + 1)
        if column:
            height = max(height, column[-1] - column[0] + 1)
    return width, height


def wait_screen(predicate, what, timeout=EVENT_TIMEOUT, width=WIDTH, height=HEIGHT):
    deadline = time.monotonic() + timeout
    while True:
        pixels = screen_pixels(width, height)
        if predicate(pixels):
            return pixels
        if time.monotonic() > deadline:
            raise Failure("the screen never showed " + what)
        time.sleep(0.1)


def centre_region(pixels, half=60):
    return [pixels[y][x] for y in range(HEIGHT // 2 - half, HEIGHT // 2 + half, 4)
            for x in range(WIDTH // 2 - half, WIDTH // 2 + half, 4)]


def front_face_showing(pixels):
    width, height = lit_span(pixels)
    return abs(height - 0.92 * HEIGHT) < 12 and abs(width - 0.69 * WIDTH) < 12


def upright(pixels):
    """grid512.bmp marks its top-left cell red: it must land top-left on the
    face, not at another corner."""
    def red(p):
        return p[0] > 2 * p[1] and p[0] > 2 * p[2] and p[0] > 60

    # The face spans about 550 pixels, one cell is an eighth of it.
    left, top, cell = 400 - 275, 300 - 275, 550 // 8
    corners = {
        "top-left": (left + cell // 2, top + cell // 2),
        "top-right": (left + 550 - cell // 2, top + cell // 2),
        "bottom-left": (left + cell // 2, top + 550 - cell // 2),
        "bottom-right": (left + 550 - cell // 2, top + 550 - cell // 2),
    }
    marked = [name for name, (x, y) in corners.items() if red(pixels[y][x])]
    return marked == ["top-left"]


OVERLAY_LINES = ["Vertex Count: 24", " Index Count: 36", "Press D key to change drawing mode."]
INK, QUAD = 255, 128  # text_mask's values; 0 is neither


class TextMask:
    """Where the overlay's three lines belong on a window, at x = 1 on the
    given baselines (window rows counted from the bottom), as text_mask works
    it out from the font's tables. Rows top first, like a screenshot."""

    def __init__(self, tool, width, height, baselines):
        command = [tool, str(width), str(height)]
        for text, baseline in zip(OVERLAY_LINES, baselines):
            command += ["1", str(baseline), text]
        run = subprocess.run(command, capture_output=True, timeout=EVENT_TIMEOUT)
        header = b"P5\n%d %d\n255\n" % (width, height)
        check(run.returncode == 0 and run.stdout.startswith(header)
              and len(run.stdout) == len(header) + width * height,
              "text_mask failed: %r" % run.stderr)
        data = run.stdout[len(header):]
        self.rows = [data[y * width:(y + 1) * width] for y in range(height)]
        self.ink = [(x, y) for y, row in enumerate(self.rows)
                    for x, cover in enumerate(row) if cover == INK]
        # Every pixel within one of a glyph quad: line drawing of a quad edge
        # may land just outside it.
        near = set()
        for y, row in enumerate(self.rows):
            for x, cover in enumerate(row):
                if cover:
                    near.update((x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1))
        self.near = {(x, y) for x, y in near if 0 <= x < width and 0 <= y < height}
        # Each row the text occupies, from the left edge to a pixel past the
        # text's end: the cube shows no pure white there, only the text can.
        self.band = []
        for y, row in enumerate(self.rows):
            covered = [x for x, cover in enumerate(row) if cover]
            if covered:
                self.band += [(x, y) for x in range(min(width, covered[-1] + 2))]


def white(pixel):
    return pixel == (255, 255, 255)


def shows_text(pixels, mask):
    """Filled glyphs: white on every inked pixel, and on no other pixel of
    the text's rows."""
    return (all(white(pixels[y][x]) for x, y in mask.ink)
            and sum(white(pixels[y][x]) for x, y in mask.band) == len(mask.ink))


def shows_outlines(pixels, mask):
    """Glyph quads drawn as lines: white only where their edges run over ink,
    so some of the glyphs' pixels and none away from the quads."""
    lit = [(x, y) for x, y in mask.band if white(pixels[y][x])]
    return (all(p in mask.near for p in lit)
            and len(mask.ink) // 10 < len(lit) < len(mask.ink) * 3 // 4)


def start(args, texture="file", **options):
    """texture says what stands at grid512.bmp: the grid file, nothing
    ("missing"), or something that is no file at all ("fifo", "directory")."""
    workdir = tempfile.mkdtemp(prefix="viewer-e2e-")
    path = os.path.join(workdir, "grid512.bmp")
    if texture == "file":
        shutil.copy(args.texture, path)
    elif texture == "fifo":
        os.mkfifo(path)  # nobody writes to it: a read would wait for good
    elif texture == "directory":
        os.mkdir(path)
    viewer = Viewer(args.viewer, workdir, **options)
    viewer.workdir = workdir
    try:
        viewer.wait_window()
    except Failure:
        viewer.stop()
        raise
    return viewer


def expect_start_lines(viewer, *texture_lines):
    viewer.wait_line(lambda l: l == texture_lines[-1], START_TIMEOUT)
    check(viewer.lines[0] == "GLFW window is created: 800x600 (Framebuffer: 800x600)",
          "first line: %r" % viewer.lines[0])
    check(viewer.lines[1].startswith("OpenGL Version: ") and len(viewer.lines[1]) > 16,
          "second line: %r" % viewer.lines[1])
    check(viewer.lines[2].startswith("GLSL Version: ") and len(viewer.lines[2]) > 14,
          "third line: %r" % viewer.lines[2])
    check(viewer.lines[3:] == list(texture_lines), "start-up lines: %r" % viewer.lines)


def expect_normal_end(viewer):
    status = viewer.wait_exit()
    check(status == 0, "exit status %d" % status)
    check(viewer.lines[-1] == "Terminate program", "last line: %r" % viewer.lines)
    check(viewer.lines.count("Terminate program") == 1, "lines: %r" % viewer.lines)


# ---- scenarios -------------------------------------------------------------

def escape_ends_the_run(args):
    viewer = start(args)
    try:
        expect_start_lines(viewer, "Loaded a texture")
        pixels = wait_screen(front_face_showing, "the front face")
        check(upright(pixels), "the picture does not stand upright")
        press(viewer, "Escape")
        expect_normal_end(viewer)
        check(len(viewer.lines) == 5, "lines: %r" % viewer.lines)
    finally:
        viewer.stop()


def close_control_ends_the_run(args):
    viewer = start(args)
    try:
        expect_start_lines(viewer, "Loaded a texture")
        # As a user would: close what is on the screen.
        wait_screen(front_face_showing, "the front face")
        d = display.Display()
        try:
            window = d.create_resource_object("window", int(viewer.wid))
            protocols = d.intern_atom("WM_PROTOCOLS")
            delete = d.intern_atom("WM_DELETE_WINDOW")
            event = protocol.event.ClientMessage(
                window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            window.send_event(event, event_mask=X.NoEventMask)
            d.sync()
        finally:
            d.close()
        expect_normal_end(viewer)
        check(len(viewer.lines) == 5, "lines: %r" % viewer.lines)
    finally:
        viewer.stop()


def unreadable_texture_is_reported_and_drawing_goes_on(args):
    # After the described line, a second one names the file looked for and why.
    reasons = {
        "missing": "Failed to open a BMP file to read: No such file or directory.",
        "fifo": "'grid512.bmp' is not a regular file (a directory, FIFO or device).",
        "directory": "'grid512.bmp' is not a regular file (a directory, FIFO or device).",
    }
    for texture in ("missing", "fifo", "directory"):
        viewer = start(args, texture=texture)
        try:
            expect_start_lines(viewer, "[ERROR] Failed to load a texture",
                               "[ERROR] Looked for the texture in 'grid512.bmp': " + reasons[texture])
            # Without a texture the cube samples black; only the specular
            # highlight at the face's centre shows, frame after frame.
            def highlight(pixels):
                return lit(pixels[HEIGHT // 2][WIDTH // 2]) and not lit(pixels[HEIGHT // 2][150])
            wait_screen(highlight, "the specular highlight (%s texture)" % texture)
            time.sleep(0.5)
            check(viewer.proc.poll() is None, "the viewer ended (%s texture)" % texture)
            # A resize still gets its answer: the loop is polling and drawing.
            xdotool("windowsize", viewer.wid, "700", "500")
            viewer.wait_line(lambda l: l.startswith("Framebuffer resized: "))
            press(viewer, "Escape")
            expect_normal_end(viewer)
            check(viewer.lines.count("[ERROR] Failed to load a texture") == 1,
                  "lines (%s texture): %r" % (texture, viewer.lines))
        finally:
            viewer.stop()


def no_display_fails_with_one_line(args):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    workdir = tempfile.mkdtemp(prefix="viewer-e2e-")
    shutil.copy(args.texture, os.path.join(workdir, "grid512.bmp"))
    try:
        run = subprocess.run([args.viewer], cwd=workdir, env=env, stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=START_TIMEOUT)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    check(run.returncode == 1, "exit status %d" % run.returncode)
    check(run.stdout == "[ERROR] Failed to create GLFW window\n", "output: %r" % run.stdout)


def resize_prints_one_line_per_event(args):
    viewer = start(args)
    try:
        expect_start_lines(viewer, "Loaded a texture")
        sizes = [(640, 480), (1000, 700), (800, 600)]
        for width, height in sizes:
            xdotool("windowsize", viewer.wid, str(width), str(height))
            expected = "Framebuffer resized: %dx%d (Window: %dx%d)" % (width, height, width, height)
            viewer.wait_line(lambda l, e=expected: l == e)
        viewer.drain(1.0)
        resized = [l for l in viewer.lines if l.startswith("Framebuffer resized: ")]
        check(len(resized) == len(sizes), "resize lines: %r" % resized)
        press(viewer, "Escape")
        expect_normal_end(viewer)
    finally:
        viewer.stop()


def drags_turn_and_move_the_cube_and_d_cycles_drawing(args):
    viewer = start(args)
    try:
        expect_start_lines(viewer, "Loaded a texture")
        wait_screen(front_face_showing, "the front face")
        # The press reads the cursor position when GLFW handles it, so each
        # step gets time to arrive, as a user's hand would give it.
        xdotool("mousemove", "--window", viewer.wid, "400", "300", "sleep", "0.3",
                "mousedown", "1", "sleep", "0.3", "mousemove", "--window", viewer.wid,
                "490", "300", "sleep", "0.3", "mouseup", "1")

        # The left (-x) face has no blue in any of its corners' colours.
        def left_face(pixels):
            region = centre_region(pixels)
            return all(p[2] < 8 for p in region) and any(lit(p) for p in region)
        wait_screen(left_face, "the left face after a 90-unit drag")

        press(viewer, "d")
        # Lines: the face's inside goes dark, the edges stay.
        def outline(pixels):
            region = centre_region(pixels, half=40)
            return sum(lit(p) for p in region) < len(region) // 10 and any(
                lit(pixels[HEIGHT // 2][x]) for x in range(WIDTH))
        wait_screen(outline, "the cube as lines")
        press(viewer, "d")
        press(viewer, "d")
        wait_screen(left_face, "the filled left face again")

        # A right drag 10 units upwards takes the cube from 2 to 4 units away.
        xdotool("mousemove", "--window", viewer.wid, "400", "300", "sleep", "0.3",
                "mousedown", "3", "sleep", "0.3", "mousemove", "--window", viewer.wid,
                "400", "290", "sleep", "0.3", "mouseup", "3")
        # At distance 4 the nearest face is 3.5 units away: 1 / (3.5 * 2 tan 20).
        def farther(pixels):
            return abs(lit_span(pixels)[1] - 0.3925 * HEIGHT) < 12
        wait_screen(farther, "the cube moved away")
        press(viewer, "Escape")
        expect_normal_end(viewer)
    finally:
        viewer.stop()


def overlay_shows_three_lines_and_their_outlines_after_d(args):
    check(args.text_mask is not None, "no text_mask tool given")
    viewer = start(args)
    try:
        expect_start_lines(viewer, "Loaded a texture")
        wait_screen(front_face_showing, "the front face")
        mask = TextMask(args.text_mask, WIDTH, HEIGHT, (585, 565, 1))
        check(len(mask.ink) > 1000, "the mask shows almost no text")
        wait_screen(lambda p: shows_text(p, mask), "the three lines at y = 585, 565 and 1")

        press(viewer, "d")
        wait_screen(lambda p: shows_outlines(p, mask), "the text as quad outlines")
        press(viewer, "d")
        press(viewer, "d")
        wait_screen(lambda p: shows_text(p, mask), "the filled text again")

        # The lines hang from the new top edge on the next frame.
        xdotool("windowsize", viewer.wid, "640", "480")
        viewer.wait_line(lambda l: l == "Framebuffer resized: 640x480 (Window: 640x480)")
        smaller = TextMask(args.text_mask, 640, 480, (465, 445, 1))
        wait_screen(lambda p: shows_text(p, smaller), "the three lines at y = 465, 445 and 1",
                    width=640, height=480)
        press(viewer, "Escape")
        expect_normal_end(viewer)
    finally:
        viewer.stop()


def runs_with_standard_descriptors_closed(args):
    """Started without stdout, without stdin too, and without all three: files
    opened later (the X connection first) must not land on 0, 1 or 2, where
    console lines would be written into them. Each one it started without is
    /dev/null while it runs."""
    for closed in [(1,), (0, 1), (0, 1, 2)]:
        viewer = start(args, closed=closed)
        try:
            try:
                wait_screen(front_face_showing, "the front face")
                for fd in closed:
                    target = os.readlink("/proc/%d/fd/%d" % (viewer.proc.pid, fd))
                    check(target == "/dev/null", "descriptor %d is %s" % (fd, target))
                press(viewer, "Escape")
                status = viewer.wait_exit()
                check(status == 0, "exit status %d" % status)
            except Failure as failure:
                raise Failure("with %s closed: %s" % (closed, failure))
        finally:
            viewer.stop()


def lost_console_loses_only_its_lines(args):
    """The console's reader goes away after the first line, as with `| head -1`:
    every later line meets a closed pipe, and the viewer runs on."""
    viewer = start(args, hang_up_after=1)
    try:
        viewer.wait_line(lambda l: l.startswith("GLFW window is created: "), START_TIMEOUT)
        wait_screen(front_face_showing, "the front face")
        # Each resize writes a line into the closed pipe.
        xdotool("windowsize", viewer.wid, "640", "480")
        xdotool("windowsize", viewer.wid, "800", "600")
        time.sleep(0.5)
        check(viewer.proc.poll() is None, "the viewer ended, status %s" % viewer.proc.poll())
        wait_screen(front_face_showing, "the front face after the resizes")
        press(viewer, "Escape")
        status = viewer.wait_exit()
        check(status == 0, "exit status %d" % status)
        check(viewer.lines == ["GLFW window is created: 800x600 (Framebuffer: 800x600)"],
              "lines: %r" % viewer.lines)
    finally:
        viewer.stop()


SCENARIOS = {f.__name__: f for f in [
    escape_ends_the_run,
    close_control_ends_the_run,
    unreadable_texture_is_reported_and_drawing_goes_on,
    no_display_fails_with_one_line,
    resize_prints_one_line_per_event,
    drags_turn_and_move_the_cube_and_d_cycles_drawing,
    overlay_shows_three_lines_and_their_outlines_after_d,
    runs_with_standard_descriptors_closed,
    lost_console_loses_only_its_lines,
]}


class Args:
    pass


def main():
    if len(sys.argv) not in (4, 5) or sys.argv[3] not in SCENARIOS:
        print("usage: viewer_e2e.py VIEWER TEXTURE {%s} [TEXT_MASK]" % ",".join(SCENARIOS))
        return 2
    args = Args()
    args.viewer, args.texture, scenario = sys.argv[1:4]
    args.viewer = os.path.abspath(args.viewer)
    args.texture = os.path.abspath(args.texture)
    args.text_mask = os.path.abspath(sys.argv[4]) if len(sys.argv) == 5 else None
    try:
        SCENARIOS[scenario](args)
    except Failure as failure:
        print("FAILED %s: %s" % (scenario, failure))
        return 1
    print("passed %s" % scenario)
    return 0


if __name__ == "__main__":
    sys.exit(main())
