// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/language_packs.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/log.h"
#include "core/text_helpers.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "core/text_format.h"
#include "platform/xml_nesting.h"

namespace rivadov {
namespace {

std::string ElementText(const TiXmlElement* parent, const char* name) {
  const TiXmlElement* e = parent ? parent->FirstChildElement(name) : nullptr;
  const char* text = e ? e->GetText() : nullptr;
  return text ? text : std::string();
}

// Reads a pack into `doc`. A pack nested deeper than any real one is refused
// unread (TinyXML would overflow the stack on it): `tooDeep` then says so.
bool ParsePack(const std::string& path, TiXmlDocument& doc, bool* tooDeep = nullptr) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  // TinyXML steps over a character by the length its first byte announces, so a
  // malformed sequence swallows the bytes after it (a quote, a "<", at the end of
  // the file even the terminating NUL and what lies beyond). Each malformed byte
  // becomes "?" first, as everywhere else text is converted.
  bytes = Utf16ToUtf8(Utf8ToUtf16(bytes));
  if (!XmlNestingWithinLimit(bytes)) {
    if (tooDeep) *tooDeep = true;
    return false;
  }
  // Texts keep their blanks exactly (a text may end with a space before the
  // value the program appends to it).
  TiXmlBase::SetCondenseWhiteSpace(false);
  doc.Parse(bytes.c_str(), nullptr, TIXML_ENCODING_UTF8);
  return !doc.Error() && doc.RootElement() != nullptr;
}

// Backslash-n and backslash-t in pack values stand for a line feed and a tab.
std::string ExpandEscapes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 't')) {
      out += text[i + 1] == 'n' ? '\n' : '\t';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}


}  // namespace

bool LanguagePacks::ScanLanguagePacks(const std::string& folderIn) {
  {
    std::lock_guard lock(mutex_);
    packs_.clear();
    skipped_.clear();
  }
  if (folderIn.size() < 3) return false;
  const std::string folder = WithTrailingSeparator(folderIn);
  std::vector<std::string> files;
  for (std::string& name : FolderEntries(folder))
    if (name.size() > 4 && EqualsIgnoringAsciiCase(std::string_view(name).substr(name.size() - 4), ".xml"))
      files.push_back(std::move(name));
  std::sort(files.begin(), files.end());  // a steady order: the first of two equal names wins
  std::vector<LangInfo> found;
  std::vector<std::string> skipped;
  for (const std::string& file : files) {
    TiXmlDocument doc;
    bool tooDeep = false;
    if (!ParsePack(folder + file, doc, &tooDeep)) {
      if (tooDeep) skipped.push_back(folder + file);
      continue;
    }
    const TiXmlElement* info = doc.RootElement()->FirstChildElement("langinfo");
    if (!info) continue;
    LangInfo pack;
    pack.name = ElementText(info, "name");
    if (pack.name.empty()) continue;
    pack.creator = ElementText(info, "creator");
    pack.desc = ElementText(info, "desc");
    pack.tip = ElementText(info, "tip");
    pack.localid = ElementText(info, "localid");
    pack.file = folder + file;
    found.push_back(std::move(pack));
  }
  std::lock_guard lock(mutex_);
  packs_ = std::move(found);
  skipped_ = std::move(skipped);
  return !packs_.empty();
}

bool LanguagePacks::SelectLanguage(const std::string& nameIn) {
  const std::string name = nameIn.empty() ? DefaultLanguageForSystem() : nameIn;
  std::string file, localid;
  {
    std::lock_guard lock(mutex_);
    for (const LangInfo& pack : packs_) {
      if (EqualsIgnoringAsciiCase(pack.name, name)) {
        file = pack.file;
        localid = pack.localid;
        break;
      }
    }
  }
  if (file.empty()) return false;
  if (!LoadLanguageTable(file)) return false;
  std::lock_guard lock(mutex_);
  currentPath_ = file;
  currentLocalId_ = localid;
  return true;
}

bool LanguagePacks::LoadLanguageTable(const std::string& path) {
  TiXmlDocument doc;
  bool tooDeep = false;
  if (!ParsePack(path, doc, &tooDeep)) {
    if (tooDeep && log_) log_->Write(SkippedPackLine(path));  // the pack changed since the scan
    return false;
  }
  const TiXmlElement* language = doc.RootElement()->FirstChildElement("language");
  if (!language) return false;
  auto table = std::make_shared<LangTable>();
  for (const TiXmlElement* e = language->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const char* text = e->GetText();
    if (!text || !*text) continue;
    table->emplace(e->ValueStr(), ExpandEscapes(text));
  }
  if (table->empty()) return false;
  SetTable(std::move(table));  // replaced whole: readers on other threads keep the old one
  return true;
}

void LanguagePacks::SetTable(std::shared_ptr<const LangTable> table) {
  std::lock_guard lock(tableMutex_);
  table_ = std::move(table);
}

std::shared_ptr<const LangTable> LanguagePacks::Table() const {
  std::lock_guard lock(tableMutex_);
  return table_;
}

std::string LanguagePacks::Text(const std::string& key) const {
  const std::shared_ptr<const LangTable> table = Table();
  if (!table) return {};
  auto it = table->find(key);
  return it == table->end() ? std::string() : it->second;
}

ReportText LanguagePacks::TextFor(const char* key, const char* logUtf8) const {
  ReportText text;
  text.screen = Text(key);
  if (text.screen.empty()) text.screen = logUtf8;
  text.log = text.screen;
  return text;
}

std::string LanguagePacks::CountText(const std::string& key, long long n) const {
  if (n == 1)
    if (std::string one = Text(key + "_one"); !one.empty()) return one;
  return Text(key);
}

std::string LanguagePacks::ScreenText(const char* key, const char* fallbackUtf8) const {
  std::string text = Text(key);
  return text.empty() ? fallbackUtf8 : text;
}

std::vector<LanguagePacks::LangInfo> LanguagePacks::Packs() const {
  std::lock_guard lock(mutex_);
  return packs_;
}

std::string LanguagePacks::SkippedPackLine(const std::string& path) const {
  return FormatText(TextFor("log_pack_too_deep", "language pack %s skipped: nested deeper than %d levels").log,
                    {path, std::int64_t{kXmlNestingLimit}});
}

std::vector<std::string> LanguagePacks::SkippedPacks() const {
  std::lock_guard lock(mutex_);
  return skipped_;
}

bool LanguagePacks::HasPacks() const {
  std::lock_guard lock(mutex_);
  return !packs_.empty();
}

std::string LanguagePacks::CurrentPackPath() const {
  std::lock_guard lock(mutex_);
  return currentPath_;
}

std::string LanguagePacks::CurrentLocalId() const {
  std::lock_guard lock(mutex_);
  return currentLocalId_;
}

UserLanguage DefaultLanguageForUser(int id) {
  if (id == 2052 || id == 4100) return {"简体中文", 2};
  if (id == 1028 || id == 3076 || id == 5124) return {"繁體中文", 3};
  return {"English", 1};
}

std::string DefaultLanguageForSystem(int id) {
  if (id == 1036 || id == 1150 || id == 1156) return "Fran?ais";
  if (id == 1041) return "日本語";
  if (id == 2052) return "简体中文";
  if (id == 3076) return "繁體中文";
  return "English";
}

int LanguageIdForLocale(const std::string& locale) {
  // language[_territory][.codeset][@modifier]
  std::string name = locale.substr(0, locale.find_first_of(".@"));
  std::string lang = name.substr(0, name.find_first_of("_-"));
  std::string territory = name.size() > lang.size() ? name.substr(lang.size() + 1) : std::string();
  for (char& c : lang) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : territory) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (lang == "zh") {
    if (territory == "TW") return 1028;
    if (territory == "HK") return 3076;
    if (territory == "MO") return 5124;
    return 2052;  // China, Singapore, or no territory
  }
  if (lang == "fr") return 1036;
  if (lang == "ja") return 1041;
  return 1033;
}

std::string UserLocaleName() {
  for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(var);
    if (!value || !*value) continue;
    std::string v = value;
    return v.substr(0, v.find(':'));  // LANGUAGE may list several
  }
  return "C";
}

UserLanguage DefaultLanguageForUser() { return DefaultLanguageForUser(LanguageIdForLocale(UserLocaleName())); }

std::string DefaultLanguageForSystem() { return DefaultLanguageForSystem(LanguageIdForLocale(UserLocaleName())); }

}  // namespace rivadov
