/*
 * Parses space-separated schema strings into a record's table id and typed fields, and sets field
 * values with type and range checks. The first token is name:id and each later token is name:type.
 * Fields start at 0 with empty text, and each setter finds its field by name before checking it.
 */
#include "telemetry/record.h"

#include <cerrno>
#include <cwchar>
#include <utility>

#include "core/text.h"

const wchar_t kPublicSchema[] =
    L"movp_public:1 uuid:uuid tid1:int tid2:int tod1:int tod2:int type:byte try_no:short "
    L"iid:int collect_time:int lastver:int svrid:string wtod2:string installtime:string "
    L"osver:string unionsvrid:string publicsvrid:string";
const wchar_t kPicmorvMainSchema[] = L"movp_picmorv_main:183 show:byte func:byte ver:byte temp:int";
const wchar_t kXiaoguoSchema[] =
    L"movp_xiaoguo:169 egid:byte result:byte rate:int level:byte ver:byte";

namespace {

// Position in the table is the type code; position 0 is never accepted.
const wchar_t* const kTypeWords[] = {L"",      L"bit",    L"byte",   L"short", L"int",
                                     L"int64", L"string", L"binary", L"uuid"};

// Bit width per type code, used for range checks; text-like types have 0, which SetInteger never
// reaches.
const unsigned kBitWidths[] = {0, 1, 8, 16, 32, 64, 0, 0, 0};

constexpr size_t kMaxTextBytes = 0xFFFF;

// Runs of the separator count as one, but a separator at either end still
// yields an empty token there.
std::vector<std::wstring> SplitTokens(const std::wstring& text) {
  // 'a  b' gives a and b, while 'a ' gives a and an empty token, which then fails to parse as a
  // field.
  std::vector<std::wstring> tokens;
  size_t pos = 0;
  while (true) {
    size_t space = text.find(L' ', pos);
    if (space == std::wstring::npos) {
      tokens.push_back(text.substr(pos));
      return tokens;
    }
    tokens.push_back(text.substr(pos, space - pos));
    pos = text.find_first_not_of(L' ', space);
    if (pos == std::wstring::npos) {
      tokens.emplace_back();
      return tokens;
    }
  }
}

// 'n:int' gives two parts, 'n' one and 'a:b:c' three; the callers accept exactly two.
std::vector<std::wstring> SplitParts(const std::wstring& token) {
  std::vector<std::wstring> parts;
  size_t pos = 0;
  while (true) {
    size_t colon = token.find(L':', pos);
    parts.push_back(token.substr(pos, colon == std::wstring::npos ? colon : colon - pos));
    if (colon == std::wstring::npos)
      return parts;
    pos = colon + 1;
  }
}

}  // namespace

bool TelvoRecord::Init(const std::wstring& schema) {
  tableId_ = 0;
  fields_.clear();
  std::vector<std::wstring> tokens = SplitTokens(schema);
  // A schema needs a table token plus at least one field. Fields are parsed before the table
  // token, so a failure can leave a partial field list with valid_ false.
  bool ok = tokens.size() >= 2;
  for (size_t i = 1; ok && i < tokens.size(); ++i)
    ok = ParseFieldToken(tokens[i]);
  ok = ok && ParseTableToken(tokens[0]);
  valid_ = ok;
  return valid_;
}

bool TelvoRecord::ParseFieldToken(const std::wstring& token) {
  std::vector<std::wstring> parts = SplitParts(token);
  if (parts.size() != 2 || parts[0].empty())
    return false;
  for (uint32_t code = kTelvoBit; code <= kTelvoUuid; ++code) {
    if (parts[1] == kTypeWords[code]) {
      fields_.push_back({parts[0], static_cast<TelvoFieldType>(code), 0, {}});
      return true;
    }
  }
  return false;
}

bool TelvoRecord::ParseTableToken(const std::wstring& token) {
  std::vector<std::wstring> parts = SplitParts(token);
  if (parts.size() != 2 || parts[0].empty() || parts[1].empty())
    return false;
  const wchar_t* start = parts[1].c_str();
  wchar_t* end = nullptr;
  errno = 0;
  // Base 0 takes decimal, 0x hex or leading-0 octal. The whole text must be consumed, so '183'
  // gives 183 but '18x' fails.
  unsigned long id = wcstoul(start, &end, 0);
  if (errno == ERANGE || end != start + parts[1].size())
    return false;
  tableId_ = static_cast<uint32_t>(id);
  return true;
}

TelvoField* TelvoRecord::FindField(const std::wstring& name) {
  for (TelvoField& field : fields_) {
    if (field.name == name)
      return &field;
  }
  return nullptr;
}

bool TelvoRecord::SetInteger(const std::wstring& name, int64_t widened) {
  TelvoField* field = FindField(name);
  if (field == nullptr || field->type < kTelvoBit || field->type > kTelvoInt64)
    return false;
  unsigned width = kBitWidths[field->type];
  // Compared as unsigned, so values below 0 are refused for widths under 64. A byte takes 0 to 255
  // and a bit 0 or 1, while int -1 becomes 0xFFFFFFFFFFFFFFFF, is not below 2^32, and is refused.
  if (width < 64 && static_cast<uint64_t>(widened) >= (uint64_t{1} << width))
    return false;
  field->value = widened;
  return true;
}

bool TelvoRecord::SetInt(const std::wstring& name, int32_t value) {
  return SetInteger(name, static_cast<int64_t>(value));
}

bool TelvoRecord::SetUInt(const std::wstring& name, uint32_t value) {
  // Zero-extended, so 0xFFFFFFFF fits an int field where SetInt(-1) would not.
  return SetInteger(name, static_cast<int64_t>(static_cast<uint64_t>(value)));
}

bool TelvoRecord::SetText(const std::wstring& name, const wchar_t* text) {
  TelvoField* field = FindField(name);
  if (field == nullptr || (field->type != kTelvoString && field->type != kTelvoUuid))
    return false;
  // Narrowed to the ANSI code page before the length check, so the limit counts encoded bytes.
  std::string bytes = kis::str::AnsiCodec().EncodeToString(text);
  if (bytes.size() > kMaxTextBytes)  // its length would not fit the row's 2-byte prefix
    return false;
  field->text = std::move(bytes);
  return true;
}

bool TelvoRecord::SetText(const std::wstring& name, const std::wstring& text) {
  return SetText(name, text.c_str());
}
