// SDL2_image's IMG_Load as an independent LBM decoder: writes the picture it
// reads as a binary PPM to standard output.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: sdlimage2ppm FILE\n");
    return 2;
  }
  SDL_Surface* loaded = IMG_Load(argv[1]);
  if (!loaded) {
    fprintf(stderr, "IMG_Load: %s\n", IMG_GetError());
    return 1;
  }
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
  if (!rgb) {
    fprintf(stderr, "SDL_ConvertSurfaceFormat: %s\n", SDL_GetError());
    return 1;
  }
  printf("P6\n%d %d\n255\n", rgb->w, rgb->h);
  for (int y = 0; y < rgb->h; ++y)
    fwrite(static_cast<const unsigned char*>(rgb->pixels) + y * rgb->pitch, 3, rgb->w, stdout);
  SDL_FreeSurface(rgb);
  SDL_FreeSurface(loaded);
  return fflush(stdout) == 0 ? 0 : 1;
}
