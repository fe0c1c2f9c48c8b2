#include "platform/environment.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "platform/paths.h"
#include "platform/syscalls.h"

namespace zanto {

namespace {

bool is_directory(const std::string& path) {
#ifdef _WIN32
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
  struct stat st;
  return sys.stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

}  // namespace

std::string env_tmp() {
  const char* value = std::getenv("TMP");
  std::string tmp = value ? std::string(value) : std::string();
  // A value that ends in a name (not a separator, nor a bare drive) and names
  // a directory is taken as that directory, as Windows sets it; any other
  // value is a prefix the names are joined to.
  NameParts parts = split_name(tmp);
  if ((!parts.base.empty() || !parts.ext.empty()) && is_directory(tmp)) {
#ifdef _WIN32
    tmp += '\\';
#else
    tmp += '/';
#endif
  }
  return tmp;
}

}  // namespace zanto
