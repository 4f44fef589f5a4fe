#include "commands/startup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "commands/app_state.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

class PrepareOutputFolder : public testing::Test {
 protected:
  TempDir temp_;
  fs::path out_ = temp_.path() / "CSDN";
  fs::path failure_list_ = out_ / "未下载成功的网页.txt";
};

TEST_F(PrepareOutputFolder, CreatesAMissingFolder) {
  prepare_output_folder(out_);
  EXPECT_TRUE(fs::is_directory(out_));
}

TEST_F(PrepareOutputFolder, DeletesTheOldFailureListAndKeepsTheRest) {
  fs::create_directory(out_);
  write_file(failure_list_, "旧标题：\r\nhttps://old.test/\r\n\r\n");
  write_file(out_ / "saved.pdf", "%PDF-1.4");
  prepare_output_folder(out_);
  EXPECT_FALSE(fs::exists(failure_list_));
  EXPECT_TRUE(fs::exists(out_ / "saved.pdf"));
}

TEST_F(PrepareOutputFolder, IgnoresWhatItCannotDo) {
  // A plain file where the folder should be: neither step can succeed.
  write_file(out_, "not a folder");
  EXPECT_NO_THROW(prepare_output_folder(out_));
  EXPECT_TRUE(fs::is_regular_file(out_));

  // A folder under the failure list's name cannot be removed as a file.
  fs::remove(out_);
  fs::create_directories(failure_list_ / "inside");
  EXPECT_NO_THROW(prepare_output_folder(out_));
  EXPECT_TRUE(fs::exists(failure_list_ / "inside"));
}

TEST_F(PrepareOutputFolder, DeletesTheListTheCommandsWrite) {
  AppState app(Settings{}, TrustedAuthorities{}, out_);
  EXPECT_EQ(app.failures.file(), out_ / fs::path(kFailureListName));
}

TEST(LoadTrust, UsesTheSystemsAloneWithoutAnExtraFile) {
  std::ostringstream err;
  EXPECT_EQ(load_trust(Settings{}, err).pem_bundle(), "");
  EXPECT_EQ(err.str(), "");
}

TEST(LoadTrust, AddsAReadableExtraFile) {
  TempDir temp;
  const fs::path pem = temp.path() / "extra.pem";
  write_file(pem, "-----BEGIN CERTIFICATE-----\nextra\n-----END CERTIFICATE-----\n");
  Settings settings;
  settings.ca_bundle = pem.string();
  std::ostringstream err;
  EXPECT_NE(load_trust(settings, err).pem_bundle().find("\nextra\n"), std::string::npos);
  EXPECT_EQ(err.str(), "");
}

TEST(LoadTrust, FallsBackToTheSystemsWhenTheExtraFileIsMissing) {
  Settings settings;
  settings.ca_bundle = "/nonexistent/company-ca.pem";
  std::ostringstream err;
  EXPECT_EQ(load_trust(settings, err).pem_bundle(), "");
  EXPECT_NE(err.str().find("/nonexistent/company-ca.pem"), std::string::npos);
}

}  // namespace
