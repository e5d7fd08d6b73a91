// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/watch_timer.h"

#include "platform/program_folder.h"

namespace rivadov::cli {

// For example, the argument say "50%" becomes "say \"50%%\"". An empty argument gives "", so it
// still counts as one argument, and any character not listed here passes through unchanged.
std::string SystemdQuoted(const std::string& argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    switch (c) {
      case '\\': quoted += "\\\\"; break;
      case '"': quoted += "\\\""; break;
      case '\n': quoted += "\\n"; break;
      case '\t': quoted += "\\t"; break;
      case '%': quoted += "%%"; break;
      case '$': quoted += "$$"; break;
      default: quoted += c;
    }
  }
  return quoted + "\"";
}

std::string ShellQuoted(const std::string& argument) {
  std::string quoted = "'";
  for (const char c : argument) {
    // A single-quoted word cannot hold a quote, so the quote ends the quoted run, adds an escaped
    // quote, and opens a new run. For example, it's becomes 'it'\''s'.
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

WatchTimerUnits MakeWatchTimerUnits(const std::vector<std::string>& command) {
  std::string exec;
  // The quoted arguments are joined with one space and no leading space; an empty command leaves
  // ExecStart= empty.
  for (const std::string& argument : command) exec += (exec.empty() ? "" : " ") + SystemdQuoted(argument);
  WatchTimerUnits units;
  units.service =
      "# Made by rivadov-cli watch timer install; rivadov-cli watch timer remove removes it.\n"
      "[Unit]\n"
      "Description=Rivadov: the watched shops and albums whose time has come\n"
      "\n"
      "[Service]\n"
      "Type=oneshot\n"
      "ExecStart=" + exec + "\n";
  // Unit= names kWatchServiceName, so the service text must be installed under that name for the
  // timer to start it.
  units.timer =
      "# Made by rivadov-cli watch timer install; rivadov-cli watch timer remove removes it.\n"
      "[Unit]\n"
      "Description=Rivadov: look for new pictures of the watched shops and albums every hour\n"
      "\n"
      "[Timer]\n"
      "OnCalendar=hourly\n"
      "Persistent=true\n"
      "RandomizedDelaySec=15min\n"
      "Unit=" + std::string(kWatchServiceName) + "\n"
      "\n"
      "[Install]\n"
      "WantedBy=timers.target\n";
  return units;
}

std::string WatchCrontabLine(const std::vector<std::string>& command, int minute) {
  // A minute outside 0 to 59 falls back to 0. For example, 75 gives "0 * * * *" and 17 gives "17 *
  // * * *".
  std::string line = std::to_string(minute < 0 || minute > 59 ? 0 : minute) + " * * * *";
  for (const std::string& argument : command) {
    line += ' ';
    for (const char c : ShellQuoted(argument)) {
      // This escaping runs over the already shell-quoted word, because cron treats % as special
      // even inside single quotes: 50% is written as '50\%'.
      if (c == '%') line += '\\';
      line += c;
    }
  }
  return line;
}

std::string UserUnitFolder() { return UserConfigFolder() + "systemd/user/"; }

}  // namespace rivadov::cli
