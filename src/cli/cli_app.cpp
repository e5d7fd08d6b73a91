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

}  // namespace

int RunCli(const std::vector<std::string>& args, CliContext& ctx) {
  std::optional<std::string> home;
  std::vector<std::string> overrides;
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
      home = FromTerminal(args[++i]);
    } else if (arg.rfind("--home=", 0) == 0) {
      home = FromTerminal(arg.substr(7));
    } else if (arg == "--set") {
      if (i + 1 >= args.size()) {
        ctx.err << "rivadov-cli: --set needs KEY=VALUE\n";
        return kExitUsage;
      }
      overrides.push_back(args[++i]);
    } else if (arg.rfind("--set=", 0) == 0) {
      overrides.push_back(arg.substr(6));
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

  std::unique_ptr<Command> command;
  for (auto& candidate : AllCommands())
    if (candidate->Name() == args[i]) command = std::move(candidate);
  if (!command) {
    ctx.err << "rivadov-cli: unknown command " << args[i] << " (see rivadov-cli --help)\n";
    return kExitUsage;
  }
  std::vector<std::string> commandArgs(args.begin() + static_cast<long>(i) + 1, args.end());
  for (const std::string& arg : commandArgs) {
    if (arg == "--") break;
    if (IsHelpOption(arg)) {
      ctx.out << command->Help();
      return kExitOk;
    }
  }

  const std::string folder = ResolveProgramFolder(home);
  // Without its folder the program would run without packs, scripts or log,
  // and every status line would be empty.
  if (std::string why; !ProgramFolderUsable(folder, &why)) {
    ctx.err << "rivadov-cli: the program folder " << ToTerminal(folder) << " cannot be used: " << why << "\n";
    return kExitFailed;
  }
  // The cookie jar is the process's (and the login browser's); it lives in the
  // program folder of the run.
  web::UseCookieJarFile(folder + web::kCookieJarFileName);
  Engine engine(AppOptions{folder, {}, ProgramFolderNamed(home)});
  // A download's history and journal are opened (made, at a first start, each
  // with its syncs) while the program starts, rather than by the listing and
  // the first picture.
  std::thread openJournal, openHistory;
  if (command->Downloads()) {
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
  int status = kExitOk;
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
      status = missingFolder ? kExitFailed : kExitUsage;
      break;
    }
  }
  // A language given for this run speaks from here on, as a saved one would.
  for (const std::string& key : ctx.overriddenKeys)
    if (status == kExitOk && EqualsIgnoringAsciiCase(key, "language"))
      engine.Lang().SelectLanguage(engine.Config().languageName.Get());
  if (status == kExitOk) {
    FrontEndScope frontEnd(ctx, engine);
    const int presses = InterruptCount();
    status = command->Execute(commandArgs, ctx);
    // Whatever the command managed before, Ctrl-C stopped it: 130, as a shell
    // reports a program that SIGINT ended, so that a script running it knows.
    if (status != kExitUsage && InterruptCount() != presses) status = kExitInterrupted;
  }
  if (ctx.engineChanged) ctx.engineChanged(nullptr);
  engine.Shutdown();
  // Each file writes its last pages and syncs as it closes: both at once.
  std::thread closeJournal([&engine] { engine.CloseJournal(); });
  engine.CloseHistory();
  closeJournal.join();
  engine.Stop();  // the log's "exit" line
  ctx.engine = nullptr;
  return status;
}

}  // namespace rivadov::cli
