#pragma once
// The object model shared by windows and skins: a class name, a class test
// through the base chain, and attributes set by name.

#include <string>

namespace tk {

enum class AttrStatus { Ok, Unknown, BadValue };

// Declares a class's XML name and its class test.
#define TK_CLASS(Self, Base, xmlName)                                   \
 public:                                                                \
  static constexpr const wchar_t* kClassName = xmlName;                 \
  const wchar_t* GetObjectClass() const override {                      \
    return xmlName;                                                     \
  }                                                                     \
  bool IsClass(const wchar_t* name) const override {                    \
    return ::tk::ClassNameEquals(name, xmlName) || Base::IsClass(name); \
  }

bool ClassNameEquals(const wchar_t* a, const wchar_t* b);

// A boolean attribute ("1"/"0", "true"/"false") into `field`.
AttrStatus SetBool(bool& field, const std::wstring& value);

class SObject {
 public:
  virtual ~SObject() = default;
  virtual const wchar_t* GetObjectClass() const = 0;
  virtual bool IsClass(const wchar_t* name) const {
    return ClassNameEquals(name, GetObjectClass());
  }
  // Applies one attribute; a class handles its own names and passes the rest on.
  virtual AttrStatus OnAttribute(const std::wstring& name, const std::wstring& value) = 0;
};

}  // namespace tk
