// Output files appear under their names only once complete.
#include "runtime/output_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "runtime/panel.h"

namespace {

namespace fs = std::filesystem;

class OutputFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("output_file_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  std::size_t files_in_folder() const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
    return n;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path folder;
};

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

TEST_F(OutputFile, AFailedRenameIsReportedAndCleanedUp) {
  const fs::path path = folder / "taken";
  fs::create_directories(path / "inside");  // a non-empty folder stands in the way
  panelhost::AtomicOutputFile file(path);
  file.stream() << "x";
  EXPECT_THROW(file.commit(), panelhost::HostError);
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(files_in_folder(), 1u);
}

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

TEST_F(OutputFile, AFolderThatCannotTakeTheFileIsAnError) {
  EXPECT_THROW(panelhost::AtomicOutputFile(folder / "no" / "such" / "folder.csv"), panelhost::HostError);
}

}  // namespace
