// Output files are written whole or not at all: a file replaces an older one
// of its name only once complete, keeping its permissions and a link to it; a
// disk that fills up part-way (a tiny tmpfs mounted for the test) leaves the
// older file as it was and no temporary, with one line and status 1; and a
// run ended by a signal keeps its trace and its recording up to the last
// frame.
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/core/capture.h"
#include "host/image/timeline.h"
#include "host/output_file.h"
#include "pc/screen.h"
#include "tests/support.h"
#include "tests/support_e2e.h"

namespace {

using namespace std::chrono_literals;

// The unnamed stream is destroyed at the end of the statement, so the text is on disk before the
// function returns. An existing file is truncated first.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

using Names = std::vector<std::string>;

TEST(OutputFileTest, TheOlderFileStandsUntilTheNewOneIsCommitted) {
  std::string dir = temp_dir(), path = dir + "/trace.json";
  write_file(path, "older\n");
  OutputFile file;
  std::string error;
  ASSERT_TRUE(file.open(path, error)) << error;
  std::fputs("newer\n", file.stream());
  // Without the flush the new text could still sit in the stdio buffer, and the older file would
  // look untouched even if the stream wrote straight into it.
  std::fflush(file.stream());
  EXPECT_EQ(read_file(path), "older\n") << "written over before complete";
  Names during = names_in(dir);
  // An ASSERT, because the next line indexes the list: the older file and the temporary must both
  // be there.
  ASSERT_EQ(during.size(), 2u);
  EXPECT_EQ(during[0][0], '.') << "the temporary is hidden beside it: " << during[0];
  ASSERT_TRUE(file.commit(error)) << error;
  EXPECT_EQ(read_file(path), "newer\n");
  EXPECT_EQ(names_in(dir), Names{"trace.json"});
}

TEST(OutputFileTest, AFileNotCommittedLeavesTheOlderOneAndNoTemporary) {
  // Two ways to give a file up: an explicit discard, and plain destruction without a commit. In
  // the first pass the destructor still runs after discard() and must do no harm.
  for (bool by_discard : {true, false}) {
    std::string dir = temp_dir(), path = dir + "/shot.png";
    write_file(path, "older");
    {
      // The object lives in its own block so that its destructor has run before the folder is
      // checked.
      OutputFile file;
      std::string error;
      ASSERT_TRUE(file.open(path, error)) << error;
      std::fputs("half a picture", file.stream());
      std::fflush(file.stream());
      if (by_discard) file.discard();
    }
    EXPECT_EQ(read_file(path), "older") << (by_discard ? "discard" : "destroyed");
    EXPECT_EQ(names_in(dir), Names{"shot.png"}) << (by_discard ? "discard" : "destroyed");
  }
}

TEST(OutputFileTest, AReplacementKeepsThePermissionsAndTheLinkToIt) {
  std::string dir = temp_dir();
  // The umask belongs to the whole process, so it is fixed here and put back after the writes.
  // With 022 a file created with mode 0666 ends up as 0644, the value expected of new.gif below.
  mode_t saved_umask = umask(022);
  write_file(dir + "/real.gif", "older");
  // 0640 differs from the 0644 a newly created file would get, so permissions that were not
  // carried over would show.
  chmod((dir + "/real.gif").c_str(), 0640);
  std::filesystem::create_symlink("real.gif", dir + "/link.gif");
  std::string error;
  // The first name reaches an existing file through the link, the second has no older file to take
  // permissions from.
  for (const char* name : {"link.gif", "new.gif"}) {
    OutputFile file;
    ASSERT_TRUE(file.open(dir + "/" + name, error)) << error;
    std::fputs("newer", file.stream());
    ASSERT_TRUE(file.commit(error)) << error;
  }
  umask(saved_umask);
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.gif"));
  EXPECT_EQ(read_file(dir + "/real.gif"), "newer");
  struct stat st {};
  ASSERT_EQ(stat((dir + "/real.gif").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(stat((dir + "/new.gif").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "a new file: as the umask says";
  EXPECT_EQ(names_in(dir), (Names{"link.gif", "new.gif", "real.gif"}));
}

TEST(OutputFileTest, APipeIsWrittenInPlace) {
  std::string dir = temp_dir(), path = dir + "/pipe";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
  // The reading end must be open first: opening a FIFO for writing blocks until there is a reader.
  // O_NONBLOCK lets this open return at once with no writer yet.
  int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0) << std::strerror(errno);
  OutputFile file;
  std::string error;
  ASSERT_TRUE(check_output_path(path, error)) << error;
  ASSERT_TRUE(file.open(path, error)) << error;
  // These 12 bytes fit in the pipe's own buffer, so one thread can write and commit first and read
  // afterwards without blocking itself.
  std::fputs("{\"frame\":1}\n", file.stream());
  ASSERT_TRUE(file.commit(error)) << error;
  char buffer[64] = {};
  ssize_t n = read(reader, buffer, sizeof buffer - 1);
  close(reader);
  // read() gives -1 on failure, which must not become a string length, so it is turned into an
  // empty string that fails the comparison.
  EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), "{\"frame\":1}\n");
  EXPECT_TRUE(std::filesystem::is_fifo(path)) << "a pipe replaced by a file";
  EXPECT_EQ(names_in(dir), Names{"pipe"});
}

// ---- Standard output ----

TEST(StandardOutputTest, DashStreamsThePictureTheRecordingOrTheKeysThatAFileWouldHold) {
  struct Case {
    std::vector<std::string> args;  // END: a file of the same run to compare with
    const char* kind;
  } cases[] = {
      {{"--record", "-", "--screenshot", "END"}, "gif"},
      {{"--screenshot", "-", "--shot", "20:END"}, "png"},
      {{"--shot", "20:-", "--screenshot", "END"}, "png"},
      {{"--save-keys", "-", "--keys", "3:x 5:y"}, "keys"},
  };
  for (const Case& c : cases) {
    const std::string dir = temp_dir(), end = dir + "/end";
    // Frame 20 is the last of the run, so a shot at 20 and the screenshot at the end should show
    // the same page, whichever of them is streamed.
    std::vector<std::string> args{"--headless", "--frames", "20"};
    for (const std::string& a : c.args) {
      std::string arg = a;
      // Only the three letters are replaced, so "20:END" keeps its frame number and becomes "20:"
      // followed by the path.
      if (std::size_t at = arg.find("END"); at != std::string::npos) arg.replace(at, 3, end);
      args.push_back(arg);
    }
    RunResult run = run_solids(args);
    ASSERT_EQ(run.status, 0) << c.kind << ": " << run.err;
    EXPECT_EQ(run.err, "");
    const std::string streamed = dir + "/streamed";
    write_file(streamed, run.out);
    if (std::string(c.kind) == "gif") {
      EXPECT_EQ(run.out.substr(0, 6), "GIF89a");
      std::vector<std::vector<uint8_t>> pages = recorded_pages(streamed);
      ASSERT_FALSE(pages.empty()) << "not a GIF that reads back";
      // Compared inside EXPECT_TRUE so that a mismatch prints the message and not every byte of
      // two pages.
      EXPECT_TRUE(pages.back() == read_shot(end)) << "the last frame is not the page at the end";
    } else if (std::string(c.kind) == "png") {
      EXPECT_EQ(run.out.substr(0, 8), "\x89PNG\r\n\x1a\n");
      EXPECT_EQ(read_file(streamed), read_file(end)) << "not the PNG a file gets";
    } else {
      EXPECT_EQ(run.out.rfind("# solids --save-keys", 0), 0u) << run.out;
      // The leading newline ties the first key to the start of a line. The keys come back one to a
      // line, and the run's length of 20 frames appears as a STOP at 20.
      EXPECT_NE(run.out.find("\n3:x\n5:y\n20:STOP\n"), std::string::npos) << run.out;
    }
  }
}

// ---- A disk that fills up ----

// A tmpfs of 512 KiB mounted on a fresh folder for the test; skipped where
// mounting is not permitted (tests run as root in CI), unmounted in all cases.
class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_ = temp_dir() + "/disk";
    std::filesystem::create_directory(disk_);
    // GTEST_SKIP returns from SetUp, so after a failed mount mounted_ stays false and TearDown,
    // which still runs, has nothing to unmount.
    if (mount("tmpfs", disk_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=512k,mode=0755") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs to fill up (" << std::strerror(errno)
                   << "); needs root or CAP_SYS_ADMIN";
    }
    mounted_ = true;
  }
  void TearDown() override {
    // MNT_DETACH takes the mount out of the tree at once, even if something on it is still in use.
    if (mounted_) umount2(disk_.c_str(), MNT_DETACH);
  }

  // Empties the disk, puts the older file of that name on it (none for an
  // empty name), and fills it up to all but `leave` bytes.
  void prepare(const std::string& name, std::size_t leave) {
    for (const std::string& n : names_in(disk_))
      std::filesystem::remove_all(disk_ + "/" + n);
    // The older file goes on before the filler, while there is still room for it.
    if (!name.empty()) write_file(disk_ + "/" + name, older);
    std::FILE* filler = std::fopen((disk_ + "/filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    // Unbuffered, so that each write reaches the disk and a full disk shows as a short count in
    // the loop below. With a buffer, fwrite could report success for bytes that were never stored.
    std::setvbuf(filler, nullptr, _IONBF, 0);
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    std::fclose(filler);
    // Cutting the filler's tail gives back the room asked for: 64 * 1024 frees sixteen 4096-byte
    // blocks, and 0 leaves the disk full. `leave` must not exceed the filler's size, since the
    // subtraction is unsigned.
    std::filesystem::resize_file(disk_ + "/filler",
                                 std::filesystem::file_size(disk_ + "/filler") - leave);
  }

  static constexpr const char* older = "an older file of this name\n";
  std::string disk_;
  bool mounted_ = false;
};

TEST_F(FullDiskTest, AFileThatDoesNotFitLeavesTheOlderOneAndOneLine) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // FILE: the path on the full disk
    std::size_t leave;              // bytes left free: the file fails part-way
  } cases[] = {
      {"t.json", {"--frames", "5000", "--trace", "FILE"}, 64 * 1024},
      {"r.gif", {"--frames", "5000", "--record", "FILE"}, 64 * 1024},
      {"s.png", {"--frames", "5", "--screenshot", "FILE"}, 0},
      {"s.png", {"--frames", "5", "--shot", "3:FILE"}, 0},
  };
  for (const Case& c : cases) {
    std::string path = disk_ + "/" + c.name;
    // Each case starts from a freshly emptied and refilled disk, so nothing left by the one before
    // can change the free space.
    prepare(c.name, c.leave);
    std::vector<std::string> args{"--headless"};
    for (std::string a : c.args) {
      if (std::size_t at = a.find("FILE"); at != std::string::npos) a.replace(at, 4, path);
      args.push_back(a);
    }
    RunResult run = run_solids(args);
    // args[2] is the option under test, such as --trace, since every case begins with --frames and
    // its count.
    EXPECT_EQ(run.status, 1) << c.args[2] << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(std::strerror(ENOSPC)), std::string::npos) << run.err;
    EXPECT_EQ(read_file(path), older) << c.args[2];
    // "filler" sorts before r.gif, s.png and t.json, so this literal is already in the order
    // names_in() gives.
    EXPECT_EQ(names_in(disk_), (Names{"filler", c.name})) << c.args[2];
  }
}

TEST_F(FullDiskTest, ThePlatformKeysCapturesFailWithoutLeavingAFile) {
  prepare("", 0);
  std::filesystem::path back = std::filesystem::current_path();
  std::filesystem::current_path(disk_);
  std::vector<uint8_t> page(screen_width * screen_height, 0);
  FrameRateClock clock(70);  // outlives the captures and their recordings
  for (bool apng : {false, true}) {
    ScreenCapture capture(CaptureOptions{2, false, apng, ""});
    EXPECT_EQ(capture.screenshot(page.data()), "screenshot failed");
    capture.toggle_recording(page.data(), clock);
    for (int f = 0; f < 20; ++f) {
      page[f * 641] = static_cast<uint8_t>(15 - page[f * 641]);
      capture.frame(page.data());
    }
    EXPECT_EQ(capture.toggle_recording(nullptr, clock), "recording failed")
        << (apng ? "APNG" : "GIF");
  }
  std::filesystem::current_path(back);
  EXPECT_EQ(names_in(disk_), Names{"filler"});
}

// ---- A run ended by a signal ----

TEST(SignalEndTest, TheTraceAndTheRecordingAreKeptUpToTheLastFrame) {
  for (int sig : {SIGINT, SIGTERM}) {
    std::string dir = temp_dir();
    write_file(dir + "/t.json", "an older trace\n");
    // At 50 frames a second no frame joins another in the GIF.
    Child solids(start_solids({"--headless", "--frames", "100000000", "--fps", "50", "--trace",
                               dir + "/t.json", "--record", dir + "/r.gif"},
                              dir + "/out", dir + "/err"));
    // At 50 frames a second 100 lines take about two seconds; the 60 seconds are slack for a slow
    // machine. The one-line older trace cannot satisfy the condition.
    const bool ran =
        wait_until([&] { return trace_lines(dir + "/t.json").size() >= 100; }, 60s, 5ms);
    // The result of the wait is checked only after the child has been dealt with, because a failed
    // ASSERT returns from the test at once.
    kill(solids.pid(), sig);
    const int status = solids.wait(60s);
    solids.end(SIGKILL);
    ASSERT_TRUE(ran) << "signal " << sig << ": fewer than 100 frames traced";
    // The shell's convention for a run ended by a signal: 130 for SIGINT (2) and 143 for SIGTERM
    // (15).
    ASSERT_EQ(status, 128 + sig) << "signal " << sig << ": " << read_file(dir + "/err");
    EXPECT_EQ(read_file(dir + "/err"), "");

    // Every frame shown is in the trace, each line whole, in order.
    std::string trace = read_file(dir + "/t.json");
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), '\n');
    std::vector<std::string> lines = split_lines(trace);
    ASSERT_GE(lines.size(), 100u) << "signal " << sig;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      ASSERT_EQ(json_number(lines[i], "frame"), static_cast<double>(i + 1)) << lines[i];
      ASSERT_EQ(lines[i].back(), '}') << "frame " << i + 1;
    }
    // The recording is a whole GIF with one picture for every frame traced.
    int error = 0;
    GifFileType* gif = DGifOpenFileName((dir + "/r.gif").c_str(), &error);
    ASSERT_NE(gif, nullptr) << GifErrorString(error);
    // Reading every record to the end makes a recording that was cut short fail here, and it fills
    // in the ImageCount compared next.
    EXPECT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    EXPECT_EQ(static_cast<std::size_t>(gif->ImageCount), lines.size());
    DGifCloseFile(gif, &error);
    EXPECT_EQ(names_in(dir), (Names{"err", "out", "r.gif", "t.json"})) << "a temporary left";
  }
}

}  // namespace
