// Developer helper for the README: shows the key manager window over a temporary program folder
// holding one sample key, and saves a picture of the screen around it, window frame included.
// Run it on an X display with a window manager (for example under Xvfb with openbox).
//
//   key_manager_screenshot <picture.png> [entry|filled|view|identity]
//
// "entry": the window as it opens; "filled": entry mode with a user name, other information and
// a password typed (shown masked); "view": view mode after a key check of the sample key;
// "identity": the sample key made a work key with 指定工钥 and given a lawyer's letter with
// 装载荐函 (certificate and letter issued with the development system key of the test fixtures),
// then checked.
#include "AnsiCodePage.h"
#include "ComponentHost.h"
#include "Files.h"
#include "Issuer.h"
#include "KeyFile.h"
#include "KeyManager.h"
#include "QuilcryptProgId.h"
#include "Screenshot.h"
#include "SharedState.h"
#include "Translation.h"
#include "qt/Dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>

namespace {

using namespace quil;
namespace fs = std::filesystem;

using tools::SaveScreen;
using tools::Settle;

// Answers the file dialogs with the queued paths, then with the sample key; boxes are not shown.
class SampleDialogs final : public platform::WindowOwnedDialogs {
public:
  explicit SampleDialogs(std::string key) : key_(std::move(key)) {}
  void Queue(std::initializer_list<std::string> answers) {
    answers_.insert(answers_.end(), answers);
  }
  void ShowMessage(const platform::MessageBoxRequest &box) override {
    std::fprintf(stderr, "box: %s\n", box.text.c_str());
  }
  std::string InputBox(const std::string &, const std::string &, bool) override { return {}; }
  std::string ChooseFileToOpen(const platform::FileOpenRequest &) override {
    if (answers_.empty())
      return key_;
    std::string answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
  }

private:
  std::string key_;
  std::deque<std::string> answers_;
};

keys::Bytes PrivateKeyFrom(std::uint8_t seed) {
  keys::Bytes privateKey(256);
  for (std::size_t i = 0; i < privateKey.size(); ++i)
    privateKey[i] = static_cast<std::uint8_t>(i * 37 + seed);
  return privateKey;
}

// A key of user name under KEY; returns its path, and its bytes in key.
std::string MakeKey(const fs::path &folder, const std::string &name, std::uint8_t seed,
                    const std::string &password, keys::Bytes &key) {
  keys::HolderFields holder;
  holder.ValidUntil = {2036, 12, 31};
  holder.BirthDate = {1985, 3, 8};
  holder.HolderKind = keys::HolderMale;
  holder.UserName = name;
  holder.OtherInfo = {"北京市海淀区", "工程师", " ", " ", " "};
  key = keys::BuildKeyRecord(holder, PrivateKeyFrom(seed), password);
  const fs::path path = folder / "KEY" / (name + ".KEY");
  fs::create_directories(path.parent_path());
  platform::WriteFileAtomic(path.string(), key);
  return path.string();
}

std::string MakeSampleKey(const fs::path &folder) {
  keys::Bytes key;
  const std::string path = MakeKey(folder, "张伟", 11, "sample", key);
  const auto remarks = platform::ToAnsiBytes("项目组加密通信，2024 年起使用。");
  std::copy(remarks.begin(), remarks.end(), key.begin() + keys::KeyFileLayout::KeyRemarks.offset);
  platform::WriteFileAtomic(path, key);
  return path;
}

keys::Bytes FingerprintOf(const keys::Bytes &key) {
  const auto field =
      keys::FieldOf(std::span<const std::uint8_t>(key), keys::KeyFileLayout::KeyFingerprint);
  return keys::Bytes(field.begin(), field.end());
}

// Types password into the password prompt once it is open and presses its OK.
void AnswerPasswordPrompt(const QString &password) {
  QTimer::singleShot(50, [password] {
    QWidget *prompt = QApplication::activeModalWidget();
    if (prompt == nullptr) {
      AnswerPasswordPrompt(password);
      return;
    }
    prompt->findChild<QLineEdit *>(QStringLiteral("password"))->setText(password);
    prompt->findChild<QPushButton *>(QStringLiteral("ok"))->click();
  });
}

// The sample key becomes the work key of account 10086 (certificate of 2030) with 指定工钥 and
// takes a letter of the lawyer 20001 with 装载荐函, through the window's buttons.
void AssignAndLoadLetter(keys::KeyManagerForm &window, SampleDialogs &dialogs,
                         const fs::path &folder, const std::string &sample) {
  const keys::Bytes sysk = platform::ReadWholeFile(QUILMET_SYS_DIR "/sysk");
  std::copy(sysk.begin(), sysk.end(), keys::Shared().SystemPublicTable.begin());
  keys::Bytes management, lawyer;
  const std::string managementPath = MakeKey(folder, "王芳", 23, "管理口令", management);
  MakeKey(folder, "李律师", 47, "律师口令", lawyer);
  const auto &engine = keys::Engine();
  const keys::Bytes system = test::SystemPrivateKey();
  const fs::path id = folder / "王芳.ID";
  platform::WriteFileAtomic(
      id.string(), test::Sign(engine, system,
                              test::DecodedCertificate({FingerprintOf(management), 10086, 30, 0})));
  const keys::Bytes opinion = test::OpinionBytes("经审核，持有人身份属实，同意推荐其使用该账号。");
  const fs::path ca = folder / "推荐函.ca";
  platform::WriteFileAtomic(
      ca.string(),
      test::Letter(
          test::Sign(engine, system,
                     test::DecodedCertificate({FingerprintOf(lawyer), 20001, 30, 1})),
          test::Sign(engine, PrivateKeyFrom(47), test::DecodedStatement(opinion, 10086, 30)),
          opinion));

  dialogs.Queue({managementPath, id.string(), sample});
  AnswerPasswordPrompt(QStringLiteral("管理口令"));
  window.findChild<QPushButton *>(QStringLiteral("assignWorkKey"))->click();
  dialogs.Queue({ca.string(), sample});
  window.findChild<QPushButton *>(QStringLiteral("loadLetter"))->click();
}

} // namespace

int main(int argc, char **argv) {
  const std::string mode = tools::PictureMode(argc, argv, "key_manager_screenshot",
                                              {"entry", "filled", "view", "identity"});
  if (mode.empty())
    return 2;
  QApplication application(argc, argv);
  platform::LoadQtChineseTranslation();

  char pattern[] = "/tmp/quilmet-key-manager-XXXXXX";
  const fs::path temporary = mkdtemp(pattern);
  const fs::path folder = temporary / "Quilmet"; // the program folder as the report shows it
  fs::create_directories(folder / "sys");
  for (const char *name : {"qtk.ico", "decoration.png", "decoration-tall.png"})
    fs::copy_file(fs::path(QUILMET_SYS_DIR) / name, folder / "sys" / name);
  keys::InitSharedState();
  keys::Shared().ProgramFolder = folder.string();
  keys::Shared().EngineObject = platform::ComponentObject::CreateFromLibrary(
      std::string(QUILMET_SYS_DIR) + "/" + QUILMET_ENGINE_FILE, engine::HostProgId);
  keys::Engine().CallVoid("DllLoad");
  const std::string key = MakeSampleKey(folder);

  SampleDialogs dialogs(key);
  keys::KeyManagerForm window(dialogs, folder.string(), {});
  window.Open();
  if (mode == "filled") {
    window.SetText(keys::manager::UserNameBox, "李娜");
    window.SetText(keys::manager::OtherInfo1Box, "北京市朝阳区");
    window.SetText(keys::manager::OtherInfo2Box, "律师");
    window.SetText(keys::manager::PasswordOrRemarksBox, "口令123");
    window.SelectNumber(keys::manager::BirthYearList, 1990);
    window.findChild<QWidget *>(QStringLiteral("female"))->setProperty("checked", true);
    window.findChild<QWidget *>(QStringLiteral("passwordEntry"))->setFocus();
  } else if (mode == "view" || mode == "identity") {
    if (mode == "identity")
      AssignAndLoadLetter(window, dialogs, folder, key);
    window.findChild<QPushButton *>(QStringLiteral("checkKey"))->click();
    window.findChild<QPushButton *>(QStringLiteral("generate"))->setFocus();
  }
  Settle();
  const bool saved = SaveScreen(argv[1]);
  fs::remove_all(temporary);
  return saved ? 0 : 1;
}
