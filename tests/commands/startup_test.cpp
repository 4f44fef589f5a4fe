#include "commands/startup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "commands/app_state.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/test_authority.h"

namespace varrowen {

namespace {

namespace fs = std::filesystem;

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

// The list belongs to the runs working in the folder: only the first of them deletes the old
// one; a run that starts while another works (its lock held) takes the list over.
TEST_F(PrepareOutputFolder, ARunStartedWhileAnotherWorksKeepsItsList) {
  fs::create_directory(out_);
  write_file(failure_list_, "旧标题：\r\nhttps://old.test/\r\n\r\n");
  {
    const OutputFolderLock first = prepare_output_folder(out_);
    EXPECT_FALSE(fs::exists(failure_list_));
    write_file(failure_list_, "第一个：\r\nhttps://first.test/\r\n\r\n");
    const OutputFolderLock second = prepare_output_folder(out_);
    const OutputFolderLock third = prepare_output_folder(out_);
    EXPECT_TRUE(fs::exists(failure_list_));
  }
  // Every run has ended: the next one is a first run again.
  const OutputFolderLock next = prepare_output_folder(out_);
  EXPECT_FALSE(fs::exists(failure_list_));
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

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LoadTrust, UsesTheSystemsAloneWithoutAnExtraFile) {
  std::vector<SettingsProblem> problems;
  EXPECT_EQ(load_trust(Settings{}, problems).pem_bundle(), "");
  EXPECT_TRUE(problems.empty());
}

TEST(LoadTrust, AddsAReadableExtraFile) {
  TempDir temp;
  const AuthorityFiles authority = write_test_authority(temp.path());
  Settings settings;
  settings.ca_bundle = authority.ca_cert;
  std::vector<SettingsProblem> problems;
  EXPECT_NE(load_trust(settings, problems).pem_bundle().find(read_file(authority.ca_cert)),
            std::string::npos);
  EXPECT_TRUE(problems.empty());
}

// A bundle libcurl would refuse makes every https request fail: such a file is reported and
// left out, and the system's authorities are used alone.
TEST(LoadTrust, ReportsAnUnusableExtraFileAndUsesTheSystemsAlone) {
  TempDir temp;
  const AuthorityFiles authority = write_test_authority(temp.path());
  const std::string good = read_file(authority.ca_cert);
  const fs::path oversized = temp.path() / "huge.pem";
  write_file(oversized, good);
  fs::resize_file(oversized, kMaxCaBundleBytes + 1);  // sparse: nothing of it is written
  struct Case {
    const char* name;
    std::string file;
    std::string text;  // written unless empty
    std::string why;   // part of the line the user reads
  };
  const Case cases[] = {
      {"missing", (temp.path() / "missing.pem").string(), "", "不存在"},
      {"a folder", temp.path().string(), "", "不是普通文件"},
      {"over the limit", oversized.string(), "", "超过 16 MiB"},
      {"not PEM", (temp.path() / "notes.pem").string(), "just some notes\n",
       "不是含有证书的 PEM 文件"},
      {"a key, no certificate", (temp.path() / "key.pem").string(), read_file(authority.server_key),
       "不是含有证书的 PEM 文件"},
      {"a bad block after a good one", (temp.path() / "bad-block.pem").string(),
       good + "-----BEGIN CERTIFICATE-----\nextra\n-----END CERTIFICATE-----\n",
       "含有无法解析的 PEM 块"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.text.empty()) write_file(c.file, c.text);
    Settings settings;
    settings.ca_bundle = c.file;
    std::vector<SettingsProblem> problems;
    EXPECT_EQ(load_trust(settings, problems).pem_bundle(), "");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].section, "network");
    EXPECT_EQ(problems[0].key, "ca_bundle");
    EXPECT_NE(problems[0].what.find(c.file), std::string::npos);
    EXPECT_NE(problems[0].what.find(c.why), std::string::npos) << problems[0].what;
  }
}

// start_up in a working folder whose settings file has problems: each is one line naming the
// file and the key, written to the error stream too, and the built-in values are used.
TEST(StartUp, ReportsSettingsProblemsAndGoesOnWithTheBuiltInValues) {
  TempDir temp;
  const fs::path previous = fs::current_path();
  fs::current_path(temp.path());
  write_file("varrowen.ini",
             "[search]\n"
             "search_origin = so.csdn.net   ; no scheme\n"
             "blog_domain = b.example       ; fine\n"
             "[network]\n"
             "ca_bundle = company-ca.pem    ; not there\n");
  std::ostringstream err;
  const StartUp started = start_up(err);
  fs::current_path(previous);

  ASSERT_NE(started.app, nullptr);
  EXPECT_EQ(started.app->settings().search.search_origin, "https://so.csdn.net");
  EXPECT_EQ(started.app->settings().search.blog_domain, "b.example");
  EXPECT_EQ(started.app->trust().pem_bundle(), "");
  ASSERT_EQ(started.settings_problems.size(), 2u);
  EXPECT_EQ(started.settings_problems[0],
            "设置文件 varrowen.ini 第 2 行：[search] search_origin "
            "的值不是 http 或 https 网址，改用内置值。");
  EXPECT_EQ(started.settings_problems[1],
            "设置文件 varrowen.ini：[network] ca_bundle 指定的证书文件“company-ca.pem”不存在，"
            "只使用系统自带的证书机构。");
  EXPECT_EQ(err.str(), started.settings_problems[0] + "\n" + started.settings_problems[1] + "\n");
  EXPECT_TRUE(fs::is_directory(temp.path() / "CSDN"));
}

}  // namespace

}  // namespace varrowen
