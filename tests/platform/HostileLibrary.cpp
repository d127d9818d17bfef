// A library as another local user would plant it: merely loading it runs its constructor, which
// leaves the file that QUIL_TEST_MARKER names.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

__attribute__((constructor)) static void LeaveMarker() {
  if (const char *marker = std::getenv("QUIL_TEST_MARKER"))
    close(open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
}
