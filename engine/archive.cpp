#include "engine/archive.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "engine/live_objects.h"
#include "engine/ptable.h"
#include "engine/volume_cache.h"

namespace {

live_objects<archive_object>& registry()
{
    static live_objects<archive_object> live;
    return live;
}

} // namespace

archive_object::archive_object() { registry().add(this); }

archive_object::~archive_object() { registry().remove(this); }

archive_object* find_archive_object(uintptr_t value) { return registry().find(value); }

// ---- archive_disk ----------------------------------------------------------------------

archive_disk::archive_disk(archive_computer* owner, uint32_t index, const archive_disk_record& record)
    : index(index), record(record)
{
    computer = owner;
    set_sector_size(record.sector_size);
    geometry.sector = record.sectors_per_track;
    geometry.head = record.highest_head;
    set_disk_size(record.last_sector);
    bios_known = record.bios_known;
    bios_number = record.bios_number;
    for (const char* p = record.name; *p && p < record.name + sizeof record.name; ++p)
        display_name.push_back(char32_t(uint8_t(*p)));
    may_have_tables = record.has_tables;
    // Never usable for the table passes: the partitions are the archive's items. The
    // write gate stays shut (no open path ever allows writes).
    usable = 0;
}

archive_disk::~archive_disk() = default;

bool archive_disk::device_io(uint32_t op, uint32_t lba, void* buffer, uint32_t count, uint32_t& done)
{
    done = 0;
    auto* comp = dynamic_cast<archive_computer*>(computer);
    simpledisk* image = comp && comp->archive ? comp->archive->disk_view(index) : nullptr;
    if (op != DISK_OP_READ || !image)
        return false;
    return image->sector_io(op, lba, buffer, count, done);
}

arc_pln_disk* archive_disk::plain_view()
{
    if (view_ || !may_have_tables)
        return view_.get();
    auto* comp = dynamic_cast<archive_computer*>(computer);
    simpledisk* image = comp && comp->archive ? comp->archive->disk_view(index) : nullptr;
    if (!image) {
        may_have_tables = 0;
        return nullptr;
    }
    view_ = std::make_unique<arc_pln_disk>(image);
    view_->set_sector_size(sector_size);
    view_->geometry = geometry;
    view_->set_disk_size(last_sector);
    view_->usable = 1;
    rebuild_disk(view_.get(), TABLE_READ_ONLY);
    return view_.get();
}

bool arc_pln_disk::device_io(uint32_t op, uint32_t lba, void* buffer, uint32_t count, uint32_t& done)
{
    done = 0;
    if (op != DISK_OP_READ)
        return false;
    return image_->sector_io(op, lba, buffer, count, done);
}

// ---- archive_holder --------------------------------------------------------------------

archive_holder::archive_holder(archive_disk* disk, uint32_t index)
    : partition_holder(disk, 0, 0, 0, nullptr, next_read_id()), index(index)
{
}

uint8_t archive_holder::letter(uint32_t scheme) const
{
    if (record.image_byte)
        return uint8_t(record.image_byte);
    return partition_holder::letter(scheme);
}

// ---- opening ---------------------------------------------------------------------------

namespace {

// Analyses one partition item and gives its holder the area, names and state found.
void analyse(archive_object* archive, archive_holder* h)
{
    std::unique_ptr<volume_entry> made = new_volume_entry(h->disk, 0, 0);
    volume_entry* e = made.get();
    e->owner = h;
    e->info.cancelFlag = const_cast<uint8_t*>(engine_stop_byte());
    const ErrorRecord* r = archive->analyse_item(h->index, e, &h->record);
    if (!r) {
        h->start = e->info.startSector;
        h->length = e->info.sectorCount;
    } else {
        e->info.error = const_cast<ErrorRecord*>(r);
    }
    for (uint32_t s = 0; s < 8; ++s)
        h->set_letter(s, h->record.letters[s], 0);
    for (uint32_t s = 0; s < 3; ++s)
        h->set_number(s, h->record.numbers[s] == 0xff ? 0xffff : h->record.numbers[s]);
    std::memcpy(e->letters, h->record.letters, sizeof e->letters);
    cache_volume_entry(std::move(made));
    auto state = std::make_unique<partition_state>();
    state->entry = e;
    state->info = e->info;
    h->adopt_planned_state(std::move(state));
}

} // namespace

archive_computer* open_archive_computer(uintptr_t value)
{
    archive_object* archive = find_archive_object(value);
    if (!archive)
        return nullptr;
    auto* comp = new archive_computer(archive);
    std::vector<archive_disk*> disks;
    archive_disk* current = nullptr;
    uint32_t count = archive->item_count();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t kind = archive->item_kind(i);
        if (kind == ARCHIVE_ITEM_DISK) {
            archive_disk_record record;
            if (archive->disk_record(i, &record) != 0)
                continue;
            current = new archive_disk(comp, i, record);
            disks.push_back(current);
        } else if (kind == ARCHIVE_ITEM_PARTITION) {
            if (!current) {
                // A partition before any disk: it gets an empty disk of its own.
                current = new archive_disk(comp, i, archive_disk_record{});
                disks.push_back(current);
            }
            auto* h = new archive_holder(current, i);
            analyse(archive, h);
            current->holders.insert_sorted(h);
        }
    }
    // Made as the archive lists its items, the disks are in index order.
    for (archive_disk* d : disks)
        comp->disks.append(d);
    refresh_partition_states(true);
    return comp;
}

archive_holder* as_archive_item(holder* h)
{
    if (!h || !h->disk || !h->disk->computer || h->disk->computer->is_physical())
        return nullptr;
    return dynamic_cast<archive_holder*>(h);
}

archive_object* archive_of(const holder* h)
{
    auto* comp = h && h->disk ? dynamic_cast<archive_computer*>(h->disk->computer) : nullptr;
    return comp ? comp->archive : nullptr;
}

const ErrorRecord* check_archive_item(archive_holder* h, volume_entry* entry)
{
    archive_object* archive = archive_of(h);
    return archive ? archive->check_item(h->index, entry) : ErrorRecordOf(ErrNotSupported);
}

const ErrorRecord* restore_archive_item(archive_holder* h, volume_entry* target)
{
    archive_object* archive = archive_of(h);
    return archive ? archive->restore_item(h->index, h, target, &get_engine_context())
                   : ErrorRecordOf(ErrNotSupported);
}
