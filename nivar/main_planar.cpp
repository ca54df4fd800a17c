/*
 * Program entry for the planar layout, returning the run's exit status.
 */
#include "nivar/nivar.h"

int main(int argc, char** argv) { return nivar::nivar_main(nivar::Layout::Planar, argc, argv); }
