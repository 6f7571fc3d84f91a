// hostile_images.h — the hostile image files under tests/fixtures/images, one
// of each kind of header that made DevIL corrupt memory, allocate gigabytes,
// read past its buffers, show memory it never wrote or inflate without end,
// with what the header check says about each. Every
// one must be refused: a warning, texture id 0, no crash, no sanitizer report.
#ifndef TESTS_SUPPORT_HOSTILE_IMAGES_H
#define TESTS_SUPPORT_HOSTILE_IMAGES_H

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace testing_support {

struct HostileImage {
    const char* file;     // under tests/fixtures/images
    const char* format;   // what the check recognises, or nullptr
    const char* problem;  // why the check refuses it
};

inline void PrintTo(const HostileImage& image, std::ostream* os) { *os << image.file; }

inline std::string hostileImagePath(const HostileImage& image) {
    return std::string(PROJECT_ROOT) + "/tests/fixtures/images/" + image.file;
}

// The file name with every character a test name may not hold made '_'.
inline std::string hostileImageTestName(const ::testing::TestParamInfo<HostileImage>& info) {
    std::string name = info.param.file;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

inline const std::vector<HostileImage>& hostileImages() {
    static const std::vector<HostileImage> images = {
        // Sizes whose product wraps 32 bits, or that announce gigabytes in a few bytes.
        {"ppm_size_wraps_32_bits.ppm", "PNM", "wider or higher than the largest texture"},
        {"ppm_65536_square.ppm", "PNM", "wider or higher than the largest texture"},
        {"ppm_wider_than_any_texture.ppm", "PNM", "wider or higher than the largest texture"},
        {"ppm_over_pixel_bound.ppm", "PNM", "more pixels than the library loads"},
        {"png_65536_square.png", "PNG", "wider or higher than the largest texture"},
        {"png_over_pixel_bound.png", "PNG", "more pixels than the library loads"},
        {"bmp_65536_square.bmp", "BMP", "wider or higher than the largest texture"},
        {"tga_65535_square.tga", "TGA", "wider or higher than the largest texture"},
        {"jpeg_65535_square.jpg", "JPEG", "wider or higher than the largest texture"},
        // Negative or zero heights.
        {"ppm_negative_height.ppm", "PNM", "PNM header line that is not plain numbers"},
        {"bmp_top_down.bmp", "BMP", "BMP stored top down"},
        {"jpeg_zero_height.jpg", "JPEG", "width or height is not positive"},
        // Fewer pixel bytes than the header announces.
        {"ppm_fewer_pixels.ppm", "PNM", "file shorter than the pixels its header announces"},
        {"pgm_fewer_pixels.pgm", "PNM", "file shorter than the pixels its header announces"},
        {"pbm_ascii_fewer_pixels.pbm", "PNM", "file shorter than the pixels its header announces"},
        // ASCII pixel lines that DevIL reads past its buffers: it stores every
        // number of a line before comparing the count with the image's size,
        // and looks past the end of a line of blanks for the next number.
        {"ppm_ascii_numbers_past_pixels.ppm", "PNM", "PNM pixel line beyond the pixels its header announces"},
        {"ppm_ascii_blank_line.ppm", "PNM", "PNM pixel line of blanks alone"},
        {"bmp_fewer_pixels.bmp", "BMP", "file shorter than the pixels its header announces"},
        {"tga_fewer_pixels.tga", "TGA", "file shorter than the pixels its header announces"},
        {"png_no_end_chunk.png", "PNG", "PNG cut short before its end chunk"},
        {"png_chunk_past_end.png", "PNG", "PNG chunk runs past the end of the file"},
        // Palettes that pixels can index past.
        {"png_short_palette.png", "PNG", "PNG palette without an entry for every index"},
        {"bmp_short_palette.bmp", "BMP", "BMP pixel indexes past its palette"},
        {"tga_index_past_colour_map.tga", "TGA", "TGA pixel indexes past its colour map"},
        // Colour maps DevIL misreads: pixels that show what its palette block
        // held before, entries other than the file names, or lost alpha
        // (tests/fixtures/make_image_fixtures.py writes these and the PNGs
        // below).
        {"tga_colour_map_16_bit.tga", "TGA", "TGA colour map of 15 or 16-bit entries"},
        {"tga_colour_map_from_index_2.tga", "TGA", "TGA colour map that does not start at index 0"},
        {"png_transparency_past_palette.png", "PNG", "PNG transparency out of place or longer than its palette"},
        // Compressed chunks that libpng would inflate far beyond the pixels.
        {"png_text_inflating_past_limit.png", "PNG", "PNG text or colour profile that inflates beyond 1 MB"},
        {"png_profile_inflating_past_limit.png", "PNG", "PNG text or colour profile that inflates beyond 1 MB"},
        {"png_data_inflating_past_pixels.png", "PNG", "PNG image data that inflates beyond its pixels"},
        // Variants whose decoders are left out, and formats not on the list.
        {"bmp_run_length.bmp", "BMP", "compressed BMP"},
        {"tga_run_length.tga", "TGA", "run-length coded TGA"},
        {"jpeg_arithmetic.jpg", "JPEG", "JPEG coding other than baseline or progressive Huffman"},
        {"jpeg_too_many_scans.jpg", "JPEG", "JPEG with too many scans"},
        {"gif_not_allowed.gif", nullptr, "not an image format the library loads"},
        {"text_named_png.png", nullptr, "not an image format the library loads"},
    };
    return images;
}

}  // namespace testing_support

#endif  // TESTS_SUPPORT_HOSTILE_IMAGES_H
