// The calls the platform layer makes to the operating system, one table per
// system. Every file, directory, lock, limit and heap call of src/platform/
// goes through `sys`, never to the system directly, so that a test can put
// its own function in any entry, by name, and make that call fail or watch it.
//
// Each row: the name; what it returns; its parameters; the system call it
// makes by default; the value that tells a failure; what names the file it
// acts on (`path`: its first argument, `to`: its second, `at`: the folder
// handle and the name, `at_to`: the second folder handle and name, `handle`:
// the handle it takes, `none`); and whether it makes a handle (`opens`), lets
// one go (`closes`) or neither (`plain`).
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif
#include <cstdio>
#include <cstdlib>

#if defined(__linux__)
#define ZANTO_SYNCFS_ROW(X) X(syncfs, int, (int fd), ::syncfs(fd), -1, handle, plain)
#else
#define ZANTO_SYNCFS_ROW(X)
#endif

#if defined(_WIN32)
#define ZANTO_SYSCALLS(X)                                                                                              \
  X(CreateFileA, HANDLE, (LPCSTR p, DWORD a, DWORD s, LPSECURITY_ATTRIBUTES sa, DWORD d, DWORD f, HANDLE t),           \
    ::CreateFileA(p, a, s, sa, d, f, t), INVALID_HANDLE_VALUE, path, opens)                                           \
  X(ReadFile, BOOL, (HANDLE h, LPVOID b, DWORD n, LPDWORD got, LPOVERLAPPED o), ::ReadFile(h, b, n, got, o), FALSE,   \
    handle, plain)                                                                                                     \
  X(WriteFile, BOOL, (HANDLE h, LPCVOID b, DWORD n, LPDWORD put, LPOVERLAPPED o), ::WriteFile(h, b, n, put, o),       \
    FALSE, handle, plain)                                                                                              \
  X(SetFilePointerEx, BOOL, (HANDLE h, LARGE_INTEGER d, PLARGE_INTEGER now, DWORD how),                                \
    ::SetFilePointerEx(h, d, now, how), FALSE, handle, plain)                                                          \
  X(GetFileType, DWORD, (HANDLE h), ::GetFileType(h), FILE_TYPE_UNKNOWN, handle, plain)                                \
  X(GetFileSizeEx, BOOL, (HANDLE h, PLARGE_INTEGER n), ::GetFileSizeEx(h, n), FALSE, handle, plain)                    \
  X(GetFileInformationByHandle, BOOL, (HANDLE h, LPBY_HANDLE_FILE_INFORMATION i),                                      \
    ::GetFileInformationByHandle(h, i), FALSE, handle, plain)                                                          \
  X(GetFinalPathNameByHandleA, DWORD, (HANDLE h, LPSTR b, DWORD n, DWORD f), ::GetFinalPathNameByHandleA(h, b, n, f), \
    0, handle, plain)                                                                                                  \
  X(GetFileInformationByHandleEx, BOOL, (HANDLE h, FILE_INFO_BY_HANDLE_CLASS c, LPVOID b, DWORD n),                   \
    ::GetFileInformationByHandleEx(h, c, b, n), FALSE, handle, plain)                                                  \
  X(FlushFileBuffers, BOOL, (HANDLE h), ::FlushFileBuffers(h), FALSE, handle, plain)                                   \
  X(CloseHandle, BOOL, (HANDLE h), ::CloseHandle(h), FALSE, handle, closes)                                            \
  X(GetFileAttributesA, DWORD, (LPCSTR p), ::GetFileAttributesA(p), INVALID_FILE_ATTRIBUTES, path, plain)              \
  X(DeleteFileA, BOOL, (LPCSTR p), ::DeleteFileA(p), FALSE, path, plain)                                               \
  X(MoveFileExA, BOOL, (LPCSTR from, LPCSTR to, DWORD f), ::MoveFileExA(from, to, f), FALSE, to, plain)                \
  X(CreateDirectoryA, BOOL, (LPCSTR p, LPSECURITY_ATTRIBUTES sa), ::CreateDirectoryA(p, sa), FALSE, path, plain)       \
  X(FindFirstFileA, HANDLE, (LPCSTR p, LPWIN32_FIND_DATAA d), ::FindFirstFileA(p, d), INVALID_HANDLE_VALUE, path,      \
    opens)                                                                                                             \
  X(FindNextFileA, BOOL, (HANDLE h, LPWIN32_FIND_DATAA d), ::FindNextFileA(h, d), FALSE, handle, plain)                \
  X(FindClose, BOOL, (HANDLE h), ::FindClose(h), FALSE, handle, closes)                                                \
  X(CreateMutexA, HANDLE, (LPSECURITY_ATTRIBUTES sa, BOOL own, LPCSTR name), ::CreateMutexA(sa, own, name), nullptr,   \
    none, plain)                                                                                                       \
  X(WaitForSingleObject, DWORD, (HANDLE h, DWORD ms), ::WaitForSingleObject(h, ms), WAIT_FAILED, none, plain)          \
  X(malloc, void*, (size_t n), std::malloc(n), nullptr, none, plain)                                                   \
  X(calloc, void*, (size_t n, size_t size), std::calloc(n, size), nullptr, none, plain)
#else
#define ZANTO_SYSCALLS(X)                                                                                              \
  X(open, int, (const char* p, int flags, mode_t mode), ::open(p, flags, mode), -1, path, opens)                       \
  X(openat, int, (int dir, const char* name, int flags, mode_t mode), ::openat(dir, name, flags, mode), -1, at, opens) \
  X(mkostemp, int, (char* pattern, int flags), ::mkostemp(pattern, flags), -1, path, opens)                            \
  X(dup, int, (int fd), ::fcntl(fd, F_DUPFD_CLOEXEC, 0), -1, handle, opens)                                            \
  X(close, int, (int fd), ::close(fd), -1, handle, closes)                                                             \
  X(read, ssize_t, (int fd, void* buf, size_t n), ::read(fd, buf, n), -1, handle, plain)                               \
  X(write, ssize_t, (int fd, const void* buf, size_t n), ::write(fd, buf, n), -1, handle, plain)                       \
  X(lseek, off_t, (int fd, off_t at, int whence), ::lseek(fd, at, whence), -1, handle, plain)                          \
  X(fsync, int, (int fd), ::fsync(fd), -1, handle, plain)                                                              \
  ZANTO_SYNCFS_ROW(X)                                                                                                  \
  X(fstat, int, (int fd, struct stat* st), ::fstat(fd, st), -1, handle, plain)                                         \
  X(fstatat, int, (int dir, const char* name, struct stat* st, int flags), ::fstatat(dir, name, st, flags), -1, at,    \
    plain)                                                                                                             \
  X(stat, int, (const char* p, struct stat* st), ::stat(p, st), -1, path, plain)                                       \
  X(lstat, int, (const char* p, struct stat* st), ::lstat(p, st), -1, path, plain)                                     \
  X(readlink, ssize_t, (const char* p, char* buf, size_t n), ::readlink(p, buf, n), -1, path, plain)                   \
  X(pathconf, long, (const char* p, int name), ::pathconf(p, name), -1, path, plain)                                   \
  X(fcntl, int, (int fd, int cmd, int arg), ::fcntl(fd, cmd, arg), -1, handle, plain)                                  \
  X(flock, int, (int fd, int how), ::flock(fd, how), -1, handle, plain)                                                \
  X(fchown, int, (int fd, uid_t user, gid_t group), ::fchown(fd, user, group), -1, handle, plain)                      \
  X(fchmod, int, (int fd, mode_t mode), ::fchmod(fd, mode), -1, handle, plain)                                         \
  X(unlink, int, (const char* p), ::unlink(p), -1, path, plain)                                                        \
  X(unlinkat, int, (int dir, const char* name, int flags), ::unlinkat(dir, name, flags), -1, at, plain)                \
  X(rename, int, (const char* from, const char* to), ::rename(from, to), -1, to, plain)                                \
  X(renameat, int, (int from_dir, const char* from, int to_dir, const char* to), ::renameat(from_dir, from, to_dir, to), \
    -1, at_to, plain)                                                                                                  \
  X(linkat, int, (int from_dir, const char* from, int to_dir, const char* to, int flags),                              \
    ::linkat(from_dir, from, to_dir, to, flags), -1, at_to, plain)                                                     \
  X(mkdir, int, (const char* p, mode_t mode), ::mkdir(p, mode), -1, path, plain)                                       \
  X(mkdirat, int, (int dir, const char* name, mode_t mode), ::mkdirat(dir, name, mode), -1, at, plain)                 \
  X(opendir, DIR*, (const char* p), ::opendir(p), nullptr, path, opens)                                                \
  X(fdopendir, DIR*, (int fd), ::fdopendir(fd), nullptr, handle, opens)                                                \
  X(readdir, dirent*, (DIR * d), ::readdir(d), nullptr, handle, plain)                                                 \
  X(closedir, int, (DIR * d), ::closedir(d), -1, handle, closes)                                                       \
  X(getrlimit, int, (int what, struct rlimit* limit), ::getrlimit(what, limit), -1,  \
    none, plain)                                                                                                       \
  X(getpwuid_r, int, (uid_t user, struct passwd* pw, char* buf, size_t n, struct passwd** found),                      \
    ::getpwuid_r(user, pw, buf, n, found), -1, none, plain)                                                            \
  X(malloc, void*, (size_t n), std::malloc(n), nullptr, none, plain)                                                   \
  X(calloc, void*, (size_t n, size_t size), std::calloc(n, size), nullptr, none, plain)                                \
  X(aligned_alloc, void*, (size_t align, size_t n), std::aligned_alloc(align, n), nullptr, none, plain)
#endif

namespace zanto {

// The table: one function pointer per row, set to the system's call.
struct SysCalls {
#define ZANTO_SYSCALL_FIELD(name, R, params, call, fail, names, effect) R(*name) params;
  ZANTO_SYSCALLS(ZANTO_SYSCALL_FIELD)
#undef ZANTO_SYSCALL_FIELD
};

// What the platform layer calls. Program-wide, as the system's calls are;
// changed only by tests, while no conversion runs.
extern SysCalls sys;
// The system's own calls, as `sys` starts.
extern const SysCalls sys_defaults;

// By name, as a test reaches the table. Any function, cast to this type,
// must have the row's own type.
using SysCallPtr = void (*)();
// Puts `fn` in the row `name` (nullptr: the system's call again); false when
// there is no such row.
bool syscall_set(const char* name, SysCallPtr fn);
// What the row `name` holds now; nullptr when there is no such row.
SysCallPtr syscall_get(const char* name);
// The name of the row after `name` (nullptr: the first row); nullptr after the last.
const char* syscall_next(const char* name);

}  // namespace zanto
