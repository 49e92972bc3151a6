#!/usr/bin/env python3
"""Whole-program figures, measured side by side in one run.

1. Each of the six conversions of a large file through kestrelle-cli against
   `dd bs=1M` of the same file (a streaming copy: the limit for a job that
   reads and writes every byte once), with each process's peak memory.
   `dd bs=64000`, the peer once used, runs beside it and gives a second
   ratio: it is slower, as a file system takes larger writes at a lower cost
   per byte.
2. A batch of small .sam files through one `kestrelle-cli convert` against one
   `cp -r` of their directory, and against `sox` converting them one by one;
   1,000 8-bit WAVs of 100 KiB to .smp against `cp -r`, and 20,000 of them
   once, whose time a file must stay that of the 1,000.
3. One small file converted per process, the way a script calls a converter:
   kestrelle-cli against sox, each a whole process; the same in a folder of
   1,000 files (source and destination among them).
   The same for one 16-bit mono WAV of 100 KiB, which the program decodes
   and narrows itself, against sox doing the same without dither.
4. The conversions that carry the bytes of a whole sample (wav->sam,
   sam->wav, wav->smp, smp->sam) of 1 GiB and of 2 GiB less a page, the most a
   sample holds, against `dd bs=1M` (and `dd bs=64000` beside it), with each
   process's peak memory (at most 64 MiB); skipped with
   a message when the disk has not room for them.
5. `kestrelle-cli info` on a 2 GiB file of each type (sparse: the figure is
   what the program does, not what the disk does), time and peak memory.
6. `info` and a conversion refusing a 2 GiB file that is `RIFF....WAVE` and
   zeros (sparse), one empty chunk every 8 bytes, against `cat` reading it.
7. The window program's start-up to its first drawn frame under Xvfb
   (first_frame_probe).
8. `kestrelle-cli info` on a folder of 1,000 WAVs of 100 KiB against `soxi`
   on the same files, and `info --pitch` on one 10 s sample (a tone, and
   noise) against `aubiopitch`, which hears the pitch of the whole sound.
9. An IMA ADPCM WAV of five minutes (44.1 kHz mono, made by sox) to .sam
   against ffmpeg decoding it to signed 8-bit raw.
10. `--fit st3` of 10 s of 16-bit mono at 44.1 kHz (to 64,000 frames at
    6400 Hz) against `sox rate -v` to the same rate; and of a sparse .sam
    of 256 MiB, whose peak memory must not grow with the sample.
11. A 64 MiB 16-bit stereo AIFF, and a FLAC of the same sound, made by sox
    from noise, to .smp against sox making the same 8-bit mono data (without
    dither) from it.
12. What once held the whole sample and now streams, against `dd bs=1M` of
    the same source, with peaks: a 1 GiB 16-bit stereo WAV of noise with
    --dither to .smp, a 256 MiB 16-bit stereo WAV with --trim to a WAV, and
    a 256 MiB 16-bit stereo .smp without a sign tag (two slow tones: its
    sign is tested first) to a WAV; skipped when the disk has not room.

Times are wall-clock medians over the repeats, process start included; peak
memory is ru_maxrss from wait4. Every run writes into a fresh directory on the
same file system as its sources, after a sync.

Usage: cli_bench.py [--bin DIR] [--megabytes N] [--repeats N] [--batch-files N]
                    [--sox-repeats N] [--process-runs N] [--large-repeats N] [--linear-files N]
                    [--info-runs N] [--startup-runs N] [--dir DIR]
                    [--library-files N]
                    [--skip conversions,batch,process,crowd,wide,large,info,chunks,startup,
                            library,pitch,adpcm,fit,formats,streamed]
"""
import argparse
import array
import math
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

RATE = 22050
CONVERSION_GOAL = 1.1       # at most this many times dd
BATCH_CP_GOAL = 1.3         # at most this many times cp -r
BATCH_SOX_GOAL = 10.0       # at least this many times faster than sox file by file
PROCESS_SOX_GOAL = 1.0      # one conversion per process: at most sox's time
CROWD_SOX_GOAL = 1.05       # ... in a folder of 1,000 files
INFO_GOAL_MS = 20.0         # info on a 2 GiB file
INFO_PEAK_GOAL_KIB = 8192   # ... in a few MB
CHUNKS_CAT_GOAL = 2.0       # refusing 2 GiB of empty chunks: at most this many times cat
STARTUP_GOAL_MS = 300.0
LIBRARY_SOXI_GOAL = 2.0     # info on 1,000 files: at most this many times soxi
PITCH_AUBIO_GOAL = 0.5      # info --pitch on a 10 s sample: at most this much of aubiopitch
ADPCM_FFMPEG_GOAL = 0.8     # IMA ADPCM to .sam: at most this much of ffmpeg's time
FIT_SOX_GOAL = 1.0          # --fit st3 of 10 s: at most sox rate -v's time
FIT_PEAK_GOAL_KIB = 32768   # --fit st3 of a 256 MiB .sam: a peak far below the sample's size
FORMATS_SOX_GOAL = 3.0      # a 64 MiB AIFF to .smp: at least this many times faster than sox
PEAK_SLACK_KIB = 2048       # the peak may exceed the file by 2 MiB
LARGE_GOAL = 1.3           # 1 and 2 GiB conversions: at most this many times dd
LARGE_PEAK_GOAL_KIB = 64 << 10  # ... in at most 64 MiB of memory
LARGE_SIZES = [1 << 30, (2 << 30) - 4096]  # 2 GiB less a page: the most a sample holds
LARGE_PAIRS = [("wav", "sam"), ("sam", "wav"), ("wav", "smp"), ("smp", "sam")]
STREAMED_PEAK_GOAL_KIB = 64 << 10  # dither, --trim, the .smp sign test: memory whatever the size
STREAMED_SIGN_GOAL = 2.0  # an untagged 16-bit .smp to WAV: its sign test costs one more read
WAV_BATCH_CP_GOAL = 1.1     # 1,000 8-bit WAVs of 100 KiB: at most this many times cp -r
WAV_BATCH_LINEAR_GOAL = 1.2  # 20,000 of them: at most this much longer a file than 1,000
# The copy the conversions are held against, and the one shown beside it.
COPY_BLOCK = "1M"
OLD_COPY_BLOCK = "64000"
PAIRS = [("sam", "wav"), ("smp", "wav"), ("sam", "smp"),
         ("wav", "smp"), ("wav", "sam"), ("smp", "sam")]


def run(argv, measure_peak=False, status_expected=0):
    """Runs one process; returns (seconds, peak KiB or 0). Fails loudly on an exit
    status other than the one expected.

    The peak comes from GNU time, which forks the program itself: a child forked
    straight from this interpreter would inherit the interpreter's own peak in
    ru_maxrss, since Linux carries it across exec.
    """
    with tempfile.NamedTemporaryFile() as peak, tempfile.TemporaryFile() as errors:
        if measure_peak:
            argv = ["/usr/bin/time", "-f", "%M", "-o", peak.name] + argv
        start = time.perf_counter()
        status = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=errors).returncode
        seconds = time.perf_counter() - start
        if status != status_expected:
            errors.seek(0)
            sys.exit(f"cli_bench: {' '.join(argv[:6])} ... failed ({status}): "
                     f"{errors.read().decode(errors='replace')}")
        kib = int(peak.read().split()[-1]) if measure_peak else 0
    return seconds, kib


def fresh(directory):
    """An empty directory, on a quiet disk: the write-back of what came before
    (and, with online discard, the freeing of removed files) would otherwise
    land in the middle of whichever job runs next."""
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    os.sync()


def noise(count):
    return os.urandom(count)


def write_sources(directory, size):
    """The same noise as .wav, .smp and .sam, written in steps so that this
    process stays small."""
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE, 1, 8)
    header = bytearray(80)
    header[0] = 1
    struct.pack_into("<I", header, 16, size)
    struct.pack_into("<H", header, 32, RATE)
    header[76:80] = b"SCRS"
    heads = {
        "wav": b"RIFF" + struct.pack("<I", size + 36) + b"WAVEfmt " + struct.pack("<I", 16) + fmt
        + b"data" + struct.pack("<I", size),
        "smp": bytes(header),
        "sam": b"",
    }
    write_noise_files(directory, "source", heads, size, 1 << 20)


def write_noise_files(directory, stem, heads, size, step):
    """STEM.KIND for each KIND of `heads`: its head, then the same `size`
    bytes of noise, made `step` bytes at a time."""
    files = {kind: open(os.path.join(directory, stem + "." + kind), "wb") for kind in heads}
    for kind, head in heads.items():
        files[kind].write(head)
    for done in range(0, size, step):
        block = noise(min(step, size - done))
        for f in files.values():
            f.write(block)
    for f in files.values():
        f.close()


def copy_jobs(source, out):
    """dd of `source` in the blocks of the limit and in the old blocks."""
    return {f"dd-{block}": ["dd", f"if={source}", f"of={out}/copy", f"bs={block}", "status=none"]
            for block in (COPY_BLOCK, OLD_COPY_BLOCK)}


def verdict(met):
    return "met" if met else "MISSED"


def conversions(cli, work, megabytes, repeats):
    size = megabytes << 20
    write_sources(work, size)
    out = os.path.join(work, "out")
    jobs = copy_jobs(f"{work}/source.sam", out)
    for source, destination in PAIRS:
        jobs[f"{source}->{destination}"] = [cli, "convert", "--rate", str(RATE),
                                            f"{work}/source.{source}", "-o",
                                            f"{out}/converted.{destination}"]
    # The program's own floor: the same conversion of a tiny file (its shared
    # libraries and start-up, which count in the resident set too).
    with open(os.path.join(work, "tiny.sam"), "wb") as f:
        f.write(noise(1000))
    fresh(out)
    floor = run([cli, "convert", f"{work}/tiny.sam", "-o", f"{out}/tiny.wav"], measure_peak=True)[1]
    times = {job: [] for job in jobs}
    peaks = {job: 0 for job in jobs}
    for _ in range(repeats):
        for job, argv in jobs.items():
            fresh(out)
            seconds, peak = run(argv, measure_peak=True)
            times[job].append(seconds)
            peaks[job] = max(peaks[job], peak)
    shutil.rmtree(out, ignore_errors=True)

    limit = statistics.median(times[f"dd-{COPY_BLOCK}"])
    old_limit = statistics.median(times[f"dd-{OLD_COPY_BLOCK}"])
    print(f"\n{megabytes} MiB file through kestrelle-cli against dd bs={COPY_BLOCK} "
          f"(median of {repeats}; dd {limit * 1e3:.1f} ms, peak {peaks[f'dd-{COPY_BLOCK}']} KiB; "
          f"dd bs={OLD_COPY_BLOCK} {old_limit * 1e3:.1f} ms, {old_limit / limit:.2f}x)")
    print(f"kestrelle-cli converting a 1000-byte file peaks at {floor} KiB (its floor)")
    print(f"{'conversion':<10} {'median ms':>10} {'x dd':>7} {'goal':>7} {'x 64000':>8}   "
          f"{'peak KiB':>9} {'- floor - file':>15} {'goal':>7}")
    worst = 0.0
    worst_extra = 0
    for source, destination in PAIRS:
        job = f"{source}->{destination}"
        median = statistics.median(times[job])
        ratio = median / limit
        worst = max(worst, ratio)
        extra = peaks[job] - floor - size // 1024
        worst_extra = max(worst_extra, extra)
        print(f"{job:<10} {median * 1e3:>10.1f} {ratio:>7.2f} {verdict(ratio <= CONVERSION_GOAL):>7}"
              f" {median / old_limit:>8.2f}   {peaks[job]:>9} {extra:>15} "
              f"{verdict(extra <= PEAK_SLACK_KIB):>7}")
    return [(f"conversions through kestrelle-cli vs dd bs={COPY_BLOCK}", f"worst {worst:.2f}x",
             f"<= {CONVERSION_GOAL}x", worst <= CONVERSION_GOAL),
            ("their peak beyond floor and file", f"worst {worst_extra} KiB",
             f"<= {PEAK_SLACK_KIB}", worst_extra <= PEAK_SLACK_KIB)]


def batch(cli, work, count, repeats, sox_repeats):
    sources = os.path.join(work, "batch-src")
    out = os.path.join(work, "batch-out")
    fresh(sources)
    names = [f"s{i:04d}.sam" for i in range(count)]
    for name in names:
        with open(os.path.join(sources, name), "wb") as f:
            f.write(noise(10 * 1024))
    paths = [os.path.join(sources, name) for name in names]

    def kestrelle():
        return run([cli, "convert", "--rate", "11025", f"{sources}/*.sam", "-o", f"{out}/*.wav"])

    def cp():
        shutil.rmtree(out)
        return run(["cp", "-r", sources, out])

    def sox():
        start = time.perf_counter()
        for path, name in zip(paths, names):
            run(["sox", "-t", "raw", "-e", "signed", "-b", "8", "-c", "1", "-r", "11025", path,
                 os.path.join(out, name[:-4] + ".wav")])
        return time.perf_counter() - start, 0

    times = {"kestrelle-cli": [], "cp": [], "sox": []}
    plan = [("kestrelle-cli", kestrelle), ("cp", cp)] * repeats + [("sox", sox)] * sox_repeats
    for job, action in plan:
        fresh(out)
        times[job].append(action()[0])
        if len(os.listdir(out)) != count:
            sys.exit(f"cli_bench: {job} wrote {len(os.listdir(out))} of {count} files")
    shutil.rmtree(out, ignore_errors=True)
    shutil.rmtree(sources, ignore_errors=True)

    ours, cp_time, sox_time = (statistics.median(times[j]) for j in ("kestrelle-cli", "cp", "sox"))
    print(f"\nBatch of {count} files of 10 KiB (.sam to .wav), medians of {repeats} "
          f"(sox: {sox_repeats})")
    for job, seconds in (("kestrelle-cli", ours), ("cp -r", cp_time), ("sox one by one", sox_time)):
        print(f"  {job:<15} {seconds * 1e3:>9.1f} ms   {seconds / count * 1e3:.3f} ms a file")
    versus_cp = ours / cp_time
    versus_sox = sox_time / ours
    return [("batch vs cp -r", f"{versus_cp:.2f}x cp's time", f"<= {BATCH_CP_GOAL}x",
             versus_cp <= BATCH_CP_GOAL),
            ("batch vs sox file by file", f"{versus_sox:.1f}x faster", f">= {BATCH_SOX_GOAL}x",
             versus_sox >= BATCH_SOX_GOAL)]


def wav_batch(cli, work, count, repeats, linear_count):
    """`count` 8-bit mono WAVs of 100 KiB to .smp in one call against `cp -r`
    of their folder, and `linear_count` of them once: the time a file must
    stay what it was."""
    def folder_of(n, name):
        sources = os.path.join(work, name)
        fresh(sources)
        size = 100 * 1024
        head = (b"RIFF" + struct.pack("<I", size + 36) + b"WAVEfmt " + struct.pack("<I", 16)
                + struct.pack("<HHIIHH", 1, 1, RATE, RATE, 1, 8) + b"data" + struct.pack("<I", size))
        block = noise(size)
        for i in range(n):
            with open(os.path.join(sources, f"w{i:05d}.wav"), "wb") as f:
                f.write(head + block)
        return sources

    def measure(sources, n, times_ours, times_cp, rounds):
        out = os.path.join(work, "wav-batch-out")
        for _ in range(rounds):
            fresh(out)
            times_ours.append(run([cli, "convert", f"{sources}/*.wav", "-o", f"{out}/*.smp"])[0])
            if len(os.listdir(out)) != n:
                sys.exit(f"cli_bench: the WAV batch wrote {len(os.listdir(out))} of {n} files")
            shutil.rmtree(out)
            os.sync()
            times_cp.append(run(["cp", "-r", sources, out])[0])
        shutil.rmtree(out, ignore_errors=True)

    sources = folder_of(count, "wav-batch")
    ours, cp = [], []
    measure(sources, count, ours, cp, repeats)
    shutil.rmtree(sources, ignore_errors=True)
    versus_cp = statistics.median(ours) / statistics.median(cp)
    per_file = statistics.median(ours) / count
    print(f"\nBatch of {count} 8-bit WAVs of 100 KiB to .smp, medians of {repeats}: "
          f"{statistics.median(ours) * 1e3:.1f} ms ({per_file * 1e3:.3f} ms a file), cp -r "
          f"{statistics.median(cp) * 1e3:.1f} ms: {versus_cp:.2f}x")
    goals = [("WAV batch vs cp -r", f"{versus_cp:.2f}x cp's time", f"<= {WAV_BATCH_CP_GOAL}x",
              versus_cp <= WAV_BATCH_CP_GOAL)]
    if linear_count > 0:
        sources = folder_of(linear_count, "wav-batch-large")
        many, many_cp = [], []
        measure(sources, linear_count, many, many_cp, 1)
        shutil.rmtree(sources, ignore_errors=True)
        growth = many[0] / linear_count / per_file
        print(f"{linear_count} of them: {many[0]:.2f} s ({many[0] / linear_count * 1e3:.3f} ms a "
              f"file, {growth:.2f}x that of {count}; cp -r {many_cp[0]:.2f} s)")
        goals.append((f"{linear_count} WAVs, time a file", f"{growth:.2f}x that of {count}",
                      f"<= {WAV_BATCH_LINEAR_GOAL}x", growth <= WAV_BATCH_LINEAR_GOAL))
    return goals


def per_process(cli, work, runs):
    """One 10 KiB .sam to .wav per process, kestrelle-cli and sox in turn."""
    source = os.path.join(work, "single.sam")
    with open(source, "wb") as f:
        f.write(noise(10 * 1024))
    out = os.path.join(work, "single-out")
    jobs = {
        "kestrelle-cli": lambda: [cli, "convert", "--rate", "11025", source, "-o",
                                  os.path.join(out, "single.wav")],
        "sox": lambda: ["sox", "-t", "raw", "-e", "signed", "-b", "8", "-c", "1", "-r", "11025",
                        source, os.path.join(out, "single.wav")],
    }
    return against_sox(jobs, out, runs, "One 10 KiB .sam to .wav per process",
                       "one file per process vs sox")


def crowded_per_process(cli, work, runs):
    """One 10 KiB .sam to .wav per process in a folder of 1,000 files, the
    destination written beside them: what a script over a sample library
    does."""
    folder = os.path.join(work, "crowd")
    fresh(folder)
    for i in range(999):
        with open(os.path.join(folder, f"take{i:04d}.sam"), "wb") as f:
            f.write(noise(10 * 1024))
    source = os.path.join(folder, "single.sam")
    with open(source, "wb") as f:
        f.write(noise(10 * 1024))
    target = os.path.join(folder, "single.wav")
    jobs = {
        "kestrelle-cli": lambda: [cli, "convert", "--rate", "11025", source, "-o", target],
        "sox": lambda: ["sox", "-t", "raw", "-e", "signed", "-b", "8", "-c", "1", "-r", "11025",
                        source, target],
    }
    rows = against_sox(jobs, None, runs, "The same in a folder of 1,000 files",
                       "one file per process, 1,000-file folder", CROWD_SOX_GOAL, target)
    shutil.rmtree(folder, ignore_errors=True)
    return rows


def against_sox(jobs, out, runs, title, goal, ratio_goal=PROCESS_SOX_GOAL, written=None):
    """Runs the kestrelle-cli and sox jobs in turn, each into a fresh `out`
    (or with the file `written` removed first); prints their medians under
    `title` and returns the goal row."""
    times = {job: [] for job in jobs}
    for _ in range(runs):
        for job, argv in jobs.items():
            if out is not None:
                fresh(out)
            else:
                if os.path.exists(written):
                    os.remove(written)
                os.sync()
            times[job].append(run(argv())[0])
    if out is not None:
        shutil.rmtree(out, ignore_errors=True)
    ours, sox = (statistics.median(times[j]) for j in ("kestrelle-cli", "sox"))
    print(f"\n{title}, median of {runs}")
    for job, seconds in (("kestrelle-cli", ours), ("sox", sox)):
        print(f"  {job:<15} {seconds * 1e3:>7.2f} ms")
    ratio = ours / sox
    return [(goal, f"{ratio:.2f}x sox's time", f"<= {ratio_goal}x", ratio <= ratio_goal)]


def wide_per_process(cli, work, runs):
    """One 16-bit mono WAV of 100 KiB to .sam per process, kestrelle-cli and sox
    in turn. The WAV is decoded by the program itself: no codec library is
    loaded."""
    size = 100 * 1024
    source = os.path.join(work, "wide.wav")
    with open(source, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", size + 36) + b"WAVEfmt " + struct.pack("<I", 16)
                + struct.pack("<HHIIHH", 1, 1, RATE, 2 * RATE, 2, 16) + b"data"
                + struct.pack("<I", size) + noise(size))
    out = os.path.join(work, "wide-out")
    jobs = {
        "kestrelle-cli": lambda: [cli, "convert", source, "-o", os.path.join(out, "wide.sam")],
        "sox": lambda: ["sox", "-D", source, "-t", "raw", "-e", "signed", "-b", "8", "-c", "1",
                        os.path.join(out, "wide.sam")],
    }
    rows = against_sox(jobs, out, runs, "One 16-bit mono WAV of 100 KiB to .sam per process",
                       "16-bit WAV per process vs sox")
    os.remove(source)
    return rows


def write_large_sources(directory, size):
    """`size` bytes of noise as an 8-bit mono .wav, .smp and .sam."""
    smp = bytearray(80)
    smp[0] = 1
    struct.pack_into("<I", smp, 16, size)
    struct.pack_into("<H", smp, 32, RATE)
    smp[76:80] = b"SCRS"
    heads = {
        "wav": b"RIFF" + struct.pack("<I", size + 36) + b"WAVEfmt " + struct.pack("<I", 16)
        + struct.pack("<HHIIHH", 1, 1, RATE, RATE, 1, 8) + b"data" + struct.pack("<I", size),
        "smp": bytes(smp),
        "sam": b"",
    }
    write_noise_files(directory, "large", heads, size, 8 << 20)


def large(cli, work, repeats):
    """wav->sam, sam->wav and wav->smp of 1 GiB and of 2 GiB less a page
    against dd, with peaks."""
    goals = []
    for size in LARGE_SIZES:
        label = f"{size / (1 << 30):.0f} GiB" if size == 1 << 30 else "2 GiB less a page"
        # Three sources and one output at a time, and room to spare.
        needed = 4 * size + (1 << 30)
        free = shutil.disk_usage(work).free
        if free < needed:
            print(f"\n{label}: skipped: the disk holding {work} has {free / (1 << 30):.1f} GiB "
                  f"free, these conversions need {needed / (1 << 30):.1f} GiB")
            continue
        write_large_sources(work, size)
        out = os.path.join(work, "large-out")
        jobs = copy_jobs(f"{work}/large.sam", out)
        for source, destination in LARGE_PAIRS:
            jobs[f"{source}->{destination}"] = [cli, "convert", "--rate", str(RATE),
                                                f"{work}/large.{source}", "-o",
                                                f"{out}/converted.{destination}"]
        times = {job: [] for job in jobs}
        peaks = {job: 0 for job in jobs}
        try:
            for _ in range(repeats):
                for job, argv in jobs.items():
                    fresh(out)
                    seconds, peak = run(argv, measure_peak=True)
                    times[job].append(seconds)
                    peaks[job] = max(peaks[job], peak)
        finally:
            shutil.rmtree(out, ignore_errors=True)
            for kind in ("wav", "smp", "sam"):
                os.remove(os.path.join(work, "large." + kind))
        limit = statistics.median(times[f"dd-{COPY_BLOCK}"])
        old_limit = statistics.median(times[f"dd-{OLD_COPY_BLOCK}"])
        print(f"\n{label} ({size} bytes) through kestrelle-cli against dd bs={COPY_BLOCK} "
              f"(median of {repeats}; dd {limit:.2f} s, peak "
              f"{peaks[f'dd-{COPY_BLOCK}'] // 1024} MiB; dd bs={OLD_COPY_BLOCK} {old_limit:.2f} s, "
              f"{old_limit / limit:.2f}x)")
        print(f"{'conversion':<10} {'median s':>9} {'x dd':>7} {'goal':>7} {'x 64000':>8}   "
              f"{'peak MiB':>9}")
        worst = 0.0
        worst_peak = 0
        for source, destination in LARGE_PAIRS:
            job = f"{source}->{destination}"
            median = statistics.median(times[job])
            ratio = median / limit
            worst = max(worst, ratio)
            worst_peak = max(worst_peak, peaks[job])
            print(f"{job:<10} {median:>9.2f} {ratio:>7.2f} {verdict(ratio <= LARGE_GOAL):>7}"
                  f" {median / old_limit:>8.2f}   {peaks[job] // 1024:>9}")
        goals.append((f"{label} conversions vs dd bs={COPY_BLOCK}", f"worst {worst:.2f}x", f"<= {LARGE_GOAL}x",
                      worst <= LARGE_GOAL))
        goals.append((f"{label} conversions' peak memory", f"worst {worst_peak // 1024} MiB",
                      f"<= {LARGE_PEAK_GOAL_KIB // 1024} MiB", worst_peak <= LARGE_PEAK_GOAL_KIB))
    return goals


def info(cli, work, runs):
    """`info` on a sparse file of just under 2 GiB of each type."""
    size = (2 << 30) - 100
    heads = {
        "wav": b"RIFF" + struct.pack("<I", size + 36) + b"WAVEfmt " + struct.pack("<I", 16)
        + struct.pack("<HHIIHH", 1, 1, RATE, RATE, 1, 8) + b"data" + struct.pack("<I", size),
        "smp": None,
        "sam": b"",
    }
    smp = bytearray(80)
    smp[0] = 1
    struct.pack_into("<I", smp, 16, size)
    struct.pack_into("<H", smp, 32, RATE)
    smp[76:80] = b"SCRS"
    heads["smp"] = bytes(smp)
    print(f"\nkestrelle-cli info on a {size / (1 << 30):.2f} GiB sparse file, median of {runs}")
    worst_ms = 0.0
    worst_peak = 0
    for kind, head in heads.items():
        path = os.path.join(work, "huge." + kind)
        with open(path, "wb") as f:
            f.write(head)
        os.truncate(path, len(head) + size)
        # Timed without GNU time, whose own fork and exec would count.
        median_ms = statistics.median(run([cli, "info", path])[0] for _ in range(runs)) * 1e3
        peak = run([cli, "info", path], measure_peak=True)[1]
        os.remove(path)
        worst_ms = max(worst_ms, median_ms)
        worst_peak = max(worst_peak, peak)
        print(f"  .{kind:<4} {median_ms:>9.1f} ms   peak {peak:>8} KiB")
    return [("info on a 2 GiB file", f"worst {worst_ms:.1f} ms", f"< {INFO_GOAL_MS:.0f} ms",
             worst_ms < INFO_GOAL_MS),
            ("its peak memory", f"worst {worst_peak} KiB", f"<= {INFO_PEAK_GOAL_KIB}",
             worst_peak <= INFO_PEAK_GOAL_KIB)]


def empty_chunks(cli, work, runs):
    """A file that is a RIFF WAVE header and 2 GiB of zeros: every 8 bytes a
    nameless chunk of size 0, and no "fmt " chunk, so it is refused (code 2,
    exit 1). The file is sparse and read once before timing, so that cat and
    kestrelle-cli both read it from memory: the figure is the chunk walk's,
    against a plain read of every byte."""
    path = os.path.join(work, "empty-chunks.wav")
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 0) + b"WAVE")
    os.truncate(path, 2 << 30)
    jobs = {
        "cat": (["cat", path], 0),
        "info": ([cli, "info", path], 1),
        "convert": ([cli, "convert", path, "-o", os.path.join(work, "refused.sam")], 1),
    }
    run(["cat", path])
    times = {job: [] for job in jobs}
    for _ in range(runs):
        for job, (argv, status) in jobs.items():
            times[job].append(run(argv, status_expected=status)[0])
    os.remove(path)
    cat = statistics.median(times["cat"])
    print(f"\nRefusing a 2 GiB file of empty chunks against cat reading it "
          f"(median of {runs}; cat {cat * 1e3:.1f} ms)")
    worst = 0.0
    for job in ("info", "convert"):
        median = statistics.median(times[job])
        worst = max(worst, median / cat)
        print(f"  {job:<8} {median * 1e3:>9.1f} ms   {median / cat:>5.2f}x cat")
    return [("refusing 2 GiB of empty chunks", f"worst {worst:.2f}x cat",
             f"<= {CHUNKS_CAT_GOAL}x", worst <= CHUNKS_CAT_GOAL)]


def missing_peer(program, package):
    """True, after saying so, when `program` is not installed."""
    if shutil.which(program):
        return False
    print(f"  {program} is not installed (Debian package {package}): no comparison")
    return True


def wav16(path, frames, samples=None, rate=44100):
    """A 16-bit mono WAV of `frames` frames: `samples` (floats, full scale 1)
    or noise."""
    data = (struct.pack(f"<{frames}h", *(round(v * 32767) for v in samples))
            if samples is not None else noise(2 * frames))
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(data) + 36) + b"WAVEfmt " + struct.pack("<I", 16)
                + struct.pack("<HHIIHH", 1, 1, rate, 2 * rate, 2, 16) + b"data"
                + struct.pack("<I", len(data)) + data)


def median_run(argv, runs):
    return statistics.median(run(argv)[0] for _ in range(runs))


def library(cli, work, count, runs):
    """`info` over a folder of `count` noise WAVs of 100 KiB, against soxi."""
    folder = os.path.join(work, "library")
    fresh(folder)
    paths = []
    for i in range(count):
        paths.append(os.path.join(folder, f"take{i:04d}.wav"))
        wav16(paths[-1], 50 * 1024, rate=RATE)
    print(f"\ninfo on {count} WAVs of 100 KiB, median of {runs}")
    ours = median_run([cli, "info"] + paths, runs)
    print(f"  kestrelle-cli info {ours * 1e3:>8.1f} ms")
    rows = []
    if not missing_peer("soxi", "sox"):
        theirs = median_run(["soxi"] + paths, runs)
        print(f"  soxi               {theirs * 1e3:>8.1f} ms")
        ratio = ours / theirs
        rows.append((f"info on {count} files vs soxi", f"{ratio:.2f}x soxi's time",
                     f"<= {LIBRARY_SOXI_GOAL}x", ratio <= LIBRARY_SOXI_GOAL))
    shutil.rmtree(folder, ignore_errors=True)
    return rows


def pitch(cli, work, runs):
    """`info --pitch` on one 10 s 16-bit WAV at 44.1 kHz, a tone and noise,
    against aubiopitch on the same file."""
    frames = 10 * 44100
    tone = [0.4 * math.sin(2 * math.pi * 440 * t / 44100)
            + 0.2 * math.sin(2 * math.pi * 880 * t / 44100) for t in range(frames)]
    sounds = {"tone": tone, "noise": None}
    print(f"\ninfo --pitch on a 10 s sample (16-bit mono, 44100 Hz), median of {runs}")
    if missing_peer("aubiopitch", "aubio-tools"):
        return []
    rows = []
    worst = 0.0
    for name, samples in sounds.items():
        path = os.path.join(work, f"pitch-{name}.wav")
        wav16(path, frames, samples)
        ours = median_run([cli, "info", "--pitch", path], runs)
        theirs = median_run(["aubiopitch", "-i", path], runs)
        worst = max(worst, ours / theirs)
        print(f"  {name:<6} kestrelle-cli {ours * 1e3:>7.1f} ms   aubiopitch {theirs * 1e3:>7.1f} ms"
              f"   {ours / theirs:.2f}x")
        os.remove(path)
    rows.append(("info --pitch on 10 s vs aubiopitch", f"worst {worst:.2f}x",
                 f"<= {PITCH_AUBIO_GOAL}x", worst <= PITCH_AUBIO_GOAL))
    return rows


def adpcm(cli, work, runs):
    """Five minutes of IMA ADPCM (a sweep with a little noise, 44.1 kHz mono)
    to .sam, against ffmpeg decoding the same file to signed 8-bit raw."""
    print(f"\nIMA ADPCM (5 minutes, 44.1 kHz mono) to .sam, median of {runs}")
    if missing_peer("sox", "sox") or missing_peer("ffmpeg", "ffmpeg"):
        return []
    pcm = os.path.join(work, "sweep.wav")
    source = os.path.join(work, "ima.wav")
    subprocess.run(["sox", "-q", "-n", "-r", "44100", "-c", "1", "-b", "16", pcm, "synth", "300",
                    "sine", "100-4000", "whitenoise", "vol", "0.5"], check=True)
    subprocess.run(["sox", "-q", pcm, "-e", "ima-adpcm", source], check=True)
    os.remove(pcm)
    out = os.path.join(work, "adpcm-out")
    jobs = {
        "kestrelle-cli": lambda: [cli, "convert", source, "-o", os.path.join(out, "ima.sam")],
        "ffmpeg": lambda: ["ffmpeg", "-v", "error", "-nostdin", "-y", "-i", source, "-f", "s8",
                           "-ac", "1", os.path.join(out, "ima.raw")],
    }
    times = {job: [] for job in jobs}
    for _ in range(runs):
        for job, argv in jobs.items():
            fresh(out)
            times[job].append(run(argv())[0])
    shutil.rmtree(out, ignore_errors=True)
    os.remove(source)
    ours, theirs = (statistics.median(times[j]) for j in jobs)
    print(f"  kestrelle-cli {ours * 1e3:>8.1f} ms\n  ffmpeg        {theirs * 1e3:>8.1f} ms")
    ratio = ours / theirs
    return [("IMA ADPCM to .sam vs ffmpeg", f"{ratio:.2f}x ffmpeg's time",
             f"<= {ADPCM_FFMPEG_GOAL}x", ratio <= ADPCM_FFMPEG_GOAL)]


def fit(cli, work, runs):
    """--fit st3 of 10 s at 44.1 kHz against sox rate -v to the rate the fit
    gives (6400 Hz, 64,000 frames); then of a 256 MiB .sam, time and peak."""
    print(f"\n--fit st3 of 10 s of 16-bit mono at 44100 Hz, median of {runs}")
    rows = []
    source = os.path.join(work, "fit.wav")
    wav16(source, 441000, [0.4 * math.sin(2 * math.pi * 440 * t / 44100)
                           + 0.2 * math.sin(2 * math.pi * 1300 * t / 44100)
                           for t in range(441000)])
    out = os.path.join(work, "fit-out")
    jobs = {"kestrelle-cli": lambda: [cli, "convert", "--fit", "st3", source, "-o",
                                      os.path.join(out, "fit.smp")]}
    if not missing_peer("sox", "sox"):
        jobs["sox"] = lambda: ["sox", "-D", source, "-t", "raw", "-e", "signed", "-b", "8", "-c",
                               "1", os.path.join(out, "fit.sam"), "rate", "-v", "6400"]
    times = {job: [] for job in jobs}
    for _ in range(runs):
        for job, argv in jobs.items():
            fresh(out)
            times[job].append(run(argv())[0])
    for job in jobs:
        print(f"  {job:<15} {statistics.median(times[job]) * 1e3:>7.2f} ms")
    if "sox" in jobs:
        ratio = statistics.median(times["kestrelle-cli"]) / statistics.median(times["sox"])
        rows.append(("--fit st3 of 10 s vs sox rate -v", f"{ratio:.2f}x sox's time",
                     f"<= {FIT_SOX_GOAL}x", ratio <= FIT_SOX_GOAL))
    os.remove(source)

    big = os.path.join(work, "fit-big.sam")
    with open(big, "wb") as f:
        f.truncate(256 << 20)
    fresh(out)
    seconds, peak = run([cli, "convert", "--fit", "st3", "--rate", "44100", big, "-o",
                         os.path.join(out, "big.smp")], measure_peak=True)
    print(f"  a 256 MiB .sam: {seconds:.2f} s, peak {peak} KiB")
    rows.append(("--fit st3 of 256 MiB: peak", f"{peak} KiB", f"<= {FIT_PEAK_GOAL_KIB}",
                 peak <= FIT_PEAK_GOAL_KIB))
    os.remove(big)
    shutil.rmtree(out, ignore_errors=True)
    return rows


def start_xvfb():
    """Starts Xvfb on a free display; returns (process, display name)."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                "1280x1024x24", "-br", "-nolisten", "tcp"],
                               pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            process.kill()
            sys.exit("cli_bench: Xvfb did not start")
        number += chunk
    os.close(read_end)
    return process, ":" + number.decode().strip()


def startup(bindir, runs):
    probe = os.path.join(bindir, "first_frame_probe")
    window = os.path.join(bindir, "kestrelle")
    if not (os.access(probe, os.X_OK) and os.access(window, os.X_OK)):
        print("\nStart-up: skipped (first_frame_probe or kestrelle not built)")
        return []
    xvfb, display = start_xvfb()
    try:
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", SDL_AUDIODRIVER="dummy")
        env.pop("WAYLAND_DISPLAY", None)
        result = subprocess.run([probe, "--runs", str(runs), window], env=env,
                                capture_output=True, text=True, timeout=300)
    finally:
        xvfb.terminate()
        xvfb.wait()
    if result.returncode != 0:
        sys.exit(f"cli_bench: first_frame_probe failed: {result.stderr}")
    last = result.stdout.strip().splitlines()[-1]
    first_frame = float(last.split("first frame ")[1].split(" ms")[0])
    print(f"\nWindow start-up under Xvfb to its first drawn frame: {last}")
    return [("window start-up", f"{first_frame:.0f} ms", f"< {STARTUP_GOAL_MS:.0f} ms",
             first_frame < STARTUP_GOAL_MS)]


def formats(cli, work, repeats, megabytes):
    """A 16-bit stereo AIFF and FLAC of `megabytes` to .smp (8-bit mono),
    kestrelle-cli against sox writing the same 8-bit mono data."""
    if missing_peer("sox", "sox"):
        return []
    raw = os.path.join(work, "formats.raw")
    with open(raw, "wb") as f:
        f.write(noise(megabytes << 20))
    rows = []
    out = os.path.join(work, "formats-out")
    for kind in ("aiff", "flac"):
        source = os.path.join(work, f"formats.{kind}")
        subprocess.run(["sox", "-t", "raw", "-r", "44100", "-e", "signed", "-b", "16", "-c", "2",
                        "-L", raw, source], check=True)
        jobs = {
            "kestrelle-cli": lambda: [cli, "convert", source, "-o", os.path.join(out, "x.smp")],
            "sox": lambda: ["sox", "-D", source, "-c", "1", "-e", "unsigned", "-b", "8", "-t",
                            "raw", os.path.join(out, "x.raw")],
        }
        times = {job: [] for job in jobs}
        for _ in range(repeats):
            for job, argv in jobs.items():
                fresh(out)
                times[job].append(run(argv())[0])
        ours, sox = (statistics.median(times[j]) for j in ("kestrelle-cli", "sox"))
        faster = sox / ours
        print(f"\nA {megabytes} MiB 16-bit stereo {kind.upper()} to .smp, median of {repeats}")
        for job, seconds in (("kestrelle-cli", ours), ("sox", sox)):
            print(f"  {job:<15} {seconds * 1e3:>8.1f} ms")
        print(f"  {faster:.2f}x faster than sox")
        if kind == "aiff":
            rows.append((f"{megabytes} MiB AIFF to .smp vs sox", f"{faster:.2f}x faster",
                         f">= {FORMATS_SOX_GOAL}x", faster >= FORMATS_SOX_GOAL))
        os.remove(source)
    os.remove(raw)
    shutil.rmtree(out, ignore_errors=True)
    return rows


def write_wav16_stereo(path, size):
    """A 16-bit stereo WAV of `size` bytes of noise."""
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", size + 36) + b"WAVEfmt " + struct.pack("<I", 16)
                + struct.pack("<HHIIHH", 1, 2, 44100, 4 * 44100, 4, 16) + b"data"
                + struct.pack("<I", size))
        for done in range(0, size, 8 << 20):
            f.write(noise(min(8 << 20, size - done)))


def write_untagged_smp16_stereo(path, size):
    """A 16-bit stereo .smp of `size` bytes without a sign tag: unsigned
    planar data, two slow tones, whose sign is read from how smoothly they run,
    as a real instrument's is."""
    frames = size // 4
    header = bytearray(80)
    header[0] = 1
    struct.pack_into("<I", header, 16, frames)
    struct.pack_into("<H", header, 32, 44100)
    header[31] = 2 | 4  # stereo, 16-bit
    header[76:80] = b"SCRS"
    block = 1 << 16
    tones = [array.array("H", (int(32768 + 20000 * math.sin(i * step)) for i in range(block)))
             for step in (0.01, 0.013)]
    with open(path, "wb") as f:
        f.write(header)
        for tone in tones:
            for done in range(0, frames, block):
                f.write(tone[:min(block, frames - done)].tobytes())


def streamed(cli, work, repeats):
    """--dither, --trim and the 16-bit .smp sign test against dd, with peaks."""
    needed = (3 << 30) + (1 << 30)
    free = shutil.disk_usage(work).free
    if free < needed:
        print(f"\nWhat streams now: skipped: the disk holding {work} has "
              f"{free / (1 << 30):.1f} GiB free, these conversions need {needed / (1 << 30):.1f} GiB")
        return []
    big = os.path.join(work, "dither.wav")
    middle = os.path.join(work, "trim.wav")
    smp = os.path.join(work, "untagged.smp")
    write_wav16_stereo(big, 1 << 30)
    write_wav16_stereo(middle, 256 << 20)
    write_untagged_smp16_stereo(smp, 256 << 20)
    out = os.path.join(work, "streamed-out")
    rows = [  # (label, source, conversion)
        ("1 GiB wav16s --dither ->smp", big,
         [cli, "convert", "--dither", big, "-o", f"{out}/x.smp"]),
        ("256 MiB wav16s --trim ->wav", middle,
         [cli, "convert", "--trim", "1s:", middle, "-o", f"{out}/x.wav"]),
        ("256 MiB smp16s ->wav", smp, [cli, "convert", smp, "-o", f"{out}/x.wav"]),
    ]
    times = {}
    peaks = {}
    try:
        for _ in range(repeats):
            for label, source, argv in rows:
                for job, command in ((label, argv), (f"dd {label}", copy_jobs(source, out)[
                        f"dd-{COPY_BLOCK}"])):
                    fresh(out)
                    seconds, peak = run(command, measure_peak=True)
                    times.setdefault(job, []).append(seconds)
                    peaks[job] = max(peaks.get(job, 0), peak)
    finally:
        shutil.rmtree(out, ignore_errors=True)
        for path in (big, middle, smp):
            os.remove(path)
    print(f"\nWhat once held the whole sample, against dd bs={COPY_BLOCK} of its source "
          f"(median of {repeats})")
    print(f"{'conversion':<30} {'median s':>9} {'dd s':>7} {'x dd':>7}   {'peak MiB':>9} "
          f"{'goal':>7}")
    goals = []
    worst_peak = 0
    for label, _, _ in rows:
        median = statistics.median(times[label])
        limit = statistics.median(times[f"dd {label}"])
        worst_peak = max(worst_peak, peaks[label])
        print(f"{label:<30} {median:>9.2f} {limit:>7.2f} {median / limit:>7.2f}   "
              f"{peaks[label] / 1024:>9.1f} {verdict(peaks[label] <= STREAMED_PEAK_GOAL_KIB):>7}")
        if label.startswith("256 MiB smp16s"):
            goals.append(("untagged 16-bit stereo .smp to WAV vs dd", f"{median / limit:.2f}x",
                          f"<= {STREAMED_SIGN_GOAL}x", median / limit <= STREAMED_SIGN_GOAL))
    goals.append(("--dither, --trim, sign test: peak memory", f"worst {worst_peak // 1024} MiB",
                  f"<= {STREAMED_PEAK_GOAL_KIB // 1024} MiB",
                  worst_peak <= STREAMED_PEAK_GOAL_KIB))
    return goals


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default="build/bin")
    parser.add_argument("--megabytes", type=int, default=64)
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--batch-files", type=int, default=2000)
    parser.add_argument("--sox-repeats", type=int, default=3)
    parser.add_argument("--process-runs", type=int, default=21)
    parser.add_argument("--large-repeats", type=int, default=3)
    parser.add_argument("--linear-files", type=int, default=20000)
    parser.add_argument("--info-runs", type=int, default=5)
    parser.add_argument("--startup-runs", type=int, default=10)
    parser.add_argument("--library-files", type=int, default=1000)
    parser.add_argument("--dir", default=None, help="where the files are written")
    parser.add_argument("--skip", default="", help="comma-separated parts to leave out")
    args = parser.parse_args()
    skip = set(filter(None, args.skip.split(",")))
    cli = os.path.abspath(os.path.join(args.bin, "kestrelle-cli"))
    if not os.access(cli, os.X_OK):
        sys.exit(f"cli_bench: {cli} is not built")

    work = tempfile.mkdtemp(prefix="kestrelle-cli-bench-", dir=args.dir)
    goals = []
    try:
        if "conversions" not in skip:
            goals += conversions(cli, work, args.megabytes, args.repeats)
        if "batch" not in skip:
            goals += batch(cli, work, args.batch_files, args.repeats, args.sox_repeats)
            goals += wav_batch(cli, work, 1000, args.repeats, args.linear_files)
        if "process" not in skip:
            goals += per_process(cli, work, args.process_runs)
        if "crowd" not in skip:
            goals += crowded_per_process(cli, work, args.process_runs)
        if "wide" not in skip:
            goals += wide_per_process(cli, work, args.process_runs)
        if "large" not in skip:
            goals += large(cli, work, args.large_repeats)
        if "info" not in skip:
            goals += info(cli, work, args.info_runs)
        if "chunks" not in skip:
            goals += empty_chunks(cli, work, args.info_runs)
        if "library" not in skip:
            goals += library(cli, work, args.library_files, args.process_runs)
        if "pitch" not in skip:
            goals += pitch(cli, work, args.process_runs)
        if "adpcm" not in skip:
            goals += adpcm(cli, work, args.repeats)
        if "fit" not in skip:
            goals += fit(cli, work, args.process_runs)
        if "formats" not in skip:
            goals += formats(cli, work, args.repeats, args.megabytes)
        if "streamed" not in skip:
            goals += streamed(cli, work, args.large_repeats)
        if "startup" not in skip:
            goals += startup(os.path.abspath(args.bin), args.startup_runs)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print("\nGoals")
    for name, figure, goal, met in goals:
        print(f"  {name:<48} {figure:>18}   goal {goal:<8} {verdict(met)}")


if __name__ == "__main__":
    main()
