// libFuzzer entry: every decoder of nocturo_formats and the shooting-data readers over arbitrary
// bytes. Any crash, sanitizer report, leak or hang is a finding; FormatError is the expected end
// of a broken picture.

#include "formats/format_shot_data.h"
#include "formats/picture_decoder.h"

#include <cstddef>
#include <cstdint>

using namespace nocturo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TExifInfo exif;
    (void)formats::shotDataFromBytes(exif, bytes);
    formats::DecodeOptions options;
    options.wantedLongSide = 256;  // RAWs at half size: the fuzzer's time goes to parsing
    try {
        (void)formats::decodePicture(bytes, options);
    } catch (const formats::FormatError&) {
    }
    return 0;
}
