// The import of photos of any size: read once, only regular files, refused
// from the header with the photo's size, decoded at a reduced scale into the
// 2000-pixel work copy with bounded memory.
#include "engine/photo_import.h"
#include "engine/photo_session.h"

#include "core/process.h"

#include "image_support.h"
#include "made_photos.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>

namespace {

std::vector<unsigned char> Bytes(const std::string& s) {
  return std::vector<unsigned char>(s.begin(), s.end());
}

std::vector<unsigned char> ReadAll(const std::wstring& path) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
}

bool WriteAll(const std::wstring& path, const std::vector<unsigned char>& bytes) {
  std::ofstream file(std::filesystem::path(path), std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return file.good();
}

// A greyscale JPEG header of width x height whose blocks are all flat grey
// (two bits each, so zero bytes of data); `frame` is its frame marker. With
// `blocks` the data of that many blocks follows in one scan and the end;
// otherwise scan headers are to follow.
std::string FlatJpeg(std::uint32_t width, std::uint32_t height, unsigned char frame = 0xC0,
                     std::uint64_t blocks = 0) {
  auto be16 = [](std::uint32_t v) { return std::string{char(v >> 8), char(v & 0xFF)}; };
  auto segment = [&](unsigned char code, const std::string& body) {
    return std::string{'\xFF', char(code)} + be16(std::uint32_t(body.size() + 2)) + body;
  };
  const std::string oneCode = std::string(1, '\x01') + std::string(15, '\0');
  std::string jpeg = std::string("\xFF\xD8", 2);
  jpeg += segment(0xDB, std::string(1, '\0') + std::string(64, '\x01'));
  jpeg += segment(frame, std::string(1, '\x08') + be16(height) + be16(width) +
                             std::string("\x01\x01\x11\x00", 4));
  jpeg += segment(0xC4, std::string(1, '\x00') + oneCode + std::string(1, '\0') +
                            std::string(1, '\x10') + oneCode + std::string(1, '\0'));
  if (blocks == 0)
    return jpeg;
  jpeg += segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
  return jpeg + std::string(std::size_t((blocks * 2 + 7) / 8), '\0') + "\xFF\xD9";
}

// `count` scan headers of the DC band of component 1 and the end of image.
std::string DcScans(int count) {
  std::string scans;
  for (int i = 0; i < count; ++i)
    scans += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00\x00\x00", 12);
  return scans + "\xFF\xD9";
}

// The mean colour of a 16 x 16 square at the centre of each quarter of the
// work copy is the quarter's colour of the photo, turned upright.
void ExpectQuarters(const std::vector<std::uint8_t>& rgb, std::uint32_t width,
                    std::uint32_t height, bool turned, const char* name) {
  for (int quarter = 0; quarter < 4; ++quarter) {
    const std::uint32_t cx = (quarter % 2 ? 3 : 1) * width / 4;
    const std::uint32_t cy = (quarter / 2 ? 3 : 1) * height / 4;
    double sum[3] = {};
    for (std::uint32_t y = cy - 8; y < cy + 8; ++y)
      for (std::uint32_t x = cx - 8; x < cx + 8; ++x)
        for (int c = 0; c < 3; ++c)
          sum[c] += rgb[(std::size_t(y) * width + x) * 3 + c];
    // Orientation 6: the photo's top left shows at the top right, and so on.
    std::uint32_t px = cx, py = cy, pw = width, ph = height;
    if (turned)
      px = cy, py = width - 1 - cx, pw = height, ph = width;
    std::uint8_t expected[3];
    QuarterColour(px, py, pw, ph, expected);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(sum[c] / 256, expected[c] + 3.5, 10) << name << ", quarter " << quarter;
  }
}

// The working set now and at its peak.
std::pair<std::uint64_t, std::uint64_t> WorkingSet() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return {counters.WorkingSetSize, counters.PeakWorkingSetSize};
}

}  // namespace

TEST(WorkCopy, SizeKeepsTheShapeWithinTheLongerSide) {
  struct Row {
    std::uint32_t width, height, outWidth, outHeight;
  } rows[] = {{6000, 8000, 1500, 2000},   {8000, 6000, 2000, 1500}, {12000, 9000, 2000, 1500},
              {4000, 5000, 1600, 2000},   {2000, 2000, 2000, 2000}, {961, 1116, 961, 1116},
              {16384, 12207, 2000, 1490}, {16384, 3, 2000, 1},      {2001, 1, 2000, 1}};
  for (const Row& r : rows) {
    std::uint32_t w = 0, h = 0;
    WorkCopySize(r.width, r.height, w, h);
    EXPECT_EQ(w, r.outWidth) << r.width << "x" << r.height;
    EXPECT_EQ(h, r.outHeight) << r.width << "x" << r.height;
  }
}

// Phones' full-resolution photos, made at test time: each comes out as the
// 2000-pixel work copy of its shape, with its picture, upright.
TEST(WorkCopy, LargePhotosOpenAtTheWorkCopySize) {
  struct Row {
    const char* name;
    std::vector<unsigned char> photo;
    std::uint32_t width, height;
    bool turned;
  } rows[] = {
      {"6000x8000 JPEG", MakeJpeg(6000, 8000), 1500, 2000, false},
      {"8000x6000 JPEG", MakeJpeg(8000, 6000), 2000, 1500, false},
      {"12000x9000 JPEG", MakeJpeg(12000, 9000), 2000, 1500, false},
      {"6000x8000 JPEG, EXIF orientation 6", MakeJpeg(6000, 8000, {false, 6}), 2000, 1500, true},
      {"3844x4464 progressive JPEG", MakeJpeg(3844, 4464, {true, 0}), 1722, 2000, false},
      {"6000x8000 PNG", MakePng(6000, 8000), 1500, 2000, false},
      {"8000x6000 WebP", MakeWebp(8000, 6000), 2000, 1500, false},
      {"640x480 JPEG", MakeJpeg(640, 480), 640, 480, false},
  };
  for (const Row& r : rows) {
    ASSERT_FALSE(r.photo.empty()) << r.name << ": not made";
    std::vector<unsigned char> jpeg;
    ImportFailure failure;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(DecodeWorkCopy(r.photo, jpeg, failure))
        << r.name << ": " << std::string(failure.error.begin(), failure.error.end());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(DecodeJpegPixels(jpeg, width, height, rgb)) << r.name;
    EXPECT_EQ(width, r.width) << r.name;
    EXPECT_EQ(height, r.height) << r.name;
    ExpectQuarters(rgb, width, height, r.turned, r.name);
    std::printf("  %s: work copy in %.2f s\n", r.name, seconds);
  }
}

// Refused from the header, before any decoder allocates, with a text that
// names the photo's size and the limit; files that are no photo fail without
// such a text.
TEST(WorkCopy, RefusalsNameThePhotosSize) {
  struct Row {
    const char* name;
    std::string photo;
    const wchar_t* told;  // in the refusal; null: a failure with no refusal
  } rows[] = {
      {"65500x65500", FlatJpeg(65500, 65500, 0xC0) + DcScans(1), L"65500×65500"},
      {"100 scans of 20000x20000", FlatJpeg(20000, 20000, 0xC2) + DcScans(100), L"20000×20000"},
      {"16385 wide", FlatJpeg(16385, 16) + DcScans(1), L"16385×16"},
      {"14143x14143, over 200 megapixels", FlatJpeg(14143, 14143) + DcScans(1), L"14143×14143"},
      {"101 scans", FlatJpeg(64, 64, 0xC2) + DcScans(101), L"101 遍"},
      {"12 scans of 6000x6000", FlatJpeg(6000, 6000, 0xC2) + DcScans(12), L"6000×6000"},
      {"4 arithmetic scans (SOF9) of 2000x1000", FlatJpeg(2000, 1000, 0xC9) + DcScans(4),
       L"算术"},
      {"4 arithmetic scans (SOF10) of 2000x1000", FlatJpeg(2000, 1000, 0xCA) + DcScans(4),
       L"算术"},
      {"progressive 16000x12000: its coefficients", FlatJpeg(16000, 12000, 0xC2) + DcScans(1),
       L"16000×12000"},
      {"no width", FlatJpeg(0, 480) + DcScans(1), L"0×480"},
      {"4000x3000 over the data of 64x48", FlatJpeg(4000, 3000, 0xC0, 8 * 6), nullptr},
      {"text named .jpg", "this is not a photo", nullptr},
      {"a JPEG cut inside its frame", FlatJpeg(640, 480).substr(0, 80), nullptr},
  };
  for (const Row& r : rows) {
    std::vector<unsigned char> jpeg;
    ImportFailure failure;
    EXPECT_FALSE(DecodeWorkCopy(Bytes(r.photo), jpeg, failure)) << r.name;
    EXPECT_TRUE(jpeg.empty()) << r.name;
    EXPECT_FALSE(failure.step.empty() || failure.error.empty()) << r.name;
    if (r.told) {
      EXPECT_NE(failure.refusal.find(r.told), std::wstring::npos)
          << r.name << ": " << std::string(failure.error.begin(), failure.error.end());
    } else {
      EXPECT_TRUE(failure.refusal.empty()) << r.name;
    }
  }
  // Within the bounds the same codings open: 3 arithmetic scans, 10 of 6000x6000.
  for (const std::string& photo : {FlatJpeg(2000, 1000, 0xC9) + DcScans(3),
                                   FlatJpeg(2000, 1000, 0xCA) + DcScans(3),
                                   FlatJpeg(6000, 6000, 0xC0, 750ull * 750)}) {
    ImportFailure failure;
    std::vector<unsigned char> jpeg;
    DecodeWorkCopy(Bytes(photo), jpeg, failure);
    EXPECT_TRUE(failure.refusal.empty()) << std::string(failure.error.begin(), failure.error.end());
  }
}

// A PNG's zlib stream that runs on after the image's rows (here with 4 GiB
// of zeros) is read no further than the rows: the copy is made at once.
TEST(WorkCopy, ZlibDataAfterAPngsRowsIsNotInflated) {
  const std::vector<unsigned char> png = MakePngWithZerosAfter(64, 48, 4);
  ASSERT_LT(png.size(), 8u << 20);
  std::vector<unsigned char> jpeg;
  ImportFailure failure;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(DecodeWorkCopy(png, jpeg, failure))
      << std::string(failure.error.begin(), failure.error.end());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Inflating the zeros takes seconds; the rows alone a few milliseconds.
  EXPECT_LT(seconds, 1.0);
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  ASSERT_TRUE(DecodeJpegPixels(jpeg, width, height, rgb));
  EXPECT_EQ(width, 64u);
  ExpectQuarters(rgb, width, height, false, "PNG with zeros after its rows");
}

// The import of a 108-megapixel JPEG on its own, in a process of its own:
// run by the test below, which reads what it prints.
TEST(WorkCopy, DISABLED_Import108MegapixelsAlone) {
  TempFolder dir;
  const std::wstring photo = dir / L"108mp.jpg";
  ASSERT_TRUE(WriteAll(photo, MakeJpeg(12000, 9000)));
  PhotoSession session;
  session.workDir = dir / L"work";
  std::filesystem::create_directories(session.workDir);
  session.copyPhoto = MakeWorkCopy;
  const std::uint64_t before = WorkingSet().first;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(session.ImportPhoto(photo));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(ReadImageSize(session.results.importedPath).width, 2000u);
  std::printf("imported in %.2f s; memory %llu MB before, peak %llu MB\n", seconds,
              static_cast<unsigned long long>(before >> 20),
              static_cast<unsigned long long>(WorkingSet().second >> 20));
}

// What scripts/bench-import.sh reports: the whole import (read, digest,
// decode, work copy written) of 48-megapixel photos, and the decode of the
// slowest data each JPEG coding may have within the work bound.
TEST(WorkCopy, DISABLED_ImportTimes) {
  TempFolder dir;
  struct Row {
    const char* name;
    std::vector<unsigned char> photo;
    std::string label;
  } rows[] = {
      {"48 MP JPEG (6000x8000)", MakeJpeg(6000, 8000)},
      {"48 MP PNG (6000x8000)", MakePng(6000, 8000)},
      {"48 MP WebP (8000x6000)", MakeWebp(8000, 6000)},
      {"108 MP JPEG (12000x9000)", MakeJpeg(12000, 9000)},
      {"dense Huffman JPEG, 10 scans of 40 MP (the bound)",
       MakeJpeg(8000, 5000, {true, 0, false, true})},
      {"dense arithmetic JPEG, 1 scan of 6.25 MP (the bound)",
       MakeJpeg(2500, 2500, {false, 0, true, true})},
      {"dense arithmetic JPEG, 1 scan of 40 MP (refused)",
       MakeJpeg(8000, 5000, {false, 0, true, true})},
  };
  std::vector<Row> all(std::begin(rows), std::end(rows));
  // Photos of the caller's, separated by ';' (bench-import.sh makes them from the portraits).
  if (const char* more = std::getenv("LUMIDOR_BENCH_PHOTOS")) {
    std::string list = more;
    for (size_t at = 0; at < list.size();) {
      const size_t end = std::min(list.find(';', at), list.size());
      const std::string path = list.substr(at, end - at);
      all.push_back({nullptr, ReadAll(std::wstring(path.begin(), path.end()))});
      all.back().label = path;
      at = end + 1;
    }
  }
  int n = 0;
  for (Row& r : all) {
    if (!r.name)
      r.name = r.label.c_str();
    const std::wstring path = dir / (L"photo" + std::to_wstring(++n) + L".bin");
    ASSERT_TRUE(WriteAll(path, r.photo)) << r.name;
    PhotoSession session;
    session.workDir = dir / (L"work" + std::to_wstring(n));
    std::filesystem::create_directories(session.workDir);
    session.copyPhoto = MakeWorkCopy;
    const auto start = std::chrono::steady_clock::now();
    const bool imported = session.ImportPhoto(path);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s, %llu bytes: %s in %.2f s\n", r.name,
                static_cast<unsigned long long>(r.photo.size()),
                imported ? "imported" : "refused", seconds);
  }
}

// The program's memory while it imports a 108-megapixel JPEG stays under
// 300 MB (in the 32-bit program too): the import in a fresh process, whose
// peak is its own.
TEST(WorkCopy, A108MegapixelImportStaysWithinItsMemory) {
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::string output;
  ASSERT_TRUE(RunCaptured(std::wstring(L"\"") + self +
                              L"\" --gtest_also_run_disabled_tests "
                              L"--gtest_filter=WorkCopy.DISABLED_Import108MegapixelsAlone",
                          [&output](const std::string& text) {
                            output += text;
                            return true;
                          }));
  const size_t at = output.find("imported in ");
  ASSERT_NE(at, std::string::npos) << output;
  double seconds = 0;
  unsigned long long before = 0, peak = 0;
  ASSERT_EQ(std::sscanf(output.c_str() + at, "imported in %lf s; memory %llu MB before, peak %llu MB",
                        &seconds, &before, &peak),
            3)
      << output;
  std::printf("  108 MP import: %.2f s, peak %llu MB (%llu MB before)\n", seconds, peak, before);
  EXPECT_LT(peak, 300u) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// Only a regular file is read: a device, a pipe or a folder is refused at
// once; a file over the cap before a byte of it is read.
TEST(ReadPhotoFile, OnlyRegularFilesWithinTheCap) {
  TempFolder dir;
  const std::wstring folder = dir / L"folder.jpg";
  std::filesystem::create_directories(folder);
  const std::wstring large = dir / L"large.jpg";
  {
    HANDLE file = CreateFileW(large.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size{};
    size.QuadPart = LONGLONG(kMaxPhotoFileBytes) + 1;
    ASSERT_TRUE(SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file));
    CloseHandle(file);
  }
  const std::wstring empty = dir / L"empty.jpg";
  ASSERT_TRUE(WriteAll(empty, {}));
  // A pipe that no one ever writes to: a read of it would never end.
  const std::wstring pipeName =
      L"\\\\.\\pipe\\lumidor-import-" + std::to_wstring(GetCurrentProcessId()) + L".jpg";
  HANDLE pipe = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 4096,
                                 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  struct Row {
    const char* name;
    std::wstring path;
    const wchar_t* told;  // in the refusal; null: a failure with no refusal
  } rows[] = {
      {"the NUL device", L"NUL.jpg", L"NUL.jpg"},
      {"the COM1 device", L"COM1.jpg", L"COM1.jpg"},
      {"a pipe", pipeName, L"不是一个普通文件"},
      {"a folder", folder, L"文件夹"},
      {"over the cap", large, L"超出了可打开的大小"},
      {"empty", empty, nullptr},
      {"missing", dir / L"missing.jpg", nullptr},
  };
  for (const Row& r : rows) {
    auto read = std::async(std::launch::async, [path = r.path] {
      std::vector<unsigned char> bytes;
      ImportFailure failure;
      const bool ok = ReadPhotoFile(path, bytes, failure);
      return std::make_pair(ok, failure);
    });
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << r.name << ": still reading after 5 s";
      CloseHandle(pipe);  // ends the read, so that the thread can be joined
      pipe = nullptr;
    }
    const auto [ok, failure] = read.get();
    EXPECT_FALSE(ok) << r.name;
    EXPECT_FALSE(failure.error.empty()) << r.name;
    if (r.told) {
      EXPECT_NE(failure.refusal.find(r.told), std::wstring::npos)
          << r.name << ": " << std::string(failure.error.begin(), failure.error.end());
    } else {
      EXPECT_TRUE(failure.refusal.empty()) << r.name;
    }
  }
  if (pipe)
    CloseHandle(pipe);
}

// A failed import says why, in the session and in the work folder's log.
TEST(PhotoSession, AFailedImportLogsItsStepAndError) {
  TempFolder dir;
  PhotoSession session;
  session.workDir = dir / L"work";
  std::filesystem::create_directories(session.workDir);
  session.copyPhoto = MakeWorkCopy;
  const std::wstring huge = dir / L"huge.jpg";
  ASSERT_TRUE(WriteAll(huge, Bytes(FlatJpeg(65500, 65500) + DcScans(1))));
  EXPECT_FALSE(session.ImportPhoto(huge));
  EXPECT_EQ(session.importFailure.step, L"header");
  EXPECT_NE(session.importFailure.refusal.find(L"65500×65500"), std::wstring::npos);
  const std::vector<unsigned char> log = ReadAll(session.workDir + L"\\import.log");
  const std::string text(log.begin(), log.end());
  EXPECT_NE(text.find("import failed at header: "), std::string::npos) << text;
  EXPECT_NE(text.find("huge.jpg"), std::string::npos) << text;
  EXPECT_TRUE(session.results.importedPath.empty());
}
