/*
 * Builds names for temporary files next to a target and opens or links files by name. A pattern is
 * made from the target's directory and shortened last part, and its six placeholder characters are
 * then redrawn for each attempt. Failures are left in errno, where EEXIST tells a caller to try
 * another name.
 */
#if !defined(_WIN32)

#include "platform/fresh_names.h"

#include <cstdint>
#include <cstdio>
#include <time.h>
#include <unistd.h>

namespace zanto {

namespace {

constexpr char TEMP_SUFFIX[] = ".zanto-XXXXXX";

// The longest name the directory takes.
long name_limit(const std::string& dir) {
  long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  return limit > 0 ? limit : 255;
}

}  // namespace

int open_retrying(const char* path, int flags, mode_t mode) {
  int fd;
  do fd = ::open(path, flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

std::string directory_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string temp_pattern(const std::string& target) {
  std::string dir = directory_of(target);
  std::string base = base_of(target);
  // The suffix has 13 characters, so a limit of 255 leaves 242 for the target's own name.
  size_t room = static_cast<size_t>(name_limit(dir)) - (sizeof TEMP_SUFFIX - 1);
  if (base.size() > room) base.resize(room);
  return (dir == "/" ? std::string() : dir) + "/" + base + TEMP_SUFFIX;
}

std::string fresh_name(const std::string& pattern) {
  static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local uint64_t counter = 0;
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The process id, the address of this thread's counter and its count separate callers that read
  // the same time.
  uint64_t x = (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
               (static_cast<uint64_t>(now.tv_sec) << 20) ^ reinterpret_cast<uintptr_t>(&counter) ^
               (++counter * 0x9E3779B97F4A7C15ull);
  std::string name = pattern;
  // The pattern must have at least six characters, or this start index wraps.
  for (size_t i = name.size() - 6; i < name.size(); ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    name[i] = digits[(x >> 33) % 36];
  }
  return name;
}

bool link_unnamed(int fd, const std::string& name) {
#if defined(ZANTO_UNNAMED_FILES)
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  // Returned at once, so that errno still says the name is taken.
  if (errno == EEXIST) return false;
  // Without the right to link by descriptor, through its name in /proc.
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
#else
  (void)fd;
  (void)name;
  // Any value but EEXIST makes under_fresh_name stop instead of trying 100 names.
  errno = ENOSYS;
  return false;
#endif
}

}  // namespace zanto

#endif
