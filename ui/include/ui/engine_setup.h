#pragma once
// EnsureEngineComponent: whether the engine component is ready, installing
// it through the set-up dialog when it is not. Processing calls it before
// every run and calls again at once while it returns false with *retry set.

#include <windows.h>

#include "ui/old_dl.h"

// Loads the suite's loader and checks the component's files on a background
// thread: the check of the next run then finds them checked (the files are
// read only when they changed since).
void PrepareEngineComponent();

// True when the component is ready or the dialog installed it; *retry is set
// only by the dialog's retry button.
bool EnsureEngineComponent(HWND parent, bool* retry);

// The dialog's failure handler (codes 257 and 259): "联系客服" on the left
// starts the feedback tool and keeps the dialog open, "立即重试" on the right
// sets *retry and closes it.
void OnEngineInitFailure(ux::old::Dl* dialog, ux::old::Dl::knotify code, bool* retry);
bool OnContactSupport();
bool OnRetryEngineInit(bool* retry);
