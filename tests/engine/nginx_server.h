#pragma once
// nginx on loopback for the refresh tests: one process, one port per behaviour,
// serving a fixture folder that holds the remote catalogue. nginx makes the
// ETags and answers If-None-Match itself; its access log records what each
// request sent. Started on first use, stopped when the test program ends.

#include <string>

enum class Site {
  Files,     // the fixture folder with ETags
  NoEtag,    // the same files without "ETag", with an "Etag" header instead
  Error,     // 500 for everything
  Redirect,  // 302 to Files
  Stalled,   // the files at 1 byte per second
  Slow,      // the files at 4 KB per second
  Down,      // a port nothing listens on
};

class NginxServer {
 public:
  static NginxServer& Shared();

  std::wstring Host(Site site) const;  // "127.0.0.1:port"
  std::wstring Url(Site site) const;   // the remote catalogue's URL there
  std::wstring ServedFile() const;     // the fixture file behind the URL (Windows path)
  // The ETag nginx gives the served file: "mtime-size" in hexadecimal, quoted.
  std::string ServedEtag() const;
  // The access log's last line: uri "If-None-Match" status; "" before any request.
  std::string LastRequest() const;
  int RequestCount() const;

  // False when nginx (Debian's nginx-light) did not start; see work/nginx/error.log.
  bool Start();
  void Stop();

 private:
  NginxServer() = default;
  bool RunNginx(const std::string& arguments) const;

  std::string dir_;
  int ports_[7] = {};
  bool running_ = false;
};
