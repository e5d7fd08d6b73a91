// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/page_render_run.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <cstdlib>

#include "core/app_context.h"
#include "platform/cookie_jar.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/program_folder.h"

namespace rivadov {
namespace {

// Lowers only the ASCII letters A to Z, independent of the locale.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The jar's cookies that a request to `host` would carry, as Netscape cookie
// file lines.
std::string CookiesForHost(const std::string& host) {
  // Each cookie becomes one tab-separated line: an optional "#HttpOnly_" prefix, the domain, the
  // subdomain flag, the path, the secure flag, the expiry, the name and the value. Path and secure
  // are written out but never used to filter the cookies.
  std::string lines;
  const std::string lowerHost = Lower(host);
  for (const web::Cookie& cookie : web::ListCookies()) {
    std::string domain = Lower(cookie.domain);
    // A leading dot is dropped, so ".example.com" is compared as "example.com".
    if (!domain.empty() && domain[0] == '.') domain.erase(0, 1);
    // Example: host "a.example.com" (13 bytes) with domain "example.com" (11 bytes) compares from
    // index 1 against ".example.com". The length test keeps that index from going below zero.
    const bool matches =
        lowerHost == domain || (cookie.includeSubdomains && lowerHost.size() > domain.size() &&
                                lowerHost.compare(lowerHost.size() - domain.size() - 1, std::string::npos,
                                                  "." + domain) == 0);
    if (!matches) continue;
    // Tabs and line breaks are removed from each field, because they would split a field or a line
    // of the file.
    auto clean = [](const std::string& value) {
      std::string out;
      for (char c : value)
        if (c != '\t' && c != '\n' && c != '\r') out += c;
      return out;
    };
    lines += std::string(cookie.httpOnly ? "#HttpOnly_" : "") + clean(domain) + "\t" +
             (cookie.includeSubdomains ? "TRUE" : "FALSE") + "\t" + clean(cookie.path) + "\t" +
             (cookie.secure ? "TRUE" : "FALSE") + "\t" + std::to_string(cookie.expires) + "\t" + clean(cookie.name) +
             "\t" + clean(cookie.value) + "\n";
  }
  return lines;
}

// Records the reason and returns false, so each failure path in RenderPage is a single return.
bool Fail(FetchNotes* notes, const std::string& why) {
  if (notes) notes->error = why;
  return false;
}

}  // namespace

// A non-empty environment variable is used alone: when its file is missing, the copy beside the
// executable is not tried.
std::string PageRendererPath(std::string* why) {
  if (const char* named = std::getenv(kPageRendererVariable); named && *named) {
    if (RegularFileSize(named).has_value()) return named;
    if (why) *why = std::string(kPageRendererName) + " is missing: " + named + " (" + kPageRendererVariable + ")";
    return {};
  }
  // The folder text is joined directly to the name, so the path is correct only if
  // ExecutableFolder() ends in a separator.
  const std::string beside = ExecutableFolder() + kPageRendererName;
  if (RegularFileSize(beside).has_value()) return beside;
  if (why) *why = std::string(kPageRendererName) + " is missing: " + beside;
  return {};
}

bool RenderPage(const std::string& url, std::string& json, FetchNotes* notes, const FetchControl& control) {
  json.clear();
  const QUrl address(QString::fromStdString(url));
  const QString scheme = address.scheme().toLower();
  // Invalid addresses, schemes other than http or https, and addresses with no host are refused
  // before any process starts.
  if (!address.isValid() || (scheme != "http" && scheme != "https") || address.host().isEmpty())
    return Fail(notes, "only http and https pages are rendered");
  std::string why;
  const std::string program = PageRendererPath(&why);
  if (program.empty()) return Fail(notes, why);

  const std::string cookies = CookiesForHost(address.host().toStdString());
  // The arguments are: program, "--timeout" with the render time in milliseconds, "--cookies" only
  // when the host has cookies, and the address last.
  std::vector<std::string> argv = {program, "--timeout", std::to_string(kRenderPageTime.count())};
  if (!cookies.empty()) argv.push_back("--cookies");
  argv.push_back(url);
  const std::atomic<bool>* stop = control.stop;
  // The program's cancel flag ends it too (a second Ctrl-C, the engine's end).
  const std::atomic<bool>* cancel = control.app ? &control.app->RequestCancelFlag() : nullptr;
  // Runs the renderer offscreen with its output capped at kMaxPageBytes. The wall-clock limit adds
  // the start allowance to the renderer's own time-out.
  CapturedRun run = RunProcessCapturing(argv, {"QT_QPA_PLATFORM=offscreen"}, cookies,
                                        static_cast<std::size_t>(kMaxPageBytes), kRenderPageTime + kRenderStartTime,
                                        stop, cancel);
  if (!run.started) return Fail(notes, kPageRendererName + std::string(" could not be started: ") + SystemErrorText(run.error));
  // The cancel flag is read again after the run, so a cancel that arrived just as the process
  // ended still marks the fetch abandoned.
  if (run.stopped || (cancel && cancel->load())) {
    if (notes) notes->abandoned = true;
    return Fail(notes, "stopped");
  }
  // An oversized output is reported before an unfinished run, so a cut output gives the size
  // message even if the process was also ended.
  if (run.outputCut) return Fail(notes, "the rendered page is larger than " + std::to_string(kMaxPageBytes >> 20) + " MiB");
  if (!run.finished) return Fail(notes, kPageRendererName + std::string(" took too long and was ended"));
  // Its answer is its last line (whatever a library may have printed before
  // it); when it gave one, it says why it could not render the page.
  std::string line = run.output;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // Example: the output "warn\n{\"ok\":true}\r\n" loses its trailing line break and keeps only
  // "{\"ok\":true}".
  if (const auto start = line.rfind('\n'); start != std::string::npos) line.erase(0, start + 1);
  const QJsonDocument answer = QJsonDocument::fromJson(QByteArray::fromStdString(line));
  if (answer.isObject()) {
    const QJsonObject object = answer.object();
    // Success requires "ok" to be true; json then receives that whole last line.
    if (object.value("ok").toBool()) {
      json = line;
      // No address after redirects is noted: the page fetch before it met
      // any wall of the site's, and the rendering is no request to watch.
      if (notes) notes->status = 200;
      return true;
    }
    // An object that is not "ok" and carries "error" gives that message as the reason.
    if (object.contains("error")) return Fail(notes, object.value("error").toString().toStdString());
  }
  // Otherwise the reason is built from the exit status and the last non-empty line of standard
  // error.
  std::string last = run.errors;
  while (!last.empty() && (last.back() == '\n' || last.back() == '\r')) last.pop_back();
  if (const auto cut = last.rfind('\n'); cut != std::string::npos) last = last.substr(cut + 1);
  std::string reason = kPageRendererName + std::string(" failed");
  reason += " (" + WaitStatusText(run.exitStatus) + ")";
  if (!last.empty()) reason += ": " + last;
  return Fail(notes, reason);
}

}  // namespace rivadov
