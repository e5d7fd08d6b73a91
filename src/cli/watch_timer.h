// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The schedule of the watches without a daemon of the program's own: a
// systemd user timer (rivadov-watch.timer, hourly, Persistent=true, with a
// randomised delay) that starts rivadov-watch.service, which runs
// `rivadov-cli watch run --due`; or, without a user systemd, the crontab
// line that does the same.
#pragma once

#include <string>
#include <vector>

namespace rivadov::cli {

inline constexpr char kWatchServiceName[] = "rivadov-watch.service";
inline constexpr char kWatchTimerName[] = "rivadov-watch.timer";

// One argument of a unit's ExecStart= (or Environment=) as systemd reads it
// back: double-quoted, with its backslashes, quotes and line breaks escaped,
// and "%" and "$" doubled (systemd would expand them).
std::string SystemdQuoted(const std::string& argument);
// One word for /bin/sh: single-quoted, a quote inside as '\''.
std::string ShellQuoted(const std::string& argument);

struct WatchTimerUnits {
  std::string service;
  std::string timer;
};
// The two units for the command `command` (the program and its arguments).
WatchTimerUnits MakeWatchTimerUnits(const std::vector<std::string>& command);
// The crontab line that runs `command` once an hour at `minute` (0-59); a
// "%" (which cron turns into a line break) is escaped.
std::string WatchCrontabLine(const std::vector<std::string>& command, int minute);

// The person's systemd user unit folder: $XDG_CONFIG_HOME/systemd/user/
// (~/.config/systemd/user/), ending with the separator.
std::string UserUnitFolder();

}  // namespace rivadov::cli
