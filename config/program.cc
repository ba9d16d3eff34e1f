#include "config/program.h"

ProgramState program;
