// The benchmark's floor for the engines: one plain JPEG decode and encode
// with libjpeg-turbo's defaults (quality 75, no Huffman optimisation).
//   jpeg_floor IN.jpg OUT.jpg
// With LUMIDOR_ENGINE_TEST=stats=FILE it appends "<milliseconds> <peak
// working set in KB>" of its work to FILE, as the engines do.
#include <windows.h>
// After windows.h.
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

#include <jpeglib.h>

namespace {

// Appends one line only when the variable starts with "stats="; the rest of its value is the
// file's path. The time runs from the `start` wmain takes first, so it covers reading, decoding,
// encoding and writing.
void AppendStats(std::chrono::steady_clock::time_point start) {
  const wchar_t* test = _wgetenv(L"LUMIDOR_ENGINE_TEST");
  if (!test || wcsncmp(test, L"stats=", 6) != 0)
    return;
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
  // Opened for appending, so repeated runs add lines; if the file cannot be opened, nothing is
  // recorded.
  if (FILE* file = _wfopen(test + 6, L"ab")) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    fprintf(file, "%lld %llu\n", static_cast<long long>(ms.count()),
            static_cast<unsigned long long>(memory.PeakWorkingSetSize / 1024));
    fclose(file);
  }
}

// Gives an empty vector both for a file that cannot be opened and for an empty file; wmain refuses
// either with 1.
std::vector<unsigned char> ReadAll(const wchar_t* path) {
  std::vector<unsigned char> bytes;
  if (FILE* file = _wfopen(path, L"rb")) {
    unsigned char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0)
      bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(file);
  }
  return bytes;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const auto start = std::chrono::steady_clock::now();
  // A wrong argument count returns 2, apart from the 1 of a failed read or write.
  if (argc != 3)
    return 2;
  std::vector<unsigned char> input = ReadAll(argv[1]);
  if (input.empty())
    return 1;
  jpeg_error_mgr errors;
  jpeg_decompress_struct in;
  in.err = jpeg_std_error(&errors);  // exits the process on a corrupt file
  jpeg_create_decompress(&in);
  jpeg_mem_src(&in, input.data(), static_cast<unsigned long>(input.size()));
  jpeg_read_header(&in, TRUE);
  // Asking for RGB makes every row three bytes a pixel whatever the source's colours: a grayscale
  // image 100 pixels wide still has a stride of 300.
  in.out_color_space = JCS_RGB;
  jpeg_start_decompress(&in);
  const size_t stride = size_t(in.output_width) * 3;
  std::vector<unsigned char> pixels(stride * in.output_height);
  while (in.output_scanline < in.output_height) {
    JSAMPROW row = pixels.data() + stride * in.output_scanline;
    jpeg_read_scanlines(&in, &row, 1);
  }
  jpeg_finish_decompress(&in);

  jpeg_compress_struct out;
  out.err = jpeg_std_error(&errors);
  jpeg_create_compress(&out);
  unsigned char* encoded = nullptr;
  unsigned long size = 0;
  // The library allocates and grows `encoded` and sets `size`; the buffer is released with free
  // once compression has finished.
  jpeg_mem_dest(&out, &encoded, &size);
  out.image_width = in.output_width;
  out.image_height = in.output_height;
  out.input_components = 3;
  out.in_color_space = JCS_RGB;
  // Must follow `in_color_space`, since the defaults are chosen from the colour space.
  jpeg_set_defaults(&out);
  jpeg_start_compress(&out, TRUE);
  while (out.next_scanline < out.image_height) {
    JSAMPROW row = pixels.data() + stride * out.next_scanline;
    jpeg_write_scanlines(&out, &row, 1);
  }
  jpeg_finish_compress(&out);
  jpeg_destroy_decompress(&in);
  FILE* file = _wfopen(argv[2], L"wb");
  // True only when every encoded byte reached the file.
  const bool written = file && fwrite(encoded, 1, size, file) == size;
  if (file)
    fclose(file);
  free(encoded);
  jpeg_destroy_compress(&out);
  // Recorded even when writing failed.
  AppendStats(start);
  return written ? 0 : 1;
}
