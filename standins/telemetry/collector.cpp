// Loopback telemetry collector: accepts POST /c/v2/, checks the body's header
// and CRC-32, decodes each row by its table's schema, logs what it decoded
// and answers with the reply it was told to give.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every byte of a string field's text is XORed with this on the wire, so applying it again while
// decoding restores the text.
constexpr uint8_t kStringMask = 0x6B;
// The body header is a 2-byte total length, a 1-byte kind, a 4-byte code, a 2-byte row count and a
// 4-byte CRC: 2+1+4+2+4 = 13 bytes.
constexpr size_t kHeaderSize = 13;

struct Options {
  std::wstring portFile;
  std::wstring logFile;
  // Chooses the reply; requests numbered below rejectFirst (counted from 0) get result=0 whatever
  // the mode.
  std::string mode = "ok";
  int rejectFirst = 0;
  int delayMs = 0;
  // A detached thread ends the process with exit code 3 after this many seconds.
  int lifetimeSeconds = 120;
};

// Field lists by table id; types as the schema words.
const std::map<int, std::vector<std::pair<std::string, std::string>>>& Schemas() {
  // Fields are decoded in the listed order and a row carries no length of its own, so a list that
  // differs from the sender's shifts every later row. Any type other than byte, short or int is
  // read as length-prefixed bytes.
  static const std::map<int, std::vector<std::pair<std::string, std::string>>> schemas = {
      {1,
       {{"uuid", "uuid"},
        {"tid1", "int"},
        {"tid2", "int"},
        {"tod1", "int"},
        {"tod2", "int"},
        {"type", "byte"},
        {"try_no", "short"},
        {"iid", "int"},
        {"collect_time", "int"},
        {"lastver", "int"},
        {"svrid", "string"},
        {"wtod2", "string"},
        {"installtime", "string"},
        {"osver", "string"},
        {"unionsvrid", "string"},
        {"publicsvrid", "string"}}},
      {183, {{"show", "byte"}, {"func", "byte"}, {"ver", "byte"}, {"temp", "int"}}},
      {169,
       {{"egid", "byte"}, {"result", "byte"}, {"rate", "int"}, {"level", "byte"}, {"ver", "byte"}}},
  };
  return schemas;
}

// Reflected CRC-32 (polynomial 0xEDB88320, all-ones start, final inversion) over data[from..]. 0u
// - (crc & 1) is all ones only when the low bit is set, so the polynomial is XORed in only then.
uint32_t Crc32(const std::string& data, size_t from) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = from; i < data.size(); ++i) {
    crc ^= static_cast<uint8_t>(data[i]);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Little-endian reads bounded by end_. It keeps a reference to the string, which must outlive the
// reader.
class Reader {
 public:
  Reader(const std::string& data, size_t pos, size_t end) : data_(data), pos_(pos), end_(end) {}
  bool Uint(unsigned bytes, uint64_t& out) {
    // end_ - pos_ cannot wrap, because pos_ only ever advances by amounts already checked against
    // end_.
    if (end_ - pos_ < bytes)
      return false;
    out = 0;
    for (unsigned i = 0; i < bytes; ++i)
      out |= static_cast<uint64_t>(static_cast<uint8_t>(data_[pos_ + i])) << (8 * i);
    pos_ += bytes;
    return true;
  }
  bool Bytes(std::string& out) {
    uint64_t length = 0;
    // The 2-byte prefix caps a field at 65,535 bytes. When the length check fails the prefix has
    // already been consumed, but callers then give up on the whole body.
    if (!Uint(2, length) || end_ - pos_ < length)
      return false;
    out = data_.substr(pos_, length);
    pos_ += length;
    return true;
  }
  size_t Pos() const { return pos_; }

 private:
  const std::string& data_;
  size_t pos_;
  size_t end_;
};

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    out += digits[static_cast<uint8_t>(c) >> 4];
    out += digits[static_cast<uint8_t>(c) & 15];
  }
  return out;
}

// Decodes one row at the reader; the row ends where its schema ends.
bool DecodeRow(Reader& in, std::string& line, std::string& error) {
  uint64_t table = 0;
  // A row starts with its table id as a 2-byte value.
  if (!in.Uint(2, table)) {
    error = "short row";
    return false;
  }
  auto schema = Schemas().find(static_cast<int>(table));
  if (schema == Schemas().end()) {
    error = "unknown table " + std::to_string(table);
    return false;
  }
  std::ostringstream out;
  out << "row " << table;
  for (const auto& [name, type] : schema->second) {
    uint64_t value = 0;
    std::string text;
    bool ok = true;
    if (type == "byte")
      ok = in.Uint(1, value);
    else if (type == "short")
      ok = in.Uint(2, value);
    else if (type == "int")
      ok = in.Uint(4, value);
    else
      ok = in.Bytes(text);
    if (!ok) {
      error = "row " + std::to_string(table) + " cut at " + name;
      return false;
    }
    out << ' ' << name << '=';
    if (type == "string") {
      for (char& c : text)
        c = static_cast<char>(c ^ kStringMask);
      out << text;
    } else if (type == "uuid") {
      // A 16-byte uuid prints as 32 lowercase hex digits; any other length prints as its raw
      // bytes.
      out << (text.size() == 16 ? Hex(text) : text);
    } else {
      out << value;
    }
  }
  line = out.str();
  return true;
}

// The decoded rows, one line each, or a line saying why the body is bad.
std::vector<std::string> DecodeBody(const std::string& body) {
  // Checked first, so the header reads below cannot fail and their results can be ignored.
  if (body.size() < kHeaderSize)
    return {"body bad short"};
  Reader header(body, 0, body.size());
  uint64_t total = 0, kind = 0, code = 0, count = 0, crc = 0;
  header.Uint(2, total);
  header.Uint(1, kind);
  header.Uint(4, code);
  header.Uint(2, count);
  header.Uint(4, crc);
  // total is only two bytes, so a body over 65,535 bytes always fails here.
  if (total != body.size())
    return {"body bad length"};
  if (kind != 2 || code != 3)
    return {"body bad kind"};
  // The CRC covers only what follows the header, that is, the rows.
  if (crc != Crc32(body, kHeaderSize))
    return {"body bad crc"};
  std::vector<std::string> lines;
  Reader rows(body, kHeaderSize, body.size());
  for (uint64_t i = 0; i < count; ++i) {
    std::string line, error;
    if (!DecodeRow(rows, line, error))
      return {"body bad " + error};
    lines.push_back(line);
  }
  // The counted rows must use up exactly the body.
  if (rows.Pos() != body.size())
    return {"body bad trailing bytes"};
  // The summary line goes first and is written only when every row decoded.
  lines.insert(lines.begin(), "body ok rows=" + std::to_string(count));
  return lines;
}

// Reads until the blank line ending the header plus Content-Length more bytes have arrived;
// without Content-Length the body is empty. False when the peer closes or recv fails first.
bool ReadRequest(SOCKET client, std::string& path, std::string& body) {
  std::string data;
  char buffer[4096];
  size_t headerEnd = std::string::npos;
  size_t length = 0;
  while (true) {
    if (headerEnd == std::string::npos) {
      headerEnd = data.find("\r\n\r\n");
      if (headerEnd != std::string::npos) {
        std::string head = data.substr(0, headerEnd);
        std::istringstream lines(head);
        std::string method;
        lines >> method >> path;
        // Lowercased only after the method and path are taken, so the path keeps its case while
        // header names match in any case.
        for (char& c : head)
          c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        size_t at = head.find("content-length:");
        if (at != std::string::npos)
          length = strtoul(head.c_str() + at + 15, nullptr, 10);
        if (head.find("expect: 100-continue") != std::string::npos)
          send(client, "HTTP/1.1 100 Continue\r\n\r\n", 25, 0);
        headerEnd += 4;
      }
    }
    // Bytes past the declared length are ignored.
    if (headerEnd != std::string::npos && data.size() - headerEnd >= length) {
      body = data.substr(headerEnd, length);
      return true;
    }
    int got = recv(client, buffer, sizeof(buffer), 0);
    if (got <= 0)
      return false;
    data.append(buffer, got);
  }
}

// A 7-byte reply header: 2-byte total size, kind 2, then the CRC-32 of the text; rightCrc false
// flips the CRC's lowest bit. Example: the 18-byte accepted text gives size 25, so out[0] = 25 and
// out[1] = 0.
std::string Framed(const std::string& text, bool rightCrc) {
  std::string out(7, '\0');
  out += text;
  // The CRC starts at offset 7, so filling the size bytes afterwards does not change it.
  uint32_t crc = Crc32(out, 7) ^ (rightCrc ? 0 : 1);
  out[0] = static_cast<char>(out.size() & 0xFF);
  out[1] = static_cast<char>(out.size() >> 8);
  out[2] = 2;
  for (int i = 0; i < 4; ++i)
    out[3 + i] = static_cast<char>(crc >> (8 * i));
  return out;
}

void Answer(SOCKET client, const std::string& status, const std::string& reply) {
  std::string response = "HTTP/1.1 " + status +
                         "\r\nContent-Length: " + std::to_string(reply.size()) +
                         "\r\nConnection: close\r\n\r\n" + reply;
  send(client, response.data(), static_cast<int>(response.size()), 0);
}

std::string Narrow(const std::wstring& text) {
  // Each wide character is cut to one byte, which keeps plain ASCII mode names intact.
  return std::string(text.begin(), text.end());
}

bool ParseOptions(int argc, wchar_t** argv, Options& options) {
  // Arguments come in name/value pairs; an unpaired last argument is ignored, an unknown name
  // fails, and _wtoi gives 0 for non-numbers.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::wstring name = argv[i];
    std::wstring value = argv[i + 1];
    if (name == L"--port-file")
      options.portFile = value;
    else if (name == L"--log")
      options.logFile = value;
    else if (name == L"--mode")
      options.mode = Narrow(value);
    else if (name == L"--reject-first")
      options.rejectFirst = _wtoi(value.c_str());
    else if (name == L"--delay-ms")
      options.delayMs = _wtoi(value.c_str());
    else if (name == L"--lifetime-s")
      options.lifetimeSeconds = _wtoi(value.c_str());
    else
      return false;
  }
  return !options.portFile.empty() && !options.logFile.empty();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    fprintf(stderr, "usage: telemetry_collector --port-file F --log F [--mode M] ...\n");
    return 2;
  }
  // Ends the whole process after the lifetime, whatever it is doing, held connections included.
  std::thread([seconds = options.lifetimeSeconds] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    ExitProcess(3);
  }).detach();

  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  // The port stays 0 from the zero-initialisation, so the system picks a free one and getsockname
  // reads it back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int addressSize = sizeof(address);
  if (bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(server, 16) != 0 ||
      getsockname(server, reinterpret_cast<sockaddr*>(&address), &addressSize) != 0)
    return 1;
  {
    // Written only after listen succeeds, so a reader who sees the port can connect; the scope
    // closes the file before the first accept.
    std::ofstream port(std::filesystem::path(options.portFile), std::ios::trunc);
    port << ntohs(address.sin_port) << "\n";
  }

  std::vector<SOCKET> held;  // stalled connections, never answered
  // The increment also runs after each continue, so failed accepts and unreadable requests count
  // too, including toward rejectFirst.
  for (int requests = 0;; ++requests) {
    SOCKET client = accept(server, nullptr, nullptr);
    if (client == INVALID_SOCKET)
      continue;
    std::string path, body;
    if (!ReadRequest(client, path, body)) {
      closesocket(client);
      continue;
    }
    std::vector<std::string> lines = DecodeBody(body);
    {
      // Opened per request and closed before answering, so the log lines are on disk by the time
      // the client has its reply.
      std::ofstream log(std::filesystem::path(options.logFile), std::ios::app | std::ios::binary);
      log << "request " << requests << " path=" << path << "\n";
      for (const std::string& line : lines)
        log << line << "\n";
    }
    if (options.mode == "silent") {
      // Never answered: the client waits until its own time-out, and the socket stays open until
      // the process ends.
      held.push_back(client);
      continue;
    }
    if (options.delayMs > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(options.delayMs));
    const std::string accepted = "[common]\nresult=1\n";
    // The reject check comes before the mode: with --reject-first 2 --mode framed, requests 0 and
    // 1 get an unframed result=0.
    if (requests < options.rejectFirst || options.mode == "reject")
      Answer(client, "200 OK", "[common]\nresult=0\n");
    else if (options.mode == "framed")
      Answer(client, "200 OK", Framed(accepted, true));
    else if (options.mode == "badcrc")
      Answer(client, "200 OK", Framed(accepted, false));
    else if (options.mode == "notutf8")
      Answer(client, "200 OK", "[common]\nresult=1\xff\xfe\n");
    else if (options.mode == "status500")
      Answer(client, "500 Internal Server Error", accepted);
    else if (options.mode == "huge")
      Answer(client, "200 OK", accepted + std::string(1 << 20, '\n'));
    else
      Answer(client, "200 OK", accepted);
    // Closing the sending half first lets the peer read the data and then the end of the stream.
    shutdown(client, SD_SEND);
    closesocket(client);
  }
}
