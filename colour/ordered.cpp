// The ordered dither: a plan of entries per colour, a threshold map
// choosing among them.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "colour/fit.h"
#include "colour/fitshared.h"

namespace colour {

using namespace fit_shared;

namespace {

// The ordered dither's plan: entries in it, the share of the deficit each
// next choice makes up, and how near (in CIELAB) an entry must be to take a
// colour alone.
constexpr int PLANSIZE = 8;
constexpr float PLANSPREAD = 0.75f;
constexpr float ALONE = 1.0f;

// The 8x8 threshold map, 0..63 (Bayer's recursive order).
struct Bayer {
  int at[8][8];
  Bayer() {
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        int v = 0, xc = x ^ y, yc = y;
        for (int bit = 0; bit < 3; ++bit) v = v << 2 | ((xc >> bit) & 1) << 1 | ((yc >> bit) & 1);
        at[y][x] = v;
      }
  }
};

}  // namespace

void fitordered(const std::uint8_t* rgb, int width, int height, const std::uint8_t* palette,
                std::uint8_t* indices, const FitOptions& options) {
  Fitting f(rgb, width * height, palette, options);
  static const Bayer bayer;
  const int plansize = PLANSIZE;
  const float spread = PLANSPREAD * options.strength / 100.0f;
  const float alone = ALONE;

  // Each colour's plan: entries whose mix in linear light gives it, darkest
  // first, worked out when the colour first comes up. Plans are made for the
  // colours at 7 bits, so close colours share one.
  std::vector<std::int32_t> planof(f.labs.size(), -1), plancell(1 << 21, -1);
  std::vector<std::uint8_t> plans;
  std::vector<int> plan(plansize);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int i = y * width + x;
      if (istransparent(options, i)) {
        indices[i] = static_cast<std::uint8_t>(options.key);
        continue;
      }
      std::uint32_t c = f.d.of[i];
      if (planof[c] < 0) {
        float best = 0;
        int nearest = f.exactentry[c] >= 0 ? f.exactentry[c] : f.search.find(f.labs[c], &best);
        std::uint32_t rgb8 = f.d.rgb[c];
        std::uint32_t cell = (rgb8 >> 17 & 127) << 14 | (rgb8 >> 9 & 127) << 7 | (rgb8 >> 1 & 127);
        if (f.exactentry[c] >= 0 || best <= alone * alone || spread == 0) {
          planof[c] = static_cast<std::int32_t>(plans.size());
          plans.insert(plans.end(), plansize, static_cast<std::uint8_t>(nearest));
        } else if (plancell[cell] >= 0) {
          planof[c] = plancell[cell];
        } else {
          planof[c] = plancell[cell] = static_cast<std::int32_t>(plans.size());
          // The cell's middle.
          const Linear want =
              linearof((cell >> 14) << 17 | (cell >> 7 & 127) << 9 | (cell & 127) << 1 | 0x010101);
          Linear error{0, 0, 0};
          int guess = nearest;
          for (int k = 0; k < plansize; ++k) {
            Linear attempt = plus(want, times(error, spread));
            int e = f.search.find(labof(attempt), nullptr, guess);
            plan[k] = guess = e;
            error = plus(error, minus(want, f.entrylinear[e]));
          }
          std::sort(plan.begin(), plan.end(), [&](int a, int b) {
            float la = luminance(f.entrylinear[a]), lb = luminance(f.entrylinear[b]);
            return la < lb || (la == lb && a < b);
          });
          for (int e : plan) plans.push_back(static_cast<std::uint8_t>(e));
        }
      }
      indices[i] = plans[planof[c] + bayer.at[y % 8][x % 8] * plansize / 64];
    }
}

}  // namespace colour
