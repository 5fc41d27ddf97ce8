// Output files appear under their names only once complete, replace nothing
// but a regular file, and say why when they cannot be written.
#include "runtime/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <stdexcept>
#include <string>

#include "runtime/panel.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes so that contents compare exactly; on a FIFO this waits until
// the writer closes its end.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What `write` threw, or "" when it did not.
std::string error_of(const std::function<void()>& write) {
  // Only exceptions derived from std::exception are turned into their message; tests compare that
  // message whole against the expected reason text.
  try {
    write();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Runs `body` in a child process (to drop privileges or mount a file system
// of its own without touching this one) and returns what it returned.
std::string in_child(const std::function<std::string()>& body) {
  // The pipe carries the child's string back; if it cannot be made, "no pipe" is returned and the
  // caller's comparison fails rather than hanging.
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    std::string result;
    try {
      // A throw in the body is reported as text, so the parent always gets an answer and the child
      // never unwinds into the test framework.
      result = body();
    } catch (const std::exception& e) {
      result = std::string("threw: ") + e.what();
    }
    (void)!::write(pipe_fds[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  // The parent closed its write end above, so this read loop ends at end-of-file once the child
  // has exited; with that end still open here it would block forever.
  std::string result;
  char chunk[4096];
  for (ssize_t got; (got = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0;) result.append(chunk, got);
  ::close(pipe_fds[0]);
  // The child is reaped so no zombie is left; its exit status is not used, because the answer is
  // the text alone.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return result;
}

// Each test gets a fresh folder named by process id and test name, so concurrent or repeated runs
// do not share files; remove_all first clears anything left by a crashed run.
class OutputFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("output_file_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    // The folder is given full owner rights before removal so that remove_all can delete its
    // entries.
    fs::permissions(folder, fs::perms::owner_all);
    fs::remove_all(folder);
  }

  // Counts entries of every kind, one level deep (folders, links, FIFOs too), so a leftover
  // temporary or an unexpected replacement shows up as a changed count.
  std::size_t files_in(const fs::path& where) const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(where)) ++n;
    return n;
  }
  std::size_t files_in_folder() const { return files_in(folder); }

  fs::path folder;
};

// The flush proves that even bytes already handed to the file system stay off the final name until
// commit; a second commit throws HostError.
TEST_F(OutputFile, AStreamedFileAppearsOnlyWhenCommitted) {
  const fs::path path = folder / "flight.csv";
  panelhost::AtomicOutputFile file(path);
  file.stream() << "a,b\n";
  file.stream().flush();
  EXPECT_FALSE(fs::exists(path));
  file.stream() << "1,2\n";
  file.commit();
  EXPECT_EQ(read(path), "a,b\n1,2\n");
  EXPECT_EQ(files_in_folder(), 1u);
  EXPECT_THROW(file.commit(), panelhost::HostError);
}

// Destroying the object without commit discards the temporary and keeps the old contents, so the
// folder still holds exactly one file.
TEST_F(OutputFile, AnAbandonedStreamLeavesTheOldFileAndNoTemporary) {
  const fs::path path = folder / "events.csv";
  std::ofstream(path) << "old\n";
  {
    panelhost::AtomicOutputFile file(path);
    file.stream() << "new, but never finished\n";
  }
  EXPECT_EQ(read(path), "old\n");
  EXPECT_EQ(files_in_folder(), 1u);
}

// The callback receives the temporary's path; its own exception type comes through unchanged, and
// the half-written temporary is removed, leaving zero entries.
TEST_F(OutputFile, AWholeWriteThatThrowsLeavesNothing) {
  const fs::path path = folder / "report.html";
  EXPECT_THROW(panelhost::write_file_atomically(path,
                                                [](const fs::path& temporary) {
                                                  std::ofstream(temporary) << "half";
                                                  throw std::runtime_error("stopped");
                                                }),
               std::runtime_error);
  EXPECT_EQ(files_in_folder(), 0u);
  panelhost::write_file_atomically(path, "<html></html>\n");
  EXPECT_EQ(read(path), "<html></html>\n");
}

// Mode 0640 on the old file must survive, so the replacement copies the old permissions rather
// than keeping the temporary's.
TEST_F(OutputFile, AReplacedFileKeepsItsPermissions) {
  const fs::path path = folder / "frame.png";
  std::ofstream(path) << "old";
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  panelhost::write_file_atomically(path, "new");
  EXPECT_EQ(read(path), "new");
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// --- what stands at the name

TEST_F(OutputFile, ASymbolicLinkIsFollowedAndItsTargetReplacedInItsOwnFolder) {
  fs::create_directories(folder / "elsewhere");
  std::ofstream(folder / "elsewhere" / "real.csv") << "old";
  const fs::path link = folder / "link.csv";
  // The link target is relative, so it resolves against the link's folder, not the working
  // directory.
  fs::create_symlink(fs::path("elsewhere") / "real.csv", link);  // relative, from the link's folder
  // A link to a link to a name not there yet: the file is made where the
  // last link points.
  const fs::path chain = folder / "chain.csv";
  // chain points to dangling-link, which points to dangling.csv, which does not exist yet.
  fs::create_symlink("dangling.csv", folder / "dangling-link.csv");
  fs::create_symlink(folder / "dangling-link.csv", chain);

  panelhost::write_file_atomically(link, "whole");
  panelhost::AtomicOutputFile streamed(chain);
  streamed.stream() << "streamed";
  streamed.commit();

  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read(folder / "elsewhere" / "real.csv"), "whole");
  // One entry in elsewhere proves the temporary was made beside the real target and renamed there,
  // not beside the link.
  EXPECT_EQ(files_in(folder / "elsewhere"), 1u);
  EXPECT_TRUE(fs::is_symlink(chain));
  EXPECT_TRUE(fs::is_symlink(folder / "dangling-link.csv"));
  EXPECT_EQ(read(folder / "dangling.csv"), "streamed");
  // Both links remain links and the new file is dangling.csv itself: five entries in all.
  EXPECT_EQ(files_in_folder(), 5u);  // elsewhere, link, chain, dangling-link, dangling
}

TEST_F(OutputFile, AHardLinkedFileIsWrittenInPlaceSoEveryNameSeesIt) {
  const fs::path path = folder / "frame.png";
  const fs::path other = folder / "other-name.png";
  std::ofstream(path) << "old";
  fs::create_hard_link(path, other);
  // A write that fails leaves the shared file as it was.
  EXPECT_THROW(panelhost::write_file_atomically(path,
                                                [](const fs::path& temporary) {
                                                  std::ofstream(temporary) << "half";
                                                  throw panelhost::HostError("stopped");
                                                }),
               panelhost::HostError);
  EXPECT_EQ(read(other), "old");

  // Writing "short" after "new and longer" shows the file is truncated, not only overwritten at
  // the front; a link count of 2 shows no rename broke the shared inode.
  panelhost::write_file_atomically(path, "new and longer");
  EXPECT_EQ(read(other), "new and longer");
  EXPECT_EQ(fs::hard_link_count(path), 2u);
  panelhost::AtomicOutputFile streamed(other);
  streamed.stream() << "short";
  streamed.commit();
  EXPECT_EQ(read(path), "short");
  EXPECT_EQ(fs::hard_link_count(path), 2u);
  EXPECT_EQ(files_in_folder(), 2u);
}

TEST_F(OutputFile, AFifoIsWrittenToAndStaysAFifo) {
  const fs::path fifo = folder / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Pass 0 uses the whole-file write, pass 1 the stream; both must write through the pipe and
  // leave no temporary, so the count stays 1.
  for (int streamed = 0; streamed < 2; ++streamed) {
    // The reader is another thread, as another program would be.
    auto reader = std::async(std::launch::async, [&] { return read(fifo); });
    if (streamed) {
      panelhost::AtomicOutputFile file(fifo);
      file.stream() << "through the pipe";
      file.commit();
    } else {
      panelhost::write_file_atomically(fifo, "through the pipe");
    }
    EXPECT_EQ(reader.get(), "through the pipe");
    EXPECT_TRUE(fs::is_fifo(fifo));
  }
  EXPECT_EQ(files_in_folder(), 1u);
}

TEST_F(OutputFile, ACharacterDeviceIsWrittenToAndStaysADevice) {
  // A node of the null device of our own as root, so that a fault replaces a
  // file in this folder and not /dev/null; /dev/null itself otherwise (which
  // only root could replace).
  fs::path device = "/dev/null";
  if (::geteuid() == 0) {
    device = folder / "null";
    // Only root may create device nodes, so the folder holds the node and the link (2) as root and
    // only the link (1) otherwise.
    ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  }
  const fs::path link = folder / "to-the-device";
  fs::create_symlink(device, link);
  for (const fs::path& path : {device, link}) {
    panelhost::write_file_atomically(path, "gone");
    panelhost::AtomicOutputFile file(path);
    file.stream() << "gone too";
    file.commit();
    // Writing through either the device or a link to it must write into the device rather than
    // rename a regular file over it.
    EXPECT_TRUE(fs::is_character_file(device)) << path;
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(files_in_folder(), ::geteuid() == 0 ? 2u : 1u);
}

TEST_F(OutputFile, WhatCannotBeReplacedIsRefusedWithTheReason) {
  fs::create_directories(folder / "a-folder" / "inside");
  fs::create_symlink(folder / "a-folder", folder / "link-to-folder");
  fs::create_symlink("loop-b", folder / "loop-a");
  fs::create_symlink("loop-a", folder / "loop-b");
  std::ofstream(folder / "a-file") << "x";
  struct Case {
    fs::path path;
    std::string reason;
  };
  // loop-a and loop-b name each other, so resolving either never ends; the expected reason reports
  // it as a loop.
  const Case cases[] = {
      {folder / "a-folder", "it is a folder"},
      {folder / "link-to-folder", "'" + (folder / "a-folder").string() + "', which it names, is a folder"},
      {folder / "loop-a", "more than 40 symbolic links, or a loop of them"},
      {folder / "a-file" / "x.png", "'" + (folder / "a-file").string() + "' is not a folder"},
      {folder / "missing" / "x.png", "folder '" + (folder / "missing").string() + "' does not exist"},
  };
  // All three entry points must give the same reason; check_output_path additionally names the
  // kind of output and quotes the path.
  for (const Case& c : cases) {
    const std::string expected = "cannot write " + c.path.string() + ": " + c.reason;
    EXPECT_EQ(error_of([&] { panelhost::write_file_atomically(c.path, "x"); }), expected);
    EXPECT_EQ(error_of([&] { panelhost::AtomicOutputFile file(c.path); }), expected);
    EXPECT_EQ(error_of([&] { panelhost::check_output_path(c.path, "picture"); }),
              "cannot write picture '" + c.path.string() + "': " + c.reason);
  }
  // Refusals remove nothing: the five entries made above are all still there, with a-folder's
  // contents and a-file's byte intact.
  EXPECT_TRUE(fs::is_directory(folder / "a-folder" / "inside"));
  EXPECT_EQ(read(folder / "a-file"), "x");
  EXPECT_EQ(files_in_folder(), 5u);
}

TEST_F(OutputFile, FoldersThatCannotBeMadeSayWhy) {
  std::ofstream(folder / "a-file") << "x";
  // make_folders reports failure as a returned reason, not a throw, and returns "" on success.
  EXPECT_EQ(panelhost::make_folders(folder / "a-file" / "deeper" / "out"),
            "'" + (folder / "a-file").string() + "' is not a folder");
  EXPECT_EQ(panelhost::make_folders(folder / "new" / "out"), "");
  EXPECT_TRUE(fs::is_directory(folder / "new" / "out"));
}

TEST_F(OutputFile, AFolderWithoutWritePermissionSaysPermissionDenied) {
  const fs::path locked = folder / "locked";
  fs::create_directories(locked);
  std::ofstream(locked / "old.csv") << "old";
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // Root writes anywhere: the check runs as nobody in a child process.
  const std::string result = in_child([&] {
    // The group is dropped before the user, because after setuid to an unprivileged user the
    // process may no longer change its group.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return std::string("no setuid");
    // The write and make_folders must both name the locked folder as the cause, and the old file
    // must keep "old".
    return error_of([&] { panelhost::write_file_atomically(locked / "old.csv", "new"); }) + "\n" +
           panelhost::make_folders(locked / "sub");
  });
  const std::string denied = "permission denied in folder '" + locked.string() + "'";
  EXPECT_EQ(result, "cannot write " + (locked / "old.csv").string() + ": " + denied + "\n" + denied);
  EXPECT_EQ(read(locked / "old.csv"), "old");
}

TEST_F(OutputFile, AFullDiskSaysSoAndLeavesTheOldFile) {
  // The null device's sibling that is always full: written directly.
  if (fs::is_character_file("/dev/full")) {
    const std::string error = error_of([] {
      panelhost::AtomicOutputFile file("/dev/full");
      file.stream() << std::string(1 << 17, 'x');
      file.commit();
    });
    EXPECT_EQ(error, "cannot write /dev/full: the disk is full");
  }
  // Without root the rest cannot run, so the test is skipped after the /dev/full check rather than
  // failing.
  if (::geteuid() != 0) GTEST_SKIP() << "a small file system of its own needs root (unshare and mount)";
  // A 64 KiB file system mounted in a child's own mount namespace.
  const fs::path small = folder / "small";
  fs::create_directories(small);
  const std::string result = in_child([&] {
    // Making the root mount private after unshare keeps the tmpfs mount from propagating to the
    // parent's namespace.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
      return std::string("no mount");
    }
    std::ofstream(small / "flight.csv") << "old";
    // 1 << 20 is one MiB, sixteen times the 64 KiB file system, so both writes must run out of
    // space.
    const std::string big(1 << 20, 'x');
    std::string errors = error_of([&] { panelhost::write_file_atomically(small / "flight.csv", big); }) + "\n";
    errors += error_of([&] {
      panelhost::AtomicOutputFile file(small / "flight.csv");
      file.stream() << big;
      file.commit();
    });
    // "old 1" means the old contents survived both failures and no temporary was left beside them.
    errors += "\n" + read(small / "flight.csv") + " " + std::to_string(files_in(small));
    return errors;
  });
  if (result == "no mount") GTEST_SKIP() << "no mount namespace here";
  const std::string full = "cannot write " + (small / "flight.csv").string() + ": the disk is full";
  EXPECT_EQ(result, full + "\n" + full + "\nold 1");
}

TEST_F(OutputFile, TemporaryFilesOfProcessesThatAreGoneAreRemoved) {
  // A process that is gone, and one that is still here (this one's parent).
  const pid_t gone = ::fork();
  // The child is reaped before its id is used, so that id names a process that has ended.
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  // Temporaries are named dot, target name, ".panelhost-tmp-", a process id, a dash and a counter;
  // only ones whose process is gone are removed, and names not of that form are left alone.
  const std::string left = ".frame.png.panelhost-tmp-" + std::to_string(gone) + "-0";
  const std::string busy = ".frame.png.panelhost-tmp-" + std::to_string(::getppid()) + "-3";
  const std::string unrelated = ".notes.panelhost-tmp-x";
  for (const std::string& name : {left, busy, unrelated}) std::ofstream(folder / name) << "half";
  panelhost::write_file_atomically(folder / "frame.png", "whole");
  EXPECT_FALSE(fs::exists(folder / left));
  EXPECT_TRUE(fs::exists(folder / busy));
  EXPECT_TRUE(fs::exists(folder / unrelated));
  EXPECT_EQ(read(folder / "frame.png"), "whole");
}

}  // namespace
