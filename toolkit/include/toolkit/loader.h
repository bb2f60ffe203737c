#pragma once
// The layout loader: generic over element names. Each element is created by
// the class registered for its name, gets the UI definition's default
// attributes for that name, then its own attributes in document order, then its
// children. Unknown elements, unknown attributes and bad values are reported
// as "<resource> line N: ..." and make the load fail; loading goes on so that
// every fault is reported at once.

#include <functional>
#include <string>
#include <vector>

#include "toolkit/object.h"
#include "toolkit/skin.h"

namespace pugi {
class xml_node;
}

namespace tk {

class SWindow;

// An XML name or value (UTF-8) as text.
std::wstring XmlText(const char* utf8);

// Host-level attributes of a layout go to this callback.
using HostAttrSink = std::function<AttrStatus(const std::wstring& name, const std::wstring& value)>;

class LayoutLoader {
 public:
  // A window layout: <host ...attributes><skin>...</skin>?<style>...</style>?
  // <root ...>...</root></host>. Its skins and style classes join the
  // application's pools.
  static bool LoadHostLayout(const std::wstring& resName, const HostAttrSink& hostAttr,
                             SWindow& root);
  // Children from XML text (one or more elements).
  static bool CreateChildrenFromText(SWindow& parent, const std::wstring& xml);
  // Skins below `node`, added to the application's pool; the number added.
  // Images come from the application's resources unless `images` is given.
  static int LoadSkins(const pugi::xml_node& node, const std::wstring& source,
                       const std::string& text, bool* ok, const ImageLoader* images = nullptr);
  // Style classes (<class name="x" .../>) below `node`, added to the UI
  // definition as ".x"; false (after reporting) for anything else.
  static bool LoadStyles(const pugi::xml_node& node, const std::wstring& source);
};

}  // namespace tk
