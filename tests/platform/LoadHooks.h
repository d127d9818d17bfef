// A moment between a library's check and its load, for the tests of the component host: the
// test program's own dlopen and lstat take the C library's place (as DiskFull.cpp does for
// pwrite), and run an action once on the way to the real ones.
#pragma once

#include <functional>
#include <string>

namespace quil::test {

// While alive, action runs once: before the first lstat of path (a loader that checks the folders
// on the way and then looks at the file by name) or before the first dlopen, whichever comes
// first.
class BeforeLoad {
public:
  BeforeLoad(std::string path, std::function<void()> action);
  ~BeforeLoad();
  BeforeLoad(const BeforeLoad &) = delete;
  BeforeLoad &operator=(const BeforeLoad &) = delete;
  bool Ran() const;
};

} // namespace quil::test
