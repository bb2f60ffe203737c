#pragma once
// Conversions between wide text (UTF-16) and narrow text in a Windows code page.

#include <string>

// Whole-string conversions that never fail loudly: malformed input is replaced
// by the platform's substitute characters, text after an embedded NUL is
// dropped, and any failure gives "".
std::wstring MultiByteToWString(const std::string& text, unsigned int codePage);
std::string WStringToMultiByte(const std::wstring& text, unsigned int codePage);

namespace kis::str {

// Range codecs that report invalid input as false and then leave `out` as it was.
class Codec {
 public:
  virtual ~Codec() = default;
  virtual const wchar_t* Name() const = 0;
  virtual bool Encode(const wchar_t* first, const wchar_t* last, std::string& out) const = 0;
  virtual bool Decode(const char* first, const char* last, std::wstring& out) const = 0;

  bool Encode(const wchar_t* text, std::string& out) const;
  bool Encode(const std::wstring& text, std::string& out) const;
  std::string EncodeToString(const wchar_t* text) const;
  std::string EncodeToString(const std::wstring& text) const;
};

// Strict conversion through one Windows code page. Encode refuses unpaired
// surrogates and characters the code page cannot represent (no best-fit
// substitutes); Decode refuses malformed byte sequences. Code page 0 (CP_ACP)
// is the process's ANSI code page, which may itself be UTF-8.
bool StrictEncode(unsigned int codePage, const wchar_t* first, const wchar_t* last,
                  std::string& out);
bool StrictDecode(unsigned int codePage, const char* first, const char* last, std::wstring& out);

inline constexpr unsigned int kUtf8CodePage = 65001;  // CP_UTF8
inline constexpr unsigned int kAnsiCodePage = 0;      // CP_ACP

// A codec over one code page, given at construction.
class BasicCodec : public Codec {
 public:
  using Codec::Encode;
  BasicCodec(const wchar_t* name, unsigned int codePage) : name_(name), codePage_(codePage) {}
  const wchar_t* Name() const override { return name_; }
  bool Encode(const wchar_t* first, const wchar_t* last, std::string& out) const override {
    return StrictEncode(codePage_, first, last, out);
  }
  bool Decode(const char* first, const char* last, std::wstring& out) const override {
    return StrictDecode(codePage_, first, last, out);
  }

 private:
  const wchar_t* name_;
  unsigned int codePage_;
};

class Utf8Codec final : public BasicCodec {
 public:
  Utf8Codec() : BasicCodec(L"UTF-8", kUtf8CodePage) {}
};

// The process's ANSI code page, or the one given (a system set to UTF-8 has 65001).
class AnsiCodec final : public BasicCodec {
 public:
  explicit AnsiCodec(unsigned int codePage = kAnsiCodePage) : BasicCodec(L"ANSI", codePage) {}
};

}  // namespace kis::str
