#include "pc/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <string>

#include "pc/dos_host.h"
#include "pc/dos_impl.h"
#include "pc/machine_impl.h"

namespace pc::dos {

uint16_t AskFault(Machine& m, FileOp op, bool& interrupted, uint32_t* short_write) {
  interrupted = false;
  const FileFaultHook& fault = m.impl().file_fault;
  const uint16_t code = fault ? fault(op, short_write) : 0;
  if (code != InterruptedCall) return code;
  interrupted = true;
  return 0;
}

void BeforeBlocking(Machine& m, FileOp op) {
  m.host().BeforeBlocking();
  if (const FileSlowHook& slow = m.impl().file_slow) slow(op);
}

int Descriptor(Machine& m, Handle handle) {
  const auto it = m.impl().files.find(handle);
  return it == m.impl().files.end() ? -1 : it->second;
}

void CloseQuietly(Handle handle, uint64_t machine) {
  Machine* m = CurrentOrNull();
  // When its machine is gone, so are its files; another machine's handle of
  // the same number is not this one.
  if (m == nullptr || m->impl().id != machine) return;
  auto& files = m->impl().files;
  const auto it = files.find(handle);
  if (it == files.end()) return;
  ::close(it->second);
  files.erase(it);
}

namespace {

constexpr uint16_t FirstHandle = 5;  // 0 to 4 are DOS's standard handles

// The start of every call on an open file: the fault seam has its say,
// then the handle is looked up. 0 with `fd` set, or the number to return.
uint16_t Enter(Machine& m, FileOp op, Handle handle, int& fd, bool& interrupted,
               uint32_t* short_write = nullptr) {
  NoteActivity(m);
  if (const uint16_t fault = AskFault(m, op, interrupted, short_write)) return fault;
  fd = Descriptor(m, handle);
  return fd < 0 ? InvalidHandle : 0;
}

// The start of every call that opens a file by its name: the fault seam
// has its say, the name is checked, and the host is told that the disk may
// keep the machine waiting. 0, or the number to return.
uint16_t EnterNamed(Machine& m, std::string_view name, bool& interrupted) {
  NoteActivity(m);
  if (const uint16_t fault = AskFault(m, FileOp::Open, interrupted)) return fault;
  if (Unusable(name)) return PathNotFound;
  if (name.empty()) return FileNotFound;
  BeforeBlocking(m, FileOp::Open);
  return 0;
}

// A new handle for descriptor fd.
Handle AddFile(Machine& m, int fd) {
  auto& files = m.impl().files;
  Handle number = FirstHandle;
  while (files.count(number) != 0) ++number;
  files.emplace(number, fd);
  return number;
}

}  // namespace

uint16_t Open(std::string_view name, Access access, Handle& handle) {
  Machine& m = Current();
  handle = NoHandle;
  m.impl().open_refusal = {};
  bool interrupted;
  if (const uint16_t error = EnterNamed(m, name, interrupted)) return error;
  int dirfd;
  if (const uint16_t error = OpenCurrentFolder(m, interrupted, dirfd)) return error;
  int fd = -1;
  const uint16_t error = OpenHostFile(m, dirfd, name, access, fd);
  ::close(dirfd);
  if (error != 0) return error;
  handle = AddFile(m, fd);
  return 0;
}

uint16_t Read(Handle handle, void* buffer, uint32_t count, uint32_t& got) {
  Machine& m = Current();
  got = 0;
  bool interrupted;
  int fd = -1;
  if (const uint16_t error = Enter(m, FileOp::Read, handle, fd, interrupted)) return error;
  BeforeBlocking(m, FileOp::Read);
  return ReadFully(fd, static_cast<uint8_t*>(buffer), count, got, interrupted);
}

uint16_t Write(Handle handle, const void* buffer, uint32_t count, uint32_t& put) {
  Machine& m = Current();
  put = 0;
  uint32_t room = count;
  bool interrupted;
  int fd = -1;
  if (const uint16_t error = Enter(m, FileOp::Write, handle, fd, interrupted, &room)) return error;
  BeforeBlocking(m, FileOp::Write);
  const uint32_t goes = std::min(room, count);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  while (put < goes) {
    const ssize_t n = Retrying(interrupted, [&] { return ::write(fd, bytes + put, goes - put); });
    if (n < 0) return WriteError(errno);
    if (n == 0) return DiskFull;
    put += static_cast<uint32_t>(n);
  }
  return put < count ? DiskFull : 0;
}

uint16_t Seek(Handle handle, uint64_t position) {
  Machine& m = Current();
  bool interrupted;  // lseek is never interrupted
  int fd = -1;
  if (const uint16_t error = Enter(m, FileOp::Seek, handle, fd, interrupted)) return error;
  if (position > static_cast<uint64_t>(INT64_MAX)) return ErrorFromErrno(EINVAL);
  if (::lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0) return ErrorFromErrno(errno);
  return 0;
}

// DOS finds a file's size with a seek to its end, so the seam knows it as one.
uint16_t Size(Handle handle, uint64_t& size) {
  Machine& m = Current();
  size = 0;
  bool interrupted;  // fstat is never interrupted
  int fd = -1;
  if (const uint16_t error = Enter(m, FileOp::Seek, handle, fd, interrupted)) return error;
  BeforeBlocking(m, FileOp::Seek);
  struct stat st;
  if (::fstat(fd, &st) != 0) return ErrorFromErrno(errno);
  size = static_cast<uint64_t>(st.st_size);
  return 0;
}

uint16_t Truncate(Handle handle) {
  Machine& m = Current();
  bool interrupted;
  int fd = -1;
  if (const uint16_t error = Enter(m, FileOp::Truncate, handle, fd, interrupted)) return error;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return ErrorFromErrno(errno);
  BeforeBlocking(m, FileOp::Truncate);
  const int r = Retrying(interrupted, [&] { return ::ftruncate(fd, at); });
  return r == 0 ? 0 : ErrorFromErrno(errno);
}

uint16_t Commit(Handle handle) {
  Machine& m = Current();
  bool interrupted;
  int fd = -1;
  if (const uint16_t error = Enter(m, FileOp::Sync, handle, fd, interrupted)) return error;
  BeforeBlocking(m, FileOp::Sync);
  const int r = Retrying(interrupted, [&] { return ::fsync(fd); });
  return r == 0 ? 0 : WriteError(errno);
}

uint16_t Close(Handle handle) {
  Machine& m = Current();
  NoteActivity(m);
  bool interrupted;
  if (const uint16_t fault = AskFault(m, FileOp::Close, interrupted)) return fault;
  auto& files = m.impl().files;
  const auto it = files.find(handle);
  if (it == files.end()) return InvalidHandle;
  const int fd = it->second;
  files.erase(it);
  BeforeBlocking(m, FileOp::Close);  // a network file system writes back at the close
  // Linux releases the descriptor even when close reports EINTR: nothing to
  // retry, and nothing lost.
  int r = ::close(fd);
  if (interrupted) {  // a signal during the close: the descriptor is gone all the same
    r = -1;
    errno = EINTR;
  }
  if (r != 0 && errno != EINTR) return ErrorFromErrno(errno);
  return 0;
}

uint16_t Lock(Handle handle) {
  Machine& m = Current();
  bool interrupted;  // the attempts are never interrupted: they do not wait
  int fd = -1;
  if (const uint16_t error = Enter(m, FileOp::Lock, handle, fd, interrupted)) return error;
  const int mode = ::fcntl(fd, F_GETFL);
  if (mode < 0) return ErrorFromErrno(errno);
  const short type = (mode & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
  BeforeBlocking(m, FileOp::Lock);
  // Tries again and again, at first soon, then every 50 ms, as DOS retries
  // a locked file: a lock that blocked could not be given up in time.
  constexpr int64_t LongestPauseNs = 50000000;
  const int64_t start_ns = MonotonicNs();
  int64_t wait_ns = int64_t{m.config().lock_wait_ms} * 1000000;
  int64_t& waited_ns = m.impl().lock_waited_ns;
  if (m.config().lock_waits_shared) wait_ns = std::max<int64_t>(0, wait_ns - waited_ns);
  // What this lock waited counts for the next ones.
  struct Waited {
    int64_t& total_ns;
    int64_t start_ns;
    ~Waited() { total_ns += MonotonicNs() - start_ns; }
  } waited{waited_ns, start_ns};
  const int64_t deadline = start_ns + wait_ns;
  int64_t pause_ns = 1000000;
  for (;;) {
    const int err = LockCall(fd, type);
    if (err == 0) return 0;
    if (err != EAGAIN && err != EACCES) return LockError(err);
    const int64_t left_ns = deadline - MonotonicNs();
    if (left_ns <= 0) return LockViolation;
    const struct timespec pause { 0, static_cast<long>(std::min(pause_ns, left_ns)) };
    ::nanosleep(&pause, nullptr);
    pause_ns = std::min(pause_ns * 2, LongestPauseNs);
  }
}

uint16_t Unlock(Handle handle) {
  Machine& m = Current();
  bool interrupted;
  int fd = -1;
  if (const uint16_t error = Enter(m, FileOp::Lock, handle, fd, interrupted)) return error;
  BeforeBlocking(m, FileOp::Lock);
  const int err = LockCall(fd, F_UNLCK);
  return err == 0 ? 0 : LockError(err);
}

uint16_t Stamp(std::string_view name, FileStamp& stamp) {
  Machine& m = Current();
  NoteActivity(m);
  stamp = {};
  bool interrupted;  // stat is never interrupted
  if (const uint16_t fault = AskFault(m, FileOp::Stat, interrupted)) return fault;
  BeforeBlocking(m, FileOp::Stat);
  struct stat st;
  std::string true_name;
  if (const uint16_t error = Find(m, name, st, true_name)) return error;
  if (!S_ISREG(st.st_mode)) return AccessDenied;
  StampOf(st, stamp);
  return 0;
}

uint16_t Stamp(Handle handle, FileStamp& stamp) {
  Machine& m = Current();
  stamp = {};
  bool interrupted;  // fstat is never interrupted
  int fd = -1;
  if (const uint16_t error = Enter(m, FileOp::Stat, handle, fd, interrupted)) return error;
  BeforeBlocking(m, FileOp::Stat);
  struct stat st;
  if (::fstat(fd, &st) != 0) return ErrorFromErrno(errno);
  StampOf(st, stamp);
  return 0;
}

uint16_t TrueName(std::string_view name, std::string& true_name) {
  Machine& m = Current();
  NoteActivity(m);
  true_name.clear();
  bool interrupted;
  if (const uint16_t fault = AskFault(m, FileOp::Stat, interrupted)) return fault;
  BeforeBlocking(m, FileOp::Stat);
  struct stat st;
  const uint16_t error = Find(m, name, st, true_name);
  if (error != 0) true_name.clear();
  return error;
}

std::string_view OpenErrorText(uint16_t code) {
  const std::string_view refusal = Current().impl().open_refusal;
  return code == AccessDenied && !refusal.empty() ? refusal : ErrorText(code);
}

std::string_view ErrorText(uint16_t code) {
  switch (code) {
    case 0:
      return "Success";
    case InvalidFunction:
      return "Function not implemented";
    case FileNotFound:
    case PathNotFound:
      return "No such file or directory";
    case NoHandleFree:
      return "Too many open files";
    case AccessDenied:
      return "Permission denied";
    case InvalidHandle:
      return "Bad file descriptor";
    case InsufficientMemory:
      return "Cannot allocate memory";
    case WriteFault:
    case ReadFault:
      return "Input/output error";
    case LockViolation:
      return "Locked by another program";
    case SharingBufferOverflow:
      return "No locks available";
    case DiskFull:
      return "No space left on device";
    case DiskWriteProtected:
      return "Read-only file system";
    default:
      return "General failure";
  }
}

uint16_t CreateReplacement(std::string_view name, Handle& handle) {
  Machine& m = Current();
  handle = NoHandle;
  bool interrupted;
  if (const uint16_t error = EnterNamed(m, name, interrupted)) return error;
  // Everything the steps allocate is allocated before the file exists, so
  // that no failed allocation can leave it behind.
  Machine::Impl::Replacement made;
  int fd = -1;
  try {
    if (const uint16_t error = MakeReplacement(m, name, interrupted, made, fd)) return error;
  } catch (const std::bad_alloc&) {  // before the new file was made
    return InsufficientMemory;
  }
  try {
    handle = AddFile(m, fd);
    m.impl().replacements.emplace(handle, std::move(made));
  } catch (const std::bad_alloc&) {
    if (handle != NoHandle) m.impl().files.erase(handle);
    handle = NoHandle;
    Abandon(fd, made.path);
    return InsufficientMemory;
  }
  return 0;
}

uint16_t RemoveLeftoverReplacements(std::string_view name) {
  Machine& m = Current();
  NoteActivity(m);
  try {
    bool interrupted = false;
    std::string target, folder, base;
    if (const uint16_t error = ReplacedFile(m, name, interrupted, target, folder, base))
      return error;
    return RemoveStrays(m, folder, base);
  } catch (const std::bad_alloc&) {
    return InsufficientMemory;
  }
}

uint16_t Replace(Handle handle) {
  return Replace(handle, NoHandle);
}

uint16_t Replace(Handle handle, Handle replaced) {
  Machine& m = Current();
  NoteActivity(m);
  auto& replacements = m.impl().replacements;
  const auto it = replacements.find(handle);
  if (it == replacements.end()) return InvalidHandle;
  const Machine::Impl::Replacement r = std::move(it->second);
  replacements.erase(it);
  auto fail = [&](uint16_t error) {
    ::unlink(r.path.c_str());
    return error;
  };
  if (const uint16_t error = Close(handle)) return fail(error);
  bool interrupted;
  if (const uint16_t fault = AskFault(m, FileOp::Rename, interrupted)) return fail(fault);
  BeforeBlocking(m, FileOp::Rename);
  if (Retrying(interrupted, [&] { return ::rename(r.path.c_str(), r.target.c_str()); }) != 0)
    return fail(ErrorFromErrno(errno));
  // The new entry of the folder to the disk too; the list is in its place
  // whatever this says.
  SyncFolder(r.folder);
  if (replaced != NoHandle) {
    auto& files = m.impl().files;
    if (const auto f = files.find(replaced); f != files.end()) {
      ::close(f->second);
      files.erase(f);
    }
  }
  return 0;
}

void Discard(Handle handle) {
  Machine& m = Current();
  NoteActivity(m);
  auto& replacements = m.impl().replacements;
  const auto it = replacements.find(handle);
  if (it == replacements.end()) return;
  auto& files = m.impl().files;
  if (const auto f = files.find(handle); f != files.end()) {
    ::close(f->second);
    files.erase(f);
  }
  ::unlink(it->second.path.c_str());
  replacements.erase(it);
}

}  // namespace pc::dos
