// The engine's attribute interface and lifecycle: everything outside the engine reaches
// the disk model through query_value and execute_command with a numeric attribute id,
// and brings the engine up with engine_init, engine_start and engine_reset.
//
// Values: numeric attributes use the low 32 bits. Attributes whose value carries a
// pointer or a handle (texts, records, heap objects handed to the engine; marked wide
// in attr_table.def) travel as pointer-wide `engine_value`s, so nothing is ever cut to
// 32 bits on a 64-bit machine. query_pointer and execute_pointer are the typed way in.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/bios.h"
#include "engine/engine_hooks.h"
#include "engine/holder.h"
#include "engine/linux_disk.h"
#include "engine/pending.h"
#include "engine/records.h"
#include "engine/vol_handler.h"

using engine_value = std::uintptr_t;
static_assert(sizeof(engine_value) >= sizeof(void*));

enum attr_set_scope : uint8_t { SET_NONE, SET_ENGINE, SET_COMPUTER, SET_DISK, SET_ITEM, SET_PARAM };
enum attr_width : uint8_t { WIDE_NONE = 0, WIDE_GET = 1, WIDE_SET = 2, WIDE_BOTH = 3 };

enum engine_attr : uint32_t {
#define ENGINE_ATTR(id, name, readable, scope, width) name = id,
#include "engine/attr_table.def"
#undef ENGINE_ATTR
};

enum engine_error : int32_t {
    ERR_NONE = 0,
    ERR_NO_EDIT = 1,
    ERR_NO_FREE_REGION = 2,
    ERR_NO_DISK = 3,
    ERR_STATUS_NO_TARGET = 4,
    ERR_SIZE_ANALYSIS = 5,
    ERR_UNKNOWN_ID = 6,
    ERR_NO_PARTITION = 7,
    ERR_OPERATION_FAILED = 8,
    ERR_DISK_MISMATCH = 0xb,
    ERR_NO_PLACEMENT = 0xc,
    ERR_LABEL = 0xd,
    ERR_NOTHING_SAVED = 0xe,
    ERR_CHECK_FAILED = 0xf,
    ERR_RESIZE_PLAN = 0x10,
    ERR_BAD_TYPE = 0x11,
    ERR_NOT_COMPUTED = 0x12,
    ERR_NO_COMPUTER = 0x13,
    ERR_VALUE_MISMATCH = 0x14,
    ERR_STATUS_FAILED = 0x15,
    ERR_DISK_NOT_USABLE = 0x16,
    ERR_DECLINED = 0x17,
    ERR_WIPE_FAILED = 0x18,
};

struct attr_info {
    uint32_t id;
    const char* name;
    bool readable;
    attr_set_scope set_scope;
    attr_width width;
};
// The row of an id, or null for an id neither call knows.
const attr_info* find_attr(uint32_t id);
// Every row, in ascending order of id.
const attr_info* attr_rows(size_t& count);
// True when the value read (get) or given (set) carries a pointer or a handle.
bool attr_get_is_wide(uint32_t id);
bool attr_set_is_wide(uint32_t id);

// What query_value needs before it answers an id: the classes of the interface's
// stages, in the order query_value tries them.
enum attr_get_scope : uint8_t {
    GET_UNKNOWN,   // query_value does not know the id
    GET_COMPUTER,  // a selected computer (else 0x13)
    GET_DISK,      // a selected disk (else 3)
    GET_ENGINE,    // the context, the lists and the caches: nothing
    GET_FREE,      // the item stage, answered without an item
    GET_EDIT,      // an open edit (else 1)
    GET_EDIT_OR_ITEM, // the edit's item or a selected partition (else 7)
    GET_ITEM,      // a selected item, or the new partition of a create edit (else 7)
};
attr_get_scope get_scope_of(uint32_t id);

uint64_t query_value(uint32_t id);
uint32_t execute_command(uint32_t id, engine_value value);

template <class T> T* query_pointer(uint32_t id)
{
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(query_value(id)));
}
inline uint32_t execute_pointer(uint32_t id, const void* pointer)
{
    return execute_command(id, reinterpret_cast<std::uintptr_t>(pointer));
}

enum engine_start_options : uint32_t {
    START_JOURNAL = 0x100,
    START_NO_LOCAL_COMPUTER = 0x200,
};

// What the computers give the engine core. The computer classes install it; without it
// there are no computers (the model is empty).
struct engine_computer_ops {
    uint32_t (*id_of)(vox_computer* computer) = nullptr;
    disk_list* (*disks_of)(vox_computer* computer) = nullptr;
    vox_computer* (*find_by_id)(uint32_t id) = nullptr;
    // Opens (or returns) the local computer with the start options; null on failure.
    vox_computer* (*open_local)(uint32_t options) = nullptr;
    // Deletes every computer.
    void (*delete_all)() = nullptr;
    // Makes a disk for a device name and adds it to the local computer.
    stddisk* (*add_disk_by_name)(const char32_t* name) = nullptr;
};
void set_engine_computer_ops(const engine_computer_ops* ops); // copied; null removes

// Receives each command that the journalling step admits (the command journal
// installs it). Returns the new entry's sequence number.
using journal_append_fn = uint32_t (*)(uint32_t id, engine_value value);
void set_journal_append(journal_append_fn fn);

class local_computer;
struct volume_entry;

// Every computer in one list, in the order they were made, and the local one among them.
struct computer_list_state {
    vox_computer* first = nullptr;
    vox_computer* last = nullptr;
    // The id given to the last computer made; ids are never given twice.
    uint32_t counter = 0;
    local_computer* local = nullptr;
};

// The volume cache's entries, the head (the newest) first; the list owns them.
struct volume_cache_list {
    std::vector<std::unique_ptr<volume_entry>> entries;
};
struct edit_state;

struct saved_value {
    uint32_t id;
    engine_value value;
};

// The engine's one state object.
struct engine_context {
    OperationParams params{};
    int32_t replayMode = 0;
    uint8_t noJournal = 0;
    uint8_t commitReplay = 0;
    int32_t lastError = 0;
    const ErrorRecord* errorRecord = nullptr;
    // The bytes of the last record kept by keep_error_record: code, text, NUL.
    std::vector<char> keptRecord;
    stddisk* disk = nullptr;
    holder* item = nullptr;
    holder* lockedItem = nullptr;
    int32_t userOperation = 0;
    vox_computer* computer = nullptr;
    // Set by the GUI thread while a worker runs; cleared only when a top-level run begins.
    std::atomic<uint8_t> stop{0};
    uint32_t startOptions = 0;
    uint8_t verify = 0;
    uint8_t opView = 0;
    uint8_t opViewSecond = 0;
    uint8_t showVolumeState = 0;
    uint32_t replayedSequence = 0;
    int32_t userValue1 = 0;
    int32_t userValue2 = 0;
    uint8_t quietCommit = 0;
    uint8_t noAutoMarker = 0;
    uint8_t planRebuilt = 0;
    uint8_t operationListFlag = 0;
    engine_value statusValue = 0;
    uint32_t statusWord2 = 0;
    uint32_t localItemId = 0;

    // Parameter recording: ids 0x35 to 0x4b.
    uint8_t recording = 0;
    uint8_t recorded[23] = {};
    engine_value recordedValue[23] = {};
    std::vector<saved_value> savedValues;
    uint8_t startupNoJournal = 0;

    list_settings listSettings;
    ordered_list orderedList;
    bool orderedListValid = false;
    // The list filter's computer id and disk number (0 none).
    uint32_t listComputerId = 0;
    uint32_t listDiskNumber = 0;

    // The application's computer functions and journal writer, as last set.
    engine_computer_ops computerOps{};
    journal_append_fn journalAppend = nullptr;
    bool initialised = false;
    uint8_t readsFat32 = 1;
    uint8_t readsNtfs = 0;
    // Depth of execute_command calls: the engine's own nested calls run at depth > 0.
    int commandDepth = 0;

    computer_list_state computers;
    disk_layer_state diskLayer;
    linux_disk_state linuxDisks;
    bios_data bios;
    volume_busy_counts busyCounts;
    volume_cache_list volumeCache;
    // The running totals of nested file-system checks and of a multi-volume operation.
    engine_progress_record progressRecord;
    volume_progress_record volumeProgress;
    // The pending operations of the plan or of the status record, and the operation
    // view's current one.
    operation_list pendingOperations;
    // Word 0 of the status record (ATTR_STATUS_WORD).
    uint32_t statusWord0 = 0;
    // The open edit's state (edit.h), made by get_edit() when first asked for.
    std::unique_ptr<edit_state> edit;
};
engine_context& get_engine_context();

// `r` becomes the engine's error record, the cause that ATTR_ERROR_CODE and
// ATTR_ERROR_TEXT read after the command (and after a commit that it stopped). The
// engine keeps a copy: a record that an application's object or an archive returned
// may go with that object, and the cause must stay readable. Returns the copy (null
// for null).
const ErrorRecord* keep_error_record(const ErrorRecord* r);
// The bytes of a record (code, text, NUL): a copy that outlives whoever owns it; empty
// for null.
std::vector<char> record_bytes(const ErrorRecord* r);
// A failure of the file-system engine (or of an outside object) inside a command: the
// record is kept as above and told through the error hook unless it is a stop, which
// is no error to report. The caller sets its own code.
void report_fs_error(int32_t disk, int32_t item, int32_t place, const ErrorRecord* r);

// Clears the stop request: called where a top-level run (a command from outside the
// engine, a commit) begins, never by the engine's own nested calls.
void engine_begin_run();

void engine_init();
void engine_start(uint32_t options);
void engine_reset();
bool engine_is_initialised();
void add_disk_by_name(const char32_t* name);
uint8_t os_reads_fat32();
uint8_t os_reads_ntfs();
void set_os_reads(uint8_t fat32, uint8_t ntfs);
