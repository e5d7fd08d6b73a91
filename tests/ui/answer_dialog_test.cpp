// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The question dialog of answerquestion: what it shows, what each way of
// closing it keeps, the verification picture, and the dialog asked for by a
// script on a worker while the window goes on.

#include <QImage>
#include <QInputMethodEvent>
#include <QPainter>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_state.h"
#include "engine/host_globals.h"
#include "engine/window_port.h"
#include "frame_support.h"
#include "platform/codepage.h"
#include "support/http_server.h"
#include "support/lua_eval.h"
#include "support/pictures.h"
#include "toolkit/control.h"
#include "toolkit/edit.h"
#include "ui/message_dialog.h"
#include "ui/main_window.h"
#include "ui/qt_window_port.h"
#include "ui_support.h"

namespace rivadov {
namespace {

using test::Q;

// A verification picture: four letters on a pale ground.
std::string Png(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(0xE8, 0xF0, 0xE0));
  {
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(height * 2 / 3);
    font.setItalic(true);
    painter.setFont(font);
    painter.setPen(QColor(0x20, 0x50, 0x90));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("x7k2"));
  }
  return test::EncodedImage(image);
}

// The open question dialog, if any.
AnswerDialog* OpenDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<AnswerDialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}

class AnswerDialogTest : public test::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    test::BypassProxiesForLoopback();
    server_.Server().Get("/getimage", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        queries_.push_back(req.target);
      }
      if (pictureKind_ == 0) res.set_content(Png(130, 53), "image/jpeg");
      else if (pictureKind_ == 1) res.set_content("<html><body>busy</body></html>", "image/jpeg");
      else res.status = 500;
    });
    server_.Start();
    AnswerDialog::SetVerifyPictureBase("http://127.0.0.1:" + std::to_string(server_.Port()));
    window_ = std::make_unique<MainWindow>(*engine_);
    ASSERT_TRUE(window_->CreateMainWindow());
    window_->resize(800, 590);
    window_->move(40, 30);
    window_->show();
    Pump();
  }
  void TearDown() override {
    AnswerDialog::SetVerifyPictureBase("http://captcha.qq.com");
    window_.reset();
    FrameTest::TearDown();
  }

  // Runs `drive` on the dialog once it is open. The dialog's modal loop runs
  // inside whatever asked for it, so the test acts from within that loop.
  void WhenOpen(std::function<void(AnswerDialog*)> drive) {
    auto* timer = new QTimer(window_.get());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, drive] {
      AnswerDialog* d = OpenDialog();
      if (!d) return;
      timer->stop();
      timer->deleteLater();
      drive(d);
    });
    timer->start(10);
  }
  // Asks with the window's dialog while `drive` acts on it.
  bool Ask(const std::string& question, std::string& answer, std::string& code,
           std::function<void(AnswerDialog*)> drive) {
    WhenOpen(std::move(drive));
    return window_->AskAnswer(question, answer, code);
  }
  static void Type(AnswerDialog* d, const char* edit, const char* utf8) {
    auto* e = qobject_cast<Edit*>(d->FindControl(QLatin1String(edit)));
    ASSERT_NE(e, nullptr) << edit;
    e->LineEdit()->setFocus();
    // Latin letters as keys; Chinese as an input method hands it over.
    for (QChar ch : Q(utf8)) {
      if (ch.unicode() < 128) {
        QTest::keyClicks(e->LineEdit(), QString(ch));
      } else {
        QInputMethodEvent commit;
        commit.setCommitString(QString(ch));
        QApplication::sendEvent(e->LineEdit(), &commit);
      }
    }
  }
  static void ClickOn(Control* c) {
    ASSERT_NE(c, nullptr);
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, c->rect().center());
  }
  // The caption's close button is the first "btnCancel", the 取消 button the second.
  static Control* Cancel(AnswerDialog* d, int which) {
    int seen = 0;
    for (Control* c : d->findChildren<Control*>())
      if (c->Name() == QLatin1String("btnCancel") && seen++ == which) return c;
    return nullptr;
  }

  std::unique_ptr<MainWindow> window_;
  test::TestHttpServer server_;
  std::mutex mutex_;
  std::vector<std::string> queries_;
  std::atomic<int> pictureKind_{0};  // 0 a picture, 1 a page, 2 an error status
};

TEST_F(AnswerDialogTest, ShowsTheQuestionModallyOverTheWindow) {
  std::string answer, code;
  bool checked = false;
  Ask("你的密码？", answer, code, [&](AnswerDialog* d) {
    EXPECT_EQ(d->GetSkinFile(), QStringLiteral("qdlg.xml"));
    EXPECT_EQ(d->GetWindowClassName(), QStringLiteral("AppBoxWnd"));
    EXPECT_EQ(d->size(), QSize(400, 340));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Rivadov"));
    EXPECT_EQ(d->FindControl(QStringLiteral("txtQuestion"))->Text(), Q("问题：你的密码？"));
    EXPECT_EQ(d->FindControl(QStringLiteral("btnVerify"))->Text(), Q("点我刷新验证码"));
    EXPECT_EQ(QApplication::activeModalWidget(), d);
    EXPECT_TRUE(d->isModal() || d->windowModality() != Qt::NonModal);
    EXPECT_EQ(d->parentWidget(), window_.get());
    // Centred over the window.
    const QPoint off = d->frameGeometry().center() - window_->frameGeometry().center();
    EXPECT_LE(std::abs(off.x()), 1);
    EXPECT_LE(std::abs(off.y()), 1);
    checked = true;
    ClickOn(d->FindControl(QStringLiteral("btnOK")));
  });
  EXPECT_TRUE(checked);
  EXPECT_EQ(answer, "");
  EXPECT_EQ(code, "");
}

TEST_F(AnswerDialogTest, EveryWayOfClosingKeepsWhatWasTyped) {
  struct Case {
    const char* how;
    std::function<Control*(AnswerDialog*)> button;
  };
  const Case cases[] = {
      {"确定", [](AnswerDialog* d) { return d->FindControl(QStringLiteral("btnOK")); }},
      {"the caption's close button", [](AnswerDialog* d) { return Cancel(d, 0); }},
      {"取消", [](AnswerDialog* d) { return Cancel(d, 1); }},
      {"the window manager", nullptr},
  };
  for (const Case& c : cases) {
    std::string answer = "old", code = "old";
    const bool asked = Ask("Q?", answer, code, [&](AnswerDialog* d) {
      Type(d, "edtAnswer", "蓝色 blue");
      Type(d, "edtVerify", "x7k2");
      if (c.button) ClickOn(c.button(d));
      else d->close();
    });
    EXPECT_TRUE(asked) << c.how;
    EXPECT_EQ(answer, "蓝色 blue") << c.how;
    EXPECT_EQ(code, "x7k2") << c.how;
    EXPECT_EQ(OpenDialog(), nullptr) << c.how;
  }
  // The top right button is the caption's close button.
  std::string answer, code;
  Ask("Q?", answer, code, [&](AnswerDialog* d) {
    Control* top = Cancel(d, 0);
    Control* bottom = Cancel(d, 1);
    ASSERT_TRUE(top && bottom);
    EXPECT_LT(top->mapTo(d, QPoint()).y(), 36);
    EXPECT_GT(top->mapTo(d, QPoint()).x(), 340);
    EXPECT_GT(bottom->mapTo(d, QPoint()).y(), 250);
    d->close();
  });
}

TEST_F(AnswerDialogTest, TheVerificationPictureIsFetchedOnAClick) {
  std::string answer, code;
  Ask("Q?", answer, code, [&](AnswerDialog* d) {
    Control* verify = d->FindControl(QStringLiteral("btnVerify"));
    ASSERT_NE(verify, nullptr);
    Pump();
    {
      std::lock_guard lock(mutex_);
      EXPECT_TRUE(queries_.empty()) << "nothing is fetched before the click";
    }
    // A picture: it fills the button, and the text goes.
    ClickOn(verify);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !verify->GetAttribute(QStringLiteral("bkimage")).isEmpty(); }));
    EXPECT_EQ(verify->Text(), QString());
    const QString file = verify->GetAttribute(QStringLiteral("bkimage"));
    EXPECT_TRUE(QImage(file).size() == QSize(130, 53)) << file.toStdString();
    // A page that is no picture, then an error status: the failure text, each time.
    for (int kind : {1, 2}) {
      pictureKind_ = kind;
      verify->SetText(QString());
      ClickOn(verify);
      ASSERT_TRUE(QTest::qWaitFor([&] { return verify->Text() == Q("验证码获取失败，请重新刷新！"); })) << kind;
    }
    // Each click asks with a new random text.
    std::lock_guard lock(mutex_);
    ASSERT_EQ(queries_.size(), 3u);
    const std::regex shape(R"(/getimage\?iyp=73793866&0\.\d{16})");
    for (const std::string& q : queries_) EXPECT_TRUE(std::regex_match(q, shape)) << q;
    EXPECT_NE(queries_[0], queries_[1]);
    d->close();
  });
}

TEST_F(AnswerDialogTest, AServerThatIsNotThereLeavesTheFailureText) {
  AnswerDialog::SetVerifyPictureBase("http://127.0.0.1:1");
  std::string answer, code;
  Ask("Q?", answer, code, [&](AnswerDialog* d) {
    Control* verify = d->FindControl(QStringLiteral("btnVerify"));
    ClickOn(verify);
    EXPECT_TRUE(QTest::qWaitFor([&] { return verify->Text() == Q("验证码获取失败，请重新刷新！"); }, 20000));
    EXPECT_TRUE(verify->GetAttribute(QStringLiteral("bkimage")).isEmpty());
    d->close();
  });
}

// answerquestion runs on a worker: the dialog is shown on the window thread by
// the port's sent call while the worker waits, and the answer reaches it.
TEST_F(AnswerDialogTest, AWorkerAsksAndGetsTheAnswer) {
  QtWindowPort port(*engine_, window_.get(), window_.get(), window_.get());
  engine_->SetWindowPort(&port);
  std::atomic<bool> done{false};
  std::string answer, code;
  bool asked = false;
  bool seen = false;
  // As a site script asks, in the script host's state on a worker.
  ASSERT_TRUE(engine_->Scripts().OpenSiteScript(std::nullopt));
  std::vector<std::string> results;
  WhenOpen([&](AnswerDialog* d) {
    EXPECT_EQ(d->FindControl(QStringLiteral("txtQuestion"))->Text(), Q("问题：输入密码"));
    Type(d, "edtAnswer", "open sesame");
    Type(d, "edtVerify", "q9");
    ClickOn(Cancel(d, 0));
  });
  std::thread script([&] {
    results = test::Eval(engine_->Scripts().State(), Utf8ToGbk("return answerquestion('输入密码')"));
    done = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 20000));
  script.join();
  EXPECT_EQ(results, (std::vector<std::string>{"s:" + Utf8ToGbk("输入密码"), "s:open sesame", "s:q9"}));
  done = false;
  // The window's own share of the port, asked directly.
  // The dialog runs its own loop on the window thread: it is answered from there.
  WhenOpen([&](AnswerDialog* d) {
    EXPECT_EQ(d->FindControl(QStringLiteral("txtQuestion"))->Text(), Q("问题：相册密码？"));
    EXPECT_FALSE(done);
    Type(d, "edtAnswer", "secret");
    Type(d, "edtVerify", "abcd");
    ClickOn(d->FindControl(QStringLiteral("btnOK")));
    seen = true;
  });
  std::thread worker([&] {
    asked = engine_->AlbumView().AskAnswer("相册密码？", answer, code);
    done = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 20000));
  worker.join();
  EXPECT_TRUE(seen);
  EXPECT_TRUE(asked);
  EXPECT_EQ(answer, "secret");
  EXPECT_EQ(code, "abcd");
  // Closing the window while a worker waits on the dialog ends both.
  done = false;
  WhenOpen([&](AnswerDialog*) { window_->close(); });
  std::thread second([&] {
    engine_->AlbumView().AskAnswer("Q?", answer, code);
    done = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 20000)) << "the worker still waits";
  second.join();
  EXPECT_EQ(OpenDialog(), nullptr);
  port.Close();
  engine_->SetWindowPort(nullptr);
}

// --- pictures (also under Xvfb) ---

class LookAnswerDialog : public AnswerDialogTest {};

TEST_F(LookAnswerDialog, AQuestionWithAVerificationPicture) {
  std::string answer, code;
  Ask("这个相册的主人叫什么名字？", answer, code, [&](AnswerDialog* d) {
    Type(d, "edtAnswer", "小明");
    Control* verify = d->FindControl(QStringLiteral("btnVerify"));
    ClickOn(verify);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !verify->GetAttribute(QStringLiteral("bkimage")).isEmpty(); }));
    Pump();
    // The dialog over its window, as they are on the screen.
    EXPECT_TRUE(GrabWithWindowsOver(window_.get(), {d}).save(ShotPath(QStringLiteral("question-dialog"))));
    d->close();
  });
}

}  // namespace
}  // namespace rivadov
