#pragma once
// The catalogue refresh: an HTTP GET of the newest catalogue from the content
// server with ETag caching. The ETag of the last accepted file is kept in
// data/vemo.ini [etag] and sent back as If-None-Match, so an unchanged catalogue
// costs a 304 and no transfer. A download replaces the old file only once it is
// complete, within its size limit, and loads as a usable catalogue; every
// failure forgets the stored ETag, so the next refresh fetches the whole file.
// Redirects are not followed.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <curlpp/Options.hpp>

using ProgressFunction = std::function<int(double, double, double, double)>;
using DownloadValidator = std::function<bool(const std::wstring& path)>;

// The longest body a download takes, far above today's catalogue (17 KB): a
// longer one ends the transfer as a failure before it fills the disk.
inline constexpr std::uint64_t kMaxDownloadBytes = 4ull << 20;

struct DownloadRequest {
  std::int32_t connectTimeoutS = 10;
  std::int32_t timeoutS = 60;  // the whole transfer
  std::uint64_t maxBytes = kMaxDownloadBytes;
  std::wstring url;
  const DownloadValidator* validator = nullptr;  // not owned; judges the downloaded file
  const ProgressFunction* progress = nullptr;    // not owned
  std::wstring target;                           // the file to replace
  std::wstring ini;                              // keeps the ETags

  // False when url or its UTF-8 form is empty.
  bool ApplyUrl(curlpp::options::Url& option) const;
  // The stored ETag as UTF-8 (at most 63 characters), or "".
  std::string ReadEtag(const std::wstring& name) const;
  // Refuses an empty name or value, and a value with control characters (it
  // could start new lines in the settings file). A value longer than a read
  // gives back (63 characters) is refused and the stored one removed.
  bool WriteEtag(const std::wstring& name, const std::wstring& value) const;
  void RemoveEtag(const std::wstring& name) const;
};

using HeaderMap = std::map<std::wstring, std::wstring>;

// Adds one "Name: value" response line; lines without exactly one ":" are dropped.
void ParseHeaderLine(HeaderMap& headers, const std::string& line);

bool DownloadWithEtag(DownloadRequest& request);

// LoadCatalog succeeds and the first category has a specification.
bool IsCatalogUsable(const std::wstring& path);

std::wstring CatalogRemotePath();  // "categories/v2.dat"

// The content server's host (name or address, optional ":port") from [cfg]
// "content_host" of the settings file, else kDefaultContentHost; "" when the
// setting is not a plain host, so that it cannot change the URL's path.
inline constexpr wchar_t kDefaultContentHost[] = L"dl.lumidor.com";
std::wstring ReadContentHost(const std::wstring& ini);

// The whole refresh into data/categories_v2.dat beside the program, under the
// catalogue mutex. True when the catalogue is current (a new file accepted, or
// a 304 with the present file usable); false at once while another refresh runs.
bool UpdateCatalog(ProgressFunction* progress);
