/*
 * Runs one nginx process on loopback as a shared test fixture. Start() stops a server left by an
 * earlier run and makes a fresh work folder. It reserves seven ports, one per Site indexed by the
 * enum's value, writes the config and an empty served file, launches nginx, and waits until the
 * Files port accepts. Tests read the access log through LastRequest and RequestCount, and a global
 * environment stops the server when the program ends.
 */
#include "nginx_server.h"

#include <windows.h>
#include <winsock2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>
#include <vector>

#include "test_files.h"

namespace {

constexpr char kRemotePath[] = "/darovare/morvane/categories/v2.dat";

// Free loopback ports: all bound at once so they differ, then released.
bool FindFreePorts(int* ports, int count) {
  // Each socket binds port 0 so the system chooses a port, which getsockname reads back.
  std::vector<SOCKET> sockets;
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    ok = s != INVALID_SOCKET && bind(s, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
         getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ports[i] = ntohs(address.sin_port);
    sockets.push_back(s);
  }
  for (SOCKET s : sockets) {
    closesocket(s);
  }
  return ok;
}

bool Accepts(int port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(port));
  // A refused or failed connect counts as not accepting.
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  closesocket(s);
  return ok;
}

bool WaitFor(int port, bool accepting) {
  // Up to 100 checks 100 ms apart, about 10 s before giving up.
  for (int i = 0; i < 100; ++i) {
    if (Accepts(port) == accepting) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

std::string Config(const std::string& dir, const int* ports) {
  const auto listen = [&](Site site) {
    return "listen 127.0.0.1:" + std::to_string(ports[static_cast<int>(site)]) + ";";
  };
  const std::string root = "root " + dir + "/root;";
  std::ostringstream c;
  c << "daemon on;\nmaster_process off;\npid " << dir << "/nginx.pid;\n"
    << "error_log " << dir << "/error.log;\nevents { worker_connections 64; }\nhttp {\n";
  for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    c << "  " << kind << "_temp_path " << dir << "/tmp/" << kind << ";\n";
  }
  // The probe format logs the URI, the If-None-Match header in quotes, and the status, which is
  // the line LastRequest returns; Site::Down gets no server block, so its reserved port stays
  // unbound.
  c << "  log_format probe '$request_uri \"$http_if_none_match\" $status';\n"
    << "  access_log " << dir << "/access.log probe;\n"
    << "  server { " << listen(Site::Files) << " " << root << " }\n"
    << "  server { " << listen(Site::NoEtag) << " " << root
    << " etag off; add_header Etag '\"abcdef123\"' always; }\n"
    << "  server { " << listen(Site::Error) << " return 500; }\n"
    << "  server { " << listen(Site::Redirect)
    << " return 302 http://127.0.0.1:" << ports[static_cast<int>(Site::Files)] << kRemotePath
    << "; }\n"
    << "  server { " << listen(Site::Stalled) << " " << root << " limit_rate 1; }\n"
    << "  server { " << listen(Site::Slow) << " " << root << " limit_rate 4k; }\n"
    << "}\n";
  return c.str();
}

// Stops the shared server when the test program ends.
class NginxEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { NginxServer::Shared().Stop(); }
};
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new NginxEnvironment);

}  // namespace

NginxServer& NginxServer::Shared() {
  static NginxServer server;
  return server;
}

bool NginxServer::RunNginx(const std::string& arguments) const {
  // Wine starts Unix programs through CreateProcessW, but the handle it gives
  // cannot be waited on: readiness is checked on the ports instead.
  std::wstring command = WinPath(LUMIDOR_NGINX).substr(2) + L" -p " + WinPath(dir_).substr(2) +
                         L" -c " + WinPath(dir_ + "/nginx.conf").substr(2) + L" -e " +
                         WinPath(dir_ + "/error.log").substr(2) + L" " +
                         std::wstring(arguments.begin(), arguments.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  const std::wstring program = WinPath(LUMIDOR_NGINX).substr(2);
  // The program path is repeated as the command line's first token, since the command line still
  // supplies argv[0]; command.data() is passed because CreateProcessW may write into that buffer.
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  // Both handles are closed at once; Start and Stop learn the outcome from the Files port instead.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

bool NginxServer::Start() {
  if (running_) {
    return true;
  }
  WSADATA wsa;
  // Winsock must be started before FindFreePorts and Accepts create sockets.
  WSAStartup(MAKEWORD(2, 2), &wsa);
  // A server left by a test program that did not end normally.
  dir_ = std::string(LUMIDOR_ENGINE_TEST_WORK) + "/nginx";
  // A non-empty pid file at the fixed work path means nginx may still run from a program that
  // ended early, so it is told to stop and given 300 ms.
  if (!ReadBytes(WinPath(dir_ + "/nginx.pid")).empty()) {
    RunNginx("-s stop");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  dir_ = FreshWorkDir("nginx");
  if (!FindFreePorts(ports_, 7)) {
    return false;
  }
  WriteBytes(WinPath(dir_ + "/nginx.conf"), Config(dir_, ports_));
  for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    CreateDirectoryW(WinPath(dir_ + "/tmp").c_str(), nullptr);
    CreateDirectoryW(WinPath(dir_ + "/tmp/" + kind).c_str(), nullptr);
  }
  WriteBytes(ServedFile(), "");
  // running_ turns true only when the launch succeeded and the Files port accepts within the wait.
  running_ = RunNginx("") && WaitFor(ports_[static_cast<int>(Site::Files)], true);
  return running_;
}

void NginxServer::Stop() {
  if (running_) {
    RunNginx("-s stop");
    // Waits until the Files port stops accepting connections.
    WaitFor(ports_[static_cast<int>(Site::Files)], false);
    running_ = false;
  }
}

std::wstring NginxServer::Host(Site site) const {
  return L"127.0.0.1:" + std::to_wstring(ports_[static_cast<int>(site)]);
}

std::wstring NginxServer::Url(Site site) const {
  const std::string path = kRemotePath;
  return L"http://" + Host(site) + std::wstring(path.begin(), path.end());
}

std::wstring NginxServer::ServedFile() const {
  return WinPath(dir_ + "/root" + kRemotePath);
}

std::string NginxServer::ServedEtag() const {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(ServedFile().c_str(), GetFileExInfoStandard, &data)) {
    return "";
  }
  const auto written =
      (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime;
  // The subtraction moves FILETIME's 100 ns count from its own epoch to the Unix epoch, and the
  // division gives seconds; a 26-byte file written 4096 s after the Unix epoch gives "1000-1a" in
  // quotes.
  const unsigned long long unixSeconds = (written - 116444736000000000ull) / 10000000ull;
  const unsigned long long size =
      (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  char text[64];
  std::snprintf(text, sizeof(text), "\"%llx-%llx\"", unixSeconds, size);
  return text;
}

std::string NginxServer::LastRequest() const {
  std::string log = ReadBytes(WinPath(dir_ + "/access.log"));
  // Trailing newlines are dropped first so the last line is found rather than an empty one; a
  // one-line log is returned whole, and an empty log gives "".
  while (!log.empty() && log.back() == '\n') {
    log.pop_back();
  }
  return log.substr(log.rfind('\n') == std::string::npos ? 0 : log.rfind('\n') + 1);
}

int NginxServer::RequestCount() const {
  const std::string log = ReadBytes(WinPath(dir_ + "/access.log"));
  int lines = 0;
  for (char c : log) {
    // nginx ends each access log line with a newline, so lines counts requests.
    lines += c == '\n';
  }
  return lines;
}
