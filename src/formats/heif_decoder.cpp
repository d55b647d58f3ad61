// HEIF/HEIC through libheif, from memory: the primary picture, turned and mirrored as its
// transformation properties say (where HEIF records the orientation; its EXIF Orientation tag
// repeats it and is not applied a second time), converted to 8-bit RGB.
#include "formats/decoders.h"

#include "exif/byte_stream.h"

#include <libheif/heif.h>

#include <memory>
#include <vector>

namespace nocturo::formats::detail {

namespace {

// One deleter for the four libheif types, chosen by overload, so each HeifPtr frees its object
// with the matching libheif call.
struct HeifFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
    void operator()(heif_image* i) const { heif_image_release(i); }
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
template <typename T>
using HeifPtr = std::unique_ptr<T, HeifFree>;

[[noreturn]] void heifFail(const Wording& what, const heif_error& e) {
    // libheif may leave the message null; the text is then empty.
    fail("HEIF", what + Wording(QStringLiteral(" (libheif: %1)").arg(QString::fromUtf8(e.message ? e.message : ""))));
}

// Members are destroyed in reverse order, so the handle is released before its context is freed.
struct OpenHeif {
    HeifPtr<heif_context> context;
    HeifPtr<heif_image_handle> handle;
};

// The context reads the caller's bytes in place; they outlive it.
OpenHeif openHeif(const QByteArray& bytes, heif_error& error) {
    OpenHeif h;
    h.context.reset(heif_context_alloc());
    error = heif_context_read_from_memory_without_copy(h.context.get(), bytes.constData(),
                                                       static_cast<std::size_t>(bytes.size()), nullptr);
    // On a failed read the handle stays empty; callers test the error before touching it.
    if (error.code != heif_error_Ok) return h;
    heif_image_handle* handle = nullptr;
    error = heif_context_get_primary_image_handle(h.context.get(), &handle);
    h.handle.reset(handle);
    return h;
}

}  // namespace

DecodedPicture decodeHeif(const QByteArray& bytes, const DecodeOptions&) {
    heif_error error{};
    OpenHeif h = openHeif(bytes, error);
    if (error.code != heif_error_Ok)
        heifFail(Wording::translate("nocturo::formats", "HEIF として開けません (not a readable HEIF)"), error);
    // Checked from the handle before decoding, so an oversized picture is refused before libheif
    // allocates the decoded image.
    checkPictureSize("HEIF", heif_image_handle_get_width(h.handle.get()), heif_image_handle_get_height(h.handle.get()));

    HeifPtr<heif_decoding_options> options(heif_decoding_options_alloc());
    // With transformations applied, a rotation can swap width and height against the handle's,
    // which is why the decoded size is checked again below.
    options->ignore_transformations = 0;
    heif_image* decoded = nullptr;
    error =
        heif_decode_image(h.handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, options.get());
    HeifPtr<heif_image> image(decoded);
    if (error.code != heif_error_Ok || !image)
        heifFail(Wording::translate("nocturo::formats", "画像を復号できません"), error);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int hgt = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // Each row must hold three bytes per pixel for the copy below to stay inside the plane.
    if (!plane || w <= 0 || hgt <= 0 || stride < 3 * w)
        fail("HEIF", Wording::translate("nocturo::formats", "復号した画像に画素がありません"));
    checkPictureSize("HEIF", w, hgt);

    DecodedPicture out;
    out.format = PictureFormat::Heif;
    // Taken from the handle, so it reports the stored luma depth, not the 8 bits of the converted
    // image.
    out.bitsPerSample = heif_image_handle_get_luma_bits_per_pixel(h.handle.get());
    out.image = WorkImage(w, hgt);
    for (int y = 0; y < hgt; ++y) {
        const std::uint8_t* src = plane + static_cast<std::size_t>(stride) * y;
        std::uint8_t* dst = out.image.row(y);
        for (int x = 0; x < w; ++x, src += 3, dst += 3) {
            // libheif's interleaved samples come as R, G, B; they are written reversed into the
            // picture's rows.
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    return out;
}

PictureSize heifShotEntries(TExifInfo& exif, const QByteArray& bytes) {
    heif_error error{};
    OpenHeif h = openHeif(bytes, error);
    PictureSize size;
    if (error.code != heif_error_Ok || !h.handle) return size;
    // This is the handle's size, before any transformation is applied.
    size.width = heif_image_handle_get_width(h.handle.get());
    size.height = heif_image_handle_get_height(h.handle.get());
    heif_item_id id = 0;
    // Only the first Exif block is read.
    if (heif_image_handle_get_list_of_metadata_block_IDs(h.handle.get(), "Exif", &id, 1) < 1) return size;
    const std::size_t length = heif_image_handle_get_metadata_size(h.handle.get(), id);
    // Blocks under 4 bytes or over 64 MiB (1 << 26) are skipped, and the size alone is returned.
    if (length < 4 || length > (std::size_t{1} << 26)) return size;
    std::vector<std::uint8_t> block(length);
    if (heif_image_handle_get_metadata(h.handle.get(), id, block.data()).code != heif_error_Ok) return size;
    // The item starts with the big-endian distance from its fifth byte to the TIFF header.
    const std::uint64_t skip =
        4 + (std::uint64_t{block[0]} << 24 | std::uint64_t{block[1]} << 16 | std::uint64_t{block[2]} << 8 | block[3]);
    // An offset at or past the block's end leaves no TIFF data; with leading bytes 0 0 0 6 the
    // TIFF header starts at byte 10.
    if (skip >= length) return size;
    MemoryStream tiff(
        QByteArray(reinterpret_cast<const char*>(block.data() + skip), static_cast<qsizetype>(length - skip)));
    exif.ReadTiffBlock(tiff);
    return size;
}

}  // namespace nocturo::formats::detail
