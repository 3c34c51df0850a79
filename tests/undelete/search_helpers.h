// Helpers shared by the search tests.
#pragma once

#include "engine/disk.h"
#include "undelete/undelete.h"

namespace search_test {

// The disk's free stretches outside its tables join the regions the search walks, each
// by its exact place where the table keeps one.
inline void add_free_regions(undelete_class& search, stddisk* d)
{
    for (holder* h = d->holders.first; h; h = h->next)
        if (h->is_free() && !h->is_table() && !h->is_partition()) {
            uint32_t s = h->exact_length ? h->exact_start : h->start;
            uint32_t l = h->exact_length ? h->exact_length : h->length;
            search.regions.push_back({d->disk_number, s, l});
        }
}

} // namespace search_test
