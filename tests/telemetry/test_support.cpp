/*
 * Implements the test helpers: host paths for Wine, unique temporary folders, whole-file writes
 * and line reads, and the data folder beside the executable. It also runs the collector process,
 * which writes its port to a file that the constructor polls and logs decoded rows that Rows
 * filters.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/paths.h"

std::wstring HostPath(const char* path) {
  // Each byte is widened unchanged, so non-ASCII bytes do not become their Unicode characters.
  std::wstring out = L"Z:";
  for (const char* p = path; *p != '\0'; ++p)
    out.push_back(*p == '/' ? L'\\' : static_cast<wchar_t>(*p));
  return out;
}

std::wstring MakeTempDir(const wchar_t* prefix) {
  static int counter = 0;
  // The process id and a call counter keep folders apart between test processes and between calls.
  // Any leftover folder of the same name is removed first.
  std::wstring dir = GetTempDir() + L"\\" + prefix + std::to_wstring(GetCurrentProcessId()) + L"_" +
                     std::to_wstring(++counter);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void WriteTextFile(const std::wstring& path, const std::string& text) {
  // Binary mode keeps \r\n exactly as the tests write it.
  std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  out << text;
}

std::vector<std::string> ReadLines(const std::wstring& path) {
  // A missing file gives no lines rather than an error.
  std::ifstream in{std::filesystem::path(path)};
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

ExeDataDir::ExeDataDir() : path_(GetExeDir() + L"\\data") {
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ExeDataDir::~ExeDataDir() {
  std::error_code ignored;
  // Uses the error_code form, so a folder that cannot be removed does not throw from the
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

void ExeDataDir::Write(const wchar_t* name, const std::string& text) const {
  WriteTextFile(path_ + L"\\" + name, text);
}

void ExeDataDir::PointAtCollector(unsigned port) const {
  Write(L"vemo.ini", "[telemetry]\r\nhost=127.0.0.1:" + std::to_string(port) + "\r\n");
}

CollectorProcess::CollectorProcess(const std::wstring& arguments)
    : dir_(MakeTempDir(L"collector")), logPath_(dir_ + L"\\log.txt") {
  std::wstring portFile = dir_ + L"\\port.txt";
  std::wstring command = L"\"" + HostPath(COLLECTOR_EXE) + L"\" --port-file \"" + portFile +
                         L"\" --log \"" + logPath_ + L"\" --lifetime-s 90 " + arguments;
  STARTUPINFOW startup = {sizeof(startup)};
  // CreateProcessW may write into the command line, hence the mutable &command[0].
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &process_)) {
    ADD_FAILURE() << "collector did not start: error " << GetLastError();
    return;
  }
  // Polls the port file every 25 ms for up to 200 tries, about five seconds. A failure leaves
  // port_ at 0.
  for (int i = 0; i < 200 && port_ == 0; ++i) {
    std::vector<std::string> lines = ReadLines(portFile);
    if (!lines.empty())
      port_ = static_cast<unsigned>(std::stoul(lines[0]));
    else
      Sleep(25);
  }
  if (port_ == 0)
    ADD_FAILURE() << "collector gave no port";
}

CollectorProcess::~CollectorProcess() {
  // hProcess stays null when CreateProcessW failed, because process_ starts zeroed.
  if (process_.hProcess != nullptr) {
    TerminateProcess(process_.hProcess, 0);
    WaitForSingleObject(process_.hProcess, 5000);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::vector<std::string> CollectorProcess::Rows() const {
  std::vector<std::string> rows;
  for (const std::string& line : Log()) {
    // rfind at position 0 is a prefix test.
    if (line.rfind("row ", 0) == 0 || line.rfind("body bad", 0) == 0)
      rows.push_back(line);
  }
  return rows;
}
