/*
 * Program entry for the linear layout, returning the run's exit status.
 */
#include "nivar/nivar.h"

int main(int argc, char** argv) { return nivar::nivarmain(nivar::Layout::Linear, argc, argv); }
