// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MessageDialog: the base of the program's own skinned dialogs. A dialog takes the
// skin and fonts of the main window that owns it, is frameless (the layout draws
// its frame and caption), carries the product's name as its title, opens
// centred over its owner and runs modally; it closes with its owner.
//
// AnswerDialog ("qdlg.xml"): asks the user to answer a site's question and to type
// a verification code (the script function answerquestion). The three closing
// buttons (the caption's close button, 取消 and 确定) all keep what was typed.
// 点我刷新验证码 fetches a verification picture on a worker and shows it in the
// button, or says the fetch failed.

#include <QPointer>
#include <QString>

#include <string>
#include <vector>

#include "toolkit/window_base.h"

namespace rivadov {

class Engine;

class Control;

class MessageDialog : public SkinWindow {
  Q_OBJECT

 public:
  // `owner` is the main window (or any skinned window): parent, skin and fonts.
  explicit MessageDialog(SkinWindow* owner);
  ~MessageDialog() override;

  QString GetWindowClassName() const override { return QStringLiteral("AppBoxWnd"); }
  // Builds the layout, centres the dialog over its owner and runs it modally.
  // False when the layout could not be built (nothing is shown then).
  bool RunModal();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> owner_;
};

class AnswerDialog : public MessageDialog {
  Q_OBJECT

 public:
  // A question of `engine`'s script, over its main window `owner`.
  AnswerDialog(Engine& engine, SkinWindow* owner, std::string question);
  ~AnswerDialog() override;

  QString GetSkinFile() const override { return QStringLiteral("qdlg.xml"); }
  void Notify(const Notification& msg) override;

  // What the edits held when the dialog closed (empty when nothing was typed).
  const std::string& Answer() const { return answer_; }
  const std::string& Code() const { return code_; }

  // The text of 点我刷新验证码 after a failed fetch.
  static const char kVerifyFailedText[];
  // Scheme and host of the verification picture service ("http://host"); the
  // path and query are the service's. Tests point it at a local server.
  static void SetVerifyPictureBase(const std::string& base);
  static std::string VerifyPictureBase();
  // The address of a fresh verification picture: a new random text each time.
  static std::string NewVerifyPictureAddress();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void KeepTexts();
  void FetchVerifyPicture();
  void ShowVerifyPicture(unsigned generation, const std::string& file);

  Engine& engine_;
  std::string question_;
  std::string answer_;
  std::string code_;
  QPointer<Control> questionText_, answerBox_, codeBox_, verifyButton_;
  unsigned fetches_ = 0;                  // the latest fetch's number; older ones are dropped
  std::vector<std::string> pictureFiles_; // deleted when the dialog goes
};

}  // namespace rivadov
