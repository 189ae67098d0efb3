#!/usr/bin/python3
"""Playback on screen: the frames a second glimm shows while playing Y4M
streams with Space, counted on a private Xvfb server (Mesa's llvmpipe) by
polling one screen pixel, the centre of the view, every 2 ms: every frame of
the streams is one flat grey of its own, so each change of that pixel is a
frame on screen. Streams (written to /tmp/glimm_bench_playback):
  - 1280x720 4:2:0 8-bit at 25 frames a second: the rate achieved, against 25;
  - 1920x1080 4:2:0 8-bit and 10-bit at 250 frames a second, far beyond
    what any step keeps up with: what is shown a second is the capacity of
    a step on screen (read, convert, frame, upload, draw), and 1000 / it the
    milliseconds of a step, against the goals of 15 ms (8-bit) and 20 ms
    (10-bit).

    bench/playback.py [path/to/glimm] [seconds]
"""
import os
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from xscreen import Screen, die_with_parent  # noqa: E402

DIR = "/tmp/glimm_bench_playback"
FRAMES = 48


def stream(name, w, h, bits, rate):
    """A stream whose frame k is the flat grey of luma 20 + 4k (at 8 bits)."""
    path = os.path.join(DIR, name)
    if os.path.exists(path):
        return path
    os.makedirs(DIR, exist_ok=True)
    tag = "C420jpeg" if bits == 8 else "C420p%d" % bits
    size = 2 if bits > 8 else 1
    with open(path + ".part", "wb") as f:
        f.write(b"YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 %s\n" % (w, h, rate, tag.encode()))
        for k in range(FRAMES):
            def plane(v, n):
                v <<= bits - 8
                return (bytes([v & 255, v >> 8]) if size == 2 else bytes([v])) * n
            f.write(b"FRAME\n" + plane(20 + 4 * k, w * h) + plane(128, (w // 2) * (h // 2)) * 2)
    os.rename(path + ".part", path)
    return path


def measure(screen, glimm, path, seconds):
    """Frames on screen a second while playing path."""
    tmp = tempfile.mkdtemp(prefix="glimm-bench-")
    env = dict(os.environ, DISPLAY=screen.display, LIBGL_ALWAYS_SOFTWARE="1", HOME=tmp)
    proc = subprocess.Popen([glimm, path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            preexec_fn=die_with_parent)
    try:
        # Frame 1 on screen: a grey, where the empty screen is black.
        t0 = time.perf_counter()
        while screen.pixel()[0] < 2:
            if time.perf_counter() - t0 > 60 or proc.poll() is not None:
                sys.exit("%s showed nothing" % path)
            time.sleep(0.01)
        time.sleep(1)
        subprocess.run(["xdotool", "key", "space"], env=env, check=True)
        time.sleep(1)  # past the start
        last, changes = screen.pixel(), 0
        t0 = time.perf_counter()
        while time.perf_counter() - t0 < seconds:
            p = screen.pixel()
            if p != last:
                changes, last = changes + 1, p
            time.sleep(0.002)
        return changes / (time.perf_counter() - t0)
    finally:
        proc.kill()
        proc.wait()


def main():
    glimm = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "glimm"))
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 8
    rows = [("1280x720 8-bit, 25 fps", stream("720p25.y4m", 1280, 720, 8, 25), None),
            ("1920x1080 8-bit, 250 fps", stream("1080p8.y4m", 1920, 1080, 8, 250), 15),
            ("1920x1080 10-bit, 250 fps", stream("1080p10.y4m", 1920, 1080, 10, 250), 20)]
    screen = Screen()
    try:
        print("Playing with Space, frames on screen a second over %g s (%s):" % (seconds, glimm))
        for name, path, goal in rows:
            fps = measure(screen, glimm, path, seconds)
            if goal is None:
                print("  %-28s %6.1f fps of 25 (%.0f%%)" % (name, fps, fps / 25 * 100))
            else:
                ms = 1000 / fps if fps > 0 else float("inf")
                print("  %-28s %6.1f fps: a step on screen %.1f ms (goal %d ms: %s)"
                      % (name, fps, ms, goal, "met" if ms <= goal else "MISSED"))
    finally:
        screen.close()


if __name__ == "__main__":
    main()
