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
// substitutes); Decode refuses malformed byte sequences.
bool StrictEncode(unsigned int codePage, const wchar_t* first, const wchar_t* last,
                  std::string& out);
bool StrictDecode(unsigned int codePage, const char* first, const char* last, std::wstring& out);

template <unsigned int CodePage, int Kind>
class BasicCodec final : public Codec {
 public:
  using Codec::Encode;
  const wchar_t* Name() const override;
  bool Encode(const wchar_t* first, const wchar_t* last, std::string& out) const override {
    return StrictEncode(CodePage, first, last, out);
  }
  bool Decode(const char* first, const char* last, std::wstring& out) const override {
    return StrictDecode(CodePage, first, last, out);
  }
};

inline constexpr unsigned int kUtf8CodePage = 65001;  // CP_UTF8
inline constexpr unsigned int kAnsiCodePage = 0;      // CP_ACP

using Utf8Codec = BasicCodec<kUtf8CodePage, 0>;
using AnsiCodec = BasicCodec<kAnsiCodePage, 2>;

template <>
inline const wchar_t* Utf8Codec::Name() const {
  return L"UTF-8";
}
template <>
inline const wchar_t* AnsiCodec::Name() const {
  return L"ANSI";
}

}  // namespace kis::str
