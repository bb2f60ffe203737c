#pragma once
// One telemetry row: a table id and typed fields declared by a schema text
// ("table:id name:type name:type ..."), filled by field name.

#include <cstdint>
#include <string>
#include <vector>

enum TelvoFieldType : uint32_t {
  kTelvoNone = 0,
  kTelvoBit = 1,
  kTelvoByte = 2,
  kTelvoShort = 3,
  kTelvoInt = 4,
  kTelvoInt64 = 5,
  kTelvoString = 6,
  kTelvoBinary = 7,
  kTelvoUuid = 8,
};

struct TelvoField {
  std::wstring name;
  TelvoFieldType type = kTelvoNone;
  int64_t value = 0;
  std::string text;  // ANSI code page bytes of a string or uuid field
};

class TelvoRecord {
 public:
  TelvoRecord() = default;
  explicit TelvoRecord(const std::wstring& schema) { Init(schema); }

  // Resets the record and parses `schema`; fields parsed before a failing
  // token stay.
  bool Init(const std::wstring& schema);
  TelvoField* FindField(const std::wstring& name);
  bool SetInt(const std::wstring& name, int32_t value);
  bool SetUInt(const std::wstring& name, uint32_t value);
  // Stores the text in the ANSI code page; a text it cannot represent is
  // stored as "" (still true); a text over 65,535 bytes is refused.
  bool SetText(const std::wstring& name, const wchar_t* text);
  bool SetText(const std::wstring& name, const std::wstring& text);

  bool Valid() const { return valid_; }
  uint32_t TableId() const { return tableId_; }
  const std::vector<TelvoField>& Fields() const { return fields_; }

 private:
  bool ParseFieldToken(const std::wstring& token);
  bool ParseTableToken(const std::wstring& token);
  bool SetInteger(const std::wstring& name, int64_t widened);

  bool valid_ = false;
  uint32_t tableId_ = 0;
  std::vector<TelvoField> fields_;
};

// The schemas of the system's tables.
extern const wchar_t kPublicSchema[];
extern const wchar_t kPicmorvMainSchema[];
extern const wchar_t kXiaoguoSchema[];
