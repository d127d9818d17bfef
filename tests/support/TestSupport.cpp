/*
 * Implements the shared test helpers: temporary folders, message boxes recorded through the
 * platform's hook, environment variables restored at scope exit, byte-file and hex helpers, and
 * tools that run a check in a forked child. The last group also narrows what that child may do.
 * The header marks those tools for the child, because each one changes the whole process: it drops
 * root, mounts private folders, limits the address space or installs a system-call filter.
 * DropRootRights and LimitAddressSpace end the process with codes 120 and 122, which RunInChild
 * then returns.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quil::test {
namespace {
// Shared by every BoxRecorder: Record, the installed hook, takes no recorder, so all boxes land in
// this one list.
std::vector<platform::MessageBoxRequest> recorded;
void Record(const platform::MessageBoxRequest &box) { recorded.push_back(box); }
} // namespace

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path &base) {
  // mkdtemp replaces the six Xs in place with a unique suffix and creates the folder with mode
  // 0700, so pattern holds the final path afterwards.
  std::string pattern = (base / "quilmet-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Errors are swallowed, so a folder a test made unremovable cannot make the destructor throw.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// The previous hook is kept for the destructor to restore. The list is emptied so that boxes from
// an earlier recorder do not show.
BoxRecorder::BoxRecorder() : previous_(platform::SetMessageBoxHook(&Record)) { recorded.clear(); }
BoxRecorder::~BoxRecorder() { platform::SetMessageBoxHook(previous_); }
const std::vector<platform::MessageBoxRequest> &BoxRecorder::boxes() const { return recorded; }
std::vector<std::string> BoxRecorder::texts() const {
  std::vector<std::string> texts;
  for (const auto &box : recorded)
    texts.push_back(box.text);
  return texts;
}
void BoxRecorder::clear() { recorded.clear(); }

ScopedVariable::ScopedVariable(const char *name, const char *value) : name_(name) {
  // old_ stays empty when the variable was unset, so the destructor unsets it again rather than
  // setting an empty value.
  if (const char *old = std::getenv(name))
    old_ = old;
  Set(value);
}

ScopedVariable::~ScopedVariable() { Set(old_ ? old_->c_str() : nullptr); }

void ScopedVariable::Set(const char *value) { value ? setenv(name_, value, 1) : unsetenv(name_); }

std::vector<std::uint8_t> ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so a failed open and a short write both throw.
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> Hex(const std::string &hex) {
  std::vector<std::uint8_t> bytes;
  std::string digits;
  // Spaces are dropped first, so "0A 1B" and "0A1B" give the same two bytes. A last lone digit is
  // ignored by the loop below.
  for (char c : hex)
    if (c != ' ')
      digits += c;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string ToHex(const std::vector<std::uint8_t> &bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t b : bytes) {
    // High nibble first, in upper case: 0x0A gives "0A".
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

int RunInChild(const std::function<int()> &body, unsigned timeoutSeconds) {
  const pid_t child = fork();
  if (child < 0)
    throw std::runtime_error("fork failed");
  if (child == 0) {
    // The alarm ends a hung child with SIGALRM, which the parent reports as 128 + 14.
    alarm(timeoutSeconds);
    // The code stays 121 when body throws, since the exception cannot cross into the parent.
    int code = 121;
    try {
      code = body();
    } catch (...) {
    }
    // _exit skips atexit handlers and static destructors, so the child runs no teardown of the
    // process it was copied from.
    _exit(code);
  }
  int status = 0;
  // A signal can interrupt the parent's wait; only other errors make it give up.
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR)
      throw std::runtime_error("waitpid failed");
  // For example, a child killed by signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

uid_t NobodyUid() {
  const passwd *nobody = getpwnam("nobody");
  // 65534 is used when the system has no entry for nobody.
  return nobody ? nobody->pw_uid : 65534;
}

gid_t NobodyGid() {
  const passwd *nobody = getpwnam("nobody");
  return nobody ? nobody->pw_gid : 65534;
}

void DropRootRights() {
  if (geteuid() != 0)
    return;
  const uid_t uid = NobodyUid();
  const gid_t gid = NobodyGid();
  // Groups and the group ids go first, because once the user id is no longer root the process
  // cannot change them. Any failure ends the child with 120 rather than running the test as root.
  if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0)
    _exit(120);
}

bool PrivateFolders(const std::vector<std::string> &folders) {
  // Private propagation first, or the new mounts would show in every other mount namespace.
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return false;
  // The build folder stays in sight, wherever the build lies (a clone under /tmp or the home
  // folder): it is held open before the mounts hide it and bound again at its own path after.
  const std::string build = QUILMET_TEST_BUILD_DIR;
  // O_PATH opens the folder only as a handle, which stays valid after a tmpfs covers its path.
  const int held = open(build.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (held < 0)
    return false;
  bool hidden = false;
  for (const std::string &folder : folders) {
    if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
      return false;
    // A folder hides the build when it is the build folder or one of its ancestors. With the build
    // at /tmp/b, "/tmp" matches through "/tmp/", but "/tm" does not.
    hidden = hidden || build == folder || build.starts_with(folder + "/");
  }
  if (hidden) {
    std::error_code error;
    std::filesystem::create_directories(build, error);
    // The held descriptor's /proc link reaches the original folder beneath the new tmpfs. Binding
    // it at the recreated path makes that folder visible again.
    const std::string source = "/proc/self/fd/" + std::to_string(held);
    if (error || mount(source.c_str(), build.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
      return false;
  }
  close(held);
  return true;
}

void LimitAddressSpace(std::size_t extraBytes) {
  std::ifstream status("/proc/self/status");
  std::string word;
  std::size_t mappedKiB = 0;
  // VmSize is given in KiB.
  while (status >> word)
    if (word == "VmSize:") {
      status >> mappedKiB;
      break;
    }
  // For example, 200000 KiB mapped and 1 MiB extra give 204,800,000 + 1,048,576 bytes, set as both
  // the soft and the hard limit.
  const rlim_t limit = static_cast<rlim_t>(mappedKiB) * 1024 + extraBytes;
  const rlimit value{limit, limit};
  // If VmSize is missing, mappedKiB stays 0 and the child ends with 122, rather than getting a
  // limit of extraBytes alone.
  if (mappedKiB == 0 || setrlimit(RLIMIT_AS, &value) != 0)
    _exit(122);
}

bool FailFileReads() {
#if defined(__x86_64__)
  constexpr std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr std::uint32_t arch = AUDIT_ARCH_AARCH64;
#else
  // On other architectures no filter is installed, and the caller learns this from false.
  return false;
#endif
  const auto field = [](std::size_t offset) { return static_cast<std::uint32_t>(offset); };
  // Calls from other architectures pass. read, pread64 and readv go on to the descriptor check,
  // and every other call passes. A jump's two counts are how many instructions to skip when its
  // test holds and when it fails.
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, field(offsetof(seccomp_data, arch))),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, field(offsetof(seccomp_data, nr))),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_read, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pread64, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_readv, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      // The descriptor: the low word of the first argument.
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, field(offsetof(seccomp_data, args[0]))),
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 3, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  // The kernel takes the program's length in instructions as an unsigned short.
  const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
  // Without no_new_privs an unprivileged process may not install a seccomp filter. Once installed,
  // the filter also stays across the child's later exec calls.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

} // namespace quil::test
