/*
 * Exercises the catalogue refresh: header-line parsing, the content-host setting, ETag storage in
 * the settings file, and conditional downloads against a shared local nginx server. The download
 * test is a table whose rows set the site, the served body, the file already on disk and the
 * stored ETag, then check the result, the If-None-Match value and status nginx logged, the file
 * left behind, the stored ETag and that no temporary files remain. Results are read back from the
 * nginx access log, so requests are polled for. UpdateCatalog is driven on the data folder beside
 * the program, including its named mutex.
 */
#include "engine/catalog_refresh.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/paths.h"
#include "engine/catalog.h"
#include "nginx_server.h"
#include "test_files.h"

namespace {

// The ETag line of the settings file as written, "" when there is none.
std::string StoredEtagLine(const std::wstring& ini) {
  // A leading newline lets a key on the first line match the newline-anchored search, which also
  // stops a longer key ending in the same text from matching.
  const std::string text = "\n" + ReadBytes(ini);
  const std::string key = "\ncategories_v2.dat=";
  const size_t at = text.find(key);
  if (at == std::string::npos) {
    return "";
  }
  const size_t start = at + key.size();
  // When the value is on the last line with no line break, find_first_of gives npos and substr
  // takes everything to the end.
  return text.substr(start, text.find_first_of("\r\n", start) - start);
}

// A stored header needs a non-empty name and value; one blank after the colon and the trailing CR
// LF are dropped and the name keeps its case, so two blanks after X leave one. The status line,
// the Date line and blank lines store nothing.
TEST(CatalogRefresh, ParseHeaderLine) {
  struct Case {
    const char* line;
    const wchar_t* name;  // null: nothing stored
    const wchar_t* value;
  };
  const Case cases[] = {
      {"ETag: \"6b1d-6\"\r\n", L"ETag", L"\"6b1d-6\""},
      {"Content-Length:12\r\n", L"Content-Length", L"12"},
      {"X:  two blanks\n", L"X", L" two blanks"},
      {"Etag: x\r\n", L"Etag", L"x"},
      {"HTTP/1.1 200 OK\r\n", nullptr, nullptr},
      {"Date: Sat, 12 Dec 2026 14:48:46 GMT\r\n", nullptr, nullptr},
      {"\r\n", nullptr, nullptr},
      {"", nullptr, nullptr},
      {": value\r\n", nullptr, nullptr},
      {"Empty:\r\n", nullptr, nullptr},
      {"Blank: \r\n", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    HeaderMap headers;
    ParseHeaderLine(headers, c.line);
    if (c.name == nullptr) {
      EXPECT_TRUE(headers.empty());
    } else {
      ASSERT_EQ(headers.size(), 1u);
      EXPECT_EQ(headers.begin()->first, c.name);
      EXPECT_EQ(headers.begin()->second, c.value);
    }
  }
  // A later line for the same name replaces the earlier value.
  HeaderMap headers{{L"ETag", L"old"}};
  ParseHeaderLine(headers, "ETag: new\r\n");
  EXPECT_EQ(headers[L"ETag"], L"new");
}

// A missing file or key gives the default host; a value must be a bare host with an optional port,
// and one with a path, query, user part, scheme, empty port or port over 65535 reads as empty.
TEST(CatalogRefresh, ContentHostSetting) {
  struct Case {
    const char* ini;  // null: no settings file
    const wchar_t* host;
  };
  const Case cases[] = {
      {nullptr, kDefaultContentHost},
      {"[cfg]\r\nno64=1\r\n", kDefaultContentHost},
      {"[cfg]\r\ncontent_host=127.0.0.1:8080\r\n", L"127.0.0.1:8080"},
      {"[cfg]\r\ncontent_host=cdn.example.org\r\n", L"cdn.example.org"},
      {"[cfg]\r\ncontent_host=\r\n", L""},
      {"[cfg]\r\ncontent_host=evil.example/x?\r\n", L""},
      {"[cfg]\r\ncontent_host=user@evil.example\r\n", L""},
      {"[cfg]\r\ncontent_host=host:99999\r\n", L""},
      {"[cfg]\r\ncontent_host=host:\r\n", L""},
      {"[cfg]\r\ncontent_host=http://host\r\n", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini == nullptr ? "no file" : c.ini);
    // Each case gets a fresh folder so no earlier settings file is read.
    const std::wstring ini = WinPath(FreshWorkDir("host") + "/vemo.ini");
    if (c.ini != nullptr) {
      WriteBytes(ini, c.ini);
    }
    EXPECT_EQ(ReadContentHost(ini), c.host);
  }
}

TEST(CatalogRefresh, EtagStorage) {
  const std::string dir = FreshWorkDir("etag");
  DownloadRequest request;
  request.target = WinPath(dir + "/categories_v2.dat");
  request.ini = WinPath(dir + "/data/vemo.ini");
  EXPECT_EQ(request.ReadEtag(L"categories_v2.dat"), "");  // no settings file yet
  // Stored as sent; the profile reader drops the quotation marks around it.
  ASSERT_TRUE(request.WriteEtag(L"categories_v2.dat", L"\"abc1234\""));  // makes data/
  EXPECT_EQ(StoredEtagLine(request.ini), "\"abc1234\"");
  EXPECT_EQ(request.ReadEtag(L"categories_v2.dat"), "abc1234");
  EXPECT_FALSE(request.WriteEtag(L"", L"x"));
  EXPECT_FALSE(request.WriteEtag(L"categories_v2.dat", L""));
  // A value that would start new lines in the settings file is refused.
  EXPECT_FALSE(request.WriteEtag(L"categories_v2.dat", L"\"a\"\r[cfg]\rcontent_host=evil"));
  EXPECT_FALSE(request.WriteEtag(L"categories_v2.dat", L"\"a\nb\""));
  // The refused values with line breaks left the stored ETag as it was and added no content_host
  // key.
  EXPECT_EQ(request.ReadEtag(L"categories_v2.dat"), "abc1234");
  EXPECT_EQ(IniValue(request.ini, L"cfg", L"content_host"), L"");
  // The longest ETag a read gives back whole is stored; a longer one, which
  // would be sent back cut, is refused and forgets the one stored before.
  ASSERT_TRUE(request.WriteEtag(L"categories_v2.dat", std::wstring(63, L'e')));
  EXPECT_EQ(request.ReadEtag(L"categories_v2.dat"), std::string(63, 'e'));
  // A quoted ETag is stored before each oversized write, so the empty read proves the refusal
  // removed it, and the small file size shows the long value was not written.
  for (size_t length : {64, 80, 90000}) {
    SCOPED_TRACE(length);
    ASSERT_TRUE(request.WriteEtag(L"categories_v2.dat", L"\"abc1234\""));
    EXPECT_FALSE(request.WriteEtag(L"categories_v2.dat", std::wstring(length, L'e')));
    EXPECT_EQ(request.ReadEtag(L"categories_v2.dat"), "");
    EXPECT_LT(ReadBytes(request.ini).size(), 200u);
  }
  ASSERT_TRUE(request.WriteEtag(L"categories_v2.dat", L"\"abc1234\""));
  request.RemoveEtag(L"categories_v2.dat");
  EXPECT_EQ(request.ReadEtag(L"categories_v2.dat"), "");
  // With no target a write still reports success, yet a read gives nothing back.
  request.target.clear();
  ASSERT_TRUE(request.WriteEtag(L"categories_v2.dat", L"\"abc1234\""));
  EXPECT_EQ(request.ReadEtag(L"categories_v2.dat"), "");
}

// The If-None-Match value nginx logged, with its \x22 escapes undone; "-": none.
std::string SentIfNoneMatch(const std::string& logLine) {
  const size_t open = logLine.find(" \"");
  const size_t close = logLine.rfind("\" ");
  std::string value = logLine.substr(open + 2, close - open - 2);
  for (size_t at; (at = value.find("\\x22")) != std::string::npos;) {
    value.replace(at, 4, "\"");
  }
  return value;
}

// The status is the last blank-separated field of the log line.
std::string LoggedStatus(const std::string& logLine) {
  return logLine.substr(logLine.rfind(' ') + 1);
}

// Polls up to 50 times at 20 ms, about one second, since the log line can lag behind the client;
// success needs the exact count, so an extra request such as a followed redirect fails it.
bool WaitForRequests(const NginxServer& server, int count) {
  for (int i = 0; i < 50 && server.RequestCount() < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return server.RequestCount() == count;
}

// Of these only Usable, Changed and AtLimit pass the validator in the table below.
enum class Body {
  Usable,
  Changed,
  FirstCategoryEmpty,
  NotScrambled,
  Truncated,
  Empty,
  AtLimit,       // a usable catalogue padded to the download limit
  OverLimit,     // the same and one byte more
  TooManySpecs,  // well-formed specifications, one more than a catalogue holds
};

// A usable catalogue data file of exactly `size` bytes: JSON may end in blanks.
std::string PaddedCatalog(std::uint64_t size) {
  std::string json = UsableCatalogJson("served, padded");
  json.resize(static_cast<size_t>(size) - 4, ' ');  // after the 4-byte magic
  return ScrambledCatalog(json);
}
// Target contents: nothing, the old catalogue, the served bytes, or the first 30 bytes of the old
// one.
enum class File { None, Old, Served, Damaged };
// Short has six characters, Seven has seven unquoted, Quoted has those seven in quotes, and Served
// is whatever nginx sends.
enum class Etag { None, Served, Prior, Short, Seven, Quoted };

std::string BodyBytes(Body body) {
  switch (body) {
    case Body::Usable:
      return ScrambledCatalog(UsableCatalogJson("served"));
    case Body::Changed:
      return ScrambledCatalog(UsableCatalogJson("served, changed"));
    case Body::FirstCategoryEmpty:
      return ScrambledCatalog(
          R"({"categories": [{"id": "a", "specs": []}, {"id": "b", "specs": [{}]}]})");
    case Body::NotScrambled:
      return UsableCatalogJson("served");
    case Body::Truncated:
      return ScrambledCatalog(UsableCatalogJson("served")).substr(0, 50);
    case Body::Empty:
      return "";
    case Body::AtLimit:
      return PaddedCatalog(kMaxDownloadBytes);
    case Body::OverLimit:
      return PaddedCatalog(kMaxDownloadBytes + 1);
    case Body::TooManySpecs: {
      std::string json = R"({"categories": [{"id": "a", "specs": [)";
      // The loop runs for i from 0 to kMaxCatalogSpecs inclusive, one specification more than the
      // limit.
      for (size_t i = 0; i <= kMaxCatalogSpecs; ++i)
        json += (i ? "," : "") + std::string(R"({"name": "S", "width": 295, "height": 413})");
      return ScrambledCatalog(json + "]}]}");
    }
  }
  return "";
}

std::string EtagText(Etag etag, const NginxServer& server) {
  switch (etag) {
    case Etag::None:
      return "";
    case Etag::Served:
      return server.ServedEtag();
    case Etag::Prior:
      return "\"prior-etag\"";
    case Etag::Short:
      return "abc123";
    case Etag::Seven:
      return "abc1234";
    case Etag::Quoted:
      return "\"abc1234\"";
  }
  return "";
}

// Every failing row keeps the previous file and ends with no stored ETag, so the next refresh asks
// for the whole file; a 304 against a damaged file therefore fails, while a server sending no ETag
// leaves the prior one stored.
TEST(CatalogRefresh, DownloadWithEtagAgainstNginx) {
  NginxServer& server = NginxServer::Shared();
  ASSERT_TRUE(server.Start());
  // Leftovers from earlier runs would fail the temporary-file check at the end of each row.
  RemoveRefreshTempFiles();
  const std::string old = ScrambledCatalog(UsableCatalogJson("old"));
  const std::string damaged = old.substr(0, 30);

  struct Case {
    const char* name;
    Site site;
    Body body;
    File before;
    Etag etag;
    bool ok;
    const char* sent;    // If-None-Match seen by the server; null: no request expected
    const char* status;  // logged status; "" not checked
    File after;
    Etag etagAfter;
  };
  // A stored ETag is sent only while the target exists and only with at least seven characters,
  // and an unquoted one goes out wrapped in quotes.
  const Case cases[] = {
      {"first download", Site::Files, Body::Usable, File::None, Etag::None, true, "-", "200",
       File::Served, Etag::Served},
      {"unchanged", Site::Files, Body::Usable, File::Served, Etag::Served, true, "served", "304",
       File::Served, Etag::Served},
      {"changed", Site::Files, Body::Changed, File::Old, Etag::Prior, true, "\"prior-etag\"", "200",
       File::Served, Etag::Served},
      {"six-character ETag not sent", Site::Files, Body::Usable, File::Old, Etag::Short, true, "-",
       "200", File::Served, Etag::Served},
      {"seven-character ETag sent quoted", Site::Files, Body::Usable, File::Old, Etag::Seven, true,
       "\"abc1234\"", "200", File::Served, Etag::Served},
      {"quoted ETag sent unchanged", Site::Files, Body::Usable, File::Old, Etag::Quoted, true,
       "\"abc1234\"", "200", File::Served, Etag::Served},
      {"ETag not sent without the file", Site::Files, Body::Usable, File::None, Etag::Served, true,
       "-", "200", File::Served, Etag::Served},
      {"304 for a damaged file", Site::Files, Body::Usable, File::Damaged, Etag::Served, false,
       "served", "304", File::Damaged, Etag::None},
      {"first category without specifications", Site::Files, Body::FirstCategoryEmpty, File::Old,
       Etag::Prior, false, "\"prior-etag\"", "200", File::Old, Etag::None},
      {"body not scrambled", Site::Files, Body::NotScrambled, File::Old, Etag::Prior, false,
       "\"prior-etag\"", "200", File::Old, Etag::None},
      {"truncated body", Site::Files, Body::Truncated, File::Old, Etag::Prior, false,
       "\"prior-etag\"", "200", File::Old, Etag::None},
      {"empty body", Site::Files, Body::Empty, File::Old, Etag::Prior, false, "\"prior-etag\"",
       "200", File::Old, Etag::None},
      {"body at the size limit", Site::Files, Body::AtLimit, File::Old, Etag::Prior, true,
       "\"prior-etag\"", "200", File::Served, Etag::Served},
      {"body over the size limit", Site::Files, Body::OverLimit, File::Old, Etag::Prior, false,
       "\"prior-etag\"", "200", File::Old, Etag::None},
      {"body of too many specifications", Site::Files, Body::TooManySpecs, File::Old, Etag::Prior,
       false, "\"prior-etag\"", "200", File::Old, Etag::None},
      {"no ETag header, Etag ignored", Site::NoEtag, Body::Usable, File::Old, Etag::Prior, true,
       "\"prior-etag\"", "200", File::Served, Etag::Prior},
      {"server error", Site::Error, Body::Usable, File::Old, Etag::Prior, false, "\"prior-etag\"",
       "500", File::Old, Etag::None},
      {"redirect not followed", Site::Redirect, Body::Usable, File::Old, Etag::Prior, false,
       "\"prior-etag\"", "302", File::Old, Etag::None},
      {"server down", Site::Down, Body::Usable, File::Old, Etag::Prior, false, nullptr, "",
       File::Old, Etag::None},
      {"stalled server", Site::Stalled, Body::Usable, File::Old, Etag::Prior, false, nullptr, "",
       File::Old, Etag::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = FreshWorkDir("download");
    const std::string served = BodyBytes(c.body);
    WriteBytes(server.ServedFile(), served);
    DownloadRequest request;
    request.url = server.Url(c.site);
    request.target = WinPath(dir + "/data/categories_v2.dat");
    request.ini = WinPath(dir + "/data/vemo.ini");
    // The stalled site gets a 2-second timeout so its row fails quickly instead of waiting 60.
    request.timeoutS = c.site == Site::Stalled ? 2 : 60;
    // The request keeps only a pointer, so the validator must live until the download returns.
    const DownloadValidator validator = IsCatalogUsable;
    request.validator = &validator;
    const std::string before = c.before == File::Old       ? old
                               : c.before == File::Served  ? served
                               : c.before == File::Damaged ? damaged
                                                           : "";
    if (c.before != File::None) {
      WriteBytes(request.target, before);
    }
    const std::string etag = EtagText(c.etag, server);
    // With no ETag no settings file is written, so the request starts without one.
    if (!etag.empty()) {
      WriteBytes(request.ini, "[etag]\r\ncategories_v2.dat=" + etag + "\r\n");
    }
    const int requests = server.RequestCount();

    EXPECT_EQ(DownloadWithEtag(request), c.ok);

    // Only the down site is checked for sending nothing; the stalled row leaves the count
    // unchecked.
    if (c.sent == nullptr) {
      if (c.site == Site::Down) {
        EXPECT_EQ(server.RequestCount(), requests);
      }
    } else {
      ASSERT_TRUE(WaitForRequests(server, requests + 1));  // a redirect is not followed
      const std::string line = server.LastRequest();
      const std::string sent = c.sent;
      // The word served stands for the ETag nginx produced, which the table cannot know
      // beforehand.
      EXPECT_EQ(SentIfNoneMatch(line), sent == "served" ? server.ServedEtag() : sent) << line;
      EXPECT_EQ(LoggedStatus(line), c.status) << line;
    }
    const std::string after = c.after == File::Old       ? old
                              : c.after == File::Served  ? served
                              : c.after == File::Damaged ? damaged
                                                         : "";
    EXPECT_EQ(FileExists(request.target), c.after != File::None);
    EXPECT_EQ(ReadBytes(request.target), after);
    EXPECT_EQ(StoredEtagLine(request.ini), EtagText(c.etagAfter, server));
    EXPECT_FALSE(RefreshTempFilesExist());
  }
}

// The first progress argument is the total to download; after a complete download it equals the
// served body size.
TEST(CatalogRefresh, ProgressIsReported) {
  NginxServer& server = NginxServer::Shared();
  ASSERT_TRUE(server.Start());
  WriteBytes(server.ServedFile(), BodyBytes(Body::Usable));
  const std::string dir = FreshWorkDir("progress");
  DownloadRequest request;
  request.url = server.Url(Site::Files);
  request.target = WinPath(dir + "/categories_v2.dat");
  request.ini = WinPath(dir + "/vemo.ini");
  double total = 0;
  const ProgressFunction progress = [&total](double downloadTotal, double, double, double) {
    total = downloadTotal;
    return 0;
  };
  request.progress = &progress;
  ASSERT_TRUE(DownloadWithEtag(request));
  EXPECT_EQ(total, static_cast<double>(BodyBytes(Body::Usable).size()));
}

// A request with no URL, no target, or a target ending in a separator must fail.
TEST(CatalogRefresh, RefusesBadRequests) {
  const std::string dir = FreshWorkDir("refuse");
  struct Case {
    const char* name;
    const wchar_t* url;
    std::wstring target;
  };
  const Case cases[] = {
      {"no url", L"", WinPath(dir + "/a.dat")},
      {"no target", L"http://127.0.0.1:1/x", L""},
      {"target is a folder path", L"http://127.0.0.1:1/x", WinPath(dir + "/")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadRequest request;
    request.url = c.url;
    request.target = c.target;
    EXPECT_FALSE(DownloadWithEtag(request));
  }
}

// UpdateCatalog works on the data folder beside the running program.
class UpdateCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    data_ = GetExeDir() + L"\\data";
    RemoveTree(data_);
    WriteBytes(server_.ServedFile(), BodyBytes(Body::Usable));
  }
  void UseHost(const std::wstring& host) {
    // Each wide character is narrowed one by one, which keeps ASCII host text intact.
    WriteBytes(data_ + L"\\vemo.ini",
               "[cfg]\r\ncontent_host=" + std::string(host.begin(), host.end()) + "\r\n");
  }
  NginxServer& server_ = NginxServer::Shared();
  std::wstring data_;
};

// The first update downloads and stores nginx's ETag; the second sends it back, gets 304 and still
// reports success.
TEST_F(UpdateCatalogTest, RefreshesAndThenFindsItCurrent) {
  UseHost(server_.Host(Site::Files));
  const int requests = server_.RequestCount();
  ProgressFunction none;
  ASSERT_TRUE(UpdateCatalog(&none));
  EXPECT_EQ(ReadBytes(data_ + L"\\categories_v2.dat"), BodyBytes(Body::Usable));
  const std::string etag = server_.ServedEtag();
  EXPECT_EQ(StoredEtagLine(data_ + L"\\vemo.ini"), etag);
  // Waiting for the first log line keeps the later LastRequest from reading an older entry.
  ASSERT_TRUE(WaitForRequests(server_, requests + 1));
  EXPECT_TRUE(UpdateCatalog(&none));
  ASSERT_TRUE(WaitForRequests(server_, requests + 2));
  EXPECT_EQ(LoggedStatus(server_.LastRequest()), "304");
}

// While the test holds the named mutex, UpdateCatalog returns false with no request sent and no
// catalogue written.
TEST_F(UpdateCatalogTest, RefusesWhileAnotherRefreshRuns) {
  UseHost(server_.Host(Site::Files));
  const int requests = server_.RequestCount();
  NamedMutex running;
  ASSERT_TRUE(running.TryAcquire());
  ProgressFunction none;
  EXPECT_FALSE(UpdateCatalog(&none));
  EXPECT_EQ(server_.RequestCount(), requests);
  EXPECT_FALSE(FileExists(data_ + L"\\categories_v2.dat"));
}

// A host carrying a path and query is refused before any request.
TEST_F(UpdateCatalogTest, RefusesAHostThatIsNotPlain) {
  UseHost(server_.Host(Site::Files) + L"/elsewhere?");
  const int requests = server_.RequestCount();
  ProgressFunction none;
  EXPECT_FALSE(UpdateCatalog(&none));
  EXPECT_EQ(server_.RequestCount(), requests);
  // The mutex was released on the way out.
  NamedMutex next;
  // Acquiring it again shows the refused update released it.
  EXPECT_TRUE(next.TryAcquire());
}

}  // namespace
