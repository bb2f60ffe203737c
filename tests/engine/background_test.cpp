// The background road as a process: the program started with "--bg 1001"
// refreshes the catalogue beside it from the content server and ends.
#include <windows.h>

#include <gtest/gtest.h>

#include "nginx_server.h"
#include "test_files.h"

namespace {

class BackgroundRefresh : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    app_ = WinPath(FreshWorkDir("bgapp"));
    ASSERT_TRUE(
        CopyFileW(WinPath(LUMIDOR_PROGRAM).c_str(), (app_ + L"\\Lumidor.exe").c_str(), FALSE));
    WriteBytes(app_ + L"\\data\\categories.dat", ReadBytes(WinPath(LUMIDOR_SHIPPED_CATALOG)));
  }
  void UseHost(Site site) {
    const std::wstring host = server_.Host(site);
    WriteBytes(app_ + L"\\data\\vemo.ini",
               "[cfg]\r\ncontent_host=" + std::string(host.begin(), host.end()) + "\r\n");
  }
  // Starts the program with "--bg 1001"; gives its process handle.
  HANDLE StartBackground() {
    std::wstring command = L"\"" + app_ + L"\\Lumidor.exe\" --bg 1001";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, app_.c_str(),
                        &startup, &process)) {
      return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
  }
  DWORD RunBackground() {
    HANDLE process = StartBackground();
    if (process == nullptr) {
      return 0xFFFF;
    }
    DWORD code = 0xFFFE;
    if (WaitForSingleObject(process, 60000) == WAIT_OBJECT_0) {
      GetExitCodeProcess(process, &code);
    } else {
      // Not left running: it shares this program's output, which CTest reads to the end.
      TerminateProcess(process, code);
      WaitForSingleObject(process, INFINITE);
    }
    CloseHandle(process);
    return code;
  }
  // The stored ETag as the profile reader gives it (without its quotation marks).
  std::wstring StoredEtag() const {
    return IniValue(app_ + L"\\data\\vemo.ini", L"etag", L"categories_v2.dat");
  }

  NginxServer& server_ = NginxServer::Shared();
  std::wstring app_;
};

TEST_F(BackgroundRefresh, DownloadsThenFindsTheCatalogueCurrent) {
  const std::string catalog = ScrambledCatalog(UsableCatalogJson("from the server"));
  WriteBytes(server_.ServedFile(), catalog);
  UseHost(Site::Files);

  EXPECT_EQ(RunBackground(), 1u);
  EXPECT_EQ(ReadBytes(app_ + L"\\data\\categories_v2.dat"), catalog);
  const std::string etag = server_.ServedEtag();
  EXPECT_EQ(StoredEtag(), std::wstring(etag.begin() + 1, etag.end() - 1));

  EXPECT_EQ(RunBackground(), 1u);
  EXPECT_NE(server_.LastRequest().find(" 304"), std::string::npos) << server_.LastRequest();
  EXPECT_EQ(ReadBytes(app_ + L"\\data\\categories_v2.dat"), catalog);
}

TEST_F(BackgroundRefresh, KeepsTheCatalogueWhenTheServerFails) {
  const std::string current = ScrambledCatalog(UsableCatalogJson("current"));
  WriteBytes(app_ + L"\\data\\categories_v2.dat", current);
  for (Site site : {Site::Error, Site::Down}) {
    UseHost(site);
    EXPECT_EQ(RunBackground(), 1u);
    EXPECT_EQ(ReadBytes(app_ + L"\\data\\categories_v2.dat"), current);
  }
}

TEST_F(BackgroundRefresh, SecondRefreshWhileOneRunsReturnsAtOnce) {
  // The shipped catalogue at 4 KB/s keeps the first refresh busy for seconds.
  const std::string catalog = ReadBytes(WinPath(LUMIDOR_SHIPPED_CATALOG));
  WriteBytes(server_.ServedFile(), catalog);
  UseHost(Site::Slow);
  RemoveRefreshTempFiles();
  HANDLE first = StartBackground();
  ASSERT_NE(first, nullptr);
  // The running refresh holds the catalogue mutex before it opens its temporary file.
  bool downloading = RefreshTempFilesExist();
  for (int waited = 0; !downloading && waited < 60000; waited += 20) {
    if (WaitForSingleObject(first, 20) != WAIT_TIMEOUT)
      break;  // it ended
    downloading = RefreshTempFilesExist();
  }
  ASSERT_TRUE(downloading);
  // A second run of the same folder, with the same server, gives up at once:
  // the first is still downloading when it has ended.
  EXPECT_EQ(RunBackground(), 1u);
  EXPECT_EQ(WaitForSingleObject(first, 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the second refresh waited for the first one's end, or downloaded itself";
  EXPECT_FALSE(ReadBytes(app_ + L"\\data\\categories_v2.dat") == catalog)
      << "the catalogue was replaced before the first run ended";
  EXPECT_EQ(WaitForSingleObject(first, 60000), WAIT_OBJECT_0);
  CloseHandle(first);
  EXPECT_EQ(ReadBytes(app_ + L"\\data\\categories_v2.dat"), catalog);
}

}  // namespace
