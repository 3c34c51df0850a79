#include "recover/recover_wizard.h"

#include <cstdint>
#include <vector>

#include "diskapp/about_dialog.h"
#include "diskapp/operation_lines.h"
#include "engine/linux_disk.h"
#include "engine/ptable.h"
#include "enginetext/engine_port.h"
#include "enginetext/partition_text.h"
#include "recover/FXQDeletedPartitionList.h"
#include "recover/recover_app.h"
#include "resources/catalog.h"
#include "resources/format.h"
#include "toolkit/FXButton.h"
#include "toolkit/FXDialogBox.h"
#include "toolkit/FXFrame.h"
#include "toolkit/FXImage.h"
#include "toolkit/FXLabel.h"
#include "toolkit/FXList.h"
#include "toolkit/FXPacker.h"
#include "toolkit/FXProgressBar.h"
#include "toolkit/FXRadioButton.h"
#include "toolkit/FXRootWindow.h"
#include "toolkit/FXScrollArea.h"
#include "toolkit/FXSwitcher.h"
#include "toolkit/FXTopWindow.h"
#include "widgets/FXQFinishDialog.h"
#include "widgets/FXQMessageBox.h"
#include "widgets/FXQPartitionItem.h"
#include "widgets/FXQTextModel.h"
#include "widgets/FXQTextView.h"
#include "widgets/FXQPartitionView.h"
#include "widgets/FXQWizardChoose.h"
#include "widgets/FXQWizardDiskSubitem.h"
#include "widgets/FXQWizardItem.h"
#include "widgets/FXQWizardSubitem.h"

namespace {

FXWString msg(FXint n) { return FXWString(message_text(n)); }

const FXColor kBanner = 0xff660066;
const FXuint kTextView = FXuint(TEXTVIEW_BASECOLOR) | LAYOUT_FILL_X;
const FXuint kTextViewLast = kTextView | LAYOUT_BOTTOM;
const FXuint kRadio = ICON_BEFORE_TEXT | JUSTIFY_LEFT;
const FXuint kIconOptions = IMAGE_NEAREST | IMAGE_ALPHA | IMAGE_OPAQUE;
// The sign beside a warning: its own width, at the top of the text's height.
const FXuint kSignOptions = JUSTIFY_LEFT | JUSTIFY_TOP | LAYOUT_FILL_Y;
// A colour well of the given width; the justify bit was always given and means nothing
// to a well.
const FXuint kWellOptions = FXuint(JUSTIFY_LEFT) | LAYOUT_FIX_WIDTH | LAYOUT_FILL_ROW;
const FXuint kChromeIconOptions = IMAGE_ALPHA | IMAGE_OPAQUE;
// The page's items fill their cell of the page's one-column matrix.
const FXuint kFillCell = LAYOUT_FILL | LAYOUT_FILL_COLUMN | LAYOUT_FILL_ROW;

// Catalogue messages of the pages and questions.
enum : FXint {
  MSG_STATUS_AUTOMATIC = 21, MSG_STATUS_MANUAL = 848, MSG_FINISH_TEXT = 448,
  MSG_RESTART = 922, MSG_YES = 123, MSG_NO = 100, MSG_CLOSE_TEXT = 1177, MSG_CLOSE_TITLE = 1178,
  MSG_FINISH_CAPTION = 1488, MSG_START_CAPTION = 1491, MSG_BUSY_TITLE = 157, MSG_BUSY_TEXT = 1394,
  MSG_ENDED_WITH_FINDS = 1393, MSG_ENDED_EMPTY = 1392,
  MSG_PRODUCT = 1064, MSG_EDITION = 753,
  MSG_NO_SPACE = 933, MSG_NO_WRITABLE_SPACE = 1522, MSG_LEFT_ALONE_GPT = 1523, MSG_LEFT_ALONE_READ_ONLY = 1524,
  MSG_SEARCHED = 1520, MSG_STATUS_SEARCHED = 1521,
  MSG_DAMAGE_LOOP = 521, MSG_DAMAGE_OVERLAP = 522, MSG_DAMAGE_PAST_END = 523, MSG_DAMAGE_UNREADABLE = 524,
  MSG_DAMAGE_OUTSIDE = 525, MSG_TOO_SMALL = 526
};

// What is wrong with a disk's tables, each kind in its own words, in this order.
const struct {
  uint32_t kind;
  FXint message;
} kDamageTexts[] = {{TABLE_DAMAGE_LOOP, MSG_DAMAGE_LOOP},           {TABLE_DAMAGE_OVERLAP, MSG_DAMAGE_OVERLAP},
                    {TABLE_DAMAGE_PAST_END, MSG_DAMAGE_PAST_END},   {TABLE_DAMAGE_UNREADABLE, MSG_DAMAGE_UNREADABLE},
                    {TABLE_DAMAGE_OUTSIDE, MSG_DAMAGE_OUTSIDE}};

FXQWizardTextView* text(FXQWizardBaseItem* item, FXint message, FXuint options = kTextView) {
  auto* v = new FXQWizardTextView(msg(message), options);
  item->appendSubitem(v);
  return v;
}

// A text view whose text the wizard sets when the page is shown.
FXQWizardTextView* emptyText(FXQWizardBaseItem* item) {
  auto* v = new FXQWizardTextView(FXWString(), kTextView);
  item->appendSubitem(v);
  return v;
}

FXQWizardVerticalItem* vertical(FXQWizardBaseItem* previous, FXuint layout = 0) {
  auto* v = new FXQWizardVerticalItem(previous, nullptr, FXWString());
  if (layout) v->setLayout(layout);
  return v;
}

// A page's items that are one text and nothing else.
FXQWizardVerticalItem* textOnly(FXint message) {
  auto* v = vertical(nullptr);
  text(v, message);
  return v;
}

// A page beside the banner column, without header.
FXQWizardPageDescriptor exteriorPage(FXint id, FXQWizardBaseItem* items) {
  FXQWizardPageDescriptor d;
  d.id = id;
  d.flags = FXQ_PAGE_EXTERIOR;
  d.headerColor = kBanner;
  d.items = items;
  return d;
}

// A page under a white header of a title and a subtitle.
FXQWizardPageDescriptor interiorPage(FXint id, FXint title, FXint subtitle, FXQWizardBaseItem* items) {
  FXQWizardPageDescriptor d;
  d.id = id;
  d.title = msg(title);
  d.subtitle = msg(subtitle);
  d.items = items;
  return d;
}

struct RadioChoice {
  FXint value;
  FXint label;
  FXint description;
};

// A question answered by one of two radios, with the chosen radio's description below
// them. The description looks the chosen value up among the choice's own radios.
FXQWizardVerticalItem* twoWayChoice(FXint* variable, FXint question, RadioChoice a, RadioChoice b) {
  auto* v = vertical(nullptr);
  auto* choose = new FXQWizardChooseItem(v, variable, msg(question));
  for (const RadioChoice& r : {a, b})
    choose->appendSubitem(new FXQWizardRadio(r.value, msg(r.label), kRadio, nullptr, msg(r.description)));
  vertical(choose)->appendSubitem(new FXQWizardDescription(choose, variable, FRAME_LINE | kFillCell));
  return v;
}

// The chosen radio under `w` (the first set one in tree order), null when none is.
FXRadioButton* chosenRadio(FXWindow* w) {
  for (FXWindow* c = w->getFirst(); c; c = c->getNext()) {
    if (!c->shown()) continue;
    if (auto* r = dynamic_cast<FXRadioButton*>(c); r && r->getCheck() == TRUE && r->isEnabled()) return r;
    if (FXRadioButton* r = chosenRadio(c)) return r;
  }
  return nullptr;
}

// Whether the committed tables take effect only after a restart: the engine knows, from
// a disk whose table the kernel would not read again.
bool restartRequired() { return engine_query(ATTR_RESTART_REQUIRED) != 0; }

// Whether the selected disk holds a GUID partition table: its MBR has the guarding entry.
bool diskHoldsGpt() {
  engine_execute(ATTR_LIST_DISK, engine_query32(ATTR_DISK_NUMBER));
  engine_execute(ATTR_ITEM_HANDLE, 0);
  for (;;) {
    engine_execute(ATTR_NEXT_LISTED_ITEM, 0);
    if (engine_query(ATTR_ITEM_HANDLE) == 0) return false;
    if (engine_query(ATTR_IS_PARTITION) && engine_query32(ATTR_PART_TYPE) == 0xEE) return true;
  }
}

// A line of the left-alone text, after the lines before it.
void addLine(FXWString& text, FXint message, const icu::Formattable* args, int32_t count) {
  if (!text.isEmpty()) text += FXWString(u"\n");
  text += FXWString(FXQTextModel::escape(format_catalog_message(message, args, count)));
}

// One line for each disk the recovery leaves alone, saying why, and for each disk whose
// tables are damaged, saying what is wrong with them; empty when there is none. `any`
// tells whether a disk is left alone. The engine's selection is as it was afterwards.
FXWString leftAloneText(bool& any) {
  any = false;
  FXWString text;
  for (const std::string& path : too_small_devices()) {
    const icu::Formattable args[] = {icu::Formattable(FXWString(icu::UnicodeString::fromUTF8(path)))};
    addLine(text, MSG_TOO_SMALL, args, 1);
  }
  engine_execute(ATTR_SAVE, ATTR_SAVE_MARK);
  engine_execute(ATTR_SAVE, ATTR_DISK_NUMBER);
  engine_execute(ATTR_SAVE, ATTR_LIST_DISK);
  engine_execute(ATTR_SAVE, ATTR_ITEM_HANDLE);
  engine_execute(ATTR_DISK_NUMBER, 0);
  for (engine_execute(ATTR_NEXT_DISK, 1); engine_query32(ATTR_DISK_NUMBER); engine_execute(ATTR_NEXT_DISK, 1)) {
    const uint64_t bytes =
        (uint64_t(engine_query32(ATTR_DISK_LAST_SECTOR)) + 1) * engine_query32(ATTR_DISK_SECTOR_SIZE);
    const icu::Formattable args[] = {
        icu::Formattable(static_cast<int32_t>(engine_query32(ATTR_DISK_INDEX))),
        icu::Formattable(format_size(double(bytes), choose_size_unit(double(bytes), 0), -1))};
    if (!engine_query32(ATTR_DISK_WRITABLE)) {
      addLine(text, diskHoldsGpt() ? MSG_LEFT_ALONE_GPT : MSG_LEFT_ALONE_READ_ONLY, args, 2);
      any = true;
      continue;
    }
    const uint32_t damage = table_damage_of(engine_query_pointer<const stddisk>(ATTR_DISK_HANDLE));
    for (const auto& d : kDamageTexts)
      if (damage & d.kind) addLine(text, d.message, args, 2);
  }
  engine_execute(ATTR_RESTORE, ATTR_SAVE_MARK);
  return text;
}

}  // namespace

FXWString recovery_title() { return msg(1064) + msg(1438) + msg(382); }

FXDEFMAP(recover_wizard) recover_wizardMap[] = {
  FXMAPFUNC(SEL_UPDATE,     FXQWizardDialog::ID_NEXT,     recover_wizard::onUpdateNext),
  FXMAPFUNC(SEL_UPDATE,     recover_wizard::ID_FOUNDLIST, recover_wizard::onUpdateFoundList),
  FXMAPFUNC(SEL_SELECTED,   recover_wizard::ID_FOUNDLIST, recover_wizard::onFoundListSelect),
  FXMAPFUNC(SEL_DESELECTED, recover_wizard::ID_FOUNDLIST, recover_wizard::onFoundListSelect),
};

FXIMPLEMENT(recover_wizard, FXQWizardDialog, recover_wizardMap, ARRAYNUMBER(recover_wizardMap))

recover_wizard::recover_wizard(recover_app* app)
    : FXQWizardDialog(app, recovery_title(), app->createIcon("banner.png", kChromeIconOptions, 0, true),
                      app->createIcon("smallico.png", kChromeIconOptions, 0, true),
                      app->createIcon("quorvane.png", kChromeIconOptions, 0, true), FXWString(), FXWString(), 0,
                      WIZARD_BACK | WIZARD_NEXT | WIZARD_CANCEL | DECOR_TITLE | DECOR_CLOSE | DECOR_BORDER |
                          DECOR_STRETCHABLE,
                      10, 10, 600, 440, 4, 4),
      application(app),
      search(app, this) {
  progress.wizard = this;
}

// The search goes with the wizard: its chore is removed and its probe session closed.
recover_wizard::~recover_wizard() = default;

// ---- pages ------------------------------------------------------------------------------

void recover_wizard::create() {
  if (isCreated()) return;
  if (!pagesBuilt) buildPages();
  FXQWizardDialog::create();
  show(PLACEMENT_SCREEN);
}

void recover_wizard::buildPages() {
  pagesBuilt = true;
  appendPage(exteriorPage(PAGE_WELCOME, welcomeItems()));

  FXQWizardBaseItem* noSpace = textOnly(MSG_NO_SPACE);
  noSpaceView = static_cast<FXQWizardTextView*>(noSpace->getFirstSubitem());
  leftAloneViews[0] = emptyText(noSpace);
  appendPage(exteriorPage(PAGE_NO_SPACE, noSpace));

  recoveryMode = RECOVER_AUTOMATIC;
  FXQWizardBaseItem* mode = twoWayChoice(&recoveryMode, 170, {RECOVER_AUTOMATIC, 20, 12}, {RECOVER_MANUAL, 847, 845});
  // The disks the search will not touch are named where the user first sees them read.
  leftAloneViews[1] = emptyText(mode);
  appendPage(interiorPage(PAGE_MODE, 171, 169, mode));

  appendPage(interiorPage(PAGE_SEARCH, 1248, 1247, searchItems()));
  appendPage(exteriorPage(PAGE_SCHEDULE, scheduleItems()));
  // The thorough search offered after a quick one without finds.
  appendPage(interiorPage(PAGE_THOROUGH, 17, 13, twoWayChoice(&thoroughChoice, 14, {1, 18, 19}, {0, 15, 16})));
  appendPage(exteriorPage(PAGE_DECLINED, textOnly(388)));
  appendPage(exteriorPage(PAGE_NOTHING, textOnly(934)));
  appendPage(interiorPage(PAGE_CONFLICT, 11, 9, textOnly(10)));
  // Thoroughness in manual mode.
  appendPage(interiorPage(PAGE_MANUAL_THOROUGH, 174, 172,
                          twoWayChoice(&thoroughChoice, 173, {0, 411, 412}, {1, 193, 194})));
  appendPage(exteriorPage(PAGE_MANUAL_NOTHING, textOnly(846)));
  appendPage(exteriorPage(PAGE_NOTICE, noticeItems()));
}

FXIcon* recover_wizard::pageIcon(const char* name) { return getApp()->createIcon(name, kIconOptions, 0, true); }

FXQWizardBaseItem* recover_wizard::welcomeItems() {
  auto* v = vertical(nullptr);
  v->appendSubitem(new FXQWizardStatic(FXWString(), pageIcon("welcome.png"), LAYOUT_CENTER_X));
  text(v, 1470);
  text(v, 1471, kTextViewLast);
  auto* h = new FXQWizardHorizontalItem(v, nullptr, FXWString());
  h->setLayout(LAYOUT_FILL_X | LAYOUT_BOTTOM);
  // The sign keeps its width; the warning beside it wraps in what is left.
  h->appendSubitem(new FXQWizardStatic(FXWString(), pageIcon("attention.png"), kSignOptions));
  text(h, 1473);
  return v;
}

// The mode's words over the list of finds, and under it the progress until the search
// has ended, then the ended search's word.
FXQWizardBaseItem* recover_wizard::searchItems() {
  auto* v = vertical(nullptr, LAYOUT_FILL | LAYOUT_FILL_COLUMN);
  statusView = new FXQWizardTextView(FXWString(), kTextView);
  v->appendSubitem(statusView);
  auto* v2 = vertical(v, FRAME_LINE | kFillCell);
  foundListItem = new FXQWizardDeletedPartitionList(
      -1, PARTITIONLIST_ENABLE_PRIMARY | PARTITIONLIST_ENABLE_LOGICAL | PARTITIONLIST_ENABLE_FREE |
              LIST_MULTIPLESELECT | LAYOUT_FILL,
      &listVariable, this, ID_FOUNDLIST);
  v2->appendSubitem(foundListItem);
  auto* sw = new FXQWizardSwitcher(v2, nullptr, FXWString());
  sw->setLayout(LAYOUT_FILL | LAYOUT_FILL_COLUMN);
  progressItem = new FXQWizardProgressBar(-1, FXWString(), FXuint(PROGRESSBAR_HORIZONTAL) | LAYOUT_FILL_X, &listVariable);
  sw->appendSubitem(progressItem);
  text(sw, MSG_ENDED_WITH_FINDS);
  text(sw, MSG_ENDED_EMPTY);
  resultSwitcher = sw;
  return v;
}

// The pending operations, in a framed view between the page's two texts.
FXQWizardBaseItem* recover_wizard::scheduleItems() {
  FXQWizardBaseItem* v = vertical(nullptr);
  text(v, 1044);
  scheduleView = new FXQWizardTextView(FXWString(), FXuint(FRAME_LINE) | LAYOUT_FILL | kTextView);
  v->appendSubitem(scheduleView);
  text(v, 1063, kTextViewLast);
  return v;
}

FXQWizardBaseItem* recover_wizard::noticeItems() {
  auto* h = new FXQWizardHorizontalItem(nullptr, nullptr, FXWString());
  h->setLayout(LAYOUT_FILL_X);
  h->appendSubitem(new FXQWizardStatic(FXWString(), pageIcon("attention.png"), kSignOptions));
  text(h, 734);
  return h;
}

// One row per disk: its picture and its partition view, the view entry i of `views`;
// `diskNumbers` holds 1 to n, which the subitems read as their disks.
FXQWizardBaseItem* recover_wizard::diskRows(FXQWizardBaseItem* previous, FXuint layout, FXuint viewOptions,
                                            FXuint writableOptions, std::vector<FXint>& diskNumbers,
                                            std::vector<FXQWizardPartitionView*>& views) {
  FXQEngineWalk walk{ATTR_ITEM_ID, ATTR_LIST_DISK, ATTR_DISK_NUMBER};
  const FXint n = FXint(engine_query32(ATTR_DISK_COUNT));
  diskNumbers.resize(size_t(n));
  views.assign(size_t(n), nullptr);
  for (FXint i = 0; i < n; ++i) {
    diskNumbers[size_t(i)] = i + 1;
    auto* h = new FXQWizardHorizontalItem(previous, nullptr, FXWString());
    h->setLayout(layout);
    h->setSpacing(0, 0);
    h->appendSubitem(new FXQWizardDriveView(&diskNumbers[size_t(i)], LAYOUT_FILL_Y));
    engine_execute(ATTR_DISK_NUMBER, FXuint(i + 1));
    const FXuint options = viewOptions | (engine_query32(ATTR_DISK_WRITABLE) ? writableOptions : 0);
    views[size_t(i)] = new FXQWizardPartitionView(&diskNumbers[size_t(i)], nullptr, options, false);
    h->appendSubitem(views[size_t(i)]);
    previous = h;
  }
  return previous;
}

// 4: every disk as it will be, the restored partitions flagged.
void recover_wizard::buildResultsPage() {
  auto* v = vertical(nullptr);
  FXQWizardBaseItem* last = diskRows(v, FXuint(FRAME_SUNKEN) | PACK_UNIFORM_HEIGHT | LAYOUT_FILL | LAYOUT_CENTER_X |
                                                 LAYOUT_CENTER_Y | LAYOUT_FILL_COLUMN,
                                      FXuint(PARTITIONVIEW_READONLY) | LAYOUT_FILL_X, 0, resultDiskNumbers,
                                      resultViews);
  text(vertical(last), 1471, kTextViewLast);
  appendPage(interiorPage(PAGE_RESULTS, 460, 459, v));
}

// 10: the free regions to search in manual mode, marked in the disks' views; the rows of
// the disks scroll, the colour choices stay below them. A disk the engine will not write
// is shown, but its space cannot be marked: a find there could not be restored.
void recover_wizard::buildRegionsPage() {
  auto* h = new FXQWizardHorizontalItem(nullptr, nullptr, msg(167));
  auto* scroll = new FXQWizardItemsPacker(h, FXQWizardItemsPacker::SCROLL, HSCROLLER_NEVER | kFillCell, 0, 0, 0,
                                          0, 0, 0, 0, 0, 4, 4, 4);
  FXQWizardBaseItem* last = diskRows(scroll,
                                     FXuint(FRAME_SUNKEN) | PACK_UNIFORM_HEIGHT | LAYOUT_FILL_X | LAYOUT_CENTER_X |
                                         LAYOUT_FILL_COLUMN,
                                     FXuint(PARTITIONVIEW_MULTIPLE) | LAYOUT_FILL_X, PARTITIONVIEW_SELECT_FREE,
                                     regionDiskNumbers, regionViews);
  auto* end = new FXQWizardItemsPacker(last, FXQWizardItemsPacker::END, kFillCell, 1, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);
  auto* colours = new FXQWizardHorizontalItem(end, nullptr, FXWString());
  colours->setLayout(PACK_UNIFORM_WIDTH | PACK_UNIFORM_HEIGHT | LAYOUT_FILL | LAYOUT_CENTER_X | LAYOUT_CENTER_Y |
                     LAYOUT_FILL_COLUMN);
  const struct {
    const char16_t* key;
    FXColor colour;
    FXint caption;
  } wells[] = {{u"COLOR_PRIMARY", 0xff00ffff, 751}, {u"COLOR_LOGICAL", 0xffffaaaa, 750},
               {u"COLOR_UNALLOC", 0xff00ff00, 752}};
  for (const auto& w : wells)
    colours->appendSubitem(new FXQWizardSetColor(nullptr, FXWString(w.key), w.colour, msg(w.caption), kWellOptions));
  appendPage(interiorPage(PAGE_REGIONS, 168, 166, h));
}

// ---- the page flow ----------------------------------------------------------------------

recover_facts recover_wizard::getFacts() const {
  recover_facts f;
  f.disksReady = disksReady;
  f.freeSpace = freeSpace;
  f.manual = recoveryMode != RECOVER_AUTOMATIC;
  f.foundAny = !search.getFinds().empty();
  f.findsApplied = findsApplied;
  f.thoroughDone = thoroughDone;
  f.thoroughChosen = thoroughChoice == 1;
  return f;
}

FXint recover_wizard::getNextPage(FXint page) { return recoverNextPage(page, getFacts()); }

bool recover_wizard::pageAllows(bool forward) {
  if (search.inStep() || reapplying) return false;
  return FXQWizardDialog::pageAllows(forward);
}

FXint recover_wizard::nextPage(FXint page) {
  settlePage(page);
  const FXint next = getNextPage(page);
  takeMove(page, next);
  return next;
}

void recover_wizard::settlePage(FXint page) {
  if (page == PAGE_WELCOME) scanDisks();
  else if (page == PAGE_SEARCH) endSearch();
}

// Page 0: the disks are read and their free space looked at; the regions are chosen later.
void recover_wizard::scanDisks() {
  disksReady = application->prepareDisks();
  if (!disksReady) return;
  collectFreeRegions();
  freeSpace = !search.getRegions().empty();
  if (!freeSpace) return;
  if (!findPage(PAGE_REGIONS)) {
    buildRegionsPage();
    buildResultsPage();
  }
  search.clearRegions();
}

// Page 3: the search stops; in automatic mode its finds are applied at once.
void recover_wizard::endSearch() {
  search.stopNow();
  findsApplied = false;
  if (!search.getFinds().empty() && recoveryMode == RECOVER_AUTOMATIC) findsApplied = search.applyAllFinds();
}

void recover_wizard::takeMove(FXint page, FXint next) {
  switch (page) {
    case PAGE_MODE:
      if (next == PAGE_SEARCH) startQuickSearch();
      break;
    case PAGE_SEARCH:
      // The thorough search comes preselected.
      if (next == PAGE_THOROUGH) thoroughChoice = 1;
      break;
    case PAGE_SCHEDULE: commitAndFinish(); break;
    case PAGE_THOROUGH:
      if (next == PAGE_SEARCH) startThoroughSearch();
      break;
    case PAGE_CONFLICT: chooseFindsByHand(); break;
    case PAGE_REGIONS: takeSelectedRegions(); break;
    case PAGE_MANUAL_THOROUGH: startManualSearch(); break;
    default: break;
  }
}

void recover_wizard::startQuickSearch() {
  collectFreeRegions();
  thoroughChoice = 0;
  thoroughDone = false;
  search.start(false);
}

void recover_wizard::startThoroughSearch() {
  thoroughDone = true;
  search.start(thoroughChoice != 0);
}

void recover_wizard::startManualSearch() {
  thoroughDone = thoroughChoice == 1;
  search.start(thoroughChoice != 0);
}

void recover_wizard::takeSelectedRegions() {
  collectSelectedRegions();
  thoroughChoice = 0;
}

// After a conflict the user chooses among the finds: the search resumes without regions,
// so it ends at once and keeps them.
void recover_wizard::chooseFindsByHand() {
  search.undoAppliedFinds();
  search.clearRegions();
  recoveryMode = RECOVER_MANUAL;
  search.resume(thoroughChoice != 0);
}

void recover_wizard::commitAndFinish() {
  hide();
  // A failed or cancelled commit has already been told to the user in words.
  if (application->commitOperations(false) == 0) {
    auto* finish = new FXQFinishDialog(getApp()->getRootWindow(), recovery_title(), msg(MSG_FINISH_TEXT),
                                       nullptr, 0);
    finish->setBannerColor(kBanner);
    finish->create();
    finish->execute(PLACEMENT_SCREEN);
    delete finish;
  }
  // Even a commit that stopped part-way may have written table entries the running
  // system does not know yet.
  if (!restartRequired()) return;
  FXQMessageBoxRequest r;
  r.owner = getApp()->getRootWindow();
  r.kind = 2;
  r.text = msg(MSG_RESTART);
  r.title = recovery_title();
  r.buttons = MBOX_YES | MBOX_NO;
  if (showMessageBox(r) == MBOX_YES) {
    ++halts;
    // The settings are written and the console is given back before the system goes down.
    getApp()->halt();
  }
}

bool recover_wizard::onGoBack(FXint target) {
  if (getCurrentPage() == PAGE_SEARCH) {
    search.stopNow();
    search.undoAppliedFinds();
    if (target != PAGE_CONFLICT) search.clearFinds();
  }
  if (target == PAGE_SEARCH) {
    if (recoveryMode == RECOVER_AUTOMATIC) search.undoAppliedFinds();
    search.resume(thoroughChoice != 0);
  }
  return true;
}

void recover_wizard::onPageShown(FXint page) {
  // The framework makes the page current only after this hook; its widgets exist already.
  entering = page;
  if (cancelButton) cancelButton->enable();
  auto caption = [this](FXint m) {
    nextCaption = m;
    if (nextButton) nextButton->setText(msg(m));
  };
  switch (page) {
    case PAGE_NO_SPACE:
      showLeftAlone(page);
      [[fallthrough]];
    case PAGE_DECLINED:
    case PAGE_NOTHING:
    case PAGE_MANUAL_NOTHING:
    case PAGE_NOTICE:
      if (cancelButton) cancelButton->disable();
      caption(MSG_FINISH_CAPTION);
      break;
    case PAGE_MODE:
      search.clearRegions();
      showLeftAlone(page);
      break;
    case PAGE_SEARCH: fillFoundList(); break;
    case PAGE_RESULTS: markResults(); break;
    case PAGE_SCHEDULE: {
      operation_line_list built;
      built.build(0, false);
      FXWString lines;
      for (const operation_line& l : built.lines()) {
        if (!lines.isEmpty()) lines += FXWString(u"\n");
        lines += l.text;
      }
      if (scheduleView) scheduleView->setText(lines);
      caption(MSG_START_CAPTION);
      break;
    }
    case PAGE_CONFLICT: recoveryMode = RECOVER_AUTOMATIC; break;
    case PAGE_REGIONS: showRegions(); break;
    default: break;
  }
  // The page opens in one state whatever the timing: Next as the page has it now, not as
  // the last page left it until the update walk comes round, and the keys where the page
  // starts. A key pressed at once meets what the page shows.
  if (nextButton) onUpdateNext(nextButton, FXSEL(SEL_UPDATE, ID_NEXT), nullptr);
  focusPageStart(page);
  entering = -2;
}

void recover_wizard::showLeftAlone(FXint page) {
  bool any = false;
  const FXWString text = leftAloneText(any);
  if (FXQWizardTextView* v = leftAloneViews[page == PAGE_NO_SPACE ? 0 : 1]) v->setText(text);
  // With a disk left alone, "no disk has unallocated space" may not be true.
  if (page == PAGE_NO_SPACE && noSpaceView) noSpaceView->setText(msg(any ? MSG_NO_WRITABLE_SPACE : MSG_NO_SPACE));
}

void recover_wizard::focusPageStart(FXint page) {
  // What the page is for takes the keys: the chosen entry of its choice (the arrows then
  // choose another), the list of finds, the first disk's free space; a page with nothing
  // to choose gives them to Next. Whatever had them before, on this page or the last, is
  // forgotten, so the same keys do the same on every visit.
  FXWindow* start = nullptr;
  const FXQWizardPageDescriptor* d = findPage(page);
  if (FXRadioButton* r = d && d->frame ? chosenRadio(d->frame) : nullptr) start = r;
  else if (page == PAGE_SEARCH && foundList()) start = foundList()->getList();
  else if (page == PAGE_REGIONS) start = viewOf(regionViews, 0);
  if (!start && nextButton && nextButton->isEnabled()) start = nextButton;
  if (start) start->handle(this, FXSEL(SEL_FOCUS_SELF, 0), nullptr);
}

bool recover_wizard::mayClose() {
  if (getCurrentPage() == -1) {
    engine_execute(ATTR_STOP, 1);
    return true;
  }
  // A close would stop the search or take the list away under the handler still working
  // on them; that handler's box is on the screen, and the close can be asked again after.
  if (inQuestion || search.inStep() || reapplying) return false;
  inQuestion = true;
  // The search stands still while the question is open: its next step waits for the
  // answer, so no find arrives and Next does not change under it.
  const bool paused = search.pause();
  FXQMessageBoxRequest r;
  r.owner = this;
  r.kind = 2;
  r.text = msg(MSG_CLOSE_TEXT);
  r.title = msg(MSG_CLOSE_TITLE);
  r.buttons = MBOX_YES | MBOX_NO;
  const int answer = showMessageBox(r);
  inQuestion = false;
  if (answer != MBOX_YES) {
    if (paused) search.unpause();
    return false;
  }
  search.stopNow();
  engine_execute(ATTR_STOP, 1);
  return true;
}

void recover_wizard::onSystemMenu() {
  // Neither the About box nor the close question is opened over the other.
  if (inQuestion) return;
  inQuestion = true;
  FXIcon* icon = application->createIcon("aboutico.png", kChromeIconOptions, 0, true);
  const uint32_t flags = FXWString(message_text(MSG_EDITION)).toInt() == 9 ? 5 : 9;
  showAboutDialog(this, message_text(MSG_PRODUCT), flags, 2003, 0, 132, icon, FXWString());
  inQuestion = false;
}

// ---- the search's side ------------------------------------------------------------------

FXProgressBar* recover_wizard::ProgressBarTarget::bar() const {
  if (!wizard->progressItem || wizard->pageOnScreen() != PAGE_SEARCH) return nullptr;
  return static_cast<FXProgressBar*>(wizard->progressItem->getControl());
}

void recover_wizard::ProgressBarTarget::setTotal(uint32_t total) {
  if (FXProgressBar* b = bar()) b->setTotal(total);
}

void recover_wizard::ProgressBarTarget::setProgress(uint32_t done) {
  if (FXProgressBar* b = bar()) b->setProgress(done);
}

FXQDeletedPartitionList* recover_wizard::foundList() const {
  if (!foundListItem || pageOnScreen() != PAGE_SEARCH) return nullptr;
  return foundListItem->list();
}

void recover_wizard::onPartitionFound(const found_partition& find) {
  if (FXQDeletedPartitionList* list = foundList()) list->addFind(find);
  if (pageOnScreen() == PAGE_SEARCH && recoveryMode == RECOVER_MANUAL && nextButton) nextButton->enable();
}

void recover_wizard::onSearchFinished() {
  if (pageOnScreen() != PAGE_SEARCH) return;
  // The panel under the list: the ended search's word, with or without finds.
  if (auto* sw = resultSwitcher ? dynamic_cast<FXSwitcher*>(resultSwitcher->getContainer()) : nullptr)
    sw->setCurrent(search.getFinds().empty() ? 2 : 1);
  // The header and the mode's text said the space is being searched; now it has been.
  if (FXQTextView* sub = getSubtitleView())
    sub->setText(FXWString(u"<indent value=3>") + msg(MSG_SEARCHED) + FXWString(u"</indent>"));
  if (statusView && recoveryMode == RECOVER_AUTOMATIC) statusView->setText(msg(MSG_STATUS_SEARCHED));
  update();
}

void recover_wizard::collectFreeRegions() {
  search.clearRegions();
  engine_execute(ATTR_COMPUTER_IS_LOCAL, 0);
  engine_execute(ATTR_LIST_COMPUTER, engine_query(ATTR_COMPUTER_ID));
  engine_execute(ATTR_DISK_NUMBER, 0);
  for (;;) {
    engine_execute(ATTR_NEXT_DISK, 1);
    const uint32_t disk = engine_query32(ATTR_DISK_NUMBER);
    if (disk == 0) break;
    // A disk that cannot be written is left alone: a find there could not be restored.
    if (!engine_query32(ATTR_DISK_WRITABLE)) continue;
    engine_execute(ATTR_LIST_DISK, disk);
    engine_execute(ATTR_ITEM_HANDLE, 0);
    for (;;) {
      engine_execute(ATTR_NEXT_LISTED_ITEM, 0);
      if (engine_query(ATTR_ITEM_HANDLE) == 0) break;
      if (engine_query(ATTR_IS_FREE_SPACE))
        search.addRegion({engine_query32(ATTR_DISK_NUMBER), engine_query32(ATTR_START_SECTOR),
                          engine_query32(ATTR_LENGTH)});
    }
  }
}

FXQPartitionView* recover_wizard::viewOf(const std::vector<FXQWizardPartitionView*>& views, size_t i) {
  return i < views.size() && views[i] ? dynamic_cast<FXQPartitionView*>(views[i]->getControl()) : nullptr;
}

FXint recover_wizard::blockAt(FXQPartitionView* view, uint32_t disk, uint32_t start) {
  for (FXint b = 0; view && b < view->getNumItems(); ++b) {
    const FXQPartitionViewItem* block = view->getItem(b);
    if (block->diskNumber == disk && block->start == start) return b;
  }
  return -1;
}

std::vector<free_region> recover_wizard::markedRegions() const {
  std::vector<free_region> marked;
  for (size_t i = 0; i < regionViews.size(); ++i) {
    FXQPartitionView* view = viewOf(regionViews, i);
    for (FXint b = 0; view && b < view->getNumItems(); ++b) {
      const FXQPartitionViewItem* block = view->getItem(b);
      if (block->isMarked()) marked.push_back({block->diskNumber, block->start, block->length});
    }
  }
  return marked;
}

void recover_wizard::collectSelectedRegions() {
  search.clearRegions();
  for (const free_region& r : markedRegions()) search.addRegion(r);
}

void recover_wizard::showRegions() {
  for (const free_region& r : search.getRegions())
    for (size_t i = 0; i < regionViews.size(); ++i) {
      FXQPartitionView* view = viewOf(regionViews, i);
      const FXint b = blockAt(view, r.disk, r.start);
      if (b < 0) continue;
      view->getItem(b)->setMarked(true);
      view->updateItem(b);
    }
}

void recover_wizard::fillFoundList() {
  std::vector<found_partition> shown;
  if (statusView)
    statusView->setText(msg(recoveryMode == RECOVER_MANUAL ? MSG_STATUS_MANUAL : MSG_STATUS_AUTOMATIC));
  if (recoveryMode == RECOVER_MANUAL) {
    // The rows keep the states from before the undo, so the selection can be made again.
    shown = search.getFinds();
    search.undoAppliedFinds();
  } else {
    shown = search.getFinds();
  }
  FXQDeletedPartitionList* list = foundList();
  if (list) {
    bool opened = false;
    for (size_t i = 0; i < shown.size(); ++i) {
      const found_partition& f = shown[i];
      engine_execute(ATTR_BEGIN_CREATE, 0);
      engine_execute(ATTR_CREATE_MODE, 1);
      engine_execute(ATTR_TARGET_DISK, f.disk);
      engine_execute(ATTR_START_SECTOR, f.start);
      opened = true;
      list->addFind(f);
      if (f.state == FIND_APPLIED) list->selectRow(list->getNumRows() - 1, false);
    }
    // The last probe session is closed too.
    if (opened) engine_execute(ATTR_END_EDIT, 0);
    if (search.isBusy()) search.reopenProbeSession();
  }
  if (recoveryMode == RECOVER_MANUAL) applySelectedFinds();
}

void recover_wizard::applySelectedFinds() {
  FXQDeletedPartitionList* list = foundList();
  if (!list) return;
  const std::vector<found_partition>& finds = search.getFinds();
  for (size_t n = 0; n < finds.size(); ++n) {
    const found_partition& f = finds[n];
    if (f.state == FIND_CONFLICT) continue;
    FXint rowIndex = -1;
    for (FXint i = 0; i < list->getNumRows(); ++i) {
      FXQDeletedPartitionListItem* row = list->getFindRow(i);
      if (row && row->isSelected() && row->diskNumber == f.disk && row->start == f.start) {
        rowIndex = i;
        break;
      }
    }
    if (rowIndex < 0) continue;
    if (!search.applyFind(n)) {
      // A find the engine cannot place where it lies is never shown as restored.
      search.refuseFind(n, REFUSED_PLACEMENT);
      list->updateFind(f);
      continue;
    }
    engine_execute(ATTR_BEGIN_CREATE, 0);
    engine_execute(ATTR_CREATE_MODE, 2);
    for (size_t m = 0; m < finds.size(); ++m) {
      const found_partition& g = finds[m];
      if (g.state != FIND_NEW) continue;
      engine_execute(ATTR_TARGET_DISK, g.disk);
      // Probed as it would be restored, primary or logical.
      engine_execute(ATTR_PRIMARY, g.primary);
      engine_execute(ATTR_START_SECTOR, g.start);
      engine_execute(ATTR_LENGTH, g.length);
      if (engine_query32(ATTR_LAST_ERROR) != 0) {
        search.refuseFind(m, REFUSED_CONFLICT);
        list->updateFind(g);
      }
      engine_execute(ATTR_LENGTH, 0);
    }
    engine_execute(ATTR_END_EDIT, 0);
    engine_execute(ATTR_DISK_NUMBER, f.disk);
    engine_execute(ATTR_ITEM_AT_SECTOR, f.start);
    if (FXQDeletedPartitionListItem* row = list->getFindRow(rowIndex)) {
      row->fill(false);
      row->diskNumber = f.disk;
      row->start = f.start;
      row->findState = FIND_APPLIED;
    }
  }
  for (FXint i = 0; i < list->getNumRows(); ++i) {
    FXQDeletedPartitionListItem* row = list->getFindRow(i);
    if (row) row->setEnabled(row->findState != FIND_CONFLICT);
  }
  list->redrawRows();
}

long recover_wizard::onFoundListSelect(FXObject*, FXSelector, void* data) {
  if (recoveryMode == RECOVER_AUTOMATIC) return 1;
  FXQDeletedPartitionList* list = foundList();
  const FXint index = static_cast<FXint>(reinterpret_cast<std::intptr_t>(data));
  if (list) {
    FXQDeletedPartitionListItem* row = list->getFindRow(index);
    if (row && row->findState == FIND_CONFLICT) return 1;
  }
  // A choice made while this one is re-applied (the busy box lets the loop turn) runs
  // inside it and re-applies the whole selection itself; the pages stay meanwhile.
  struct Reapplying {
    int& depth;
    explicit Reapplying(int& d) : depth(d) { ++depth; }
    ~Reapplying() { --depth; }
  } reapply(reapplying);
  showBusyBox(msg(MSG_BUSY_TEXT));
  const bool busy = search.isBusy();
  if (busy) search.closeProbeSession();
  search.undoAppliedFinds();
  if (list) {
    engine_execute(ATTR_BEGIN_CREATE, 0);
    engine_execute(ATTR_CREATE_MODE, 1);
    for (FXint i = 0; i < list->getNumRows(); ++i) {
      FXQDeletedPartitionListItem* row = list->getFindRow(i);
      if (!row) continue;
      const uint32_t disk = row->diskNumber, start = row->start;
      engine_execute(ATTR_TARGET_DISK, disk);
      engine_execute(ATTR_START_SECTOR, start);
      row->findState = FIND_NEW;
      row->fill(false);
      row->diskNumber = disk;
      row->start = start;
    }
    engine_execute(ATTR_END_EDIT, 0);
  }
  applySelectedFinds();
  if (list) {
    list->recalc();
    list->redrawRows();
  }
  // The search probes with its own disk at each step, so its finds keep their disk.
  if (busy) search.reopenProbeSession();
  closeBusyBox();
  return 0;
}

long recover_wizard::onUpdateFoundList(FXObject*, FXSelector, void*) {
  if (recoveryMode == RECOVER_AUTOMATIC)
    if (FXQDeletedPartitionList* list = foundList()) list->getList()->killSelection(false);
  return 1;
}

long recover_wizard::onUpdateNext(FXObject* sender, FXSelector, void*) {
  bool enable;
  const FXint page = pageOnScreen();
  if (page == PAGE_REGIONS) {
    enable = !markedRegions().empty();
  } else if (page == PAGE_SEARCH && recoveryMode == RECOVER_AUTOMATIC) {
    enable = !search.isBusy();
  } else if (page == PAGE_SEARCH) {
    FXQDeletedPartitionList* list = foundList();
    if (!list) {
      enable = false;
    } else if (list->getNumRows() == 0) {
      enable = !search.isBusy();
    } else {
      enable = false;
      for (FXint i = 0; i < list->getNumRows(); ++i) {
        FXQDeletedPartitionListItem* row = list->getFindRow(i);
        if (!row || !row->isSelected()) continue;
        if (row->findState == FIND_CONFLICT) {
          enable = false;
          break;
        }
        enable = true;
      }
    }
  } else {
    return 1;
  }
  sender->handle(this, FXSEL(SEL_COMMAND, enable ? FXWindow::ID_ENABLE : FXWindow::ID_DISABLE), nullptr);
  return 1;
}

void recover_wizard::markResults() {
  // The strip is what the user checks before the commit: each block shows at least its
  // letter or number and its size, however small the partition.
  for (size_t i = 0; i < resultViews.size(); ++i)
    if (FXQPartitionView* view = viewOf(resultViews, i)) view->setReadableBlocks(true);
  for (const found_partition& f : search.getFinds())
    for (size_t i = 0; i < resultViews.size(); ++i) {
      FXQPartitionView* view = viewOf(resultViews, i);
      if (!view) continue;
      if (view->getNumItems() == 0) view->refresh();
      const FXint b = blockAt(view, f.disk, f.start);
      if (b < 0 || (recoveryMode != RECOVER_AUTOMATIC && f.state != FIND_APPLIED)) continue;
      view->getItem(b)->setFlagged(true);
      view->updateItem(b);
    }
}

// The box is shown once however deep the calls nest (a choice made while the last one
// is re-applied); the last close takes it away.
void recover_wizard::showBusyBox(const FXWString& label) {
  if (busyDepth++ > 0) return;
  FXApp* a = getApp();
  a->beginWaitCursor();
  busyBox = new FXDialogBox(this, msg(MSG_BUSY_TITLE), DECOR_TITLE | DECOR_BORDER, 0, 0, 250, 0, 10, 10, 10, 10, 4, 4);
  new FXLabel(busyBox, label, nullptr, ICON_BEFORE_TEXT | JUSTIFY_LEFT | LAYOUT_FILL_X, 0, 0, 0, 0, 2, 2, 2, 2);
  busyBox->create();
  a->beginModal(busyBox);
  busyBox->show(PLACEMENT_SCREEN);
  a->runWhileEvents();
}

void recover_wizard::closeBusyBox() {
  if (busyDepth == 0 || --busyDepth > 0) return;
  if (!busyBox) return;
  FXApp* a = getApp();
  a->endModal(busyBox);
  busyBox->destroy();
  a->deleteWhenDone(busyBox);
  busyBox = nullptr;
  a->endWaitCursor(false);
  a->runWhileEvents();
}
