// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-cli update
#include <chrono>
#include <ostream>

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/listing_arguments.h"
#include "engine/engine.h"
#include "engine/update_check.h"
#include "platform/codepage.h"
#include "platform/terminal.h"

namespace rivadov::cli {
namespace {

class UpdateCommand : public Command {
 public:
  std::string Name() const override { return "update"; }
  std::string Summary() const override { return "check for a newer version and update the site scripts"; }
  std::string Help() const override {
    return "Usage: rivadov-cli update\n"
           "\n"
           "Runs the update check as the desktop program's \"check for updates\" does:\n"
           "reads the update description from the maker's site (RIVADOV_SITE_ROOT),\n"
           "downloads new and changed site scripts into the script folder and rebuilds\n"
           "script.xml. Prints the news, a newer version (on a terminal it asks whether to\n"
           "open the download address; otherwise it only prints it), each script added or\n"
           "changed, and \"当前版本是最新版!\" when nothing changed.\n"
           "\n"
           "Scripts are stored only when they came over https, from this machine, or\n"
           "match the sha256 digest the description gives for them.\n"
           "\n"
           "Ctrl-C abandons the requests under way; nothing half-fetched is stored.\n"
           "\n"
           "Exit status: 0 when the description was read, 1 when no server answered,\n"
           "130 when Ctrl-C stopped it.\n";
  }

  int Execute(const std::vector<std::string>& args, CliContext& ctx) override {
    if (!args.empty()) {
      ctx.err << Help();
      return kExitUsage;
    }
    // The count is taken before any work starts. The helpers below compare against it, so only a
    // Ctrl-C pressed during this command counts.
    const int interrupts = InterruptCount();
    UpdateCheckOutcome outcome;
    Engine& engine = *ctx.engine;
    // The check runs under the interrupt handling: with kAbandonRequests, a first Ctrl-C abandons
    // the requests under way. The lambda fills outcome by reference, with the same engine.
    RunWithInterrupts(engine, interrupts, FirstPress::kAbandonRequests,
                      [&] { outcome = RunUpdateCheck(engine, true); });
    // The promotion list, for a minute at most.
    WaitForJob(engine, interrupts, FirstPress::kAbandonRequests, nullptr, std::chrono::seconds(60));
    // When no server answered, nothing is printed and the exit status is kExitFailed.
    if (!outcome.reachedServer) return kExitFailed;
    UpdateDescription d;
    {
      AppInfo& info = engine.Info();
      std::lock_guard lock(info.descriptionLock);
      d = info.description;
    }
    // Tabs and line breaks in the news are kept, and other control characters are escaped.
    if (!d.news.empty()) ctx.out << "news: " << ToTerminalEscaped(d.news, TerminalKeep::kTabsAndLineBreaks) << "\n";
    if (outcome.newVersion) {
      ctx.out << "new version: " << ToTerminal(d.version) << "\n";
      // The download address is printed only when a newer version was found and the description
      // names an address.
      if (!d.downloadUrl.empty()) ctx.out << "download: " << ToTerminal(d.downloadUrl) << "\n";
    }
    for (const std::string& name : outcome.scriptsUpdated) ctx.out << "script updated: " << ToTerminal(name) << "\n";
    // This message depends only on scriptsChanged, so it can appear together with a new-version
    // line.
    if (!outcome.scriptsChanged) ctx.out << "当前版本是最新版!\n";
    return kExitOk;
  }
};

}  // namespace

std::unique_ptr<Command> MakeUpdateCommand() { return std::make_unique<UpdateCommand>(); }

}  // namespace rivadov::cli
