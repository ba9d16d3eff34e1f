#include "session/program.h"

ProgramState program;
