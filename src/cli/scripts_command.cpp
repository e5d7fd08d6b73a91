// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-cli scripts
#include <ostream>

#include "core/settings.h"
#include "engine/engine.h"
#include "cli/commands.h"
#include "platform/terminal.h"

namespace rivadov::cli {
namespace {

class ScriptsCommand : public Command {
 public:
  std::string Name() const override { return "scripts"; }
  std::string Summary() const override { return "list the installed site scripts in the order they are tried"; }
  std::string Help() const override {
    return "Usage: rivadov-cli scripts\n"
           "\n"
           "Prints the script catalogue (script.xml in the script folder) in the order\n"
           "the listing tries the scripts: name, description and version, separated by tabs.\n"
           "Entries whose script file is missing are not listed.\n";
  }

  int Execute(const std::vector<std::string>& args, CliContext& ctx) override {
    // Any argument at all is a usage error: the help text goes to the error stream and the command
    // exits with kExitUsage without touching the catalogue.
    if (!args.empty()) {
      ctx.err << Help();
      return kExitUsage;
    }
    Settings& config = ctx.engine->Config();
    // The catalogue is loaded again from the configured script folder before listing, so the
    // output follows script.xml as it is on disk at this moment.
    config.catalogue.Load(config.scriptFolder.Get());
    // Snapshot gives the entries in catalogue order. Each field goes through ToTerminal and is
    // written on one line per entry, with tabs between the fields.
    for (const ScriptEntry& entry : config.catalogue.Snapshot())
      ctx.out << ToTerminal(entry.name) << "\t" << ToTerminal(entry.desc) << "\t" << ToTerminal(entry.ver)
              << "\n";
    return kExitOk;
  }
};

}  // namespace

std::unique_ptr<Command> MakeScriptsCommand() { return std::make_unique<ScriptsCommand>(); }

}  // namespace rivadov::cli
