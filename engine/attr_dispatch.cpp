#include "engine/attr_dispatch.h"

#include "engine/archive.h"
#include "engine/computer.h"
#include "engine/edit.h"
#include "engine/fs_kinds.h"
#include "engine/holder.h"
#include "engine/planner.h"
#include "engine/vol_handler.h"
#include "engine/volume_cache.h"

namespace {

engine_context& ctx() { return get_engine_context(); }
uint64_t fail(int32_t code)
{
    ctx().lastError = code;
    return 0;
}
template <class T> uint64_t wide(const T* p) { return reinterpret_cast<engine_value>(p); }

uint32_t word(const PartitionInfo* r, uint32_t n)
{
    uint32_t w;
    std::memcpy(&w, reinterpret_cast<const uint8_t*>(r) + 4 * n, 4);
    return w;
}

// Options as read from a record: 2 set, 1 clear.
uint64_t option(const PartitionInfo* r, uint32_t bit) { return (word(r, 18) & bit) ? 2 : 1; }
// As given to an edit: 0 not given, 1 off, 2 on.
uint64_t param_option(uint32_t bit)
{
    const edit_state& e = get_edit();
    if (!(e.optionsGiven & bit))
        return 0;
    return (e.optionsOn & bit) ? 2 : 1;
}

// Archive computers are the only ones not backed by the machine's own devices.
bool is_archive(const vox_computer* computer) { return computer && !computer->is_physical(); }

// Selects a computer as ATTR_COMPUTER_ID does (its disk and item are chosen afresh) and
// journals the choice by id, so that a replay selects the same computer.
void select_computer(vox_computer* computer, uint32_t& jid, engine_value& jval)
{
    engine_context& c = ctx();
    c.computer = computer;
    c.disk = nullptr;
    c.item = nullptr;
    jid = ATTR_COMPUTER_ID;
    jval = computer ? computer->id : 0;
}

bool is_edit_item_selected()
{
    const edit_state& e = get_edit();
    return e.open && e.editItem == ctx().item;
}

const PartitionInfo* item_record(holder* h)
{
    engine_context& c = ctx();
    partition_state* s = state_of(h);
    if (c.showVolumeState) {
        if (!s || !s->entry) {
            fail(ERR_NO_PARTITION);
            return nullptr;
        }
        return &s->entry->info;
    }
    const edit_state& e = get_edit();
    if (e.open && e.editItem == h && e.paramsChanged)
        return &e.editInfo;
    return s ? &s->info : nullptr;
}

uint64_t edit_value(uint32_t id)
{
    const edit_state& e = get_edit();
    if (!e.open)
        return fail(ERR_NO_EDIT);
    switch (id) {
    case ATTR_EDIT_KIND: return uint32_t(e.editKind);
    case ATTR_EDIT_REGION_START: return e.regionValid ? e.regionStart : fail(ERR_NOT_COMPUTED);
    case ATTR_EDIT_REGION_LENGTH: return e.regionValid ? e.regionLength : fail(ERR_NOT_COMPUTED);
    case ATTR_EDIT_PLACEMENT_FIXED: return e.regionValid ? e.placementFixed : fail(ERR_NOT_COMPUTED);
    case ATTR_EDIT_MAX_SIZE: return e.sizesValid ? e.maxSize : fail(ERR_NOT_COMPUTED);
    case ATTR_EDIT_MIN_SIZE: return e.sizesValid ? e.minSize : fail(ERR_NOT_COMPUTED);
    case ATTR_EDIT_NEW_START: return e.placementValid ? e.newStart : fail(ERR_NOT_COMPUTED);
    case ATTR_EDIT_NEW_LENGTH: return e.placementValid ? e.newLength : fail(ERR_NOT_COMPUTED);
    case ATTR_EDIT_READY: return e.placementValid ? e.ready : fail(ERR_NOT_COMPUTED);
    case ATTR_TARGET_START: return e.targetStart;
    case ATTR_PARAM_BLOCK_SIZE: return ctx().params.blockSize;
    case ATTR_PARAM_FAT_COUNT: return ctx().params.fatCount;
    case ATTR_PARAM_FS_KIND: return ctx().params.fsKind;
    case ATTR_PARAM_WORD: return e.paramWord;
    case ATTR_PARAM_OPTION_4: return param_option(4);
    case ATTR_PARAM_OPTION_8: return param_option(8);
    case ATTR_PARAM_OPTION_2: return param_option(2);
    case ATTR_PARAM_ROOT_ENTRIES: return uint32_t(ctx().params.rootDirSectors) * 16;
    case ATTR_COPY_SOURCE_FLAG: return e.copySource != nullptr;
    default: return fail(ERR_UNKNOWN_ID);
    }
}

uint32_t handler_state(holder* h)
{
    vol_handler* v = h->volume_handler();
    return v ? (v->is_open() ? 2 : 1) : 0;
}

uint64_t holder_value(holder* h, uint32_t id, bool& handled)
{
    engine_context& c = ctx();
    handled = true;
    partition_state* s = state_of(h);
    vol_handler* v = h->volume_handler();
    uint32_t scheme = c.listSettings.letter_scheme;
    switch (id) {
    case ATTR_PART_ACTIVE: return h->active();
    case ATTR_PART_MARKED: return h->marked_removed();
    case ATTR_PART_HIDDEN: return h->hidden_mark();
    case ATTR_DRIVE_LETTER: {
        uint8_t l = h->letter(scheme);
        return (l >= 'C' && l <= 'Z') ? l : 0;
    }
    case ATTR_PART_TYPE: return h->type_byte();
    case ATTR_PART_STATE_WORD: return s ? uint32_t(s->callerWord) : 0;
    case ATTR_TABLE_INDEX: return h->entry_index;
    case ATTR_PART_WORD: return h->pending_change();
    case ATTR_PART_STATE: return h->volume_state();
    case ATTR_ARCHIVE_IMAGE_BYTE: return h->archive_byte();
    case ATTR_PART_STATE_BYTE: return s ? s->diskClass : 0;
    case ATTR_ARCHIVE_ITEM_WORD: {
        archive_holder* a = as_archive_item(h);
        return a ? a->index : 0;
    }
    case ATTR_FREE_USABLE: return free_takes_logical(h) || free_takes_primary(h);
    case ATTR_FREE_USABLE_LOGICAL: return free_takes_logical(h);
    case ATTR_FREE_USABLE_PRIMARY: return free_takes_primary(h);
    case ATTR_IS_FREE_SPACE: return h->is_free();
    case ATTR_START_SECTOR:
    case ATTR_LENGTH:
        // Free space answers its place as it lies (the regions a search walks); any other
        // holder has its place in its record, when it has one.
        if (!h->is_free() || h->is_table() || h->is_partition()) {
            handled = false;
            return 0;
        }
        if (id == ATTR_START_SECTOR)
            return h->exact_length ? h->exact_start : h->start;
        return h->exact_length ? h->exact_length : h->length;
    case ATTR_VOLUME_ENTRY_FLAG: return s && s->entry && s->entry->changeFlag;
    case ATTR_IS_ROOT_TABLE: return h->is_table() && !h->parent;
    case ATTR_IS_PARTITION: return h->is_partition();
    case ATTR_IS_TABLE: return h->is_table();
    case ATTR_VOLUME_HANDLER_STATE: return handler_state(h);
    case ATTR_VOLUME_HANDLER_IDLE: {
        uint32_t st = v ? v->state() : 0;
        return v && !(st & 4) && (st & ~4u) && !(st & 0x80);
    }
    case ATTR_VOLUME_HANDLER_LOCKED: {
        uint32_t st = v ? v->state() : 0;
        return v && v->is_open() && ((st & 4) || !(st & 3));
    }
    case ATTR_LETTER_SCHEME_VALUE: return h->letter_value(scheme);
    case ATTR_SCHEME_NUMBER: return h->number(c.listSettings.numbering_scheme);
    case ATTR_ITEM_FLAGS: return h->flags & 7;
    case ATTR_VOLUME_STAMP_HIGH: return v ? uint32_t(v->change_stamp() >> 32) : 0;
    case ATTR_VOLUME_STAMP_LOW: return v ? uint32_t(v->change_stamp()) : 0;
    case ATTR_ITEM_BY_COMPUTER_KEY: return wide(volume_display_name(h));
    case ATTR_ITEM_ID: return h->id();
    case ATTR_CREATE_MODE:
        // Free space the planner can use, as listed (the holder is the region itself).
        return h->is_free() && (free_takes_logical(h) || free_takes_primary(h));
    default:
        handled = false;
        return 0;
    }
}

} // namespace

uint64_t volume_attr_value(uint32_t id, const PartitionInfo* r)
{
    if (!r)
        return 0;
    switch (id) {
    case ATTR_FS_CHECKED: return r->checked;
    case ATTR_TARGET_DISK: {
        auto* d = static_cast<stddisk*>(r->drive.get());
        return d ? d->disk_number : 0;
    }
    case ATTR_START_SECTOR: return r->startSector;
    case ATTR_LENGTH: return r->sectorCount;
    case ATTR_FS_KIND: return r->fsKind;
    case ATTR_FS_SECTORS_PER_BLOCK: return r->sectorsPerBlock;
    case ATTR_FS_SPECIFIC_1: return word(r, 17);
    case ATTR_FS_FAT_COUNT: return word(r, 20) & 0xff;
    case ATTR_FS_SPECIFIC_6: return word(r, 25);
    case ATTR_FS_OPTION_4: return option(r, 4);
    case ATTR_FS_OPTION_8: return option(r, 8);
    case ATTR_FS_OPTION_2: return option(r, 2);
    case ATTR_FS_ROOT_ENTRIES: return uint64_t(word(r, 21)) * 16 & 0xffffffffu;
    case ATTR_FS_BLOCK_COUNT: return r->blockCount;
    case ATTR_FS_BAD_BLOCKS: return r->badBlocks;
    case ATTR_FS_FREE_BLOCKS: return r->freeBlocks;
    case ATTR_FS_OS_VISIBLE: return fs_kind_os_visible(r->fsKind);
    case ATTR_FS_TAIL_3: return word(r, 55);
    case ATTR_FS_TAIL_4: return word(r, 56);
    case ATTR_FS_PROCESSOR_4: return word(r, 52);
    case ATTR_FS_SPECIFIC_2: return word(r, 19);
    case ATTR_FS_FAT_BITS:
        if (r->fsKind == FS_FAT16)
            return (word(r, 18) & 1) ? 12 : 16;
        return r->fsKind == FS_FAT32 ? 32 : 0;
    case ATTR_FS_TAIL_6: return word(r, 58);
    case ATTR_FS_PROCESSOR_3: return word(r, 51);
    case ATTR_FS_FREE_SECTORS: return uint32_t(uint64_t(r->sectorsPerBlock) * r->freeBlocks);
    case ATTR_CHECK_ERROR_CODE: return r->error ? r->error->code : 0;
    case ATTR_CHECK_ERROR_TEXT: return wide(r->error ? r->error->text() : "No error");
    case ATTR_FS_SECTORS: return r->fsSectors;
    case ATTR_FS_FLAGS: return r->flags;
    case ATTR_FS_SPECIFIC_4: return word(r, 23);
    case ATTR_FS_SPECIFIC_5: return word(r, 24);
    case ATTR_FS_SPECIFIC_7: return word(r, 50);
    case ATTR_FS_HAS_BLOCKS: return fs_kind_has_blocks(r->fsKind) && r->blockCount != 0;
    case ATTR_FS_TAIL_7: return word(r, 59);
    case ATTR_FS_TAIL_1: return word(r, 53);
    case ATTR_FS_TAIL_2: return word(r, 54);
    case ATTR_FS_SPECIFIC_3: return word(r, 22);
    case ATTR_FS_TAIL_8: return word(r, 60);
    case ATTR_FS_VOLUME_ID: return wide(r->volumeId);
    case ATTR_FS_TAIL_5: return word(r, 57);
    case ATTR_FS_PROCESSOR_2: return word(r, 48);
    case ATTR_FS_PROCESSOR_1: return word(r, 47);
    case ATTR_VOLUME_LABEL: return wide(r->label);
    default: return fail(ERR_UNKNOWN_ID);
    }
}

uint64_t computer_attr_value(const vox_computer* computer, uint32_t id)
{
    if (id == ATTR_ANY_COMPUTER_FLAGGED)
        return any_computer_changed();
    if (!computer)
        return fail(ERR_NO_COMPUTER);
    switch (id) {
    case ATTR_COMPUTER_IS_ARCHIVE: return is_archive(computer);
    case ATTR_COMPUTER_IS_LOCAL: return is_local_computer(computer);
    case ATTR_COMPUTER_LIMIT_OK: return computer->limit_word < 8;
    case ATTR_COMPUTER_SCAN_STATUS: return computer->scan_status;
    case ATTR_COMPUTER_WORD_A: return computer->working_word;
    case ATTR_RESTART_REQUIRED: return computer->restart_required != 0;
    case ATTR_COMPUTER_WORD_B: return computer->word_b;
    default: return fail(ERR_UNKNOWN_ID);
    }
}

uint64_t disk_attr_value(stddisk* d, uint32_t id)
{
    switch (id) {
    case ATTR_DISK_ALL_CHECKED: return count_unchecked(d) == 0;
    case ATTR_DISK_INDEX: return d->disk_index();
    case ATTR_DISK_USER_WORD: return d->user_word;
    case ATTR_DISK_TABLE_TYPE: return d->root_type();
    case ATTR_DISK_STATE_WORD: return d->pending_change();
    case ATTR_DISK_VOLUMES_LOCKED:
        for (holder* h = d->holders.first; h; h = h->next)
            if (h->is_partition() && h->volume_state() == 0)
                return 0;
        return 1;
    case ATTR_DISK_BOOT_FLAG: return d->boot_flag();
    case ATTR_DISK_BIOS_BLOCK_B: return wide(d->bios_detail());
    case ATTR_DISK_BIOS_BLOCK_A: return wide(d->bios_record());
    case ATTR_DISK_UNUSED_VALUE: return 0; // no disk class stores anything here
    case ATTR_DISK_BIOS_NUMBER: return d->bios_number;
    case ATTR_DISK_DISPLAY_NAME: return d->display_name.empty() ? 0 : wide(d->display_name.c_str());
    case ATTR_DISK_SECTORS_READ: return d->sectors_read;
    case ATTR_DISK_SECTORS_WRITTEN: return d->sectors_written;
    case ATTR_DISK_MARKED: return d->marked;
    case ATTR_DISK_BIOS_KNOWN: return d->bios_known;
    case ATTR_DISK_BUS_CLASS: return d->bus_class;
    case ATTR_DISK_HOST: return d->host;
    case ATTR_DISK_BUS: return d->bus;
    case ATTR_DISK_TARGET: return d->target;
    case ATTR_DISK_BIOS_GEOMETRY: return d->bios_geometry_used();
    case ATTR_DISK_HAS_TABLES: return d->has_tables();
    case ATTR_DISK_BOOT_BYTE: return d->boot_byte();
    case ATTR_DISK_WRITABLE: return d->writable() ? 1 : 0;
    case ATTR_DISK_MODEL: return d->model.empty() ? 0 : wide(d->model.c_str());
    case ATTR_DISK_LAST_CHS_SECTOR: return d->get_last_chs_sector();
    case ATTR_DISK_BOOT_WORD: return d->boot_word();
    case ATTR_DISK_HANDLE: return wide(d);
    case ATTR_DISK_LAST_SECTOR: return d->last_sector;
    case ATTR_DISK_SPEED: return d->speed;
    case ATTR_DISK_DEVICE_NAME: return d->device_name.empty() ? 0 : wide(d->device_name.c_str());
    case ATTR_DISK_OVERLAY_TYPE: return d->overlay_type();
    case ATTR_DISK_CYLINDERS: return d->geometry.cylinder;
    case ATTR_DISK_CHS_LIMIT: return chs_cylinder_limit(d);
    case ATTR_DISK_MAX_HEAD: return d->geometry.head;
    case ATTR_DISK_SECTORS_PER_TRACK: return d->geometry.sector;
    case ATTR_DISK_SECTOR_SIZE: return d->sector_size;
    default: return fail(ERR_UNKNOWN_ID);
    }
}

uint64_t item_attr_value(uint32_t id)
{
    engine_context& c = ctx();
    const edit_state& e = get_edit();
    switch (id) {
    case ATTR_IS_EDITED_ITEM: return e.open && e.editItem && e.editItem == c.item;
    case ATTR_COPY_SOURCE_FLAG:
        return edit_value(id);
    default: break;
    }
    if ((id >= 0x83 && id <= 0x8b) || id == ATTR_EDIT_KIND || id == ATTR_EDIT_REGION_START ||
        id == ATTR_EDIT_REGION_LENGTH || id == ATTR_EDIT_NEW_START || id == ATTR_EDIT_NEW_LENGTH ||
        id == ATTR_EDIT_READY || id == ATTR_EDIT_PLACEMENT_FIXED || id == ATTR_EDIT_MAX_SIZE ||
        id == ATTR_EDIT_MIN_SIZE)
        return edit_value(id);
    const attr_info* a = find_attr(id);
    if (!a || !a->readable || id == ATTR_FS_OPTION_16 || id == ATTR_OP_WORD)
        return fail(ERR_UNKNOWN_ID);
    // Edit-or-item values.
    switch (id) {
    case ATTR_NO_VOLUME_ENTRY: case ATTR_EDIT_FLAG: case ATTR_PARAM_BYTE_A: case ATTR_PARAM_BYTE_B:
    case ATTR_PRIMARY:
        if (is_edit_item_selected()) {
            switch (id) {
            case ATTR_NO_VOLUME_ENTRY: return !e.editState || !e.editState->entry || e.fsChangedOnly;
            case ATTR_EDIT_FLAG: return e.editFlag;
            case ATTR_PARAM_BYTE_A: return c.params.minimumSize;
            case ATTR_PARAM_BYTE_B: return c.params.newVolumeId;
            default: return e.primary;
            }
        }
        if (!c.item || !c.item->is_partition())
            return fail(ERR_NO_PARTITION);
        if (id == ATTR_PRIMARY)
            return c.item->is_primary();
        if (partition_state* s = state_of(c.item)) {
            switch (id) {
            case ATTR_NO_VOLUME_ENTRY: return s->entry == nullptr;
            case ATTR_EDIT_FLAG: return s->editFlag;
            case ATTR_PARAM_BYTE_A: return s->params.minimumSize;
            default: return s->params.newVolumeId;
            }
        }
        return id == ATTR_NO_VOLUME_ENTRY ? 1 : 0;
    default: break;
    }
    if (!c.item) {
        if (e.open && !e.editItem && (e.editKind == EDIT_CREATE || e.editKind == EDIT_COPY ||
                                      e.editKind == EDIT_COPY_EMPTY || e.editKind == EDIT_CREATED_AT_START)) {
            // The new partition: what the edit plans for it, its record for the rest;
            // a holder property it does not have yet reads 0.
            switch (id) {
            case ATTR_PART_TYPE: return edit_planned_type();
            case ATTR_PART_ACTIVE: return e.active;
            case ATTR_PART_HIDDEN: return e.hidden;
            case ATTR_TABLE_INDEX: return e.tableIndex;
            case ATTR_DRIVE_LETTER: return e.keptLetter ? e.keptLetter : e.plannedLetter;
            case ATTR_IS_PARTITION: return 1;
            default: break;
            }
            uint64_t v = volume_attr_value(id, &e.editInfo);
            if (c.lastError == ERR_UNKNOWN_ID)
                c.lastError = 0;
            return v;
        }
        return fail(ERR_NO_PARTITION);
    }
    bool handled = false;
    uint64_t v = holder_value(c.item, id, handled);
    if (handled)
        return v;
    const PartitionInfo* r = item_record(c.item);
    if (c.lastError)
        return 0;
    // A partition whose state was never refreshed (its computer opened directly, not
    // through the attribute) still has its place in the table.
    if (!r && id == ATTR_START_SECTOR)
        return c.item->start;
    if (!r && id == ATTR_LENGTH)
        return c.item->length;
    return volume_attr_value(id, r);
}

void run_edit_param(uint32_t id, engine_value value)
{
    engine_context& c = ctx();
    edit_state& e = get_edit();
    bool creating = e.open && !e.editItem;
    if (!creating)
        begin_edit(EDIT_IN_PLACE);
    if (c.lastError)
        return;
    e.paramsChanged = 1;
    uint32_t v = uint32_t(value);
    if (id == ATTR_FS_OPTION_4 || id == ATTR_FS_OPTION_8 || id == ATTR_FS_OPTION_2) {
        uint32_t bit = id == ATTR_FS_OPTION_4 ? 4 : id == ATTR_FS_OPTION_8 ? 8 : 2;
        e.optionsGiven = v ? (e.optionsGiven | bit) : (e.optionsGiven & ~bit);
        e.optionsOn = v == 2 ? (e.optionsOn | bit) : (e.optionsOn & ~bit);
    } else if (id == ATTR_FS_SPECIFIC_6) {
        e.paramWord = v;
    } else if (!set_edit_param(id, v)) {
        c.lastError = ERR_UNKNOWN_ID;
        return;
    }
    compute_limits();
}

bool run_model_command(uint32_t id, engine_value value, uint32_t& jid, engine_value& jval)
{
    engine_context& c = ctx();
    uint32_t v = uint32_t(value);
    if (run_planner_command(id, value))
        return true;
    switch (id) {
    case ATTR_BEGIN_EDIT: case ATTR_BEGIN_COPY: case ATTR_BEGIN_COPY_EMPTY: case ATTR_BEGIN_CREATE: {
        int32_t kind = int32_t(id);
        int32_t k = begin_edit(kind);
        if (k && id != ATTR_BEGIN_EDIT) {
            jid = uint32_t(k);
        } else if (k == EDIT_FS_CHANGE) {
            // An in-place edit of a partition without a volume: journalled as the
            // file-system change it became, with its kind.
            jid = ATTR_NO_VOLUME_ENTRY;
            jval = c.params.fsKind;
        }
        return true;
    }
    case ATTR_END_EDIT:
        end_edit();
        return true;
    case ATTR_COMPUTER_IS_ARCHIVE:
        select_computer(next_computer(c.computer, is_archive), jid, jval);
        return true;
    case ATTR_COMPUTER_IS_LOCAL:
        select_computer(get_local_computer(), jid, jval);
        return true;
    case ATTR_ARCHIVE_DISK_SPEED:
        // Only an archive's disks have a read speed of their own to set.
        if (!is_archive(c.computer)) {
            fail(ERR_NO_COMPUTER);
            return true;
        }
        if (v)
            for (stddisk* d = c.computer->disks.first(); d; d = d->next_disk)
                d->speed = v;
        return true;
    case ATTR_CLEAR_ITEM_MARKS:
        for (disk_list* list : registered_disk_lists())
            for (stddisk* d = list->first(); d; d = d->next_disk) {
                d->marked = 0;
                for (holder* h = d->holders.first; h; h = h->next)
                    if (h->marked_removed())
                        h->set_marked(false);
            }
        return true;
    default: break;
    }
    // Disk commands (the scope check has seen a selected disk).
    if (id == ATTR_ITEM_AT_SECTOR) {
        if (!c.noJournal)
            end_edit();
        c.item = find_holder_at_sector(c.disk, v);
        return true;
    }
    // Item commands (the scope check has seen a selected item).
    holder* h = c.item;
    switch (id) {
    case ATTR_TABLE_ENTRY: {
        holder* table = h->is_table() ? h : h->parent;
        table_entry* e = table ? table->entries() : nullptr;
        holder* child = (e && v < 4) ? e[v].child : nullptr;
        if (!child)
            c.lastError = ERR_NO_PARTITION;
        else
            c.item = child;
        return true;
    }
    case ATTR_PART_MARKED:
        if (h) {
            h->set_marked(true);
            if (h->disk)
                h->disk->marked = 1;
        }
        return true;
    case ATTR_PART_STATE_WORD:
        if (partition_state* s = state_of(h))
            s->callerWord = int32_t(v);
        else
            c.lastError = ERR_NO_PARTITION;
        return true;
    case ATTR_PART_WORD: h->set_pending_change(v); return true;
    case ATTR_DISK_USER_WORD: c.disk->user_word = v; return true;
    case ATTR_DISK_STATE_WORD: c.disk->set_pending_change(v); return true;
    case ATTR_DISK_BOOT_FLAG:
        c.disk->set_boot_flag(uint8_t(v));
        refresh_disk_states(c.disk, false);
        return true;
    case ATTR_ARCHIVE_IMAGE_BYTE: h->set_archive_byte(uint8_t(v)); return true;
    case ATTR_FS_CHECKED: {
        partition_state* s = state_of(h);
        if (!h->is_partition() || !s) {
            c.lastError = ERR_NO_PARTITION;
            return true;
        }
        if (const ErrorRecord* r = check_partition(s, h, 0, false)) {
            c.errorRecord = r;
            c.lastError = ERR_CHECK_FAILED;
        }
        return true;
    }
    default: break;
    }
    (void)jval;
    return false;
}
