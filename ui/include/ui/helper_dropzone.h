#pragma once
// Dropzone: accepts files dropped on one control of a host window. The owning
// window calls OnDrop from its WM_DROPFILES handler.

#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/window.h"

namespace soui::helper {

class Dropzone {
 public:
  using DropHandler = std::function<void(const std::vector<std::wstring>&)>;
  virtual ~Dropzone() = default;

  // Lets `host` accept dropped files (also from a less privileged process)
  // and keeps only the first readable path of each drop.
  void Init(HWND host, tk::SWindow* zoneWindow, DropHandler handler);
  // Reads the paths and finishes `drop`; calls the handler when `point` (host
  // client coordinates) lies in the zone's client area.
  void OnDrop(HDROP drop, const POINT& point);

 private:
  tk::SWindow* zone = nullptr;  // not owned
  DropHandler onDrop;
  bool singleFile = false;
};

}  // namespace soui::helper
