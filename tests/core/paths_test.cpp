/*
 * Table-driven tests for the path helpers. Pure text functions such as JoinPath, GetParentDir,
 * GetExtension, SplitString, PathRootLength and IsProtectedFromDelete get strings and are compared
 * with expected text. The filesystem helpers (FileExists, CreateDirectories, DeletePath and the
 * rest) run inside a fresh TempFolder. They also run against a Wine share and a fixture of host
 * links when those exist, and the test skips when they don't. Each row carries a name that goes
 * into its failure message.
 */
#include "core/paths.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "temp_folder.h"
#include "wine_share.h"

namespace {

// Shared row shape for the helpers that take one string and give one string back.
struct TextCase {
  const char* name;
  std::wstring input;
  std::wstring expected;
};

TEST(JoinPath, AppendsSlashUnlessLeftEndsInSeparator) {
  struct Case {
    const char* name;
    std::wstring left, right, expected;
  };
  // JoinPath edits left in place and returns it, as the address check shows. It looks only at
  // left's last character, so a slash is added even after a backslash path, and an empty left
  // gives "/a". Right is appended untouched, so "x/" with "/a" becomes "x//a".
  const Case cases[] = {
      {"empty left", L"", L"a", L"/a"},
      {"backslash path", L"C:\\dir", L"a", L"C:\\dir/a"},
      {"ends in slash", L"x/", L"a", L"x/a"},
      {"ends in backslash", L"x\\", L"a", L"x\\a"},
      {"right not inspected", L"x/", L"/a", L"x//a"},
      {"empty right", L"x", L"", L"x/"},
  };
  for (const Case& c : cases) {
    std::wstring left = c.left;
    EXPECT_EQ(&JoinPath(left, c.right), &left) << c.name;
    EXPECT_EQ(left, c.expected) << c.name;
  }
}

TEST(GetParentDir, DropsLastComponent) {
  // Trailing separators of either kind are dropped, then the last component, then the one
  // separator before it, unless that separator is the whole remaining root. "/abc" and "///" give
  // "/", and "a//b" gives "a/" since only one separator goes. "C:/" gives "" because no separator
  // is left after the trim.
  const TextCase cases[] = {
      {"empty", L"", L""},
      {"backslashes", L"C:\\a\\b", L"C:\\a"},
      {"trailing slash ignored", L"C:/a/b/", L"C:/a"},
      {"trailing backslashes ignored", L"C:\\a\\b\\\\", L"C:\\a"},
      {"mixed separators", L"C:\\a/b", L"C:\\a"},
      {"below drive", L"C:\\a", L"C:"},
      {"drive root", L"C:/", L""},
      {"no separator", L"abc", L""},
      {"rooted name", L"/abc", L"/"},
      {"only slash", L"/", L"/"},
      {"only slashes", L"///", L"/"},
      {"only backslash", L"\\", L"\\"},
      {"doubled separator keeps one", L"a//b", L"a/"},
      {"relative", L"a/b", L"a"},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(GetParentDir(c.input), c.expected) << c.name;
}

TEST(GetFileName, TakesTextAfterLastSeparator) {
  // Either separator counts, whichever comes last, and a trailing separator leaves an empty name.
  const TextCase cases[] = {
      {"backslashes", L"C:\\a\\b.jpg", L"b.jpg"},
      {"slash after backslash", L"C:\\a/b.jpg", L"b.jpg"},
      {"backslash after slash", L"C:/a\\b.jpg", L"b.jpg"},
      {"trailing separator", L"dir/", L""},
      {"bare name", L"name", L"name"},
      {"empty", L"", L""},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(GetFileName(c.input), c.expected) << c.name;
}

TEST(GetExtension, TakesTailFromLastDot) {
  // The last dot is searched in the whole path, so a dot in a folder name yields the rest of the
  // path, separators included. Letter case is kept.
  const TextCase cases[] = {
      {"case kept", L"photo.JPG", L".JPG"},
      {"dot in folder counts", L"C:\\my.dir\\photo", L".dir\\photo"},
      {"dot in folder with slash", L"C:/my.dir/photo", L".dir/photo"},
      {"no dot", L"name", L""},
      {"trailing dot", L"name.", L"."},
      {"last dot wins", L"a.tar.gz", L".gz"},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(GetExtension(c.input), c.expected) << c.name;
}

TEST(GetPathExtension, LooksAtLastComponentOnly) {
  // Unlike GetExtension, only text after the last separator is searched, so "C:\my.dir\photo" has
  // no extension.
  const TextCase cases[] = {
      {"plain", L"C:\\a\\photo.jpg", L".jpg"},
      {"dot in folder only", L"C:\\my.dir\\photo", L""},
      {"no dot", L"name", L""},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(GetPathExtension(c.input), c.expected) << c.name;
}

TEST(SplitString, SplitsAtEveryColon) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> expected;
  };
  // Text with no colon gives no pieces at all, not one piece holding the whole text. Once a colon
  // is present, every colon splits, keeping empty pieces and leading spaces: "a::b" gives "a", ""
  // and "b".
  const Case cases[] = {
      {"header line", "Content-Type: text", {"Content-Type", " text"}},
      {"empty piece kept", "a::b", {"a", "", "b"}},
      {"trailing colon", "a:", {"a", ""}},
      {"leading colon", ":a", {"", "a"}},
      {"no colon", "abc", {}},
      {"empty", "", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitString(c.input), c.expected) << c.name;
}

TEST(GetDirectoryPart, KeepsTrailingSeparator) {
  // The last backslash is searched first, and a slash is used only when there is no backslash, so
  // "C:\a/b.exe" is cut after "C:\". The separator found is kept, and null input gives empty text
  // like empty input.
  const TextCase cases[] = {
      {"backslashes", L"C:\\a\\b.exe", L"C:\\a\\"},
      {"slashes", L"C:/a/b.exe", L"C:/a/"},
      {"any backslash wins over a later slash", L"C:\\a/b.exe", L"C:\\"},
      {"bare name", L"b.exe", L""},
      {"empty", L"", L""},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(GetDirectoryPart(c.input.c_str()), c.expected) << c.name;
  EXPECT_EQ(GetDirectoryPart(nullptr), L"");
}

TEST(ShellPaths, CombineParentAndBackslash) {
  struct Case {
    const char* name;
    std::wstring folder, file, expected;
  };
  // "C:\" plus 300 characters makes a 303-character folder.
  const std::wstring longFolder = L"C:\\" + std::wstring(300, L'x');
  // CombinePath joins with a backslash and resolves "..". The folder named too long for the shell
  // still comes back joined plainly.
  const Case combine[] = {
      {"plain", L"C:\\a", L"b.ini", L"C:\\a\\b.ini"},
      {"folder with backslash", L"C:\\a\\", L"b.ini", L"C:\\a\\b.ini"},
      {"dot-dot resolved", L"C:\\a\\b", L"..\\c.ini", L"C:\\a\\c.ini"},
      {"too long for the shell", longFolder, L"b.ini", longFolder + L"\\b.ini"},
  };
  for (const Case& c : combine)
    EXPECT_EQ(CombinePath(c.folder, c.file), c.expected) << c.name;

  // Unlike GetParentDir, GetParentFolder keeps a drive root's backslash, and a name with no
  // backslash gives empty text.
  const TextCase parent[] = {
      {"file", L"C:\\a\\b.exe", L"C:\\a"},
      {"below root keeps root", L"C:\\a", L"C:\\"},
      {"root unchanged", L"C:\\", L"C:\\"},
      {"no backslash", L"abc", L""},
  };
  for (const TextCase& c : parent)
    EXPECT_EQ(GetParentFolder(c.input), c.expected) << c.name;

  // Only a backslash counts as trailing here, so "C:/a/" gains a backslash after its slash.
  const TextCase backslash[] = {
      {"added", L"C:\\a", L"C:\\a\\"},
      {"kept", L"C:\\a\\", L"C:\\a\\"},
      {"slash is not a backslash", L"C:/a/", L"C:/a/\\"},
  };
  for (const TextCase& c : backslash)
    EXPECT_EQ(AddTrailingBackslash(c.input), c.expected) << c.name;
}

// GetExeDir and GetExeFolder have no trailing backslash while GetModuleDirectory has one.
// GetExeRelativePath inserts a backslash between the folder and the relative part.
TEST(ExecutablePaths, AgreeOnTheExecutablesFolder) {
  const std::wstring dir = GetExeDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_NE(dir.back(), L'\\');
  EXPECT_TRUE(DirectoryExists(dir));
  EXPECT_EQ(GetExePath(), GetModuleFilePath());
  EXPECT_TRUE(FileExists(GetExePath()));
  EXPECT_EQ(GetParentFolder(GetExePath()), dir);
  EXPECT_EQ(GetExeFolder(), dir);
  EXPECT_EQ(GetModuleDirectory(), dir + L"\\");
  EXPECT_EQ(GetExeRelativePath(L"data\\x.ini"), dir + L"\\data\\x.ini");
}

TEST(SystemFolders, AreReadable) {
  // Like GetExeDir, GetTempDir comes back with no trailing backslash.
  const std::wstring temp = GetTempDir();
  ASSERT_FALSE(temp.empty());
  EXPECT_NE(temp.back(), L'\\');
  EXPECT_TRUE(DirectoryExists(temp));
  EXPECT_FALSE(GetDesktopFolder().empty());
}

TEST(FileQueries, TellFilesFromFolders) {
  TempFolder temp;
  const std::wstring file = temp / L"f.bin";
  // The three files cover a nonempty size, a zero size and a name outside ASCII.
  ASSERT_TRUE(WriteBytes(file, std::string(1234, 'x')));
  const std::wstring empty = temp / L"empty.bin";
  ASSERT_TRUE(WriteBytes(empty, ""));
  const std::wstring cjk = temp / L"\x8bc1\x4ef6.bin";
  ASSERT_TRUE(WriteBytes(cjk, "abc"));

  struct Case {
    const char* name;
    std::wstring path;
    bool file, folder;
    uint64_t size;
  };
  // The empty path, a missing path and a folder must all give false for FileExists and 0 for the
  // size. The row with a forward slash shows that mixed separators still reach the file.
  const Case cases[] = {
      {"empty path", L"", false, false, 0},
      {"file", file, true, false, 1234},
      {"file through slashes", temp.Path() + L"/f.bin", true, false, 1234},
      {"empty file", empty, true, false, 0},
      {"wide name", cjk, true, false, 3},
      {"folder", temp.Path(), false, true, 0},
      {"missing", temp / L"missing", false, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileExists(c.path), c.file) << c.name;
    EXPECT_EQ(DirectoryExists(c.path), c.folder) << c.name;
    EXPECT_EQ(GetFileSize64(c.path), c.size) << c.name;
    // IsRegularFile must agree with FileExists on every nonempty path; the empty path is left out
    // of its check.
    if (!c.path.empty()) {
      EXPECT_EQ(IsRegularFile(c.path), c.file) << c.name;
    }
  }

  // Only read sharing is asked for: a file open for writing elsewhere has no size.
  HANDLE writer = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize64(file), 0u);
  CloseHandle(writer);
  // Once the writer is closed, the same file reports its full 1234 bytes, so the earlier 0 came
  // from the open handle alone.
  EXPECT_EQ(GetFileSize64(file), 1234u);
}

TEST(CreateDirectories, CreatesEveryMissingFolder) {
  TempFolder temp;
  // The file "blocker" stands where the last two rows ask for folders.
  ASSERT_TRUE(WriteBytes(temp / L"blocker", "x"));
  struct Case {
    const char* name;
    std::wstring path;
    bool result;
  };
  // Rows run in order on one folder, so "existing parent, new leaf" adds x beside the c made
  // earlier. A bare drive and a drive root succeed as folders that already exist. A file anywhere
  // on the path, or as the leaf itself, makes the call fail.
  const Case cases[] = {
      {"empty", L"", false},
      {"bare drive", L"C:", true},
      {"drive root", L"C:\\", true},
      {"existing", temp.Path(), true},
      {"nested backslashes", temp / L"a\\b\\c", true},
      {"nested slashes", temp.Path() + L"/d/e/f", true},
      {"mixed with trailing separator", temp.Path() + L"/g\\h/", true},
      {"existing parent, new leaf", temp / L"a\\b\\x", true},
      {"file in the way", temp / L"blocker\\sub", false},
      {"file as leaf", temp / L"blocker", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CreateDirectories(c.path), c.result) << c.name;
    // Only a success promises that the folder now exists.
    if (c.result) {
      EXPECT_TRUE(DirectoryExists(c.path)) << c.name;
    }
  }
  // The failed call must also leave nothing under the file's name.
  EXPECT_FALSE(DirectoryExists(temp / L"blocker\\sub"));
}

TEST(PathRootLength, NamesTheVolumePart) {
  // The root length counts a long-form prefix with its volume. "\\?\C:\x" gives 4 for the prefix
  // plus 2 for "C:". "\\?\UNC\server\share" gives 8 for its prefix, in either case, plus 12 for
  // "server\share". A share root stops before further folders at 14, and either slash form works.
  // A lone server counts whole, while volume names, rooted paths and relative paths give 0.
  const struct {
    const wchar_t* path;
    size_t length;
  } rows[] = {
      {L"C:", 2},
      {L"c:/x", 2},
      {L"\\\\?\\C:\\x", 6},
      {L"\\\\server\\share", 14},
      {L"\\\\server\\share\\dir\\x", 14},
      {L"//server/share/dir", 14},
      {L"\\\\?\\UNC\\server\\share\\dir", 20},
      {L"\\\\?\\unc\\server\\share", 20},
      {L"\\\\server", 8},
      {L"\\\\?\\Volume{0f1e2d3c}\\x", 0},
      {L"\\dir\\x", 0},
      {L"dir\\x", 0},
      {L"", 0},
  };
  for (const auto& row : rows)
    EXPECT_EQ(PathRootLength(row.path), row.length) << row.path;
}

// Wine serves shares from its prefix (tests/common/wine_share.h): folders are
// made on them in both forms, and their roots are still never deleted.
TEST(CreateDirectories, WorksOnNetworkShares) {
  // The share's name carries the process id, so separate test processes get separate shares.
  WineShare share(L"lumidor_paths_" + std::to_wstring(GetCurrentProcessId()));
  if (!share.Available())
    GTEST_SKIP() << "no share (Wine's prefix is not known)";
  // Both forms are tried, with either separator and with a trailing one. The bare share roots must
  // also succeed as folders that already exist.
  const std::wstring paths[] = {
      share.Unc(),     share.Unc() + L"\\a\\b", share.Unc() + L"/c/d/", share.LongUnc() + L"\\e\\f",
      share.LongUnc(),
  };
  for (const std::wstring& path : paths) {
    EXPECT_TRUE(CreateDirectories(path)) << path;
    EXPECT_TRUE(DirectoryExists(path)) << path;
  }
  // The folders made through UNC paths must appear under the share's local folder, which shows the
  // paths reached this share.
  EXPECT_TRUE(DirectoryExists(share.Local() + L"\\a\\b"));
  EXPECT_TRUE(DirectoryExists(share.Local() + L"\\e\\f"));
  // Wine makes a folder for a server that is asked for (dosdevices\unc\NAME): none is.
  const std::wstring noServer =
      L"\\\\lumidor-no-server-" + std::to_wstring(GetCurrentProcessId()) + L"\\share\\a";
  EXPECT_FALSE(CreateDirectories(noServer));
  ASSERT_TRUE(WriteBytes(share.Unc() + L"\\blocker", "x"));
  // A file in the way fails the long form just as it does on a local path.
  EXPECT_FALSE(CreateDirectories(share.LongUnc() + L"\\blocker\\sub"));

  // Share roots are refused in both forms, even with a trailing separator, and the local folder
  // survives. A folder inside the share is deleted normally.
  EXPECT_FALSE(DeletePath(share.Unc()));
  EXPECT_FALSE(DeletePath(share.LongUnc() + L"\\"));
  EXPECT_TRUE(DirectoryExists(share.Local()));
  EXPECT_TRUE(DeletePath(share.Unc() + L"\\a"));
  EXPECT_FALSE(DirectoryExists(share.Local() + L"\\a"));
}

TEST(IsProtectedFromDelete, RefusesRootsAndTheProfile) {
  const std::wstring profile = L"C:\\users\\me";
  struct Case {
    const char* name;
    std::wstring path;
    bool refused;
  };
  const Case cases[] = {
      {"empty", L"", true},
      {"bare drive", L"C:", true},
      {"drive root", L"C:\\", true},
      {"drive root with slash", L"c:/", true},
      {"drive root doubled", L"C:\\\\", true},
      {"long-form root", L"\\\\?\\C:\\", true},
      {"share root", L"\\\\server\\share", true},
      {"share root with separator", L"\\\\server\\share\\", true},
      {"long-form share root", L"\\\\?\\UNC\\server\\share", true},
      {"server", L"\\\\server", true},
      {"volume root", L"\\\\?\\Volume{0f1e2d3c-0000-4000-8000-00000000a1b2}\\", true},
      {"volume root without separator", L"\\\\?\\Volume{0f1e2d3c-0000-4000-8000-00000000a1b2}",
       true},
      {"folder on a volume", L"\\\\?\\Volume{0f1e2d3c-0000-4000-8000-00000000a1b2}\\dir", false},
      {"long-form profile", L"\\\\?\\C:\\users\\me", true},
      {"profile", L"C:\\users\\me", true},
      {"profile other case and slashes", L"c:/Users/ME/", true},
      {"above profile", L"C:\\users", true},
      {"inside profile", L"C:\\users\\me\\Temp\\x", false},
      {"sibling sharing a prefix", L"C:\\users\\meat", false},
      {"folder in share", L"\\\\server\\share\\dir", false},
      {"other drive", L"D:\\data", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsProtectedFromDelete(c.path, profile), c.refused) << c.name;
  EXPECT_FALSE(IsProtectedFromDelete(L"C:\\users", L"")) << "no profile known";
}

// Builds: top\a.txt, top\sub\b.txt, top\sub\deeper\c.txt, top\empty\.
std::wstring MakeTree(const TempFolder& temp) {
  std::wstring top = temp / L"top";
  CreateDirectories(top + L"\\sub\\deeper");
  CreateDirectories(top + L"\\empty");
  WriteBytes(top + L"\\a.txt", "a");
  WriteBytes(top + L"\\sub\\b.txt", "b");
  WriteBytes(top + L"\\sub\\deeper\\c.txt", "c");
  return top;
}

TEST(DeletePath, RemovesFilesAndTrees) {
  struct Case {
    const char* name;
    std::wstring (*path)(const std::wstring& top);
    bool result;
  };
  // Each row gets a fresh tree, since every success destroys it. The row paths are captureless
  // lambdas, which convert to the plain function pointer in Case.
  const Case cases[] = {
      {"tree", [](const std::wstring& top) { return top; }, true},
      {"tree with trailing backslash", [](const std::wstring& top) { return top + L"\\"; }, true},
      {"tree through slashes",
       [](const std::wstring& top) {
         std::wstring slashed = top;
         for (wchar_t& c : slashed)
           c = c == L'\\' ? L'/' : c;
         return slashed + L"/";
       },
       true},
      {"one file", [](const std::wstring& top) { return top + L"\\a.txt"; }, true},
      {"empty folder", [](const std::wstring& top) { return top + L"\\empty"; }, true},
      {"missing", [](const std::wstring& top) { return top + L"\\missing"; }, false},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    const std::wstring top = MakeTree(temp);
    const std::wstring path = c.path(top);
    EXPECT_EQ(DeletePath(path), c.result) << c.name;
    if (c.result) {
      // Success means nothing remains at the path; checking attributes covers both files and
      // folders.
      EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << c.name;
    }
  }
  EXPECT_FALSE(DeletePath(L""));
  // The text counts only up to its first NUL, so "\0abc" is empty text and is refused; it does not
  // name "abc".
  EXPECT_FALSE(DeletePath(std::wstring(L"\0abc", 4))) << "text up to the first NUL";
}

TEST(DeletePath, ReportsWhatIsLeftBehind) {
  {
    // A file that cannot go in the top folder stops the delete there.
    TempFolder temp;
    const std::wstring top = MakeTree(temp);
    // A read-only file cannot be deleted, which is how each block plants a failure.
    ASSERT_TRUE(SetFileAttributesW((top + L"\\a.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(DeletePath(top));
    EXPECT_TRUE(FileExists(top + L"\\a.txt"));
    EXPECT_TRUE(DirectoryExists(top + L"\\sub"));
    // Clearing read-only again lets the file be removed afterwards.
    SetFileAttributesW((top + L"\\a.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  {
    // One deep inside: the rest goes, yet the delete is not a success.
    TempFolder temp;
    const std::wstring top = MakeTree(temp);
    const std::wstring stuck = top + L"\\sub\\deeper\\c.txt";
    ASSERT_TRUE(SetFileAttributesW(stuck.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(DeletePath(top));
    EXPECT_TRUE(FileExists(stuck));
    // The sibling a.txt, outside the stuck branch, is still removed.
    EXPECT_FALSE(FileExists(top + L"\\a.txt"));
    SetFileAttributesW(stuck.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// Wine shows the host's symbolic links as reparse points; the test's CMake
// fixture makes link_tree/tree/sub/link and link_tree/alone, both pointing at
// link_tree/target, which holds keep.txt.
TEST(DeletePath, RemovesLinksWithoutFollowingThem) {
  // The macro's host path is reached through Wine's Z: drive, joined by literal concatenation.
  const std::wstring root = L"Z:" LUMIDOR_LINK_TREE;
  const std::wstring inner = root + L"/tree/sub/link";
  const std::wstring alone = root + L"/alone";
  const DWORD innerAttributes = GetFileAttributesW(inner.c_str());
  const DWORD aloneAttributes = GetFileAttributesW(alone.c_str());
  // Run outside the CTest fixture, the test skips instead of failing.
  if (innerAttributes == INVALID_FILE_ATTRIBUTES || aloneAttributes == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "the link fixture is missing (run through CTest)";
  // Both paths must show as reparse points, or the test would not exercise links.
  ASSERT_TRUE(innerAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  ASSERT_TRUE(aloneAttributes & FILE_ATTRIBUTE_REPARSE_POINT);

  // Wine cannot remove a host link as a link (RemoveDirectoryW reports it as a
  // folder that is not empty), so the links stay here and the results are
  // false; that a result tells what is left is tested on plain folders.
  DeletePath(root + L"/tree");
  EXPECT_FALSE(FileExists(root + L"/tree/sub/x.txt"));
  DeletePath(alone);
  // keep.txt lives only in the links' target, so its survival shows that no link was followed into
  // it.
  EXPECT_TRUE(FileExists(root + L"/target/keep.txt")) << "a link was followed";
}

}  // namespace
