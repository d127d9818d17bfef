// Developer helper: shows the key chooser over a few made-up keys in a temporary program folder
// and saves a picture of it.
//
//   chooser_screenshot <picture.png> [keyword]
#include "AnsiCodePage.h"
#include "ComponentHost.h"
#include "Files.h"
#include "KeyChooser.h"
#include "KeyFile.h"
#include "QuilcryptProgId.h"
#include "Screenshot.h"
#include "SharedState.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

using namespace quil;

// One made-up key: file is its path under KEY, which may include a subfolder such as "friends/",
// info fills the five other-information fields, and remarks goes into the record's remarks field.
struct SampleKey {
  const char *file;
  const char *name;
  std::array<std::string, 5> info;
  const char *remarks;
};

// Every message box is dropped, and input and file dialogs answer with an empty string.
class NoDialogs final : public platform::WindowOwnedDialogs {
public:
  void ShowMessage(const platform::MessageBoxRequest &) override {}
  std::string InputBox(const std::string &, const std::string &, bool) override { return {}; }
  std::string ChooseFileToOpen(const platform::FileOpenRequest &) override { return {}; }
};

// Builds a key record with fixed holder dates and kind, and a private key derived from seed; with
// seed 1, byte i is 37 + 11·i modulo 256, so 37, 48, 59 and so on.
void MakeKey(const std::string &folder, const SampleKey &sample, std::uint8_t seed) {
  keys::HolderFields holder;
  holder.ValidUntil = {2036, 12, 31};
  holder.BirthDate = {1985, 3, 8};
  holder.HolderKind = keys::HolderMale;
  holder.UserName = sample.name;
  holder.OtherInfo = sample.info;
  keys::Bytes privateKey(256);
  for (std::size_t i = 0; i < privateKey.size(); ++i)
    privateKey[i] = static_cast<std::uint8_t>(seed * 37 + i * 11);
  keys::Bytes key = keys::BuildKeyRecord(holder, privateKey, "sample");
  const auto remarks = platform::ToAnsiBytes(sample.remarks);
  // The remarks are written over the built record at the remarks offset, after BuildKeyRecord, as
  // ANSI bytes.
  std::copy(remarks.begin(), remarks.end(), key.begin() + keys::KeyFileLayout::KeyRemarks.offset);
  const std::filesystem::path path = std::filesystem::path(folder) / "KEY" / sample.file;
  // Makes KEY and any subfolder named in the file path, such as KEY/friends.
  std::filesystem::create_directories(path.parent_path());
  platform::WriteFileAtomic(path.string(), key);
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: chooser_screenshot <picture.png> [keyword]\n");
    return 2;
  }
  QApplication application(argc, argv);
  // Without a second argument the keyword 北京 is typed.
  const std::string keyword = argc > 2 ? argv[2] : "北京";

  // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array.
  char pattern[] = "/tmp/quilmet-chooser-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  // The shared state is initialised before its program folder and engine object are set.
  keys::InitSharedState();
  keys::Shared().ProgramFolder = folder;
  // The engine is created from the library file in the sys folder by its ProgID, and DllLoad is
  // called before any key is built.
  keys::Shared().EngineObject = platform::ComponentObject::CreateFromLibrary(
      std::string(QUILMET_SYS_DIR) + "/" + QUILMET_ENGINE_FILE, engine::HostProgId);
  keys::Engine().CallVoid("DllLoad");

  const SampleKey samples[] = {
      {"张伟.KEY", "张伟", {"北京市海淀区", "工程师", "", "", ""}, "项目组加密通信"},
      {"李娜.KEY", "李娜", {"北京市朝阳区", "律师", "", "", ""}, "合同往来"},
      {"friends/王芳.KEY", "王芳", {"上海市", "", "", "", ""}, "大学同学"},
      {"Team Alpha.KEY", "Team Alpha", {"北京分部", "团队公共密钥", "", "", ""}, "共享"},
  };
  // Seeds run 1 to 4 over the samples, so each key gets different private bytes.
  std::uint8_t seed = 1;
  for (const SampleKey &sample : samples)
    MakeKey(folder, sample, seed++);

  NoDialogs dialogs;
  std::string chosen;
  keys::KeyChooserForm chooser(chosen, folder, dialogs);
  chooser.show();
  // The keyword is typed once the window is active, as a user types it: text already in the box
  // when the window manager gives the focus would show selected.
  tools::Settle();
  chooser.findChild<QLineEdit *>(QStringLiteral("keyword"))
      ->setText(QString::fromStdString(keyword));
  // Lets the window handle the typed keyword before it is grabbed.
  QApplication::processEvents();
  // grab pictures the chooser widget alone, with no window frame.
  const bool saved = chooser.grab().save(QString::fromLocal8Bit(argv[1]));
  // The temporary folder is removed whether or not the picture was saved; the exit code is 0 when
  // it was saved, 1 when it was not, and 2 for bad usage.
  std::filesystem::remove_all(folder);
  return saved ? 0 : 1;
}
