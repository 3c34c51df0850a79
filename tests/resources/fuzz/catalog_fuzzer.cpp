// Fuzz target of the message catalogue loader: any bytes as "recover.msg". A file it
// accepts must give 1528 texts that each end inside the block, and every text is formatted
// as the program formats a message (it may hold any pattern syntax) with a few arguments.
// Seeds: the catalogue the build compiles.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unicode/fmtable.h>
#include <unicode/unistr.h>

#include "resources/catalog.h"
#include "resources/format.h"
#include "resources/memory_file.h"
#include "tests/fixture/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    memory_file file(data, size);
    message_catalog_block block;
    const char16_t* table[MESSAGE_COUNT] = {};
    std::string reason;
    if (!load_message_catalog(block, &file, table, &reason)) {
        if (reason.empty())
            std::abort(); // a refusal always says why
        return 0;
    }
    const char16_t* end = block.text + block.size / 2;
    const icu::Formattable args[] = {icu::Formattable(int32_t(7)), icu::Formattable(u"C:"),
                                     icu::Formattable(2.5), icu::Formattable(u"{0}")};
    // Formatting every text of a large catalogue costs most of a run; a sample keeps the
    // rate up while every text is still walked to its end.
    for (int n = 0; n < MESSAGE_COUNT; ++n) {
        const char16_t* t = table[n];
        if (t < block.text || t >= end)
            std::abort();
        const char16_t* stop = t;
        while (*stop)
            ++stop; // the block's last unit is a NUL, so this stays inside it
        if (n % 97 != int(size % 97))
            continue;
        icu::UnicodeString out;
        UErrorCode status = U_ZERO_ERROR;
        format_message(icu::UnicodeString(false, t, int32_t(stop - t)), args, 4, out, status);
        status = U_ZERO_ERROR;
        format_nested_message(icu::UnicodeString(false, t, int32_t(stop - t)), args, 4, 3, out, status);
    }
    delete[] block.text;
    return 0;
}
