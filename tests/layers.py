#!/usr/bin/python3
"""The layers hold, as the compiler sees them: every file of src/ and hosts/ is
preprocessed with the flags the build gives it (compile_commands.json), and each
#include it resolves, directly or through a header, is checked against the table
below, which is the README's ("## The code"). A relative path, an include folder
or a header that includes another cannot hide what a file reaches.

  layers.py SOURCE_DIR BUILD_DIR CXX [EMSCRIPTEN_INCLUDE]

EMSCRIPTEN_INCLUDE is emscripten's include folder, where the page's host finds its
headers; without it, that host's files are checked up to the first of them.
"""
import concurrent.futures
import fnmatch
import json
import os
import re
import shlex
import subprocess
import sys

# The folders of src/, in their order: each may use only those before it.
SRC = ["src/core", "src/engine", "src/run", "src/image", "src/rules", "src/sweep"]

# Each folder of src/ and hosts/: the folders it may include from besides its own,
# and what it may use beyond the C++ standard library.
LAYERS = {
    "src/core": ([], []),
    "src/engine": (["src/core"], []),
    "src/run": (["src/core", "src/engine"], ["POSIX"]),
    "src/image": (["src/core"], ["POSIX", "libspng", "giflib"]),
    "src/rules": (["src/core"], []),
    "src/sweep": (["src/core", "src/engine", "src/rules"], []),
    "hosts/headless": (SRC, ["POSIX"]),
    "hosts/terminal": (SRC, ["POSIX", "chafa"]),
    "hosts/window": (SRC, ["POSIX", "SDL2", "X11"]),
    "hosts/web": (SRC, ["emscripten"]),
}

# Headers that only their own folder may reach, directly or through its headers:
# the engine's inside.
PRIVATE = {"src/engine/inside.h": "src/engine", "src/engine/planecells.h": "src/engine"}

# The headers of each library, as an #include <...> names them from the system's
# include folders.
LIBRARIES = {
    # The C library as POSIX gives it, and the two Linux calls the hosts make
    # (eventfd, ioctl).
    "POSIX": """aio.h arpa/inet.h assert.h complex.h cpio.h ctype.h dirent.h dlfcn.h
        errno.h fcntl.h fenv.h float.h fmtmsg.h fnmatch.h ftw.h glob.h grp.h iconv.h
        inttypes.h iso646.h langinfo.h libgen.h limits.h locale.h math.h monetary.h
        mqueue.h ndbm.h net/if.h netdb.h netinet/in.h netinet/tcp.h nl_types.h poll.h
        pthread.h pwd.h regex.h sched.h search.h semaphore.h setjmp.h signal.h spawn.h
        stdarg.h stdbool.h stddef.h stdint.h stdio.h stdlib.h string.h strings.h
        sys/ipc.h sys/mman.h sys/msg.h sys/resource.h sys/select.h sys/sem.h
        sys/shm.h sys/socket.h sys/stat.h sys/statvfs.h sys/time.h sys/times.h
        sys/types.h sys/uio.h sys/un.h sys/utsname.h sys/wait.h syslog.h tar.h
        termios.h tgmath.h time.h ulimit.h unistd.h utime.h utmpx.h wchar.h wctype.h
        wordexp.h sys/eventfd.h sys/ioctl.h""".split(),
    "libspng": ["spng.h"],
    "giflib": ["gif_lib.h"],
    "chafa": ["chafa/*"],
    "SDL2": ["SDL2/*"],
    "X11": ["X11/*"],
    "emscripten": ["emscripten.h", "emscripten/*"],
}

STANDARD = "the C++ standard library"


def folder(rel):
    """The folder of the table a file belongs to: src/X or hosts/X, else its directory."""
    parts = rel.split("/")
    if parts[0] in ("src", "hosts") and len(parts) > 2:
        return "/".join(parts[:2])
    return os.path.dirname(rel)


def describe(name):
    uses, libraries = LAYERS[name]
    return ", ".join(uses + [STANDARD] + libraries)


def systemroots(cxx):
    """The compiler's own #include <...> folders."""
    out = subprocess.run([cxx, "-xc++", "-std=c++20", "-E", "-v", "/dev/null"], capture_output=True,
                         text=True).stderr
    start = out.index("#include <...> search starts here:")
    end = out.index("End of search list.")
    return [os.path.normpath(line.strip()) for line in out[start:end].splitlines()[1:]]


def compileflags(build):
    """Each source file's compiler command, for preprocessing, and where it runs."""
    commands = {}
    path = os.path.join(build, "compile_commands.json")
    if os.path.exists(path):
        for entry in json.load(open(path)):
            args = entry.get("arguments") or shlex.split(entry["command"])
            kept, skip = [], False
            for a in args:
                if skip:
                    skip = False
                elif a in ("-o", "-MT", "-MF", "-MQ"):
                    skip = True
                elif a not in ("-c", "-MD", "-MMD", entry["file"]):
                    kept.append(a)
            commands.setdefault(os.path.normpath(entry["file"]), (kept, entry["directory"]))
    return commands


class Search:
    """The folders a compiler command looks in, in its order: for #include "..." the
    includer's own and the -iquote ones, then for both kinds -I, -isystem, the
    compiler's own and -idirafter."""

    def __init__(self, args, cwd, roots):
        found = {"-iquote": [], "-I": [], "-isystem": [], "-idirafter": []}
        i = 0
        while i < len(args):
            for flag, dirs in found.items():
                if args[i].startswith(flag):
                    d = args[i][len(flag):]
                    if not d:
                        i += 1
                        d = args[i]
                    dirs.append(os.path.normpath(os.path.join(cwd, d)))
                    break
            i += 1
        self.quote = found["-iquote"]
        self.angle = found["-I"] + found["-isystem"] + roots + found["-idirafter"]

    def find(self, includer, quoted, name):
        dirs = ([os.path.dirname(includer)] + self.quote if quoted else []) + self.angle
        for d in dirs:
            p = os.path.normpath(os.path.join(d, name))
            if os.path.isfile(p):
                return p
        return None


class Check:
    def __init__(self, root, build, cxx, emscripten):
        self.root = os.path.normpath(os.path.abspath(root))
        self.realroot = os.path.realpath(self.root)
        self.cxx = cxx
        self.emscripten = emscripten
        self.roots = systemroots(cxx) + ([os.path.normpath(emscripten)] if emscripten else [])
        self.commands = compileflags(build)
        self.problems = set()
        self.notes = set()

    def relative(self, path):
        """A project file's path from the root, or None for a file outside it."""
        for r in (self.root, self.realroot):
            if path.startswith(r + "/"):
                return path[len(r) + 1:]
        return None

    def systemname(self, path):
        """A system header as #include <...> names it, and whether it is the C++ library's."""
        best = max((r for r in self.roots if path.startswith(r + "/")), key=len, default=None)
        if best is None:
            return path, False
        return path[len(best) + 1:], "/c++/" in best + "/"

    def flags(self, rel):
        """The command that preprocesses a file: its own, a source beside it's, or plain."""
        path = os.path.join(self.root, rel)
        if path in self.commands:
            return self.commands[path]
        for other, command in sorted(self.commands.items()):
            r = self.relative(other)
            if r and os.path.dirname(r) == os.path.dirname(rel):
                return command
        return [self.cxx, "-std=c++20", "-I" + os.path.join(self.root, "src")], self.root

    def preprocess(self, rel):
        """Every #include in one file's translation unit, as (includer, included) full
        paths. The preprocessor prints each directive (-dI) and each file it enters (line
        markers); an include it skips, the header being guarded and already in, is
        looked up on the same search path."""
        args, cwd = self.flags(rel)
        args = list(args)
        page = "emscripten" in LAYERS.get(folder(rel), ([], []))[1]
        if page and self.emscripten:
            args.append("-idirafter" + self.emscripten)
        if rel.endswith(".h"):
            args += ["-x", "c++"]
        path = os.path.join(self.root, rel)
        args += ["-E", "-dI", path]
        cpp = subprocess.Popen(args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        grep = subprocess.run(["grep", "-a", "^#"], stdin=cpp.stdout, capture_output=True)
        cpp.stdout.close()
        errors = cpp.stderr.read().decode(errors="replace")
        failed = cpp.wait() or None
        if failed and page and not self.emscripten:
            self.notes.add(f"{rel}: checked only up to the first header it could not find, "
                           "emscripten's headers not being installed")
        elif failed:
            self.problems.add(f"{rel}: the compiler could not preprocess it:\n  " + errors.strip().replace("\n", "\n  "))
        search = Search(args, cwd, self.roots)
        stack, edges, pending = [path], [], None

        def skipped():
            includer, quoted, name = pending
            if not self.relative(includer):
                return  # what the system's headers include is theirs
            found = search.find(includer, quoted, name)
            if found:
                edges.append((includer, found))
            elif failed is None:
                self.problems.add(f"{self.relative(includer)}: #include {name} included nothing the check can find")

        for line in grep.stdout.decode(errors="replace").splitlines():
            m = re.match(r'# \d+ "(.*)"((?: \d)*)$', line)
            if m:
                file, flags = m.group(1), m.group(2).split()
                if not file.startswith("<"):  # not <built-in> or <command-line>
                    file = os.path.normpath(os.path.join(cwd, file))
                if "1" in flags:
                    if pending:
                        edges.append((pending[0], file))
                        pending = None
                    stack.append(file)
                elif "2" in flags:
                    if pending:
                        skipped()
                        pending = None
                    stack.pop()
                stack[-1] = file
                continue
            m = re.match(r'#include(?:_next)? ([<"])(.*)[>"]', line)
            if m:
                if pending:
                    skipped()
                pending = (stack[-1], m.group(1) == '"', m.group(2))
        if pending:
            skipped()
        return rel, edges

    def where(self, includer, included):
        """includer:LINE of the #include that names the included file, when one does."""
        base = os.path.basename(included)
        try:
            with open(os.path.join(self.root, includer), errors="replace") as f:
                for n, line in enumerate(f, 1):
                    if re.match(r"\s*#\s*include\s*[\"<]([^\">]*/)?" + re.escape(base) + r"[\">]", line):
                        return f"{includer}:{n}"
        except OSError:
            pass
        return includer

    def edge(self, includer, included):
        """Checks one #include made by a file of src/ or hosts/."""
        src = self.relative(includer)
        if src is None or folder(src) not in LAYERS:
            return
        name = folder(src)
        uses, libraries = LAYERS[name]
        dst = self.relative(included)
        if dst is not None:
            if folder(dst) == name or folder(dst) in uses:
                return
            self.problems.add(f"{self.where(src, dst)}: includes {dst}, but {name} may use only {describe(name)}")
            return
        header, standard = self.systemname(included)
        if standard and "/" not in header and "." not in header:
            return
        for library in libraries:
            if any(fnmatch.fnmatch(header, p) for p in LIBRARIES[library]):
                return
        self.problems.add(f"{self.where(src, included)}: includes <{header}> ({included}), "
                          f"but {name} may use only {describe(name)}")

    def private(self, rel, edges):
        """No file outside a private header's folder reaches it, even through a header."""
        for includer, included in edges:
            dst = self.relative(included)
            if dst in PRIVATE and folder(rel) != PRIVATE[dst]:
                through = self.relative(includer)
                self.problems.add(f"{rel}: reaches {dst}" + (f" through {through}" if through != rel else "")
                                  + f", which only {PRIVATE[dst]} may use")

    def files(self):
        found = []
        for top in ("src", "hosts"):
            for dirpath, dirnames, filenames in os.walk(os.path.join(self.root, top)):
                dirnames.sort()
                for f in sorted(filenames):
                    if f.endswith((".cpp", ".h")):
                        found.append(self.relative(os.path.join(dirpath, f)))
        for name in sorted({folder(f) for f in found} - set(LAYERS)):
            self.problems.add(f"{name}: a folder the table in tests/layers.py does not have")
        return found

    def run(self):
        files = self.files()
        sources = [f for f in files if f.endswith(".cpp")]
        reached = set()
        workers = min(8, os.cpu_count() or 1)
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            trees = list(pool.map(self.preprocess, sources))
            for _, edges in trees:
                reached.update(self.relative(b) for _, b in edges)
            # Headers no source includes are checked on their own.
            trees += list(pool.map(self.preprocess, [f for f in files if f.endswith(".h") and f not in reached]))
        for rel, edges in trees:
            for includer, included in edges:
                self.edge(includer, included)
            self.private(rel, edges)
        return len(files)


def readme(root):
    """The README's table, for each folder of src/ and hosts/: what it may use, as written."""
    text = open(os.path.join(root, "README.md")).read()
    section = text.split("\n## The code\n", 1)[1].split("\n## ", 1)[0]
    table = {}
    for line in section.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 3:
            continue
        for name in re.findall(r"`([^`]+)/`", cells[0]):
            table[name] = cells[2]
    return table


def agree(root):
    """The table here says what the README's says."""
    problems = []
    table = readme(root)
    for name, (uses, libraries) in LAYERS.items():
        if name not in table:
            problems.append(f"README.md: the table of \"## The code\" has no row for {name}/")
            continue
        said = set()
        for f in re.findall(r"`([^`]+)`", table[name]):
            f = f.rstrip("/")
            said.update(SRC if f == "src" else [f])
        if said != set(uses):
            problems.append(f"README.md: {name}/ may use {', '.join(sorted(said)) or 'no folder'} there, "
                            f"{', '.join(uses) or 'no folder'} in tests/layers.py")
        for word in libraries + ([] if uses or libraries else ["standard library"]):
            if word.lower() not in table[name].lower():
                problems.append(f"README.md: {name}/ may use {word} in tests/layers.py, which its row does not say")
    return problems


def main():
    root, build, cxx = sys.argv[1:4]
    emscripten = sys.argv[4] if len(sys.argv) > 4 and sys.argv[4] else None
    check = Check(root, build, cxx, emscripten)
    count = check.run()
    problems = sorted(check.problems) + agree(check.root)
    for n in sorted(check.notes):
        print(n)
    for p in problems:
        print(p)
    if problems:
        plural = "s" if len(problems) > 1 else ""
        print(f"The layers do not hold: {len(problems)} problem{plural} (README.md, \"## The code\", says who may use what)")
        return 1
    print(f"The layers hold: {count} files of src/ and hosts/")
    return 0


if __name__ == "__main__":
    sys.exit(main())
