#pragma once
// Helpers shared by the telemetry tests: built stand-ins, temporary folders,
// the loopback collector process and the files beside the test executable.

#include <windows.h>

#include <string>
#include <vector>

// A path of the build tree (a host path) in the form Wine opens.
std::wstring HostPath(const char* path);
std::wstring MakeTempDir(const wchar_t* prefix);
void WriteTextFile(const std::wstring& path, const std::string& text);
std::vector<std::string> ReadLines(const std::wstring& path);

// "data" beside the test executable, holding the INI files the client reads;
// removed again on destruction.
class ExeDataDir {
 public:
  ExeDataDir();
  ~ExeDataDir();
  void Write(const wchar_t* name, const std::string& text) const;
  void PointAtCollector(unsigned port) const;
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
};

// The loopback collector stand-in, started with extra arguments and ended on
// destruction.
class CollectorProcess {
 public:
  explicit CollectorProcess(const std::wstring& arguments = L"");
  ~CollectorProcess();
  unsigned Port() const { return port_; }
  // The log lines written so far.
  std::vector<std::string> Log() const { return ReadLines(logPath_); }
  // Only the lines of decoded rows and bad bodies.
  std::vector<std::string> Rows() const;

 private:
  std::wstring dir_;
  std::wstring logPath_;
  PROCESS_INFORMATION process_ = {};
  unsigned port_ = 0;
};
