#include "platform/mainloop.h"

int main(int argc, char** argv) { return KezMain(argc, argv); }
