// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-cli settings [KEY[=VALUE] ...]
#include <ostream>

#include "core/settings.h"
#include "engine/engine.h"
#include "cli/commands.h"
#include "platform/terminal.h"

namespace rivadov::cli {
namespace {

class SettingsCommand : public Command {
 public:
  std::string Name() const override { return "settings"; }
  std::string Summary() const override { return "show or change the settings"; }
  std::string Help() const override {
    return "Usage: rivadov-cli settings [KEY[=VALUE] ...]\n"
           "\n"
           "Without arguments, prints every setting as section/key=value in key order.\n"
           "KEY prints that setting; KEY=VALUE sets it and saves the settings.\n"
           "KEY may also be written section/key. Numbers must be whole numbers;\n"
           "savepath must name an existing folder; language must name an installed\n"
           "language pack (the error lists them); proxy is empty (the environment's),\n"
           "none, http://[USER:PASSWORD@]HOST:PORT or socks5h://[USER:PASSWORD@]HOST:PORT,\n"
           "and its password is shown as ****.\n"
           "\n"
           "Exit status: 0; 1 when a --set names a picture folder that does not exist;\n"
           "2 for an unknown key, a bad value or a usage error.\n";
  }

  int Execute(const std::vector<std::string>& args, CliContext& ctx) override {
    Settings& config = ctx.engine->Config();
    // With no arguments, every key in Settings::Keys is printed through Print, in the order that
    // table gives.
    if (args.empty()) {
      for (const Settings::KeyInfo& key : Settings::Keys()) Print(ctx, key.key);
      return kExitOk;
    }
    bool changed = false;
    for (const std::string& arg : args) {
      size_t eq = arg.find('=');
      if (eq == std::string::npos) {
        // An empty result from ValueText is taken as an unknown key. Processing stops at the first
        // bad argument, so Save is never reached for any KEY=VALUE that came before it.
        if (!config.ValueText(arg)) {
          ctx.err << "rivadov-cli settings: unknown setting: " << arg << "\n";
          return kExitUsage;
        }
        Print(ctx, arg);
        continue;
      }
      std::string error;
      // Only the value is converted from the terminal's encoding. The key is passed on as typed,
      // so SetValueText has to accept both the key and the section/key form, and it reports why a
      // value is refused.
      if (!config.SetValueText(arg.substr(0, eq), FromTerminal(arg.substr(eq + 1)), &error)) {
        ctx.err << "rivadov-cli settings: " << ToTerminal(error) << "\n";
        return kExitUsage;
      }
      changed = true;
    }
    // Save runs once, after every argument has been handled, and only when at least one value was
    // set. A save that fails exits with kExitFailed rather than kExitUsage.
    if (changed && !config.Save()) {
      ctx.err << "rivadov-cli settings: the settings could not be saved\n";
      return kExitFailed;
    }
    return kExitOk;
  }

 private:
  static void Print(CliContext& ctx, const std::string& keyText) {
    // Drops an optional "section/" prefix: "network/proxy" becomes "proxy", and text without '/'
    // is kept whole.
    std::string key = keyText.substr(keyText.find('/') == std::string::npos ? 0 : keyText.find('/') + 1);
    // This is a linear search of the key table. A name that matches no entry prints nothing.
    for (const Settings::KeyInfo& info : Settings::Keys()) {
      if (info.key != key) continue;
      // The key is printed with its section from the table. The value comes from ShownValueText
      // rather than ValueText, which is the form the help describes with the proxy password shown
      // as ****.
      ctx.out << info.section << "/" << info.key << "=" << ToTerminal(*ctx.engine->Config().ShownValueText(info.key)) << "\n";
      return;
    }
  }
};

}  // namespace

std::unique_ptr<Command> MakeSettingsCommand() { return std::make_unique<SettingsCommand>(); }

}  // namespace rivadov::cli
