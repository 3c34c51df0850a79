// A small program linked like the real one (the start-up object and the empty built-in
// Unicode data), run by the tests as a child process: it reports what it found before
// and after main, one "key: value" line each.
#include <cstdio>
#include <memory>
#include <string>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>

#include "resources/catalog.h"
#include "resources/icu_data.h"
#include "resources/resource.h"

namespace {

std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace

int main() {
  std::printf("catalog: %s\n", utf8(icu::UnicodeString(message_text(1487))).c_str());
  std::printf("icu-data: %s\n", ensure_icu_data() ? "loaded" : icu_data_problem().c_str());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> nf(icu::NumberFormat::createInstance(icu::Locale("en_US"), status));
  if (U_SUCCESS(status) && nf) {
    icu::UnicodeString s;
    nf->format(1234567.5, s);
    std::printf("number: %s\n", utf8(s).c_str());
  } else {
    std::printf("number: failed %s\n", u_errorName(status));
  }
  status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> bi(icu::BreakIterator::createLineInstance(icu::Locale("en_US"), status));
  if (U_SUCCESS(status) && bi) {
    icu::UnicodeString text("The quick brown fox jumps.");
    bi->setText(text);
    int breaks = 0;
    for (int32_t p = bi->first(); p != icu::BreakIterator::DONE; p = bi->next()) ++breaks;
    std::printf("line-breaks: %d\n", breaks);
  } else {
    std::printf("line-breaks: failed %s\n", u_errorName(status));
  }
  return 0;
}
