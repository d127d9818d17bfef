/*
 * Builds the one shared world that every fuzz target and the seed maker run in, and supplies
 * helpers that write inputs and a key manager window answered from a script. TheWorld keeps the
 * world in a function-local static, so the first call does all the setup and later calls get the
 * same object. Setup fills the shared key state first (engine, program folder, system public
 * table), then makes the three key records, signs the identity chain into the work key, and writes
 * the key files.
 */
#include "FuzzWorld.h"

#include "Files.h"
#include "Identity.h"
#include "Issuer.h"
#include "KeyFile.h"
#include "KeySearch.h"
#include "KeysTestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace quil::fuzz {
namespace {

namespace L = keys::KeyFileLayout;
namespace fs = std::filesystem;

// The key makers of the keys tests.
struct Keys : keys::test::KeysTest {
  using KeysTest::Holder;
  using KeysTest::PrivateKeyFrom;
};

// Swallowing every message box keeps a run from stopping on a dialog.
void Ignore(const platform::MessageBoxRequest &) {}

Bytes FingerprintOf(const Bytes &key) {
  const ByteSpan field = keys::FieldOf(ByteSpan(key), L::KeyFingerprint);
  return Bytes(field.begin(), field.end());
}

std::string PutKey(const std::string &path, const Bytes &key) {
  PutFile(path, key);
  return path;
}

World Make() {
  // Static, so the folder and the files written into it last as long as the world that points at
  // them.
  static quil::test::TempDir folder; // removed when the process ends
  static keys::test::FixedWorld fixed{Bytes{1, 2, 3, 4, 5, 6, 7, 8}};
  platform::SetMessageBoxHook(&Ignore);
  keys::InitSharedState();
  keys::Shared().EngineObject = keys::test::CreateEngine(true);
  keys::Shared().ProgramFolder = folder.path().string();
  const Bytes sysk = quil::test::ReadFile(QUILMET_SYS_DIR "/sysk");
  // Copied byte for byte from the start of the table, so the file must be no longer than the
  // table.
  std::copy(sysk.begin(), sysk.end(), keys::Shared().SystemPublicTable.begin());

  World world;
  world.programFolder = folder.path().string();
  world.scratch = folder / "scratch";
  fs::create_directories(folder.path() / "KEY");
  fs::create_directories(world.scratch);
  const keys::HolderFields holder = Keys::Holder();
  // All three records share one holder; private keys 1, 2 and 3 become the work, management and
  // lawyer keys, and keys 2 and 3 sign the assignment and the statement below.
  world.management =
      keys::BuildKeyRecord(holder, Keys::PrivateKeyFrom(2), World::ManagementPassword);
  world.lawyer = keys::BuildKeyRecord(holder, Keys::PrivateKeyFrom(3), "律师口令");
  world.work = keys::BuildKeyRecord(holder, Keys::PrivateKeyFrom(1), World::WorkPassword);

  // Account 257 until 2030, its work key authorised to 30 June 2030, the lawyer's letter.
  const auto &engine = keys::Engine();
  const Bytes system = quil::test::SystemPrivateKey();
  // The system key certifies the management key for the account, and the management key then
  // assigns the work key, which gives the chain system, management, work.
  world.accountCertificate = quil::test::Sign(
      engine, system,
      quil::test::DecodedCertificate({FingerprintOf(world.management), 257, 30, 0}));
  const Bytes assignment =
      quil::test::Sign(engine, Keys::PrivateKeyFrom(2),
                       quil::test::DecodedAssignment({FingerprintOf(world.work), 257, 30, 6, 30}));
  const Bytes opinion = quil::test::OpinionBytes("  经审核，同意推荐。  ");
  // The letter joins three parts: the lawyer key's certificate signed by the system key, the
  // statement signed by the lawyer's key, and the opinion text itself.
  world.letter =
      quil::test::Letter(quil::test::Sign(engine, system,
                                          quil::test::DecodedCertificate(
                                              {FingerprintOf(world.lawyer), 4'228'250'625, 30, 1})),
                         quil::test::Sign(engine, Keys::PrivateKeyFrom(3),
                                          quil::test::DecodedStatement(opinion, 257, 30)),
                         opinion);
  // The block is the certificate, then the assignment, then the letter. It is copied into the work
  // record before that record is written to disk, so the key file carries it.
  world.identityBlock = world.accountCertificate;
  world.identityBlock.insert(world.identityBlock.end(), assignment.begin(), assignment.end());
  world.identityBlock.insert(world.identityBlock.end(), world.letter.begin(), world.letter.end());
  std::copy(world.identityBlock.begin(), world.identityBlock.end(),
            world.work.begin() + L::IdentityBlock.offset);

  world.managementPath = PutKey(folder / "KEY/管理.KEY", world.management);
  world.lawyerPath = PutKey(folder / "KEY/律师.KEY", world.lawyer);
  world.workPath = PutKey(folder / "KEY/张三.KEY", world.work);
  // The same password that built the record unlocks it. This is done once here, so targets do not
  // repeat the unlock.
  world.workPrivateKey = *keys::UnlockPrivateKey(world.work, World::WorkPassword);
  keys::KeyFiles().Clear();
  return world;
}

} // namespace

const World &TheWorld() {
  // A function-local static is built only once, even when called from several threads.
  static const World world = Make();
  return world;
}

void PutFile(const std::string &path, ByteSpan bytes) {
  // O_TRUNC replaces any earlier content, and a new file gets mode 0600.
  const platform::FileDescriptor fd(
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  // A failed open or a short write throws instead of leaving a partial input behind without
  // notice.
  if (fd.get() < 0 ||
      write(fd.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("cannot write " + path);
}

std::string PutInput(const std::string &name, const std::uint8_t *data, std::size_t size) {
  // The name is not checked, so a name that contains '/' lands below the scratch folder.
  const std::string path = TheWorld().scratch + "/" + name;
  PutFile(path, {data, size});
  return path;
}

std::string ScriptedKeyManager::Text(keys::manager::Box box) const {
  const auto found = texts.find(box);
  // A box that was never set reads as empty.
  return found == texts.end() ? std::string() : found->second;
}

int ScriptedKeyManager::ListNumber(keys::manager::List list) const {
  const auto found = lists.find(list);
  return found == lists.end() ? 0 : found->second;
}

// An empty queue answers "", so a script that runs out goes on instead of failing.
std::string ScriptedKeyManager::Next(std::deque<std::string> &queue) {
  if (queue.empty())
    return {};
  std::string answer = std::move(queue.front());
  queue.pop_front();
  return answer;
}

// No window is shown; the scripted password goes straight into the shared state where the prompt
// would put it.
void ScriptedKeyManager::ShowPasswordPrompt() { keys::Shared().EnteredPassword = password; }

} // namespace quil::fuzz
