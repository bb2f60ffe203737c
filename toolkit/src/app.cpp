/*
 * Holds what a process shares across its host windows: window and skin factories by class name,
 * resource providers, a cache of images decoded on first use, the UI definition and a list of
 * reported errors. The constructor registers the host window class and the built-in window and
 * skin classes. AddResProvider adds a provider and can then read a UI definition, whose string,
 * color, skin and template elements each name a further resource that LoadValueTable reads. Faults
 * go through ReportError, and loading carries on past them so that one pass reports them all. Run
 * pumps messages until WM_QUIT.
 */
#include "toolkit/app.h"

#include <pugixml.hpp>

#include <algorithm>
#include <sstream>

#include "core/format.h"
#include "core/text.h"
#include "toolkit/combobox.h"
#include "toolkit/controls.h"
#include "toolkit/edit.h"
#include "toolkit/host.h"
#include "toolkit/listbox.h"
#include "toolkit/loader.h"
#include "toolkit/scrollview.h"

namespace tk {
namespace {

SApplication* g_app = nullptr;  // the one application of the process

AttrList Attributes(const pugi::xml_node& node) {
  AttrList list;
  for (auto a : node.attributes())
    list.emplace_back(XmlText(a.name()), XmlText(a.value()));
  return list;
}

// `bytes` as XML into `doc`; `text` keeps them for the line numbers of reports.
bool ParseXml(SApplication& app, const std::wstring& name, const std::vector<char>& bytes,
              std::string& text, pugi::xml_document& doc) {
  text.assign(bytes.begin(), bytes.end());
  if (doc.load_buffer(text.data(), text.size()))
    return true;
  app.ReportError(FormatString(L"{}: not XML", name));
  return false;
}

// Reports every attribute of `node` that is not in `known`; false when there is one.
bool OnlyAttributes(SApplication& app, const std::wstring& source, const pugi::xml_node& node,
                    std::initializer_list<const char*> known) {
  bool ok = true;
  // Every attribute is checked rather than stopping at the first unknown one. An empty `known`
  // list makes any attribute a fault, which is how template items are checked.
  for (auto a : node.attributes()) {
    if (std::none_of(known.begin(), known.end(),
                     [&](const char* k) { return std::string(k) == a.name(); })) {
      app.ReportError(FormatString(L"{}: unknown attribute \"{}\" on <{}>", source,
                                   XmlText(a.name()), XmlText(node.name())));
      ok = false;
    }
  }
  return ok;
}

}  // namespace

SApplication::SApplication(std::shared_ptr<RenderFactory> renderFactory, HINSTANCE instance,
                           const std::wstring& hostClassName)
    : renderFactory_(std::move(renderFactory)), instance_(instance), hostClassName_(hostClassName) {
  // The most recently constructed application becomes what Get returns; the destructor clears it
  // only while it still points here.
  g_app = this;
  classAtom_ = SHostWnd::RegisterClass(instance, hostClassName);
  RegisterWindowClass<SWindow>();
  RegisterWindowClass<SCaption>();
  RegisterWindowClass<SStatic>();
  RegisterWindowClass<SImageWnd>();
  RegisterWindowClass<SImageButton>();
  RegisterWindowClass<SLink>();
  RegisterWindowClass<SCheckBox>();
  RegisterWindowClass<SRadioBox>();
  RegisterWindowClass<SRichEdit>();
  RegisterWindowClass<SEdit>();
  RegisterWindowClass<SScrollView>();
  RegisterWindowClass<SListBox>();
  RegisterWindowClass<SComboBox>();
  RegisterSkinClass<SSkinColorRect>();
  RegisterSkinClass<SSkinGradation>();
  RegisterSkinClass<SSkinImgList>();
  RegisterSkinClass<SSkinImgFrame>();
  RegisterSkinClass<SSkinScrollbar>();
}

SApplication::~SApplication() {
  if (classAtom_)
    UnregisterClassW(hostClassName_.c_str(), instance_);
  if (g_app == this)
    g_app = nullptr;
}

SApplication* SApplication::Get() {
  return g_app;
}

void SApplication::InitXmlNamedID(const NamedId* rows, int count, bool sorted) {
  // A negative count gives an empty table rather than a bad range.
  namedIds_.assign(rows, rows + std::max(count, 0));
  namedIdsSorted_ = sorted;
}

int SApplication::NameToID(const std::wstring& name) const {
  // Binary search needs rows in ascending wcscmp order of name; with the flag set on unsorted
  // rows, lookups can miss. For rows {"a",1},{"c",3}, "b" lands on "c", the names differ, and the
  // result is 0.
  if (namedIdsSorted_) {
    auto it = std::lower_bound(namedIds_.begin(), namedIds_.end(), name,
                               [](const NamedId& row, const std::wstring& key) {
                                 return wcscmp(row.name, key.c_str()) < 0;
                               });
    return it != namedIds_.end() && name == it->name ? it->id : 0;
  }
  // Unsorted tables are scanned in order, so among duplicate names the first row wins; 0 means no
  // match.
  for (auto& row : namedIds_)
    if (name == row.name)
      return row.id;
  return 0;
}

bool SApplication::RegisterWindowClass(const std::wstring& name, WindowFactory factory,
                                       bool replace) {
  // Without `replace`, an existing name keeps its factory and the call returns false.
  if (!replace && windowClasses_.count(name))
    return false;
  windowClasses_[name] = std::move(factory);
  return true;
}

bool SApplication::RegisterSkinClass(const std::wstring& name, SkinFactory factory, bool replace) {
  if (!replace && skinClasses_.count(name))
    return false;
  skinClasses_[name] = std::move(factory);
  return true;
}

std::unique_ptr<SWindow> SApplication::CreateWindowByName(const std::wstring& name) const {
  auto it = windowClasses_.find(name);
  // An unknown class name gives null, with no report.
  return it == windowClasses_.end() ? nullptr : it->second();
}

std::shared_ptr<SSkinObj> SApplication::CreateSkinByName(const std::wstring& name) const {
  auto it = skinClasses_.find(name);
  return it == skinClasses_.end() ? nullptr : it->second();
}

bool SApplication::LoadResource(const std::wstring& typeAndName, std::vector<char>& out) const {
  return resources_.Load(typeAndName, out);
}

namespace {

// An image of `lent` (bytes that outlive it) or else of `bytes`, decoded at
// its first use: most skins are never drawn at the scale in use, or not at all.
std::shared_ptr<Image> Deferred(std::shared_ptr<RenderFactory> factory, std::vector<char> bytes,
                                std::string_view lent = {}) {
  // The lambda holds the factory, the owned bytes and the borrowed view, so the decoder can still
  // be reached when the image is first drawn.
  return std::make_shared<Image>([factory = std::move(factory), bytes = std::move(bytes), lent] {
    const IImgDecoderFactory* decoder = factory->GetImgDecoderFactory();
    if (!decoder)
      return std::shared_ptr<Image>();
    // A default string_view has null data, so the owned bytes are used only when nothing was lent.
    // A factory without a decoder at that time gives an empty image.
    return lent.data() ? decoder->Decode(lent.data(), lent.size())
                       : decoder->Decode(bytes.data(), bytes.size());
  });
}

}  // namespace

std::shared_ptr<Image> SApplication::LoadImage(const std::wstring& typeAndName) {
  // The key is upper-cased, so "png:Logo" and "PNG:LOGO" share one cache entry.
  std::wstring key = ToUpper(typeAndName);
  auto it = images_.find(key);
  if (it != images_.end())
    return it->second;
  // Lent where the provider can: copying every skin's file at start-up
  // touched hundreds of pages for images that are mostly never decoded.
  std::string_view lent;
  std::vector<char> bytes;
  // Failures are not cached: a missing image is looked up again on every call.
  if (!renderFactory_ || !renderFactory_->GetImgDecoderFactory() ||
      !resources_.Find(typeAndName, lent, bytes))
    return nullptr;
  auto image = Deferred(renderFactory_, std::move(bytes), lent);
  images_[key] = image;
  return image;
}

int SApplication::LoadSkins(const std::string& xml, const std::wstring& source) {
  pugi::xml_document doc;
  // A buffer that does not parse is reported and gives 0.
  if (!doc.load_buffer(xml.data(), xml.size())) {
    ReportError(FormatString(L"{}: not XML", source));
    return 0;
  }
  bool ok = true;
  return LayoutLoader::LoadSkins(doc.document_element(), source, xml, &ok);
}

bool SApplication::LoadSystemNamedResource(IResProvider* provider) {
  const std::wstring name = L"XML:SYS_XML_SKIN";
  std::vector<char> bytes;
  if (!provider || !provider->Load(name, bytes))
    return false;
  std::string xml;
  pugi::xml_document doc;
  if (!ParseXml(*this, name, bytes, xml, doc))
    return false;
  // The system skins' images come from the same provider, read now: it may
  // go before they are decoded.
  ImageLoader fromProvider = [this, provider](const std::wstring& src) -> std::shared_ptr<Image> {
    std::vector<char> png;
    if (!renderFactory_ || !renderFactory_->GetImgDecoderFactory() || !provider->Load(src, png))
      return nullptr;
    return Deferred(renderFactory_, std::move(png));
  };
  bool ok = true;
  LayoutLoader::LoadSkins(doc.document_element(), name, xml, &ok, &fromProvider);
  return ok;
}

bool SApplication::AddResProvider(std::unique_ptr<IResProvider> provider,
                                  const std::wstring& uidef) {
  // A null provider is refused without a report.
  if (!provider)
    return false;
  resources_.Add(std::move(provider));
  // The provider is added before the definition is read, so the definition and its tables can come
  // from it. It stays added even when the definition fails.
  return uidef.empty() || LoadUiDef(uidef);
}

bool SApplication::LoadValueTable(const std::wstring& element, const std::wstring& src) {
  std::vector<char> bytes;
  if (!resources_.Load(src, bytes)) {
    ReportError(FormatString(L"{}: no such resource", src));
    return false;
  }
  std::string xml;
  pugi::xml_document doc;
  if (!ParseXml(*this, src, bytes, xml, doc))
    return false;
  bool ok = true;
  // Skin tables go wholly to the skin loader; the other kinds read each child element of the root.
  if (element == L"skin") {
    LayoutLoader::LoadSkins(doc.document_element(), src, xml, &ok);
    return ok;
  }
  for (auto node : doc.document_element().children()) {
    if (node.type() != pugi::node_element)
      continue;
    std::wstring name = XmlText(node.name());
    // String and colour items need a "value" attribute and nothing else. A faulty item is skipped,
    // and the rest still load.
    if (element != L"template" &&
        (!OnlyAttributes(*this, src, node, {"value"}) || !node.attribute("value"))) {
      ok = false;
      continue;
    }
    if (element == L"string") {
      // A repeated name replaces the earlier value.
      ui_.strings[name] = XmlText(node.attribute("value").value());
    } else if (element == L"color") {
      auto c = ParseColor(XmlText(node.attribute("value").value()));
      if (c)
        ui_.colors[name] = *c;
      else
        ok = false;
    } else if (OnlyAttributes(*this, src, node, {})) {
      std::ostringstream out;
      for (auto child : node.children())
        child.print(out, "", pugi::format_raw);
      ui_.templates[name] = XmlText(out.str().c_str());
    }
  }
  // One summary report covers the table, in addition to the reports of each fault.
  if (!ok)
    ReportError(FormatString(L"{}: bad value", src));
  return ok;
}

bool SApplication::LoadUiDef(const std::wstring& name) {
  std::vector<char> bytes;
  // A missing definition returns false without a report, unlike a missing value table.
  if (!resources_.Load(name, bytes))
    return false;
  std::string xml;
  pugi::xml_document doc;
  if (!ParseXml(*this, name, bytes, xml, doc))
    return false;
  bool ok = true;
  for (auto node : doc.document_element().children()) {
    if (node.type() != pugi::node_element)
      continue;
    std::wstring element = XmlText(node.name());
    if (element == L"font") {
      auto size = ParseLength(XmlText(node.attribute("size").value()));
      bool good = OnlyAttributes(*this, name, node, {"face", "size"});
      // Only a fixed length is accepted. "-1" parses as fit content, so it is reported, and the
      // default font still falls back to size 12.
      if (node.attribute("size") && !(size && size->kind == Length::Fixed)) {
        ReportError(FormatString(L"{}: bad font size \"{}\"", name,
                                 XmlText(node.attribute("size").value())));
        good = false;
      }
      // The face is set even when the size is bad; a missing face gives empty text.
      fonts_.SetDefault(XmlText(node.attribute("face").value()), good && size ? size->value : 12);
      ok = good && ok;
    } else if (element == L"string" || element == L"color" || element == L"skin" ||
               element == L"template") {
      // Each call comes before `&& ok`, so it still runs after an earlier fault.
      ok = OnlyAttributes(*this, name, node, {"src"}) && ok;
      ok = LoadValueTable(element, XmlText(node.attribute("src").value())) && ok;
    } else if (element == L"style") {
      ok = LayoutLoader::LoadStyles(node, name) && ok;
    } else if (element == L"objattr") {
      // Each child element's name maps to its whole attribute list; a repeated name replaces the
      // earlier list.
      for (auto def : node.children())
        if (def.type() == pugi::node_element)
          ui_.defaults[XmlText(def.name())] = Attributes(def);
    } else {
      ReportError(FormatString(L"{}: unknown element <{}>", name, element));
      ok = false;
    }
  }
  return ok;
}

void SApplication::ReportError(const std::wstring& text) {
  // Errors are kept for the program and also written to the debugger output.
  errors_.push_back(text);
  OutputDebugStringW((text + L"\n").c_str());
}

int SApplication::Run(HWND mainWnd) {
  MSG msg;
  int code = 0;
  for (;;) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // GetMessageW returns 0 for WM_QUIT, whose wParam is the exit code. A negative result is an
    // error and ends the loop with code 0.
    if (got == 0) {
      code = static_cast<int>(msg.wParam);
      break;
    }
    if (got < 0)
      break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // The main window is destroyed if it still exists once the loop ends.
  if (mainWnd && IsWindow(mainWnd))
    DestroyWindow(mainWnd);
  return code;
}

}  // namespace tk
