#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Rivadov developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a source file includes a header of a layer it may not use, or
# calls the operating system outside the platform layer.
#
#   bash tools/check_layers.sh [SOURCE_ROOT]
#
# Each folder under src/ is a layer; a file may include headers of its own layer
# and of the layers listed for it below (the libraries link the same way).
# Every file is read once, in one process.
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
exec python3 - "$root/src" <<'PY'
import os
import re
import sys

src = sys.argv[1]

allowed = {
    "platform": "platform",
    "core": "platform core",
    "script": "platform core script",
    "engine": "platform core script engine",
    "cli": "platform core script engine cli",
    "toolkit": "platform toolkit",
    "browser": "platform core script engine browser",
    "ui": "platform core script engine toolkit browser ui",
    "desktop": "platform core script engine toolkit browser ui desktop",
}

include_own = re.compile(r'^\s*#\s*include\s*"([a-z_]+)/')

# Calls of the operating system (POSIX and Linux) belong to the platform layer,
# so that a port to another system replaces that one layer. Outside src/platform
# a source file may not include a system header of POSIX or Linux, call such a
# function, or name a Linux-only place (/proc, extended attributes). The C and
# C++ standard libraries (std::rename, std::getenv, std::signal for SIGINT and
# friends, std::chrono) are everyone's. Comments are not checked.
posix_headers = (
    r"(unistd|fcntl|dirent|dlfcn|pwd|grp|strings|poll|spawn|pthread|termios|signal|syslog|libgen|glob|fnmatch|"
    r"wordexp|netdb|execinfo|link|elf|ifaddrs|utime|sched|semaphore|mqueue|aio|ftw|iconv|langinfo|mntent|paths|"
    r"shadow|utmpx?|err|error|malloc)\.h|(sys|arpa|netinet|linux|asm|bits)/"
)
# Names that are only ever the system's.
posix_calls = (
    r"fork|vfork|execvp?e?|execlp?|posix_spawnp?|waitpid|wait4|pidfd_open|sigaction|sigemptyset|sigprocmask|"
    r"pthread_[a-z_]+|pipe2?|dup2|fcntl|ioctl|fchmod|fchown|chmod|chown|lstat|fstat|fstatat|statx|statvfs|realpath|"
    r"readlink|ftruncate|fsync|fdatasync|faccessat|unlinkat|renameat2?|mkdtemp|mkstemp|opendir|fdopendir|readdir|"
    r"closedir|dlopen|dlsym|dlclose|dlerror|getpid|getppid|getuid|geteuid|getpwuid|isatty|strcasecmp|strncasecmp|"
    r"localtime_r|gmtime_r|gettimeofday|clock_gettime|strerror_r|strerrorname_np|setxattr|getxattr|fsetxattr|"
    r"fgetxattr|removexattr|setenv|unsetenv|sysconf|mmap|munmap|_exit|nl_langinfo|epoll_[a-z]+|inotify_[a-z_]+|"
    r"eventfd|prctl|setsid|umask"
)
# Names shared with methods and the C library (open, close, read, write, ...):
# the system's only when called with the global qualifier, as this code calls them.
qualified_calls = (
    r"open|openat|creat|close|read|write|pread|pwrite|lseek|unlink|rmdir|mkdir|link|symlink|stat|truncate|access|"
    r"kill|dup|poll|select|signal|raise|rename"
)
os_use = [
    re.compile(r"^\s*#\s*include\s*<(" + posix_headers + ")"),
    re.compile(r"(^|[^A-Za-z0-9_:.>])(::)?(" + posix_calls + r")\s*\("),
    re.compile(r"(^|[^A-Za-z0-9_])::(" + qualified_calls + r")\s*\("),
    re.compile(r'"/proc/|xattr|program_invocation_(short_)?name|\benviron\b'),
]

# The running program's state lives in the engine each front end owns: no
# thread is left detached (the engine joins what it starts) and nothing reaches
# for the state through a process-wide accessor.
global_state = re.compile(
    r"\.detach\(\)|\b(GetEngineState|GetAppConfig|GetScriptHost|GetAlbumList|GetPhotoList|GetAlbumView|"
    r"GetDownloadHistory|GetHostThrottle|GetInputHistory|GetWindowPort|GetLangTable)\(\)"
)

failures = []
for layer in sorted(os.listdir(src)):
    if not os.path.isdir(os.path.join(src, layer)):
        continue
    if layer not in allowed:
        failures.append(f"check_layers: src/{layer} is not a known layer (add it to tools/check_layers.sh)")
        continue
    permitted = allowed[layer].split()
    for folder, _, files in sorted(os.walk(os.path.join(src, layer))):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            shown = "src/" + os.path.relpath(path, src)
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, text in enumerate(source, 1):
                    text = text.rstrip("\n")
                    include = include_own.match(text)
                    if include and include.group(1) not in permitted:
                        failures.append(f"check_layers: {shown}:{number}: the {layer} layer includes a header "
                                        f"of the {include.group(1)} layer: {text}")
                    code = text.split("//", 1)[0]
                    if layer != "platform" and any(rule.search(code) for rule in os_use):
                        failures.append(f"check_layers: {shown}:{number}: the operating system is used outside "
                                        f"the platform layer: {text}")
                    if global_state.search(code):
                        failures.append(f"check_layers: {shown}:{number}: a detached thread or a process-wide "
                                        f"accessor of the program's state: {text}")

for line in failures:
    print(line)
if failures:
    print(f"check_layers: {len(failures)} place(s) against the layering")
    sys.exit(1)
print("check_layers: every include follows the layering, only the platform layer calls the operating system, "
      "and the state is the engine's")
PY
