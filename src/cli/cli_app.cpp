// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_app.h"

#include <optional>
#include <ostream>
#include <thread>

#include "core/text_helpers.h"
#include "cli/cli_window_port.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "engine/engine.h"
#include "platform/cookie_jar.h"
#include "core/product.h"
#include "platform/files.h"
#include "platform/program_folder.h"
#include "platform/terminal.h"

namespace rivadov::cli {

bool IsHelpOption(const std::string& arg) { return arg == "-h" || arg == "--help"; }

std::vector<std::unique_ptr<Command>> AllCommands() {
  std::vector<std::unique_ptr<Command>> commands;
  commands.push_back(MakeListCommand());
  commands.push_back(MakeDownloadCommand());
  commands.push_back(MakeHistoryCommand());
  commands.push_back(MakeRunsCommand());
  commands.push_back(MakeWatchCommand());
  commands.push_back(MakeRunScriptCommand());
  commands.push_back(MakeSettingsCommand());
  commands.push_back(MakeScriptsCommand());
  commands.push_back(MakeScriptCommand());
  commands.push_back(MakeUpdateCommand());
  return commands;
}

namespace {

void PrintProgramHelp(std::ostream& out) {
  out << "Usage: rivadov-cli [--home DIR] [--set KEY=VALUE]... COMMAND [ARGS...]\n"
         "\n"
         "Lists albums of web shops and albums through site scripts and downloads their pictures.\n"
         "\n"
         "Global options:\n"
         "  --home DIR   program folder (log, scripts, language packs, settings and input\n"
         "               history, the latter two in DIR/rivadov.conf); default: $RIVADOV_HOME\n"
         "               (likewise), else the executable's folder when writable and not\n"
         "               installed, else $XDG_DATA_HOME/Rivadov/ (~/.local/share/Rivadov/);\n"
         "               those two keep the settings and input history in\n"
         "               $XDG_CONFIG_HOME/Rivadov/rivadov.conf (~/.config/Rivadov/rivadov.conf)\n"
         "  --set KEY=VALUE  use this setting for this run only, without saving it\n"
         "               (repeatable; see \"rivadov-cli settings\" for the keys)\n"
         "  -h, --help   show this help; COMMAND --help shows a command's help\n"
         "  --version    show the program's version and build date\n"
         "\n"
         "Commands:\n";
  for (const auto& command : AllCommands()) {
    std::string name = command->Name();
    out << "  " << name << std::string(name.size() < 14 ? 14 - name.size() : 1, ' ') << command->Summary() << "\n";
  }
}

// Installs the command line's window port and box in the run's engine, and
// removes them after; the engine's jobs have ended by then (Shutdown).
class FrontEndScope {
 public:
  FrontEndScope(CliContext& ctx, Engine& engine) : ctx_(ctx), engine_(engine), port_(ctx, engine) {
    ctx.port = &port_;
    engine.SetWindowPort(&port_);
    engine.SetBoxProvider([this](const std::string& text, const std::string& caption, unsigned type) {
      return port_.ShowBox(text, caption, type);
    });
  }
  ~FrontEndScope() {
    engine_.Shutdown();
    engine_.SetBoxProvider(nullptr);
    engine_.SetWindowPort(nullptr);
    ctx_.port = nullptr;
  }

 private:
  CliContext& ctx_;
  Engine& engine_;
  CliWindowPort port_;
};

// The global options before the command's name.
struct GlobalOptions {
  std::optional<std::string> home;
  std::vector<std::string> overrides;  // --set KEY=VALUE, in order
  size_t command = 0;                  // where the command's name is in the arguments
};

// Reads the global options into `options`; an exit status when the program
// ends here (help, version, a usage error), else nothing.
std::optional<int> ParseGlobalOptions(const std::vector<std::string>& args, CliContext& ctx, GlobalOptions& options) {
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (IsHelpOption(arg)) {
      PrintProgramHelp(ctx.out);
      return kExitOk;
    }
    if (arg == "--version") {
      ctx.out << "rivadov-cli " << product::Version() << " (built " << product::BuildDate() << ")\n";
      return kExitOk;
    }
    if (arg == "--home") {
      if (i + 1 >= args.size()) {
        ctx.err << "rivadov-cli: --home needs a folder\n";
        return kExitUsage;
      }
      options.home = FromTerminal(args[++i]);
    } else if (arg.rfind("--home=", 0) == 0) {
      options.home = FromTerminal(arg.substr(7));
    } else if (arg == "--set") {
      if (i + 1 >= args.size()) {
        ctx.err << "rivadov-cli: --set needs KEY=VALUE\n";
        return kExitUsage;
      }
      options.overrides.push_back(args[++i]);
    } else if (arg.rfind("--set=", 0) == 0) {
      options.overrides.push_back(arg.substr(6));
    } else if (!arg.empty() && arg[0] == '-') {
      ctx.err << "rivadov-cli: unknown option " << arg << "\n";
      return kExitUsage;
    } else {
      break;
    }
  }
  if (i >= args.size()) {
    PrintProgramHelp(ctx.err);
    return kExitUsage;
  }
  options.command = i;
  return std::nullopt;
}

// The command of that name; null (and said) when there is none.
std::unique_ptr<Command> FindCommand(const std::string& name, CliContext& ctx) {
  std::unique_ptr<Command> command;
  for (auto& candidate : AllCommands())
    if (candidate->Name() == name) command = std::move(candidate);
  if (!command) ctx.err << "rivadov-cli: unknown command " << name << " (see rivadov-cli --help)\n";
  return command;
}

// True when the command's arguments ask for its help (before a "--").
bool AsksForHelp(const std::vector<std::string>& commandArgs) {
  for (const std::string& arg : commandArgs) {
    if (arg == "--") break;
    if (IsHelpOption(arg)) return true;
  }
  return false;
}

// Starts the run's engine and tells the context of it. A download's history
// and journal are opened (made, at a first start, each with its syncs) while
// the program starts, rather than by the listing and the first picture.
void StartEngine(Engine& engine, bool downloads, CliContext& ctx) {
  std::thread openJournal, openHistory;
  if (downloads) {
    openJournal = std::thread([&engine] { engine.OpenJournalAhead(); });
    openHistory = std::thread([&engine] { engine.History(); });
  }
  engine.Start();  // bundled files, AppInfo, settings, language packs, the log's first line
  for (std::thread* opening : {&openJournal, &openHistory})
    if (opening->joinable()) opening->join();
  // A file of the person's that is not used (the settings, the cookies) is said before anything else.
  for (const std::string& text : engine.RefusedFiles()) ctx.err << "rivadov-cli: " << ToTerminal(text) << "\n";
  ctx.engine = &engine;
  if (ctx.engineChanged) ctx.engineChanged(&engine);
  // A listing adds its input to the stored history: it must add to what is
  // stored, not replace it.
  engine.Inputs().LoadInputHistory(engine.Config().UserStore());
}

// Applies the --set values for this run only; kExitOk, or the status of the
// first one that cannot be used (said).
int ApplyOverrides(Engine& engine, const std::vector<std::string>& overrides, CliContext& ctx) {
  ctx.overriddenKeys.clear();
  for (const std::string& item : overrides) {
    size_t eq = item.find('=');
    if (eq != std::string::npos) {
      const std::string key = item.substr(0, eq);
      ctx.overriddenKeys.push_back(key.substr(key.find('/') == std::string::npos ? 0 : key.find('/') + 1));
    }
    std::string error = "--set needs KEY=VALUE, not " + item;
    if (eq == std::string::npos ||
        !engine.Config().OverrideValueText(item.substr(0, eq), FromTerminal(item.substr(eq + 1)), &error)) {
      ctx.err << "rivadov-cli: " << ToTerminal(error) << "\n";
      // A picture folder that does not exist is a fact of this machine: the
      // command cannot run (1). Only a malformed argument is a usage error (2).
      const bool missingFolder = eq != std::string::npos && EqualsIgnoringAsciiCase(item.substr(0, eq), "savepath") &&
                                 !DirectoryExists(FromTerminal(item.substr(eq + 1)));
      return missingFolder ? kExitFailed : kExitUsage;
    }
  }
  // A language given for this run speaks from here on, as a saved one would.
  for (const std::string& key : ctx.overriddenKeys)
    if (EqualsIgnoringAsciiCase(key, "language")) engine.Lang().SelectLanguage(engine.Config().Language());
  return kExitOk;
}

// Runs the command with the command line's window port and box installed.
int ExecuteCommand(Command& command, const std::vector<std::string>& commandArgs, Engine& engine, CliContext& ctx) {
  FrontEndScope frontEnd(ctx, engine);
  const int presses = InterruptCount();
  const int status = command.Execute(commandArgs, ctx);
  // Whatever the command managed before, Ctrl-C stopped it: 130, as a shell
  // reports a program that SIGINT ended, so that a script running it knows.
  if (status != kExitUsage && InterruptCount() != presses) return kExitInterrupted;
  return status;
}

// Stops the run's engine and closes its files.
void StopEngine(Engine& engine, CliContext& ctx) {
  if (ctx.engineChanged) ctx.engineChanged(nullptr);
  engine.Shutdown();
  // Each file writes its last pages and syncs as it closes: both at once.
  std::thread closeJournal([&engine] { engine.CloseJournal(); });
  engine.CloseHistory();
  closeJournal.join();
  engine.Stop();  // the log's "exit" line
  ctx.engine = nullptr;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, CliContext& ctx) {
  GlobalOptions options;
  if (std::optional<int> status = ParseGlobalOptions(args, ctx, options)) return *status;
  std::unique_ptr<Command> command = FindCommand(args[options.command], ctx);
  if (!command) return kExitUsage;
  const std::vector<std::string> commandArgs(args.begin() + static_cast<long>(options.command) + 1, args.end());
  if (AsksForHelp(commandArgs)) {
    ctx.out << command->Help();
    return kExitOk;
  }

  const std::string folder = ResolveProgramFolder(options.home);
  // Without its folder the program would run without packs, scripts or log,
  // and every status line would be empty.
  if (std::string why; !ProgramFolderUsable(folder, &why)) {
    ctx.err << "rivadov-cli: the program folder " << ToTerminal(folder) << " cannot be used: " << why << "\n";
    return kExitFailed;
  }
  // The cookie jar is the process's (and the login browser's); it lives in the
  // program folder of the run.
  web::UseCookieJarFile(folder + web::kCookieJarFileName);
  Engine engine(AppOptions{folder, {}, ProgramFolderNamed(options.home)});
  StartEngine(engine, command->Downloads(), ctx);
  int status = ApplyOverrides(engine, options.overrides, ctx);
  if (status == kExitOk) status = ExecuteCommand(*command, commandArgs, engine, ctx);
  StopEngine(engine, ctx);
  return status;
}

}  // namespace rivadov::cli
