#pragma once
// What start-up calls on other layers: the catalogue refresh, the services,
// the hand-over to a running instance, the toolkit application and the main
// window. Start-up fixes only the order of these calls and what each gives
// back; the program's definitions are in app/startup_pieces.cpp.

#include <windows.h>

namespace tk {
class SApplication;  // the toolkit's application object
}
using tk::SApplication;

// "bg" 1001 refreshes the catalogue synchronously; other values do nothing.
void RunBackgroundTask(unsigned int bg);
// Reads the machine id, starts the crash monitor with it (returning only after
// the monitor's start call has returned) and registers the telemetry client.
// Always true.
bool StartServices();
// Stops the telemetry dispatcher once it has sent what is queued; returns at
// once when it never ran.
void StopServices();

// Whether the running instance's main window is there (a copy holds the
// mutex from before its window exists until after it is gone).
bool RunningWindowFound();
// Bring the running instance's main window to the front and hand it this
// instance's command line; both do nothing when no such window is found.
// Both give false only when the window is there but does not answer within a
// bounded time (a hung copy), and then leave it alone.
bool ActivateRunningInstance();
bool ForwardCommandLine(const wchar_t* commandLine);

// The toolkit application, or null when any step of its making fails (what
// was made is then already deleted).
SApplication* CreateToolkitApplication(HINSTANCE instance);
void DeleteToolkitApplication(SApplication* application);
// Builds, initialises, centres and shows the main window and runs the message
// loop until it closes; the loop's result (1 after a normal close, and 1 when
// the window cannot be made).
int RunMainWindow(SApplication& application);
