/*
 * Refreshes the catalogue over HTTP with ETag revalidation. UpdateCatalog takes the catalogue
 * mutex, reads the content host from data/vemo.ini, builds the URL and passes a DownloadRequest to
 * DownloadWithEtag, which streams the body to a file named after the target in the temp folder,
 * checks its size and the validator, and moves it over the target. The stored ETag, kept in the
 * ini's "etag" section under the target's file name, is sent as If-None-Match only while the
 * target exists, and a 304 keeps the old file after validating it again. DownloadGuard deletes the
 * temporary file on every exit after it is opened and forgets the ETag when the download did not
 * succeed, so the next request is unconditional.
 */
#include "engine/catalog_refresh.h"

#include <windows.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <list>
#include <vector>

#include <curlpp/Easy.hpp>
#include <curlpp/Infos.hpp>

#include "core/format.h"
#include "core/paths.h"
#include "core/text.h"
#include "engine/catalog.h"

namespace {

constexpr unsigned kUtf8 = kis::str::kUtf8CodePage;
constexpr wchar_t kEtagSection[] = L"etag";
constexpr size_t kEtagBufferChars = 64;  // 63 characters and the terminator
// A stored ETag shorter than this is not sent, and the request is then unconditional.
constexpr size_t kMinSentEtagLength = 7;

// A value holding CR, LF or any other control character is refused before it reaches the ini file.
bool HasControlCharacter(const std::wstring& text) {
  for (wchar_t c : text) {
    if (c < 0x20 || c == 0x7F) {
      return true;
    }
  }
  return false;
}

// A host name or address with an optional port: nothing that could start a path,
// a query or user information in the URL.
bool IsPlainHost(const std::wstring& host) {
  // "host.example:8080" passes; "user@host", ":80", "host:0", "host:123456" and bracketed IPv6
  // addresses do not, since only ASCII letters, digits, dots and hyphens may form the name.
  const size_t colon = host.find(L':');
  const std::wstring name = host.substr(0, colon);
  if (name.empty()) {
    return false;
  }
  for (wchar_t c : name) {
    const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                    (c >= L'0' && c <= L'9') || c == L'.' || c == L'-';
    if (!ok) {
      return false;
    }
  }
  if (colon == std::wstring::npos) {
    return true;
  }
  const std::wstring port = host.substr(colon + 1);
  // At most five digits, so wcstoul cannot overflow before the range check.
  if (port.empty() || port.size() > 5) {
    return false;
  }
  for (wchar_t c : port) {
    if (c < L'0' || c > L'9') {
      return false;
    }
  }
  const unsigned long number = std::wcstoul(port.c_str(), nullptr, 10);
  return number > 0 && number <= 65535;
}

// Needs a non-empty etag (front and back); the caller sends only ones of seven or more characters.
// "abcdefg" gives If-None-Match: "abcdefg", and an already quoted value is kept as it is.
std::string IfNoneMatchHeader(const std::string& etag) {
  std::string header = "If-None-Match: ";
  if (etag.front() != '"') {
    header += '"';
  }
  header += etag;
  if (etag.back() != '"') {
    header += '"';
  }
  return header;
}

// Lives for one download once the temporary file is open: deletes it at the end
// and, unless the download was committed, forgets the stored ETag.
struct DownloadGuard {
  const DownloadRequest* request;  // not owned
  bool committed;
  std::wstring name;
  std::wstring tmp;

  ~DownloadGuard() {
    DeleteFileW(tmp.c_str());
    if (!committed) {
      request->RemoveEtag(name);
    }
  }
};

}  // namespace

// On false the option is left unset; a URL that does not convert to UTF-8 also gives false.
bool DownloadRequest::ApplyUrl(curlpp::options::Url& option) const {
  if (url.empty()) {
    return false;
  }
  const std::string utf8 = WStringToMultiByte(url, kUtf8);
  if (utf8.empty()) {
    return false;
  }
  option.setValue(utf8);
  return true;
}

std::string DownloadRequest::ReadEtag(const std::wstring& name) const {
  if (target.empty() || name.empty() || ini.empty() || !FileExists(ini)) {
    return "";
  }
  wchar_t buffer[kEtagBufferChars] = {};
  // The buffer holds 63 characters; WriteEtag refuses longer values, so what is read back is
  // whole.
  GetPrivateProfileStringW(kEtagSection, name.c_str(), L"", buffer, kEtagBufferChars, ini.c_str());
  return WStringToMultiByte(buffer, kUtf8);
}

bool DownloadRequest::WriteEtag(const std::wstring& name, const std::wstring& value) const {
  // An absent ETag header reaches here as "" and is not stored.
  if (name.empty() || value.empty() || HasControlCharacter(value)) {
    return false;
  }
  // A longer one would be read back cut, and would no longer name the file:
  // the stored one is forgotten instead, so the next refresh is whole.
  if (value.size() >= kEtagBufferChars) {
    RemoveEtag(name);
    return false;
  }
  // The ini's folder is created first, so the first stored ETag can create the file.
  CreateDirectories(GetParentDir(ini));
  return WritePrivateProfileStringW(kEtagSection, name.c_str(), value.c_str(), ini.c_str()) != 0;
}

void DownloadRequest::RemoveEtag(const std::wstring& name) const {
  if (!name.empty() && !ini.empty() && FileExists(ini)) {
    // A null value deletes the key; a missing ini is left uncreated.
    WritePrivateProfileStringW(kEtagSection, name.c_str(), nullptr, ini.c_str());
  }
}

void ParseHeaderLine(HeaderMap& headers, const std::string& line) {
  if (line.empty()) {
    return;
  }
  // Only lines that split into exactly two parts become headers; the others, such as the blank
  // line closing the headers, are ignored.
  const std::vector<std::string> parts = SplitString(line);
  if (parts.size() != 2) {
    return;
  }
  const std::wstring name = MultiByteToWString(parts[0], kUtf8);
  if (name.empty()) {
    return;
  }
  std::wstring value = MultiByteToWString(parts[1], kUtf8);
  // Trailing CR and LF and one leading space are removed; a later header of the same name replaces
  // an earlier one.
  while (!value.empty() && (value.back() == L'\r' || value.back() == L'\n')) {
    value.pop_back();
  }
  if (!value.empty() && value.front() == L' ') {
    value.erase(0, 1);
  }
  if (!value.empty()) {
    headers[name] = value;
  }
}

bool DownloadWithEtag(DownloadRequest& request) {
  if (request.url.empty() || request.target.empty()) {
    return false;
  }
  const std::wstring dir = GetParentDir(request.target);
  const std::wstring name = GetFileName(request.target);
  if (dir.empty() || name.empty()) {
    return false;
  }
  curlpp::options::Url urlOption;
  if (!request.ApplyUrl(urlOption)) {
    return false;
  }
  const std::string etag = request.ReadEtag(name);
  std::wstring tmp = GetTempDir();
  JoinPath(tmp, name);
  tmp += FormatString(L".{}", static_cast<std::int64_t>(_time64(nullptr)));
  // Returns before this point leave nothing to delete and keep the stored ETag.
  if (!CreateDirectories(dir)) {
    return false;
  }
  std::ofstream file(std::filesystem::path(tmp), std::ios::out | std::ios::binary);
  if (!file.is_open()) {
    return false;
  }

  // Built only once the temporary file is open, so its destructor always has a file to delete.
  DownloadGuard guard{&request, false, name, tmp};
  bool ok = false;
  try {
    HeaderMap headers;
    curlpp::Easy easy;
    easy.setOpt(curlpp::options::ConnectTimeout(request.connectTimeoutS));
    easy.setOpt(curlpp::options::Timeout(request.timeoutS));
    easy.setOpt(urlOption);
    // Without the target a 304 would leave no file, so the ETag is sent only when the target
    // exists.
    if (etag.size() >= kMinSentEtagLength && FileExists(request.target)) {
      easy.setOpt(curlpp::options::HttpHeader(std::list<std::string>{IfNoneMatchHeader(etag)}));
    }
    easy.setOpt(curlpp::options::HeaderFunction([&headers](char* data, size_t size, size_t count) {
      if (data != nullptr && size == 1 && count != 0) {
        ParseHeaderLine(headers, std::string(data, count));
      }
      // Returning the full count keeps the transfer going; libcurl hands the callback one header
      // line per call.
      return size * count;
    }));
    // A failing disk write does not stop the transfer: the size check and the
    // validator judge the file afterwards. A body over the limit does: a
    // short count makes libcurl end the transfer with an error.
    std::uint64_t received = 0;
    easy.setOpt(curlpp::options::WriteFunction(
        [&file, &received, limit = request.maxBytes](char* data, size_t size, size_t count) {
          if (data != nullptr && size == 1 && count != 0) {
            // received never exceeds limit, so the subtraction cannot wrap: with limit 100 and 90
            // received, a 20-byte chunk gives 0, and perform then fails and ends in the catch.
            if (count > limit - received) {
              return size_t{0};
            }
            received += count;
            file.write(data, static_cast<std::streamsize>(count));
          }
          return size * count;
        }));
    if (request.progress != nullptr && *request.progress) {
      // libcurl calls the progress function only with NoProgress turned off.
      easy.setOpt(curlpp::options::NoProgress(false));
      easy.setOpt(curlpp::options::ProgressFunction(*request.progress));
    }
    easy.perform();
    // Closed before the size check so every buffered byte is on disk.
    file.close();

    const long code = curlpp::infos::ResponseCode::get(easy);
    const bool validate = request.validator != nullptr && *request.validator;
    if (code == 200) {
      const std::uint64_t size = GetFileSize64(tmp);
      // MOVEFILE_COPY_ALLOWED lets the move cross volumes from the temp folder; comparing the
      // target's size afterwards checks the copy was whole.
      ok = size != 0 && (!validate || (*request.validator)(tmp)) &&
           MoveFileExW(tmp.c_str(), request.target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) &&
           GetFileSize64(request.target) == size;
      if (ok) {
        // The ETag is stored only after the new file is in place.
        request.WriteEtag(name, headers[L"ETag"]);
      }
    } else if (code == 304) {
      // A 304 carries no body; the existing target is validated again. Any other status leaves ok
      // false, and the guard forgets the ETag.
      ok = !validate || (*request.validator)(request.target);
    }
  } catch (...) {
    file.close();
    ok = false;
  }
  guard.committed = ok;
  return ok;
}

bool IsCatalogUsable(const std::wstring& path) {
  if (path.empty()) {
    return false;
  }
  std::vector<Category> categories;
  // Usable means it loads, has at least one category, and the first category has specifications.
  return LoadCatalog(path, categories) && !categories.empty() && !categories.front().specs.empty();
}

// The remote path puts the version in a folder, while the local file name joins it with an
// underscore.
std::wstring CatalogRemotePath() {
  return FormatString(L"{}/{}{}", L"categories", L"v2", L".dat");
}

std::wstring ReadContentHost(const std::wstring& ini) {
  // A missing key gives kDefaultContentHost; a host that fails IsPlainHost gives "" and
  // UpdateCatalog stops.
  wchar_t buffer[256] = {};
  GetPrivateProfileStringW(L"cfg", L"content_host", kDefaultContentHost, buffer,
                           static_cast<DWORD>(std::size(buffer)), ini.c_str());
  const std::wstring host = buffer;
  return IsPlainHost(host) ? host : L"";
}

bool UpdateCatalog(ProgressFunction* progress) {
  NamedMutex mutex;
  // Held for the whole download, so LoadCurrentCatalog passes over the versioned file meanwhile; a
  // second update while it is held returns false.
  if (!mutex.TryAcquire()) {
    return false;
  }
  std::wstring data = GetExeDir();
  if (data.empty()) {
    return false;
  }
  JoinPath(data, L"data");
  std::wstring ini = data;
  JoinPath(ini, L"vemo.ini");
  const std::wstring host = ReadContentHost(ini);
  if (host.empty()) {
    return false;
  }
  // The request keeps its address, so the validator must outlive DownloadWithEtag, as this local
  // does.
  const DownloadValidator validator = IsCatalogUsable;
  DownloadRequest request;
  request.url = FormatString(L"http://{}/darovare/morvane/{}", host, CatalogRemotePath());
  request.validator = &validator;
  request.progress = progress != nullptr && *progress ? progress : nullptr;
  request.target = data;
  // The same file LoadCurrentCatalog prefers.
  JoinPath(request.target, CatalogFileName());
  request.ini = ini;
  return DownloadWithEtag(request);
}
