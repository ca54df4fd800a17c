#include "nivar/boxview.h"

#include <memory>
#include <new>

#include "picture/rawfiles.h"
#include "picture/vga.h"
#include "platform/console.h"
#include "platform/exit.h"

namespace nivar {

void layoutboxes(const std::uint8_t* stream, std::uint16_t length, const BoxOrder& order,
                 std::uint8_t* screen) {
  const Grid grid(order.W, order.H);
  const unsigned boxsize = static_cast<unsigned>(order.W * order.H);
  walkgrid(grid, [&](unsigned n, unsigned offset) {
    unsigned read = n * boxsize;
    if (read >= length) return false;
    std::uint8_t* box = screen + offset;
    walkbox(order, [&](unsigned pixel) {
      box[pixel] = read < length ? stream[read] : 0;
      ++read;
    });
    return true;
  });
}

void viewboxes(const char* sourcename, const std::uint8_t* stream, std::uint16_t length,
               const std::uint8_t* palette, const BoxOrder& order) {
  std::unique_ptr<std::uint8_t[]> view(new (std::nothrow) std::uint8_t[picture::BLOCKSIZE]());
  if (!view)
    platform::fatal("\rNot enough memory to view %s in 'box' format!\n\r",
                    platform::shown(sourcename).c_str());
  layoutboxes(stream, length, order, view.get());
  picture::viewpicture(view.get(), palette);
}

}  // namespace nivar
