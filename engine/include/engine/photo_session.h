#pragma once
// The work state of the one photo the main window holds: the work folder,
// the photo's identity (MD5 of its bytes), its paths, every step's result and
// the image engine. Work files are named after the photo's identity and
// every parameter of their step, so a step whose output exists is not rerun.

#include "engine/image_engine.h"
#include "engine/photo_import.h"

#include <functional>
#include <string>
#include <vector>

// Sets workDir to %TEMP%/morvane_VEMO, empties it on the first start and on
// every ninth after ([tmp] "rotate" and "counter" of data/vemo.ini beside the
// executable), and creates it.
void RotateWorkspace(std::wstring& workDir);
// The rotation rule on a given folder and settings file.
void RotateWorkFolder(const std::wstring& workDir, const std::wstring& iniPath);

class PhotoSession {
 public:
  // Writes target as the work copy of the photo's bytes (MakeWorkCopy); an
  // existing target is taken as it is.
  using CopyPhoto = std::function<bool(const std::vector<unsigned char>& photo,
                                       const std::wstring& target, ImportFailure& failure)>;

  struct Results {
    std::wstring photoId;       // lower-case hex MD5 of the photo's bytes
    std::wstring basePath;      // workDir joined with photoId
    std::wstring sourcePath;    // as opened
    std::wstring importedPath;  // basePath + ".jpg"
    StepResult current;
    StepResult defaultBackground;
    StepResult matte;
    StepResult crop;
    StepResult background;
    StepResult stamp;
  };

  // Reads source once (ReadPhotoFile), names it by the MD5 of its bytes and
  // has copyPhoto write basePath.jpg. A failure sets importFailure and adds
  // its line to the log "import.log" in the work folder.
  bool ImportPhoto(const std::wstring& source);
  // Adds importFailure's line for `source` to the work folder's "import.log".
  void LogImportFailure(const std::wstring& source) const;
  // Results and both request sets back to their defaults.
  void Reset();
  bool IsTransparentBackground() const;

  // Give the applied request its input and output names and return the
  // output; "" (request unchanged) without a base path or input.
  std::wstring PrepareMatte();
  std::wstring PrepareCrop(const std::wstring& input);
  std::wstring PrepareBackground(const std::wstring& input);
  std::wstring PrepareStamp(const std::wstring& input);
  // The prepared composition as the chain runs it. When the stamp follows,
  // its trailer (a few dozen bytes after the image) must fit within the
  // limit too: the composition is then asked for one KB less, under the
  // name of that limit.
  BackgroundRequest CompositionRequest() const;

  // Puts `converted` (a file in the work folder) in the imported copy's place
  // by renaming it over the copy, which so is always whole: the one before or
  // the new one. False when it could not be renamed (the old copy stays).
  bool ReplaceImported(const std::wstring& converted);

  std::wstring workDir;
  CopyPhoto copyPhoto;
  Results results;
  ImageEngine engine;
  // Why the last import failed; empty after a successful one.
  ImportFailure importFailure;

 private:
  std::wstring BackgroundOutput(std::uint64_t sizeLimitKb) const;
  bool ImportBytes(const std::wstring& source, const std::vector<unsigned char>& bytes);
};
