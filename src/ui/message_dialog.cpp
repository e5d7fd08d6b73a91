// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/message_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QImageReader>

#include <cstdlib>
#include <mutex>

#include "core/network_identity.h"
#include "core/product.h"
#include "engine/engine.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/qt_text.h"
#include "platform/unique.h"
#include "platform/web_client.h"
#include "toolkit/control.h"
#include "toolkit/notify.h"
#include "toolkit/paint_manager.h"

namespace rivadov {

namespace {

std::mutex g_verifyBaseLock;
std::string g_verifyBase = "http://captcha.qq.com";

// A verification picture is small; anything bigger or slower is not one.
constexpr std::uint64_t kMaxVerifyPictureBytes = 4 << 20;
constexpr std::chrono::seconds kVerifyFetchTime{30};

}  // namespace

// --- MessageDialog ---

MessageDialog::MessageDialog(SkinWindow* owner) : SkinWindow(owner), owner_(owner) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setWindowTitle(QString::fromUtf8(product::kDisplayName));
  if (owner) {
    GetPaintManager().SetArchive(owner->GetPaintManager().Archive());
    GetPaintManager().SetFonts(owner->GetPaintManager().Fonts());
    // A dialog does not outlive its owner's window on the screen.
    owner->installEventFilter(this);
  }
}

MessageDialog::~MessageDialog() {
  if (owner_) owner_->removeEventFilter(this);
}

bool MessageDialog::RunModal() {
  if (!Create()) return false;
  CenterWindow();
  ShowModal();
  return true;
}

bool MessageDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == owner_ && event->type() == QEvent::Close && isVisible()) close();
  return SkinWindow::eventFilter(watched, event);
}

// --- AnswerDialog ---

const char AnswerDialog::kVerifyFailedText[] = "验证码获取失败，请重新刷新！";

namespace {

// The dialog's texts from the language pack: (control, key, text or tool tip).
// Both controls named btnCancel take their rows: the close button in the
// corner has only a tool tip, the button at the bottom a text.
const struct {
  const char* control;
  const char* key;
  bool toolTip;
} kAnswerTexts[] = {
    {"lblQuestionTitle", "question_title", false}, {"lblAnswer", "your_answer", false},
    {"lblVerify", "verify_code", false},           {"btnVerify", "verify_refresh", false},
    {"btnVerify", "verify_refresh_tip", true},     {"btnOK", "ok", false},
};

void ApplyAnswerTexts(const LanguagePacks& lang, Control* root) {
  if (!root) return;
  QList<Control*> controls = root->findChildren<Control*>();
  for (Control* control : controls) {
    const QString name = control->Name();
    if (name == QLatin1String("btnCancel")) {
      if (control->Text().isEmpty()) control->SetToolTip(ToQString(lang.ScreenText("cancel_tip", "点击取消")));
      else control->SetText(ToQString(lang.ScreenText("cancel", "取消")));
      continue;
    }
    for (const auto& row : kAnswerTexts) {
      if (name != QLatin1String(row.control)) continue;
      const std::string text = lang.Text(row.key);
      if (text.empty()) continue;  // no pack: the layout's text stays
      if (row.toolTip) control->SetToolTip(ToQString(text));
      else control->SetText(ToQString(text));
    }
  }
}

}  // namespace

AnswerDialog::AnswerDialog(Engine& engine, SkinWindow* owner, std::string question)
    : MessageDialog(owner), engine_(engine), question_(std::move(question)) {}

AnswerDialog::~AnswerDialog() {
  if (pictureFiles_.empty()) return;
  auto remove = [files = std::move(pictureFiles_)] {
    for (const std::string& file : files) RemoveFile(file);
  };
  // The disk's work for a worker; when the engine is ending, here.
  if (!engine_.Jobs().Start(remove)) remove();
}

void AnswerDialog::SetVerifyPictureBase(const std::string& base) {
  std::lock_guard lock(g_verifyBaseLock);
  g_verifyBase = base;
}

std::string AnswerDialog::VerifyPictureBase() {
  std::lock_guard lock(g_verifyBaseLock);
  return g_verifyBase;
}

std::string AnswerDialog::NewVerifyPictureAddress() {
  std::string random = "0.";
  for (int i = 0; i < 16; ++i) random += static_cast<char>('0' + std::rand() % 10);
  return VerifyPictureBase() + "/getimage?iyp=73793866&" + random;
}

void AnswerDialog::Notify(const Notification& msg) {
  const QString name = msg.sender ? msg.sender->Name() : QString();
  if (msg.type == QLatin1String(notify_type::kWindowInit)) {
    questionText_ = FindControl(QStringLiteral("txtQuestion"));
    answerBox_ = FindControl(QStringLiteral("edtAnswer"));
    codeBox_ = FindControl(QStringLiteral("edtVerify"));
    verifyButton_ = FindControl(QStringLiteral("btnVerify"));
    ApplyAnswerTexts(engine_.Lang(), Root());
    if (questionText_) questionText_->SetText(ToQString(engine_.ScreenText("question", "问题：") + question_));
    if (answerBox_) answerBox_->setFocus();
  } else if (msg.type == QLatin1String(notify_type::kClick)) {
    if (name == QLatin1String("closebtn") || name == QLatin1String("btnCancel") || name == QLatin1String("btnOK")) {
      KeepTexts();
      Close(0);
    } else if (msg.sender && msg.sender == verifyButton_) {
      FetchVerifyPicture();
    }
  }
}

void AnswerDialog::KeepTexts() {
  if (answerBox_) answer_ = FromQString(answerBox_->Text());
  if (codeBox_) code_ = FromQString(codeBox_->Text());
}

void AnswerDialog::closeEvent(QCloseEvent* event) {
  // However the dialog goes (its buttons, the window manager, its owner), what
  // was typed is kept.
  KeepTexts();
  MessageDialog::closeEvent(event);
}

void AnswerDialog::FetchVerifyPicture() {
  const unsigned generation = ++fetches_;
  const std::string address = NewVerifyPictureAddress();
  QPointer<AnswerDialog> self(this);
  // The network and the disk are a worker's: the dialog stays responsive.
  Engine& engine = engine_;
  engine.Jobs().Start([&engine, self, generation, address] {
    std::string file = CreateTempFile();
    bool ok = false;
    if (!file.empty()) {
      web::Request request;
      ApplyNetworkIdentity(request, &engine);
      request.cancel = &engine.RequestCancelFlag();  // the end of the engine
      request.url = address;
      request.totalTimeout = kVerifyFetchTime;
      request.maxBodyBytes = kMaxVerifyPictureBytes;
      ok = web::DownloadToFile(request, file) == web::kOk;
      // Only a picture is shown; an error page is a failed fetch.
      if (ok) {
        QImageReader reader(ToQString(file));
        ok = reader.canRead() && reader.size().isValid() && !reader.size().isEmpty();
      }
      if (!ok) {
        RemoveFile(file);
        file.clear();
      }
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, generation, file] {
          // A dialog that has gone keeps no picture: its one small file goes now.
          if (self) self->ShowVerifyPicture(generation, file);
          else if (!file.empty()) RemoveFile(file);
        },
        Qt::QueuedConnection);
  });
}

void AnswerDialog::ShowVerifyPicture(unsigned generation, const std::string& file) {
  if (!file.empty()) pictureFiles_.push_back(file);
  if (generation != fetches_ || !verifyButton_) return;  // a newer click is on its way
  if (file.empty()) {
    verifyButton_->SetText(ToQString(engine_.ScreenText("verify_failed", kVerifyFailedText)));
    return;
  }
  verifyButton_->SetText(QString());
  verifyButton_->SetAttribute(QStringLiteral("bkimage"), QString());
  verifyButton_->SetAttribute(QStringLiteral("bkimage"), ToQString(file));
}

}  // namespace rivadov
