// The dependency loader's library and interface: load errors, the relative
// path rule, the holder's first use, and the stand-in loader's installation
// road (progress and states on its own thread, stop, unpacking).
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/paths.h"
#include "engine/engine_archive.h"
#include "engine/kdll.h"
#include "test_files.h"
#include "wine_share.h"

namespace {

// Joining the literal with L"" makes the build's narrow path macro a wide string.
const std::wstring kDependDir = L"" LUMIDOR_DEPEND_DIR;

// DependDll(L"x") gives "<depend dir>/x.dll", with a forward slash.
std::wstring DependDll(const wchar_t* name) {
  return kDependDir + L"/" + name + L".dll";
}

std::wstring Under(const std::wstring& folder, const std::wstring& name) {
  std::wstring path = folder;
  return JoinPath(path, name);
}

// The rows show a path being judged before any load: none gives kDependNoPath; drive-relative,
// rooted, or climbing above the drive gives kDependUnresolvedPath; a file that cannot be loaded
// gives kDependLoadFailed; no usable export, or a null from GetInterface, gives
// kDependNoInterface; a null from DllQueryInterface gives kDependQueryGaveNone.
TEST(DependLoad, ErrorCodes) {
  struct Row {
    const char* name;
    std::wstring path;
    bool nullPath;
    int error;
  } rows[] = {
      {"no path", L"", true, kDependNoPath},
      {"drive-relative path", L"Z:nyro_depend.dll", false, kDependUnresolvedPath},
      {"relative path above the drive's root",
       L"../../../../../../../../../../../../../../../../nyro_depend.dll", false,
       kDependUnresolvedPath},
      {"relative path starting at a root", L"\\nyro_depend.dll", false, kDependUnresolvedPath},
      {"share that is not there", L"\\\\lumidor-no-server\\share\\nyro_depend.dll", false,
       kDependLoadFailed},
      {"missing library", DependDll(L"no_such_loader"), false, kDependLoadFailed},
      {"relative, missing beside the executable", L"no_such_loader.dll", false, kDependLoadFailed},
      {"no export", DependDll(L"depend_noexport"), false, kDependNoInterface},
      {"GetInterface gives nothing", DependDll(L"depend_nullget"), false, kDependNoInterface},
      {"DllQueryInterface gives nothing", DependDll(L"depend_nullquery"), false,
       kDependQueryGaveNone},
      {"GetInterface only", DependDll(L"depend_getinterface"), false, kDependLoaded},
      {"DllQueryInterface", DependDll(L"nyro_depend"), false, kDependLoaded},
      {"relative to the executable", L"../../standins/depend/nyro_depend.dll", false,
       kDependLoaded},
  };
  for (const Row& row : rows) {
    NyroDependDll dll;
    // nullPath rows pass a real null pointer, which is kept apart from an empty string.
    dll.Load(row.nullPath ? nullptr : row.path.c_str());
    EXPECT_EQ(dll.lastError, row.error) << row.name;
    EXPECT_EQ(dll.IsLoaded(), row.error == kDependLoaded) << row.name;
    // After any failure the holder keeps neither the module nor the interface.
    if (row.error != kDependLoaded) {
      EXPECT_EQ(dll.module, nullptr) << row.name;
      EXPECT_EQ(dll.iface, nullptr) << row.name;
    }
  }
  // A refused library is unloaded although it also offers "GetInterface".
  EXPECT_EQ(GetModuleHandleW(DependDll(L"depend_nullquery").c_str()), nullptr);
}

TEST(DependLoad, RelativePathRule) {
  struct Row {
    const wchar_t* folder;
    const wchar_t* path;
    const wchar_t* result;  // null: refused
  } rows[] = {
      {L"C:\\app\\bin\\", L"x.dll", L"C:\\app\\bin\\x.dll"},
      {L"C:\\app\\bin", L"./x.dll", L"C:\\app\\bin\\x.dll"},
      {L"C:\\app\\bin\\", L"../x.dll", L"C:\\app\\x.dll"},
      {L"C:\\app\\bin\\", L"..\\..\\lib/x.dll", L"C:\\lib\\x.dll"},
      {L"C:\\app\\bin\\", L"sub/../x.dll", L"C:\\app\\bin\\sub\\..\\x.dll"},
      {L"C:\\app\\bin\\", L"../../../x.dll", nullptr},
      {L"C:\\app\\bin\\", L"../\\\\server\\share\\x.dll", nullptr},
      {L"C:\\app\\bin\\", L"/x.dll", nullptr},
      {L"\\\\srv\\share\\app\\", L"../x.dll", L"\\\\srv\\share\\x.dll"},
      {L"\\\\srv\\share\\app\\", L"../../x.dll", nullptr},
      {L"\\\\?\\UNC\\srv\\share\\app\\", L"../x.dll", L"\\\\?\\UNC\\srv\\share\\x.dll"},
      {L"\\\\?\\UNC\\srv\\share\\app\\", L"../../x.dll", nullptr},
      {L"", L"x.dll", nullptr},
  };
  for (const Row& row : rows) {
    std::wstring path = row.path;
    bool resolved = ResolveRelativeTo(row.folder, path);
    EXPECT_EQ(resolved, row.result != nullptr) << row.folder << L" + " << row.path;
    // Checking row.result as well avoids comparing with a null pointer when a path that should be
    // refused gets resolved.
    if (resolved && row.result) {
      EXPECT_EQ(path, row.result) << row.folder << L" + " << row.path;
    }
  }
  std::wstring longPath(600, L'a');
  EXPECT_FALSE(ResolveRelativeTo(L"C:\\app\\", longPath));
}

// A program run from a network share loads the loader beside it there.
TEST(DependLoad, FromANetworkShare) {
  // The process id in the share name keeps concurrent runs from using the same share.
  WineShare share(L"lumidor_depend_" + std::to_wstring(GetCurrentProcessId()));
  if (!share.Available())
    GTEST_SKIP() << "no share (Wine's prefix is not known)";
  // The loader is copied through the share's local folder and then loaded by UNC, by long UNC and
  // by UNC with a forward slash.
  ASSERT_TRUE(CopyFileW(DependDll(L"nyro_depend").c_str(),
                        (share.Local() + L"\\nyro_depend.dll").c_str(), FALSE));
  for (const std::wstring& path :
       {share.Unc() + L"\\nyro_depend.dll", share.LongUnc() + L"\\nyro_depend.dll",
        share.Unc() + L"/nyro_depend.dll"}) {
    NyroDependDll dll;
    dll.Load(path.c_str());
    EXPECT_EQ(dll.lastError, kDependLoaded) << path;
    EXPECT_TRUE(dll.IsLoaded()) << path;
  }
}

// A holder whose load failed refuses InitializeOnce, and Uninitialize, SelectComponent and
// IsComponentReady on it return without doing anything; on a loaded holder only the first
// InitializeOnce returns true, and initialized stays true after the second.
TEST(DependLoad, HolderInitialisesOnce) {
  NyroDependDll missing;
  missing.Load(DependDll(L"no_such_loader").c_str());
  EXPECT_FALSE(missing.InitializeOnce());
  missing.Uninitialize();  // skipped
  missing.SelectComponent(L"vemo32");
  EXPECT_EQ(missing.IsComponentReady(L"vemo32"), 0);

  NyroDependDll dll;
  dll.Load(DependDll(L"nyro_depend").c_str());
  ASSERT_TRUE(dll.IsLoaded());
  EXPECT_TRUE(dll.InitializeOnce());
  EXPECT_FALSE(dll.InitializeOnce());
  EXPECT_TRUE(dll.initialized);
  dll.Uninitialize();
}

// This executable has no loader beside it: the holder stays empty, and
// readiness is never reported.
TEST(DependLoad, ProcessHolderWithoutLoader) {
  // GetNyroDepend returns the same object on every call; its path is nyro_depend.dll in the
  // executable's folder, where this test executable has none, so the load failed.
  NyroDependDll& holder = GetNyroDepend();
  EXPECT_EQ(&holder, &GetNyroDepend());
  EXPECT_FALSE(holder.IsLoaded());
  EXPECT_EQ(holder.lastError, kDependLoadFailed);
  EXPECT_FALSE(holder.initialized);
  EXPECT_EQ(holder.IsComponentReady(L"vemo32"), 0);
  std::wstring path = GetNyroDependPath();
  EXPECT_EQ(GetFileName(path), L"nyro_depend.dll");
  EXPECT_EQ(GetParentDir(path), GetExeDir());
}

// Records what the loader reports, from the loader's threads.
class Recorder : public nyro_depend::INyroDependObserver {
 public:
  virtual ~Recorder() = default;  // after the observer's slots
  // Each callback appends under the mutex and wakes WaitFor; components and threads grow on every
  // call of either callback, so their size equals progress.size() + states.size().
  void __stdcall OnProgress(const wchar_t* component, double percent) override {
    std::lock_guard<std::mutex> lock(mutex_);
    components.push_back(component ? component : L"(null)");
    progress.push_back(percent);
    threads.push_back(GetCurrentThreadId());
    changed_.notify_all();
  }
  void __stdcall OnStateChanged(const wchar_t* component, int state) override {
    std::lock_guard<std::mutex> lock(mutex_);
    components.push_back(component ? component : L"(null)");
    states.push_back(state);
    threads.push_back(GetCurrentThreadId());
    changed_.notify_all();
  }
  // The predicate is evaluated with the lock held, so it may read the vectors directly; false
  // means it was still unmet after ms (20 s by default).
  bool WaitFor(bool (*done)(const Recorder&), int ms = 20000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done(*this); });
  }
  size_t Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return progress.size() + states.size();
  }

  std::vector<std::wstring> components;
  std::vector<double> progress;
  std::vector<int> states;
  std::vector<DWORD> threads;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

// An empty value deletes the variable instead of setting it empty; the destructor always deletes
// it rather than bringing back an earlier value, and name_ is kept only as a pointer, so it must
// outlive the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const wchar_t* name, const std::wstring& value) : name_(name) {
    SetEnvironmentVariableW(name, value.empty() ? nullptr : value.c_str());
  }
  ~ScopedEnvironment() { SetEnvironmentVariableW(name_, nullptr); }

 private:
  const wchar_t* name_;
};

// A copy of the loader in a folder of its own (it installs beside itself)
// and a source folder holding the component archives.
struct LoaderFixture {
  // The loader is copied into work\program and the component archive into work\source as
  // vemo32.zip, and the holder then loads the copy in program; tests check IsLoaded before using
  // it.
  explicit LoaderFixture(const char* name) {
    work = WinPath(FreshWorkDir(name));
    loaderDir = Under(work, L"program");
    source = Under(work, L"source");
    CreateDirectories(loaderDir);
    CreateDirectories(source);
    CopyFileW(DependDll(L"nyro_depend").c_str(), Under(loaderDir, L"nyro_depend.dll").c_str(),
              FALSE);
    CopyFileW(L"" LUMIDOR_COMPONENT32_ZIP, Under(source, L"vemo32.zip").c_str(), FALSE);
    dll.Load(Under(loaderDir, L"nyro_depend.dll").c_str());
  }
  ~LoaderFixture() { dll.Uninitialize(); }

  std::wstring work, loaderDir, source;
  NyroDependDll dll;
};

// Predicate for WaitFor: true once any state change has been reported.
bool HasState(const Recorder& r) {
  return !r.states.empty();
}

TEST(DependInstall, InstallsReportsAndUnpacks) {
  LoaderFixture fixture("depend_install");
  ASSERT_TRUE(fixture.dll.IsLoaded());
  ScopedEnvironment source(L"NYRO_DEPEND_SOURCE", fixture.source);
  nyro_depend::INyroDepend* loader = fixture.dll.iface;
  Recorder recorder;
  // The observer is added before StartInstall, so no report can come before it is in place.
  loader->AddObserver(&recorder);
  EXPECT_EQ(loader->IsComponentReady(L"vemo32"), 0);
  loader->StartInstall(L"vemo32");
  ASSERT_TRUE(recorder.WaitFor(HasState));
  loader->RemoveObserver(&recorder);

  // Exactly one state is expected, after strictly rising progress that ends at 100, with every
  // report on a thread other than the test's.
  EXPECT_EQ(recorder.states, std::vector<int>{nyro_depend::kStateInstalled});
  ASSERT_FALSE(recorder.progress.empty());
  for (size_t i = 1; i < recorder.progress.size(); ++i)
    EXPECT_GT(recorder.progress[i], recorder.progress[i - 1]);
  EXPECT_DOUBLE_EQ(recorder.progress.back(), 100.0);
  for (const std::wstring& component : recorder.components)
    EXPECT_EQ(component, L"vemo32");
  for (DWORD thread : recorder.threads)
    EXPECT_NE(thread, GetCurrentThreadId());
  EXPECT_NE(loader->IsComponentReady(L"vemo32"), 0);

  // The installed archive is unpacked in program\vemo32, and the inference executable found there
  // must be the same size as the built one.
  const std::wstring component = Under(fixture.loaderDir, L"vemo32");
  EXPECT_TRUE(ExtractEngineArchive(component));
  EXPECT_TRUE(FileExists(Under(component, L"onnxruntime.dll")));
  for (const wchar_t* model : {L"models/selfie.json", L"models/selfie.bin",
                                L"models/blazeface-front.json", L"models/blazeface-front.bin"})
    EXPECT_TRUE(FileExists(Under(component, model))) << model;
  EXPECT_EQ(GetFileSize64(Under(component, L"inference_5.exe")),
            GetFileSize64(L"" LUMIDOR_INFERENCE32));
}

TEST(DependInstall, FailureStates) {
  struct Row {
    const char* name;
    const wchar_t* component;
    bool withSource;
    // Making a folder at program\vemo32\redist.zip keeps the archive from being written there,
    // which gives kStateFailedAfterInstall.
    bool blockTarget;  // a folder where the archive must go
    int state;
  } rows[] = {
      {"no source setting", L"vemo32", false, false, nyro_depend::kStateFailed},
      {"no archive for the component", L"vemo64", true, false, nyro_depend::kStateFailed},
      {"not a plain component name", L"..\\vemo32", true, false, nyro_depend::kStateFailed},
      {"archive cannot be put in place", L"vemo32", true, true,
       nyro_depend::kStateFailedAfterInstall},
  };
  for (const Row& row : rows) {
    LoaderFixture fixture("depend_failures");
    ASSERT_TRUE(fixture.dll.IsLoaded());
    // An empty value deletes NYRO_DEPEND_SOURCE, which is the "no source setting" row.
    ScopedEnvironment source(L"NYRO_DEPEND_SOURCE", row.withSource ? fixture.source : L"");
    if (row.blockTarget)
      CreateDirectories(Under(fixture.loaderDir, L"vemo32/redist.zip"));
    Recorder recorder;
    fixture.dll.iface->AddObserver(&recorder);
    fixture.dll.iface->StartInstall(row.component);
    ASSERT_TRUE(recorder.WaitFor(HasState)) << row.name;
    fixture.dll.iface->RemoveObserver(&recorder);
    EXPECT_EQ(recorder.states, std::vector<int>{row.state}) << row.name;
    // Whatever the failure, no partly written archive is left behind.
    EXPECT_FALSE(FileExists(Under(fixture.loaderDir, L"vemo32/redist.zip.part"))) << row.name;
    EXPECT_EQ(fixture.dll.iface->IsComponentReady(row.component), 0) << row.name;
  }
}

TEST(DependInstall, StopEndsTheInstallationAndLeavesNothing) {
  LoaderFixture fixture("depend_stop");
  ASSERT_TRUE(fixture.dll.IsLoaded());
  ScopedEnvironment source(L"NYRO_DEPEND_SOURCE", fixture.source);
  // The 100 ms delay keeps the install running long enough to be stopped part way.
  ScopedEnvironment delay(L"NYRO_DEPEND_DELAY_MS", L"100");
  Recorder recorder;
  nyro_depend::INyroDepend* loader = fixture.dll.iface;
  loader->AddObserver(&recorder);
  loader->StartInstall(L"vemo32");
  loader->StartInstall(L"vemo32");  // already running: nothing more
  ASSERT_TRUE(recorder.WaitFor([](const Recorder& r) { return !r.progress.empty(); }));
  loader->RemoveObserver(&recorder);
  // The call count is taken after the observer is removed; the Sleep(300) after StopInstall must
  // add no call to it.
  size_t heard = recorder.Calls();
  loader->StopInstall(L"vemo32", 1000);
  Sleep(300);
  EXPECT_EQ(recorder.Calls(), heard);  // nothing after the observer left
  EXPECT_TRUE(recorder.states.empty());
  // The last progress report stays below 100, so the stop came before the install finished.
  EXPECT_LT(recorder.progress.back(), 100.0);
  EXPECT_FALSE(FileExists(Under(fixture.loaderDir, L"vemo32/redist.zip")));
  EXPECT_FALSE(FileExists(Under(fixture.loaderDir, L"vemo32/redist.zip.part")));
  EXPECT_EQ(loader->IsComponentReady(L"vemo32"), 0);

  // A new start after the stop installs it.
  ScopedEnvironment fast(L"NYRO_DEPEND_DELAY_MS", L"");
  Recorder again;
  loader->AddObserver(&again);
  loader->StartInstall(L"vemo32");
  ASSERT_TRUE(again.WaitFor(HasState));
  loader->RemoveObserver(&again);
  EXPECT_EQ(again.states, std::vector<int>{nyro_depend::kStateInstalled});
}

}  // namespace
