/*
 * Finds the nearest of sixteen fixed colours by squared RGB distance and stores the answers for
 * 512 coarse cells. GrColors4::toPixel only reads that table, which holds zeros until
 * init_nearest16_table has run, so that call must come before any such conversion.
 */
#include "graphics/colors.h"

const uint8_t palette16[16][4] = {
    {0, 0, 0, 0},       {0, 0, 170, 0},     {0, 170, 0, 0},     {0, 170, 170, 0},
    {170, 0, 0, 0},     {170, 0, 170, 0},   {170, 85, 0, 0},    {170, 170, 170, 0},
    {85, 85, 85, 0},    {85, 85, 255, 0},   {85, 255, 85, 0},   {85, 255, 255, 0},
    {255, 85, 85, 0},   {255, 85, 255, 0},  {255, 255, 85, 0},  {255, 255, 255, 0},
};

uint8_t nearest16_table[512];

int nearest16_index(unsigned r, unsigned g, unsigned b) {
  int best = 0;
  long bestD = long(r * r + g * g + b * b);
  for (int l = 1; l < 16; ++l) {
    long dr = long(r) - palette16[l][0], dg = long(g) - palette16[l][1],
         db = long(b) - palette16[l][2];
    long d = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the lower index on a tie.
    if (d < bestD) { best = l; bestD = d; }
  }
  return best;
}

void init_nearest16_table() {
  for (int i = 0; i < 512; ++i)
    nearest16_table[i] =
        uint8_t(nearest16_index((i & 7) << 5, ((i >> 3) & 7) << 5, ((i >> 6) & 7) << 5));
}
