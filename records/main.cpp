// vorka-records: shows and checks the records of the Vorka data file (see records/command_line.h).
#include "records/command_line.h"

int main(int argc, char** argv) { return records::run(argc, argv); }
