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
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root/src"

declare -A allowed=(
  [platform]="platform"
  [core]="platform core"
  [script]="platform core script"
  [engine]="platform core script engine"
  [cli]="platform core script engine cli"
  [toolkit]="platform toolkit"
  [browser]="platform core script engine browser"
  [ui]="platform core script engine toolkit browser ui"
  [desktop]="platform core script engine toolkit browser ui desktop"
)

failures=0
for layer in */; do
  layer=${layer%/}
  if [ -z "${allowed[$layer]+set}" ]; then
    echo "check_layers: src/$layer is not a known layer (add it to tools/check_layers.sh)"
    failures=$((failures + 1))
    continue
  fi
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z_]+)\/.*/\1/' <<<"$text")
    case " ${allowed[$layer]} " in
      *" $target "*) ;;
      *)
        echo "check_layers: src/$file:$line: the $layer layer includes a header of the $target layer: $text"
        failures=$((failures + 1))
        ;;
    esac
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' -r "$layer" --include='*.h' --include='*.cpp' || true)
done

# Calls of the operating system (POSIX and Linux) belong to the platform layer,
# so that a port to another system replaces that one layer. Outside src/platform
# a source file may not include a system header of POSIX or Linux, call such a
# function, or name a Linux-only place (/proc, extended attributes). The C and
# C++ standard libraries (std::rename, std::getenv, std::signal for SIGINT and
# friends, std::chrono) are everyone's. Comments are not checked.
posix_headers='(unistd|fcntl|dirent|dlfcn|pwd|grp|strings|poll|spawn|pthread|termios|signal|syslog|libgen|glob|fnmatch|wordexp|netdb|execinfo|link|elf|ifaddrs|utime|sched|semaphore|mqueue|aio|ftw|iconv|langinfo|mntent|paths|shadow|utmpx?|err|error|malloc)\.h|(sys|arpa|netinet|linux|asm|bits)/'
# Names that are only ever the system's.
posix_calls='fork|vfork|execvp?e?|execlp?|posix_spawnp?|waitpid|wait4|pidfd_open|sigaction|sigemptyset|sigprocmask|pthread_[a-z_]+|pipe2?|dup2|fcntl|ioctl|fchmod|fchown|chmod|chown|lstat|fstat|fstatat|statx|statvfs|realpath|readlink|ftruncate|fsync|fdatasync|faccessat|unlinkat|renameat2?|mkdtemp|mkstemp|opendir|fdopendir|readdir|closedir|dlopen|dlsym|dlclose|dlerror|getpid|getppid|getuid|geteuid|getpwuid|isatty|strcasecmp|strncasecmp|localtime_r|gmtime_r|gettimeofday|clock_gettime|strerror_r|strerrorname_np|setxattr|getxattr|fsetxattr|fgetxattr|removexattr|setenv|unsetenv|sysconf|mmap|munmap|_exit|nl_langinfo|epoll_[a-z]+|inotify_[a-z_]+|eventfd|prctl|setsid|umask'
# Names shared with methods and the C library (open, close, read, write, ...):
# the system's only when called with the global qualifier, as this code calls them.
qualified_calls='open|openat|creat|close|read|write|pread|pwrite|lseek|unlink|rmdir|mkdir|link|symlink|stat|truncate|access|kill|dup|poll|select|signal|raise|rename'
while IFS=: read -r file line text; do
  code=${text%%//*}
  if grep -qE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($posix_headers)" <<<"$code" ||
     grep -qE "(^|[^A-Za-z0-9_:.>])(::)?($posix_calls)[[:space:]]*\(" <<<"$code" ||
     grep -qE "(^|[^A-Za-z0-9_])::($qualified_calls)[[:space:]]*\(" <<<"$code" ||
     grep -qE '"/proc/|xattr|program_invocation_(short_)?name|\benviron\b' <<<"$code"; then
    echo "check_layers: src/$file:$line: the operating system is used outside the platform layer: $text"
    failures=$((failures + 1))
  fi
done < <(grep -rnE "<($posix_headers)|\(|/proc/|xattr|program_invocation|environ" --include='*.h' --include='*.cpp' \
           $(ls -d */ | grep -v '^platform/') || true)

# The running program's state lives in the engine each front end owns: no
# thread is left detached (the engine joins what it starts) and nothing reaches
# for the state through a process-wide accessor.
while IFS=: read -r file line text; do
  code=${text%%//*}
  if grep -qE '\.detach\(\)|\b(GetEngineState|GetAppConfig|GetScriptHost|GetAlbumList|GetPhotoList|GetAlbumView|GetDownloadHistory|GetHostThrottle|GetInputHistory|GetWindowPort|GetLangTable)\(\)' <<<"$code"; then
    echo "check_layers: src/$file:$line: a detached thread or a process-wide accessor of the program's state: $text"
    failures=$((failures + 1))
  fi
done < <(grep -rnE 'detach\(\)|Get[A-Za-z]+\(\)' --include='*.h' --include='*.cpp' . | sed 's|^\./||' || true)

if [ "$failures" -gt 0 ]; then
  echo "check_layers: $failures place(s) against the layering"
  exit 1
fi
echo "check_layers: every include follows the layering, only the platform layer calls the operating system, and the state is the engine's"
