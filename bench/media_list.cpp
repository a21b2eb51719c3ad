// One whole listing of a folder on a medium, paths to the standard output, for media_bench to time
// beside find:  media_list DBFOLDER MOUNTPOINT PATH
#include "media_list.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  return k5bench::listProcess(argv[1], argv[2], argv[3]);
}
