// Fuzz target of the font container: any bytes as "quorcode.qmf", loaded the way the
// graphics layer loads it on first use. The faces a text asks for (regular, bold, the
// flagged face) are opened, measured and drawn with every character of the sets the file
// names (the high bytes 0x00-0x04, 0x20-0x25 and 0xFF) into an RGBA image, opaque
// and transparent in turn, so each glyph's bits are read as the screen reads them.
// Seeds: the font file the build makes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/context.h"
#include "graphics/font.h"
#include "graphics/image.h"
#include "tests/fixture/fuzz.h"

namespace {

const uint8_t* input = nullptr;
size_t input_size = 0;

bool serve_input(const char*, std::string& bytes)
{
    bytes.assign(reinterpret_cast<const char*>(input), input_size);
    return true;
}

std::vector<uint16_t> sample_text()
{
    std::vector<uint16_t> text;
    for (unsigned high : {0x00u, 0x01u, 0x02u, 0x03u, 0x04u, 0x20u, 0x21u, 0x22u, 0x25u, 0xFFu})
        for (unsigned low = 0; low < 256; ++low)
            text.push_back(uint16_t(high << 8 | low));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<uint16_t> text = sample_text();
    input = data;
    input_size = size;
    font_file_reader = serve_input;
    destroy_font_container();
    GrImage image(64, 32, GR_IMAGE_RGBA);
    std::unique_ptr<GrContext> c(create_image_context(&image));
    struct request {
        bool flagged;
        unsigned weight;
    };
    for (request r : {request{false, 400}, request{false, 700}, request{true, 400}}) {
        GrFont font;
        if (!open_font(&font, "quorcode", r.flagged, r.weight, false))
            continue;
        (void)text_width(&font, text.data(), unsigned(text.size()));
        // A few characters a line, so each glyph lies (mostly) inside the small image.
        for (size_t at = 0; at < text.size(); at += 8)
            c->drawText(at % 16 ? 1 : -3, 20, text.data() + at, 8, &font, at % 16 != 0);
        close_font(&font);
    }
    destroy_font_container();
    return 0;
}
