/*
 * Passes the command line to morva_main, whose result becomes the exit status.
 */
#include "morva/commandline.h"

int main(int argc, char** argv) { return morva::morva_main(argc, argv); }
