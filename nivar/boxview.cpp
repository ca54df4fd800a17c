/*
 * Turns a linear stream of box bytes into a 320x200 screen image and shows it until a key is read.
 * view_boxes allocates the image, layout_boxes fills it through the box order, and view_picture
 * displays it.
 */
#include "nivar/boxview.h"

#include <memory>
#include <new>

#include "picture/rawfiles.h"
#include "picture/vga.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/keyboard.h"

namespace nivar {

void layout_boxes(const std::uint8_t* stream, std::size_t length, const BoxOrder& order,
                  std::uint8_t* screen) {
  const Grid grid(order.W, order.H);
  const std::size_t box_size = order.pixel.size();
  walk_grid(grid, [&](std::size_t n, std::size_t offset) {
    std::size_t read = n * box_size;
    if (read >= length) return false;
    std::uint8_t* box = screen + offset;
    for (std::uint32_t pixel : order.pixel) {
      // The order's entries index a box W pixels wide, so they are split into row and column: with
      // W 16, entry 35 is row 2, column 3, or 643 bytes past the box's corner.
      box[pixel / order.W * SCREEN_WIDTH + pixel % order.W] = read < length ? stream[read] : 0;
      ++read;
    }
    return true;
  });
}

void view_picture(const std::uint8_t* picture, const std::uint8_t* palette) {
  picture::set_mode_13h(picture::Graphics::On);
  picture::load_dac(palette);
  picture::put_picture(picture);
  platform::read_raw_key();
  picture::set_mode_13h(picture::Graphics::Off);
}

void view_boxes(const char* source_name, const std::uint8_t* stream, std::size_t length,
                const std::uint8_t* palette, const BoxOrder& order) {
  // The trailing () zeroes the image, which layout_boxes relies on for places it leaves untouched;
  // nothrow gives the null tested below.
  std::unique_ptr<std::uint8_t[]> view(new (std::nothrow) std::uint8_t[picture::BLOCK_SIZE]());
  if (!view)
    platform::fatal("\rNot enough memory to view %s in 'box' format!\n\r",
                    platform::shown(source_name).c_str());
  layout_boxes(stream, length, order, view.get());
  view_picture(view.get(), palette);
}

}  // namespace nivar
