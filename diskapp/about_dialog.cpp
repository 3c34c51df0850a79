/*
 * Composes the About box's title and text from flag bits and catalogue messages, then shows them
 * modally. The composing step opens no window, so the texts can be had without the box.
 */
#include "diskapp/about_dialog.h"

#include "enginetext/partition_text.h"
#include "resources/catalog.h"
#include "widgets/FXQMessageBox.h"

namespace {

enum about_message : int {
  MSG_VERSION = 0,
  MSG_ABOUT_TEXT = 191,
  MSG_ABOUT_TITLE = 192,
  MSG_PERSONAL = 382,
  MSG_PROFESSIONAL = 383,
  MSG_SERVER = 385,
  MSG_TRIAL = 386,
};

FXWString catalog(int n) { return FXWString(message_text(n)); }

}  // namespace

about_texts about_dialog_texts(const char16_t* product, uint32_t flags, int major, int minor, int build,
                               const FXWString& further) {
  // A null product counts as an empty name. The two names part here because the registered sign
  // goes into the text only, ahead of any edition.
  FXWString titleName(product ? product : u"");
  FXWString textName = titleName;
  if (flags & ABOUT_REGISTERED) textName += u"\u00ae";
  const struct {
    uint32_t flag;
    int message;
  } editions[] = {{ABOUT_PERSONAL, MSG_PERSONAL},
                  {ABOUT_SERVER, MSG_SERVER},
                  {ABOUT_PROFESSIONAL, MSG_PROFESSIONAL},
                  {ABOUT_TRIAL, MSG_TRIAL}};
  // Editions add up: each set flag appends its word, in table order, so server comes before
  // professional when both are set.
  for (const auto& e : editions)
    if (flags & e.flag) {
      const FXWString edition = u" " + catalog(e.message);
      titleName += edition;
      textName += edition;
    }
  FXWString version;
  if (flags & ABOUT_VERSION)
    version = catalog(MSG_VERSION) + u" " + FXStringVal(FXint(major)) + u"." + FXStringVal(FXint(minor)) + u" ";
  // format replaces the whole string, so this form wins when both version flags are set: major 12
  // gives "12 " with no word before it. With neither flag the version stays empty.
  if (flags & ABOUT_YEAR_VERSION) {
    version.format(u"%d", major);
    version += u" ";
  }
  about_texts out;
  const icu::Formattable title_argument(titleName);
  out.title = format_catalog_message(MSG_ABOUT_TITLE, &title_argument, 1);
  // The catalogue pattern refers to these by position, so their order is fixed. The fourth is 0 or
  // 1 and tells the pattern whether a further text follows as the fifth.
  const icu::Formattable arguments[] = {icu::Formattable(textName), icu::Formattable(version),
                                        icu::Formattable(static_cast<int32_t>(build)),
                                        icu::Formattable(static_cast<int32_t>(further.isEmpty() ? 0 : 1)),
                                        icu::Formattable(further)};
  out.text = format_catalog_message(MSG_ABOUT_TEXT, arguments, 5);
  return out;
}

void showAboutDialog(FXWindow* owner, const char16_t* product, uint32_t flags, int major, int minor, int build,
                     FXIcon* icon, const FXWString& further) {
  const about_texts texts = about_dialog_texts(product, flags, major, minor, build, further);
  FXQMessageBox box(owner, texts.title, texts.text, MBOX_OK, icon,
                    DECOR_TITLE | DECOR_CLOSE | DECOR_BORDER, FXWString(), false, FXWString());
  box.execute(PLACEMENT_SCREEN);
}
