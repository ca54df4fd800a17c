/*
 * Numbers a picture's colours in order of first appearance and counts the pixels of each, through
 * linearly probed hash tables that hold colour numbers rather than colours. One table is sized
 * once from the pixel count, the other doubles as colours turn up. Both stay a power of two in
 * size, so a mask wraps the probe, and at most half full, so a free slot ends it.
 */
#include "colour/distinct.h"

namespace colour {

DistinctColours distinct_colours(const std::uint8_t* rgb, int count) {
  DistinctColours d;
  d.of.resize(count);
  // Open addressing over a table at least twice the pixel count.
  std::size_t size = 1024;
  while (size < 2 * static_cast<std::size_t>(count)) size *= 2;
  std::vector<std::uint32_t> slot(size, UINT32_MAX);
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* p = rgb + 3 * i;
    std::uint32_t key = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    std::size_t h = (key * 2654435761u) & (size - 1);
    while (slot[h] != UINT32_MAX && d.rgb[slot[h]] != key) h = (h + 1) & (size - 1);
    if (slot[h] == UINT32_MAX) {
      slot[h] = static_cast<std::uint32_t>(d.rgb.size());
      d.rgb.push_back(key);
      d.count.push_back(0);
    }
    ++d.count[slot[h]];
    d.of[i] = slot[h];
  }
  return d;
}

namespace {
std::size_t slot_of_colour(std::uint32_t colour, std::size_t mask) {
  return (colour * 2654435761u) & mask;
}
}  // namespace

ColourNumbers::ColourNumbers(const std::uint8_t* pixels, int pixel_count) : slots_(1024, EMPTY) {
  // No 24-bit key equals UINT32_MAX, so the first pixel is looked up; later pixels of a run skip
  // the table.
  std::uint32_t last = UINT32_MAX, last_number = 0;
  for (int i = 0; i < pixel_count; ++i) {
    const std::uint8_t* p = pixels + 3 * static_cast<std::size_t>(i);
    std::uint32_t key = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    if (key != last) {
      std::size_t mask = slots_.size() - 1, h = slot_of_colour(key, mask);
      while (slots_[h] != EMPTY && rgb[slots_[h]] != key) h = (h + 1) & mask;
      if (slots_[h] == EMPTY) {
        last_number = static_cast<std::uint32_t>(rgb.size());
        rgb.push_back(key);
        count.push_back(0);
        // The 513th colour doubles 1024 slots to 2048. The mask changes, so h no longer holds: the
        // old numbers are placed afresh, then the new one, which the old table lacks.
        if (2 * rgb.size() > slots_.size()) {
          std::vector<std::uint32_t> old(2 * slots_.size(), EMPTY);
          old.swap(slots_);
          for (std::uint32_t number : old)
            if (number != EMPTY) insert(number);
          insert(last_number);
        } else {
          slots_[h] = last_number;
        }
      } else {
        last_number = slots_[h];
      }
      last = key;
    }
    ++count[last_number];
  }
}

// Compares no colours, since each number has its own; rgb[number] must already be stored.
void ColourNumbers::insert(std::uint32_t number) {
  std::size_t mask = slots_.size() - 1, h = slot_of_colour(rgb[number], mask);
  while (slots_[h] != EMPTY) h = (h + 1) & mask;
  slots_[h] = number;
}

// The colour must be one the constructor met: only a match ends the probe, and EMPTY is no index
// into rgb.
std::uint32_t ColourNumbers::number_of(std::uint32_t colour) const {
  std::size_t mask = slots_.size() - 1, h = slot_of_colour(colour, mask);
  while (rgb[slots_[h]] != colour) h = (h + 1) & mask;
  return slots_[h];
}

std::vector<Lab> labs_of(const DistinctColours& d) {
  std::vector<Lab> labs(d.rgb.size());
  for (std::size_t i = 0; i < labs.size(); ++i)
    labs[i] = srgb_to_lab(d.rgb[i] >> 16, (d.rgb[i] >> 8) & 255, d.rgb[i] & 255);
  return labs;
}

}  // namespace colour
