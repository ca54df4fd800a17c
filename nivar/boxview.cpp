#include "nivar/boxview.h"

#include <memory>
#include <new>

#include "picture/rawfiles.h"
#include "picture/vga.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/keyboard.h"

namespace nivar {

void layoutboxes(const std::uint8_t* stream, std::size_t length, const BoxOrder& order,
                 std::uint8_t* screen) {
  const Grid grid(order.W, order.H);
  const std::size_t boxsize = order.pixel.size();
  walkgrid(grid, [&](std::size_t n, std::size_t offset) {
    std::size_t read = n * boxsize;
    if (read >= length) return false;
    std::uint8_t* box = screen + offset;
    for (std::uint32_t pixel : order.pixel) {
      box[pixel / order.W * SCREEN_WIDTH + pixel % order.W] = read < length ? stream[read] : 0;
      ++read;
    }
    return true;
  });
}

void viewpicture(const std::uint8_t* picture, const std::uint8_t* palette) {
  picture::SetMode13h(picture::Graphics::On);
  picture::Set_Pal(palette);
  picture::Show_Pic(picture);
  platform::getch();
  picture::SetMode13h(picture::Graphics::Off);
}

void viewboxes(const char* sourcename, const std::uint8_t* stream, std::size_t length,
               const std::uint8_t* palette, const BoxOrder& order) {
  std::unique_ptr<std::uint8_t[]> view(new (std::nothrow) std::uint8_t[picture::BLOCKSIZE]());
  if (!view)
    platform::fatal("\rNot enough memory to view %s in 'box' format!\n\r",
                    platform::shown(sourcename).c_str());
  layoutboxes(stream, length, order, view.get());
  viewpicture(view.get(), palette);
}

}  // namespace nivar
