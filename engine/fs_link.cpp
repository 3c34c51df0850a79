/*
 * Holds the installed table by value; null resets it to empty.
 */
#include "engine/fs_link.h"

namespace {
fs_engine_link installed;
}

void set_fs_engine_link(const fs_engine_link* link)
{
    installed = link ? *link : fs_engine_link{};
}

const fs_engine_link& get_fs_engine_link()
{
    return installed;
}
