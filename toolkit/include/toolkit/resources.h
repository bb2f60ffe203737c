#pragma once
// Resources named "type:name" (for example "LAYOUT:WND_MAIN", "png:bg_frame"),
// matched without regard to case.

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tk {

class IResProvider {
 public:
  virtual ~IResProvider() = default;
  // The bytes of "type:name"; false when it does not exist.
  virtual bool Load(const std::wstring& typeAndName, std::vector<char>& out) const = 0;
  // The bytes of "type:name" where they lie, not copied; false when it does
  // not exist or the provider cannot lend its bytes.
  virtual bool View(const std::wstring& /*typeAndName*/, std::string_view& /*out*/) const {
    return false;
  }
  virtual HICON LoadIcon(const std::wstring& name, int size) const = 0;
};

// Splits "type:name"; false without a colon or with an empty part.
bool SplitResName(const std::wstring& typeAndName, std::wstring& type, std::wstring& name);

// The PE resources of a module (types and names stored in upper case).
class SResProviderPE final : public IResProvider {
 public:
  bool Init(HINSTANCE module);
  bool Load(const std::wstring& typeAndName, std::vector<char>& out) const override;
  // Lent from the module's image: valid while the module stays loaded.
  bool View(const std::wstring& typeAndName, std::string_view& out) const override;
  HICON LoadIcon(const std::wstring& name, int size) const override;

 private:
  HINSTANCE module_ = nullptr;  // not owned
};

// Providers asked in the order added; the first that has a resource gives it.
class ResProviderMgr {
 public:
  void Add(std::unique_ptr<IResProvider> provider);
  bool Load(const std::wstring& typeAndName, std::vector<char>& out) const;
  // As Load, but lent into *lent when the provider that has it can lend it,
  // else copied into *copy.
  bool Find(const std::wstring& typeAndName, std::string_view& lent, std::vector<char>& copy) const;
  HICON LoadIcon(const std::wstring& name, int size) const;
  bool Empty() const { return providers_.empty(); }

 private:
  std::vector<std::unique_ptr<IResProvider>> providers_;
};

}  // namespace tk
