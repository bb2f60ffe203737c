#pragma once
// What an engine run printed that the program reads: its last "error: " line.

#include <string>

// Fed the run's output in pieces as they arrive (a line may span pieces).
class EngineErrorLine {
 public:
  void Feed(const std::string& piece);
  // The text after "error: " of the last such line; empty when none came.
  std::string Message() const;

 private:
  std::string line_;  // the line not ended yet
  std::string message_;
};
