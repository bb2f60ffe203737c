// The JPEG end scan and the stamped trailer. The last input byte picks the
// stamp selector (101 to 110, or one outside the range); the rest is the JPEG.
// The end never points past the buffer and always follows an FF D9 that the
// walk reaches again in the kept prefix and after a trailer; each selector's
// trailer has its fixed size, and stamping again gives the same bytes.
#include "engine/stamp.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const unsigned selector = 100 + data[size - 1] % 12;  // 100 and 111 are refused
  const std::vector<unsigned char> jpeg(data, data + size - 1);

  const size_t end = FindJpegImageEnd(jpeg);
  if (end != 0) {
    FUZZ_CHECK(end >= 4 && end <= jpeg.size());
    FUZZ_CHECK(jpeg[end - 2] == 0xFF && jpeg[end - 1] == 0xD9);
    const std::vector<unsigned char> kept(jpeg.begin(), jpeg.begin() + long(end));
    FUZZ_CHECK(FindJpegImageEnd(kept) == end);
  }

  const std::filesystem::path path = fuzz::Scratch() / "photo.jpg";
  fuzz::WriteFile(path, jpeg.data(), jpeg.size());
  std::vector<unsigned char> stamped{1, 2, 3};
  const bool built = BuildStampedJpeg(selector, fuzz::Wide(path), stamped);
  const bool readable = jpeg.size() >= 128 && end != 0;
  if (!built) {
    FUZZ_CHECK(stamped.empty());
    // Only a checksum of zero may refuse a readable JPEG with a known selector.
    FUZZ_CHECK(!readable || selector < 101 || selector > 110 || selector == 102 ||
               selector == 104);
    return 0;
  }
  FUZZ_CHECK(readable && selector >= 101 && selector <= 110);
  // Tag segments and sequences, checksum segments, the tag with its MD5 text.
  const size_t trailer = selector == 102 || selector == 104 ? 20
                         : selector == 103                  ? 38
                         : selector == 109                  ? 16
                                                            : 10;
  FUZZ_CHECK(stamped.size() == end + trailer);
  FUZZ_CHECK(std::equal(jpeg.begin(), jpeg.begin() + long(end), stamped.begin()));
  // A verifier finds the image's own end again in front of the trailer.
  FUZZ_CHECK(FindJpegImageEnd(stamped) == end);
  std::vector<unsigned char> again;
  FUZZ_CHECK(BuildStampedJpeg(selector, fuzz::Wide(path), again) && again == stamped);
  return 0;
}
