/*
 * Interposes lstat and dlopen so that a test can run one action in the gap between a check and a
 * load. BeforeLoad arms state shared under one mutex. Each hook asks TakeAction whether the action
 * is due, runs it if so, and then forwards to the next definition found through RTLD_NEXT.
 */
#include "LoadHooks.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <mutex>
#include <utility>

namespace quil::test {
namespace {

std::mutex lock;
std::string watched;
std::function<void()> pending;
bool ran = false;

// Takes the action when it is due, so that what it does itself (an lstat, a dlopen) finds none.
std::function<void()> TakeAction(const char *path) {
  const std::lock_guard guard(lock);
  // A null path marks dlopen's call, for which any pending action is due; an lstat is due only
  // when its path equals the watched one.
  if (!pending || (path != nullptr && watched != path))
    return {};
  ran = true;
  return std::exchange(pending, {});
}

template <class Function> Function Next(const char *name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

BeforeLoad::BeforeLoad(std::string path, std::function<void()> action) {
  const std::lock_guard guard(lock);
  watched = std::move(path);
  pending = std::move(action);
  ran = false;
}

BeforeLoad::~BeforeLoad() {
  const std::lock_guard guard(lock);
  // Only the pending action is dropped, so one that never came due cannot fire later; ran keeps
  // its value.
  pending = {};
}

bool BeforeLoad::Ran() const {
  const std::lock_guard guard(lock);
  return ran;
}

} // namespace quil::test

extern "C" int lstat(const char *path, struct stat *info) {
  if (const auto action = quil::test::TakeAction(path))
    action();
  using Lstat = int (*)(const char *, struct stat *);
  static const auto next = quil::test::Next<Lstat>("lstat");
  if (next != nullptr)
    return next(path, info);
  // If no later lstat is found, fstatat with AT_SYMLINK_NOFOLLOW gives the same result without
  // following a final link.
  return fstatat(AT_FDCWD, path, info, AT_SYMLINK_NOFOLLOW);
}

extern "C" void *dlopen(const char *file, int mode) {
  if (const auto action = quil::test::TakeAction(nullptr))
    action();
  using Dlopen = void *(*)(const char *, int);
  static const auto next = quil::test::Next<Dlopen>("dlopen");
  return next(file, mode);
}
