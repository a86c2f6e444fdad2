// Files written whole or not at all. The bytes go to a temporary file beside
// the destination (same folder, so the same file system), which is renamed
// over the destination only once everything is written, flushed and synced:
// a full disk, a write error or a crash part-way leaves an older file of that
// name as it was, and no truncated one. A destination that is not a regular
// file (a terminal, /dev/null, a pipe) is written directly, and so is "-",
// standard output. POSIX.
#pragma once

#include <cstdio>
#include <string>

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary for path. False with error set to one line
  // ("cannot write PATH: why") when it cannot be had.
  bool open(const std::string& path, std::string& error);
  bool is_open() const { return stream_ != nullptr; }
  // Where the writer puts the bytes (binary, fully buffered).
  std::FILE* stream() const { return stream_; }
  // The destination as given to open().
  const std::string& path() const { return path_; }

  // Flushes, syncs and closes the temporary and renames it over the
  // destination. On failure (a write that failed earlier included) the
  // temporary is removed, the destination left as it was, and error set.
  bool commit(std::string& error);
  // Closes and removes the temporary; the destination is left as it was.
  // Nothing when not open.
  void discard();
  // The end of a writer that notes its first failure in `failure`: commits
  // when there is none (a failed commit becomes the failure), else discards.
  // Whether the file was made.
  bool finish(std::string& failure) {
    if (!failure.empty()) {
      discard();
      return false;
    }
    std::string error;
    if (!commit(error)) failure = error;
    return failure.empty();
  }

 private:
  std::FILE* stream_ = nullptr;
  std::string path_;       // as given
  std::string target_;     // where the bytes end up (a symbolic link resolved)
  std::string temporary_;  // empty: writing to target_ directly
};

// The output as a message names it: "standard output" for "-", else path.
std::string output_name(const std::string& path);
// "cannot write PATH: " and the text of the error number err.
std::string write_error(const std::string& path, int err);

// Checks, before a run, that path could be written: it is no folder, an
// existing file of that name may be written, and a file can be created in its
// folder (one is made and removed again). False with error set to one line.
bool check_output_path(const std::string& path, std::string& error);

// What path writes to, so that two outputs can be told to be one file
// whatever their names: for a file that exists (through any links) its device
// and inode, for "-" those of standard output, for a new file its absolute
// path with the folder's links resolved. Empty for the null device, which any
// number of outputs may share.
std::string output_identity(const std::string& path);
