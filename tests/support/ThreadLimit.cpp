// The process limit of the thread tests. std::thread starts its threads with pthread_create, and
// this file's pthread_create takes the C library's place in every test program that uses
// ThreadLimitAfter: the executable's own definition comes first for the program and for the
// shared libraries it loads.
#include "TestSupport.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace quil::test {
namespace {

// Starts that still succeed; negative: no limit.
std::atomic<std::int64_t> startsLeft{-1};
std::atomic<std::size_t> startsAsked{0};

using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

// The next definition: the C library's, or a sanitizer's that sets the thread up and calls it.
Create RealCreate() {
  static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  return next;
}

} // namespace

ThreadLimitAfter::ThreadLimitAfter(std::size_t starts) {
  startsAsked = 0;
  startsLeft = static_cast<std::int64_t>(starts);
}

ThreadLimitAfter::~ThreadLimitAfter() { startsLeft = -1; }

std::size_t ThreadLimitAfter::StartsAsked() const { return startsAsked.load(); }

} // namespace quil::test

// As at the process limit: once the allowed starts are used up, every start fails with EAGAIN.
extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes,
                              void *(*routine)(void *), void *argument) noexcept {
  using quil::test::startsLeft;
  ++quil::test::startsAsked;
  std::int64_t left = startsLeft.load();
  while (left >= 0) {
    if (left == 0)
      return EAGAIN;
    if (startsLeft.compare_exchange_weak(left, left - 1))
      break;
  }
  const quil::test::Create real = quil::test::RealCreate();
  return real != nullptr ? real(thread, attributes, routine, argument) : EAGAIN;
}
