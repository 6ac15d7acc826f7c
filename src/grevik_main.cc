/*
 * Hands the command line to grevik::ProcessMain, whose result becomes the exit status.
 */
#include "server/process_entry.h"

int main(int argc, char** argv) {
  return grevik::ProcessMain(argc, argv);
}
