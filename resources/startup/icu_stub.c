/* An empty Unicode data package, linked by the program in place of the library's
 * built-in one: the real package comes through the resource lookup (icu_data.h).
 * The layout is the common-data header that udata.h documents: header size, the two
 * magic bytes, the info block (little-endian, ASCII, 2-byte units, format "CmnD"
 * version 1), padding to 32 bytes, then a table of contents with no entries. */
#include <stdint.h>

struct empty_package {
  uint16_t header_size;
  uint8_t magic1, magic2;
  uint16_t info_size, info_reserved;
  uint8_t big_endian, charset_family, sizeof_uchar, reserved;
  uint8_t format[4], format_version[4], data_version[4];
  uint8_t padding[8];
  uint32_t count, reserved2;
};

_Alignas(16) const struct empty_package icudt72_dat = {
    32, 0xda, 0x27, 20, 0, 0, 0, 2, 0, {'C', 'm', 'n', 'D'}, {1, 0, 0, 0}, {0, 0, 0, 0},
    {0}, 0, 0};
