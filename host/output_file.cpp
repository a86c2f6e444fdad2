// Whole-or-nothing output files; see output_file.h.
#include "host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

namespace {

// Where the bytes for path end up, and whether through a temporary.
struct Destination {
  std::string target;
  bool direct = false;  // not a regular file: written in place
  bool exists = false;
  mode_t mode = 0;  // of the existing file, kept by its replacement
};

// False with errno set when path cannot be a destination.
bool resolve(const std::string& path, Destination& destination) {
  if (path.empty() || path.back() == '/') {
    errno = path.empty() ? ENOENT : EISDIR;
    return false;
  }
  destination = Destination{path};
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return false;
    struct stat link {};
    // A link to nothing yet: written through, as the link means.
    if (lstat(path.c_str(), &link) == 0) destination.direct = true;
    return true;
  }
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    destination.direct = true;
    return true;
  }
  // A file its owner made read-only is not replaced behind their back.
  if (access(path.c_str(), W_OK) != 0) return false;
  destination.exists = true;
  destination.mode = st.st_mode & 07777;
  struct stat link {};
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // The file the link names is replaced; the link stays.
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return false;
    destination.target = real;
    std::free(real);
  }
  return true;
}

// The folder of target as given ("" for the current one), with its slash.
std::string folder_of(const std::string& target) {
  std::size_t slash = target.rfind('/');
  return slash == std::string::npos ? "" : target.substr(0, slash + 1);
}

// "cannot write PATH: cannot create a temporary file in FOLDER: why": the
// file itself may be there and writable, and the folder not (/proc). A
// folder that is not there is a path that cannot be, as for any file.
std::string temporary_error(const std::string& path, const std::string& target, int err) {
  std::string folder = folder_of(target);
  if (folder.size() > 1) folder.pop_back();
  struct stat st {};
  if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return write_error(path, err);
  return "cannot write " + path + ": cannot create a temporary file in " +
         (folder.empty() ? std::string("the current folder") : folder) + ": " + std::strerror(err);
}

// Creates a new file beside target, named after it (hidden, with a random
// tail); returns its descriptor and name, or -1 with errno set.
int create_temporary(const std::string& target, std::string& name) {
  std::size_t slash = target.rfind('/');
  std::string folder = folder_of(target);
  // Short enough that the tail still fits in a name of NAME_MAX bytes.
  std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1, 200);
  static constexpr char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string tail;
    for (int i = 0; i < 8; ++i)
      tail += digits[random() % (sizeof digits - 1)];
    name = folder + "." + base + "." + tail + ".part";
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::string output_name(const std::string& path) {
  return path == "-" ? "standard output" : path;
}

std::string write_error(const std::string& path, int err) {
  return "cannot write " + output_name(path) + ": " + std::strerror(err);
}

bool OutputFile::open(const std::string& path, std::string& error) {
  discard();
  if (path == "-") {
    // Bytes that reach standard output cannot be taken back: written as they come.
    stream_ = stdout;
    path_ = path;
    target_.clear();
    temporary_.clear();
    return true;
  }
  Destination destination;
  if (!resolve(path, destination)) {
    error = write_error(path, errno);
    return false;
  }
  int fd = -1;
  std::string temporary;
  if (destination.direct) {
    fd = ::open(destination.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } else {
    fd = create_temporary(destination.target, temporary);
    if (fd < 0) {
      error = temporary_error(path, destination.target, errno);
      return false;
    }
    // The replacement keeps the permissions of the file it replaces (best
    // effort: the umask decides for a new file).
    if (destination.exists) (void)fchmod(fd, destination.mode);
  }
  if (fd < 0) {
    error = write_error(path, errno);
    return false;
  }
  stream_ = fdopen(fd, "wb");
  if (!stream_) {
    error = write_error(path, errno);
    ::close(fd);
    if (!temporary.empty()) unlink(temporary.c_str());
    return false;
  }
  path_ = path;
  target_ = destination.target;
  temporary_ = temporary;
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (!stream_) {
    error = "cannot write " + output_name(path_) + ": not open";
    return false;
  }
  if (stream_ == stdout) {
    bool failed = std::ferror(stdout) != 0;
    errno = 0;
    if (std::fflush(stdout) != 0 || failed) {
      error = write_error(path_, errno != 0 ? errno : EIO);
      stream_ = nullptr;
      return false;
    }
    stream_ = nullptr;
    return true;
  }
  int err = 0;
  bool failed_before = std::ferror(stream_) != 0;
  errno = 0;
  if (std::fflush(stream_) != 0 || failed_before) err = errno != 0 ? errno : EIO;
  if (err == 0 && !temporary_.empty() && fsync(fileno(stream_)) != 0) err = errno;
  if (std::fclose(stream_) != 0 && err == 0) err = errno;
  stream_ = nullptr;
  if (err == 0 && !temporary_.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0)
    err = errno;
  if (err != 0) {
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    error = write_error(path_, err);
    return false;
  }
  temporary_.clear();
  return true;
}

void OutputFile::discard() {
  if (stream_ == stdout)
    std::fflush(stdout);  // what was written stays written
  else if (stream_)
    std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

bool check_output_path(const std::string& path, std::string& error) {
  if (path == "-") {
    // Only a closed standard output is refused here: what it is open on is
    // the run's to find out (fstat() knows nothing of it under node, where
    // the web build's command-line program runs).
    if (fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF) return true;
    error = write_error(path, errno);
    return false;
  }
  Destination destination;
  if (!resolve(path, destination)) {
    error = write_error(path, errno);
    return false;
  }
  if (destination.direct) {
    // A terminal, a pipe or a device is opened when the run writes to it; a
    // link to nothing yet needs its folder to exist.
    if (access(destination.target.c_str(), W_OK) == 0 || errno == ENOENT) return true;
    error = write_error(path, errno);
    return false;
  }
  std::string temporary;
  int fd = create_temporary(destination.target, temporary);
  if (fd < 0) {
    error = temporary_error(path, destination.target, errno);
    return false;
  }
  ::close(fd);
  unlink(temporary.c_str());
  return true;
}

std::string output_identity(const std::string& path) {
  struct stat st {};
  bool found = path == "-" ? fstat(STDOUT_FILENO, &st) == 0 : stat(path.c_str(), &st) == 0;
  if (found) {
    struct stat null {};
    if (S_ISCHR(st.st_mode) && stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
        st.st_rdev == null.st_rdev)
      return "";
    return "file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }
  if (path == "-") return "standard output";
  // A new file: a link to nothing yet is followed to the name it will make.
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path name = path;
  for (int links = 0; links < 40 && fs::is_symlink(fs::symlink_status(name, ec)); ++links) {
    fs::path to = fs::read_symlink(name, ec);
    if (ec) break;
    name = to.is_absolute() ? to : name.parent_path() / to;
  }
  fs::path whole = fs::absolute(name, ec);
  if (ec) whole = name;
  fs::path folder = fs::canonical(whole.parent_path(), ec);
  if (ec) folder = whole.parent_path().lexically_normal();
  return "new " + (folder / whole.filename()).string();
}
