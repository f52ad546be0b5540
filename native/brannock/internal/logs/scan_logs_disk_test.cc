// The scan's caps against the host file system, on trees generated in a
// temporary folder.

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fs/drive_map.h"
#include "logs/scan_logs.h"
#include "system/linux_file_system.h"

namespace brannock::logs {
namespace {

namespace stdfs = std::filesystem;

class ScanLogsDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (stdfs::temp_directory_path() / "brannock-caps-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { stdfs::remove_all(dir_); }

  void write(const std::string& relative, const std::string& content) {
    stdfs::create_directories((dir_ / relative).parent_path());
    std::ofstream(dir_ / relative, std::ios::binary) << content;
  }
  halvane::Result<LogsScanResult> scan() {
    LogsScanRequest request;
    request.folder = "C:" + dir_.string();
    return run_log_scan(request, files_, clock_);
  }

  stdfs::path dir_;
  fs::LinuxFileSystem files_{fs::DriveMap("", "/")};
  platform::FixedClock clock_{0};
};

TEST_F(ScanLogsDiskTest, FileCountCap) {
  for (int i = 0; i < 5000; ++i) {
    write("s" + std::to_string(i % 100) + "/backend_" + std::to_string(i) + ".log", "");
  }
  write("s0/readme.txt", "");  // only recognised names count
  halvane::Result<LogsScanResult> ok = scan();
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->checkpoints.size(), 5000u);
  EXPECT_EQ(ok->scanned_files, 5000);

  write("s99/push_notifications.log", "");
  halvane::Result<LogsScanResult> over = scan();
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "relevant log file limit exceeded");
}

TEST_F(ScanLogsDiskTest, ScanBudgetOverSixtyFourMebibytes) {
  const std::string row = "2024-05-01 10:00:00.000 +00:00|" + std::string(4000, 'x') + "\n";
  std::string content;
  while (content.size() < std::size_t{9} * 1024 * 1024) content += row;  // above the per-file limit
  for (int i = 0; i < 8; ++i) write("s/backend_" + std::to_string(i) + ".log", content);
  halvane::Result<LogsScanResult> r = scan();
  ASSERT_TRUE(r) << r.error().message;
  // 8 x 9 MiB = 72 MiB on disk; each file gives at most 8 MiB and a line.
  EXPECT_EQ(r->scanned_files, 8);
  EXPECT_GE(r->scanned_bytes, kScanByteBudget);
  EXPECT_LT(r->scanned_bytes, kScanByteBudget + 8 * static_cast<std::int64_t>(row.size()));
  int full_limit = 0;  // the last file read gets only what is left of the budget
  for (const LogsCheckpoint& c : r->checkpoints) {
    full_limit += c.offset >= kFileByteLimit ? 1 : 0;
    EXPECT_LT(c.offset, c.size);
    EXPECT_EQ(c.offset % static_cast<std::int64_t>(row.size()), 0) << "offsets sit at line ends";
  }
  EXPECT_EQ(full_limit, 7);
}

}  // namespace
}  // namespace brannock::logs
