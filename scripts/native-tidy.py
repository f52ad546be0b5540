#!/usr/bin/env python3
"""Runs clang-tidy over every tracked native source, each with the compile command of a build.

A source that passed once is not checked again while nothing it reads has changed: the key
of a pass is the tool's version, .clang-tidy, the compile command and the bytes of the source
and of every header the build saw it include (or, in a build not built, its compiler lists).
Headers are checked through the sources that include them. A source that no build compiles
is a failure: every file is checked.

usage: native-tidy.py --cache DIR [--jobs N] [--only SOURCE ...] BUILD_DIR [BUILD_DIR ...]
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TRACKED = ["native/*.cc", "desktop/*.cc", "stand-ins/room-server/*.cc"]
FINDING = re.compile(r"^(/[^:]+):(\d+):(\d+): (warning|error): (.*)$")


def tracked_sources():
    out = subprocess.run(["git", "-C", ROOT, "ls-files", "--", *TRACKED], check=True, capture_output=True, text=True)
    return [line for line in out.stdout.splitlines() if line]


def ninja_deps(build):
    """Maps each object file of a Ninja build to the files its compile read, as the build recorded."""
    out = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True)
    deps, current = {}, None
    for line in out.stdout.splitlines():
        if not line:
            current = None
        elif not line.startswith(" "):
            current = line.split(":", 1)[0]
            deps[current] = [] if "(VALID)" in line else None
        elif current is not None and deps[current] is not None:
            deps[current].append(line.strip())
    return deps


def compiler_deps(directory, command):
    """The files a compile reads, as its compiler lists them without compiling: for a build that
    was configured but not built (the Windows one, file by file), which recorded none."""
    words = shlex.split(command)
    if "-o" in words:
        at = words.index("-o")
        del words[at : at + 2]
    run = subprocess.run([*words, "-M"], cwd=directory, capture_output=True, text=True)
    if run.returncode != 0:
        return None
    # "object: source header ...", lines continued with a backslash.
    listed = run.stdout.replace("\\\n", " ").split(":", 1)[-1].split()
    return [os.path.join(directory, path) for path in listed]


class Hasher:
    def __init__(self):
        self.known = {}

    def file(self, path):
        if path not in self.known:
            digest = hashlib.sha256()
            try:
                with open(path, "rb") as f:
                    digest.update(f.read())
            except OSError:
                digest.update(b"missing")
            self.known[path] = digest.hexdigest()
        return self.known[path]


_cross = {}


def cross_arguments(compiler):
    """clang-tidy reads a mingw command as clang for that target, with the cross compiler's C++ library."""
    if compiler not in _cross:
        probe = subprocess.run([compiler, "-E", "-x", "c++", "-", "-v"], input="", capture_output=True, text=True)
        dirs = [line.strip() for line in probe.stderr.splitlines() if "/include/c++" in line and line.startswith(" ")]
        _cross[compiler] = ["--target=x86_64-w64-mingw32", "-nostdinc++", *[f"-isystem{d}" for d in dirs]]
    return _cross[compiler]


def relative(text):
    # Paths under the checkout are keyed as relative ones, so another clone shares the passes.
    return text.replace(ROOT + "/", "")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cache", required=True)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--only", nargs="+", help="check these sources alone (paths from the checkout's root)")
    parser.add_argument("builds", nargs="+")
    args = parser.parse_args()

    version = subprocess.run(["clang-tidy", "--version"], check=True, capture_output=True, text=True).stdout
    with open(os.path.join(ROOT, ".clang-tidy"), "rb") as f:
        config = f.read()
    hasher = Hasher()

    # The first build that compiles a source gives its command.
    commands = {}
    for build in args.builds:
        build = os.path.abspath(build)
        db_path = os.path.join(build, "compile_commands.json")
        if not os.path.exists(db_path):
            continue
        with open(db_path) as f:
            entries = json.load(f)
        deps = ninja_deps(build)
        for entry in entries:
            source = os.path.relpath(os.path.join(entry["directory"], entry["file"]), ROOT)
            if source in commands:
                continue
            command = entry.get("command") or shlex.join(entry["arguments"])
            words = shlex.split(command)
            output = entry.get("output") or (words[words.index("-o") + 1] if "-o" in words else "")
            commands[source] = (build, command, deps.get(output), entry["directory"])

    sources = tracked_sources()
    if args.only:
        sources = [s for s in sources if s in args.only]
    missing = [s for s in sources if s not in commands]
    os.makedirs(args.cache, exist_ok=True)

    # A build that was configured but not built recorded no includes: its compiler lists them.
    # Where it cannot, the source is keyed on every tracked header instead.
    headers = subprocess.run(
        ["git", "-C", ROOT, "ls-files", "--", "*.h"], check=True, capture_output=True, text=True
    ).stdout.split()
    unrecorded = [s for s in sources if s in commands and commands[s][2] is None]
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        listed = pool.map(lambda s: compiler_deps(commands[s][3], commands[s][1]), unrecorded)
        for source, deps in zip(unrecorded, listed):
            build, command, _, directory = commands[source]
            commands[source] = (build, command, deps or [os.path.join(ROOT, h) for h in headers], directory)

    def key_of(source):
        build, command, deps, _ = commands[source]
        digest = hashlib.sha256()
        for part in (version, config, relative(command), source):
            digest.update(part.encode() if isinstance(part, str) else part)
            digest.update(b"\0")
        for path in [source, *deps]:
            full = path if os.path.isabs(path) else os.path.join(build, path)
            digest.update(relative(os.path.normpath(full)).encode())
            digest.update(hasher.file(full).encode())
        return digest.hexdigest()

    def check(source):
        build, command, _, _ = commands[source]
        extra = ["--extra-arg=-Wno-unknown-warning-option"]
        compiler = command.split(" ", 1)[0]
        if "mingw32" in compiler:
            extra += [f"--extra-arg={arg}" for arg in cross_arguments(compiler)]
        run = subprocess.run(
            ["clang-tidy", "-p", build, "--quiet", *extra, os.path.join(ROOT, source)],
            capture_output=True,
            text=True,
        )
        return run.returncode, run.stdout + run.stderr

    pending, passed_before = [], 0
    for source in sources:
        if source in missing:
            continue
        key = key_of(source)
        if key and os.path.exists(os.path.join(args.cache, key)):
            passed_before += 1
        else:
            pending.append((source, key))

    findings, failed = {}, []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        runs = {pool.submit(check, source): (source, key) for source, key in pending}
        for count, done in enumerate(concurrent.futures.as_completed(runs), 1):
            source, key = runs[done]
            if count % 20 == 0 or count == len(runs):
                print(f"native tidy: {count} of {len(runs)} checked", file=sys.stderr, flush=True)
            code, text = done.result()
            lines = []
            for line in text.splitlines():
                match = FINDING.match(line)
                if match:
                    lines.append(relative(line))
            if code == 0 and not lines:
                if key:
                    open(os.path.join(args.cache, key), "w").close()
                continue
            failed.append(source)
            for line in lines or [f"{source}: clang-tidy exited {code}: {text.strip()[-400:]}"]:
                findings.setdefault(line, source)

    for line in sorted(findings):
        print(line)
    for source in missing:
        print(f"{source}: no build compiles this file, so it is not checked")
    print(
        f"native tidy: {len(sources)} sources, {passed_before} unchanged since they passed, "
        f"{len(pending)} checked, {len(failed)} with findings ({len(findings)} findings), {len(missing)} not compiled"
    )
    return 1 if findings or failed or missing else 0


if __name__ == "__main__":
    sys.exit(main())
