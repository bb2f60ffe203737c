/*
 * Builds window trees from XML layout resources parsed with pugixml. LoadHostLayout reads a <host>
 * document. Its attributes go through the caller's sink once the app has resolved them. Its <skin>
 * and <style> children fill the app's skin and class tables. Its first <root> child configures the
 * given root window, below which CreateChildNodes creates windows recursively and splices in
 * <include> resources. Problems are reported through the application with the resource name and
 * line, and loading mostly carries on, so the boolean results only say whether anything went
 * wrong.
 */
#include "toolkit/loader.h"

#include <pugixml.hpp>

#include "core/format.h"
#include "core/text.h"
#include "toolkit/app.h"
#include "toolkit/window.h"

namespace tk {
namespace {

constexpr unsigned kUtf8 = 65001;

}  // namespace

// Widens a UTF-8 string from the parsed document; element names, attribute names and values all
// pass through it before reaching windows, skins or reports.
std::wstring XmlText(const char* utf8) {
  return MultiByteToWString(utf8, kUtf8);
}

namespace {

// Where a node came from, for reports.
struct Source {
  std::wstring name;
  // Borrowed, and it must be the exact buffer the node was parsed from, since Line indexes it by
  // the node's byte offset.
  const std::string* text;
  // Include refuses to go deeper once this passes 8, which also ends a layout that includes
  // itself.
  int depth = 0;  // includes

  int Line(const pugi::xml_node& node) const {
    ptrdiff_t offset = node.offset_debug();
    if (offset < 0 || static_cast<size_t>(offset) > text->size())
      return 0;
    return 1 + static_cast<int>(std::count(text->begin(), text->begin() + offset, '\n'));
  }
  // Always false, so callers can write `ok = src.Report(...)` or return it directly; without an
  // application the message is dropped.
  bool Report(const pugi::xml_node& node, const std::wstring& what) const {
    if (SApplication* app = SApplication::Get())
      app->ReportError(FormatString(L"{} line {}: {}", name, Line(node), what));
    return false;
  }
};

bool ReportAttr(const Source& src, const pugi::xml_node& node, AttrStatus status,
                const std::wstring& name, const std::wstring& value) {
  if (status == AttrStatus::Ok)
    return true;
  return src.Report(
      node,
      status == AttrStatus::Unknown
          ? FormatString(L"unknown attribute \"{}\" on <{}>", name, XmlText(node.name()))
          : FormatString(L"bad value \"{}\" of \"{}\" on <{}>", value, name, XmlText(node.name())));
}

// Applies, in order, the app's defaults for this element name, the class, the element's other
// attributes, and finally its trimmed text content as `text` unless a text attribute exists, so
// later sources override earlier ones.
bool ApplyAttributes(SWindow& w, const pugi::xml_node& node, const Source& src) {
  SApplication* app = SApplication::Get();
  bool ok = true;
  auto apply = [&](const std::wstring& n, const std::wstring& v) {
    // `&& ok` last keeps applying after a failure, so every bad attribute is reported, not only
    // the first.
    ok = ReportAttr(src, node, w.ApplyAttribute(n, v, true), n, v) && ok;
  };
  if (app) {
    auto it = app->Ui().defaults.find(XmlText(node.name()));
    if (it != app->Ui().defaults.end())
      for (auto& [n, v] : it->second)
        apply(n, v);
  }
  // The class goes first so that the element's own attributes win.
  if (auto cls = node.attribute("class"))
    apply(L"class", XmlText(cls.value()));
  for (auto attr : node.attributes())
    if (std::string(attr.name()) != "class")
      apply(XmlText(attr.name()), XmlText(attr.value()));
  std::wstring text = Trim(XmlText(node.child_value()));
  if (!text.empty() && !node.attribute("text"))
    apply(L"text", text);
  return ok;
}

// Declared ahead because Include and CreateChildNodes call each other.
bool CreateChildNodes(SWindow& parent, const pugi::xml_node& node, const Source& src);

// The <include> element may carry only src. The resource must parse and have an <include> root,
// whose children are created under the same parent with the inner Source, so reports name the
// included resource and its lines.
bool Include(SWindow& parent, const pugi::xml_node& node, const Source& src) {
  SApplication* app = SApplication::Get();
  std::wstring name = XmlText(node.attribute("src").value());
  for (auto attr : node.attributes())
    if (std::string(attr.name()) != "src")
      return src.Report(
          node, FormatString(L"unknown attribute \"{}\" on <include>", XmlText(attr.name())));
  std::vector<char> bytes;
  if (!app || src.depth > 8 || !app->LoadResource(name, bytes))
    return src.Report(node, FormatString(L"cannot include \"{}\"", name));
  // The parsed document and `inner` both point into this string, so it must outlive
  // CreateChildNodes below.
  std::string text(bytes.begin(), bytes.end());
  pugi::xml_document doc;
  Source inner{name, &text, src.depth + 1};
  pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  if (!parsed)
    return inner.Report(doc, XmlText(parsed.description()));
  pugi::xml_node top = doc.document_element();
  if (std::string(top.name()) != "include")
    return inner.Report(top, L"an included layout's root element must be <include>");
  return CreateChildNodes(parent, top, inner);
}

// Element children in document order: <include> splices a resource, an element the parent takes as
// data creates no window, and any other name must be a window class the app knows.
bool CreateChildNodes(SWindow& parent, const pugi::xml_node& node, const Source& src) {
  SApplication* app = SApplication::Get();
  bool ok = true;
  for (auto child : node.children()) {
    if (child.type() != pugi::node_element)
      continue;
    std::wstring element = XmlText(child.name());
    if (element == L"include") {
      ok = Include(parent, child, src) && ok;
      continue;
    }
    // Each error the parent collected is reported at the child; with none, ok is left as it was.
    if (std::vector<std::wstring> errors; parent.TakeChildElement(child, errors)) {
      for (auto& e : errors)
        ok = src.Report(child, e);
      continue;
    }
    std::unique_ptr<SWindow> w = app ? app->CreateWindowByName(element) : nullptr;
    if (!w) {
      ok = src.Report(child, FormatString(L"unknown element <{}>", element));
      continue;
    }
    SWindow* created = parent.InsertChild(std::move(w));
    ok = ApplyAttributes(*created, child, src) && ok;
    ok = CreateChildNodes(*created, child, src) && ok;
  }
  return ok;
}

}  // namespace

// A host attribute whose value the app cannot resolve counts as BadValue and is reported with its
// unresolved text; hostAttr never sees it.
bool LayoutLoader::LoadHostLayout(const std::wstring& resName, const HostAttrSink& hostAttr,
                                  SWindow& root) {
  SApplication* app = SApplication::Get();
  std::vector<char> bytes;
  Source src{resName, nullptr};
  if (!app || !app->LoadResource(resName, bytes)) {
    if (app)
      app->ReportError(FormatString(L"{}: no such resource", resName));
    return false;
  }
  std::string text(bytes.begin(), bytes.end());
  src.text = &text;
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  if (!parsed)
    return src.Report(doc, XmlText(parsed.description()));
  pugi::xml_node top = doc.document_element();
  if (std::string(top.name()) != "host")
    return src.Report(top, L"the root element must be <host>");
  bool ok = true;
  for (auto attr : top.attributes()) {
    std::wstring n = XmlText(attr.name()), v = XmlText(attr.value()), resolved;
    AttrStatus status =
        app->Ui().Resolve(v, resolved) ? hostAttr(n, resolved) : AttrStatus::BadValue;
    ok = ReportAttr(src, top, status, n, v) && ok;
  }
  int roots = 0;
  for (auto child : top.children()) {
    if (child.type() != pugi::node_element)
      continue;
    std::string element = child.name();
    if (element == "skin") {
      LoadSkins(child, resName, text, &ok);
    } else if (element == "style") {
      ok = LoadStyles(child, resName) && ok;
    } else if (element == "root" && roots++ == 0) {
      ok = ApplyAttributes(root, child, src) && ok;
      ok = CreateChildNodes(root, child, src) && ok;
    } else {
      ok = src.Report(child, FormatString(L"unexpected element <{}>", XmlText(child.name())));
    }
  }
  if (roots == 0)
    ok = src.Report(top, L"no <root> element");
  return ok;
}

bool LayoutLoader::CreateChildrenFromText(SWindow& parent, const std::wstring& xml) {
  // The wrapper lets a fragment with several top-level elements parse as one document, and since
  // it adds no newline, reported lines match the fragment's.
  std::string text = "<children>" + WStringToMultiByte(xml, kUtf8) + "</children>";
  Source src{L"XML fragment", &text};
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  if (!parsed)
    return src.Report(doc, XmlText(parsed.description()));
  return CreateChildNodes(parent, doc.document_element(), src);
}

// Each named <class> stores its other attributes, in document order, under its name in the app's
// style table; a name seen again replaces the earlier list.
bool LayoutLoader::LoadStyles(const pugi::xml_node& node, const std::wstring& source) {
  SApplication* app = SApplication::Get();
  if (!app)
    return false;
  bool ok = true;
  for (auto cls : node.children()) {
    if (cls.type() != pugi::node_element)
      continue;
    if (std::string(cls.name()) != "class" || !cls.attribute("name")) {
      app->ReportError(FormatString(L"{}: <style> holds only named <class> elements", source));
      ok = false;
      continue;
    }
    AttrList list;
    for (auto attr : cls.attributes())
      if (std::string(attr.name()) != "name")
        list.emplace_back(XmlText(attr.name()), XmlText(attr.value()));
    app->Ui().styles[XmlText(cls.attribute("name").value())] = std::move(list);
  }
  return ok;
}

// Returns how many skins were added. *ok is cleared on any problem but never set back to true. A
// skin is added only with every attribute accepted, a non-empty name and its images loaded,
// through images when given, else through the app.
int LayoutLoader::LoadSkins(const pugi::xml_node& node, const std::wstring& source,
                            const std::string& text, bool* ok, const ImageLoader* images) {
  SApplication* app = SApplication::Get();
  Source src{source, &text};
  int count = 0;
  for (auto child : node.children()) {
    if (child.type() != pugi::node_element)
      continue;
    auto skin = app ? app->CreateSkinByName(XmlText(child.name())) : nullptr;
    if (!skin) {
      *ok = src.Report(child, FormatString(L"unknown skin class <{}>", XmlText(child.name())));
      continue;
    }
    bool good = true;
    for (auto attr : child.attributes()) {
      std::wstring n = XmlText(attr.name()), v = XmlText(attr.value());
      good = ReportAttr(src, child, skin->OnAttribute(n, v), n, v) && good;
    }
    if (skin->Name().empty())
      good = src.Report(child, L"a skin needs a name");
    ImageLoader fromApp = [app](const std::wstring& name) { return app->LoadImage(name); };
    if (good && !skin->LoadImages(images ? *images : fromApp))
      good = src.Report(child, L"missing image");
    if (good) {
      app->Skins().Add(skin);
      ++count;
    }
    *ok = *ok && good;
  }
  return count;
}

}  // namespace tk
