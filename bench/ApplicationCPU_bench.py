#!/usr/bin/env python3
"""The application's CPU in each state, beside FFmpeg doing the same mix in real time.

Starts the optimised Lumivex.app headless (Qt's offscreen platform) and with its window shown on a private
Xvfb, each with no source, two synthetic cameras (bars and stripes), and two looped 640 x 480 30 fps movies,
titled on both sides and mixed at fader 0.5 (a command text named at launch). Beside each run, an ffmpeg
process mixes two 640 x 480 30 fps movies in real time on one thread (-re, eq, a translucent band with a line
of text on each, blend at 0.5, into uyvy422, to null). Both are measured over the same seconds from /proc
(utime + stime of the process, all its threads); the application's helper processes are shown apart. The
output's new frames a second are counted by reading the shared camera file (a frame is new when the slot the
file marks holds other bytes than the last one read). Last, the two-movie state runs again while 2 x cores
busy loops load the machine, for the frame rates under load.

Everything runs in a temporary folder (its own HOME, XDG_RUNTIME_DIR, Library folders, shared camera file,
semaphore names and surfaces) and, when one can be made, a network namespace of its own
(testing/private-network), so a running Lumivex is neither disturbed nor measured and no fixed port is taken.

    bench/ApplicationCPU_bench.py [BUILD]          BUILD: the optimised build folder (default build/release)
    LUMIVEX_BENCH_SECONDS=5 bench/...              seconds measured per state (default 20)
"""

import glob
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SECONDS = float(os.environ.get("LUMIVEX_BENCH_SECONDS", "20"))
SETTLE = min(3.0, max(1.0, SECONDS / 4))
TICKS = os.sysconf("SC_CLK_TCK")

# The shared camera file (sdk/ZORadaruzid/.../shared_gworld_memory.h).
FILE_BYTES = 1231872
SLOTS = {0x11111111: 1024, 0x22222222: 616448}
MARKER_OFFSET = 1231360
SLOT_BYTES = 640 * 480 * 2

TITLES = ("camera.A.title.text=Camera A;\ncamera.A.title.enabled=1;\n"
          "camera.B.title.text=Camera B;\ncamera.B.title.enabled=1;\n"
          "mixer.fade.slider=0.5;\n")


def log(text):
    print(text, file=sys.stderr, flush=True)


def cpu_seconds(pid):
    """utime + stime of a process (all its threads), or None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS
    except (OSError, IndexError, ValueError):
        return None


def session_members(sid, leader):
    """The live processes of a session but its leader (the application's helpers)."""
    members = []
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(stat) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            pid = int(stat.split("/")[2])
            if int(fields[3]) == sid and pid != leader:
                members.append(pid)
        except (OSError, IndexError, ValueError):
            pass
    return members


def helpers_cpu(sid, leader):
    return {pid: cpu_seconds(pid) or 0.0 for pid in session_members(sid, leader)}


def command_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def wait_for(test, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if test():
            return True
        time.sleep(0.1)
    log(f"  gave up waiting for {what}")
    return False


class SharedCamera:
    """Reads the shared camera file of a sandbox, without its locks."""

    def __init__(self, sandbox):
        self.sandbox = sandbox
        self.fd = None
        self.last = None

    def _open(self):
        if self.fd is not None:
            return True
        for pattern in ("camera/*.tmp", "run/lumivex-camera/*.tmp"):
            for path in glob.glob(os.path.join(self.sandbox, pattern)):
                if os.path.getsize(path) == FILE_BYTES:
                    self.fd = os.open(path, os.O_RDONLY)
                    return True
        return False

    def frame(self):
        """A checksum of the newest frame, or None when there is none."""
        if not self._open():
            return None
        marker = struct.unpack("<I", os.pread(self.fd, 4, MARKER_OFFSET))[0]
        if marker not in SLOTS:
            return None
        return zlib.crc32(os.pread(self.fd, SLOT_BYTES, SLOTS[marker]))

    def new_frame(self):
        key = self.frame()
        changed = key is not None and key != self.last
        if key is not None:
            self.last = key
        return changed

    def close(self):
        if self.fd is not None:
            os.close(self.fd)


class Peer:
    """ffmpeg mixing the two movies in real time on one thread, reporting its frames in a progress file."""

    def __init__(self, folder, movie_a, movie_b):
        self.progress = os.path.join(folder, "ffmpeg-progress.txt")
        band = ("eq=brightness=0.06:contrast=1.1,"
                "drawbox=y=ih-80:w=iw:h=80:color=black@0.5:t=fill,"
                "drawtext=text='{}':fontsize=36:fontcolor=white:x=20:y=h-60")
        graph = (f"[0:v]{band.format('Camera A')}[a];[1:v]{band.format('Camera B')}[b];"
                 "[a][b]blend=all_mode=normal:all_opacity=0.5,format=uyvy422[out]")
        command = ["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-threads", "1",
                   "-re", "-stream_loop", "-1", "-i", movie_a, "-re", "-stream_loop", "-1", "-i", movie_b,
                   "-filter_complex", graph, "-filter_complex_threads", "1", "-filter_threads", "1",
                   "-map", "[out]", "-threads", "1", "-progress", self.progress, "-f", "null", "-"]
        self.process = subprocess.Popen(command, cwd=folder, stdout=subprocess.DEVNULL,
                                        stderr=open(os.path.join(folder, "ffmpeg.err"), "w"))

    def frames(self):
        """The frames ffmpeg has put out so far (its last progress report)."""
        try:
            with open(self.progress) as f:
                counts = [line.split("=", 1)[1] for line in f if line.startswith("frame=")]
            return int(counts[-1]) if counts else 0
        except (OSError, ValueError):
            return 0

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Xvfb:
    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                         "-nolisten", "tcp"], pass_fds=[write], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            byte = os.read(read, 1)
            if not byte:
                break
            number += byte
        os.close(read)
        if not number.strip():
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait()


def make_movies(folder):
    """Two 10 s 640 x 480 30 fps movies that differ everywhere (the application loops them)."""
    movies = []
    for name, source in (("a.mov", "testsrc2=size=640x480:rate=30"),
                         ("b.mov", "testsrc2=size=640x480:rate=30,hue=h=120,vflip")):
        path = os.path.join(folder, name)
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-t", "10",
                        "-c:v", "mpeg4", "-q:v", "4", "-pix_fmt", "yuv420p", path], check=True)
        movies.append(path)
    return movies


def sandbox_environment(sandbox, semaphores):
    environment = {k: v for k, v in os.environ.items()
                   if not k.startswith("LUMIVEX_") and k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                                                 "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME")}
    for sub in ("home", "user", "local", "camera", "run", "devices", "io"):
        os.makedirs(os.path.join(sandbox, sub), mode=0o700, exist_ok=True)
    environment.update({
        "HOME": os.path.join(sandbox, "home"),
        "XDG_RUNTIME_DIR": os.path.join(sandbox, "run"),
        "LUMIVEX_USER_LIBRARY": os.path.join(sandbox, "user"),
        "LUMIVEX_LOCAL_LIBRARY": os.path.join(sandbox, "local"),
        "LUMIVEX_SHARED_CAMERA_FOLDER": os.path.join(sandbox, "camera"),
        "LUMIVEX_SHARED_CAMERA_SEMAPHORES": semaphores,
        "LUMIVEX_IOSURFACE_DIR": os.path.join(sandbox, "io"),
        "LUMIVEX_VIDEO_DEVICE_DIR": os.path.join(sandbox, "devices"),  # no camera of the machine
        "LC_ALL": "C.UTF-8",
    })
    return environment


def run_state(build, folder, label, source, display, movies, seconds=SECONDS):
    """Runs the application in one state beside the peer; its figures."""
    app = os.path.join(build, "Lumivex.app/Contents/MacOS/Lumivex")
    sandbox = tempfile.mkdtemp(prefix="state-", dir=folder)
    semaphores = f"LumivexBench_{os.getpid()}_{os.path.basename(sandbox)}"
    environment = sandbox_environment(sandbox, semaphores)
    # The frameworks the build lays out are the system domain's (tools/run-application).
    environment["LUMIVEX_SYSTEM_LIBRARY"] = os.path.join(os.path.realpath(build), "Library")
    if display:
        environment["DISPLAY"] = display
    else:
        environment["QT_QPA_PLATFORM"] = "offscreen"
    ready = None
    if source == "synthetic":
        environment.update({"LUMIVEX_SYNTHETIC_CAMERA": "2", "LUMIVEX_CAMERA_A": "Synthetic Camera Bars",
                            "LUMIVEX_CAMERA_B": "Synthetic Camera 2 Stripes"})
        ready = "Lumivex: camera B uses"
    elif source == "movies":
        environment.update({"LUMIVEX_DOCUMENT_A": movies[0], "LUMIVEX_DOCUMENT_B": movies[1]})
        ready = "Lumivex: camera B shows"
    commands = os.path.join(sandbox, "mix.txt")
    with open(commands, "w") as f:
        f.write(TITLES)
    err_path = os.path.join(sandbox, "lumivex.err")
    process = subprocess.Popen([app, commands], cwd=sandbox, env=environment, start_new_session=True,
                               stdout=open(os.path.join(sandbox, "lumivex.out"), "w"), stderr=open(err_path, "w"))
    camera = SharedCamera(sandbox)
    peer = None
    result = {"label": label}
    try:
        def err():
            with open(err_path, errors="replace") as f:
                return f.read()
        launched = wait_for(lambda: "applicationDidFinishLaunching" in err() or process.poll() is not None, 300,
                            "the launch")
        if not launched or process.poll() is not None:
            raise RuntimeError(f"{label}: the application did not start; see {err_path}")
        if ready and not wait_for(lambda: ready in err(), 60, ready):
            raise RuntimeError(f"{label}: the sources did not open; see {err_path}")
        if source != "none":  # with no source nothing is published
            wait_for(lambda: camera.frame() is not None, 60, "a frame in the shared camera")
        peer = Peer(sandbox, *movies)
        wait_for(lambda: peer.frames() > 0, 60, "ffmpeg's first frames")
        time.sleep(SETTLE)
        app_start, peer_start = cpu_seconds(process.pid), cpu_seconds(peer.process.pid)
        helpers_start = helpers_cpu(process.pid, process.pid)
        peer_frames_start = peer.frames()
        start = time.monotonic()
        frames = 0
        camera.new_frame()
        while time.monotonic() - start < seconds:
            frames += camera.new_frame()
            time.sleep(0.003)
        elapsed = time.monotonic() - start
        app_end, peer_end = cpu_seconds(process.pid), cpu_seconds(peer.process.pid)
        helpers_end = helpers_cpu(process.pid, process.pid)
        names = sorted({command_name(pid) for pid in helpers_end})
        if app_start is None or app_end is None:
            raise RuntimeError(f"{label}: the application ended during the measurement; see {err_path}")
        result.update({
            "ours": 100 * (app_end - app_start) / elapsed,
            "helpers": 100 * sum(helpers_end[p] - helpers_start.get(p, 0.0) for p in helpers_end) / elapsed,
            "peer": 100 * ((peer_end or 0.0) - (peer_start or 0.0)) / elapsed,
            "fps": frames / elapsed,
            "peer_fps": (peer.frames() - peer_frames_start) / elapsed,
            "helper_names": names,
        })
    finally:
        if peer:
            peer.stop()
        camera.close()
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(30)
            except subprocess.TimeoutExpired:
                pass
        # The application and whatever it started.
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()
        for semaphore in glob.glob(f"/dev/shm/sem.{semaphores}_*"):
            try:
                os.unlink(semaphore)
            except OSError:
                pass
    return result


def measured(*arguments):
    """run_state's figures, or a row that says the state failed (the logs are kept)."""
    try:
        return run_state(*arguments)
    except RuntimeError as error:
        log(f"  {error}")
        return {"label": arguments[2], "failed": True}


def print_table(title, rows, load=False):
    print(f"\n{title}")
    if load:
        print(f"{'state':<36} {'ours %':>8} {'ffmpeg %':>9} {'output fps':>11} {'ffmpeg fps':>11}")
    else:
        print(f"{'state':<36} {'ours %':>8} {'helpers %':>10} {'ffmpeg %':>9} {'ours/ffmpeg':>12} {'output fps':>11}")
    for r in rows:
        if r.get("failed"):
            print(f"{r['label']:<36} failed (see the log above)")
        elif load:
            print(f"{r['label']:<36} {r['ours']:8.1f} {r['peer']:9.1f} {r['fps']:11.1f} {r['peer_fps']:11.1f}")
        else:
            ratio = r["ours"] / r["peer"] if r["peer"] > 0 else float("nan")
            print(f"{r['label']:<36} {r['ours']:8.1f} {r['helpers']:10.1f} {r['peer']:9.1f} {ratio:12.2f} "
                  f"{r['fps']:11.1f}")
    names = sorted({name for r in rows for name in r.get("helper_names", [])})
    if names and not load:
        print(f"helpers: the application's other processes ({', '.join(names)})")


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/release"))
    if not os.access(os.path.join(build, "Lumivex.app/Contents/MacOS/Lumivex"), os.X_OK):
        sys.exit(f"ApplicationCPU_bench: no Lumivex.app in {build}; build it first (make bench)")
    for tool in ("ffmpeg", "Xvfb"):
        if not shutil.which(tool):
            sys.exit(f"ApplicationCPU_bench: {tool} is needed")
    # The application's monitor binds the announcement protocol's fixed UDP ports: keep them private.
    if os.environ.get("LUMIVEX_BENCH_NAMESPACE") != "1":
        os.environ["LUMIVEX_BENCH_NAMESPACE"] = "1"
        os.execv(os.path.join(ROOT, "testing/private-network"),
                 ["private-network", sys.executable, os.path.abspath(__file__), build])

    folder = tempfile.mkdtemp(prefix="lumivex-cpu-bench-")
    try:
        movies = make_movies(folder)
        rows = []
        for display_name in ("headless", "window"):
            xvfb = Xvfb() if display_name == "window" else None
            try:
                for source, name in (("none", "no source"), ("synthetic", "two synthetic cameras"),
                                     ("movies", "two movies, titled")):
                    label = f"{display_name}, {name}"
                    log(f"{label} ...")
                    rows.append(measured(build, folder, label, source, xvfb.display if xvfb else None, movies))
            finally:
                if xvfb:
                    xvfb.stop()
        cores = os.cpu_count() or 1
        log(f"under load ({2 * cores} busy loops) ...")
        loops = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(2 * cores)]
        try:
            loaded = [measured(build, folder, "headless, two movies, titled", "movies", None, movies),
                      measured(build, folder, "headless, two synthetic cameras", "synthetic", None, movies)]
        finally:
            for loop in loops:
                loop.kill()
                loop.wait()
        print(f"\nLumivex.app ({build}) beside ffmpeg mixing two 640 x 480 30 fps movies in real time on one thread;"
              f"\nCPU in % of one core over {SECONDS:g} s, output frames a second read from the shared camera file")
        print_table("Fader at 0.5, both sides titled", rows)
        print_table(f"Under load: {2 * cores} busy loops on {cores} cores", loaded, load=True)
    except BaseException:
        log(f"ApplicationCPU_bench: stopped; the logs are kept in {folder}")
        raise
    if any(r.get("failed") for r in rows + loaded):
        sys.exit(f"ApplicationCPU_bench: the logs of the states that failed are kept in {folder}")
    shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
