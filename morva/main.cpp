#include "morva/commandline.h"

int main(int argc, char** argv) { return morva::morvamain(argc, argv); }
